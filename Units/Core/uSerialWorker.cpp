/*
 * Runs queued jobs on a single thread: Add queues under FLock and wakes Run, which takes one job
 * at a time and signals FIdle, on which Wait sleeps, once the queue is empty.
 */
#include "uSerialWorker.h"

#include "uLogger.h"

TSerialWorker::~TSerialWorker() {
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TSerialWorker::Add(TJob job) {
    {
        const std::lock_guard lock(FLock);
        if (!FThread.joinable())
            FThread = std::thread([this] { Run(); });
        FQueue.push_back(std::move(job));
    }
    FWake.notify_all();
}

void TSerialWorker::Wait() {
    std::unique_lock lock(FLock);
    FIdle.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

void TSerialWorker::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        // The queue is empty here only when stopping, so queued jobs run before the thread ends.
        if (FQueue.empty())
            return;
        TJob job = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        // Unlocked while the job runs, so Add stays open to other threads and to the job itself.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            EventLogException(e);
        } catch (...) {
            EventLog(QStringLiteral(":TSerialWorker: a job raised an unknown exception"));
        }
        // What the job holds dies here too, off the caller's thread.
        job = nullptr;
        lock.lock();
        FBusy = false;
        if (FQueue.empty())
            FIdle.notify_all();
    }
}
