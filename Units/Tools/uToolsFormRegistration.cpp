/*
 * Binds seven tool window interfaces to the form classes that implement them, so callers can ask
 * the registry for an interface without including the form's header.
 */
#include "uToolsFormRegistration.h"

#include "Options.h"
#include "UnitFileRenamerForm.h"
#include "UnitJPEGOptions.h"
#include "UnitSizeResizerForm.h"
#include "uAbout.h"
#include "uCDExport.h"
#include "uCDMapper.h"
#include "uCommandSeams.h"
#include "uFormSteganography.h"
#include "uPortableExport.h"
#include "uPrintForm.h"

void RegisterToolsFormInterfaces(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IBatchProcessingForm, TFormSizeResizer>();
    registry.RegisterFormInterface<IJpegOptionsForm, TFormJpegOptions>();
    registry.RegisterFormInterface<IOptionsForm, TOptionsForm>();
    registry.RegisterFormInterface<IAboutForm, TAboutForm>();
    registry.RegisterFormInterface<ISteganographyForm, TFormSteganography>();
    registry.RegisterFormInterface<ICDMapperForm, TFormCDMapper>();
    registry.RegisterFormInterface<ICDExportForm, TFormCDExport>();
    // These three calls do not take the registry, so they apply even when a caller passes a
    // registry of its own.
    SetPrintWindows(CreatePrintWindows());
    SetFastRenameFilesHandler(&FastRenameFiles);
    SetSaveQueryHandler(&SaveQuery);
}
