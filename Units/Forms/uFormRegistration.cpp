#include "uFormRegistration.h"

void RegisterFormInterfaces(TFormInterfaces& registry) {
    // No window implementing a registered interface exists yet; each one adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here.
    (void)registry;
}
