#pragma once
// The one way from a worker thread to the GUI thread. A worker's call is queued to the GUI thread
// and the worker blocks until it has run. It is refused instead (false, and it never runs later)
// once ApplicationClosing is set and while the GUI thread waits for workers, so that a worker
// never waits on a GUI thread that waits on it.
//
// A call goes pending -> running -> done, or pending -> refused; each step is one atomic exchange,
// so whoever is told "refused" can rely on it.

#include <QThread>

#include <functional>

// Whether the calling thread is the application object's thread. False while there is none.
bool IsMainThread();

// Runs the call on the GUI thread and returns whether it ran. On the GUI thread it runs at once;
// from a worker it blocks until the GUI thread has run it (an exception it raised is raised again
// here) or has refused it. False at once without an application object.
bool RunInMainThread(const std::function<void()>& call);

// GUI thread: processes pending events, then runs the queued calls that are left. Elsewhere nothing.
void ProcessMessagesAndSync();
// GUI thread: runs the queued calls (posted events) without taking new window-system events.
void CheckSynchronize();

// For the length of a GUI-thread wait for workers: refuses the calls pending now and the ones made
// meanwhile, of every worker or only of the given thread. Scopes nest. Inert on other threads.
class TMainThreadWaitScope {
public:
    TMainThreadWaitScope();
    explicit TMainThreadWaitScope(const QThread* worker);
    ~TMainThreadWaitScope();
    TMainThreadWaitScope(const TMainThreadWaitScope&) = delete;
    TMainThreadWaitScope& operator=(const TMainThreadWaitScope&) = delete;

private:
    bool FActive;
    const QThread* FWorker;
};

// Calls queued to the GUI thread that have neither run nor been refused yet (diagnostics, tests).
int PendingMainThreadCalls();
