#pragma once
// The worker pool: idle workers wait between jobs. A requesting thread takes an idle worker
// (AcquireThread), fills in the job and its mode, and wakes it (StartThread); the worker runs the
// job as the requester's sub-thread, reports itself idle and sleeps until woken again. A subclass
// says how the pool grows (AddThreads, CreateWorker; at most four workers) and what a job is
// (DoWork).
//
// The pool owns its workers: it makes them, starts them and destroys them when it closes, so a
// worker it lists is always alive. A worker tells its pool, under the pool's lock, when it becomes
// idle or leaves its loop; whoever waits for that waits on the pool's condition.

#include "uThreadEx.h"

#include <QList>

#include <condition_variable>
#include <mutex>
#include <vector>

class TThreadPoolCustom;

class TMultiCPUThread : public TThreadEx {
public:
    // -1 new, 0 stop, above 0 a job kind of the subclass. The requester sets it before StartThread.
    int Mode() const { return FMode.load(); }
    void SetMode(int mode) { FMode.store(mode); }
    bool IsBusy() const { return FBusy.load(); }
    // 1 for the first worker of a pool.
    int WorkerNumber() const { return FWorkerNumber.load(); }
    // Raises "Thread validation failed!" until a pool adopts the worker or its loop has run once.
    void CheckValid() const;
    // GUI thread: while the window is active normal for worker 1 and lowest for the others, idle
    // otherwise; set on every check.
    void CheckThreadPriority() override;

protected:
    TMultiCPUThread(IThreadStateOwner* owner, const TGUID& state);
    // On the thread, from the worker's Execute when it serves a pool: the loop of jobs, until the
    // pool stops the worker.
    void StartMultiThreadWork();
    // One job of the current mode (also called with -1 and 0, where there is none).
    virtual void DoWork() = 0;

private:
    friend class TThreadPoolCustom;
    void WorkLoop();
    void Wake();
    void WaitForWake();
    // Whether the worker's loop has ended or its run never reached it: it takes no job any more.
    bool HasLeft() const { return FLeft.load() || HasRunEnded(); }

    std::atomic<int> FMode{-1};
    std::atomic<bool> FBusy{true};
    std::atomic<bool> FLeft{false};
    std::atomic<int> FWorkerNumber{0};
    std::atomic<bool> FValid{false};
    QString FEventName; // names the worker's wake-ups in the traces
    std::mutex FWakeLock;
    std::condition_variable FWakeCondition;
    bool FWakeRequested = false;        // consumed by the worker
    TThreadPoolCustom* FPool = nullptr; // set on adoption, before the worker starts; outlives it
};

class TThreadPoolCustom {
public:
    TThreadPoolCustom();
    // Closes the pool when nobody has (CloseAndWaitForAllThreads): its workers die with it.
    virtual ~TThreadPoolCustom();
    TThreadPoolCustom(const TThreadPoolCustom&) = delete;
    TThreadPoolCustom& operator=(const TThreadPoolCustom&) = delete;

    int AvailableThreadsCount() const;
    int BusyThreadsCount() const;
    bool IsClosing() const { return FClosing.load(); }

    // Blocking (bounded waits, repeated): an idle worker, marked busy, for the caller to fill in
    // and start; nullptr once the pool is closing. The pool keeps the worker; the pointer is good
    // until the pool closes.
    TMultiCPUThread* AcquireThread(TThreadEx* caller);
    // Wakes the worker for the job the caller filled in; it becomes the caller's sub-thread.
    void StartThread(TThreadEx* caller, TMultiCPUThread* worker);
    // Blocking (on the GUI thread processing events): refuses further requests, lets busy workers
    // finish their job, stops them all and destroys them. Workers' calls to the GUI thread are
    // refused meanwhile.
    void CloseAndWaitForAllThreads();

protected:
    // Blocking: lets the subclass add workers, then waits until one is available (or closing).
    virtual void CheckThreads(TThreadEx* caller);
    // How many workers to add for this request (none, or more while the pool is small). Called
    // without the pool's lock, one request at a time; the pool never holds more than four.
    virtual int AddThreads(TThreadEx* caller) = 0;
    // A new worker of the subclass, not started; the pool adopts and starts it.
    virtual TThreadPtr<TMultiCPUThread> CreateWorker() = 0;
    // Adopts a new, not yet started worker into the busy list, numbers it and starts it; it becomes
    // available once idle. Nothing, and nullptr, once the pool is closing.
    TMultiCPUThread* AddNewThread(TThreadPtr<TMultiCPUThread> worker);

private:
    friend class TMultiCPUThread;
    using TWorkers = std::vector<TThreadPtr<TMultiCPUThread>>;
    // The worker became idle or left its loop.
    void WorkerChanged();
    // Lock held: idle busy-list workers become available; workers that left are handed back to be
    // destroyed outside the lock.
    void CheckBusyThreads(TWorkers& left);
    // Lock held: no worker is running a job or on its way to its first idle report.
    bool AllWorkersParked() const;

    mutable std::mutex FLock; // the lists; the workers' state changes are told under it
    std::condition_variable FChanged;
    quint64 FGeneration = 0; // counts the changes told, so that a waiter misses none
    std::mutex FGrowLock;    // one request grows the pool at a time
    TWorkers FAvailableThreads;
    TWorkers FBusyThreads;
    std::atomic<bool> FClosing{false};
    std::atomic<bool> FWarmed{false};
};

// "%d%d…": the GUID's first part (signed), its second and third parts and its last eight bytes,
// each as a decimal number, run together.
QString GUIDToEventName(const TGUID& id);

// The list of all pools, in the order they were made; a pool joins it when made and leaves it
// when destroyed. The start-up makes the list.
void CreateThreadPoolsList();
QList<TThreadPoolCustom*> ThreadPools();
// GUI thread, blocking: stops every listed pool, in the list's order (shutdown).
void CloseAndWaitForAllPools();
