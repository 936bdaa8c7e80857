/*
 * Holds the installed web view factory behind a mutex: installing swaps it, creating calls a copy.
 */
#include "uWebPageView.h"

#include <mutex>

namespace {

std::mutex FactoryLock;
TWebPageViewFactory Factory;

} // namespace

TWebPageViewFactory SetWebPageViewFactory(TWebPageViewFactory factory) {
    const std::lock_guard guard(FactoryLock);
    return std::exchange(Factory, std::move(factory));
}

std::unique_ptr<IWebPageView> CreateWebPageView(QWidget* parent) {
    TWebPageViewFactory factory;
    {
        const std::lock_guard guard(FactoryLock);
        // Copied so that the factory runs with the lock released.
        factory = Factory;
    }
    return factory ? factory(parent) : nullptr;
}
