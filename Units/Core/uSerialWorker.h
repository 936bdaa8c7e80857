#pragma once
// Jobs run one after the other, in the order given, on one thread of the worker's own (started at the
// first job). Any thread may add jobs or wait. Destroying the worker runs what is still queued, then
// ends the thread. A job must not wait for its own worker.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TSerialWorker {
public:
    using TJob = std::function<void()>;

    TSerialWorker() = default;
    ~TSerialWorker();
    TSerialWorker(const TSerialWorker&) = delete;
    TSerialWorker& operator=(const TSerialWorker&) = delete;

    // An exception a job raises is logged.
    void Add(TJob job);
    // Returns once every job added so far has run.
    void Wait();

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake, FIdle;
    std::deque<TJob> FQueue;
    bool FBusy = false;
    bool FStopping = false;
    std::thread FThread;
};
