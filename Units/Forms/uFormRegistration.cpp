/*
 * Ties window classes to the interfaces that other code asks for, so a dialog can be opened
 * without its caller knowing the class. Calls that take the registry work on the one passed in.
 * The calls starting with Set take no registry: they install file, icon, colour and date dialogs,
 * the progress factory and the maintenance object outside it, so a run with a second registry sets
 * those again.
 */
#include "uFormRegistration.h"

#include "ProgressActionUnit.h"
#include "UnitDBFileDialogs.h"
#include "UnitMenuDateForm.h"
#include "UnitStringPromtForm.h"
#include "uActionProgress.h"
#include "uCMDForm.h"
#include "uColorDialogService.h"
#include "uCryptImageForm.h"
#include "uFormAddingImage.h"
#include "uFormBackgroundTaskStatus.h"
#include "uFormDBPreviewSize.h"
#include "uFormGroupReplace.h"
#include "uFormLinkItemEditor.h"
#include "uFormLinkItemSelector.h"
#include "uFormSelectDuplicateDirectories.h"
#include "uLinkEditorTypes.h"
#include "uLinkListEditorUpdateDirectories.h"
#include "uMenuDialogs.h"
#include "uPassWordForm.h"
#include "uShellIntegration.h"

void RegisterFormInterfaces(TFormInterfaces& registry) {
    // Each window implementing a registered interface adds its
    // registry.RegisterFormInterface<IInterface, TWindow>() here; windows that answer a data-layer
    // question install themselves.
    registry.RegisterFormInterface<IStringPromtForm, TFormStringPromt>();
    registry.RegisterFormInterface<IFormLinkItemEditor, TFormLinkItemEditor>();
    RegisterLinkItemSelectForm(registry);
    InstallCollectionSyncEditor(registry);
    RegisterPasswordForm(registry);
    RegisterCryptImageForm(registry);
    InstallGroupReplaceQuestions(registry);
    SetFileDialogService(CreateQtFileDialogService());
    SetChangeIconDialog(CreateChangeIconDialog());
    SetActionProgressFactory(CreateProgressWindowInterface);
    RegisterAddingImageForm(registry);
    RegisterBackgroundTaskStatusForm(registry);
    InstallCollectionUpgradeWindows(registry);
    RegisterPreviewSettingsForm(registry);
    RegisterSelectDuplicateDirectoriesForm(registry);
    SetCollectionMaintenance(std::make_shared<TCollectionMaintenance>());
    // ChangeDate reports through its third argument, while the installed routine answers by return
    // value. The flag starts false, so a call that leaves it alone counts as no change.
    SetChangeDateRoutine([](TDateTime& date, bool& isDate, TDateTime& time, bool& isTime) {
        bool changed = false;
        ChangeDate(date, isDate, changed, time, isTime);
        return changed;
    });
    SetColorDialogService(CreateDefaultColorDialogService());
}
