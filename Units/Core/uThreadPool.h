#pragma once
// The worker pool: idle workers wait between jobs. A requesting thread takes an idle worker
// (AcquireThread), fills in the job and its mode, and wakes it (StartThread); the worker runs the
// job as the requester's sub-thread, reports itself idle and sleeps until woken again. A subclass
// says how the pool grows (AddThreads, at most four workers) and what a job is (DoWork).

#include "uThreadEx.h"

#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct TPoolSignal;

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
    void ReportIdle();

    std::atomic<int> FMode{-1};
    std::atomic<bool> FBusy{true};
    std::atomic<int> FWorkerNumber{0};
    std::atomic<bool> FValid{false};
    QString FEventName; // names the worker's wake-ups in the traces
    std::mutex FWakeLock;
    std::condition_variable FWakeCondition;
    bool FWakeRequested = false;              // consumed by the worker
    std::shared_ptr<TPoolSignal> FPoolSignal; // set on adoption, before the first job
};

class TThreadPoolCustom {
public:
    TThreadPoolCustom();
    // Close the pool first (CloseAndWaitForAllThreads): workers left sleeping never end.
    virtual ~TThreadPoolCustom();
    TThreadPoolCustom(const TThreadPoolCustom&) = delete;
    TThreadPoolCustom& operator=(const TThreadPoolCustom&) = delete;

    // Adopts a new worker into the busy list and numbers it; it becomes available once idle.
    void AddNewThread(TMultiCPUThread* worker);
    int AvailableThreadsCount() const;
    int BusyThreadsCount() const;
    bool IsClosing() const { return FClosing.load(); }

    // Blocking (bounded waits, repeated): an idle worker, marked busy, for the caller to fill in
    // and start; nullptr once the pool is closing.
    TMultiCPUThread* AcquireThread(TThreadEx* caller);
    // Wakes the worker for the job the caller filled in; it becomes the caller's sub-thread.
    void StartThread(TThreadEx* caller, TMultiCPUThread* worker);
    // GUI thread, blocking, processing events: refuses further requests, stops the idle workers,
    // lets busy ones finish their job and returns once every worker is gone.
    void CloseAndWaitForAllThreads();

protected:
    // Blocking: lets the subclass add workers, then waits until one is available (or closing).
    virtual void CheckThreads(TThreadEx* caller);
    // Under the pool's lock: adopts new workers (AddNewThread) as the pool sees fit, at most four.
    virtual void AddThreads(TThreadEx* caller) = 0;
    // Idle busy-list workers become available, workers gone from GOM are dropped.
    void CheckBusyThreads();

private:
    // Recursive: AddThreads runs under it and calls back into the pool.
    mutable std::recursive_mutex FLock;
    std::vector<TMultiCPUThread*> FAvailableThreads;
    std::vector<TMultiCPUThread*> FBusyThreads;
    std::atomic<bool> FClosing{false};
    std::atomic<bool> FWarmed{false};
    std::shared_ptr<TPoolSignal> FSignal;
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
