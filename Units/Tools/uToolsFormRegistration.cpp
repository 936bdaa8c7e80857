#include "uToolsFormRegistration.h"

#include "Options.h"
#include "UnitJPEGOptions.h"
#include "UnitSizeResizerForm.h"
#include "uAbout.h"
#include "uPrintForm.h"

void RegisterToolsFormInterfaces(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IBatchProcessingForm, TFormSizeResizer>();
    registry.RegisterFormInterface<IJpegOptionsForm, TFormJpegOptions>();
    registry.RegisterFormInterface<IOptionsForm, TOptionsForm>();
    registry.RegisterFormInterface<IAboutForm, TAboutForm>();
    SetPrintWindows(CreatePrintWindows());
}
