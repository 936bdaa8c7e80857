/*
 * Fills the shared path provider manager with the explorer's places, once per process. Each
 * provider is registered as an object, while a parent and child tie is made from the two provider
 * types alone. The flag passed with a tie says whether the child goes in front of the children
 * already tied to that parent.
 */
#include "uExplorerProvidersInit.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerSearchProviders.h"
#include "uExplorerShelfProvider.h"

#include <mutex>

using namespace Zarvik;

void RegisterExplorerProviders() {
    // The static flag is shared by every call, so a repeated call cannot register a second set of
    // providers, which would list each place twice.
    static std::once_flag registered;
    std::call_once(registered, [] {
        TPathProviderManager& manager = PathProviderManager();
        // Searches are asked first (a folder's search path reads as a file-system path too), and list
        // nothing under the home item.
        manager.RegisterProviderFirst(std::make_unique<TSearchProvider>());
        // The two steps go in pairs: the object answers for its paths, and the tie lists it under
        // the home item.
        manager.RegisterProvider(std::make_unique<TCollectionProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TCollectionProvider>(false);
        manager.RegisterProvider(std::make_unique<TPortableDeviceProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TPortableDeviceProvider>(false);
        manager.RegisterProvider(std::make_unique<TExplorerDateStackProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TExplorerDateStackProvider>(false);
        manager.RegisterProvider(std::make_unique<TGroupProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TGroupProvider>(false);
        manager.RegisterProvider(std::make_unique<TPersonProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TPersonProvider>(false);
        // A group's and a person's years come before anything else listed under them.
        manager.RegisterSubProvider<TGroupProvider, TExplorerDateStackProvider>(true);
        manager.RegisterSubProvider<TPersonProvider, TExplorerDateStackProvider>(true);
        manager.RegisterProvider(std::make_unique<TShelfProvider>());
        manager.RegisterSubProvider<TMyComputerProvider, TShelfProvider>(false);
    });
}
