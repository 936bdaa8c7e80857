#pragma once
// USB cameras and phones coming and going, from udev: a netlink monitor read on the GUI thread through
// a socket notifier. Only USB devices udev marks as cameras (ID_GPHOTO2) or media devices
// (ID_MTP_DEVICE) are reported, with the device's identifier: udev's ID_SERIAL, which stays the same
// when the device is plugged in again, else libgphoto2's port name of the device ("usb:BUS,DEV").

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

enum class TUdevChange { None, Connected, Disconnected };

// What an event of udev means here.
TUdevChange UdevCameraChange(const QString& action, const QString& subsystem, const QString& devType,
                             bool isCamera, bool isMediaDevice);
// libgphoto2's port of the bus and device numbers udev gives ("001", "005" -> "usb:001,005"); empty when
// either is missing.
QString UdevGPhotoPort(const QString& busNumber, const QString& deviceNumber);

// The identifiers of devices on the ports, in their order: a port's ID_SERIAL from serialsByPort, else
// the port itself; a serial two of the ports share (identical devices without a serial number) names
// neither, and both keep their ports.
QStringList UdevDeviceIDs(const QStringList& ports, const QHash<QString, QString>& serialsByPort);
// ID_SERIAL of every USB device udev knows, by libgphoto2 port; empty when udev cannot be reached.
QHash<QString, QString> UdevSerialsByPort();

struct TUdevMonitorData;

class TUdevMonitor : public QObject {
public:
    // The device's identifier as UdevDeviceIDs gives it for a device of its own, and its port.
    using THandler = std::function<void(TUdevChange change, const QString& deviceID, const QString& port)>;
    explicit TUdevMonitor(THandler handler, QObject* parent = nullptr);
    ~TUdevMonitor() override;

    // False (nothing watched) when udev cannot be reached.
    bool Start();

private:
    void Receive();

    THandler FHandler;
    TUdevMonitorData* FData;
};
