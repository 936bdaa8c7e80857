#pragma once
// USB cameras and phones coming and going, from udev: a netlink monitor read on the GUI thread through
// a socket notifier. Only USB devices udev marks as cameras (ID_GPHOTO2) or media devices
// (ID_MTP_DEVICE) are reported, with libgphoto2's port name of the device ("usb:BUS,DEV").

#include <QObject>
#include <QString>

#include <functional>

enum class TUdevChange { None, Connected, Disconnected };

// What an event of udev means here.
TUdevChange UdevCameraChange(const QString& action, const QString& subsystem, const QString& devType,
                             bool isCamera, bool isMediaDevice);
// libgphoto2's port of the bus and device numbers udev gives ("001", "005" -> "usb:001,005"); empty when
// either is missing.
QString UdevGPhotoPort(const QString& busNumber, const QString& deviceNumber);

struct TUdevMonitorData;

class TUdevMonitor : public QObject {
public:
    using THandler = std::function<void(TUdevChange change, const QString& port)>;
    explicit TUdevMonitor(THandler handler, QObject* parent = nullptr);
    ~TUdevMonitor() override;

    // False (nothing watched) when udev cannot be reached.
    bool Start();

private:
    void Receive();

    THandler FHandler;
    TUdevMonitorData* FData;
};
