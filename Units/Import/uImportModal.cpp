#include "uImportModal.h"

#include "uDBForm.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>

namespace {

TImportModalRun& ModalRun() {
    static TImportModalRun run;
    return run;
}

// Over the window that asks (kept on its screen), or as the dialog wants to be placed, instead of where
// the window system drops it.
void PlaceDialog(TDBForm& dialog) {
    const QWidget* owner = QApplication::activeWindow();
    if (dialog.Position() != TDBForm::TPosition::poOwnerFormCenter || !owner || owner == &dialog) {
        dialog.FixFormPosition();
        return;
    }
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    dialog.move(frame.topLeft());
    dialog.SetPosition(TDBForm::TPosition::poDesigned);
}

} // namespace

TImportModalRun SetImportModalRun(TImportModalRun run) {
    std::swap(ModalRun(), run);
    return run;
}

int RunImportModal(TDBForm& dialog) {
    if (ModalRun())
        return ModalRun()(dialog);
    PlaceDialog(dialog);
    return dialog.ShowModal();
}
