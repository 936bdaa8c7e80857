/*
 * Checks that message boxes asked for by worker threads are shown on the GUI thread and that the
 * answer gets back to the worker. A recording service stands in for the real one, notes each
 * request and gives a fixed answer. The test's main thread plays the GUI thread, so it has to
 * serve events while a worker waits. Further tests cover the owner window, the wait for a style
 * that is still loading and the refusal to ask once the program is closing.
 */
#include "FormsTestSupport.h"
#include "uDBThread.h"
#include "uDBThreadManager.h"
#include "uMessageBoxDB.h"
#include "uRuntime.h"
#include "uStartupLoaders.h"

#include <QApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class MessageBoxDBTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the scope is made, because the scope puts back whatever service it
        // found.
        InstallMessageBoxService();
        FService = std::make_shared<TRecordingMessageBoxService>(ID_YES);
        FScope = std::make_unique<TMessageBoxServiceScope>(FService);
    }
    void TearDown() override { FScope.reset(); }

    // Asks from a worker while the GUI thread serves events; returns the answer.
    static int AskFromWorker(const std::function<int()>& ask) {
        // -1 marks "no answer yet", so the question asked must not return it.
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = ask(); });
        // The worker is blocked until the GUI thread handles its call. Joining before serving
        // events would leave both threads waiting for each other.
        const bool answered = ProcessEventsUntil([&] { return answer.load() != -1; });
        worker.join();
        EXPECT_TRUE(answered);
        return answer;
    }

    std::shared_ptr<TRecordingMessageBoxService> FService;
    std::unique_ptr<TMessageBoxServiceScope> FScope;
};

TEST_F(MessageBoxDBTest, AWorkerWithoutOwnerGetsTheGuiThreadsAnswerOwnedByTheActiveWindow) {
    const auto active = MakeForm<TTestForm>();
    active->show();
    active->activateWindow();
    // Activation arrives as an event some time after the request. Asked too early, the box would
    // find no active window to own it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == active.get(); }));

    const int answer = AskFromWorker([] {
        return MessageBoxDB(nullptr, QStringLiteral("Delete?"), QStringLiteral("Lumoria"), TD_ICON_QUESTION,
                            TD_BUTTON_YES | TD_BUTTON_NO, QStringLiteral("Main line"));
    });
    EXPECT_EQ(answer, ID_YES);
    const auto requests = FService->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(FService->OnGuiThread().front());
    const TMessageBoxRequest& request = requests.front();
    EXPECT_EQ(request.Owner, active.get());
    EXPECT_EQ(request.Content, QStringLiteral("Delete?"));
    EXPECT_EQ(request.Title, QStringLiteral("Lumoria"));
    EXPECT_EQ(request.Instruction, QStringLiteral("Main line"));
    EXPECT_EQ(request.Icon, TD_ICON_QUESTION);
    EXPECT_EQ(request.Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
}

TEST_F(MessageBoxDBTest, AGivenOwnerIsKept) {
    const auto owner = MakeForm<TTestForm>();
    // Called on the GUI thread itself, so no worker is needed. The recorder gives its fixed answer
    // ID_YES although only an OK button was offered.
    EXPECT_EQ(MessageBoxDB(owner.get(), QStringLiteral("Text"), QStringLiteral("Caption"), TD_ICON_ERROR,
                           TD_BUTTON_OK),
              ID_YES);
    ASSERT_EQ(FService->Requests().size(), 1u);
    EXPECT_EQ(FService->Requests().front().Owner, owner.get());
}

// A style loader that can end only through the GUI thread.
class TStyleLoader : public TDBThread {
public:
    explicit TStyleLoader(std::atomic<bool>& loaded) : TDBThread(nullptr), FLoaded(loaded) {}

protected:
    void Execute() override {
        SynchronizeEx([this] { FLoaded = true; });
    }

private:
    // Refers to a local of the test, which therefore waits for this thread to end before it
    // returns.
    std::atomic<bool>& FLoaded;
};

TEST_F(MessageBoxDBTest, ShowMessageBoxDBWaitsForTheStyleOnTheGuiThreadAndHasNoInstruction) {
    std::atomic<bool> loaded{false};
    std::atomic<bool> loadedWhenShown{false};
    FScope.reset(); // the fixture's service goes first, so that its scope puts back the real one
    // The callback notes whether the style was already loaded at the moment the box came up, which
    // the final result alone could not show.
    FService = std::make_shared<TRecordingMessageBoxService>(ID_OK, [&] { loadedWhenShown = loaded.load(); });
    FScope = std::make_unique<TMessageBoxServiceScope>(FService);
    TLoad::Instance().SetStyleFactory(
        [&loaded]() -> TThreadPtr<TDBThread> { return CreateSuspendedThread<TStyleLoader>(loaded); });
    // The factory holds a reference to the local flag and TLoad outlives the test, so the factory
    // must be taken out again on every way out.
    const auto noFactory = qScopeGuard([] { TLoad::Instance().SetStyleFactory({}); });

    // The box's call is queued before the loader's, and the GUI thread serves nothing meanwhile:
    // the loader's call can then only run inside the box's call, through the wait for the style.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = ShowMessageBoxDB(nullptr, QStringLiteral("Failed"), QStringLiteral("Error"), TD_ICON_ERROR,
                                  TD_BUTTON_OK);
    });
    // Also covers a failed ASSERT below: destroying a std::thread that is still joinable ends the
    // process. Events are served first so that the worker can finish.
    const auto joinWorker = qScopeGuard([&] {
        ProcessEventsUntil([&] { return answer.load() != -1; });
        worker.join();
    });
    // Waits until the box's call is in the queue before the loader is started. Started earlier,
    // the loader could queue its call first and the test would prove nothing.
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 1; }));
    TLoad::Instance().StartStyleThread();
    const TGUID loader = TLoad::Instance().StyleThreadID();
    // Both calls are now queued in the wanted order, and only the next step begins to serve them.
    ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() == 2; }));

    ASSERT_TRUE(ProcessEventsUntil([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), ID_OK);
    EXPECT_TRUE(loadedWhenShown.load());
    const auto requests = FService->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TMessageBoxRequest& request = requests.front();
    EXPECT_TRUE(request.Instruction.isEmpty());
    EXPECT_EQ(request.Content, QStringLiteral("Failed"));
    EXPECT_EQ(request.Title, QStringLiteral("Error"));
    EXPECT_EQ(request.Icon, TD_ICON_ERROR);
    EXPECT_EQ(request.Buttons, TD_BUTTON_OK);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(loader); }));
}

TEST(MessageBoxDBClosingTest, AnswersNoneOnceTheProgramIsClosing) {
    // The threadsafe style runs the test program anew for the child instead of going on in a
    // forked copy, which suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child process because closing is a state of the whole program and would spoil the
    // tests that follow. The child reports through its exit code: 0 only if the answer is ID_NONE
    // and no box was requested.
    EXPECT_EXIT(
        {
            const auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
            SetMessageBoxService(service);
            SetApplicationClosing();
            int answer = -1;
            std::thread([&answer] {
                // The main thread sits in join and serves no events, so the call has to return
                // without its help.
                answer = MessageBoxDB(nullptr, QStringLiteral("Text"), QStringLiteral("Caption"),
                                      TD_ICON_WARNING, TD_BUTTON_OK);
            }).join();
            std::exit(answer == ID_NONE && service->Requests().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
