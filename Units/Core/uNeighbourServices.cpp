/*
 * Keeps the parts that higher subsystems install for the core in one lock-guarded holder, made on
 * first use. Readers take a shared pointer under the lock and use it after release, so replacing a
 * part does not destroy one still in use.
 */
#include "uNeighbourServices.h"

#include <mutex>

namespace {

struct TServices {
    std::mutex Lock;
    std::shared_ptr<IFileAssociations> FileAssociations;
    std::shared_ptr<const TCleanUpThreadDevicesHandler> CleanUpThreadDevices;
};

TServices& Services() {
    static TServices services;
    return services;
}

} // namespace

void SetFileAssociations(std::shared_ptr<IFileAssociations> associations) {
    auto& services = Services();
    std::lock_guard guard(services.Lock);
    services.FileAssociations = std::move(associations);
}

std::shared_ptr<IFileAssociations> FileAssociations() {
    auto& services = Services();
    std::lock_guard guard(services.Lock);
    return services.FileAssociations;
}

void SetCleanUpThreadDevicesHandler(TCleanUpThreadDevicesHandler handler) {
    // An empty function is stored as a null pointer, so the caller has just the pointer to test;
    // the allocation happens before the lock is taken.
    auto next = handler ? std::make_shared<const TCleanUpThreadDevicesHandler>(std::move(handler)) : nullptr;
    auto& services = Services();
    std::lock_guard guard(services.Lock);
    services.CleanUpThreadDevices = std::move(next);
}

void CleanUpThreadDevices(Qt::HANDLE threadId) {
    std::shared_ptr<const TCleanUpThreadDevicesHandler> handler;
    {
        auto& services = Services();
        std::lock_guard guard(services.Lock);
        // This share keeps the handler alive through the call below, even when another thread
        // installs a new one meanwhile.
        handler = services.CleanUpThreadDevices;
    }
    // Called without the lock: the handler takes the device layer's own locks.
    if (handler)
        (*handler)(threadId);
}
