/*
 * Queues one file for adding and blocks in a modal window until the outcome is known. Two paths
 * end the wait: a collection event about the file, which may bring its ID, and a timer that
 * notices the file has left the queue. Both go through Finish, whose close ends ShowModal.
 */
#include "uFormAddingImage.h"

#include "uMediaItem.h"
#include "uUpdaterStorage.h"

#include <QCloseEvent>
#include <QTimer>

namespace {

const QString PleaseWaitText = QStringLiteral("Please wait...");

} // namespace

TFormAddingImage::TFormAddingImage() = default;

TFormAddingImage::~TFormAddingImage() {
    Unsubscribe();
}

void TFormAddingImage::FormCreate() {
    TPleaseWaitForm::FormCreate();
    FTmrCheck = new QTimer(this);
    FTmrCheck->setInterval(CheckIntervalMs);
    connect(FTmrCheck, &QTimer::timeout, this, &TFormAddingImage::CheckQueue);
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TFormAddingImage::ChangedDBDataByID));
    FSubscribed = true;
}

QString TFormAddingImage::MessageText() const {
    return L(PleaseWaitText);
}

void TFormAddingImage::Execute(TMediaItem& item) {
    // The caller's item is borrowed, not copied: events write its ID straight into it, so the
    // pointer is cleared once ShowModal returns.
    FItem = &item;
    item.Include = true;
    GetUpdaterStorage().AddFile(&item, AddPriority);
    Redraw();
    TmrRedraw()->start();
    FTmrCheck->start();
    ShowModal();
    FItem = nullptr;
}

void TFormAddingImage::ChangedDBDataByID(QObject*, int id, const TChangedFields& params,
                                         const TEventValues& value) {
    if (!FItem || !isVisible())
        return;
    if (params.Contains(cfAdded) && value.FileName == FItem->FileName) {
        FItem->ID = id;
        Finish();
        return;
    }
    if (params.Contains(cfAddResult)) {
        // A result that names the file as NewName with a positive id hands over that ID. One that
        // matches FileName only closes the window and leaves the ID as it was.
        if (value.NewName == FItem->FileName && id > 0) {
            FItem->ID = id;
            Finish();
        } else if (value.FileName == FItem->FileName) {
            Finish();
        }
    }
}

void TFormAddingImage::CheckQueue() {
    if (FItem && !GetUpdaterStorage().HasFileInQueue(FItem->FileName))
        Finish();
}

void TFormAddingImage::Finish() {
    FTmrCheck->stop();
    close();
}

// Both closing and destruction come here; the flag makes the second call do nothing.
void TFormAddingImage::Unsubscribe() {
    if (!FSubscribed)
        return;
    FSubscribed = false;
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TFormAddingImage::ChangedDBDataByID));
}

void TFormAddingImage::closeEvent(QCloseEvent* event) {
    if (TmrRedraw())
        TmrRedraw()->stop();
    Unsubscribe();
    TDBForm::closeEvent(event);
}

void TFormAddingImage::InterfaceDestroyed() {
    deleteLater();
}

void RegisterAddingImageForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<ICollectionAddItemForm, TFormAddingImage>();
}
