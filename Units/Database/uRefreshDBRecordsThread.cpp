/*
 * Re-reads chosen records from their files one by one on a worker thread, with busy marks that the
 * lists can show meanwhile. Create sets a mark for each item that passes TakesPart before the
 * worker starts; Execute takes each mark off again after its file, or all the remaining ones at
 * once when it stops early. Both sides must use the same test, or a mark would stay for good. Work
 * on the progress window goes through SynchronizeEx to the GUI thread, while the record update
 * itself runs on the worker.
 */
#include "uRefreshDBRecordsThread.h"

#include "uActionProgress.h"
#include "uCollectionEvents.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uProcessedFiles.h"
#include "uRecordUpdate.h"
#include "uTranslate.h"

namespace {

const QString UpdateFailedText = QStringLiteral(":TRefreshDBRecordsThread::Execute()/UpdateImageRecord throw exception: ");

} // namespace

TRefreshDBRecordsThread* TRefreshDBRecordsThread::Create(const std::shared_ptr<IDBContext>& context,
                                                         const TMediaItemCollection& items, QObject* window) {
    // The thread is still suspended here, so its own copy of the items can be read without Execute
    // running beside it.
    TThreadPtr<TRefreshDBRecordsThread> thread = CreateSuspendedThread<TRefreshDBRecordsThread>(context, items, window);
    for (int i = 0; i < thread->FItems.Count(); ++i) {
        const TMediaItem& item = thread->FItems.Items(i);
        if (TakesPart(item))
            ProcessedFilesCollection().AddFile(item.FileName);
    }
    // Sent once after the loop, when the marks are complete; ID 0 names no single record.
    CollectionEvents().DoIDEvent(window, 0, TChangedFields{cfRefreshLists}, TEventValues());
    return StartFreeOnTerminate(std::move(thread));
}

TRefreshDBRecordsThread::TRefreshDBRecordsThread(std::shared_ptr<IDBContext> context,
                                                 const TMediaItemCollection& items, QObject* window)
    : TDBThread(window), FContext(std::move(context)), FWindow(window) {
    FItems.Assign(items);
}

TRefreshDBRecordsThread::~TRefreshDBRecordsThread() = default;

bool TRefreshDBRecordsThread::TakesPart(const TMediaItem& item) {
    return item.ID != 0 && item.Selected;
}

void TRefreshDBRecordsThread::Execute() {
    // The total must be known before ShowProgress sets it as the maximum. Five items of which two
    // are unselected give 3, and the positions then run from 1 to 3.
    for (int i = 0; i < FItems.Count(); ++i)
        FCount += TakesPart(FItems.Items(i)) ? 1 : 0;
    SynchronizeEx([this] { ShowProgress(); });
    qint64 started = 0;
    for (int i = 0; i < FItems.Count(); ++i) {
        const TMediaItem& item = FItems.Items(i);
        if (!TakesPart(item))
            continue;
        // A window gone or a program closing stops the refresh as a closed progress does.
        if (!SynchronizeEx([this] { FClosed = ReadClosed(); }) || FClosed) {
            // The item at i has not been worked on, so its mark goes too; the items before it lost
            // theirs in their own pass.
            ReleaseFrom(i);
            RaiseEvent(0, TChangedFields{cfRefreshLists});
            break;
        }
        ++started;
        SetPosition(started);
        FCurrentID = item.ID;
        FCurrentFileName = item.FileName;
        // An exception ends only this file: it is logged, and the loop goes on. Such a file does
        // not join FUnread, which takes the ones UpdateImageRecord answered false for.
        try {
            if (!UpdateImageRecord(FContext, FWindow, FCurrentFileName, FCurrentID))
                FUnread.append(FCurrentFileName);
        } catch (const std::exception& e) {
            EventLog(UpdateFailedText + ExceptionMessage(e));
        }
        // Placed after the catch so that a file whose update failed loses its mark as well, and
        // before the event, so that lists reading the marks on cfRefreshLists find it gone.
        ProcessedFilesCollection().RemoveFile(FCurrentFileName);
        RaiseEvent(0, TChangedFields{cfRefreshLists});
        RaiseEvent(FCurrentID, TChangedFields{cfImage});
    }
    // The progress window goes before the message below opens.
    SynchronizeEx([this] { ReleaseProgress(); });
    // A refresh that changed nothing says so, or "Refresh info" looks like a command doing nothing.
    if (!FUnread.isEmpty() && !FClosed) {
        TMessageBoxRequest request;
        request.Owner = FWindow;
        request.Title = TranslateText(QStringLiteral("Warning"), QStringLiteral("Explorer"));
        request.Content =
            TranslateText(QStringLiteral("The information of these files was not refreshed: no picture can "
                                         "be read from them, and their records keep what was stored before:"),
                          QStringLiteral("Explorer")) +
            QStringLiteral("\n") + FUnread.join(u'\n');
        request.Icon = TD_ICON_WARNING;
        request.Buttons = TD_BUTTON_OK;
        AskMessageBox(request);
    }
}

void TRefreshDBRecordsThread::ShowProgress() {
    // There may be no progress window; the other methods test FProgress too, and the refresh then
    // runs without one.
    FProgress = CreateActionProgress(false);
    if (!FProgress)
        return;
    FProgress->SetCanClosedByUser(true);
    FProgress->SetOneOperation(false);
    FProgress->SetOperationCount(1);
    FProgress->SetOperationPosition(1);
    FProgress->SetMaxPosCurrentOperation(FCount);
    FProgress->SetXPosition(0);
    FProgress->DoFormShow();
}

bool TRefreshDBRecordsThread::ReadClosed() {
    return FProgress && FProgress->Closed();
}

void TRefreshDBRecordsThread::SetPosition(qint64 position) {
    SynchronizeEx([this, position] {
        if (FProgress)
            FProgress->SetXPosition(position);
    });
}

void TRefreshDBRecordsThread::ReleaseProgress() {
    if (!FProgress)
        return;
    FProgress->Release();
    FProgress.reset();
}

void TRefreshDBRecordsThread::ReleaseFrom(int first) {
    for (int i = first; i < FItems.Count(); ++i) {
        const TMediaItem& item = FItems.Items(i);
        if (TakesPart(item))
            ProcessedFilesCollection().RemoveFile(item.FileName);
    }
}

// The lists must lose their busy marks also when the window is gone: then the bus is told without
// a sender.
void TRefreshDBRecordsThread::RaiseEvent(qint32 id, const TChangedFields& fields) {
    TEventValues values;
    values.ID = id;
    if (!SynchronizeEx([&] { CollectionEvents().DoIDEvent(FWindow, id, fields, values); }))
        CollectionEvents().DoIDEvent(nullptr, id, fields, values);
}
