#include "uExplorerProvidersInit.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerSearchProviders.h"

#include <mutex>

using namespace Zarvik;

void RegisterExplorerProviders() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        TPathProviderManager& manager = PathProviderManager();
        // Searches are asked before the collection's places, and list nothing under the home item.
        manager.RegisterProvider(std::make_unique<TSearchProvider>());
        manager.RegisterProvider(std::make_unique<TGroupProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TGroupProvider>(false);
        manager.RegisterProvider(std::make_unique<TPersonProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TPersonProvider>(false);
    });
}
