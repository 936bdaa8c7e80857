#include "ToolsUnit.h"

#include "uEditorManager.h"
#include "uEditorTypes.h"

TToolsPanelClass::TToolsPanelClass(QWidget* owner) : QWidget(owner) {}

void TToolsPanelClass::SetImagePointer(const QImage& image) {
    if (FSetImagePointer)
        FSetImagePointer(image);
}

void TToolsPanelClass::SetTempImage(const QImage& image) {
    if (FSetTempImage)
        FSetTempImage(image);
}

void TToolsPanelClass::CancelTempImage(bool freeCurrent) {
    if (FCancelTempImage)
        FCancelTempImage(freeCurrent);
}

void TToolsPanelClass::CallOnClosePanel() {
    if (FOnClosePanel)
        FOnClosePanel(this);
}

bool IsCurrentToolRequest(TImageEditorForm* editor, const TToolsPanelClass* panel, int request) {
    if (!editor || !panel || !EditorsManager().IsEditor(editor))
        return false;
    if (editor->OpenTool() != panel)
        return false;
    return panel->CurrentRequest() == request;
}
