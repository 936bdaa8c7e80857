/*
 * Fills the process-wide manager with the providers of places, in a fixed order and only once.
 */
#include "Zarvik.PathProviders.Init.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"

#include <mutex>

namespace Zarvik {

void RegisterPathProviders() {
    static std::once_flag registered;
    // A second thread arriving during the registration waits here until it is complete, so it does
    // not return to a half-filled manager.
    std::call_once(registered, [] {
        TPathProviderManager& manager = PathProviderManager();
        manager.RegisterProvider(std::make_unique<TMyComputerProvider>());
        manager.RegisterProvider(std::make_unique<TFileSystemProvider>());
        manager.RegisterProvider(std::make_unique<TNetworkProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TNetworkProvider>(true);
    });
}

} // namespace Zarvik
