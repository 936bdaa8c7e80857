/*
 * Splits display paths of portable devices into a device name and an item path, and uses the two
 * parts to fetch an item's contents or size. A lookup runs from the path text through a newly
 * created device manager to the device and then to its item, and a null at one of these steps ends
 * it. Separately, a lock-guarded list shared by the whole process translates between item keys and
 * display paths.
 */
#include "uDevicePaths.h"

#include "uDeviceManager.h"

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

bool IsDevicePath(const QString& path) {
    // The length test comes first because the loop reads path.at(i) for the prefix's full length,
    // which a shorter path does not have.
    if (path.size() < DevicesPathPrefix.size())
        return false;
    for (qsizetype i = 0; i < DevicesPathPrefix.size(); ++i)
        if (AsciiLower(path.at(i).unicode()) != AsciiLower(DevicesPathPrefix.at(i).unicode()))
            return false;
    return true;
}

bool IsDeviceItemPath(const QString& path) {
    // The search starts behind the prefix, whose own backslash must not count: Devices\Phone gives
    // false, Devices\Phone\DCIM gives true.
    return IsDevicePath(path) && path.indexOf(u'\\', DevicesPathPrefix.size()) >= 0;
}

QString StripDevicesPrefix(const QString& path) {
    return path.size() > DevicesPathPrefix.size() - 1 ? path.mid(DevicesPathPrefix.size()) : path;
}

QString ExtractDeviceName(const QString& path) {
    if (!IsDevicePath(path))
        return QString();
    const QString rest = path.mid(DevicesPathPrefix.size());
    const qsizetype slash = rest.indexOf(u'\\');
    return slash < 0 ? rest : rest.left(slash);
}

QString ExtractDeviceItemPath(const QString& path) {
    if (!IsDevicePath(path))
        return QString();
    const QString rest = path.mid(DevicesPathPrefix.size());
    const qsizetype slash = rest.indexOf(u'\\');
    // For Devices\Phone\DCIM\a.jpg, rest is Phone\DCIM\a.jpg and slash is 5, so the result is
    // \DCIM\a.jpg, while ExtractDeviceName keeps the five characters before it.
    return slash <= 0 ? rest : rest.mid(slash);
}

bool IsUsablePortableName(const QString& name) {
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'\\') &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

namespace {

std::shared_ptr<IPDItem> FindDeviceItem(const QString& path) {
    const auto manager = CreateDeviceManagerInstance();
    if (!manager)
        return nullptr;
    const auto device = manager->GetDeviceByName(ExtractDeviceName(path));
    return device ? device->GetItemByPath(ExtractDeviceItemPath(path)) : nullptr;
}

} // namespace

bool ReadDeviceItemToStream(const QString& path, QIODevice& stream) {
    const auto item = FindDeviceItem(path);
    return item && item->SaveToStream(stream);
}

qint64 GetDeviceItemSize(const QString& path) {
    const auto item = FindDeviceItem(path);
    return item ? item->GetFullSize() : -1;
}

void TPortableItemNameCache::AddName(const QString& deviceID, const QString& itemKey,
                                     const QString& parentKey, const QString& path) {
    // Search and append share one lock, so two threads adding the same new key cannot both append,
    // and a device holds at most one entry per key. Paths are not checked for duplicates.
    std::lock_guard guard(FLock);
    for (TPortableItemName& name : FItems)
        if (name.DeviceID == deviceID && name.ItemKey == itemKey) {
            name.Path = path;
            return;
        }
    FItems.push_back({deviceID, itemKey, parentKey, path});
}

void TPortableItemNameCache::ClearDeviceCache(const QString& deviceID) {
    std::lock_guard guard(FLock);
    std::erase_if(FItems, [&](const TPortableItemName& name) { return name.DeviceID == deviceID; });
}

QString TPortableItemNameCache::GetItemKeyByPath(const QString& deviceID, const QString& path) {
    std::lock_guard guard(FLock);
    for (const TPortableItemName& name : FItems)
        if (name.DeviceID == deviceID && name.Path == path)
            return name.ItemKey;
    return PortableNullKey;
}

QString TPortableItemNameCache::GetPathByItemKey(const QString& deviceID, const QString& itemKey) {
    std::lock_guard guard(FLock);
    for (const TPortableItemName& name : FItems)
        if (name.DeviceID == deviceID && name.ItemKey == itemKey)
            return name.Path;
    return QString();
}

TPortableItemNameCache& PortableItemNameCache() {
    static TPortableItemNameCache cache;
    return cache;
}
