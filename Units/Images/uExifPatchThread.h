#pragma once
// The background queue that writes the collection's changes into the photos' own metadata, one file
// after the other in arrival order. The form manager queues every change it passes on; one worker at
// a time works the queue off and lives on for a while after its last item, so that a burst of changes
// needs one thread. Nothing is retried; the files that refused a write are kept for the form manager
// to tell once the queue is done.

#include "uDBThread.h"
#include "uExifPatch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

struct TExifPatchTimings {
    int PollMilliseconds = 50;    // the worker's sleep between looks at the queue
    int IdleMilliseconds = 10000; // how long it waits for more after its last item
    int LockMilliseconds = 1000;  // how long the watchers ignore the file before and after the write
};

class TExifPatchManager {
public:
    // Called on the worker after each write with the name written and ExifPatch's result.
    using TPatchedHook =
        std::function<void(const QString& fileName, const TExifPatchInfo& info, bool written)>;

    TExifPatchManager();
    // Tells a running worker to end after its current item and waits for it; queued items are dropped.
    ~TExifPatchManager();
    TExifPatchManager(const TExifPatchManager&) = delete;
    TExifPatchManager& operator=(const TExifPatchManager&) = delete;

    // Any thread (the GUI thread in the program): queues a copy of the change and starts a worker
    // when none runs.
    void AddPatchInfo(std::shared_ptr<IDBContext> context, qint32 id, const TChangedFields& params,
                      const TEventValues& value);
    // The oldest item, now the caller's and in work until ItemDone; null when the queue is empty.
    std::unique_ptr<TExifPatchInfo> ExtractFirst();
    // The worker is through with an item; refusedFile is the file when it refused the write.
    void ItemDone(const QString& refusedFile);
    // The files that refused a write since the last call, each once in the order they refused; empty
    // while items wait or one is in work, so that one action's writes are told together.
    QStringList TakeRefusedFiles();
    // Starts a worker when none runs and the queue holds items, unless the program is closing.
    void StartWorkerIfNeeded();
    // A worker has ended: counted off, and a new one starts for items that came meanwhile.
    void EndWork();

    // Settings of tests; set before the first item.
    void SetTimings(const TExifPatchTimings& timings);
    TExifPatchTimings Timings() const;
    // The program's closing flag unless replaced.
    void SetClosingCheck(std::function<bool()> closing);
    bool Closing() const;
    void SetPatchedHook(TPatchedHook hook);
    const TPatchedHook& PatchedHook() const { return FPatchedHook; }

    int QueuedCount() const;
    int WorkerCount() const;
    // Workers started since the manager was made.
    int StartedWorkerCount() const;

private:
    void StartWorkerLocked();

    mutable std::mutex FLock; // the queue and the worker counts
    std::list<std::unique_ptr<TExifPatchInfo>> FItems;
    int FInWork = 0;
    QStringList FRefused;
    int FWorkerCount = 0;
    int FStartedWorkerCount = 0;
    bool FStopping = false;
    TExifPatchTimings FTimings;
    std::function<bool()> FClosing;
    TPatchedHook FPatchedHook;
};

// The process's queue, made on first use (on the GUI thread).
TExifPatchManager& ExifPatchManager();

// The worker: frees itself once it has ended.
class TExifPatchThread : public TDBThread {
public:
    explicit TExifPatchThread(TExifPatchManager& manager);

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    // The item's file, or the record's current name when the file is no longer there.
    QString CurrentFileName(const TExifPatchInfo& info) const;

    TExifPatchManager& FManager;
};
