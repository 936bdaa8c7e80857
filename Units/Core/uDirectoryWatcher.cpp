/*
 * Runs a background thread for each watched folder and delivers its changes to the watch's owner
 * on the GUI thread. The thread opens a notification port, registers it for a key, then loops:
 * wait, fold renames, call back. Stopping does not wait for the thread to end; it marks it
 * terminated, cuts its link to the watch and wakes it by key, and the thread frees itself later.
 * WatcherLock guards that link and the thread pointers. Where both locks are held, WatcherLock is
 * taken before the completion manager's own.
 */
#include "uDirectoryWatcher.h"

#include "uDirectoryNotify.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uTimeTraces.h"

#include <algorithm>

namespace {

// Serialises making, stopping and freeing the threads of all watches and their identifier updates.
std::mutex& WatcherLock() {
    static std::mutex lock;
    return lock;
}

// The live watches and threads of this unit.
TManagerObjects& WatcherObjects() {
    static TManagerObjects objects;
    return objects;
}


std::atomic<int> WatchThreads{0};

// The live watches, under WatcherLock.
std::vector<TWachDirectoryClass*>& LiveWatches() {
    static std::vector<TWachDirectoryClass*> watches;
    return watches;
}

} // namespace

int ActiveWatchThreads() {
    return WatchThreads.load();
}

TIoCompletionManager& TIoCompletionManager::Instance() {
    static TIoCompletionManager manager;
    return manager;
}

quint32 TIoCompletionManager::Register(TDirectoryNotify* port) {
    std::lock_guard guard(FLock);
    // Incremented before use, so the first key is 1 and 0 stays free to mean unregistered or
    // stopped.
    ++FKey;
    FPorts.emplace_back(port, FKey);
    return FKey;
}

void TIoCompletionManager::Unregister(quint32 key) {
    std::lock_guard guard(FLock);
    const auto it = std::find_if(FPorts.begin(), FPorts.end(), [key](const auto& item) { return item.second == key; });
    if (it == FPorts.end())
        return;
    // Woken under FLock while still listed: ~TWFS unregisters before its port is destroyed, so a
    // listed pointer refers to a live port.
    it->first->Wake();
    FPorts.erase(it);
}

quint32 TIoCompletionManager::Wait(TDirectoryNotify* port, TInfoCallBackDirectoryChangedArray& changes,
                                   bool& vanished) {
    vanished = false;
    std::vector<TDirectoryNotifyRecord> records;
    const TDirectoryNotifyWait result = port->Wait(records);
    if (result == TDirectoryNotifyWait::Woken || result == TDirectoryNotifyWait::Failed)
        return 0;
    vanished = result == TDirectoryNotifyWait::Vanished;
    for (const TDirectoryNotifyRecord& record : records)
        changes.push_back({record.Action, QString(), record.Name});
    // Locked only after the blocking wait; holding it during the wait would keep Unregister from
    // reaching Wake.
    std::lock_guard guard(FLock);
    const auto it = std::find_if(FPorts.begin(), FPorts.end(), [port](const auto& item) { return item.first == port; });
    // Unregistered meanwhile: the stop request wins.
    return it == FPorts.end() ? 0 : it->second;
}

TWachDirectoryClass::TWachDirectoryClass() {
    WatcherObjects().AddObj(this);
    std::lock_guard guard(WatcherLock());
    LiveWatches().push_back(this);
}

TWachDirectoryClass::~TWachDirectoryClass() {
    StopWatch();
    WatcherObjects().RemoveObj(this);
    std::lock_guard guard(WatcherLock());
    std::erase(LiveWatches(), this);
}

void StopAllDirectoryWatches() {
    std::vector<TWachDirectoryClass*> watches;
    {
        std::lock_guard guard(WatcherLock());
        // Copied because StopWatch takes WatcherLock itself, and a std::mutex must not be locked
        // twice by one thread.
        watches = LiveWatches();
    }
    // GUI thread, like every watch's owner: none of them is freed meanwhile.
    for (TWachDirectoryClass* watch : watches)
        watch->StopWatch();
}

void TWachDirectoryClass::Start(const QString& folder, const void* owner, IDirectoryWatcher* callback,
                                const TGUID& watchID, bool watchSubtree, int mode) {
    TW::Current().Start(QStringLiteral("TWachDirectoryClass.Start"));
    // A watch has one thread: the one of the folder watched before would go on unseen, delivering its
    // folder's changes as this one's.
    StopWatch();
    FWatchID = watchID;
    FOwner = owner;
    FCallback = callback;
    FMode = mode;
    // Held until FThread is assigned: a thread that ends at once blocks on this lock in its
    // destructor, so the pointer stored here is still live.
    std::lock_guard guard(WatcherLock());
    TW::Current().Start(QStringLiteral("TWFS.Create"));
    FThread = StartFreeOnTerminate(CreateSuspendedThread<TWFS>(this, folder, watchSubtree, mode, watchID));
}

void TWachDirectoryClass::StopWatch() {
    quint32 port = 0;
    {
        std::lock_guard guard(WatcherLock());
        TW::Current().Start(QStringLiteral("TWachDirectoryClass.StopWatch"));
        // A thread that ended by itself leaves FThread pointing at freed memory. ~TWFS removes
        // itself from the registry under this lock, so the test has to pass before the pointer is
        // followed.
        if (FThread && WatcherObjects().IsObj(FThread)) {
            port = FThread->FPortKey.load();
            FThread->Terminate();
            // The thread may outlive this watch; it must not call back into it.
            FThread->FOwner = nullptr;
        }
        FThread = nullptr;
    }
    // 0 means the thread had not registered yet; there is nothing to wake, and it finds Terminated
    // set before its first wait.
    if (port) {
        TW::Current().Start(QStringLiteral("StopWatch.CLOSE = ") + QString::number(port));
        TIoCompletionManager::Instance().Unregister(port);
    }
}

void TWachDirectoryClass::UpdateStateID(const TGUID& watchID) {
    std::lock_guard guard(WatcherLock());
    TW::Current().Start(QStringLiteral("TWachDirectoryClass.StopWatch"));
    FWatchID = watchID;
    if (FThread && WatcherObjects().IsObj(FThread))
        FThread->FWatchID = watchID;
}

void TWachDirectoryClass::DoChanges(TWFS*, const TInfoCallBackDirectoryChangedArray& changes) {
    if (FCallback && GOM().IsObj(FOwner))
        FCallback->DirectoryChanged(this, FWatchID, FMode, changes);
}

void TWachDirectoryClass::DoFolderVanished(TWFS* thread, const QString& folder) {
    TGUID watchID;
    {
        std::lock_guard guard(WatcherLock());
        // Copied so that the lock is released before the callback, which may stop or restart this
        // watch and needs the same lock.
        watchID = thread->FWatchID;
    }
    if (FCallback && GOM().IsObj(FOwner))
        FCallback->TerminateWatcher(this, watchID, folder);
}

TWFS::TWFS(TWachDirectoryClass* watch, const QString& folder, bool watchSubtree, int mode, const TGUID& watchID)
    : TDBThread(nullptr), FFolder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')),
      FWatchSubtree(watchSubtree), FMode(mode), FOwner(watch), FWatchID(watchID) {
    ++WatchThreads;
    // No lock is taken here because Start already holds WatcherLock while it creates the thread
    // object.
    WatcherObjects().AddObj(this);
}

TWFS::~TWFS() {
    std::lock_guard guard(WatcherLock());
    TW::Current().Start(QStringLiteral("TWFS.Destroy"));
    if (const quint32 port = FPortKey.load()) {
        TW::Current().Start(QStringLiteral("Destroy.CLOSE = ") + QString::number(port));
        // Needed when the thread ends without StopWatch, as after a vanished folder; if StopWatch
        // has already removed the key, Unregister finds nothing and returns. FPort is destroyed
        // after this body, so the manager's list keeps no dead pointer.
        TIoCompletionManager::Instance().Unregister(port);
    }
    WatcherObjects().RemoveObj(this);
    --WatchThreads;
}

TWachDirectoryClass* TWFS::LiveOwner() {
    std::lock_guard guard(WatcherLock());
    // The lock is released on return, so callbacks may take it; the pointer stays usable because
    // watches are freed on this same GUI thread.
    return FOwner && WatcherObjects().IsObj(FOwner) ? FOwner : nullptr;
}

TInfoCallBackDirectoryChangedArray TWFS::Decode(const TInfoCallBackDirectoryChangedArray& raw) {
    TInfoCallBackDirectoryChangedArray changes;
    for (const TInfoCallback& record : raw) {
        if (Terminated())
            break;
        // Action 4 carries the old name and 5 the new one: {4, /a/x} then {5, /a/y} become one
        // change with OldName /a/x and NewName /a/y. FOldName is a member, so the pair may be
        // split over two batches.
        if (record.Action == 4) {
            FOldName = record.NewName;
            continue;
        }
        TInfoCallback change = record;
        if (change.Action == 5)
            change.OldName = FOldName;
        changes.push_back(change);
    }
    return changes;
}

void TWFS::Execute() {
    TW::Current().Start(QStringLiteral("TWFS.Execute - START"));
    // A folder that cannot be watched ends the thread quietly.
    int error = 0;
    FPort = TDirectoryNotify::Open(FFolder, FWatchSubtree, FMode, error);
    if (FPort) {
        {
            // StopWatch reads the key under this lock: either it sees it or it sees Terminated.
            std::lock_guard guard(WatcherLock());
            FPortKey.store(TIoCompletionManager::Instance().Register(FPort.get()));
        }
        TW::Current().Start(QStringLiteral("FCompletionPort = ") + QString::number(FPortKey.load()));
    }
    while (FPort && !Terminated()) {
        TInfoCallBackDirectoryChangedArray raw;
        bool vanished = false;
        const quint32 key = TIoCompletionManager::Instance().Wait(FPort.get(), raw, vanished);
        if (key == 0) {
            Terminate();
            break;
        }
        TW::Current().Start(QStringLiteral("CompletionKey <> 0, BytesWrite = %1 CompletionKey = %2 FCompletionPort = %3")
                                .arg(raw.size())
                                .arg(key)
                                .arg(FPort->Handle()));
        if (vanished) {
            TW::Current().Start(QStringLiteral("WATCHER - CLOSE, file = \"%1\"").arg(FFolder));
            SynchronizeEx([this] {
                if (TWachDirectoryClass* owner = LiveOwner())
                    owner->DoFolderVanished(this, FFolder);
            });
            Terminate();
            break;
        }
        const TInfoCallBackDirectoryChangedArray changes = Decode(raw);
        // A batch can decode to nothing, for instance when it holds just the first half of a
        // rename.
        if (Terminated() || changes.empty())
            continue;
        SynchronizeEx([this, &changes] {
            if (TWachDirectoryClass* owner = LiveOwner())
                owner->DoChanges(this, changes);
        });
    }
    TW::Current().Start(QStringLiteral("TWFS.Execute - END"));
}
