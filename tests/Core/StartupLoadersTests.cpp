/*
 * Checks how TLoad starts its loader threads and how the GUI thread waits for them. A factory from
 * LoaderRunning supplies a suspended thread, a Start call runs it and stores its ID, and a
 * Requared call waits for it, no longer than the bound given to the TLoad, and clears the ID. The
 * thread stays in the registry behind DBThreadManager() until it has ended, so the tests look at
 * the ID and the registry separately. A load that captures locals by reference must end before
 * those locals go.
 */
#include "ThreadTestSupport.h"

#include "uStartupLoaders.h"
#include "uThreadUnits.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

namespace {

// A loader as the subsystems make them: a program thread without owner running its load.
TLoad::TLoaderFactory LoaderRunning(std::function<void(TScriptThread&)> load) {
    // The load is held by value and not moved out again, so the factory can be called more than
    // once.
    return [load = std::move(load)] {
        return TThreadPtr<TDBThread>(CreateSuspendedThread<TScriptThread>(nullptr, load));
    };
}

TEST(StartupLoaders, WithoutAFactoryNothingStartsAndEveryWaitReturns) {
    TLoad load;
    // The registry is shared by the whole process, so the count is compared with its earlier value
    // and not with zero.
    const int threads = DBThreadManager().ThreadCount();
    load.RequaredStyle();
    load.StartStyleThread();
    load.StartDBKernelIconsThread();
    load.StartPersonsThread();
    EXPECT_TRUE(load.StyleThreadID().isNull());
    EXPECT_TRUE(load.DBKernelIconsThreadID().isNull());
    EXPECT_TRUE(load.PersonsThreadID().isNull());
    EXPECT_EQ(DBThreadManager().ThreadCount(), threads);
    load.RequaredStyle();
    load.RequaredDBKernelIcons();
}

TEST(StartupLoaders, EachLoaderStartsFromItsOwnFactoryAndIsWaitedForOnce) {
    TLoad load(HangTimeoutMs);
    std::atomic<bool> iconsLoaded{false};
    load.SetDBKernelIconsFactory(LoaderRunning([&](TScriptThread&) {
        // The delay lets a wait that returns too early find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        iconsLoaded = true;
    }));
    load.SetPersonsFactory(LoaderRunning([](TScriptThread&) {}));
    load.StartDBKernelIconsThread();
    EXPECT_FALSE(load.DBKernelIconsThreadID().isNull());
    EXPECT_TRUE(load.StyleThreadID().isNull());
    EXPECT_TRUE(load.PersonsThreadID().isNull());
    load.StartPersonsThread();
    const TGUID persons = load.PersonsThreadID();
    EXPECT_FALSE(persons.isNull());

    load.RequaredDBKernelIcons();
    EXPECT_TRUE(iconsLoaded.load()) << "the wait lasted until the load was done";
    EXPECT_TRUE(load.DBKernelIconsThreadID().isNull());
    load.WaitForThread(persons);
    // Leaving the registry is polled for while events run, not expected right after the wait.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(persons); }));
}

TEST(StartupLoaders, AWaitForALoaderThatHasEndedReturnsAtOnce) {
    // A wait that went on for its bound would take a minute.
    TLoad load(60000);
    load.SetStyleFactory(LoaderRunning([](TScriptThread&) {}));
    load.StartStyleThread();
    const TGUID id = load.StyleThreadID();
    // The loader has to be gone before the timer starts, or a real wait would be measured.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
    QElapsedTimer waited;
    waited.start();
    load.RequaredStyle();
    EXPECT_LT(waited.elapsed(), HangTimeoutMs);
    EXPECT_TRUE(load.StyleThreadID().isNull());
}

TEST(StartupLoaders, AHungLoaderReleasesTheFirstWaitAfterTheBoundAndNoLaterOne) {
    TLoad load(50);
    TGate release;
    load.SetStyleFactory(LoaderRunning([&](TScriptThread&) { release.Wait(); }));
    load.StartStyleThread();
    const TGUID id = load.StyleThreadID();
    load.RequaredStyle();
    EXPECT_TRUE(DBThreadManager().IsThread(id)) << "the bound ended the wait, not the loader";
    EXPECT_TRUE(load.StyleThreadID().isNull()) << "so no later wait waits again";
    // The loader is blocked on this local gate, so the gate must open and the thread must end
    // before the scope is left.
    release.Open();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
}

TEST(StartupLoaders, TheWaitKeepsServingALoaderThatNeedsTheGUIThread) {
    TLoad load(2000);
    std::atomic<bool> delivered{false};
    // Sync needs the GUI thread, which is the one waiting here. A wait that only blocked would
    // hold both threads up until the 2000 ms bound.
    load.SetStyleFactory(LoaderRunning([&](TScriptThread& self) { delivered = self.Sync([] {}); }));
    load.StartStyleThread();
    const TGUID id = load.StyleThreadID();
    load.RequaredStyle();
    EXPECT_TRUE(delivered.load()) << "its call ran during the wait, before the bound";
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
}

TEST(StartupLoaders, TheGuiStepRunsOnceAfterTheFirstWaitOnlyForAStartedLoader) {
    struct TCase {
        const char* Name;
        bool Start;
        bool WaitForTheEndFirst;
        int Runs;
    };
    // The step belongs to the first wait, not to the end of the thread: a loader that ended
    // earlier still gets its step in the first RequaredStyle, and the second call adds none.
    const TCase cases[] = {
        {"never started", false, false, 0},
        {"waited for", true, false, 1},
        {"ended before the wait", true, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoad load(HangTimeoutMs);
        std::atomic<bool> loaded{false};
        int runs = 0;
        bool loadedAtStep = false;
        load.SetStyleFactory(LoaderRunning([&](TScriptThread&) { loaded = true; }), [&] {
            ++runs;
            loadedAtStep = loaded.load();
            EXPECT_TRUE(IsMainThread());
        });
        if (c.Start)
            load.StartStyleThread();
        const TGUID id = load.StyleThreadID();
        if (c.WaitForTheEndFirst) {
            ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
        }
        EXPECT_EQ(runs, 0) << "nothing before the wait";
        load.RequaredStyle();
        load.RequaredStyle();
        EXPECT_EQ(runs, c.Runs);
        EXPECT_EQ(loadedAtStep, c.Runs > 0);
        if (c.Start) {
            EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
        }
    }
}

TEST(StartupLoaders, TheStartUpStartsTheStyleLoaderAndMakesTheRegistryWaitProcessEvents) {
    // The factory has to be in place first, because the start-up call below starts the loader from
    // it.
    TLoad::Instance().SetStyleFactory(LoaderRunning([](TScriptThread&) {}));
    InitializeThreadUnits();
    const TGUID id = TLoad::Instance().StyleThreadID();
    EXPECT_FALSE(id.isNull());
    bool timerFired = false;
    QTimer::singleShot(1, [&] { timerFired = true; });
    // Lets the 1 ms timer fall due, so that a pass of the wait can fire it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DBThreadManager().WaitForAllThreads(HangTimeoutMs);
    EXPECT_TRUE(timerFired) << "a pass processes all events, not only the queued calls";
    EXPECT_FALSE(DBThreadManager().IsThread(id));
    // The instance and the registry outlive this test, so the ID, the factory and the idle
    // callback are cleared for the tests that follow.
    TLoad::Instance().RequaredStyle();
    TLoad::Instance().SetStyleFactory({});
    DBThreadManager().SetIdleCallback({});
}

} // namespace
