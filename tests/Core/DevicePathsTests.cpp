/*
 * Checks how strings under the device prefix are recognised and split, then the cache that ties
 * item keys to paths for a device, and last the device layer and its events. The first table
 * becomes one named test per row, the second runs in a single loop with a trace per row. The path
 * checks need nothing but strings. The factory and the event manager are reached through free
 * functions, so they are shared beyond a single test.
 */
#include "uDevicePaths.h"

#include <gtest/gtest.h>

namespace {

// Name becomes the last part of the test's name, so it has to be unique in the table and made of
// letters and digits.
struct TDevicePathCase {
    const char* Name;
    QString Path;
    bool Expected;
};

class DevicePathTest : public testing::TestWithParam<TDevicePathCase> {};

TEST_P(DevicePathTest, IsDevicePath) {
    EXPECT_EQ(IsDevicePath(GetParam().Path), GetParam().Expected);
}

// The rows pin the prefix down: it stands at the very start, ends in a backslash, matches ASCII
// letters in either case and is enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, DevicePathTest,
    testing::Values(TDevicePathCase{"Item", QStringLiteral("Devices\\Camera\\DCIM\\a.jpg"), true},
                    TDevicePathCase{"AnyCase", QStringLiteral("devices\\camera"), true},
                    TDevicePathCase{"UpperCase", QStringLiteral("DEVICES\\Phone"), true},
                    TDevicePathCase{"PrefixAlone", QStringLiteral("Devices\\"), true},
                    TDevicePathCase{"NoSeparator", QStringLiteral("Devices"), false},
                    TDevicePathCase{"SlashIsNoSeparator", QStringLiteral("Devices/Camera"), false},
                    TDevicePathCase{"FileSystemPath", QStringLiteral("/home/user/Devices\\a.jpg"), false},
                    TDevicePathCase{"Empty", QString(), false},
                    // U+017F folds to "s" under Unicode rules; it is not the prefix.
                    TDevicePathCase{"NoUnicodeFolding", QStringLiteral("Device\u017F\\Camera"), false}),
    [](const testing::TestParamInfo<TDevicePathCase>& info) { return std::string(info.param.Name); });

} // namespace

#include "uDeviceManager.h"

namespace {

struct TPartsCase {
    QString Path;
    bool IsItem;
    QString DeviceName;
    QString ItemPath;
    QString Stripped;
};

TEST(DevicePaths, SplitsPathsIntoTheirParts) {
    // An item path keeps its leading backslash; without an item, the rest after the prefix serves
    // as both name and item path. Stripping goes by length: "Devices\" has 8 characters, so
    // "C:\Photos\x" loses its first 8 and leaves "s\x", "C:\x.jpg" leaves nothing, and the 7
    // characters of "Devices" stay whole.
    const TPartsCase cases[] = {
        {QStringLiteral("Devices\\Camera"), false, "Camera", "Camera", "Camera"},
        {QStringLiteral("Devices\\Camera\\DCIM\\a.jpg"), true, "Camera", "\\DCIM\\a.jpg",
         "Camera\\DCIM\\a.jpg"},
        {QStringLiteral("devices\\cam\\a.jpg"), true, "cam", "\\a.jpg", "cam\\a.jpg"},
        {QStringLiteral("C:\\x.jpg"), false, "", "", ""},
        {QStringLiteral("Devices\\"), false, "", "", ""},
        {QStringLiteral("Devices"), false, "", "", "Devices"},
        {QStringLiteral("C:\\Photos\\x"), false, "", "", "s\\x"},
        {QStringLiteral("Devices\\\\x"), true, "", "\\x", "\\x"},
    };
    for (const TPartsCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(IsDeviceItemPath(c.Path), c.IsItem);
        EXPECT_EQ(ExtractDeviceName(c.Path), c.DeviceName);
        EXPECT_EQ(ExtractDeviceItemPath(c.Path), c.ItemPath);
        EXPECT_EQ(StripDevicesPrefix(c.Path), c.Stripped);
    }
}

TEST(PortableItemNameCache, MapsKeysAndPathsPerDevice) {
    TPortableItemNameCache cache;
    EXPECT_EQ(cache.GetItemKeyByPath("cam", "\\DCIM"), QStringLiteral("?\\\\NULL"));
    // The escaped literal holds one question mark, two backslashes and four letters, which makes
    // 7.
    EXPECT_EQ(PortableNullKey.size(), 7);
    cache.AddName("cam", "k1", "", "\\DCIM");
    cache.AddName("cam", "k2", "k1", "\\DCIM\\a.jpg");
    cache.AddName("phone", "k1", "", "\\Card");
    cache.AddName("cam", "k3", "", "\\DCIM"); // a later entry of the same path
    // Both k1 and k3 carry this path on "cam"; the key added first wins.
    EXPECT_EQ(cache.GetItemKeyByPath("cam", "\\DCIM"), QStringLiteral("k1"));
    EXPECT_EQ(cache.GetItemKeyByPath("cam", "\\dcim"), PortableNullKey);
    EXPECT_EQ(cache.GetPathByItemKey("phone", "k1"), QStringLiteral("\\Card"));
    // A missing key answers with an empty string, while a missing path answers with
    // PortableNullKey, so callers must test the two lookups differently.
    EXPECT_EQ(cache.GetPathByItemKey("phone", "k2"), QString());
    // The same key again keeps one entry with the newer path.
    cache.AddName("cam", "k2", "other", "\\DCIM\\b.jpg");
    EXPECT_EQ(cache.GetPathByItemKey("cam", "k2"), QStringLiteral("\\DCIM\\b.jpg"));
    // Replacing an entry must also drop its old path, or the path would still lead to k2.
    EXPECT_EQ(cache.GetItemKeyByPath("cam", "\\DCIM\\a.jpg"), PortableNullKey);
    cache.ClearDeviceCache("cam");
    EXPECT_EQ(cache.GetItemKeyByPath("cam", "\\DCIM"), PortableNullKey);
    EXPECT_EQ(cache.GetPathByItemKey("phone", "k1"), QStringLiteral("\\Card"));
}

TEST(DeviceLayer, WithoutADeviceLayerNothingIsFound) {
    SetDeviceManagerFactory({});
    EXPECT_EQ(CreateDeviceManagerInstance(), nullptr);
    // The size is -1 when it can't be found, which keeps it apart from an empty file's 0.
    EXPECT_EQ(GetDeviceItemSize(QStringLiteral("Devices\\Camera\\a.jpg")), -1);
    EXPECT_TRUE(IsWPDSupported());
    EXPECT_EQ(PortableUnknownDate(), EncodeDateTimeValue(QDate(1, 1, 1), 0));
}

TEST(DeviceLayer, EventsReachTheirRegistrationsInOrderAndUnregisterPerOwner) {
    TPortableEventManager events;
    QStringList calls;
    // Only the addresses of these two serve, as the owners' identities; their equal values don't
    // matter.
    const int first = 0;
    const int second = 0;
    events.RegisterNotification(
        &first, AllPortableEvents,
        [&](TPortableEventType type, const QString& id, const QString&, const QString&) {
            calls << QStringLiteral("first %1 %2").arg(int(type)).arg(id);
        });
    events.RegisterNotification(
        &second, PortableEventBit(TPortableEventType::DeviceConnected),
        [&](TPortableEventType type, const QString& id, const QString&, const QString&) {
            calls << QStringLiteral("second %1 %2").arg(int(type)).arg(id);
        });
    events.Notify(TPortableEventType::DeviceConnected, "cam", {}, {});
    events.Notify(TPortableEventType::DeviceDisconnected, "cam", {}, {});
    // Connected is 0 and disconnected is 1. The second registration's mask holds just the
    // connected bit, so it misses the other event. The list is read straight after Notify, so the
    // callbacks must have run before it returned.
    EXPECT_EQ(calls, (QStringList{"first 0 cam", "second 0 cam", "first 1 cam"}));
    events.UnregisterNotification(&first);
    calls.clear();
    events.Notify(TPortableEventType::DeviceConnected, "cam", {}, {});
    EXPECT_EQ(calls, (QStringList{"second 0 cam"}));
    // The process's manager is a plain one until replaced.
    ASSERT_NE(GetDeviceEventManager(), nullptr);
    EXPECT_EQ(GetDeviceEventManager(), GetDeviceEventManager());
}

} // namespace
