#pragma once
// The group change dialog: one group of the current collection edited in the shared group layout and
// written over the stored one; a rename rewrites the photos' groups. Made and released per request by
// EditGroup. GUI thread only.

#include "uGroupFormLayout.h"

class TFormChangeGroup : public TGroupFormBase {
    Q_OBJECT
public:
    TFormChangeGroup();
    ~TFormChangeGroup() override;
    QString GetFormID() const override { return QStringLiteral("ChangeGroup"); }

    // Blocking: the group of that code read anew; "Group not found!" when there is none.
    void Execute(const QString& groupCode);
    void BtnOkClick() override;
    bool Saving() const { return FSaving; }

protected:
    void FormCreate() override;
    void PictureClick(const QPoint& globalPos) override;
    int PictureQuality() override;
    void ReduceGalleryPicture(QImage& source, int width, int height, QImage& dest) override;
    QWidget* CardOwner() override { return this; }
    QString OwnGroupCode() const override { return FGroupCode; }
    bool GalleryAllowed() const override { return !FSaving; }
    bool PictureMenuAllowed() const override { return !FSaving; }

private:
    void LoadLanguage();
    void SetSaving();

    QString FOldName;
    QString FOldKeyWords;
    bool FOldAddKeyWords = false;
    QString FGroupCode;
    TDateTime FGroupDate = 0;
    bool FSaving = false;
};

// Blocking: the change dialog on the group (by its code), released afterwards.
void EditGroup(const TGroup& group);
