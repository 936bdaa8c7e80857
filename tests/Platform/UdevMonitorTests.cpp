/*
 * Tests the decisions behind USB camera monitoring without a real device or udev connection. Plain
 * strings and flags go in, and the tests check the change reported for an event, the port name
 * built from a bus and a device number, and the IDs given to a list of ports. The port names built
 * in the second test have the same form as the keys that look up serials in the third.
 */
#include "uUdevMonitor.h"

#include <gtest/gtest.h>

namespace {

// An event counts when its action is add or remove, it concerns a whole usb_device, and at least
// one of the two flags is set. An interface of the same camera gives None, so plugging in one
// device is not reported again for its interfaces.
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

// Both numbers are padded to three digits, so "3" and "12" give usb:003,012. A missing or
// non-numeric part gives an empty name rather than a partial one.
TEST(UdevMonitor, NamesTheGPhotoPort) {
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("001"), QStringLiteral("005")), QStringLiteral("usb:001,005"));
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("3"), QStringLiteral("12")), QStringLiteral("usb:003,012"));
    EXPECT_EQ(UdevGPhotoPort(QString(), QStringLiteral("12")), QString());
    EXPECT_EQ(UdevGPhotoPort(QStringLiteral("x"), QStringLiteral("1")), QString());
}

// The result keeps the order of the ports. A serial shared by two listed ports cannot tell them
// apart, so both fall back to their port names while a third device keeps its own serial. An empty
// serial counts as none, and serials of unlisted ports add nothing.
TEST(UdevMonitor, NamesDevicesByTheirSerialElseTheirPort) {
    struct TCase {
        const char* Name;
        QStringList Ports;
        QHash<QString, QString> Serials;
        QStringList Expected;
    };
    const QString a = QStringLiteral("usb:001,005");
    const QString b = QStringLiteral("usb:001,007");
    const QString c = QStringLiteral("usb:002,003");
    const QString canon = QStringLiteral("Canon_Inc._Canon_Digital_Camera_0123456789");
    const QString phone = QStringLiteral("SAMSUNG_SAMSUNG_Android_R58M");
    const TCase cases[] = {
        {"serial", {a}, {{a, canon}}, {canon}},
        {"no serial", {a}, {}, {a}},
        {"empty serial", {a}, {{a, QString()}}, {a}},
        {"two devices", {a, c}, {{a, canon}, {c, phone}}, {canon, phone}},
        {"shared serial", {a, b, c}, {{a, canon}, {b, canon}, {c, phone}}, {a, b, phone}},
        {"other ports' serials", {c}, {{a, canon}, {b, canon}}, {c}},
        {"none", {}, {{a, canon}}, {}},
    };
    for (const TCase& t : cases)
        EXPECT_EQ(UdevDeviceIDs(t.Ports, t.Serials), t.Expected) << t.Name;
}

} // namespace
