#pragma once
// Keeping a collection in step with its synchronised folders. A run is a worker that frees itself:
// a full run first tidies the records (refreshes outdated ones, re-marks old deletions, looks for
// missing files when that is due), then walks every synchronised folder breadth-first and queues
// in the task store an add task for each candidate picture without a record in its folder and an
// update task for each whose size changed. A folder whose candidate pictures add up to the size
// the folder-size cache remembers is skipped without a query. A single-folder run walks one folder
// and what lies below it, and touches neither the passes, nor the cache, nor the error list.
//
// Latest wins: starting a run makes it the current one, and every older run stops at its next
// check (there is no other stop request). A run counts as running from its start until its body
// has ended. A real folder (device, inode) is walked once per run, so a link to a parent folder
// cannot make a walk endless; a link to a folder inside the synchronised folders is not followed at
// all, as that folder is walked under its real name. Dot entries are hidden and passed over.
//
// A synchronised folder that is not there is not walked: its records are kept as missing and the
// user is told once. Folders taken off the synchronised list lose their records as deleted files
// do at the next full run. A folder is skipped by the cache only when both the total size and the
// names of its candidate pictures are as remembered.

#include "uDBThread.h"
#include "uDatabaseTasks.h"
#include "uSyncFiles.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IDBContext;
class TUpdaterStorage;

// What one run did, handed to its finish handler.
struct TSyncRunSummary {
    bool Full = false;      // a full run
    bool Completed = false; // the walk ended with its queue empty (not stopped)
    int Folders = 0;        // folders listed
    int Compared = 0;       // folders compared with the collection (one query each)
    int Queued = 0;         // tasks handed to the store
};
using TSyncRunFinished = std::function<void(const TSyncRunSummary&)>;

class TDatabaseDirectoriesUpdater : public TDBThread {
public:
    // Any thread: starts a run over the collection (folder "" for a full run) that stops every older
    // run. Tasks go to the store given, the process's store for nullptr. `finished` runs on the GUI
    // thread once the run's body has ended (not when the program is closing by then).
    static void Create(std::shared_ptr<IDBContext> context, const QString& folder,
                       TUpdaterStorage* store = nullptr, TSyncRunFinished finished = {});
    ~TDatabaseDirectoriesUpdater() override;

protected:
    void Execute() override;

private:
    struct TState;
    TDatabaseDirectoriesUpdater(std::shared_ptr<IDBContext> context, const QString& folder,
                                TUpdaterStorage* store, TSyncRunFinished finished);
    // Still the current run, and neither asked to end nor closing.
    bool IsActive() const;
    void Run();
    void Report(const QString& status, const QString& argument = QString());
    void Scan();
    // One batch each; true when it did something and the run goes on.
    bool UpdateOutdatedItems();
    bool PurgeDeletedItems();
    bool CheckMissedItems();
    // Whether the link names a folder in one of the synchronised folders that are there.
    bool LinksIntoRoots(const QString& link);
    struct TRecordBelow {
        qint32 ID;
        QString StoredName;
        qint32 Attr;
    };
    // The records below the stored folder prefix ("/" closed) but the deleted ones.
    std::vector<TRecordBelow> RecordsBelow(const QString& storedPrefix);
    // A synchronised folder that is not there: its records are kept as missing, and the user is told.
    void KeepAbsentFolder(const QString& folder);
    // The records of folders taken off the synchronised list go as deleted ones.
    void ForgetRemovedFolders();
    // After a whole run: queues the removal of the live records of folders that are gone, and drops
    // those folders from the cache.
    void ForgetVanishedFolders(TFolderSizeCache& cache, const QSet<QString>& visited);
    // Removes from the lists the files that have a record in the folder and collects an update
    // task for each of them whose size differs; true when something is left to queue.
    bool CompareWithCollection(const QString& folder, QList<qint64>& sizes, TDatabaseTaskList& updateTasks,
                               QStringList& files);

    std::unique_ptr<TState> FState;
};

// GUI thread or any (it waits for the GUI thread): starts a full run of the current collection
// unless the current run is still going (a cancelled one finishing its step does not count). Tasks go
// to the store given, the process's store for nullptr.
void RecheckUserDirectories(TUpdaterStorage* store = nullptr);
// Any thread: a single-folder run of the folder when it lies in one of the current collection's
// synchronised folders; otherwise nothing.
void ScanCollectionFolder(const QString& folder);
// Any thread: every run stops at its next check.
void CancelUpdaterRuns();
// Blocking on the files: stops the runs, deletes the collection's folder-size cache and error list
// files, marks its missed-items check as never done, and empties the store (the process's when it
// exists, for nullptr) of every task and of its error list.
void ResetCollectionSync(const QString& collectionFile, TUpdaterStorage* store = nullptr);
// Blocking on the files, any thread: the folder-size cache and error list files of the collection file
// are deleted and its missed-items check is marked as never done, so that its next full run looks at
// every folder again. Runs and tasks are left alone. For a file that now holds another collection than
// the one they were noted for.
void ForgetCollectionSyncState(const QString& collectionFile);
// Runs started and not yet ended; any thread.
int RunningUpdaterRuns();
