#pragma once
// Refreshing the records of the selected pictures from their files on a worker owned by the asking
// window, behind a progress window the user may close to stop. The files wait marked as in work
// (ProcessedFilesCollection) and each mark goes as soon as its file is done or no longer will be.
// An item takes part when it has a record ID and is selected.

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBThread.h"
#include "uMediaItem.h"

#include <memory>

class IActionProgress;

class TRefreshDBRecordsThread : public TDBThread {
public:
    // GUI thread: copies the items, marks the files of the taking part ones as in work, tells the
    // lists (cfRefreshLists) and starts a thread that frees itself.
    static TRefreshDBRecordsThread* Create(const std::shared_ptr<IDBContext>& context,
                                           const TMediaItemCollection& items, QObject* window);
    // Not started; Create is the way in.
    TRefreshDBRecordsThread(std::shared_ptr<IDBContext> context, const TMediaItemCollection& items,
                            QObject* window);
    ~TRefreshDBRecordsThread() override;

protected:
    void Execute() override;

private:
    static bool TakesPart(const TMediaItem& item);
    // GUI thread, through the synchronised call.
    void ShowProgress();
    bool ReadClosed();
    void SetPosition(qint64 position);
    void ReleaseProgress();
    // Releases the files of the taking part items from `first` on.
    void ReleaseFrom(int first);
    void RaiseEvent(qint32 id, const TChangedFields& fields);

    std::shared_ptr<IDBContext> FContext;
    TMediaItemCollection FItems;
    std::shared_ptr<IActionProgress> FProgress; // GUI thread only
    bool FClosed = false;
    qint64 FCount = 0;
    QStringList FUnread; // files no picture could be read from: their records stay as they were
    QObject* FWindow;
    qint32 FCurrentID = 0;
    QString FCurrentFileName;
};
