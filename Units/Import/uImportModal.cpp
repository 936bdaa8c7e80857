#include "uImportModal.h"

#include "uDBForm.h"

namespace {

TImportModalRun& ModalRun() {
    static TImportModalRun run;
    return run;
}

} // namespace

TImportModalRun SetImportModalRun(TImportModalRun run) {
    std::swap(ModalRun(), run);
    return run;
}

int RunImportModal(TDBForm& dialog) {
    return ModalRun() ? ModalRun()(dialog) : dialog.ShowModal();
}
