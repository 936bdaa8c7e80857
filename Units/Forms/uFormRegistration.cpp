#include "uFormRegistration.h"

#include "ProgressActionUnit.h"
#include "uActionProgress.h"
#include "uFormGroupReplace.h"

void RegisterFormInterfaces(TFormInterfaces& registry) {
    // Each window implementing a registered interface adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here; windows that answer a data-layer
    // question install themselves.
    InstallGroupReplaceQuestions(registry);
    SetActionProgressFactory(CreateProgressWindowInterface);
}
