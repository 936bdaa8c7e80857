/*
 * Keeps one process-wide factory behind a mutex, so code below the windows can ask for a progress
 * window without knowing who builds it.
 */
#include "uActionProgress.h"

#include <mutex>
#include <utility>

namespace {

struct TFactoryHolder {
    std::mutex Lock;
    TActionProgressFactory Factory;
};

TFactoryHolder& Holder() {
    static TFactoryHolder holder;
    return holder;
}

} // namespace

TActionProgressFactory SetActionProgressFactory(TActionProgressFactory factory) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    return std::exchange(holder.Factory, std::move(factory));
}

std::shared_ptr<IActionProgress> CreateActionProgress(bool background) {
    TActionProgressFactory factory;
    {
        auto& holder = Holder();
        std::lock_guard guard(holder.Lock);
        // Copied so that the call below runs unlocked: a factory that itself called
        // SetActionProgressFactory would otherwise deadlock.
        factory = holder.Factory;
    }
    return factory ? factory(background) : nullptr;
}
