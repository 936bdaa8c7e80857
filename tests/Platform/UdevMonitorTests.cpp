#include "uUdevMonitor.h"

#include <gtest/gtest.h>

namespace {

TEST(UdevMonitor, MapsUsbCameraEvents) {
    struct TCase {
        const char* Action;
        const char* Subsystem;
        const char* DevType;
        bool Camera;
        bool Media;
        TUdevChange Expected;
    };
    const TCase cases[] = {
        {"add", "usb", "usb_device", true, false, TUdevChange::Connected},
        {"add", "usb", "usb_device", false, true, TUdevChange::Connected},
        {"remove", "usb", "usb_device", true, true, TUdevChange::Disconnected},
        {"add", "usb", "usb_device", false, false, TUdevChange::None},
        {"change", "usb", "usb_device", true, false, TUdevChange::None},
        {"bind", "usb", "usb_device", true, false, TUdevChange::None},
        {"add", "usb", "usb_interface", true, false, TUdevChange::None},
        {"add", "block", "disk", true, false, TUdevChange::None},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UdevCameraChange(QString::fromLatin1(c.Action), QString::fromLatin1(c.Subsystem),
                                   QString::fromLatin1(c.DevType), c.Camera, c.Media),
                  c.Expected)
            << c.Action << ' ' << c.Subsystem << ' ' << c.DevType;
}

TEST(UdevMonitor, NamesTheGPhotoPort) {
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("001"), QStringLiteral("005")), QStringLiteral("usb:001,005"));
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("3"), QStringLiteral("12")), QStringLiteral("usb:003,012"));
    EXPECT_EQ(UdevGPhotoPort(QString(), QStringLiteral("12")), QString());
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("x"), QStringLiteral("1")), QString());
}

} // namespace
