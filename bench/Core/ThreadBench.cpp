// The costs of the thread base against the bare mechanisms under it. A call to the GUI thread
// (SynchronizeEx) against Qt's blocking queued call; an empty pool job (AcquireThread, StartThread,
// done) against a condition-variable ping-pong between two threads. The GUI-thread side runs on
// the benchmark's own (main) thread, which serves the events; the measured calls come from a worker.
#include "uDBThread.h"
#include "uThreadEx.h"
#include "uThreadPool.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The application object makes the main thread the GUI thread; made once, on the main thread.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "ThreadBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The main thread serves events until the worker's `count` calls have run.
template <class TCaller> void ServeCalls(benchmark::State& state, TCaller startCaller) {
    EnsureApplication();
    qint64 served = 0;
    auto caller = startCaller(state.max_iterations, [&served] { ++served; });
    qint64 expected = 0;
    for (auto _ : state) {
        ++expected;
        while (served < expected)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    caller.reset();
}

void BlockingQueuedCallRoundTrip(benchmark::State& state) {
    ServeCalls(state, [](qint64 count, std::function<void()> call) {
        QCoreApplication* app = QCoreApplication::instance();
        return std::make_unique<std::jthread>([=] {
            for (qint64 i = 0; i < count; ++i)
                QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
        });
    });
}
BENCHMARK(BlockingQueuedCallRoundTrip);

class TCallingThread : public TDBThread {
public:
    TCallingThread(qint64 count, std::function<void()> call)
        : TDBThread(nullptr), FCount(count), FCall(std::move(call)) {}

protected:
    void Execute() override {
        for (qint64 i = 0; i < FCount; ++i)
            SynchronizeEx(FCall);
    }

private:
    qint64 FCount;
    std::function<void()> FCall;
};

void SynchronizeExRoundTrip(benchmark::State& state) {
    ServeCalls(state, [](qint64 count, std::function<void()> call) {
        return CreateThread<TCallingThread>(count, std::move(call));
    });
}
BENCHMARK(SynchronizeExRoundTrip);

void ConditionVariablePingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    bool ping = false;
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock guard(lock);
        while (true) {
            changed.wait(guard, [&] { return ping || stop; });
            if (stop)
                return;
            ping = false;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        ping = true;
        changed.notify_all();
        changed.wait(guard, [&] { return !ping; });
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
    partner.join();
}
BENCHMARK(ConditionVariablePingPong);

class TEmptyJobWorker : public TMultiCPUThread {
public:
    TEmptyJobWorker() : TMultiCPUThread(nullptr, GetEmptyGUID()) {}
    bool IsVirtualTerminate() const override { return true; }

protected:
    void Execute() override { StartMultiThreadWork(); }
    void DoWork() override {}
};

// One worker, so each request waits for the job before it.
class TOneWorkerPool : public TThreadPoolCustom {
protected:
    int AddThreads(TThreadEx*) override { return AvailableThreadsCount() + BusyThreadsCount() == 0 ? 1 : 0; }
    TThreadPtr<TMultiCPUThread> CreateWorker() override { return CreateSuspendedThread<TEmptyJobWorker>(); }
};

class TRequester : public TThreadEx {
public:
    TRequester() : TThreadEx(nullptr, GetEmptyGUID()) {}

protected:
    void Execute() override {}
};

void EmptyPoolJob(benchmark::State& state) {
    EnsureApplication();
    const auto requester = CreateSuspendedThread<TRequester>();
    TOneWorkerPool pool;
    for (auto _ : state) {
        TMultiCPUThread* worker = pool.AcquireThread(requester.get());
        worker->SetMode(1);
        pool.StartThread(requester.get(), worker);
    }
    pool.CloseAndWaitForAllThreads();
}
BENCHMARK(EmptyPoolJob);

} // namespace
