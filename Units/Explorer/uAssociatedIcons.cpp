#include "uAssociatedIcons.h"

#include "Zarvik.Utils.SystemImageLists.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uPathUtils.h"
#include "uThreadBridge.h"

#include <QSet>

#include <array>
#include <cstdlib>
#include <exception>

namespace {

// Virtual paths of network places start like this; their folders are never asked of the desktop.
const QString NetworkPathPrefix = QStringLiteral("\\\\");

// Our generic icons, drawn for each seed size.
const QString FolderIconResource = QStringLiteral("DIRECTORY");
const QString ProgramIconResource = QStringLiteral("EXEFILE");
const QString FileIconResource = QStringLiteral("SIMPLEFILE");
constexpr std::array SeedSizes = {16, 32, 48};

struct TSeed {
    QString Ext;
    QString Resource;
};

// ".___" stands for any file, the placeholder of per-file kinds while their own icon is fetched.
const std::array<TSeed, 4> Seeds = {{
    {QString(), FolderIconResource},
    {QStringLiteral(".exe"), ProgramIconResource},
    {QStringLiteral(".___"), FileIconResource},
    {QStringLiteral(".lnk"), FileIconResource},
}};

bool IsValidIconSize(int size) {
    return size > 0 && size <= MaxIconSize;
}

// Lower case with its dot; empty for a name without extension.
QString ExtensionKey(const QString& path) {
    const QString ext = GetExt(path);
    return ext.isEmpty() ? QString() : QLatin1Char('.') + ext.toLower();
}

std::vector<TAssociatedIcons> SeedEntries() {
    std::vector<TAssociatedIcons> entries;
    for (const TSeed& seed : Seeds)
        for (int size : SeedSizes)
            entries.push_back({LoadIconFromResourceEx(seed.Resource, size), seed.Ext, true, size});
    return entries;
}

// The desktop's icon of the path's type; of the path itself for folders and for per-file kinds.
QImage DrawThemeIcon(const QString& path, bool isFolder, int size) {
    const QString key = ExtensionKey(path);
    if (isFolder || IsSelfIconExtension(key))
        return GetFileIcon(path, size);
    return GetFileTypeIcon(key, size);
}

} // namespace

TAIcons::TAIcons() : TAIcons(DrawThemeIcon) {}

TAIcons::TAIcons(TShellIconSource shellIcon) : FShellIcon(std::move(shellIcon)), FIcons(SeedEntries()) {}

QImage TAIcons::GetIconByExt(const QString& path, bool isFolder, bool genericOnly, int size) {
    if (!IsValidIconSize(size))
        return QImage();
    if (isFolder && path.startsWith(NetworkPathPrefix))
        genericOnly = true;
    const QString key = isFolder ? QString() : ExtensionKey(path);

    std::optional<QImage> pathIcon; // this very path's icon, when fetched here
    if (!genericOnly) {
        bool cached;
        quint64 generation;
        {
            std::lock_guard guard(FLock);
            cached = Find(key, size) != nullptr;
            generation = FGeneration;
        }
        if (!cached) {
            pathIcon = ShellIcon(path, isFolder, size);
            if (!pathIcon)
                return QImage();
            Add({*pathIcon, key, IsSelfIconExtension(key), size}, generation);
        }
    }

    {
        std::lock_guard guard(FLock);
        const TAssociatedIcons* entry = Find(key, size);
        // No entry left although one was fetched: the cache was cleared meanwhile.
        if (!entry)
            return pathIcon.value_or(QImage());
        if (genericOnly || !entry->SelfIcon)
            return entry->Icon;
    }
    // A per-file kind: this path's own icon, never cached.
    if (pathIcon)
        return *pathIcon;
    return ShellIcon(path, isFolder, size).value_or(QImage());
}

bool TAIcons::IsSelfIconFile(const QString& path, int size) {
    const QString key = ExtensionKey(path);
    const bool selfIcon = IsSelfIconExtension(key);
    if (!IsValidIconSize(size))
        return selfIcon;
    quint64 generation;
    {
        std::lock_guard guard(FLock);
        if (const TAssociatedIcons* entry = Find(key, size))
            return entry->SelfIcon;
        generation = FGeneration;
    }
    QImage icon;
    if (!selfIcon) {
        std::optional<QImage> pathIcon = ShellIcon(path, false, size);
        if (!pathIcon)
            return false;
        icon = std::move(*pathIcon);
    }
    Add({std::move(icon), key, selfIcon, size}, generation);
    return selfIcon;
}

bool TAIcons::IsExtCached(const QString& ext, int size) const {
    std::lock_guard guard(FLock);
    return Find(ext.toLower(), size) != nullptr;
}

void TAIcons::Clear() {
    std::vector<TAssociatedIcons> seeds = SeedEntries();
    std::vector<TAssociatedIcons> old;
    {
        std::lock_guard guard(FLock);
        old.swap(FIcons);
        FIcons = std::move(seeds);
        ++FGeneration;
    }
}

QImage TAIcons::GetTypeIcon(const QString& fileName, int size) {
    return GetIconByExt(fileName, false, false, size);
}

std::optional<QImage> TAIcons::ShellIcon(const QString& path, bool isFolder, int size) const {
    QImage icon;
    try {
        if (!RunInMainThread([&] { icon = FShellIcon(path, isFolder, size); }))
            return std::nullopt;
    } catch (const std::exception& e) {
        // An icon the desktop cannot give leaves an empty one; the listing goes on.
        EventLogException(e);
        return QImage();
    }
    return FitIconImage(icon, size, size);
}

const TAssociatedIcons* TAIcons::Find(const QString& ext, int size) const {
    for (const TAssociatedIcons& entry : FIcons)
        if (entry.Size == size && entry.Ext == ext)
            return &entry;
    return nullptr;
}

void TAIcons::Add(TAssociatedIcons entry, quint64 generation) {
    std::lock_guard guard(FLock);
    // Two threads may miss the same key at once; the first entry wins, as lookups take the first.
    if (generation == FGeneration && !Find(entry.Ext, entry.Size))
        FIcons.push_back(std::move(entry));
}

std::shared_ptr<TAIcons> AssociatedIcons() {
    static const std::shared_ptr<TAIcons> instance = std::make_shared<TAIcons>();
    return instance;
}

bool IsVideoFile(const QString& fileName) {
    const QString key = ExtensionKey(fileName);
    // Whole extensions only: a part of one (".mp") is no video.
    // Split once: a listing asks for every file.
    static const QSet<QString> videoExtensions = [] {
        const QStringList extensions = DefaultMediaExtensions.split(QLatin1Char(','));
        return QSet<QString>(extensions.begin(), extensions.end());
    }();
    return !key.isEmpty() && videoExtensions.contains(key);
}

bool IsSelfIconExtension(const QString& ext) {
    // A desktop entry names its own icon, as a type registered with the icon "%1" does.
    static const QStringList selfIconExtensions = {QString(), QStringLiteral(".exe"), QStringLiteral(".scr"),
                                                   QStringLiteral(".desktop")};
    for (const QString& selfIconExtension : selfIconExtensions)
        if (ext.compare(selfIconExtension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
