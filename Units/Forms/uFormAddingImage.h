#pragma once
// The please-wait window that puts one file into the collection's adding queue and stays modal until
// the file has been added (the item then has its ID) or has left the queue unadded. Paths compare
// exactly. GUI thread only.

#include "uCollectionEvents.h"
#include "uPleaseWaitForm.h"
#include "uWindowInterfaces.h"

class TFormAddingImage : public TPleaseWaitForm, public ICollectionAddItemForm {
    Q_OBJECT
public:
    static constexpr int CheckIntervalMs = 1000;
    static constexpr int AddPriority = 2; // skips the extension filter

    TFormAddingImage();
    ~TFormAddingImage() override;
    QString GetFormID() const override { return QStringLiteral("AddImage"); }

    void Execute(TMediaItem& item) override;
    void InterfaceDestroyed() override;
    QTimer* TmrCheck() const { return FTmrCheck; }

protected:
    void FormCreate() override;
    QString MessageText() const override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    void CheckQueue();
    void Finish();
    void Unsubscribe();

    TMediaItem* FItem = nullptr;
    QTimer* FTmrCheck = nullptr;
    bool FSubscribed = false;
};

// Start-up, with RegisterFormInterfaces.
void RegisterAddingImageForm(TFormInterfaces& registry);
