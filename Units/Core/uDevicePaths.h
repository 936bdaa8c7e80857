#pragma once
// Paths of items on cameras and phones: "Devices\" + the device's name + "\" + the path inside it.
// The text rules are pure; the cache and the lookups are safe from any thread.

#include <QIODevice>
#include <QString>

#include <mutex>
#include <vector>

inline const QString DevicesPathPrefix = QStringLiteral("Devices\\");

// True when the path starts with "Devices\", the letters in any case (ASCII only, so that no other
// letter folds into the prefix).
bool IsDevicePath(const QString& path);

// IsDevicePath, and the text after "Devices\" holds a further "\".
bool IsDeviceItemPath(const QString& path);
// The path without its first 8 characters when it is longer than 7, else unchanged (the characters are
// not looked at).
QString StripDevicesPrefix(const QString& path);
// The text after "Devices\" up to its first "\" (all of it without one); empty for other paths.
QString ExtractDeviceName(const QString& path);
// The text after "Devices\" from its first "\" on, so it starts with "\"; without a "\" the text after
// "Devices\" unchanged (a device's own path gives its name); empty for other paths.
QString ExtractDeviceItemPath(const QString& path);

// Whether a device object's name can be a part of a display path and a file name on disk: not empty,
// not "." or "..", without "\", "/" or NUL.
bool IsUsablePortableName(const QString& name);

// Each looks the device up by name on a new manager, then the item by its path. Any thread.
// Copies the item into the stream; false when the device or the item is missing or the copy fails.
bool ReadDeviceItemToStream(const QString& path, QIODevice& stream);
// The item's size; -1 when the device or the item is missing.
qint64 GetDeviceItemSize(const QString& path);

// One cache entry: the item's display path inside its device ("\storage\folder\file").
struct TPortableItemName {
    QString DeviceID;
    QString ItemKey;
    QString ParentKey;
    QString Path;
};

// Item keys to display paths and back, filled by the listings; cleared per device when it comes or
// goes. Any thread; each operation holds the cache's lock for its whole walk.
class TPortableItemNameCache {
public:
    // Replaces the path of the entry with that device and key (its parent key kept), else appends one.
    void AddName(const QString& deviceID, const QString& itemKey, const QString& parentKey,
                 const QString& path);
    void ClearDeviceCache(const QString& deviceID);
    // The key of the earliest entry of the device with exactly that path; "?\\NULL" when none.
    QString GetItemKeyByPath(const QString& deviceID, const QString& path);
    // The path of the earliest entry of the device with that key; empty when none.
    QString GetPathByItemKey(const QString& deviceID, const QString& itemKey);

private:
    std::mutex FLock;
    std::vector<TPortableItemName> FItems;
};

// The key GetItemKeyByPath gives for a path not in the cache.
inline const QString PortableNullKey = QStringLiteral("?\\\\NULL");

// The process's cache, made on first use.
TPortableItemNameCache& PortableItemNameCache();
