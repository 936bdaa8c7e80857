#pragma once
// The import settings: the folder pattern chosen from the stored list (edited in the pattern editor)
// and the import's four switches. Modal; Ok stores, Cancel stores nothing. GUI thread.

#include "uDBForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace Zarvik {
class TWebLink;
}

class TFormImportPicturesSettings : public TDBForm {
    Q_OBJECT
public:
    TFormImportPicturesSettings();
    QString GetFormID() const override { return QStringLiteral("ImportPictures"); }

    QComboBox* FormatCombo() const { return FCbFormatCombo; }
    QCheckBox* OnlyImages() const { return FCbOnlyImages; }
    QCheckBox* DeleteAfterImport() const { return FCbDeleteAfterImport; }
    QCheckBox* AddToCollection() const { return FCbAddToCollection; }
    QCheckBox* OpenDestination() const { return FCbOpenDestination; }
    // "...": the pattern editor, modal; after its Ok the list is read again.
    void ChangePatterns();
    void Confirm();

protected:
    void FormCreate() override;

private:
    void LoadPatterns();

    QLabel* FLbDirectoryFormat = nullptr;
    QComboBox* FCbFormatCombo = nullptr;
    QPushButton* FBtnChangePatterns = nullptr;
    QCheckBox* FCbOnlyImages = nullptr;
    Zarvik::TWebLink* FWlFilter = nullptr;
    QCheckBox* FCbDeleteAfterImport = nullptr;
    QCheckBox* FCbAddToCollection = nullptr;
    QCheckBox* FCbOpenDestination = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
};
