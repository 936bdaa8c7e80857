/*
 * Runs the updater's tasks on the store's own thread and checks what they leave in the collection,
 * in the announcements and in the error list. A test queues a task, serves GUI events until the
 * store's state shows the expected text, and only then reads the records. The thread's reports are
 * the only signal between the two, so each wait clears the text it has seen. Closing the
 * application and switching the process's own store change state of the whole process, so those
 * two cases run in child processes that answer with an exit code.
 */
#include "UpdaterTestSupport.h"
#include "uDBCollectionManager.h"
#include "uDBManager.h"
#include "uDBThreadManager.h"
#include "uRuntime.h"
#include "uSyncFiles.h"

#include <QFile>

#include <atomic>

namespace {

constexpr TDatabaseTaskKind RemoveKind = TDatabaseTaskKind::Remove;

// The updater announcements (cfName and cfFullRecord) seen on the GUI thread, with their thumbnails.
class TAnnouncements : public QObject {
public:
    TAnnouncements() { CollectionEvents().Subscribe(this, Handler()); }
    ~TAnnouncements() override { CollectionEvents().Unsubscribe(this, Handler()); }
    // Events without both fields come from other changes and are left out. A missing or
    // undecodable JPEG leaves the image null, so the entry is still recorded, with Thumbnail
    // false.
    void Changed(QObject*, int id, const TChangedFields& fields, const TEventValues& values) {
        if (!fields.Contains(cfName) || !fields.Contains(cfFullRecord))
            return;
        EXPECT_TRUE(IsMainThread());
        EXPECT_EQ(values.NewName, values.FileName);
        QImage thumbnail;
        if (values.JPEGImage)
            thumbnail.loadFromData(values.JPEGImage->Bytes(), "JPEG");
        Seen.append({id, values.NewName, !thumbnail.isNull()});
    }
    struct TSeen {
        int ID;
        QString NewName;
        bool Thumbnail;
    };
    QList<TSeen> Seen;

private:
    // Subscribing and unsubscribing each build a handler here, so both name the same object and
    // method.
    TDBEventHandler Handler() { return TDBEventHandler(this, &TAnnouncements::Changed); }
};

class UpdaterThread : public TUpdaterTest {
protected:
    void SetUp() override {
        TUpdaterTest::SetUp();
        FStore = std::make_unique<TUpdaterStorage>(FContext, true);
    }
    void TearDown() override {
        FStore.reset();
        TUpdaterTest::TearDown();
    }
    // Waits, serving events, until the thread reported the text with the file.
    bool WaitForReport(const QString& status, const QString& fileName) {
        const QString text = QString(status).replace(QStringLiteral("{0}"), fileName);
        const bool reported = ProcessEventsUntil([&] { return FStore->GetCurrentState() == text; });
        FStore->SetCurrentState(QString());
        return reported;
    }
    bool WaitForAdded(const QString& fileName) {
        return WaitForReport(QStringLiteral("Adding file \"{0}\""), fileName);
    }
    qint64 RecordCount() {
        return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toLongLong();
    }
    // Gives 0 when no record has the path, which the batch test relies on for the unreadable file.
    qint32 RecordOf(const QString& path) {
        return ReadValue(FFile, QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = '%1'").arg(path))
            .toInt();
    }

    std::unique_ptr<TUpdaterStorage> FStore;
};

TEST_F(UpdaterThread, ABatchOfFourAddsThreeAndListsTheUnreadableOne) {
    TAnnouncements announcements;
    QStringList files;
    TDatabaseTaskList batch;
    for (int i = 0; i < 4; ++i) {
        files.append(i == 2 ? Write(QStringLiteral("broken.jpg"))
                            : WriteJpeg(QStringLiteral("p%1.jpg").arg(i), Noise(320, 240, i + 1)));
        batch.push_back(Add(files.last()));
    }
    // The four tasks are handed over as one block, so the running thread cannot take the first
    // before the others are queued.
    FStore->AddTasks(std::move(batch), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForAdded(files[0])) << "one batch, reported with its first file";

    EXPECT_EQ(RecordCount(), 3);
    EXPECT_EQ(RecordOf(files[2]), 0);
    EXPECT_EQ(WithoutErrorFiles(*FStore, files), (QStringList{files[0], files[1], files[3]}));
    ASSERT_EQ(announcements.Seen.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The unreadable file at index 2 has no announcement, so the third one belongs to index 3.
        const QString& file = files[i < 2 ? i : 3];
        EXPECT_EQ(announcements.Seen[i].NewName, file);
        EXPECT_EQ(announcements.Seen[i].ID, RecordOf(file));
        EXPECT_TRUE(announcements.Seen[i].Thumbnail) << i;
        EXPECT_FALSE(Column(RecordOf(file), QStringLiteral("StrTh")).toByteArray().isEmpty());
    }
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// The same picture content leads to three results, depending on whether the recorded file still
// exists and whether the new path is the recorded one. The steps build on each other: the record
// made first is the one that is taken over, kept and finally marked.
TEST_F(UpdaterThread, SamePictureIsMergedKeptOrAddedAsDuplicate) {
    const QImage picture = Noise(320, 240, 7);
    const QString old = WriteJpeg(QStringLiteral("old.jpg"), picture);
    FStore->AddFileByName(old, UpdaterPriorityLast);
    ASSERT_TRUE(WaitForAdded(old));
    const qint32 id = RecordOf(old);
    ASSERT_GT(id, 0);

    // The record's file vanished: the record takes the new file over.
    const QString moved = Path(QStringLiteral("moved.jpg"));
    ASSERT_TRUE(QFile::rename(old, moved));
    // Listening starts after the first add, so the one announcement seen is that of the record
    // being taken over.
    TAnnouncements announcements;
    FStore->AddFileByName(moved, UpdaterPriorityLast);
    ASSERT_TRUE(WaitForAdded(moved));
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(RecordOf(moved), id);
    ASSERT_EQ(announcements.Seen.size(), 1);
    EXPECT_EQ(announcements.Seen[0].ID, id);

    // Already recorded under its own name: the record stays.
    FStore->AddFileByName(moved, UpdaterPriorityLast);
    ASSERT_TRUE(WaitForAdded(moved));
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(RecordOf(moved), id);
    EXPECT_EQ(Column(id, QStringLiteral("Attr")).toInt(), 0);

    // A second copy is a record of its own, and the first becomes a duplicate.
    const QString copy = Path(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(QFile::copy(moved, copy));
    FStore->AddFileByName(copy, UpdaterPriorityLast);
    ASSERT_TRUE(WaitForAdded(copy));
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_GT(RecordOf(copy), id);
    // The attribute 2 goes to the older record, while the copy gets a new and higher ID.
    EXPECT_EQ(Column(id, QStringLiteral("Attr")).toInt(), 2);
}

TEST_F(UpdaterThread, UpdateRemovalFolderRemovalAndAttributeTasksChangeTheirRecords) {
    const QString updated = WriteJpeg(QStringLiteral("u.jpg"), Noise(320, 240, 3));
    const qint32 updatedID = Record(updated);
    // The task is given ID 0, and the record made for this path is still the one updated: its
    // width becomes that of the 320 pixel picture.
    FStore->AddTask(std::make_unique<TUpdateTask>(FContext, updated, 0), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Updating item \"{0}\""), updated));
    EXPECT_EQ(Column(updatedID, QStringLiteral("Width")).toInt(), 320);

    const QString removed = Path(QStringLiteral("gone.jpg"));
    const qint32 removedID = Record(removed);
    FStore->AddTask(Remove(removed), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Deleting file \"{0}\""), removed));
    // The record is not deleted but stays with the attribute 4. The file was never written, so a
    // removal does not need it to exist.
    EXPECT_EQ(Column(removedID, QStringLiteral("Attr")).toInt(), 4);

    const QString folder = Path(QStringLiteral("Trip"));
    const qint32 inFolder = Record(folder + QStringLiteral("/a.jpg"));
    const qint32 below = Record(folder + QStringLiteral("/Day 1/b.jpg"));
    FStore->AddTask(std::make_unique<TRemoveDirectoryTask>(FContext, folder), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Deleting directory \"{0}\""), folder));
    EXPECT_EQ(Column(inFolder, QStringLiteral("Attr")).toInt(), 4);
    // The record in "Day 1" keeps its attribute 0 although its path begins with the removed
    // folder's.
    EXPECT_EQ(Column(below, QStringLiteral("Attr")).toInt(), 0) << "only the folder's own files";

    TMediaItem item;
    item.ID = updatedID;
    item.FileName = updated;
    FStore->MarkFileMissing(item);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Updating attributes for \"{0}\""), updated));
    EXPECT_EQ(Column(updatedID, QStringLiteral("Attr")).toInt(), 1);
    FStore->MarkFileFound(item);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Updating attributes for \"{0}\""), updated));
    EXPECT_EQ(Column(updatedID, QStringLiteral("Attr")).toInt(), 0);
    // A file is marked missing once it is gone: the mark is not dropped as vanished.
    TMediaItem gone;
    gone.ID = removedID;
    gone.FileName = removed;
    FStore->MarkFileMissing(gone);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Updating attributes for \"{0}\""), removed));
    // The attribute is replaced, not combined: the record had 4 from its removal and now has 1.
    EXPECT_EQ(Column(removedID, QStringLiteral("Attr")).toInt(), 1);

    // A file that cannot be read again goes to the error list.
    ASSERT_TRUE(WriteBytes(updated, "no picture"));
    FStore->AddTask(std::make_unique<TUpdateTask>(FContext, updated, updatedID), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Updating item \"{0}\""), updated));
    EXPECT_TRUE(WithoutErrorFiles(*FStore, {updated}).isEmpty());
}

// Raises from its execution; its file names nothing.
class TRaisingTask : public TRemoveTask {
public:
    using TRemoveTask::TRemoveTask;
    void Execute(IUpdaterErrorList&) override { throw Exception(QStringLiteral("task failed")); }
};

// The failing task is queued first, so the removal behind it can be carried out only if the thread
// outlives the exception. The count of 0 shows that the failed task is not queued again.
TEST_F(UpdaterThread, ATaskThatRaisesDoesNotStopTheThread) {
    FStore->AddTask(std::make_unique<TRaisingTask>(FContext, QStringLiteral("/raises")), UpdaterPriorityLast);
    const QString removed = Path(QStringLiteral("after.jpg"));
    const qint32 id = Record(removed);
    FStore->AddTask(Remove(removed), UpdaterPriorityLast);
    ASSERT_TRUE(WaitForReport(QStringLiteral("Deleting file \"{0}\""), removed));
    EXPECT_EQ(Column(id, QStringLiteral("Attr")).toInt(), 4);
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// Sets the closing flag while it runs and counts its runs.
class TClosingTask : public TRemoveTask {
public:
    TClosingTask(std::shared_ptr<IDBContext> context, const QString& fileName, std::atomic<int>& runs)
        : TRemoveTask(std::move(context), fileName), FRuns(runs) {}
    // The flag is set from inside a running task, so the thread has to notice it before it takes
    // the next one.
    void Execute(IUpdaterErrorList&) override {
        ++FRuns;
        SetApplicationClosing();
    }

private:
    // Refers to a counter owned by the caller, which must outlive the store and its tasks. It is
    // atomic because the updater thread raises it and the GUI thread reads it.
    std::atomic<int>& FRuns;
};

// Closing cannot be undone, so each of these runs in a process of its own: 0 when all went well.
int RunUntilClosing(const std::shared_ptr<IDBContext>& context, const QString& collection) {
    // Declared before the store so that it is destroyed after it; the tasks left in the queue
    // still refer to it.
    std::atomic<int> runs{0};
    // The fixture's store let its thread go; it is deleted once the GUI thread gets to it.
    if (!ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }))
        return 5;
    const int threadsBefore = DBThreadManager().ThreadCount();
    TUpdaterStorage store(context, true);
    // Added before any task, so the path is already listed when the first task sets the closing
    // flag and the thread saves the list on its way out.
    store.AddErrorFile(QStringLiteral("/failed.jpg"));
    for (int i = 0; i < 5; ++i)
        store.AddTask(std::make_unique<TClosingTask>(context, QStringLiteral("/c%1").arg(i), runs),
                      UpdaterPriorityLast);
    if (!ProcessEventsUntil([threadsBefore] { return DBThreadManager().ThreadCount() == threadsBefore; }))
        return 1;
    // The first of the five tasks sets the flag, so exactly one run and four waiting tasks are
    // expected. A second run would mean that the thread went on after closing.
    if (runs != 1 || store.TaskCount() != 4)
        return 2;
    QFile saved(GetErrorsCacheFileName(collection));
    if (!saved.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray bytes = saved.readAll();
    if (bytes != "/failed.jpg\n")
        return 4;
    return 0;
}

TEST_F(UpdaterThread, ClosingEndsTheThreadWithinOneTaskAndSavesTheErrorList) {
    // The fixture's store has a thread of its own, which would disturb the thread count and, in
    // the switch test, work beside the process's store.
    FStore.reset();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew and runs this test up to the
    // EXPECT_EXIT, instead of going on from a fork of a process with running threads. The previous
    // style is put back afterwards for other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running static destructors or exit handlers, so the exit code
    // is just the step that failed, or 0.
    EXPECT_EXIT(std::_Exit(RunUntilClosing(FContext, FFile)), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// The process's own store follows the switch of the current collection.
int RunCollectionSwitch(const QString& fileA, const QString& fileB, const QString& heldA,
                        const QString& heldB) {
    QFile writerA(heldA);
    QFile writerB(heldB);
    // Files still being written stay queued, so the running thread leaves them alone.
    if (!writerA.open(QIODevice::Append) || !writerB.open(QIODevice::Append))
        return 1;
    if (!DBManagerInstance().SelectDB(nullptr, fileA))
        return 2;
    // The store is first asked for after the collection is selected, and its context must then be
    // that of the current collection.
    const auto contextA = DBManagerInstance().DBContext();
    const auto contextB = std::make_shared<TDBContext>(fileB);
    TUpdaterStorage& store = GetUpdaterStorage();
    if (ExistingUpdaterStorage() != &store || store.Context() != contextA)
        return 3;
    store.AddTask(std::make_unique<TAddTask>(contextA, heldA), UpdaterPriorityLast);
    // This task belongs to a collection that is not yet current. Its context is made here and is
    // not the one that selecting fileB gives, so it survives the switch only if collections are
    // compared by file.
    store.AddTask(std::make_unique<TAddTask>(contextB, heldB), UpdaterPriorityLast);
    store.AddErrorFile(QStringLiteral("/a/failed.jpg"));

    const auto manager = CreateDBCollectionManager();
    if (!DBManagerInstance().SelectDB(nullptr, fileB))
        return 4;
    manager->CollectionSwitched();
    // The switch drops the task of the first collection, keeps that of the second and moves the
    // store to the new context.
    if (store.TaskCount() != 1 || !store.HasFileInQueue(heldB) ||
        store.Context() != DBManagerInstance().DBContext())
        return 5;
    store.AddErrorFile(QStringLiteral("/b/failed.jpg"));

    if (!DBManagerInstance().SelectDB(nullptr, fileA))
        return 6;
    manager->CollectionSwitched();
    // Going back drops the remaining task, since it belongs to the second collection. The first
    // one's task does not return: queued tasks, unlike error lists, are not saved.
    if (store.TaskCount() != 0)
        return 7;
    QStringList files{"/a/failed.jpg", "/b/failed.jpg"};
    QList<qint64> sizes{1, 2};
    store.SkipErrorFiles(files, sizes);
    // The first collection's error list was saved on leaving it and loaded again on return, so its
    // path is filtered out. The path added under the second collection is not in it, and must be
    // found in that collection's own file instead.
    if (files != QStringList{"/b/failed.jpg"})
        return 8;
    QFile savedB(GetErrorsCacheFileName(fileB));
    if (!savedB.open(QIODevice::ReadOnly) || savedB.readAll() != "/b/failed.jpg\n")
        return 9;
    return 0;
}

TEST_F(UpdaterThread, CollectionSwitchKeepsOnlyTheNewCollectionsTasksAndEachErrorList) {
    FStore.reset();
    const QString other = Path(QStringLiteral("Other.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(other));
    // The files must exist, because an add task for a vanished file is dropped; the child then
    // holds both open so that they stay queued.
    const QString heldA = Write(QStringLiteral("a.jpg"));
    const QString heldB = Write(QStringLiteral("b.jpg"));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RunCollectionSwitch(FFile, other, heldA, heldB)), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
