#include "uExplorerFormRegistration.h"

void RegisterExplorerFormInterfaces(TFormInterfaces& registry) {
    // Each explorer window implementing a registered interface adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here.
    (void)registry;
}
