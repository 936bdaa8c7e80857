/*
 * Exercises worker threads from their registration up to the bridge that carries their calls to
 * the GUI thread. Typically a scripted thread gets a lambda as its body, the body calls Sync, and
 * the test's own thread, acting as the GUI thread, decides whether that call is served
 * (ProcessEventsUntil), left pending (WaitUntil) or refused by a wait for workers. Gates fix the
 * order between the two sides, and results come back through atomics. The registry, GOM, the
 * translation manager and the installed handlers are shared by the process, so a test that changes
 * them has to undo it before its locals go away.
 */
#include "ThreadTestSupport.h"

#include "uDBThreadManager.h"
#include "uExceptions.h"
#include "uLanguage.h"
#include "uNeighbourServices.h"
#include "uThreadTask.h"
#include "uTranslate.h"

#include <gtest/gtest.h>

#include <memory>

#include <sched.h>

namespace {

// ---- the thread registry ----

TEST(ThreadRegistry, OtherThreadsAreListedWithoutIdentifierAndRemovedByObject) {
    // The registry is shared by the whole process, so the checks count from whatever is listed
    // already.
    const int before = DBThreadManager().ThreadCount();
    QThread first;
    QThread second;
    DBThreadManager().AddThread(&first);
    DBThreadManager().AddThread(&second);
    EXPECT_EQ(DBThreadManager().ThreadCount(), before + 2);
    // Plain QThread objects have no identifier of their own and are found under the empty GUID,
    // which several of them can share.
    EXPECT_TRUE(DBThreadManager().IsThread(GetEmptyGUID()));

    DBThreadManager().RemoveThread(&first);
    EXPECT_EQ(DBThreadManager().ThreadCount(), before + 1);
    // Both threads share one key, so this result shows that removal went by object address and not
    // by identifier.
    EXPECT_EQ(DBThreadManager().GetThreadHandle(GetEmptyGUID()), &second) << "the other one stays";
    DBThreadManager().RemoveThread(&first);
    EXPECT_EQ(DBThreadManager().ThreadCount(), before + 1) << "removing it again changes nothing";
    // Both QThread objects live on the stack and have to leave the registry before the test
    // returns, or it would keep pointers to dead objects.
    DBThreadManager().RemoveThread(&second);
    EXPECT_EQ(DBThreadManager().ThreadCount(), before);
}

TEST(ThreadRegistry, ProgramThreadsAreListedUnderTheirIdentifierWhileTheyExist) {
    // The body does not run here: the entries checked below come from creating the object, not
    // from starting it.
    auto thread = CreateSuspendedThread<TScriptThread>(nullptr, [](TScriptThread&) {});
    const TGUID id = thread->UniqID();
    EXPECT_FALSE(id.isNull());
    EXPECT_TRUE(DBThreadManager().IsThread(id));
    EXPECT_EQ(DBThreadManager().GetThreadHandle(id), thread.get());
    EXPECT_TRUE(GOM().IsObj(thread.get()));

    // Kept only as a key for the GOM lookup; the pointer must not be dereferenced after the reset.
    const TDBThread* gone = thread.get();
    thread.reset();
    EXPECT_FALSE(DBThreadManager().IsThread(id));
    EXPECT_EQ(DBThreadManager().GetThreadHandle(id), nullptr);
    EXPECT_FALSE(GOM().IsObj(gone));
}

// The listed thread is neither started nor removed during the wait, so only the time limit can end
// it. Even with a limit of 0 the idle callback has to run once, which gives pending work one
// chance.
TEST(ThreadRegistry, WaitForAllThreadsWithZeroStillMakesOnePass) {
    QThread listed;
    DBThreadManager().AddThread(&listed);
    int passes = 0;
    {
        TScopedIdleCallback idle([&] { ++passes; });
        DBThreadManager().WaitForAllThreads(0);
    }
    DBThreadManager().RemoveThread(&listed);
    EXPECT_EQ(passes, 1);
}

TEST(ThreadRegistry, WaitForAllThreadsReturnsOnceTheLastSelfFreeingThreadIsGone) {
    TGate gate;
    auto* thread = StartFreeOnTerminate(
        CreateSuspendedThread<TScriptThread>(nullptr, [&](TScriptThread&) { gate.Wait(); }));
    // Copied while the gate still holds the worker. After the wait the object has freed itself,
    // and only this copy can be used to ask about it.
    const TGUID id = thread->UniqID();
    gate.Open();
    // Lets events, the thread's deletion among them, be handled while the GUI thread sits inside
    // the wait.
    TScopedIdleCallback idle(ProcessMessagesAndSync);
    DBThreadManager().WaitForAllThreads(HangTimeoutMs);
    EXPECT_FALSE(DBThreadManager().IsThread(id)) << "the wait served the thread's deletion";
    // Expects zero and not a starting count, so threads of earlier tests must have left the
    // registry as well.
    EXPECT_EQ(DBThreadManager().ThreadCount(), 0);
}

// ---- TDBThread ----

TEST(DBThread, WithoutOwnerEveryCallIsDeliveredOnTheGUIThread) {
    std::atomic<int> delivered{0};
    std::atomic<bool> ranOnGUIThread{false};
    auto thread = CreateThread<TScriptThread>(nullptr, [&](TScriptThread& self) {
        // Sync returns only after the call was run or refused, so the calls go one after another.
        // Each delivered one adds 1, giving 3 in total.
        for (int i = 0; i < 3; ++i)
            delivered += self.Sync([&] { ranOnGUIThread = IsMainThread(); }) ? 1 : 0;
    });
    // Events have to be served while waiting. A plain wait on the thread would leave the worker
    // blocked in Sync with nobody to run its call.
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread->isFinished(); }));
    EXPECT_EQ(delivered.load(), 3);
    EXPECT_TRUE(ranOnGUIThread.load());
    // Reaching the end of the body does not set the flag.
    EXPECT_FALSE(thread->Terminated());
}

TEST(DBThread, CallsReachOnlyAnOwnerThatStillLives) {
    // AddressStillListed deletes the owner but leaves its address in GOM, as if a new object had
    // been created there. A lookup by address alone would accept it, so the refusal has to rest on
    // something tied to the original object.
    enum class TOwnerFate { Alive, Destroyed, AddressStillListed };
    const struct {
        const char* Name;
        TOwnerFate Fate;
        bool Delivered;
    } cases[] = {
        {"alive", TOwnerFate::Alive, true},
        {"destroyed", TOwnerFate::Destroyed, false},
        // A new window at the freed address must not pass for the old owner.
        {"destroyed, address listed again", TOwnerFate::AddressStillListed, false},
    };
    for (const auto& c : cases) {
        auto owner = std::make_unique<QObject>();
        // A plain QObject does not enter GOM by itself, so the test lists it here and takes it out
        // at the end of the case.
        GOM().AddObj(owner.get());
        // Holds the worker's call back until the owner's fate is settled; otherwise the call could
        // be delivered while the owner is still alive.
        TGate ownerDecided;
        std::atomic<bool> result{false};
        std::atomic<bool> ran{false};
        auto thread = CreateThread<TScriptThread>(owner.get(), [&](TScriptThread& self) {
            ownerDecided.Wait();
            result = self.Sync([&] { ran = true; });
        });
        // Remembered because the reset empties the smart pointer, while GOM still has to be
        // cleared by address afterwards.
        const QObject* address = owner.get();
        if (c.Fate != TOwnerFate::Alive) {
            if (c.Fate == TOwnerFate::Destroyed)
                GOM().RemoveObj(address);
            owner.reset();
        }
        ownerDecided.Open();
        ASSERT_TRUE(ProcessEventsUntil([&] { return thread->isFinished(); })) << c.Name;
        EXPECT_EQ(result.load(), c.Delivered) << c.Name;
        EXPECT_EQ(ran.load(), c.Delivered) << c.Name;
        EXPECT_EQ(thread->Terminated(), !c.Delivered) << c.Name << ": a refused worker is told to end";
        // Clears the entry in the cases that left it listed, so that no stale address is carried
        // into the next case.
        GOM().RemoveObj(address);
    }
}

// An exception that leaves a thread's function ends the process through std::terminate, so Execute
// has to catch everything. A thrown int carries no message, and its log line therefore names the
// class and the method instead.
TEST(DBThread, WhateverExecuteRaisesIsLoggedAndTheProcessGoesOn) {
    const struct {
        const char* Name;
        std::function<void()> Raise;
        QString Logged;
    } cases[] = {
        {"our exception", [] { throw Exception(QStringLiteral("Disk on fire")); },
         QStringLiteral("Disk on fire")},
        {"any other", [] { throw 42; }, QStringLiteral(":TScriptThread::Execute() throw exception")},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged by the first cannot satisfy the second.
        TThreadLogCapture log;
        auto thread = CreateThread<TScriptThread>(nullptr, [&](TScriptThread&) { c.Raise(); });
        // A plain wait is enough because this body makes no call to the GUI thread.
        ASSERT_TRUE(thread->wait(HangTimeoutMs)) << c.Name;
        EXPECT_TRUE(log.Contains(c.Logged)) << c.Name << ": " << log.Lines().join(u'|').toStdString();
    }
}

TEST(DBThread, TextsAreTranslatedInTheScopeOfTheThreadsClassName) {
    // The manager keeps the language it was made with. It is dropped before the loader is swapped,
    // and again before the old loader returns, so that neither side sees the other's texts.
    FreeTranslateManager();
    // "Loading" stands in both scopes with different values, so the answer tells which scope was
    // asked: "Lade" comes from TScriptThread and "Lade Bild" from Viewer.
    const TLanguageLoader saved = SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
        language = TLanguage::CreateFromXML(QStringLiteral(
            "<language code=\"de\"><scope name=\"TScriptThread\"><item name=\"Loading\" value=\"Lade\"/>"
            "</scope><scope name=\"Viewer\"><item name=\"Loading\" value=\"Lade "
            "Bild\"/></scope></language>"));
        code = QStringLiteral("de");
    });
    auto thread = CreateSuspendedThread<TScriptThread>(nullptr, [](TScriptThread&) {});
    // The same string serves as the thread's ID and as the scope that Translate looks in.
    EXPECT_EQ(thread->GetThreadID(), QStringLiteral("TScriptThread"));
    EXPECT_EQ(thread->Translate(QStringLiteral("Loading")), QStringLiteral("Lade"));
    EXPECT_EQ(thread->TranslateInScope(QStringLiteral("Loading"), QStringLiteral("Viewer")),
              QStringLiteral("Lade Bild"));
    EXPECT_EQ(thread->Translate(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
    FreeTranslateManager();
    SetLanguageLoader(saved);
}

// Counts the requests, which lets a test tell a remembered answer from a fresh one.
class TCountingAssociations : public IFileAssociations {
public:
    QString GetExtensionList() override {
        ++Asked;
        return QStringLiteral("|.jpg|.png|");
    }
    std::atomic<int> Asked{0};
};

TEST(DBThread, SupportedExtensionsAreAskedOfTheFileAssociationsOnceThereAreAny) {
    auto associations = std::make_shared<TCountingAssociations>();
    QStringList seen;
    auto thread = CreateSuspendedThread<TScriptThread>(nullptr, [](TScriptThread&) {});
    // Asked before there are associations, this gives an empty list. That empty answer must not be
    // remembered, or the later calls could not return the real one.
    seen << thread->GetSupportedExt();
    SetFileAssociations(associations);
    seen << thread->GetSupportedExt() << thread->GetSupportedExt();
    // Takes the test's object out of the process-wide setting; the local shared pointer keeps it
    // alive for the count below.
    SetFileAssociations(nullptr);
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("|.jpg|.png|"), QStringLiteral("|.jpg|.png|")}));
    // Of the three calls, the first finds nobody to ask, the second asks and the third uses the
    // remembered list, which leaves the counter at 1.
    EXPECT_EQ(associations->Asked.load(), 1) << "kept once known";
}

TEST(DBThread, ASelfFreeingThreadLeavesBothRegistriesOnceItHasEnded) {
    auto* thread = StartFreeOnTerminate(CreateSuspendedThread<TScriptThread>(nullptr, [](TScriptThread&) {}));
    const TGUID id = thread->UniqID();
    // Serves as a lookup key only, since the object may be deleted as soon as events are served.
    const void* address = thread;
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
    EXPECT_FALSE(GOM().IsObj(address));
}

TEST(DBThread, DestroyingAThreadEndsItThoughItWaitsForTheGUIThreadAndCleansUpItsDevices) {
    std::atomic<Qt::HANDLE> ranAs{nullptr};
    std::atomic<Qt::HANDLE> cleanedUp{nullptr};
    SetCleanUpThreadDevicesHandler([&](Qt::HANDLE id) { cleanedUp = id; });
    std::atomic<int> callsRun{0};
    auto thread = CreateThread<TScriptThread>(nullptr, [&](TScriptThread& self) {
        ranAs = QThread::currentThreadId();
        // Ends on either sign of being stopped: the flag, or a call that was refused.
        while (!self.Terminated() && self.Sync([&] { ++callsRun; })) {
        }
    });
    // The GUI thread serves no events, so the worker hangs in its first call until destroyed.
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 1; }));
    // Destruction has to refuse the pending call before it waits for the worker. In the other
    // order the GUI thread and the worker would wait for each other without end.
    thread.reset();
    // The handler refers to a local of this test, so it has to be removed before the test returns.
    SetCleanUpThreadDevicesHandler({});
    EXPECT_EQ(PendingMainThreadCalls(), 0);
    // Gives a call left in the queue its chance to run, so the zero below means that it was
    // dropped and not merely delayed.
    ProcessMessagesAndSync();
    EXPECT_EQ(callsRun.load(), 0) << "a refused call never runs later";
    // Without this check the comparison below would also hold if the body had not run and both
    // values were still null.
    EXPECT_NE(ranAs.load(), nullptr);
    EXPECT_EQ(cleanedUp.load(), ranAs.load());
}

// ---- TThreadEx ----

TEST(ThreadEx, DeliversWhileTheWindowShowsItsStateAndFollowsTheWindowsActivity) {
    // The thread's priority follows the window: tpLowest while it is active, tpIdle while it is
    // not.
    const struct {
        bool Active;
        TThreadPriority Priority;
    } cases[] = {{true, TThreadPriority::tpLowest}, {false, TThreadPriority::tpIdle}};
    for (const auto& c : cases) {
        TFakeOwner owner;
        owner.SetActive(c.Active);
        std::atomic<bool> delivered{false};
        // Check runs only if Sync delivered, so a true result stands for both having accepted the
        // window's state.
        auto thread = CreateThread<TScriptThreadEx>(
            &owner, [&](TScriptThreadEx& self) { delivered = self.Sync([] {}) && self.Check(); });
        ASSERT_TRUE(ProcessEventsUntil([&] { return thread->isFinished(); }));
        EXPECT_TRUE(delivered.load()) << c.Active;
        EXPECT_EQ(thread->ThreadPriority(), c.Priority) << c.Active;
    }
}

// Linux keeps an unprivileged thread in SCHED_IDLE for good: the worker of a window that was inactive a
// while must run as before once the window is active again.
TEST(ThreadEx, AWorkerOfAWindowActiveAgainIsNotLeftAtIdlePriority) {
    TFakeOwner owner;
    owner.SetActive(false);
    std::atomic<bool> activeAgain{false};
    // Policies are not negative, so -1 can mean that the worker has not stored one yet.
    std::atomic<int> inactivePolicy{-1};
    std::atomic<int> activePolicy{-1};
    auto thread = CreateThread<TScriptThreadEx>(&owner, [&](TScriptThreadEx& self) {
        self.Check();
        // An argument of 0 means the calling thread on Linux, so the policy has to be read inside
        // the worker.
        inactivePolicy = sched_getscheduler(0);
        while (!activeAgain.load())
            QThread::msleep(5);
        self.Check();
        activePolicy = sched_getscheduler(0);
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return inactivePolicy.load() != -1; }));
    // The window becomes active before the worker is let go. In the reverse order the second Check
    // could still see an inactive window.
    owner.SetActive(true);
    activeAgain = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread->isFinished(); }));
    EXPECT_EQ(thread->ThreadPriority(), TThreadPriority::tpLowest);
    EXPECT_NE(inactivePolicy.load(), SCHED_IDLE);
    EXPECT_EQ(activePolicy.load(), SCHED_OTHER);
}

TEST(ThreadEx, AStaleOrGoneWindowStopsTheThread) {
    // Each kind of change is run with an ordinary and with a reusable thread. IsTerminated must be
    // true in all four cases, while Terminated stays false for a reusable thread.
    enum class TChange { NewState, OwnerDestroyed };
    const struct {
        const char* Name;
        TChange Change;
        bool Reusable;
    } cases[] = {
        {"new state", TChange::NewState, false},
        {"new state, reusable", TChange::NewState, true},
        {"window destroyed", TChange::OwnerDestroyed, false},
        {"window destroyed, reusable", TChange::OwnerDestroyed, true},
    };
    for (const auto& c : cases) {
        auto owner = std::make_unique<TFakeOwner>();
        TGate changed;
        // Starts as true, so the false expected below has to come from a refused call and not from
        // a worker that did not get that far.
        std::atomic<bool> result{true};
        std::atomic<bool> ran{false};
        auto thread = CreateThread<TScriptThreadEx>(
            owner.get(),
            [&](TScriptThreadEx& self) {
                changed.Wait();
                result = self.Sync([&] { ran = true; });
            },
            c.Reusable);
        // The change falls between the thread's creation and its call: the thread belongs to the
        // earlier state, and the gate keeps Sync from running before the window has moved on.
        if (c.Change == TChange::NewState)
            owner->NewFormState();
        else
            owner.reset();
        changed.Open();
        ASSERT_TRUE(ProcessEventsUntil([&] { return thread->isFinished(); })) << c.Name;
        EXPECT_FALSE(result.load()) << c.Name;
        EXPECT_FALSE(ran.load()) << c.Name;
        EXPECT_TRUE(thread->IsTerminated()) << c.Name;
        EXPECT_EQ(thread->Terminated(), !c.Reusable) << c.Name << ": a reusable thread is only flagged";
    }
}

TEST(ThreadEx, AStoppedThreadReturnsFalseWithoutQueuingItsCall) {
    TFakeOwner owner;
    std::atomic<bool> result{true};
    auto thread = CreateThread<TScriptThreadEx>(&owner, [&](TScriptThreadEx& self) {
        // The worker flags itself, so Sync has to look at the flag before it queues anything; the
        // window itself is alive and unchanged.
        self.SetTerminated(true);
        result = self.Sync([] {});
    });
    // No events are served: a queued call would block the worker for good.
    ASSERT_TRUE(thread->wait(HangTimeoutMs));
    EXPECT_FALSE(result.load());
    EXPECT_EQ(PendingMainThreadCalls(), 0);
}

TEST(ThreadEx, SubThreadsAreAdoptedStoppedWithTheirParentAndLetGo) {
    // Neither thread has a body or is started, because only the links between them and their flags
    // are under test.
    auto parent = CreateSuspendedThread<TScriptThreadEx>(nullptr, nullptr);
    auto child = CreateSuspendedThread<TScriptThreadEx>(nullptr, nullptr, true);
    try {
        parent->RegisterSubThread(parent.get());
        FAIL() << "a thread adopted itself";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SubThread and Self are equal"));
    }
    parent->RegisterSubThread(child.get());
    // Registering the same child twice must not create a second entry. One removal below is enough
    // to clear the link, and a leftover entry would give the final wait something to wait for.
    parent->RegisterSubThread(child.get());
    EXPECT_EQ(child->ParentThread(), parent.get());

    // Reaches the registered children as well as the parent, so it has to come before the child is
    // let go.
    parent->TerminateWithSubThreads();
    EXPECT_TRUE(child->IsTerminated());
    EXPECT_FALSE(child->Terminated()) << "a reusable sub-thread is only flagged";
    EXPECT_TRUE(parent->IsTerminated());

    parent->UnRegisterSubThread(child.get());
    EXPECT_EQ(child->ParentThread(), nullptr);
    parent->WaitForSubThreads(); // nothing left to wait for
}

TEST(ThreadEx, WaitForSubThreadsForgetsSubThreadsThatAreGone) {
    auto parent = CreateSuspendedThread<TScriptThreadEx>(nullptr, nullptr);
    auto child = CreateSuspendedThread<TScriptThreadEx>(nullptr, nullptr, true);
    parent->RegisterSubThread(child.get());
    child.reset(); // left GOM without leaving its parent
    // The parent still has an entry for the deleted child. The wait has to drop it without
    // touching the object, as the child can no longer unregister itself.
    parent->WaitForSubThreads();
    // Returning at all is the result; waiting for the missing child would hang above.
    SUCCEED() << "returned";
}

TEST(ThreadEx, WaitingForSubThreadsOnTheGUIThreadRefusesTheirCalls) {
    TFakeOwner owner;
    auto parent = CreateSuspendedThread<TScriptThreadEx>(&owner, nullptr);
    // Holds -1 until the call is answered, then 0 for refused or 1 for delivered.
    std::atomic<int> delivered{-1};
    TScriptThreadEx* parentThread = parent.get();
    auto child = CreateSuspendedThread<TScriptThreadEx>(&owner, [&](TScriptThreadEx& self) {
        delivered = self.Sync([] {}) ? 1 : 0;
        // Leaving the parent is what lets its wait end. It comes after the result is stored, so
        // the value is settled once the wait returns.
        parentThread->UnRegisterSubThread(&self);
    });
    parent->RegisterSubThread(child.get());
    child->start();
    // The call would reach the window if it ran; the wait must refuse it, not serve it.
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 1; }));
    parent->WaitForSubThreads();
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(child->ParentThread(), nullptr);
}

TEST(ThreadEx, RegisterWithFormListsTheThreadWithALivingWindowOnly) {
    auto owner = std::make_unique<TFakeOwner>();
    auto listed = CreateSuspendedThread<TScriptThreadEx>(owner.get(), nullptr);
    listed->RegisterWithForm();
    EXPECT_EQ(owner->RegisteredThreads(), 1);

    auto orphan = CreateSuspendedThread<TScriptThreadEx>(owner.get(), nullptr);
    // The window object still exists, but it is no longer in GOM. The second registration
    // therefore has to be turned away on GOM's word, which shows as a count that stays at 1.
    GOM().RemoveObj(static_cast<QObject*>(owner.get())); // the window is on its way out
    orphan->RegisterWithForm();
    EXPECT_EQ(owner->RegisteredThreads(), 1);
}

// ---- TThreadTask ----

TEST(ThreadTask, RunsItsProcedureWithItsDataForTheWindowsStateAndFreesItself) {
    TFakeOwner owner;
    std::atomic<int> seenData{0};
    std::atomic<bool> delivered{false};
    std::atomic<bool> ownState{false};
    // Read before the task is created, as the task is expected to carry the state the window has
    // at that moment.
    const TGUID state = owner.GetStateID();
    // The result is an identifier and not a pointer, because the task frees itself; its
    // disappearance from the registry is how a caller learns that it ended. The unique_ptr also
    // shows that data is moved into the task, since it cannot be copied.
    const TGUID id = TThreadTask::Create<std::unique_ptr<int>>(
        &owner,
        [&](TThreadTask& task, std::unique_ptr<int>& data) {
            seenData = *data;
            ownState = task.StateID() == state;
            delivered = TThreadTask::ThreadSynchronizeProc(task, [] {});
        },
        std::make_unique<int>(42));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
    EXPECT_EQ(seenData.load(), 42);
    EXPECT_TRUE(ownState.load());
    EXPECT_TRUE(delivered.load());
}

TEST(ThreadTask, AStaleTaskDeliversNothingAndWhatItRaisesIsLogged) {
    TThreadLogCapture log;
    TFakeOwner owner;
    TGate moved;
    std::atomic<bool> delivered{true};
    const TGUID id = TThreadTask::Create(&owner, [&](TThreadTask& task) {
        moved.Wait();
        // Stored before the exception is raised, so both the refusal and the logged text can be
        // checked from one run.
        delivered = TThreadTask::ThreadSynchronizeProc(task, [] {});
        throw Exception(QStringLiteral("Task gave up"));
    });
    // The state changes while the gate holds the task, so its call is sure to come from a state
    // that has passed.
    owner.NewFormState();
    moved.Open();
    // Logging the exception reads the program's debug information for its stack trace, which takes
    // seconds under the sanitizers and longer on a loaded machine.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }, 6 * HangTimeoutMs));
    EXPECT_FALSE(delivered.load());
    EXPECT_TRUE(log.Contains(QStringLiteral("Task gave up")));
}

TEST(ThreadTask, ATaskBoundToTheWindowDeliversAfterTheWindowMovedOnButNotOnceItIsGone) {
    auto owner = std::make_unique<TFakeOwner>();
    TGate moved;
    TGate closed;
    // Both results start as the opposite of what is expected, so a call that was not made cannot
    // pass for a correct one.
    std::atomic<bool> afterNewState{false};
    std::atomic<bool> afterClose{true};
    std::atomic<int> seenData{0};
    // Binds the task to the window's life and not to its current state: a new state leaves its
    // calls valid, while destroying the window ends them.
    const TGUID id = TThreadTask::CreateForWindow<int>(
        owner.get(),
        [&](TThreadTask& task, int& data) {
            seenData = data;
            moved.Wait();
            afterNewState = TThreadTask::ThreadSynchronizeProc(task, [] {});
            closed.Wait();
            afterClose = TThreadTask::ThreadSynchronizeProc(task, [] {});
        },
        7);
    owner->NewFormState();
    moved.Open();
    // The first call has to be delivered before the window is destroyed, or it would be refused
    // for the wrong reason.
    ASSERT_TRUE(ProcessEventsUntil([&] { return afterNewState.load(); }));
    owner.reset();
    closed.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(id); }));
    EXPECT_EQ(seenData.load(), 7);
    EXPECT_FALSE(afterClose.load());
}

// ---- the bridge ----

TEST(ThreadBridge, TheGUIThreadRunsItsOwnCallsAtOnceAndWorkersGetTheirExceptionsBack) {
    // A plain bool is enough: on the GUI thread the call runs directly, before RunInMainThread
    // returns.
    bool ran = false;
    EXPECT_TRUE(RunInMainThread([&] { ran = true; }));
    EXPECT_TRUE(ran);

    std::atomic<bool> caught{false};
    // The lambda throws on the GUI thread, yet the exception has to surface here, in the worker
    // that asked for the call.
    std::thread worker([&] {
        try {
            RunInMainThread([] { throw Exception(QStringLiteral("Refused by the window")); });
        } catch (const Exception& e) {
            caught = e.Message() == QStringLiteral("Refused by the window");
        }
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return caught.load(); }));
    worker.join();
}

TEST(ThreadBridge, EnteringAWaitForWorkersRefusesTheBlockedCallForGood) {
    TScopedIdleCallback idle(ProcessMessagesAndSync);
    // The results are shared with the worker because it frees itself: if a check ended the test
    // early, the worker could still write to them.
    auto result = std::make_shared<std::atomic<int>>(-1);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    StartFreeOnTerminate(CreateSuspendedThread<TScriptThread>(nullptr, [result, ran](TScriptThread& self) {
        *result = self.Sync([ran] { *ran = true; }) ? 1 : 0;
    }));
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 1; }));

    DBThreadManager().WaitForAllThreads(HangTimeoutMs);
    EXPECT_EQ(DBThreadManager().ThreadCount(), 0) << "the refused worker ended";
    EXPECT_EQ(result->load(), 0);
    // One more round of events, to show that the refused call was not left behind in the queue.
    ProcessMessagesAndSync();
    EXPECT_FALSE(ran->load());
}

TEST(ThreadBridge, AWaitForOneThreadRefusesOnlyThatThreadsCalls) {
    std::atomic<QThread*> waitedThread{nullptr};
    std::atomic<int> waited{-1};
    std::atomic<int> bystander{-1};
    std::thread waitedFor([&] {
        // Stored before the call is made, so the pointer is known to be set once two calls are
        // pending.
        waitedThread = QThread::currentThread();
        waited = RunInMainThread([] {}) ? 1 : 0;
    });
    std::thread other([&] { bystander = RunInMainThread([] {}) ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 2; }));
    {
        // Refuses calls of the given thread while the object lives. No events are served in this
        // block, so the answer has to come from the scope itself, and of the two pending calls the
        // bystander's one remains.
        const TMainThreadWaitScope refuseOne(waitedThread.load());
        EXPECT_TRUE(WaitUntil([&] { return waited.load() != -1; }));
        EXPECT_EQ(waited.load(), 0);
        EXPECT_EQ(PendingMainThreadCalls(), 1);
    }
    // With the scope gone the bystander's call, pending all along, is served normally.
    EXPECT_TRUE(ProcessEventsUntil([&] { return bystander.load() != -1; }));
    EXPECT_EQ(bystander.load(), 1);
    waitedFor.join();
    other.join();
}

// 0 when a worker blocked in the bridge and its next call both hear "refused" once the program is
// closing, neither call ever runs, and the shutdown's wait for workers returns.
int RunClosingWhileAWorkerWaits() {
    TScopedIdleCallback idle(ProcessMessagesAndSync);
    // -1 marks a call without an answer yet. Ran is shared by both calls, so either of them
    // running spoils the result.
    struct TResults {
        std::atomic<int> First{-1};
        std::atomic<int> Second{-1};
        std::atomic<bool> Ran{false};
    };
    auto results = std::make_shared<TResults>();
    StartFreeOnTerminate(CreateSuspendedThread<TScriptThread>(nullptr, [results](TScriptThread& self) {
        // The first call is already blocked when the program starts closing; the second is made
        // afterwards and has to be refused on arrival.
        results->First = self.Sync([results] { results->Ran = true; }) ? 1 : 0;
        results->Second = self.Sync([results] { results->Ran = true; }) ? 1 : 0;
    }));
    // Each step that can fail returns its own number, which becomes the exit status of the process
    // and tells where the run stopped.
    if (!WaitUntil([] { return PendingMainThreadCalls() == 1; }))
        return 1;
    SetApplicationClosing();
    // No events are served: the worker has to notice the closing by itself.
    if (!WaitUntil([&] { return results->Second.load() != -1; }))
        return 2;
    DBThreadManager().WaitForAllThreads(HangTimeoutMs);
    if (DBThreadManager().ThreadCount() != 0)
        return 3;
    // A call that survived its refusal would run here and turn the result into 4.
    ProcessMessagesAndSync();
    return results->First == 0 && results->Second == 0 && !results->Ran ? 0 : 4;
}

TEST(ThreadBridge, ClosingRefusesTheBlockedCallAndLaterOnesAndTheShutdownWaitReturns) {
    // Closing cannot be undone: the run gets a fresh process of its own, without other tests' threads.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the test program is started anew for the statement, instead of continuing in a
    // fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit hands over the result as exit status without running static destructors or exit
    // handlers.
    EXPECT_EXIT(std::_Exit(RunClosingWhileAWorkerWaits()), testing::ExitedWithCode(0), "");
    // The flag is global to the test program, so later death tests need the former style back.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
