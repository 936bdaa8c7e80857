/*
 * Limits how many explorer workers are started per window and kind of work, and keeps the notices
 * that have to wait. QueueNotify starts a worker when none of that kind runs for the window and
 * queues the notice otherwise; DeQueue later hands out queued notices, those for visible items
 * first after a reorder. Each counted start needs one Finish, or later notices for that window and
 * kind are only queued. The queue, the counts and the time of the last reorder are shared under
 * FLock.
 */
#include "uExplorerUpdateManager.h"

#include "uExplorerThread.h"
#include "uThreadForm.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr qint64 ReorderIntervalMs = 1000;

// A steady clock does not jump when the system time is changed, so the reorder interval can
// neither stall nor fire early.
qint64 SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TExplorerNotifyInfo::TExplorerNotifyInfo(TThreadForm* owner, QString itemGUIDText, QString fileName, int kind,
                                         TExplorerViewInfo viewInfo, std::unique_ptr<TUpdaterInfo> updaterInfo,
                                         const TGUID& state)
    : ViewInfo(std::move(viewInfo)), UpdaterInfo(std::move(updaterInfo)), Owner(owner), State(state),
      FileName(std::move(fileName)), ItemGUIDText(std::move(itemGUIDText)), Kind(kind) {
    // StartExplorerThread reads UpdaterInfo without a null check, so a notice without one gets an
    // empty object here.
    if (!UpdaterInfo)
        UpdaterInfo = std::make_unique<TUpdaterInfo>();
}

TExplorerUpdateManager::TExplorerUpdateManager() : TExplorerUpdateManager(&StartExplorerThread) {}

// An empty clock falls back to the steady one. FLastReorder calls FClock while the members are
// being built, so FClock has to be declared before it in the class.
TExplorerUpdateManager::TExplorerUpdateManager(TStarter starter, TClock clock)
    : FStarter(std::move(starter)), FClock(clock ? std::move(clock) : TClock(&SteadyMilliseconds)),
      FLastReorder(FClock()) {}

int TExplorerUpdateManager::ModeOfKind(int kind) {
    switch (kind) {
    case ExplorerNotifyImageInfo:
        return ExplorerModeImageInfo;
    case ExplorerNotifyFolderPreview:
        return ExplorerModeFolderPreview;
    case ExplorerNotifyFilePicture:
        return ExplorerModeFilePicture;
    // ExplorerNotifyAddFile has no case of its own and runs in folder mode; the IsUpdater flag set
    // in StartExplorerThread narrows it to one file.
    default:
        return ExplorerModeFolder;
    }
}

void TExplorerUpdateManager::StartExplorerThread(TExplorerNotifyInfo& notice) {
    TExplorerThreadRequest request;
    request.Context = notice.UpdaterInfo->Context;
    request.Mode = ModeOfKind(notice.Kind);
    if (notice.Kind != ExplorerNotifyAddFile) {
        request.Folder = notice.FileName;
        request.Mask = notice.ItemGUIDText;
    }
    request.ViewInfo = notice.ViewInfo;
    request.Owner = notice.Owner;
    // A window that does not implement one of these interfaces gives null for that target.
    request.ListTarget = dynamic_cast<IExplorerListTarget*>(notice.Owner);
    request.StatusTarget = dynamic_cast<IExplorerStatusTarget*>(notice.Owner);
    // The request gets its own copy, so setting IsUpdater below leaves the notice as it was.
    request.UpdaterInfo = TUpdaterInfo::CopyOf(*notice.UpdaterInfo);
    if (notice.Kind == ExplorerNotifyAddFile)
        request.UpdaterInfo->IsUpdater = true;
    request.State = notice.State;
    TExplorerThread::Start(std::move(request));
}

// Finds the counter for a window and kind, adding one at 0 if there is none. It takes no lock
// itself, so callers must hold FLock and use the reference before another entry is added.
TExplorerWindowThreads& TExplorerUpdateManager::Threads(TThreadForm* owner, int kind) {
    for (TExplorerWindowThreads& threads : FThreads)
        if (threads.Owner == owner && threads.Kind == kind)
            return threads;
    FThreads.push_back({owner, kind, 0});
    return FThreads.back();
}

void TExplorerUpdateManager::QueueNotify(std::unique_ptr<TExplorerNotifyInfo> notice) {
    if (!notice)
        return;
    std::lock_guard lock(FLock);
    // IsRunning and MarkRunning lock FLock again while it is held here, so it must be a recursive
    // mutex.
    if (IsRunning(notice->Owner, notice->Kind) != 0) {
        FQueue.push_back(std::move(notice));
        return;
    }
    // The lock is held from the start to the count. Otherwise a quick worker could call Finish
    // first, which stops at 0, and the late increment would leave a count that nothing takes back.
    FStarter(*notice);
    MarkRunning(notice->Owner, notice->Kind);
}

// Swaps matching notices to the front in the order of the visible list; the caller holds FLock.
// With A, B, C, D queued and C, A visible, C changes places with A, then A with B, giving C, A, B,
// D. Notices that are not visible may lose their order.
void TExplorerUpdateManager::Reorder(const QStringList& visible) {
    size_t front = 0;
    for (const QString& text : visible) {
        for (size_t i = front; i < FQueue.size() && front < FQueue.size(); ++i) {
            if (FQueue[i]->ItemGUIDText != text)
                continue;
            std::swap(FQueue[i], FQueue[front]);
            ++front;
        }
        if (front >= FQueue.size())
            return;
    }
}

std::unique_ptr<TExplorerNotifyInfo> TExplorerUpdateManager::DeQueue(TThreadForm* owner, const TGUID& state,
                                                                      int kind, bool anyState,
                                                                      const TVisibleItems& visibleItems) {
    bool reorder = false;
    {
        std::lock_guard lock(FLock);
        const qint64 now = FClock();
        // The time is checked and stored under one lock, so of several workers arriving together
        // only one reorders. A gap of exactly 1000 ms is not enough, 1001 is.
        if (now - FLastReorder > ReorderIntervalMs) {
            FLastReorder = now;
            reorder = true;
        }
    }
    // The window is asked on the GUI thread without the lock.
    if (reorder && visibleItems) {
        // No value leaves the queue as it is. Holding FLock during this call could block both
        // sides if the GUI thread were waiting for it in QueueNotify.
        const std::optional<QStringList> visible = visibleItems();
        if (visible) {
            std::lock_guard lock(FLock);
            Reorder(*visible);
        }
    }
    std::lock_guard lock(FLock);
    // The search comes after the reorder under a fresh lock, since the queue may have changed in
    // between. The first match wins, and anyState lets a worker take notices left from another
    // state of the window.
    const auto found = std::find_if(FQueue.begin(), FQueue.end(), [&](const auto& notice) {
        return notice->Owner == owner && notice->Kind == kind && (anyState || notice->State == state);
    });
    if (found == FQueue.end())
        return nullptr;
    std::unique_ptr<TExplorerNotifyInfo> notice = std::move(*found);
    FQueue.erase(found);
    return notice;
}

int TExplorerUpdateManager::IsRunning(TThreadForm* owner, int kind) {
    std::lock_guard lock(FLock);
    for (const TExplorerWindowThreads& threads : FThreads)
        if (threads.Owner == owner && threads.Kind == kind)
            return threads.Count;
    return 0;
}

void TExplorerUpdateManager::MarkRunning(TThreadForm* owner, int kind) {
    std::lock_guard lock(FLock);
    ++Threads(owner, kind).Count;
}

void TExplorerUpdateManager::Finish(TThreadForm* owner, int kind) {
    std::lock_guard lock(FLock);
    TExplorerWindowThreads& threads = Threads(owner, kind);
    // Stops at 0, so a Finish without a counted start cannot make the count negative and block
    // later starts.
    threads.Count = std::max(0, threads.Count - 1);
}

// Drops only waiting notices. The counts stay, because workers already running for the window
// still report through Finish.
void TExplorerUpdateManager::RemoveWindow(TThreadForm* owner) {
    std::lock_guard lock(FLock);
    std::erase_if(FQueue, [owner](const auto& notice) { return notice->Owner == owner; });
}

void TExplorerUpdateManager::RemoveState(const TGUID& state) {
    std::lock_guard lock(FLock);
    std::erase_if(FQueue, [&state](const auto& notice) { return notice->State == state; });
}

int TExplorerUpdateManager::QueuedCount() {
    std::lock_guard lock(FLock);
    return static_cast<int>(FQueue.size());
}

TExplorerUpdateManager& ExplorerUpdateManager() {
    static TExplorerUpdateManager manager;
    return manager;
}
