/*
 * Runs the encrypting worker on real files and checks what it leaves behind: file contents, busy
 * marks, change events, message boxes and folder notices. The fixture replaces the progress
 * window, the tick source and the password question with controllable ones. Run then starts the
 * worker and serves GUI events until the progress window is released, and only after that do the
 * tests compare. Files are often sealed beforehand with the same password that Run hands to the
 * worker.
 */
#include "../Database/RecordTestSupport.h"
#include "FormsTestSupport.h"
#include "uCryptCollectionItems.h"
#include "uCryptingImagesThread.h"
#include "uDirectoryWatcher.h"
#include "uProcessedFiles.h"
#include "uSessionPasswords.h"
#include "uWindowInterfaces.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString Password = QStringLiteral("worker");

// A file that can't be opened reads as empty, so a comparison with its earlier, non-empty content
// fails instead of raising an error.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that never repeat within a chunk.
QByteArray Filler(qsizetype count, quint32 seed) {
    // The loop below writes every byte, so filling the array first would be wasted work.
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 2^32, which keeps the sequence repeatable. The byte is
        // taken from bits 16 to 23 because the lowest bits of such a generator repeat after few
        // steps. Seed 30 gives the state 3040698623 and from it the first byte 61.
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// The worker's progress window: closed once the operation position reached CloseAt.
class TWorkerProgress : public IActionProgress {
public:
    void SetOneOperation(bool) override {}
    void SetXPosition(qint64 value) override { XPositions.append(value); }
    void SetMaxPosCurrentOperation(qint64 value) override { Maximum = value; }
    void SetOperationCount(qint64 value) override { Count = value; }
    void SetOperationPosition(qint64 value) override { Position = value; }
    void SetCanClosedByUser(bool value) override { ClosableByUser = value; }
    void DoFormShow() override { Shown = true; }
    // Zero in CloseAt keeps the window open for good. With CloseAt at 2, positions 0 and 1 leave
    // it open, and 2 or anything later reports it closed, even if a position is skipped.
    bool Closed() const override { return CloseAt > 0 && Position >= CloseAt; }
    void Release() override { Released = true; }

    QList<qint64> XPositions;
    qint64 Maximum = 0;
    qint64 Count = 0;
    std::atomic<qint64> Position{0};
    qint64 CloseAt = 0;
    bool ClosableByUser = false;
    bool Shown = false;
    // Atomic because Run polls it while the worker is still going. It stays true after a run, so a
    // second Run in the same test needs it set back first.
    std::atomic<bool> Released{false};
};

// Answers the worker's password question with a fixed text.
class TAnsweringPasswordForm : public TTestForm, public IRequestPasswordForm {
public:
    // Static, since the registry creates the form. SetUp empties it, and an empty answer counts as
    // a cancel, so tests cancel unless they set a text.
    static inline QString Answer;
    static inline QStringList Asked;
    QString ForImage(const QString& fileName) override {
        Asked << fileName;
        return Answer;
    }
    QString ForImageEx(const QString&, bool&) override { return {}; }
    QString ForBlob(const QByteArray&, const QString&) override { return {}; }
    QString ForFileWithHash(const QString&, quint32) override { return {}; }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return {}; }
    void InterfaceDestroyed() override { deleteLater(); }
};

// A window watching folders: what the broadcasts told it.
class TWatchingForm : public TTestForm, public IDirectoryWatcher {
public:
    // Keeps copies, as the array belongs to the caller. IDs and Changes grow together, so the same
    // index in both describes one notice.
    void DirectoryChanged(TWachDirectoryClass*, const TGUID& watchID, int,
                          const TInfoCallBackDirectoryChangedArray& changes) override {
        IDs.push_back(watchID);
        Changes.push_back(changes);
    }
    void TerminateWatcher(TWachDirectoryClass*, const TGUID&, const QString&) override {}
    std::vector<TGUID> IDs;
    std::vector<TInfoCallBackDirectoryChangedArray> Changes;
};

class CryptingImagesThread : public TRecordFileTest {
protected:
    void SetUp() override {
        TRecordFileTest::SetUp();
        SessionPasswords().ClearSession();
        FProgress = std::make_shared<TWorkerProgress>();
        // Hands out the same progress object each time, which lets the tests read what the worker
        // reported. The lambda holds its own share, so the object lives as long as the factory
        // does. The former factory is kept for TearDown.
        FSavedFactory = SetActionProgressFactory([progress = FProgress](bool) { return progress; });
        // Every progress call finds 100 ms gone, so every one reaches the window.
        FSavedTicks =
            SetCryptTickSource([ticks = std::make_shared<std::atomic<qint64>>(0)] { return *ticks += 100; });
        FRegistry.RegisterFormInterface<IRequestPasswordForm, TAnsweringPasswordForm>();
        TAnsweringPasswordForm::Answer.clear();
        TAnsweringPasswordForm::Asked.clear();
        FOwner.reset(CreateForm<TTestForm>());
    }
    void TearDown() override {
        // The owner window goes while the replaced factory and tick source are still in force;
        // then both are put back for the tests that follow.
        FOwner.reset();
        SetActionProgressFactory(FSavedFactory);
        SetCryptTickSource(FSavedTicks);
        SessionPasswords().ClearSession();
        TRecordFileTest::TearDown();
    }

    // Runs the worker over the items to its end.
    void Run(int action, const QStringList& files, const std::vector<int>& ids) {
        // Files, IDs and Selected are read side by side, so ids needs one entry per file. An ID of
        // 0 marks a file without a record.
        TCryptImageThreadOptions options;
        options.Files = files;
        options.IDs = ids;
        options.Selected.assign(ids.size(), true);
        options.Password = Password;
        options.Action = action;
        TCryptingImagesThread::Start(FOwner.get(), options, FContext, FRegistry);
        // Start returns while the worker is still busy, and the worker may need the GUI thread, so
        // this waits by serving events rather than by blocking.
        EXPECT_TRUE(ProcessEventsUntil([&] { return FProgress->Released.load(); }));
        // Objects given up with deleteLater may stay queued when no outer event loop is running,
        // so their deletion is forced here, before the test looks at the results.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<TWorkerProgress> FProgress;
    TActionProgressFactory FSavedFactory;
    // The source in force before SetUp. Its replacement keeps the counter behind a shared pointer
    // because an atomic can't be copied, while the stored function has to be.
    TCryptTickSource FSavedTicks;
    TFormInterfaces FRegistry;
    std::unique_ptr<TTestForm> FOwner;
    TEventRecorder FEvents;
};

TEST_F(CryptingImagesThread, ThreeItemsOfWhichOneIsEncryptedShowNoErrorAndChangeTwo) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    QStringList files;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        files << WriteJpeg(QStringLiteral("p%1.jpg").arg(i), Noise(40, 30, i));
        ids.push_back(Record(files.last(), {{QStringLiteral("Thum"), Jpeg(Noise(8, 6, i))}}));
    }
    // The middle file is sealed before the run, so the worker meets one item that is already in
    // the wanted state.
    ASSERT_EQ(CryptGraphicFileV3(files[1], Password, 0), CryptResultOk);
    const QByteArray before[] = {ReadFile(files[0]), ReadFile(files[1]), ReadFile(files[2])};
    Run(ActionEncryptImages, files, ids);
    EXPECT_TRUE(boxes->Requests().empty());
    EXPECT_TRUE(FProgress->Shown && FProgress->ClosableByUser);
    EXPECT_EQ(FProgress->Count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsEncryptedFile(files[i])) << i;
        // The contents must differ for items 0 and 2 and be the same for item 1, which rules out a
        // second encryption on top of the first.
        EXPECT_EQ(ReadFile(files[i]) != before[i], i != 1) << i;
        EXPECT_FALSE(ProcessedFilesCollection().Contains(files[i])) << i;
    }
    // The lists first learn the files are busy, then each item's state.
    ASSERT_FALSE(FEvents.Events.empty());
    EXPECT_EQ(FEvents.Events.front().Fields, TChangedFields{cfRefreshLists});
    // Comparing the whole list checks the order and the count as well: one event for each item, in
    // the order of the files.
    std::vector<std::pair<int, bool>> items;
    for (const auto& event : FEvents.Events)
        if (event.Fields == TChangedFields{cfEncryption})
            items.emplace_back(event.ID, event.Values.IsEncrypted);
    EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{{ids[0], true}, {ids[1], false}, {ids[2], true}}));
}

TEST_F(CryptingImagesThread, ClosingTheProgressDuringTheSecondOfFiveStopsThereAndReleasesTheRestOnce) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    QStringList files;
    QList<QByteArray> before;
    for (int i = 0; i < 5; ++i) {
        files << Path(QStringLiteral("video%1.dat").arg(i));
        before << Filler(200000, 30 + i);
        ASSERT_TRUE(WriteBytes(files.last(), before.last()));
        // Another job holds each file too: a second release would drop it.
        ProcessedFilesCollection().AddFile(files.last());
    }
    // The window counts as closed from the moment the second file becomes the current operation.
    FProgress->CloseAt = 2;
    Run(ActionEncryptImages, files, {0, 0, 0, 0, 0});
    EXPECT_TRUE(IsEncryptedFile(files[0]));
    // The second file was already under way when the stop came, so it must keep its old bytes and
    // leave no temporary file, just like the three that were never begun.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(ReadFile(files[i]), before[i]) << i;
        EXPECT_FALSE(QFile::exists(files[i] + QStringLiteral(".tmp"))) << i;
    }
    // Follow one file's holds: the test adds one, the worker a second, and one release leaves one,
    // so the file is still listed. Removing the test's hold must then clear it. A double release
    // would fail the first check, a forgotten one the last.
    for (const QString& file : files) {
        EXPECT_TRUE(ProcessedFilesCollection().Contains(file)) << file.toStdString();
        ProcessedFilesCollection().RemoveFile(file);
        EXPECT_FALSE(ProcessedFilesCollection().Contains(file)) << file.toStdString();
    }
    // The position stayed at 2, so the third file was never started.
    EXPECT_EQ(FProgress->Position, 2);
    EXPECT_GT(FProgress->Maximum, 0);
    // The stopped file reports its result.
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Content, CryptResultToText(CryptResultStopped));
    // Items without record are announced by name.
    int named = 0;
    for (const auto& event : FEvents.Events)
        if (event.Fields == TChangedFields({cfName, cfEncryption})) {
            EXPECT_EQ(event.Values.FileName, files[named]);
            EXPECT_EQ(event.Values.IsEncrypted, named == 0);
            ++named;
        }
    // Only the finished and the stopped file are announced; the remaining three produce no event
    // by name.
    EXPECT_EQ(named, 2);
}

TEST_F(CryptingImagesThread, DecryptingAPlainFileChangesAndShowsNothing) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    const QString file = WriteJpeg(QStringLiteral("plain.jpg"), Noise(40, 30, 1));
    const int id = Record(file);
    const QByteArray before = ReadFile(file);
    Run(ActionDecryptImages, {file}, {id});
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(boxes->Requests().empty());
    EXPECT_TRUE(TAnsweringPasswordForm::Asked.isEmpty());
    // Without this flag the loop would pass just as well if no event had arrived.
    bool reported = false;
    for (const auto& event : FEvents.Events)
        if (event.Fields == TChangedFields{cfEncryption}) {
            EXPECT_FALSE(event.Values.IsEncrypted); // its real state
            reported = true;
        }
    EXPECT_TRUE(reported);
}

TEST_F(CryptingImagesThread, DecryptingAsksForAnUnknownPasswordAndACancelShowsResultZero) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    const QString file = WriteJpeg(QStringLiteral("locked.jpg"), Noise(40, 30, 2));
    ASSERT_EQ(CryptGraphicFileV3(file, Password, 0), CryptResultOk);
    const QByteArray sealed = ReadFile(file);
    // Run passes its password for decrypting too, yet the question is expected: here the password
    // comes from the session or from the user. The cleared answer acts as the cancel.
    Run(ActionDecryptImages, {file}, {0});
    EXPECT_EQ(TAnsweringPasswordForm::Asked, QStringList{file});
    EXPECT_EQ(ReadFile(file), sealed);
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Content, QStringLiteral("Result is undefined!"));
    EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("Error"));
    // With the password known the file is decrypted without asking.
    SessionPasswords().AddForSession(Password);
    // Still true from the first run; left so, the wait in Run would end before the worker had done
    // anything.
    FProgress->Released = false;
    Run(ActionDecryptImages, {file}, {0});
    EXPECT_FALSE(IsEncryptedFile(file));
    // The one entry dates from the first run, so the second put no question.
    EXPECT_EQ(TAnsweringPasswordForm::Asked.size(), 1);
}

TEST_F(CryptingImagesThread, WindowsWatchingFoldersHearOfEveryFile) {
    // The watcher is never handed to the worker. It has to exist before the run and be found as an
    // open window.
    std::unique_ptr<TWatchingForm> watcher(CreateForm<TWatchingForm>());
    const QString file = WriteJpeg(QStringLiteral("w.jpg"), Noise(40, 30, 3));
    Run(ActionEncryptImages, {file}, {0});
    ASSERT_EQ(watcher->Changes.size(), 1u);
    // The ID marks the notice as a broadcast and not as the answer to a watch that the window
    // started itself.
    EXPECT_TRUE(IsBroadcastStateGUID(watcher->IDs[0]));
    ASSERT_EQ(watcher->Changes[0].size(), 1u);
    EXPECT_EQ(watcher->Changes[0][0].Action, 3);
    // Both names are the same because encrypting changes the file in place and does not rename it.
    EXPECT_EQ(watcher->Changes[0][0].OldName, file);
    EXPECT_EQ(watcher->Changes[0][0].NewName, file);
}

} // namespace
