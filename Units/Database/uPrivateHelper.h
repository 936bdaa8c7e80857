#pragma once
// Which folders of the current collection hold private pictures (Access = 1), so that windows listing
// a folder can skip the per-file lookup for all others. The set of their FolderCRC values loads in the
// background; until a load has finished, every folder may hold private pictures and answers True.
// Latest wins: a Reset during a load discards that load's result and loads again, so the answers never
// show marks older than the Reset. A load that fails or is stopped leaves the set not loaded.
// FolderIsPrivate is safe from any thread; the lock is held only inside these calls.

#include "uDBContext.h"
#include "uDBThread.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class TPrivateHelperThread;

class TPrivateHelper {
public:
    // The process's set, made on first use.
    static TPrivateHelper& Instance();

    TPrivateHelper();
    // Stops a running load and waits for it.
    ~TPrivateHelper();
    TPrivateHelper(const TPrivateHelper&) = delete;
    TPrivateHelper& operator=(const TPrivateHelper&) = delete;

    // The folder as it is, checksummed as the stored FolderCRC is (FolderPathCRC).
    bool FolderIsPrivate(const QString& folder);
    // GUI thread (it takes the current collection from DBManagerInstance): starts a load unless one
    // is running; nothing once the program is closing.
    void StartLoading();
    // GUI thread, after private marks changed: forgets the set and loads it again.
    void Reset();

private:
    friend class TPrivateHelperThread;
    struct TLoadPass {
        quint64 Generation;
        std::shared_ptr<IDBContext> Context;
    };
    // The loader's side. EndPass takes a pass's folders (none when it failed or stopped) and tells
    // whether the load is over: false when a Reset came meanwhile and the loader must go again.
    TLoadPass BeginPass();
    bool EndPass(quint64 generation, const std::optional<QSet<qint32>>& folders, bool stopping);

    std::mutex FLock;
    QSet<qint32> FFolderCRCs;
    bool FLoaded = false;
    bool FLoading = false;
    quint64 FGeneration = 0;              // counts Resets, so a loader knows its result is stale
    std::shared_ptr<IDBContext> FContext; // the collection to load; none when none is open
    TThreadPtr<TPrivateHelperThread> FThread;
};
