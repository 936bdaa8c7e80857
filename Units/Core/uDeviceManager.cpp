/*
 * Holds the process-wide device manager factory and event manager behind one lock, and supplies
 * the shared default behaviour of the device interfaces. Filling a list and searching by name or
 * identifier are both built on the callback enumerations, so a back end that overrides those gets
 * the rest with them. Events go from Notify to the registrations kept by the plain event manager.
 */
#include "uDeviceManager.h"

#include "uCommandLineParams.h"
#include "uDateTime.h"
#include "uGPhoto.h"

#include <mutex>

namespace {

struct TFactoryHolder {
    std::mutex Lock;
    TDeviceManagerFactory Factory;
    std::shared_ptr<IPEventManager> Events;
};

// A function-local static is built on first use, so it is ready even for a call made during static
// initialisation.
TFactoryHolder& Holder() {
    static TFactoryHolder holder;
    return holder;
}

// Device names and identifiers are compared with only the ASCII letters folded.
std::shared_ptr<IPDevice> FindDevice(IPManager& manager, const QString& text,
                                     QString (IPDevice::*property)()) {
    const QString sought = UpperCaseAscii(text);
    std::shared_ptr<IPDevice> found;
    manager.FillDevicesWithCallBack(
        [&](TPDeviceList& packet, bool& cancel, void*) {
            for (const auto& device : packet)
                if (device && UpperCaseAscii(((*device).*property)()) == sought) {
                    // The shared pointer keeps the device alive after the packet is gone; cancel
                    // then spares the remaining devices from being asked.
                    found = device;
                    cancel = true;
                    return;
                }
        },
        nullptr);
    return found;
}

} // namespace

TDateTime PortableUnknownDate() {
    return EncodeDateTimeValue(QDate(1, 1, 1), 0);
}

QString DeviceErrorText(qint32 code) {
    return GPhotoResultText(code);
}

bool IPDItem::SaveToStreamEx(QIODevice& stream, const TItemProgressCallBack& progress) {
    if (!SaveToStream(stream))
        return false;
    bool cancel = false;
    // The content is already written here, so a cancel only turns the result into false.
    if (progress)
        progress(*this, GetFullSize(), stream.size(), cancel);
    return !cancel;
}

void IPDevice::FillItems(const QString& itemKey, TPDItemList& items) {
    FillItemsWithCallBack(
        itemKey,
        [&items](const QString&, TPDItemList& packet, bool&, void*) {
            items.insert(items.end(), packet.begin(), packet.end());
        },
        nullptr);
}

void IPManager::FillDevices(TPDeviceList& devices) {
    FillDevicesWithCallBack(
        [&devices](TPDeviceList& packet, bool&, void*) {
            devices.insert(devices.end(), packet.begin(), packet.end());
        },
        nullptr);
}

std::shared_ptr<IPDevice> IPManager::GetDeviceByName(const QString& name) {
    return FindDevice(*this, name, &IPDevice::GetName);
}

std::shared_ptr<IPDevice> IPManager::GetDeviceByID(const QString& deviceID) {
    return FindDevice(*this, deviceID, &IPDevice::GetDeviceID);
}

void SetDeviceManagerFactory(TDeviceManagerFactory factory) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    holder.Factory = std::move(factory);
}

std::shared_ptr<IPManager> CreateDeviceManagerInstance() {
    TDeviceManagerFactory factory;
    {
        auto& holder = Holder();
        std::lock_guard guard(holder.Lock);
        // Copied under the lock, so that replacing the factory meanwhile does not touch the one
        // about to run.
        factory = holder.Factory;
    }
    // Made without the lock: opening the device layer may take a while.
    return factory ? factory() : nullptr;
}

std::shared_ptr<IPEventManager> GetDeviceEventManager() {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    // Checked and made under the lock, so that simultaneous first callers share one manager. After
    // a reset the new one starts without the earlier registrations.
    if (!holder.Events)
        holder.Events = std::make_shared<TPortableEventManager>();
    return holder.Events;
}

void SetDeviceEventManager(std::shared_ptr<IPEventManager> manager) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    holder.Events = std::move(manager);
}

bool IsWPDSupported() {
    return true;
}

void TPortableEventManager::RegisterNotification(const void* owner, TPortableEventTypes events,
                                                 const TPortableEventCallBack& callBack) {
    // Duplicates are kept: an owner registered twice for an event is called twice, and
    // unregistering drops both entries.
    FRegistrations.push_back({owner, events, callBack});
}

void TPortableEventManager::UnregisterNotification(const void* owner) {
    std::erase_if(FRegistrations, [owner](const TRegistration& r) { return r.Owner == owner; });
}

void TPortableEventManager::Notify(TPortableEventType event, const QString& deviceID, const QString& itemKey,
                                   const QString& itemPath) {
    // A receiver may unregister while it is called: walk a copy.
    const std::vector<TRegistration> registrations = FRegistrations;
    // A set of 0x0C holds ItemAdded (4) and ItemRemoved (8). Changes a receiver makes to the
    // registrations count from the next event on.
    for (const TRegistration& registration : registrations)
        if (registration.Events & PortableEventBit(event))
            registration.CallBack(event, deviceID, itemKey, itemPath);
}
