/*
 * Gathers the set-up of the editor manager and the nine tool units behind one function, so that
 * start-up code needs none of their headers; a new tool joins the editor's start-up by a call
 * here.
 */
#include "uImageEditorUnits.h"

#include "BrushToolUnit.h"
#include "ColorToolUnit.h"
#include "CropToolUnit.h"
#include "EffectsToolUnit.h"
#include "InsertImageToolUnit.h"
#include "RedEyeToolUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "TextToolUnit.h"
#include "uEditorManager.h"

void RegisterImageEditorUnits() {
    InstallImageEditorManager();
    // The tools register here, each with its Register…Tool().
    RegisterCropTool();
    RegisterRotateTool();
    RegisterResizeTool();
    RegisterEffectsTool();
    RegisterColorTool();
    RegisterRedEyeTool();
    RegisterTextTool();
    RegisterBrushTool();
    RegisterInsertImageTool();
}
