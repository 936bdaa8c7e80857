#pragma once
// The one store of the changes waiting to reach the collection (the updater's queue), the
// collection's list of files that failed to be added, and the status text windows show as the
// collection's busy hint. Producers on any thread queue tasks; the updater thread takes them.
//
// One mutex guards every field and is never held while a task runs or a file is checked. Queued
// (kind, file) pairs are indexed, so the duplicate test and HasFileInQueue cost the same for a
// queue of ten or of ten thousand. Paths compare exactly.

#include "uDBThread.h"
#include "uDatabaseTasks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <memory>
#include <mutex>

class TDatabaseUpdater;

// Queueing priorities: 0 appends; 1 and 2 go to the front; 2 is the user's own request, which the
// extension filter does not hold back.
constexpr int UpdaterPriorityLast = 0;
constexpr int UpdaterPriorityFirst = 1;
constexpr int UpdaterPriorityUser = 2;

class TUpdaterStorage : public IUpdaterErrorList {
public:
    // A store for the collection with its error list loaded; with startThread its updater thread
    // runs from now on (a store without it serves tests and benchmarks).
    TUpdaterStorage(std::shared_ptr<IDBContext> context, bool startThread);
    // Stops the thread unless it has ended (the GUI thread keeps serving events meanwhile and refuses
    // its calls) and frees the queued tasks. The error list is saved by the thread at closing.
    ~TUpdaterStorage() override;
    TUpdaterStorage(const TUpdaterStorage&) = delete;
    TUpdaterStorage& operator=(const TUpdaterStorage&) = delete;

    // A task of the same kind for the same file already queued: the new one is freed.
    void AddTask(std::unique_ptr<TDatabaseTask> task, int priority);
    // Duplicates dropped first; the rest keep their order, at the end or as a block at the front.
    void AddTasks(TDatabaseTaskList tasks, int priority);
    // Queues adding a copy of the item; below priority 2 the "Updater" settings filter it first.
    void AddFile(const TMediaItem* item, int priority);
    void AddFileByName(const QString& fileName, int priority);
    // A folder outside the synchronised folders joins them (announced) and a full run is asked for.
    void AddDirectory(const QString& folder);
    // Queue (without the duplicate test) storing Attr 1 or 0 for the item's record.
    void MarkFileMissing(const TMediaItem& item);
    void MarkFileFound(const TMediaItem& item);

    void AddErrorFile(const QString& fileName) override;
    void RemoveErrorFile(const QString& fileName) override;
    // Removes from both parallel lists every file of the error list.
    void SkipErrorFiles(QStringList& files, QList<qint64>& sizes);
    // Frees the tasks of other collections (all of them for nullptr) and empties the error list
    // without saving it.
    void ClearTasks(const std::shared_ptr<IDBContext>& context);
    // Blocking on the file. The context becomes the store's; its saved list replaces the list (an
    // unreadable file is logged and leaves it), sorted.
    void LoadErrors(const std::shared_ptr<IDBContext>& context);
    // Blocking on the file: writes the list for the store's collection, then empties it.
    void SaveErrors();

    int TaskCount() const;
    bool HasFileInQueue(const QString& fileName) const;
    void SetCurrentState(const QString& text);
    QString GetCurrentState() const;
    std::shared_ptr<IDBContext> Context() const;

    // Blocking on the files. Up to count tasks of exactly that kind, front first, removed from the
    // queue and owned by the caller. Vanished files are dropped; files still being written go back
    // to the front and wait for a later take.
    TDatabaseTaskList TakeTasks(TDatabaseTaskKind kind, int count);
    // Any thread, blocking: the GUI thread stores the text as the current state.
    void NotifyTask(const QString& text);

private:
    using TKey = std::pair<int, QString>;
    void IndexAdd(const TDatabaseTask& task);
    void IndexRemove(const TDatabaseTask& task);
    bool IsDuplicateTask(const TDatabaseTask& task) const;
    void QueueLocked(TDatabaseTaskList tasks, int priority);
    void AppendAttributeTask(const TMediaItem& item, qint32 attr);

    mutable std::mutex FLock;
    std::deque<std::unique_ptr<TDatabaseTask>> FTasks;
    QHash<TKey, int> FQueued;         // (kind, file) -> queued tasks
    QHash<QString, int> FQueuedFiles; // file -> queued tasks of any kind
    std::array<int, 5> FKindCounts{};
    QStringList FErrorFiles;
    QSet<QString> FErrorIndex;
    std::shared_ptr<IDBContext> FContext;
    QString FCurrentState;
    // The thread frees itself once ended, so the shutdown's wait for threads sees it go; the
    // registry lists it exactly as long as the object lives.
    TDatabaseUpdater* FThread = nullptr;
    TGUID FThreadID;
};

// The process's store and its thread, made on first use with the current collection (read on the
// GUI thread, through the bridge from a worker) and its error list.
TUpdaterStorage& GetUpdaterStorage();
// The process's store when GetUpdaterStorage has made it; nullptr before.
TUpdaterStorage* ExistingUpdaterStorage();
// GUI thread, while events are still served: stops the process's store and its thread and frees them;
// the next GetUpdaterStorage makes a new one. Nothing when none was made.
void FreeUpdaterStorage();
