#include "uDevicePaths.h"

#include <gtest/gtest.h>

namespace {

struct TDevicePathCase {
    const char* Name;
    QString Path;
    bool Expected;
};

class DevicePathTest : public testing::TestWithParam<TDevicePathCase> {};

TEST_P(DevicePathTest, IsDevicePath) {
    EXPECT_EQ(IsDevicePath(GetParam().Path), GetParam().Expected);
}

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
