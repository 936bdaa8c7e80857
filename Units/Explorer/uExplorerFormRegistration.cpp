#include "uExplorerFormRegistration.h"

#include "uFormSelectLocation.h"

void RegisterExplorerFormInterfaces(TFormInterfaces& registry) {
    // Each explorer window implementing a registered interface adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here.
    registry.RegisterFormInterface<ISelectLocationForm, TFormSelectLocation>();
}
