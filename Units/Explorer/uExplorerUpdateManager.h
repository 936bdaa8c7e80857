#pragma once
// Follow-up work on single items (one image's information, one folder preview, one file's picture,
// one file that appeared on disk) arrives in bursts. The manager turns the requests (notices) into at
// most one running explorer thread per window and kind: the first notice starts a thread, later ones
// wait in one process-wide queue, and the running thread takes them in turn, visible items first.
// Windows drop their notices when they close or move to another place.

#include "uExplorerTypes.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TThreadForm;

// The kinds of notice.
constexpr int ExplorerNotifyAddFile = 1;      // a file appeared or changed on disk
constexpr int ExplorerNotifyImageInfo = 2;    // one image's information and thumbnail
constexpr int ExplorerNotifyFolderPreview = 3; // one folder preview
constexpr int ExplorerNotifyFilePicture = 4;   // one file's icon or video thumbnail

class TExplorerNotifyInfo {
public:
    TExplorerNotifyInfo(TThreadForm* owner, QString itemGUIDText, QString fileName, int kind,
                        TExplorerViewInfo viewInfo, std::unique_ptr<TUpdaterInfo> updaterInfo,
                        const TGUID& state);

    TExplorerViewInfo ViewInfo;
    std::unique_ptr<TUpdaterInfo> UpdaterInfo; // never null
    TThreadForm* Owner;
    TGUID State;
    QString FileName;
    QString ItemGUIDText;
    int Kind;
};

struct TExplorerWindowThreads {
    TThreadForm* Owner = nullptr;
    int Kind = 0;
    int Count = 0; // running jobs, never below 0
};

class TExplorerUpdateManager {
public:
    // Starts the thread that serves a notice; the default one starts an explorer thread in the
    // kind's mode.
    using TStarter = std::function<void(TExplorerNotifyInfo& notice)>;
    // Worker side, blocking: the window's visible item GUID texts, or nothing when the window is gone.
    using TVisibleItems = std::function<std::optional<QStringList>()>;
    // Milliseconds on a clock that never goes back; the default one is the steady clock.
    using TClock = std::function<qint64()>;

    TExplorerUpdateManager();
    explicit TExplorerUpdateManager(TStarter starter, TClock clock = {});
    TExplorerUpdateManager(const TExplorerUpdateManager&) = delete;
    TExplorerUpdateManager& operator=(const TExplorerUpdateManager&) = delete;

    // The explorer thread mode that serves a kind.
    static int ModeOfKind(int kind);
    // The default starter.
    static void StartExplorerThread(TExplorerNotifyInfo& notice);

    // Takes the notice: queued while a job of its window and kind runs, else it starts one.
    void QueueNotify(std::unique_ptr<TExplorerNotifyInfo> notice);
    // The next notice of that window and kind (and, unless `anyState`, of that state), or null.
    // At most once a second the queue is first reordered by the window's visible items.
    std::unique_ptr<TExplorerNotifyInfo> DeQueue(TThreadForm* owner, const TGUID& state, int kind,
                                                 bool anyState = false,
                                                 const TVisibleItems& visibleItems = {});
    int IsRunning(TThreadForm* owner, int kind);
    void MarkRunning(TThreadForm* owner, int kind);
    void Finish(TThreadForm* owner, int kind);
    // GUI thread: every queued notice of the window, or of the state, is freed.
    void RemoveWindow(TThreadForm* owner);
    void RemoveState(const TGUID& state);

    int QueuedCount();

private:
    TExplorerWindowThreads& Threads(TThreadForm* owner, int kind); // lock held
    void Reorder(const QStringList& visible);                       // lock held

    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TExplorerNotifyInfo>> FQueue;
    std::vector<TExplorerWindowThreads> FThreads;
    TStarter FStarter;
    TClock FClock;
    qint64 FLastReorder = 0; // on FClock
};

// The process-wide manager, made on first use.
TExplorerUpdateManager& ExplorerUpdateManager();
