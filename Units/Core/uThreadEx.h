#pragma once
// A worker bound to a window and to the state of what the window shows: its results reach the
// window only while the window lives and still shows that state. It may adopt sub-threads (pool
// workers running parts of its job) and waits for them before it ends; its priority follows
// whether its window is the active one.

#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <condition_variable>
#include <mutex>
#include <vector>

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadEx;

// What a worker asks of the window it works for; a thread-owning window implements it. The worker
// holds it without owning it: the window's life is its own.
class IThreadStateOwner {
public:
    virtual ~IThreadStateOwner() = default;
    // The window as GOM lists it; while it is listed and not destroyed, the window lives.
    virtual QObject* OwnerObject() = 0;
    // GUI thread: whether the identifier is the window's state or sub-state.
    virtual bool IsActualState(const TGUID& state) = 0;
    // GUI thread: whether the window is the active one.
    virtual bool IsActiveForm() = 0;
    // GUI thread: the state the window shows now.
    virtual TGUID GetStateID() = 0;
    // Any thread: lists the thread with the window, so that closing the window stops it.
    virtual void RegisterThread(TThreadEx* thread) = 0;
};

class TThreadEx : public TDBThread {
public:
    // Asks the thread to end and waits for its sub-threads.
    ~TThreadEx() override;

    // Reusable threads (pool workers) are stopped by a flag of their own, not by Terminate.
    virtual bool IsVirtualTerminate() const { return false; }
    bool IsTerminated() const;
    // True asks the thread to stop; false clears only the flag of a reusable thread.
    void SetTerminated(bool value);
    // The sub-threads first (under the sub-thread lock), then this thread.
    void TerminateWithSubThreads();

    // Adopts the sub-thread (sets its parent); raises "SubThread and Self are equal" for itself.
    void RegisterSubThread(TThreadEx* subThread);
    void UnRegisterSubThread(TThreadEx* subThread);
    TThreadEx* ParentThread() const { return FParentThread.load(); }
    // Blocking: until no sub-thread is left (or they have all left GOM). The GUI thread processes
    // events meanwhile and refuses workers' calls while sub-threads are left.
    void WaitForSubThreads();
    // Lists the thread with its window when the window lives.
    void RegisterWithForm();

    // GUI thread: the window lives, this thread is not stopped, the program is not closing and
    // the window still shows this thread's state; then the priority is checked.
    virtual bool CheckForm();
    // GUI thread: lowest while the window is the active one, idle otherwise.
    virtual void CheckThreadPriority();
    // The last priority set (the system may refuse to raise a thread's priority again).
    TThreadPriority ThreadPriority() const { return FPriority.load(); }
    void SetThreadPriority(TThreadPriority priority);

    IThreadStateOwner* ThreadForm() const { return FThreadForm; }
    const TGUID& StateID() const { return FStateID; }
    // Takes over the sender's window and state (a pool worker before a job). Only while idle.
    void AssignOwner(const TThreadEx& sender);

protected:
    TThreadEx(IThreadStateOwner* owner, const TGUID& state);

    // Worker thread, blocking: false at once when stopped; else runs the call on the GUI thread
    // when CheckForm passes. When it does not, or the GUI thread refuses the call, the thread is
    // stopped (SetTerminated) and the result is false.
    bool SynchronizeEx(const TThreadProcedure& method) override;
    bool SynchronizeProc(const TThreadProcedure& procedure) override;
    // Whether the window and its state are still current: a synchronised empty call.
    bool SynchronizeCheck();
    // A thread ends only after its sub-threads: they may still deliver to the window.
    void DoTerminate() override;

private:
    bool Deliver(const TThreadProcedure& call);
    bool HasSubThreadsLeft(); // sub-thread lock held

    IThreadStateOwner* FThreadForm;
    TGUID FStateID;
    std::vector<TThreadEx*> FSubThreads;
    std::mutex FSubThreadsLock;
    std::condition_variable FSubThreadLeft;
    std::atomic<bool> FVirtualTerminate{false};
    std::atomic<TThreadEx*> FParentThread{nullptr};
    // Normal at first, a value the check never wants, so the first check sets the priority.
    std::atomic<TThreadPriority> FPriority{TThreadPriority::tpNormal};
};
