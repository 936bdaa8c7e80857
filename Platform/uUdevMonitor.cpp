/*
 * Watches udev for USB cameras and media devices and names them by serial or port. Start opens a
 * netlink monitor whose socket wakes Receive through a QSocketNotifier; Receive reads one device,
 * has UdevCameraChange judge it and calls the handler with its identifier and port.
 * UdevSerialsByPort scans the devices already present, and UdevDeviceIDs turns such a table into
 * identifiers for a list of ports. Both paths build the port with UdevGPhotoPort, so their ports
 * compare equal.
 */
#include "uUdevMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

// Owned by TUdevMonitor. The members stay null until Start sets them, which the destructor relies
// on.
struct TUdevMonitorData {
    udev* Context = nullptr;
    udev_monitor* Monitor = nullptr;
    QSocketNotifier* Notifier = nullptr;
};

namespace {

QString Property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value ? QString::fromUtf8(value) : QString();
}

QString Text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

TUdevChange UdevCameraChange(const QString& action, const QString& subsystem, const QString& devType,
                             bool isCamera, bool isMediaDevice) {
    if (subsystem != QStringLiteral("usb") || devType != QStringLiteral("usb_device") ||
        !(isCamera || isMediaDevice))
        return TUdevChange::None;
    // Other actions, such as "change" or "bind", give None, so they do not report a device that
    // was already added again.
    if (action == QStringLiteral("add"))
        return TUdevChange::Connected;
    if (action == QStringLiteral("remove"))
        return TUdevChange::Disconnected;
    return TUdevChange::None;
}

QString UdevGPhotoPort(const QString& busNumber, const QString& deviceNumber) {
    bool busOk = false;
    bool deviceOk = false;
    const int bus = busNumber.toInt(&busOk);
    const int device = deviceNumber.toInt(&deviceOk);
    if (!busOk || !deviceOk)
        return QString();
    // The numbers are parsed and padded again, so "3" and "12" give "usb:003,012" whether or not
    // udev wrote leading zeros.
    return QStringLiteral("usb:%1,%2").arg(bus, 3, 10, QLatin1Char('0')).arg(device, 3, 10, QLatin1Char('0'));
}

QStringList UdevDeviceIDs(const QStringList& ports, const QHash<QString, QString>& serialsByPort) {
    // Serials are counted over the given ports only. If ports A and B both have serial X and C has
    // Y, the counts are 2 for X and 1 for Y, and the result is A, B, Y.
    QHash<QString, int> uses;
    for (const QString& port : ports)
        if (const QString serial = serialsByPort.value(port); !serial.isEmpty())
            ++uses[serial];
    QStringList ids;
    for (const QString& port : ports) {
        const QString serial = serialsByPort.value(port);
        ids.append(!serial.isEmpty() && uses.value(serial) == 1 ? serial : port);
    }
    return ids;
}

QHash<QString, QString> UdevSerialsByPort() {
    QHash<QString, QString> serials;
    udev* context = udev_new();
    if (!context)
        return serials;
    if (udev_enumerate* enumerate = udev_enumerate_new(context)) {
        // The interfaces of a USB device are entries of this subsystem too; DEVTYPE keeps only the
        // device itself.
        if (udev_enumerate_add_match_subsystem(enumerate, "usb") >= 0 &&
            udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device") >= 0 &&
            udev_enumerate_scan_devices(enumerate) >= 0) {
            udev_list_entry* entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
                udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
                if (!device)
                    continue;
                const QString port = UdevGPhotoPort(Property(device, "BUSNUM"), Property(device, "DEVNUM"));
                const QString serial = Property(device, "ID_SERIAL");
                if (!port.isEmpty() && !serial.isEmpty())
                    serials.insert(port, serial);
                udev_device_unref(device);
            }
        }
        udev_enumerate_unref(enumerate);
    }
    udev_unref(context);
    return serials;
}

TUdevMonitor::TUdevMonitor(THandler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)), FData(new TUdevMonitorData) {}

TUdevMonitor::~TUdevMonitor() {
    // The notifier goes first because it watches the monitor's descriptor, which goes away with
    // the monitor. It has no parent, so it must be deleted here.
    delete FData->Notifier;
    if (FData->Monitor)
        udev_monitor_unref(FData->Monitor);
    if (FData->Context)
        udev_unref(FData->Context);
    delete FData;
}

bool TUdevMonitor::Start() {
    if (FData->Monitor)
        return true;
    FData->Context = udev_new();
    if (!FData->Context)
        return false;
    // "udev" asks for the events sent after udev's rules have run, so the ID_ properties that
    // Receive tests are set.
    FData->Monitor = udev_monitor_new_from_netlink(FData->Context, "udev");
    if (!FData->Monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(FData->Monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(FData->Monitor) < 0)
        return false;
    FData->Notifier = new QSocketNotifier(udev_monitor_get_fd(FData->Monitor), QSocketNotifier::Read);
    connect(FData->Notifier, &QSocketNotifier::activated, this, [this] { Receive(); });
    return true;
}

void TUdevMonitor::Receive() {
    udev_device* device = udev_monitor_receive_device(FData->Monitor);
    if (!device)
        return;
    const TUdevChange change =
        UdevCameraChange(Text(udev_device_get_action(device)), Text(udev_device_get_subsystem(device)),
                         Text(udev_device_get_devtype(device)), !Property(device, "ID_GPHOTO2").isEmpty(),
                         !Property(device, "ID_MTP_DEVICE").isEmpty());
    const QString port = UdevGPhotoPort(Property(device, "BUSNUM"), Property(device, "DEVNUM"));
    // A remove event carries the properties udev recorded at the add.
    const QString serial = Property(device, "ID_SERIAL");
    // The strings were copied out above; the device's own are not to be used after this call.
    udev_device_unref(device);
    if (change != TUdevChange::None && !port.isEmpty() && FHandler)
        FHandler(change, serial.isEmpty() ? port : serial, port);
}
