#pragma once
// File-type icons cached by extension and size, and the program-wide test for video files.
// Most files of one type share one icon, and asking the desktop for it is slow (it draws on the GUI
// thread), so the first file seen with an extension pays for its type and the others get copies.
// Kinds whose files each carry their own icon ("", ".exe", ".scr") are marked and fetched per file;
// for them and for folders the cache holds generic icons from our resources as placeholders.
//
// Icons are Format_ARGB32 images exactly size x size. Every routine is safe from any thread; a cache
// miss blocks the calling worker while the GUI thread draws the icon, and the cache lock is never
// held across that wait, so the GUI thread can use the cache meanwhile.

#include "uTypeIcons.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One cached icon: the icon of the first file seen with `Ext` at `Size` pixels.
struct TAssociatedIcons {
    QImage Icon;           // null in an entry that only records SelfIcon, or when the desktop had none
    QString Ext;           // lower case with its dot; empty for folders
    bool SelfIcon = false; // files of this kind each have their own icon
    int Size = 0;
};

// Icons outside 1..MaxIconSize pixels are refused (a null image), never allocated.
constexpr int MaxIconSize = 256;

class TAIcons : public ITypeIconProvider {
public:
    // Draws the desktop's icon of a path's type; always called on the GUI thread. A null image when
    // there is none.
    using TShellIconSource = std::function<QImage(const QString& path, bool isFolder, int size)>;

    // The desktop's icons: GetFileTypeIcon for shared kinds, GetFileIcon for folders and per-file kinds.
    TAIcons();
    explicit TAIcons(TShellIconSource shellIcon);

    // The icon for the path's type (or of this very path for a per-file kind); with `genericOnly`
    // only what is cached already, the desktop is not asked. A network folder ("\\...") always gets
    // the generic folder icon. Null when nothing is cached (generic only), the size is out of range
    // or the GUI thread refused the call (closing, or waiting for workers); nothing is cached then.
    QImage GetIconByExt(const QString& path, bool isFolder, bool genericOnly, int size);
    // Whether files of the path's kind each have their own icon. A shared kind not seen yet is
    // cached with the path's icon on the way.
    bool IsSelfIconFile(const QString& path, int size);
    // `ext` with its dot, any letter case.
    bool IsExtCached(const QString& ext, int size) const;
    // Forgets every icon the desktop gave and starts again from the generic ones.
    void Clear();

    // The data layer's way in: GetIconByExt for a file.
    QImage GetTypeIcon(const QString& fileName, int size) override;

private:
    // Asks the GUI thread for the icon; nothing when it refused the call.
    std::optional<QImage> ShellIcon(const QString& path, bool isFolder, int size) const;
    // The lock is held by the caller.
    const TAssociatedIcons* Find(const QString& ext, int size) const;
    // A new entry unless the cache was cleared since `generation` or has one by now.
    void Add(TAssociatedIcons entry, quint64 generation);

    const TShellIconSource FShellIcon;
    mutable std::mutex FLock;
    std::vector<TAssociatedIcons> FIcons;
    quint64 FGeneration = 0; // counts Clear, so an icon fetched before it is not cached after it
};

// The single cache, made on first use.
std::shared_ptr<TAIcons> AssociatedIcons();

// True when the lower-cased extension of the name, with its dot, is one of the video extensions.
bool IsVideoFile(const QString& fileName);
// Kinds whose files each carry their own icon: "", ".exe", ".scr" and desktop entries' ".desktop"
// (letter case ignored).
bool IsSelfIconExtension(const QString& ext);
