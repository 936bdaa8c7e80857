/*
 * Lends one object to a link editor inside a modal dialog. Execute hands the editor this form,
 * lets it build its controls in the hidden panel, sizes the window around the result and blocks
 * until it ends. Save runs ApplyChanges, which lets the editor refuse through CanApplyEdit before
 * the result becomes mrOk; only then does Execute ask the editor to write its controls' values
 * into the object. Any other end skips that write.
 */
#include "uFormLinkItemEditor.h"

#include "UnitStringPromtForm.h"
#include "uRuntime.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>

namespace {

constexpr int PanelMargin = 8;
constexpr int Spacing = 16;

} // namespace

TFormLinkItemEditor::TFormLinkItemEditor() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(TPosition::poScreenCenter);
}

void TFormLinkItemEditor::FormCreate() {
    UseFontWhenAvailable(*this, QStringLiteral("Tahoma"), 15);
    if (!FolderView())
        UseFontWhenAvailable(*this, QStringLiteral("MyriadPro-Regular"), 15);
    FPnEditorPanel = new QWidget(this);
    FPnEditorPanel->setObjectName(QStringLiteral("PnEditorPanel"));
    FPnEditorPanel->hide();
    FBtnSave = new QPushButton(TA(QStringLiteral("Save"), QString()), this);
    FBtnSave->setObjectName(QStringLiteral("BtnSave"));
    FBtnClose = new QPushButton(TA(QStringLiteral("Cancel"), QString()), this);
    FBtnClose->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton* button : {FBtnSave, FBtnClose})
        button->resize(button->sizeHint());
    setFixedSize(430, 192);
    connect(FBtnSave, &QPushButton::clicked, this, &TFormLinkItemEditor::ApplyChanges);
    connect(FBtnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

bool TFormLinkItemEditor::Execute(const QString& title, TDataObject& data,
                                  std::shared_ptr<ILinkEditor> editor) {
    if (!editor)
        return false;
    setWindowTitle(title);
    FEditor = std::move(editor);
    FData = &data;
    FEditor->SetForm(this);
    // However the window closes, the editor lets go of it.
    const auto release = qScopeGuard([this] {
        FEditor->SetForm(nullptr);
        FData = nullptr;
    });

    FPnEditorPanel->setProperty(TagProperty, QVariant::fromValue(reinterpret_cast<quintptr>(FData)));
    FEditor->CreateEditorForItem(nullptr, FData, this);
    FPnEditorPanel->adjustSize();
    FPnEditorPanel->move(PanelMargin, PanelMargin);

    const QRect panel = FPnEditorPanel->geometry();
    // QRect::right() is the last pixel inside, hence the + 1. A panel of 300 by 100 at 8,8 with
    // buttons 25 high gives a client area of 324 by 149; the buttons start at 116, 8 below the
    // panel, and Save ends 8 from the right edge.
    const int clientWidth = panel.right() + 1 + Spacing;
    const int clientHeight = panel.bottom() + 1 + FBtnClose->height() + Spacing;
    setFixedSize(clientWidth, clientHeight);
    const int buttonTop = clientHeight - PanelMargin - FBtnClose->height();
    FBtnSave->move(clientWidth - PanelMargin - FBtnSave->width(), buttonTop);
    FBtnClose->move(FBtnSave->x() - PanelMargin - FBtnClose->width(), buttonTop);
    FPnEditorPanel->show();

    if (ShowModal() != mrOk)
        return false;
    // Done before the guard above runs, while the editor still has its form.
    FEditor->UpdateItemFromEditor(nullptr, FData, this);
    return true;
}

void TFormLinkItemEditor::ApplyChanges() {
    if (FEditor && FData && !FEditor->CanApplyEdit(this))
        return;
    SetModalResult(mrOk);
}

void TFormLinkItemEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TFormLinkItemEditor::InterfaceDestroyed() {
    // Deferred to the event loop, so the release that led here finishes on a live object.
    deleteLater();
}
