#include "uLinkEditorTypes.h"

namespace {

std::shared_ptr<IChangeIconDialog>& CurrentChangeIconDialog() {
    static std::shared_ptr<IChangeIconDialog> dialog;
    return dialog;
}

} // namespace

std::shared_ptr<IChangeIconDialog> SetChangeIconDialog(std::shared_ptr<IChangeIconDialog> dialog) {
    std::swap(CurrentChangeIconDialog(), dialog);
    return dialog;
}

std::shared_ptr<IChangeIconDialog> ChangeIconDialog() {
    return CurrentChangeIconDialog();
}
