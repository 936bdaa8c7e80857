#include "uDeviceManager.h"

#include <mutex>

namespace {

struct TFactoryHolder {
    std::mutex Lock;
    TDeviceManagerFactory Factory;
};

TFactoryHolder& Holder() {
    static TFactoryHolder holder;
    return holder;
}

} // namespace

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
        factory = holder.Factory;
    }
    // Made without the lock: opening the device layer may take a while.
    return factory ? factory() : nullptr;
}
