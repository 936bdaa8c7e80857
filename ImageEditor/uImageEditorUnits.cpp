#include "uImageEditorUnits.h"

#include "CropToolUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "uEditorManager.h"

void RegisterImageEditorUnits() {
    InstallImageEditorManager();
    // The tools register here, each with its Register…Tool().
    RegisterCropTool();
    RegisterRotateTool();
    RegisterResizeTool();
}
