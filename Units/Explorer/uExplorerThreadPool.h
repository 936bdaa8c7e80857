#pragma once
// The explorer's pool of idle explorer threads: a listing hands the expensive image work of one item
// (a thumbnail from a file, a large preview, a folder preview) to a worker, so that one listing keeps
// several processors busy. A worker runs the job as its sender's sub-thread, for the sender's window
// and state: stopping the sender stops the job, and results of a window gone are dropped.

#include "uThreadPool.h"

#include <QString>

class TExplorerThread;
class TMediaItem;
#include "uGUIDUtils.h"

// With fewer than two processors the work runs in the calling thread.
bool UsesExplorerPool(int processors);
// The most workers the pool holds: min(processors + 1, 4).
int ExplorerPoolLimit(int processors);

class TExplorerThreadPool : public TThreadPoolCustom {
public:
    ~TExplorerThreadPool() override;

    // Each raises "Sender is not TExplorerThread!" for a null sender and takes no worker; a pool
    // that is closing drops the request.
    // The image picture of the item (a copy, taking over its thumbnail).
    void ExtractImage(TExplorerThread* sender, TMediaItem& item, const TGUID& itemGUID, bool encrypted);
    // The large preview of a file.
    void ExtractBigImage(TExplorerThread* sender, const QString& fileName, const TGUID& itemGUID, int rotation,
                         qint32 id);
    // The folder preview of a folder.
    void ExtractDirectoryPreview(TExplorerThread* sender, const QString& folder, const TGUID& itemGUID);

protected:
    int AddThreads(TThreadEx* caller) override;
    TThreadPtr<TMultiCPUThread> CreateWorker() override;

private:
    // A worker filled from the sender, or nullptr when closing.
    TExplorerThread* Acquire(TExplorerThread* sender, int workKind);
    void Start(TExplorerThread* sender, TExplorerThread* worker);
};

// The process's pool, made on first use (or the one a test installed).
TExplorerThreadPool& ExplorerThreadPool();
// Test seam: the pool ExplorerThreadPool returns; nullptr returns to the process's own.
void SetExplorerThreadPool(TExplorerThreadPool* pool);
