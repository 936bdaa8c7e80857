#include "uExplorerFormRegistration.h"

#include "uDBPopupMenu.h"
#include "uFormSelectLocation.h"

void RegisterExplorerFormInterfaces(TFormInterfaces& registry) {
    // Each explorer window implementing a registered interface adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here.
    registry.RegisterFormInterface<ISelectLocationForm, TFormSelectLocation>();
    // The hover preview's right-click shows the shared item menu.
    InstallDBPopupMenu();
}
