#pragma once
// The connected cameras and phones as the command line looks them up, without linking the device
// layer: a device manager is made per use by the factory the device layer installs at start-up.
// Until then there is no manager and no device is ever found. A manager and its devices belong
// to the thread that made them.

#include <QString>

#include <functional>
#include <memory>

class IPDevice {
public:
    virtual ~IPDevice() = default;
    // The display name; explorer places of a device are "Devices\" + this name.
    virtual QString GetName() = 0;
    virtual QString GetDeviceID() = 0;
};

class IPManager {
public:
    virtual ~IPManager() = default;
    // The connected device whose name equals the text, letter case ignored; nullptr when none.
    virtual std::shared_ptr<IPDevice> GetDeviceByName(const QString& name) = 0;
    // The connected device with that identifier, ASCII letter case ignored (the command line hands
    // identifiers over upper-cased); nullptr when none.
    virtual std::shared_ptr<IPDevice> GetDeviceByID(const QString& deviceID) = 0;
};

using TDeviceManagerFactory = std::function<std::shared_ptr<IPManager>()>;
// Start-up, once (tests also reset it with an empty one); any thread may read it afterwards.
void SetDeviceManagerFactory(TDeviceManagerFactory factory);
// A new device manager owned by the caller; nullptr without a device layer.
std::shared_ptr<IPManager> CreateDeviceManagerInstance();
