/*
 * Runs a thread pool with scripted workers and checks its size limit, its closing, its handling of
 * failed and stopped workers, and their numbers and priorities. A test asks the pool for a worker
 * on behalf of a caller thread, fills it in while it sleeps, and then has the pool wake it;
 * StartJob does these steps in the order they need. Jobs report through atomics or through slots
 * read after the threads have ended. Gates and bounded waits hold workers at a known point, so the
 * checks do not depend on timing luck.
 */
#include "ThreadTestSupport.h"

#include "uExceptions.h"
#include "uThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A worker whose job is whatever the requester put in before waking it; like the explorer's
// workers it is stopped by its own flag, so a stale job does not end the worker.
class TTestWorker : public TMultiCPUThread {
public:
    // Starts with no window and an empty state; StartJob gives it those of the requester through
    // AssignOwner.
    TTestWorker() : TMultiCPUThread(nullptr, GetEmptyGUID()) {}
    bool IsVirtualTerminate() const override { return true; }
    bool Sync(const TThreadProcedure& call) { return SynchronizeEx(call); }
    std::function<void(TTestWorker&)> Job; // set while the worker is idle

protected:
    void Execute() override { StartMultiThreadWork(); }
    void DoWork() override {
        // Some tests wake a worker without giving it a job. Calling an empty std::function would
        // throw, so such a wake-up has to do nothing.
        if (Mode() > 0 && Job)
            Job(*this);
    }
};

// Grows one worker per request up to its cap: the explorer's, min(processors + 1, 4), by default.
class TTestPool : public TThreadPoolCustom {
public:
    explicit TTestPool(int cap = -1) : FCap(cap) {}
    // Closes here, while the object is still a TTestPool: after this destructor, virtual calls
    // would no longer reach the overrides below. Tests that have closed the pool already come here
    // a second time.
    ~TTestPool() override { CloseAndWaitForAllThreads(); }
    using TThreadPoolCustom::AddNewThread;
    // Atomic because requests also come from threads other than the test's own.
    std::atomic<int> AddThreadsCalls{0};
    int WorkerCount() const { return AvailableThreadsCount() + BusyThreadsCount(); }

protected:
    // Answers how many workers to add for a request, one or none. The call is counted even when
    // the answer is none, which lets a test see that a request has got this far.
    int AddThreads(TThreadEx*) override {
        ++AddThreadsCalls;
        // A negative cap takes the default, so 2 processors give min(3, 4) = 3. A cap of 0 is kept
        // and adds no worker at all.
        const int cap = FCap >= 0 ? FCap : std::min(ProcessorCount() + 1, 4);
        return WorkerCount() < cap ? 1 : 0;
    }
    TThreadPtr<TMultiCPUThread> CreateWorker() override { return CreateSuspendedThread<TTestWorker>(); }

private:
    int FCap;
};

using TJob = std::function<void(TTestWorker&)>;

// Returns null, with the job dropped, when the pool hands out no worker. The returned pointer is
// only borrowed: the pool keeps the worker.
TTestWorker* StartJob(TThreadPoolCustom& pool, TThreadEx* caller, TJob job) {
    // The cast holds because the pools used here create only TTestWorker objects.
    auto* worker = static_cast<TTestWorker*>(pool.AcquireThread(caller));
    if (!worker)
        return nullptr;
    worker->AssignOwner(*caller); // the job works for the requester's window and state
    // Job and mode are set without a lock, so both must be in place before StartThread wakes the
    // worker.
    worker->Job = std::move(job);
    // DoWork runs the job only for a mode above 0.
    worker->SetMode(1);
    pool.StartThread(caller, worker);
    return worker;
}

// Puts the old count back even when a failed ASSERT leaves the test early, so later tests are not
// affected.
class TScopedProcessorCount {
public:
    explicit TScopedProcessorCount(int count) : FSaved(ProcessorCount()) { SetProcessorCount(count); }
    ~TScopedProcessorCount() { SetProcessorCount(FSaved); }

private:
    int FSaved;
};

// Has neither window nor script and is never started by these tests; it only stands as the
// requester.
TThreadPtr<TScriptThreadEx> MakeCaller() {
    return CreateSuspendedThread<TScriptThreadEx>(nullptr, nullptr);
}

TEST(ThreadPool, KeepsAtMostTheExplorersNumberOfWorkers) {
    const struct {
        int Processors;
        int Workers;
    } cases[] = {{1, 2}, {2, 3}, {3, 4}, {8, 4}};
    for (const auto& c : cases) {
        TScopedProcessorCount processors(c.Processors);
        // Declared before the pool, so the caller outlives the workers that were given to it.
        const auto caller = MakeCaller();
        TTestPool pool;
        TGate release;
        for (int i = 0; i < c.Workers; ++i)
            ASSERT_NE(StartJob(pool, caller.get(), [&](TTestWorker&) { release.Wait(); }), nullptr)
                << c.Processors;
        EXPECT_EQ(pool.WorkerCount(), c.Workers) << c.Processors;

        // One more request while every worker is busy: the pool must wait, not grow.
        const int calls = pool.AddThreadsCalls;
        std::atomic<TMultiCPUThread*> extra{nullptr};
        // AcquireThread blocks while every worker is busy, so the request needs a thread of its
        // own.
        std::thread requester([&] { extra = pool.AcquireThread(caller.get()); });
        // A higher count proves that the request has asked for a new worker; only then does an
        // unchanged number of workers mean anything.
        ASSERT_TRUE(WaitUntil([&] { return pool.AddThreadsCalls > calls; })) << c.Processors;
        EXPECT_EQ(pool.WorkerCount(), c.Workers) << c.Processors;
        // Lets the jobs end, which frees a worker for the waiting request.
        release.Open();
        requester.join();
        ASSERT_NE(extra.load(), nullptr) << c.Processors;
        pool.StartThread(caller.get(), extra); // with no job, it goes back to the pool
        EXPECT_EQ(pool.WorkerCount(), c.Workers) << c.Processors;
        pool.CloseAndWaitForAllThreads();
        EXPECT_EQ(pool.WorkerCount(), 0) << c.Processors;
    }
}

TEST(ThreadPool, AClosingPoolHandsOutNothingAndDoesNotEvenTry) {
    const auto caller = MakeCaller();
    TTestPool pool;
    pool.CloseAndWaitForAllThreads();
    EXPECT_TRUE(pool.IsClosing());
    EXPECT_EQ(pool.AcquireThread(caller.get()), nullptr);
    EXPECT_EQ(pool.AddThreadsCalls.load(), 0);
}

TEST(ThreadPool, ClosingReturnsOnlyAfterTheLongJobHasEndedAndEveryWorkerIsGone) {
    const auto caller = MakeCaller();
    TTestPool pool;
    std::atomic<bool> jobDone{false};
    // Kept as a bare address, because the worker is gone by the time it is checked. It is only
    // looked up, never followed.
    const void* worker = StartJob(pool, caller.get(), [&](TTestWorker&) {
        // Holds the job until the close has begun, so the close is sure to meet a busy worker.
        WaitUntil([&] { return pool.IsClosing(); });
        // Still busy well after the close has begun.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jobDone = true;
    });
    ASSERT_NE(worker, nullptr);
    pool.CloseAndWaitForAllThreads();
    EXPECT_TRUE(jobDone.load());
    EXPECT_EQ(pool.WorkerCount(), 0);
    EXPECT_FALSE(GOM().IsObj(worker));
}

TEST(ThreadPool, ClosingRefusesTheCallsOfItsBusyWorkers) {
    TFakeOwner owner;
    const auto caller = CreateSuspendedThread<TScriptThreadEx>(&owner, nullptr);
    TTestPool pool;
    // Stays at -1 if the call never returns to the job; 0 means refused and 1 delivered.
    std::atomic<int> delivered{-1};
    ASSERT_NE(StartJob(pool, caller.get(), [&](TTestWorker& self) { delivered = self.Sync([] {}) ? 1 : 0; }),
              nullptr);
    // The job's call would reach the window; the close must refuse it rather than wait on it.
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 1; }));
    pool.CloseAndWaitForAllThreads();
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(pool.WorkerCount(), 0);
}

// Run under ThreadSanitizer as well (scripts/test-threads): every worker in a job, requesters on
// their own threads, one more request waiting for a worker, and the close from the GUI thread.
TEST(ThreadPool, ClosingWithEveryWorkerInAJobLetsEachFinishAndStopsThemAll) {
    // A fixed cap of 4 lets all four jobs run at once on a machine with any number of processors.
    TTestPool pool(4);
    constexpr int Jobs = 4;
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    int results[Jobs] = {}; // each written by its job, read after the close
    std::vector<TThreadPtr<TScriptThreadEx>> requesters;
    std::vector<const void*> workers(Jobs);
    for (int i = 0; i < Jobs; ++i)
        requesters.push_back(CreateThread<TScriptThreadEx>(nullptr, [&, i](TScriptThreadEx& self) {
            // The index is captured by value, because the loop variable moves on before the thread
            // may run; each requester writes only its own slot.
            workers[i] = StartJob(pool, &self, [&, i](TTestWorker&) {
                ++running;
                WaitUntil([&] { return pool.IsClosing(); });
                results[i] = i + 1;
                ++finished;
            });
        }));
    // With all four jobs running the pool is at its cap, so the next request cannot be served.
    ASSERT_TRUE(WaitUntil([&] { return running.load() == Jobs; }));
    const auto waiting = MakeCaller();
    std::atomic<bool> refused{false};
    std::thread late([&] { refused = pool.AcquireThread(waiting.get()) == nullptr; });

    // The jobs wait for this close to begin, so they can end only while it is under way.
    pool.CloseAndWaitForAllThreads();
    late.join();
    EXPECT_TRUE(refused.load()) << "a request waiting for a worker gets none once the pool closes";
    EXPECT_EQ(finished.load(), Jobs);
    EXPECT_EQ(pool.WorkerCount(), 0);
    for (int i = 0; i < Jobs; ++i) {
        // Its parent ends once its worker has left it; its end hands over what it wrote.
        ASSERT_TRUE(requesters[i]->wait(HangTimeoutMs) && requesters[i]->HasRunEnded()) << i;
        // Each expected value is above 0, so a slot that was never written cannot pass.
        EXPECT_EQ(results[i], i + 1);
        EXPECT_FALSE(GOM().IsObj(workers[i])) << "worker " << i << " is destroyed";
    }
}

TEST(ThreadPool, AFailingJobIsLoggedItsWorkerStaysAndItsParentEnds) {
    // Declared before the pool, so it still captures while the pool's destructor ends the workers.
    TThreadLogCapture log;
    TTestPool pool(1);
    std::atomic<TMultiCPUThread*> failed{nullptr};
    auto parent = CreateThread<TScriptThreadEx>(nullptr, [&](TScriptThreadEx& self) {
        failed =
            StartJob(pool, &self, [](TTestWorker&) { throw Exception(QStringLiteral("Thumbnail broke")); });
    });
    // The parent waits for its sub-threads before it ends: the failed worker must have left it.
    ASSERT_TRUE(parent->wait(HangTimeoutMs));
    ASSERT_NE(failed.load(), nullptr);
    // The place and the exception's message are joined without a separator.
    EXPECT_TRUE(log.Contains(QStringLiteral("TExplorerThread.ProcessThreadImagesThumbnail broke")))
        << log.Lines().join(u'|').toStdString();

    const auto caller = MakeCaller();
    std::atomic<bool> ran{false};
    // With a cap of 1, getting the same address back shows that the exception ended the job but
    // not its worker.
    EXPECT_EQ(StartJob(pool, caller.get(), [&](TTestWorker&) { ran = true; }), failed.load())
        << "the same worker again";
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    pool.CloseAndWaitForAllThreads();
}

TEST(ThreadPool, AWorkerWokenWithModeZeroEndsAndThePoolReplacesIt) {
    const auto caller = MakeCaller();
    TTestPool pool(1);
    // Taken directly, because StartJob would set mode 1.
    TMultiCPUThread* stopped = pool.AcquireThread(caller.get());
    ASSERT_NE(stopped, nullptr);
    // Copied before the worker ends. IDs are compared instead of addresses, since a new worker
    // could be placed where the old one was.
    const TGUID stoppedId = stopped->UniqID();
    stopped->SetMode(0);
    pool.StartThread(caller.get(), stopped);

    std::atomic<bool> ran{false};
    // With a cap of 1, a replacement can be added only once the ended worker no longer counts, so
    // this request also covers its removal.
    TTestWorker* next = StartJob(pool, caller.get(), [&](TTestWorker&) { ran = true; });
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->UniqID(), stoppedId) << "the ended worker is not handed out again";
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_EQ(pool.WorkerCount(), 1);
    // The replacement takes number 1 again instead of going on to 2.
    EXPECT_EQ(next->WorkerNumber(), 1);
}

TEST(ThreadPool, WorkersAreValidOnceAdoptedAndNumberedInOrder) {
    // With a cap of 0 the pool adds no workers by itself, so the only ones are those passed to
    // AddNewThread.
    TTestPool pool(0);
    auto first = CreateSuspendedThread<TTestWorker>();
    try {
        first->CheckValid();
        // Reached only if CheckValid did not throw.
        FAIL() << "a worker no pool adopted passed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Thread validation failed!"));
    }
    // The move hands the worker over to the pool; the pointer that comes back is borrowed.
    TMultiCPUThread* adopted = pool.AddNewThread(std::move(first));
    TMultiCPUThread* second = pool.AddNewThread(CreateSuspendedThread<TTestWorker>());
    ASSERT_NE(adopted, nullptr);
    EXPECT_NO_THROW(adopted->CheckValid());
    EXPECT_EQ(adopted->WorkerNumber(), 1);
    EXPECT_EQ(second->WorkerNumber(), 2);
    EXPECT_EQ(pool.BusyThreadsCount(), 2) << "new workers are busy until their first idle report";
}

TEST(ThreadPool, WorkerPriorityFollowsTheWindowAndTheWorkerNumber) {
    const struct {
        bool Active;
        TThreadPriority First;
        TThreadPriority Second;
    } cases[] = {
        {true, TThreadPriority::tpNormal, TThreadPriority::tpLowest},
        {false, TThreadPriority::tpIdle, TThreadPriority::tpIdle},
    };
    for (const auto& c : cases) {
        TFakeOwner owner;
        owner.SetActive(c.Active);
        const auto sender = CreateSuspendedThread<TScriptThreadEx>(&owner, nullptr);
        TTestPool pool(2);
        // Taken and not yet woken, the workers sleep: their owner may change.
        TMultiCPUThread* taken[] = {pool.AcquireThread(sender.get()), pool.AcquireThread(sender.get())};
        ASSERT_TRUE(taken[0] && taken[1]) << c.Active;
        // The sum of 1 and 2 is 3 in either order, so the test does not depend on which worker
        // came first.
        EXPECT_EQ(taken[0]->WorkerNumber() + taken[1]->WorkerNumber(), 3) << "numbered 1 and 2";
        for (TMultiCPUThread* worker : taken) {
            worker->AssignOwner(*sender);
            EXPECT_EQ(worker->ThreadForm(), &owner);
            EXPECT_TRUE(worker->CheckForm()) << "the sender's state came along";
            // In an active window only worker 1 gets normal priority; in an inactive one both are
            // idle.
            EXPECT_EQ(worker->ThreadPriority(), worker->WorkerNumber() == 1 ? c.First : c.Second) << c.Active;
        }
        for (TMultiCPUThread* worker : taken)
            pool.StartThread(sender.get(), worker); // with no job, back to the pool
    }
}

TEST(ThreadPool, GUIDToEventNameRunsTheDecimalPartsTogether) {
    // The first part is read as signed, so 0xFFFFFFFF gives -1, while the next two are unsigned:
    // 0xFFFF gives 65535 and 0x8000 gives 32768. No part is padded, so the eleven zero parts of an
    // empty GUID give eleven zeros.
    const struct {
        TGUID Id;
        const char* Name;
    } cases[] = {
        {TGUID(), "00000000000"},
        {TGUID(0xFFFFFFFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), "-112345678910"},
        {TGUID(0x7FFFFFFF, 0xFFFF, 0x8000, 255, 0, 0, 0, 0, 0, 0, 1), "214748364765535327682550000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUIDToEventName(c.Id), QString::fromLatin1(c.Name)) << c.Name;
}

TEST(ThreadPool, ThePoolsListHoldsTheLivingPoolsInTheOrderTheyWereMade) {
    CreateThreadPoolsList();
    auto first = std::make_unique<TTestPool>(0);
    auto second = std::make_unique<TTestPool>(0);
    QList<TThreadPoolCustom*> pools = ThreadPools();
    ASSERT_GE(pools.size(), 2);
    // Only the last two entries are compared, as the list may already hold other pools.
    EXPECT_EQ(pools.mid(pools.size() - 2), (QList<TThreadPoolCustom*>{first.get(), second.get()}));
    // Used only as an address to look for once the pool is destroyed.
    const TThreadPoolCustom* gone = first.get();
    first.reset();
    EXPECT_FALSE(ThreadPools().contains(gone));
    // Closes the pools without destroying them, so the second can still be asked for its state.
    CloseAndWaitForAllPools();
    EXPECT_TRUE(second->IsClosing());
}

} // namespace
