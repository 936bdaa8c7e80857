#pragma once
// The registry of the program's running threads, so that the shutdown can wait for all of them.
// Program threads (TDBCustomThread) are listed with their identifier, other threads with the empty
// one. Safe from any thread; its lock is innermost.

#include "uGUIDUtils.h"

#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

struct TThreadInfo {
    QThread* Thread; // also the thread's "handle": what a wait for it waits on
    TGUID ID;
};

class TDBThreadManager {
public:
    // Appends the thread; a program thread with its identifier, any other with the empty one.
    void AddThread(QThread* thread);
    // The first entry of the thread: by identifier for a program thread, else by object.
    void RemoveThread(QThread* thread);
    bool IsThread(const TGUID& id) const;
    // The thread object of the first entry with the identifier; nullptr when none.
    QThread* GetThreadHandle(const TGUID& id) const;
    int ThreadCount() const;

    // GUI thread, blocking: passes of a 1 ms sleep, the idle callback and the queued calls until no
    // listed thread runs or `milliseconds` have passed; always one pass. Refuses workers' calls to
    // the GUI thread meanwhile, so that none of them waits on this wait.
    void WaitForAllThreads(int milliseconds);
    // What each pass of the wait runs first (start-up installs ProcessMessagesAndSync).
    void SetIdleCallback(std::function<void()> callback);

private:
    mutable std::mutex FLock;
    std::vector<TThreadInfo> FThreads;
    std::function<void()> FIdleCallback;
};

// The process's registry, made on first use.
TDBThreadManager& DBThreadManager();
