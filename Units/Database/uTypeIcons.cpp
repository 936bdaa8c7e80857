#include "uTypeIcons.h"

#include <mutex>
#include <utility>

namespace {

struct TProviderSlot {
    std::mutex Lock;
    std::shared_ptr<ITypeIconProvider> Provider;
};

TProviderSlot& ProviderSlot() {
    static TProviderSlot slot;
    return slot;
}

} // namespace

void SetTypeIconProvider(std::shared_ptr<ITypeIconProvider> provider) {
    auto& slot = ProviderSlot();
    std::shared_ptr<ITypeIconProvider> old;
    {
        std::lock_guard guard(slot.Lock);
        old = std::exchange(slot.Provider, std::move(provider));
    }
    // The old provider dies outside the lock, in case its destructor asks for the provider.
}

std::shared_ptr<ITypeIconProvider> TypeIconProvider() {
    auto& slot = ProviderSlot();
    std::lock_guard guard(slot.Lock);
    return slot.Provider;
}
