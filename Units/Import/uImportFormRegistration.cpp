/*
 * Ties two window interfaces to their concrete classes and sets the progress window's factory, so
 * callers need not name them.
 */
#include "uImportFormRegistration.h"

#include "uFormImportImages.h"
#include "uFormMoveFilesProgress.h"
#include "uImportSource.h"

void RegisterImportFormInterfaces(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IImportForm, TFormImportImages>();
    registry.RegisterFormInterface<ISelectSourceForm, TFormImportSource>();
    SetMoveFilesProgressFactory(CreateMoveFilesProgressWindow);
}
