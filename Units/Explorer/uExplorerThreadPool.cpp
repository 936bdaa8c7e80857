/*
 * Hands one item's image work from a listing thread to a pooled worker so that the listing can go
 * on. A request takes a worker, gives it the sender's window and view, fills in the job's own data
 * and only then starts it, because the running worker reads those fields. The pool grows by at
 * most one worker per request until the processor limit is reached.
 */
#include "uExplorerThreadPool.h"

#include "uExceptions.h"
#include "uExplorerThread.h"
#include "uRuntime.h"

#include <algorithm>
#include <atomic>

namespace {

const QString NoSenderText = QStringLiteral("Sender is not TExplorerThread!");
constexpr int PoolCap = 4;

std::atomic<TExplorerThreadPool*> InstalledPool{nullptr};

} // namespace

bool UsesExplorerPool(int processors) {
    return processors >= 2;
}

int ExplorerPoolLimit(int processors) {
    // One more than the processors, capped by PoolCap: 2 processors give 3 workers, 8 give 4.
    return std::min(processors + 1, PoolCap);
}

TExplorerThreadPool::~TExplorerThreadPool() {
    // Closed here rather than left to the base destructor, while this class's overrides can still
    // be called.
    CloseAndWaitForAllThreads();
}

int TExplorerThreadPool::AddThreads(TThreadEx*) {
    // Idle and busy workers both count against the limit; at the limit the request adds none.
    return AvailableThreadsCount() + BusyThreadsCount() < ExplorerPoolLimit(ProcessorCount()) ? 1 : 0;
}

TThreadPtr<TMultiCPUThread> TExplorerThreadPool::CreateWorker() {
    TExplorerThreadRequest request;
    request.Mode = ExplorerModePool;
    request.ViewInfo.View = -1;
    request.ViewInfo.PictureSize = 0;
    return CreateSuspendedThread<TExplorerThread>(std::move(request));
}

TExplorerThread* TExplorerThreadPool::Acquire(TExplorerThread* sender, int workKind) {
    if (!sender)
        throw Exception(NoSenderText);
    auto* worker = static_cast<TExplorerThread*>(AcquireThread(sender));
    if (!worker)
        return nullptr;
    worker->TakeOverSender(*sender, workKind);
    return worker;
}

void TExplorerThreadPool::Start(TExplorerThread* sender, TExplorerThread* worker) {
    StartThread(sender, worker);
}

void TExplorerThreadPool::ExtractImage(TExplorerThread* sender, TMediaItem& item, const TGUID& itemGUID,
                                       bool encrypted) {
    TExplorerThread* worker = Acquire(sender, ExplorerWorkImagePicture);
    if (!worker)
        return;
    // The worker needs its own copy, as the sender replaces its item for the next file.
    worker->MediaItem().Assign(item, true);
    worker->SetWorkItem(itemGUID, encrypted);
    Start(sender, worker);
}

void TExplorerThreadPool::ExtractBigImage(TExplorerThread* sender, const QString& fileName,
                                          const TGUID& itemGUID, int rotation, qint32 id) {
    TExplorerThread* worker = Acquire(sender, ExplorerWorkImagePreview);
    if (!worker)
        return;
    TMediaItem& item = worker->MediaItem();
    item.FileName = fileName;
    item.Rotation = rotation;
    item.ID = id;
    worker->SetWorkItem(itemGUID, false);
    Start(sender, worker);
}

void TExplorerThreadPool::ExtractDirectoryPreview(TExplorerThread* sender, const QString& folder,
                                                  const TGUID& itemGUID) {
    TExplorerThread* worker = Acquire(sender, ExplorerWorkFolderPreview);
    if (!worker)
        return;
    worker->MediaItem().FileName = folder;
    worker->SetWorkItem(itemGUID, false);
    Start(sender, worker);
}

TExplorerThreadPool& ExplorerThreadPool() {
    if (TExplorerThreadPool* installed = InstalledPool.load())
        return *installed;
    static TExplorerThreadPool pool;
    return pool;
}

void SetExplorerThreadPool(TExplorerThreadPool* pool) {
    // Only the pointer is kept: the installer must keep the pool alive while it is installed.
    InstalledPool.store(pool);
}
