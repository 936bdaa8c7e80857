#pragma once
// The editor of the pattern list the import settings offer: one pattern a line. Modal; GUI thread.
// Lines holding only blanks are no patterns: they are dropped on Ok, and a memo of nothing else
// cannot be saved.

#include "uDBForm.h"

class QLabel;
class QPushButton;
namespace Zarvik {
class TWatermarkedMemo;
}

inline const QString PatternEditMemoName = QStringLiteral("WmPatterns");

class TPicturesImportPatternEdit : public TDBForm {
    Q_OBJECT
public:
    TPicturesImportPatternEdit();
    QString GetFormID() const override { return QStringLiteral("ImportPictures"); }
    // The memo's text (tests type into it through this).
    Zarvik::TWatermarkedMemo* Memo() const { return FWmPatterns; }
    bool OkEnabled() const;
    // Ok: stores the list and ends with mrOk; nothing without a pattern.
    void Confirm();

protected:
    void FormCreate() override;
    void AfterFramePainted() override;

private:
    void MemoChanged();

    QLabel* FImInfo = nullptr;
    QLabel* FLbInfo = nullptr;
    Zarvik::TWatermarkedMemo* FWmPatterns = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
};
