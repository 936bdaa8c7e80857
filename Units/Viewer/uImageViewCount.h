#pragma once
// View counting: a window that showed a collection picture for its display time queues one view
// of the record; one background worker writes the queued views, one per 100 ms pass, so no window
// waits for the database. The counter is made on first use and ended by an explicit shutdown
// step (ShutdownImageViewCounter), never by a static destructor.

#include "uDBThread.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class IDBContext;

struct TImageViewInfo {
    std::shared_ptr<IDBContext> Context;
    qint32 ID = 0;
};

class TImageViewUpdater;

class TImageViewCounter {
public:
    // With startWorker the worker runs from now on; without it the queue only fills (tests).
    explicit TImageViewCounter(bool startWorker);
    ~TImageViewCounter();
    TImageViewCounter(const TImageViewCounter&) = delete;
    TImageViewCounter& operator=(const TImageViewCounter&) = delete;

    // Any thread: queues one view. An item without record is no view.
    void AddView(std::shared_ptr<IDBContext> context, qint32 id);
    // Any thread: moves views from the head of the queue to the list while the list holds fewer
    // than maxCount and the head belongs to the same collection file as the views moved in this call.
    void ExtractViews(int maxCount, std::vector<std::unique_ptr<TImageViewInfo>>& list);
    int Count();
    // One pass of the worker: the next view, written; false when the queue was empty.
    bool WriteNext();

private:
    std::mutex FLock;
    std::deque<std::unique_ptr<TImageViewInfo>> FQueue;
    // Owned, so that ending the counter waits for the worker that reads it.
    TThreadPtr<TImageViewUpdater> FUpdater;
};

// The worker: sleeps 100 ms, writes one view, until the program closes.
class TImageViewUpdater : public TDBThread {
public:
    explicit TImageViewUpdater(TImageViewCounter& counter);

protected:
    void Execute() override;

private:
    TImageViewCounter& FCounter;
};

// The process-wide counter, made (with its worker) on first use.
TImageViewCounter& ImageViewCounter();
// The shutdown step, after ApplicationClosing is set: waits for the worker and frees the counter
// with the views still queued.
void ShutdownImageViewCounter();
