/*
 * Tests how a window and its worker threads stay in step. A worker carries the state id it was
 * made for, and the window accepts it while that id is its current state or sub-state. A
 * registered worker stays in the window's list until its end has been handled on the GUI thread,
 * so the tests process events instead of just waiting. Closing the window asks its workers to stop
 * but does not wait, which means a worker can outlive its window.
 */
#include "FormsTestSupport.h"
#include "uDBThreadManager.h"
#include "uManagerObjects.h"
#include "uThreadForm.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Q_OBJECT in a source file needs the generated .moc included at the end of that file, or the
// class has no meta-object code to link with.
class TTestThreadForm : public TThreadForm {
    Q_OBJECT
public:
    std::vector<TGUID> PreviousStates;
    QString GetFormID() const override { return QStringLiteral("TestThreadForm"); }

protected:
    // Keeps each reported id in order, so a test can check both the number of changes and what
    // they replaced.
    void StateChanged(const TGUID& previousState) override { PreviousStates.push_back(previousState); }
};

// A worker of the window: made for its state at that moment; runs until asked to end, then
// tries once more to deliver.
class TFormWorker : public TThreadEx {
public:
    // The state is read once, when the worker is made. If the window moves on later, the worker
    // keeps the old id and is no longer current.
    explicit TFormWorker(TThreadForm& form) : TThreadEx(&form, form.GetStateID()) {}
    explicit TFormWorker(TThreadForm& form, const TGUID& state) : TThreadEx(&form, state) {}

    // Atomic because these values are shared between the worker and the test's thread without a
    // lock.
    std::atomic<bool> Running{false};
    std::atomic<bool> Stop{false};
    // Stays at -1 until the delivery has been tried, then becomes 0 for refused or 1 for
    // delivered.
    std::atomic<int> LateDelivery{-1};

protected:
    void Execute() override {
        Running = true;
        // Two ways out: IsTerminated is the window's request to end, while Stop lets a test end
        // the worker with its window still in place.
        while (!IsTerminated() && !Stop)
            msleep(1);
        LateDelivery = SynchronizeEx([] {}) ? 1 : 0;
    }
};

struct TStateCase {
    const char* Name;
    std::function<TGUID(TTestThreadForm&)> Step; // moves the window on, returns the state to test
    bool Accepted;
};

TEST(ThreadFormTest, WorkersAreCurrentOnlyForTheStateTheyWereMadeFor) {
    // A new state makes the earlier ones invalid, the zero state included. A new sub-state
    // replaces just the previous sub-state and leaves the main state valid.
    const TStateCase cases[] = {
        {"the zero state before the first new state", [](TTestThreadForm&) { return GetEmptyGUID(); }, true},
        {"the old state after a new one",
         [](TTestThreadForm& form) {
             const TGUID old = form.GetStateID();
             form.NewFormState();
             return old;
         },
         false},
        {"the zero state after a new one",
         [](TTestThreadForm& form) {
             form.NewFormState();
             return GetEmptyGUID();
         },
         false},
        {"the new state",
         [](TTestThreadForm& form) {
             form.NewFormState();
             return form.GetStateID();
         },
         true},
        {"the state after a new sub-state",
         [](TTestThreadForm& form) {
             form.NewFormState();
             form.NewFormSubState();
             return form.GetStateID();
         },
         true},
        {"the new sub-state",
         [](TTestThreadForm& form) {
             form.NewFormState();
             form.NewFormSubState();
             return form.SubStateID();
         },
         true},
        {"the previous sub-state",
         [](TTestThreadForm& form) {
             form.NewFormState();
             const TGUID previous = form.SubStateID();
             form.NewFormSubState();
             return previous;
         },
         false},
    };
    for (const TStateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case, so every case begins with the zero state.
        const auto form = MakeForm<TTestThreadForm>();
        const TGUID state = c.Step(*form);
        EXPECT_EQ(form->IsActualState(state), c.Accepted);
        // The worker's own check asks the same on the GUI thread.
        const auto worker = CreateSuspendedThread<TFormWorker>(*form, state);
        EXPECT_EQ(worker->CheckForm(), c.Accepted);
    }
}

TEST(ThreadFormTest, ANewStateTellsThePreviousOne) {
    const auto form = MakeForm<TTestThreadForm>();
    EXPECT_TRUE(form->GetStateID().isNull());
    form->NewFormState();
    const TGUID first = form->GetStateID();
    form->NewFormState();
    ASSERT_EQ(form->PreviousStates.size(), 2u);
    // The first change reports the null id, since the window had no state before it.
    EXPECT_TRUE(form->PreviousStates[0].isNull());
    EXPECT_EQ(form->PreviousStates[1], first);
    EXPECT_NE(form->GetStateID(), first);
    EXPECT_NE(form->SubStateID(), form->GetStateID());
}

TEST(ThreadFormTest, AWorkerThatEndsLeavesTheList) {
    const auto form = MakeForm<TTestThreadForm>();
    const auto worker = CreateSuspendedThread<TFormWorker>(*form);
    // Registered before the start, so the worker is in the list before it can end.
    worker->RegisterWithForm();
    EXPECT_EQ(form->ThreadCount(), 1);
    worker->start();
    // Can be set straight after the start, because the worker's loop looks at Stop before each
    // sleep, including the first.
    worker->Stop = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return form->ThreadCount() == 0; }));
    EXPECT_EQ(worker->LateDelivery.load(), 1);
}

TEST(ThreadFormTest, ClosingAsksRunningWorkersToEndWithoutWaitingAndTheirEndTouchesNothing) {
    auto form = MakeForm<TTestThreadForm>();
    const auto worker = CreateSuspendedThread<TFormWorker>(*form);
    worker->RegisterWithForm();
    worker->start();
    // Waits until the worker is inside Execute, so that the window really closes under a running
    // thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->Running.load(); }));
    // The address serves to look the form up after it is gone and must not be dereferenced then.
    const QObject* formObject = form.get();
    form.reset();
    EXPECT_FALSE(GOM().IsObj(formObject));
    // The worker was only asked: it ends on its own, finds its window gone and delivers nothing;
    // its end is queued to the freed window, which must not receive it (ASan would tell).
    EXPECT_TRUE(worker->IsTerminated());
    EXPECT_TRUE(ProcessEventsUntil([&] { return worker->HasRunEnded(); }));
    EXPECT_EQ(worker->LateDelivery.load(), 0);
    // Whatever is still queued is delivered here, so a late message to the freed window would show
    // in this test and not in a later one.
    ProcessEventsUntil([] { return PendingMainThreadCalls() == 0; });
    QCoreApplication::sendPostedEvents();
}

TEST(ThreadFormTest, TerminateAllThreadsForgetsTheWorkers) {
    const auto form = MakeForm<TTestThreadForm>();
    const auto first = CreateSuspendedThread<TFormWorker>(*form);
    const auto second = CreateSuspendedThread<TFormWorker>(*form);
    first->RegisterWithForm();
    second->RegisterWithForm();
    ASSERT_EQ(form->ThreadCount(), 2);
    // The list is emptied at once. Neither worker was started, so no end of a thread could have
    // removed them.
    form->TerminateAllThreads();
    EXPECT_TRUE(first->IsTerminated());
    EXPECT_TRUE(second->IsTerminated());
    EXPECT_EQ(form->ThreadCount(), 0);
}

} // namespace

#include "ThreadFormTests.moc"
