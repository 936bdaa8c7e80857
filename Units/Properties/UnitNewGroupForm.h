#pragma once
// The group creation dialog: a new group of the current collection from the shared group layout, with a
// generated code, a given code or a given picture. Registered under IGroupCreateForm, a new window per
// request; it frees itself when closed or when its interface goes without a run. GUI thread only.

#include "uFormInterfaces.h"
#include "uGroupFormLayout.h"
#include "uWindowInterfaces.h"

class TNewGroupForm : public TGroupFormBase, public IGroupCreateForm {
    Q_OBJECT
public:
    TNewGroupForm();
    ~TNewGroupForm() override;
    QString GetFormID() const override { return QStringLiteral("NewGroup"); }

    void CreateGroup() override;
    void CreateFixedGroup(const QString& groupName, const QString& groupCode) override;
    void CreateGroupFromImage(const QString& groupCode, const TJPEGImage* picture, QString& newGroupName,
                              bool& created) override;

    void BtnOkClick() override;
    // The last run's outcome.
    bool Created() const { return FCreated; }
    const QString& CreatedName() const { return FCreatedName; }
    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void PictureClick(const QPoint& globalPos) override;
    int PictureQuality() override { return FQuality; }
    void ReduceGalleryPicture(QImage& source, int width, int height, QImage& dest) override;

private:
    void LoadLanguage();
    void Run();

    int FQuality = 75;
    QString FFixedCode; // the code CreateFixedGroup gives; empty for a generated one
    bool FCreated = false;
    QString FCreatedName;
    bool FRunning = false;
};

void RegisterGroupCreateForm(TFormInterfaces& registry = FormInterfaces());
