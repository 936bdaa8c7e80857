#pragma once
// Copying or moving files and folders in the background while the collection follows: the folder
// watcher is told beforehand not to take the disappearing sources for deletions, and after a move
// the records of the moved files and folders take their new paths, so that they keep ratings,
// comments and groups. The thread frees itself; window work reaches the GUI thread through its
// synchronised calls.

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBThread.h"
#include "uFileOperationUI.h"
#include "uFileOperations.h"
#include "uPlatformFileOperations.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IActionProgress;

class TWindowsCopyFilesThread : public TDBThread {
public:
    // GUI thread, at the end, with the thread.
    using TDoneCallback = std::function<void(TWindowsCopyFilesThread* thread)>;

    // `ui` asks and shows for the operation (nullptr: silent); `window` is the sender of the events
    // and may be nullptr, but records follow a move only when one is given.
    TWindowsCopyFilesThread(std::shared_ptr<IDBContext> context, std::shared_ptr<IFileOperationUI> ui,
                            const QStringList& files, const QString& destination, bool move,
                            bool renameOnCollision, QObject* window, TDoneCallback onDone = {});
    ~TWindowsCopyFilesThread() override;

    // How the file operation ended; Failed until it ran.
    TFileOperationResult Result() const { return FResult; }

protected:
    void Execute() override;

private:
    // An entry as it was before the operation, so that only what really moved is followed.
    struct TEntryBefore {
        TPlatformEntry Source;
        bool TargetTaken = false;
    };

    QString TargetOf(const QString& entry) const;
    void RaiseWatchEvents(TChangedField field);
    void UpdateRecordsAfterMove();
    bool EntryMoved(int index) const;
    // The thread's callbacks of the record operations; they run on the GUI thread.
    void DoEvent(qint32 id, const TChangedFields& fields, const TEventValues& values);
    void DoSetMaximum(qint64 maximum);
    void DoShow();
    void DoSetPosition(qint64 position);
    void DoClose();

    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IFileOperationUI> FUI;
    QStringList FFiles;
    QString FDestination;
    bool FMove;
    bool FRenameOnCollision;
    QPointer<QObject> FWindow; // read on the GUI thread only
    bool FHasWindow;
    std::vector<TEntryBefore> FBefore;
    qint32 FEventID = 0;
    TChangedFields FEventFields;
    TEventValues FEventValues;
    qint64 FProgressValue = 0;
    std::shared_ptr<IActionProgress> FProgress; // GUI thread only
    TDoneCallback FOnDone;
    TFileOperationResult FResult = TFileOperationResult::Failed;
};

// Starts a thread that copies or moves `files` into `destination` and frees itself.
void CopyFilesUpdatingCollection(const std::shared_ptr<IDBContext>& context,
                                 const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                 QObject* window, bool renameOnCollision, bool move, const QString& destination);
