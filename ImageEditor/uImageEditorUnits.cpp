#include "uImageEditorUnits.h"

#include "EffectsToolUnit.h"
#include "uEditorManager.h"

void RegisterImageEditorUnits() {
    InstallImageEditorManager();
    // The tools register here, each with its Register…Tool().
    RegisterEffectsTool();
}
