/*
 * Runs file copies and confirmations against the progress window and the message boxes behind
 * IFileOperationUI. The copy works on a second thread while the test's thread, which is the GUI
 * thread, keeps processing events; without that neither the window nor a question could be served.
 * Questions go to a recording message box service that gives a fixed answer and can run a callback
 * when asked. The tests then compare the operation's result, the files on disk and the recorded
 * requests.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uOperationProgress.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A short write counts as failure too. The file is closed on leaving the function, so the bytes
// are written out before a copy starts.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so it fails a comparison with "old" or "new".
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The progress window the interface shows, or nullptr.
TFormOperationProgress* ProgressWindow() {
    // A window that still exists but is hidden counts as gone.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TFormOperationProgress*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

class FileOperationWindow : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running without its folders.
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_TRUE(QDir().mkpath(Target()));
    }
    void TearDown() override { SetMessageBoxService(FSavedService); }

    QString Path(const QString& name) const { return FFolder.filePath(name); }
    QString Target() const { return Path(QStringLiteral("target")); }
    // Each call overwrites FSavedService with the service it replaces. Calling it twice without
    // restoring in between would lose the service from before the test.
    void Answer(std::shared_ptr<IMessageBoxService> service) { FSavedService = SetMessageBoxService(std::move(service)); }

    // Runs the operation on a worker while the GUI thread serves the window.
    TFileOperationResult Copy(const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files) {
        // Only the flag is atomic. The result is written before the flag is set and read after
        // join, so the two threads never touch it at once.
        std::atomic<bool> done{false};
        TFileOperationResult result = TFileOperationResult::Failed;
        std::thread worker([&] {
            result = CopyFilesShell(ui, files, Target(), false, false);
            done = true;
        });
        // This must not end the function early: destroying a thread that has not been joined
        // terminates the program.
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
        worker.join();
        return result;
    }

    QTemporaryDir FFolder;
    std::shared_ptr<IMessageBoxService> FSavedService;
};

TEST_F(FileOperationWindow, ShowsTheEntryAndTheBytesDone) {
    const QString big = Path(QStringLiteral("big.bin"));
    ASSERT_TRUE(WriteFile(big, QByteArray(4 << 20, 'x')));
    {
        // The inner scope holds the only lasting reference to the interface. The window is
        // examined while it lives, and closing the scope is what makes the window go.
        const std::shared_ptr<IFileOperationUI> ui = CreateFileOperationWindowUI(nullptr);
        EXPECT_EQ(Copy(ui, {big}), TFileOperationResult::Done);
        TFormOperationProgress* window = ProgressWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_GT(window->Bar().value(), 0);
        EXPECT_LE(window->Bar().value(), window->Bar().maximum());
        EXPECT_TRUE(window->findChild<QLabel*>(OperationProgressInfoName)->text().endsWith(QStringLiteral("big.bin")));
        SaveScreenshot(*window, QStringLiteral("file-operation"));
    }
    // The window may need further events before it closes, so this waits instead of checking once.
    EXPECT_TRUE(ProcessEventsUntil([] { return ProgressWindow() == nullptr; })) << "the window goes with the interface";
}

TEST_F(FileOperationWindow, CancelEndsTheCopyAsCancelled) {
    const QString first = Path(QStringLiteral("first.bin"));
    const QString second = Path(QStringLiteral("second.bin"));
    const QString third = Path(QStringLiteral("third.bin"));
    ASSERT_TRUE(WriteFile(first, QByteArray(1 << 20, 'a')));
    ASSERT_TRUE(WriteFile(second, "new"));
    ASSERT_TRUE(WriteFile(third, "third"));
    ASSERT_TRUE(WriteFile(Target() + QStringLiteral("/second.bin"), "old"));
    // The question on the second entry holds the worker while the user presses Cancel.
    bool pressed = false;
    // The first file copies without a question and the second collides with the one in the target.
    // Answering No would only skip that file and go on to the third, so a missing third.bin shows
    // that the pressed Cancel ended the copy. If no window is up, pressed stays false and the test
    // fails.
    Answer(std::make_shared<TRecordingMessageBoxService>(ID_NO, [&pressed] {
        if (TFormOperationProgress* window = ProgressWindow()) {
            window->findChild<QPushButton*>(OperationProgressCancelName)->click();
            pressed = true;
        }
    }));
    const std::shared_ptr<IFileOperationUI> ui = CreateFileOperationWindowUI(nullptr);
    EXPECT_EQ(Copy(ui, {first, second, third}), TFileOperationResult::Cancelled);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ui->Cancelled());
    EXPECT_FALSE(QFile::exists(Target() + QStringLiteral("/third.bin")));
}

// Yes replaces the target. No keeps it and still counts as done, while Cancel and a box closed
// without an answer both keep it and end the operation as cancelled.
TEST_F(FileOperationWindow, EachCollisionAnswerDoesWhatItSays) {
    const struct {
        int Answer;
        TFileOperationResult Result;
        QByteArray Target;
    } cases[] = {
        {ID_YES, TFileOperationResult::Done, "new"},
        {ID_NO, TFileOperationResult::Done, "old"},
        {ID_CANCEL, TFileOperationResult::Cancelled, "old"},
        {ID_NONE, TFileOperationResult::Cancelled, "old"},
    };
    const QString source = Path(QStringLiteral("a.txt"));
    const QString target = Target() + QStringLiteral("/a.txt");
    ASSERT_TRUE(WriteFile(source, "new"));
    for (const auto& c : cases) {
        // Written again in each round, because the Yes round leaves "new" behind.
        ASSERT_TRUE(WriteFile(target, "old"));
        const auto service = std::make_shared<TRecordingMessageBoxService>(c.Answer);
        Answer(service);
        EXPECT_EQ(Copy(CreateFileOperationWindowUI(nullptr), {source}), c.Result) << c.Answer;
        EXPECT_EQ(ReadFile(target), c.Target) << c.Answer;
        ASSERT_EQ(service->Requests().size(), 1u);
        const TMessageBoxRequest request = service->Requests()[0];
        EXPECT_EQ(request.Buttons, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
        EXPECT_TRUE(request.Content.contains(target));
        // The question arises on the worker but must be shown on the GUI thread, once.
        EXPECT_EQ(service->OnGuiThread(), std::vector<bool>{true});
        // Restored within the loop so that the next Answer saves the right service again.
        SetMessageBoxService(FSavedService);
    }
}

TEST_F(FileOperationWindow, DeleteConfirmationsAskAndUnansweredMeansNo) {
    const auto yes = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    Answer(yes);
    const std::shared_ptr<IFileOperationUI> ui = CreateFileOperationWindowUI(nullptr);
    EXPECT_TRUE(ui->ConfirmDelete({QStringLiteral("/a"), QStringLiteral("/b")}, true));
    EXPECT_TRUE(ui->ConfirmDeleteForGood(QStringLiteral("/a"), QStringLiteral("no trash")));
    ASSERT_EQ(yes->Requests().size(), 2u);
    // With two paths the text must give their number.
    EXPECT_TRUE(yes->Requests()[0].Content.contains(u'2'));
    // Set directly and not through Answer, so FSavedService keeps the service from before the test
    // for TearDown.
    SetMessageBoxService(std::make_shared<TRecordingMessageBoxService>(ID_NONE));
    EXPECT_FALSE(ui->ConfirmDelete({QStringLiteral("/a")}, false));
    EXPECT_FALSE(ui->ConfirmDeleteForGood(QStringLiteral("/a"), QStringLiteral("no trash")));
    SetMessageBoxService(std::make_shared<TRecordingMessageBoxService>(ID_YES));
    // The error box reuses the three buttons: Yes means retry, No means skip and Cancel means
    // cancel.
    EXPECT_EQ(ui->AskError(QStringLiteral("/a"), QStringLiteral("full")), TFileErrorAnswer::Retry);
    SetMessageBoxService(std::make_shared<TRecordingMessageBoxService>(ID_NO));
    EXPECT_EQ(ui->AskError(QStringLiteral("/a"), QStringLiteral("full")), TFileErrorAnswer::Skip);
    SetMessageBoxService(std::make_shared<TRecordingMessageBoxService>(ID_CANCEL));
    EXPECT_EQ(ui->AskError(QStringLiteral("/a"), QStringLiteral("full")), TFileErrorAnswer::Cancel);
}

} // namespace
