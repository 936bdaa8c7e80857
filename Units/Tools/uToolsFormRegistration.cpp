#include "uToolsFormRegistration.h"

#include "UnitJPEGOptions.h"
#include "UnitSizeResizerForm.h"

void RegisterToolsFormInterfaces(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IBatchProcessingForm, TFormSizeResizer>();
    registry.RegisterFormInterface<IJpegOptionsForm, TFormJpegOptions>();
}
