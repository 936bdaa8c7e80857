// A typed place path (address bar, command line): resolved to an item, its parents walked up to the
// top and copied; a search's term is read and described. Nothing is listed and no collection is open;
// the only volume is the fuzz home, so no input reaches the mounts.

#include "FuzzSupport.h"

#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerSearchProviders.h"

using namespace Zarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    static const bool registered = [] {
        TMountEntry home;
        home.MountPoint = FuzzHome();
        SetVolumeSource([home] { return QList<TMountEntry>{home}; });
        RegisterPathProviders();
        RegisterExplorerProviders();
        return true;
    }();
    (void)registered;
    const QString path = QString::fromUtf8(FuzzBytes(data, size));
    IsVirtualPath(path);
    const QString real = GetRealPath(path);
    PathProviderManager().Supports(real);
    std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
    if (const auto* search = dynamic_cast<TSearchItem*>(item.get()))
        search->GetSearchDescription();
    // Every parent is shorter than its child, so the walk ends; the bound only guards that promise.
    int depth = 0;
    for (TPathItem* place = item.get(); place && depth < 100000; place = place->GetParent(), ++depth) {
        place->GetDisplayName();
        place->GetProvider();
        place->Copy();
    }
    if (depth >= 100000)
        __builtin_trap();
    return 0;
}
