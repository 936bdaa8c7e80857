#pragma once
// The window that edits one object of a link list with the list's own editor, without the list.
// It edits the object itself: whatever the editor's actions change stays changed, Save or not.
// Made anew for every call through the registry; closing hides it, and it frees itself once its
// interface is released. GUI thread only.

#include "uDBForm.h"
#include "uLinkEditorTypes.h"
#include "uWindowInterfaces.h"

class QPushButton;

class TFormLinkItemEditor : public TDBForm, public IFormLinkItemEditor, public IFormLinkItemEditorData {
    Q_OBJECT
public:
    TFormLinkItemEditor();
    QString GetFormID() const override { return QStringLiteral("FormLinkItemEditor"); }

    bool Execute(const QString& title, TDataObject& data, std::shared_ptr<ILinkEditor> editor) override;

    // For the editor: Save, the object itself, the panel, no top panel.
    void ApplyChanges() override;
    TDataObject* GetEditingData() override { return FData; }
    QWidget* GetEditorPanel() override { return FPnEditorPanel; }
    QWidget* GetTopPanel() override { return nullptr; }

    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnClose() const { return FBtnClose; }

    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* FPnEditorPanel = nullptr;
    QPushButton* FBtnSave = nullptr;
    QPushButton* FBtnClose = nullptr;
    std::shared_ptr<ILinkEditor> FEditor;
    TDataObject* FData = nullptr;
};
