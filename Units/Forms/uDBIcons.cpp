/*
 * Builds the icon set and its grey copies, from cache files when their key matches the resources
 * and by decoding otherwise. LoadIcons fills two parallel image lists and then copies the coloured
 * images into a fixed array, from which lookups by index are served. Layered bitmaps are made one
 * by one on request and kept, so a pointer handed out stays good as long as the set lives.
 */
#include "uDBIcons.h"

#include "uCRC32.h"
#include "uIconUtils.h"
#include "uLogger.h"

#include <QPixmap>

namespace {

constexpr int IconSize = 16;

} // namespace

const std::array<QString, DBIconCount>& DBIconNames() {
    static const std::array<QString, DBIconCount> names = {
#define LUMORIA_DB_ICON_NAME(name) QStringLiteral(#name),
        LUMORIA_DB_ICON_NAMES(LUMORIA_DB_ICON_NAME)
#undef LUMORIA_DB_ICON_NAME
    };
    return names;
}

TIconEx::TIconEx(int index, const QImage& icon) : FIndex(index) {
    FIcon.LoadFromHIcon(icon, 0, 0, 0);
}

const Zarvik::TLayeredBitmap& TIconEx::GetGrayIcon() {
    // Threads asking at the same moment wait for one of them to make the copy; after that
    // FGrayIcon no longer changes and is read without a lock.
    std::call_once(FGrayMade, [this] {
        auto gray = std::make_unique<Zarvik::TLayeredBitmap>();
        gray->LoadFromLayeredBitmap(&FIcon);
        gray->GrayScale();
        FGrayIcon = std::move(gray);
    });
    return *FGrayIcon;
}

TDBIcons::TResources TDBIcons::ProgramResources() {
    return TResources{[](const QString& name) { return IconResourceData(name, IconSize); },
                      [](const QString& name) { return LoadIconFromResourceEx(name, IconSize); }};
}

TDBIcons::TDBIcons() : TDBIcons(ProgramResources()) {}

TDBIcons::TDBIcons(TResources resources)
    : FResources(std::move(resources)), FImageList(IconSize, IconSize), FGrayImageList(IconSize, IconSize) {}

quint32 TDBIcons::ResourcesKey() const {
    QByteArray all;
    for (const QString& name : DBIconNames()) {
        const QByteArray bytes = FResources.Bytes(name);
        // Name and length go in before the bytes, so data that moves from one icon to its
        // neighbour, or a changed order, alters the checksummed stream.
        all += name.toLatin1() + '\0' + QByteArray::number(bytes.size()) + '\0' + bytes;
    }
    quint32 crc = 0;
    CalcBufferCRC32(all.constData(), all.size(), crc, CRC32StandardStart);
    return crc;
}

void TDBIcons::LoadIcons() {
    const quint32 key = ResourcesKey();
    // Both lists must load and be complete; one bad cache rebuilds the two together, so that their
    // indexes stay in step.
    const bool cached = FImageList.LoadFromCache(ImagesCacheName, key) &&
                        FGrayImageList.LoadFromCache(GrayCacheName, key) &&
                        FImageList.Count() == DBIconCount && FGrayImageList.Count() == DBIconCount;
    if (!cached) {
        BuildFromResources();
        FImageList.SaveToCache(ImagesCacheName, key);
        FGrayImageList.SaveToCache(GrayCacheName, key);
    }
    // The array is separate from FImageList, so images appended to the list later do not disturb
    // threads reading the program icons.
    for (int i = 0; i < DBIconCount; ++i)
        FIcons[static_cast<size_t>(i)] = FImageList.Image(i);
}

void TDBIcons::BuildFromResources() {
    FImageList.Clear();
    FGrayImageList.Clear();
    for (const QString& name : DBIconNames()) {
        QImage icon = FResources.Decode(name);
        // A missing resource decodes to a null image of width 0, so this test catches it together
        // with a wrong size.
        if (icon.width() != IconSize || icon.height() != IconSize) {
            // Appending nothing would shift every later index.
            EventLog(QStringLiteral("The icon resource %1 is missing").arg(name));
            icon = QImage(IconSize, IconSize, QImage::Format_ARGB32);
            icon.fill(Qt::transparent);
        }
        FImageList.Add(icon);
        Zarvik::TLayeredBitmap gray;
        gray.LoadFromHIcon(icon, 0, 0, 0);
        gray.GrayScale();
        FGrayImageList.Add(gray.Image());
    }
}

QImage TDBIcons::GetIconByIndex(int index) const {
    if (index >= 0 && index < DBIconCount)
        return FIcons[static_cast<size_t>(index)];
    return FImageList.Image(index);
}

TIconEx* TDBIcons::IconsExByIndex(int index) {
    // Held over both the search and the insertion; otherwise two threads could each add an entry
    // for the same index.
    std::lock_guard guard(FIconsExLock);
    for (const std::unique_ptr<TIconEx>& icon : FIconsEx)
        if (icon->Index() == index)
            return icon.get();
    const QImage image = GetIconByIndex(index);
    if (image.isNull())
        return nullptr;
    // The vector holds pointers, so when it grows the entries, and the addresses already returned,
    // stay where they are.
    FIconsEx.push_back(std::make_unique<TIconEx>(index, image));
    return FIconsEx.back().get();
}

QIcon TDBIcons::GetQIcon(int index) const {
    const QImage image = GetIconByIndex(index);
    QIcon icon;
    if (image.isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    const QImage gray = FGrayImageList.Image(index);
    if (index < DBIconCount && !gray.isNull())
        icon.addPixmap(QPixmap::fromImage(gray), QIcon::Disabled);
    return icon;
}

TDBIcons& Icons() {
    static TDBIcons icons;
    return icons;
}
