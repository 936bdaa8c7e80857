/*
 * Runs clipboard pastes into a temporary target folder on a worker thread and checks which files
 * arrive, which stay behind, and what is asked or logged. The fixture supplies source and target
 * folders and an owner form. Paste starts the thread and serves events until the thread object is
 * destroyed, so the checks after it see a finished paste. The clipboard, message box service and
 * log sink are shared by the whole process, so what a test changes there has to be undone.
 */
#include "../Core/FileTestSupport.h"
#include "../Forms/FormsTestSupport.h"
#include "WaitSupport.h"
#include "uClipboardFiles.h"
#include "uExplorerPastePIDLsThread.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uThreadForm.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <mutex>

namespace {

class TPasteWindow : public TThreadForm {
public:
    QString GetFormID() const override { return QStringLiteral("PasteWindow"); }
};

class ExplorerPastePIDLsThread : public testing::Test {
protected:
    // A failed assertion here skips the test body, yet TearDown still runs, possibly with FWindow
    // unset.
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_TRUE(QDir().mkpath(Source()));
        ASSERT_TRUE(QDir().mkpath(Target()));
        FWindow = MakeForm<TPasteWindow>();
    }
    void TearDown() override {
        FWindow.reset();
        // FSavedService is filled only by Answer, so a test that never calls it leaves the service
        // alone.
        if (FSavedService)
            SetMessageBoxService(FSavedService);
        QGuiApplication::clipboard()->clear();
    }

    // Without a name this gives the folder itself, with one the path of a file in it:
    // Source("a.jpg") ends in source/a.jpg.
    QString Source(const QString& name = QString()) const {
        return FFolder.filePath(QStringLiteral("source")) + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString Target(const QString& name = QString()) const {
        return FFolder.filePath(QStringLiteral("target")) + (name.isEmpty() ? QString() : u'/' + name);
    }
    // Keeps the previous service for TearDown to put back. Call it once per test: a second call
    // would save the first replacement over the original.
    void Answer(std::shared_ptr<IMessageBoxService> service) {
        FSavedService = SetMessageBoxService(std::move(service));
    }

    // Starts the paste into `target` and serves the GUI thread until the thread has gone.
    void Paste(const QString& target, const std::function<void()>& afterStart = {}) {
        bool ended = false;
        TExplorerPastePIDLsThread* thread = TExplorerPastePIDLsThread::Start(FWindow.get(), target);
        // Nothing here deletes the thread, so its destroyed signal marks the end, and the pointer
        // must not be used after the wait.
        QObject::connect(thread, &QObject::destroyed, [&ended] { ended = true; });
        if (afterStart)
            afterStart();
        // A failed ASSERT_TRUE returns from Paste only; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }));
    }

    QTemporaryDir FFolder;
    TFormPtr<TPasteWindow> FWindow;
    std::shared_ptr<IMessageBoxService> FSavedService;
};

TEST_F(ExplorerPastePIDLsThread, CopiedFilesArriveAndCutOnesMove) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        // The flag becomes 0 or 1 in the name, so "first 0.jpg", left in the target by the copy
        // round, cannot clash with "first 1.jpg" from the cut round.
        const QString first = Source(QStringLiteral("first %1.jpg").arg(cut));
        const QString second = Source(QStringLiteral("second %1.png").arg(cut));
        ASSERT_TRUE(WriteFile(first, "one"));
        ASSERT_TRUE(WriteFile(second, "two"));
        ASSERT_TRUE(CopyFilesToClipboard(cut, {first, second}));

        Paste(Target());

        EXPECT_EQ(ReadFile(Target(QFileInfo(first).fileName())), "one");
        EXPECT_EQ(ReadFile(Target(QFileInfo(second).fileName())), "two");
        EXPECT_EQ(QFile::exists(first), !cut);
        EXPECT_EQ(QFile::exists(second), !cut);
    }
}

TEST_F(ExplorerPastePIDLsThread, TheClipboardIsReadWhenTheThreadIsMade) {
    const QString file = Source(QStringLiteral("a.jpg"));
    ASSERT_TRUE(WriteFile(file, "a"));
    ASSERT_TRUE(CopyFilesToClipboard(true, {file}));
    // The thread is created but not run, and the clipboard is cleared before the checks, so the
    // files and the drop effect must have been taken during creation.
    const TThreadPtr<TExplorerPastePIDLsThread> thread =
        CreateSuspendedThread<TExplorerPastePIDLsThread>(FWindow.get(), Target(), nullptr);
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(thread->Files(), QStringList{file});
    EXPECT_EQ(thread->DropEffect(), ClipboardDropEffectMove);
}

// The question about the taken name comes while the worker waits, after Start has returned: the GUI
// thread goes on serving events during the paste, and the answer Skip keeps the file there.
TEST_F(ExplorerPastePIDLsThread, ATakenNameIsAskedAboutAndSkippingKeepsIt) {
    const QString big = Source(QStringLiteral("big.bin"));
    const QString taken = Source(QStringLiteral("taken.txt"));
    // 8 << 20 is 8,388,608 bytes; the same size is expected in the target at the end, which shows
    // that skipping one file does not cost the other.
    ASSERT_TRUE(WriteFile(big, QByteArray(8 << 20, 'b')));
    ASSERT_TRUE(WriteFile(taken, "new"));
    ASSERT_TRUE(WriteFile(Target(QStringLiteral("taken.txt")), "old"));
    // Pasted last to first: the big file, then the taken name.
    ASSERT_TRUE(CopyFilesToClipboard(false, {taken, big}));

    bool started = false;
    bool askedAfterStart = false;
    // The callback copies the value of started at the moment of the question, so askedAfterStart
    // stays false if the box appears before Start returns.
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_NO, [&] { askedAfterStart = started; });
    Answer(boxes);
    Paste(Target(), [&] { started = true; });

    EXPECT_TRUE(askedAfterStart);
    // Exactly one question, because big.bin has no namesake in the target.
    EXPECT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(ReadFile(Target(QStringLiteral("taken.txt"))), "old");
    EXPECT_EQ(QFileInfo(Target(QStringLiteral("big.bin"))).size(), 8 << 20);
}

// Without the camera (no device layer here) the paste ends quietly, saying so in the log.
TEST_F(ExplorerPastePIDLsThread, AMissingDeviceFolderCopiesNothing) {
    const QString file = Source(QStringLiteral("a.jpg"));
    ASSERT_TRUE(WriteFile(file, "a"));
    ASSERT_TRUE(CopyFilesToClipboard(false, {file}));
    std::mutex lock;
    QStringList lines;
    // The sink may be called from the worker while it runs, hence the lock around lines.
    const TEventLogSink saved = SetEventLogSink([&](const QString& text) {
        std::lock_guard guard(lock);
        lines << text;
    });

    Paste(QStringLiteral("Devices\\Camera\\DCIM"));

    // The sink holds references to lock and lines, so it has to be replaced before they go out of
    // scope.
    SetEventLogSink(saved);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("Devices\\Camera\\DCIM")));
    EXPECT_TRUE(QDir(Target()).isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ExplorerPastePIDLsThread, NothingOnTheClipboardPastesNothing) {
    // Text carries no file list, yet Paste still waits for the thread to be destroyed, so it must
    // also end by itself with nothing to do.
    QGuiApplication::clipboard()->setText(QStringLiteral("not files"));
    Paste(Target());
    EXPECT_TRUE(QDir(Target()).isEmpty());
}

} // namespace
