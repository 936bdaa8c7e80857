#pragma once
// Cameras and phones: the interfaces of the device layer, without linking it. A device manager is made
// per use by the factory the device layer installs at start-up; until then there is no manager and no
// device is ever found. Managers, devices and items are short-lived and belong to the thread that made
// them; a device serialises its own calls.

#include "uDateTime.h"

#include <QIODevice>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An item's kind; 4 until the device says otherwise.
enum class TPortableItemType : std::uint8_t { Storage = 0, Folder = 1, Image = 2, Video = 3, File = 4 };
// A device's kind; 3 until the device says otherwise.
enum class TPortableDeviceType : std::uint8_t { StillCamera = 0, VideoCamera = 1, Phone = 2, Other = 3 };
// Device events; a set is a byte in which bit n stands for event n.
enum class TPortableEventType : std::uint8_t {
    DeviceConnected = 0,
    DeviceDisconnected = 1,
    ItemAdded = 2,
    ItemRemoved = 3
};
using TPortableEventTypes = std::uint8_t;
constexpr TPortableEventTypes PortableEventBit(TPortableEventType type) {
    return TPortableEventTypes(1u << unsigned(type));
}
constexpr TPortableEventTypes AllPortableEvents = 0x0F;

// The date of an item whose date is unknown: 0001-01-01 00:00.
TDateTime PortableUnknownDate();
// The battery level when the device does not report it.
constexpr std::uint8_t PortableBatteryUnknown = 255;

class IPBaseInterface {
public:
    virtual ~IPBaseInterface() = default;
    // The last failing result of a platform call (negative); 0 until one failed, never reset by a
    // later success.
    virtual qint32 GetErrorCode() = 0;
};

class IPDItem;
// (the item being copied, its full size, the destination's size so far, cancel): setting cancel stops
// the copy, which then fails. Called on the copying thread while the device is busy: it must not wait
// on another thread.
using TItemProgressCallBack = std::function<void(IPDItem& item, qint64 total, qint64 done, bool& cancel)>;

// The device layer's text for an error code of its items and devices.
QString DeviceErrorText(qint32 code);

class IPDItem : public IPBaseInterface {
public:
    virtual TPortableItemType GetItemType() = 0;
    // The display name (a file name with its extension for files).
    virtual QString GetName() = 0;
    // The back end's identifier of the item on its device.
    virtual QString GetItemKey() = 0;
    // A file's size or a storage's capacity; 0 when unknown.
    virtual qint64 GetFullSize() = 0;
    // A storage's free space; 0 for other items.
    virtual qint64 GetFreeSize() = 0;
    // PortableUnknownDate when unknown.
    virtual TDateTime GetItemDate() = 0;
    virtual QString GetDeviceID() = 0;
    virtual QString GetDeviceName() = 0;
    // False for objects the device hides.
    virtual bool GetIsVisible() = 0;
    // The picture's size as the device reports it, else 0.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // The device's thumbnail of the item (ARGB32 or BGR888), on the caller's thread; true when the
    // bitmap is not empty afterwards.
    virtual bool ExtractPreview(QImage& bitmap) = 0;
    // The item's whole content written at the stream's position; true on success.
    virtual bool SaveToStream(QIODevice& stream) = 0;
    // The same with progress. A stopped, failed or short copy answers false (the error code says why);
    // what was written stays in the stream. Items without progress of their own report once, at the end.
    virtual bool SaveToStreamEx(QIODevice& stream, const TItemProgressCallBack& progress);
    // An independent copy of the item for another holder.
    virtual std::shared_ptr<IPDItem> Clone() = 0;
};

using TPDItemList = std::vector<std::shared_ptr<IPDItem>>;
// (parent key, packet, cancel, context): setting cancel stops the enumeration. A packet holds one item;
// the list is reused, so an entry kept is copied.
using TFillItemsCallBack =
    std::function<void(const QString& parentKey, TPDItemList& packet, bool& cancel, void* context)>;

class IPDevice : public IPBaseInterface {
public:
    // The display name; explorer places of a device are "Devices\" + this name. "Unknown Device" when
    // it cannot be read.
    virtual QString GetName() = 0;
    virtual QString GetDeviceID() = 0;
    // 0..100, PortableBatteryUnknown when unknown.
    virtual std::uint8_t GetBatteryStatus() { return PortableBatteryUnknown; }
    virtual TPortableDeviceType GetDeviceType() { return TPortableDeviceType::Other; }
    // Appends the children of the item (of the device's root for an empty key).
    virtual void FillItems(const QString& itemKey, TPDItemList& items);
    // The children one per packet; each is recorded in the item-name cache before the call back.
    virtual void FillItemsWithCallBack(const QString&, const TFillItemsCallBack&, void*) {}
    virtual std::shared_ptr<IPDItem> GetItemByKey(const QString&) { return nullptr; }
    // The item at the display path inside the device ("\storage\folder\file"); null when none.
    virtual std::shared_ptr<IPDItem> GetItemByPath(const QString&) { return nullptr; }
    // True when the device deleted the item.
    virtual bool Delete(const QString&) { return false; }
    // Writes the bytes as a new file of that name into the storage or folder of the key (the device's
    // root for an empty key); true when the device took it.
    virtual bool Upload(const QString&, const QString&, const QByteArray&) { return false; }
    qint32 GetErrorCode() override { return 0; }
};

using TPDeviceList = std::vector<std::shared_ptr<IPDevice>>;
using TFillDevicesCallBack = std::function<void(TPDeviceList& packet, bool& cancel, void* context)>;

class IPManager : public IPBaseInterface {
public:
    // Appends every device.
    virtual void FillDevices(TPDeviceList& devices);
    // Calls back once per device until cancel is set.
    virtual void FillDevicesWithCallBack(const TFillDevicesCallBack&, void*) {}
    // The first device whose name equals the text, letter case ignored; nullptr when none.
    virtual std::shared_ptr<IPDevice> GetDeviceByName(const QString& name);
    // The first device with that identifier, letter case ignored (the command line hands identifiers
    // over upper-cased); nullptr when none.
    virtual std::shared_ptr<IPDevice> GetDeviceByID(const QString& deviceID);
    qint32 GetErrorCode() override { return 0; }
};

using TDeviceManagerFactory = std::function<std::shared_ptr<IPManager>()>;
// Start-up, once (tests also reset it with an empty one); any thread may read it afterwards.
void SetDeviceManagerFactory(TDeviceManagerFactory factory);
// A new device manager owned by the caller; nullptr without a device layer.
std::shared_ptr<IPManager> CreateDeviceManagerInstance();

// (event, device identifier, item key, item path); always called on the GUI thread.
using TPortableEventCallBack = std::function<void(TPortableEventType event, const QString& deviceID,
                                                  const QString& itemKey, const QString& itemPath)>;

// The process's device events. Registrations are kept in order; an owner stands for the window
// that registered, so that unregistering drops that window's registrations only. GUI thread.
class IPEventManager {
public:
    virtual ~IPEventManager() = default;
    virtual void RegisterNotification(const void* owner, TPortableEventTypes events,
                                      const TPortableEventCallBack& callBack) = 0;
    virtual void UnregisterNotification(const void* owner) = 0;
    // Calls each registration whose set holds the event, in registration order.
    virtual void Notify(TPortableEventType event, const QString& deviceID, const QString& itemKey,
                        const QString& itemPath) = 0;
};

// The one event manager of the process: the device layer's once installed, else a plain one that only
// keeps registrations. Tests replace it; an empty pointer brings the plain one back.
std::shared_ptr<IPEventManager> GetDeviceEventManager();
void SetDeviceEventManager(std::shared_ptr<IPEventManager> manager);
// The one back end lists storages below a device, whatever the command line says.
bool IsWPDSupported();

// Registrations kept in order, notified in order.
class TPortableEventManager : public IPEventManager {
public:
    void RegisterNotification(const void* owner, TPortableEventTypes events,
                              const TPortableEventCallBack& callBack) override;
    void UnregisterNotification(const void* owner) override;
    void Notify(TPortableEventType event, const QString& deviceID, const QString& itemKey,
                const QString& itemPath) override;

private:
    struct TRegistration {
        const void* Owner;
        TPortableEventTypes Events;
        TPortableEventCallBack CallBack;
    };
    std::vector<TRegistration> FRegistrations;
};
