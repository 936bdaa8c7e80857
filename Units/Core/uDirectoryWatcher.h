#pragma once
// Folder watches. Each TWachDirectoryClass runs one TWFS thread that blocks on the folder's change
// notifications and hands each batch to its owner's IDirectoryWatcher on the GUI thread. The unit
// keeps its own lock and its own registry of live watches and threads, which every callback tests
// before touching either.

#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TDirectoryNotify;
class TWFS;
class TWachDirectoryClass;

// One change: 1 added, 2 removed, 3 modified, 5 renamed (OldName set), 0 changes were lost in the
// folder NewName names. NewName is the entry's full path.
struct TInfoCallback {
    int Action = 0;
    QString OldName;
    QString NewName;
};
using TInfoCallBackDirectoryChangedArray = std::vector<TInfoCallback>;

// Implemented by owners of watches; called on the GUI thread.
class IDirectoryWatcher {
public:
    virtual ~IDirectoryWatcher() = default;
    virtual void DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                                  const TInfoCallBackDirectoryChangedArray& changes) = 0;
    // The watched folder itself is gone; the watch has ended.
    virtual void TerminateWatcher(TWachDirectoryClass* sender, const TGUID& watchID, const QString& folder) = 0;
};

// Hands out the wake-up "ports" of the watches: a port is a notification instance, its key the
// number it got; Unregister wakes its waiting thread with key 0.
class TIoCompletionManager {
public:
    static TIoCompletionManager& Instance();
    quint32 Register(TDirectoryNotify* port);
    // Wakes the port's thread when the port is still registered; its key names it, so a port
    // freed and another made at the same address cannot be confused.
    void Unregister(quint32 key);
    // Blocks; 0 for a stop request, otherwise the port's key with the records (empty when the
    // folder vanished: then vanished is set).
    quint32 Wait(TDirectoryNotify* port, TInfoCallBackDirectoryChangedArray& changes, bool& vanished);

private:
    std::mutex FLock;
    std::vector<std::pair<TDirectoryNotify*, quint32>> FPorts;
    quint32 FKey = 0;
};

// One watch as its owner sees it. GUI thread.
class TWachDirectoryClass {
public:
    TWachDirectoryClass();
    ~TWachDirectoryClass();
    TWachDirectoryClass(const TWachDirectoryClass&) = delete;
    TWachDirectoryClass& operator=(const TWachDirectoryClass&) = delete;

    // Mode 0 files and folders, 1 folders, 2 files. owner is what GOM lists while it lives.
    void Start(const QString& folder, const void* owner, IDirectoryWatcher* callback, const TGUID& watchID,
               bool watchSubtree, int mode);
    void StopWatch();
    void UpdateStateID(const TGUID& watchID);

private:
    friend class TWFS;
    void DoChanges(TWFS* thread, const TInfoCallBackDirectoryChangedArray& changes);
    void DoFolderVanished(TWFS* thread, const QString& folder);

    TWFS* FThread = nullptr;
    TGUID FWatchID;
    const void* FOwner = nullptr;
    IDirectoryWatcher* FCallback = nullptr;
    int FMode = 0;
};

// How many watch threads exist (made and not yet freed); for diagnostics and tests.
int ActiveWatchThreads();
// The program is ending: every watch stops and wakes its thread, so the end need not wait for windows
// that are closed but not yet freed. Watches started afterwards run as usual.
void StopAllDirectoryWatches();

// The thread of one watch; frees itself when it ends.
class TWFS : public TDBThread {
public:
    TWFS(TWachDirectoryClass* watch, const QString& folder, bool watchSubtree, int mode, const TGUID& watchID);
    ~TWFS() override;
    QString GetThreadID() const override { return QStringLiteral("TWFS"); }

protected:
    void Execute() override;

private:
    friend class TWachDirectoryClass;
    // The watch while it lives and still wants this thread's calls; GUI thread.
    TWachDirectoryClass* LiveOwner();
    // Folds each rename's first half into its second.
    TInfoCallBackDirectoryChangedArray Decode(const TInfoCallBackDirectoryChangedArray& raw);

    QString FFolder; // with a trailing "/"
    bool FWatchSubtree;
    int FMode;
    std::unique_ptr<TDirectoryNotify> FPort;
    std::atomic<quint32> FPortKey{0}; // 0 until registered
    QString FOldName;
    TWachDirectoryClass* FOwner;
    TGUID FWatchID; // under the watcher lock
};
