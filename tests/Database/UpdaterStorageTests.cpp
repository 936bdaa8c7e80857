/*
 * Checks the updater's task store as a plain queue: what it accepts, in which order it hands tasks
 * out, and how it keeps its list of failed files. The fixture's store is made without a thread, so
 * a queued task stays until a test takes it and the counts are exact. Most tests add tasks and
 * then drain them by kind with Take; the error list is seen only through SkipErrorFiles, which
 * removes listed files from a given list. Settings and the collection manager are shared state
 * outside the store, and the folder test puts the manager back.
 */
#include "UpdaterTestSupport.h"
#include "uCRC32.h"
#include "uDatabaseDirectories.h"
#include "uFreeImageFormats.h"
#include "uSpecialFolders.h"
#include "uSyncFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class UpdaterStorage : public TUpdaterTest {
protected:
    static void SetUpTestSuite() {
        TUpdaterTest::SetUpTestSuite();
        RegisterFreeImagePictureFormats(); // the RAW extensions
    }
    void SetUp() override {
        TUpdaterTest::SetUp();
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
    }
    // The store holds the fixture's context, so it goes before the base class tears the collection
    // down.
    void TearDown() override {
        FStore.reset();
        TUpdaterTest::TearDown();
    }
    std::unique_ptr<TUpdaterStorage> FStore;
};

TEST_F(UpdaterStorage, DuplicateOfTheSameKindIsFreedAnotherKindForTheFileStays) {
    const QString path = Path(QStringLiteral("a.jpg"));
    // The second add is dropped although it asks for a higher priority, so the count stays 1. An
    // update of the same path is another kind and makes it 2. Of the block that follows, the add
    // is a duplicate and only the removal is new, which makes 3.
    FStore->AddTask(Add(path), UpdaterPriorityLast);
    FStore->AddTask(Add(path), UpdaterPriorityFirst);
    EXPECT_EQ(FStore->TaskCount(), 1);
    FStore->AddTask(std::make_unique<TUpdateTask>(FContext, path, 0), UpdaterPriorityLast);
    EXPECT_EQ(FStore->TaskCount(), 2);
    TDatabaseTaskList block;
    block.push_back(Add(path));
    block.push_back(Remove(path));
    FStore->AddTasks(std::move(block), UpdaterPriorityLast);
    EXPECT_EQ(FStore->TaskCount(), 3) << "the block's duplicate goes, its removal stays";

    EXPECT_TRUE(FStore->HasFileInQueue(path));
    EXPECT_FALSE(FStore->HasFileInQueue(Path(QStringLiteral("A.jpg")))) << "paths compare exactly";
    EXPECT_FALSE(FStore->HasFileInQueue(Path(QStringLiteral("b.jpg"))));
    // Once taken, the file may be queued again.
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Remove), QStringList{path});
    FStore->AddTask(Remove(path), UpdaterPriorityLast);
    EXPECT_EQ(FStore->TaskCount(), 3);
}

// Single tasks put at the front come out in reverse: after a and b are appended, c and then d go
// first, giving d, c, a, b. A block put at the front is inserted as a whole, so e and f stay in
// that order before d. The block g, h is appended in the same way.
TEST_F(UpdaterStorage, PriorityZeroAppendsOneAndTwoGoFirstABlockKeepsItsOrder) {
    FStore->AddTask(Remove(QStringLiteral("/a")), UpdaterPriorityLast);
    FStore->AddTask(Remove(QStringLiteral("/b")), UpdaterPriorityLast);
    FStore->AddTask(Remove(QStringLiteral("/c")), UpdaterPriorityFirst);
    FStore->AddTask(Remove(QStringLiteral("/d")), UpdaterPriorityUser);
    TDatabaseTaskList front;
    front.push_back(Remove(QStringLiteral("/e")));
    front.push_back(Remove(QStringLiteral("/f")));
    FStore->AddTasks(std::move(front), UpdaterPriorityFirst);
    TDatabaseTaskList back;
    back.push_back(Remove(QStringLiteral("/g")));
    back.push_back(Remove(QStringLiteral("/h")));
    FStore->AddTasks(std::move(back), UpdaterPriorityLast);
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Remove),
              QStringList({"/e", "/f", "/d", "/c", "/a", "/b", "/g", "/h"}));
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// The extension filter applies to the two lower priorities; the user's priority goes past it. The
// same RAW file is therefore refused twice and then accepted.
TEST_F(UpdaterStorage, TheUsersRequestQueuesARawFileTheFilterHoldsBack) {
    const QString raw = Path(QStringLiteral("IMG_1.CR2"));
    FStore->AddFileByName(raw, UpdaterPriorityLast);
    FStore->AddFileByName(raw, UpdaterPriorityFirst);
    EXPECT_EQ(FStore->TaskCount(), 0) << "\"AddRawFiles\" is off by default";
    FStore->AddFileByName(raw, UpdaterPriorityUser);
    EXPECT_TRUE(FStore->HasFileInQueue(raw));

    AppSettings().WriteString(QStringLiteral("Updater"), QStringLiteral("SkipExtensions"),
                              QStringLiteral("|.PNG|"));
    FStore->AddFileByName(Path(QStringLiteral("a.png")), UpdaterPriorityLast);
    EXPECT_FALSE(FStore->HasFileInQueue(Path(QStringLiteral("a.png")))) << "the setting is lower-cased";
    AppSettings().WriteBool(QStringLiteral("Updater"), QStringLiteral("AddRawFiles"), true);
    FStore->AddFileByName(Path(QStringLiteral("b.nef")), UpdaterPriorityLast);
    EXPECT_TRUE(FStore->HasFileInQueue(Path(QStringLiteral("b.nef"))));
    // A null item is ignored even at the user's priority. The two tasks counted are the RAW file
    // the user asked for and b.nef, which was let in once the setting was on.
    FStore->AddFile(nullptr, UpdaterPriorityUser);
    EXPECT_EQ(FStore->TaskCount(), 2);

    // Taking checks the disk: neither path was ever written, so both add tasks are dropped and not
    // returned.
    const auto tasks = FStore->TakeTasks(TDatabaseTaskKind::Add, 4);
    ASSERT_EQ(tasks.size(), 0u) << "neither file exists";
}

// The task must not depend on the caller's item, which may change or go before the task is run.
// Clearing the comment afterwards shows that the task has its own copy. Made from a file name
// alone, the task builds an item with Include set, and a null item raises an exception in the
// constructor.
TEST_F(UpdaterStorage, AddTaskKeepsACopyOfItsItemAndRefusesNone) {
    TMediaItem item;
    item.FileName = Path(QStringLiteral("c.jpg"));
    item.Comment = QStringLiteral("kept");
    const TAddTask task(FContext, &item);
    item.Comment.clear();
    EXPECT_EQ(task.Item().Comment, QStringLiteral("kept"));
    EXPECT_EQ(task.FileName(), item.FileName);
    EXPECT_TRUE(TAddTask(FContext, item.FileName).Item().Include);
    try {
        TAddTask none(FContext, static_cast<const TMediaItem*>(nullptr));
        FAIL() << "no task without an item";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't create task for null task!"));
    }
}

struct TCanAddCase {
    const char* Name;
    QString FileName;
    bool AddRawFiles;
    QString SkipExtensions;
    bool Expected;
};

// The skip list is searched for a separator followed by the lower-cased extension. In ".png|.bmp"
// the text "|.bmp" is found but "|.png" is not, so only the second entry takes effect. CanAddFile
// lower-cases the file's extension; the lists here are already in lower case. The RAW switch is a
// separate condition, so a RAW file can be refused without being listed.
TEST(CanAddFile, Table) {
    // The answers for RAW names depend on the registered formats, and this test has no fixture to
    // register them, so it does so itself.
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    const TCanAddCase cases[] = {
        {"plain picture", "/p/a.jpg", false, "", true},
        {"raw while raws are off", "/p/a.cr2", false, "", false},
        {"raw in capitals", "/p/A.NEF", false, "", false},
        {"raw while raws are on", "/p/a.cr2", true, "", true},
        {"raw is not let in by the skip list", "/p/a.cr2", false, "|.png|", false},
        {"listed after a separator", "/p/a.png", false, "|.png|.bmp|", false},
        {"listed first without separator is not skipped", "/p/a.png", false, ".png|.bmp", true},
        {"listed second without separator", "/p/a.bmp", false, ".png|.bmp", false},
        {"extension lower-cased", "/p/A.PNG", false, "|.png|", false},
        {"not listed", "/p/a.jpg", false, "|.png|", true},
        {"no extension", "/p/README", false, "|.png|", true},
        {"dot in a folder only", "/p.png/a", false, "|.png|", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanAddFile(c.FileName, c.AddRawFiles, c.SkipExtensions), c.Expected) << c.Name;
}

// Each kind is taken in its own queue order, however the kinds are mixed. The loop queues 10 adds,
// 10 removals and 4 updates (for i = 0, 3, 6 and 9), 24 in all; taking four adds leaves 20. The
// later takes show that the other tasks kept their places.
TEST_F(UpdaterStorage, TakesTheFirstFourAddTasksAndLeavesTheRestInPlace) {
    QStringList adds;
    for (int i = 0; i < 10; ++i) {
        // The files are really written, because an add task whose file does not exist is dropped
        // when taken.
        adds.append(Write(QStringLiteral("f%1.jpg").arg(i)));
        FStore->AddTask(Add(adds.last()), UpdaterPriorityLast);
        FStore->AddTask(Remove(QStringLiteral("/r%1").arg(i)), UpdaterPriorityLast);
        if (i % 3 == 0)
            FStore->AddTask(std::make_unique<TUpdateTask>(FContext, adds.last(), 0), UpdaterPriorityLast);
    }
    const int queued = FStore->TaskCount();
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 4), adds.mid(0, 4));
    EXPECT_EQ(FStore->TaskCount(), queued - 4);
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Update, 1), QStringList{adds[0]});
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Remove, 2), QStringList({"/r0", "/r1"}));
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), adds.mid(4));
    EXPECT_TRUE(FStore->TakeTasks(TDatabaseTaskKind::RemoveDirectory, 1).empty());
}

// A folder is removed from the collection because it is gone: its task is never dropped as vanished.
TEST_F(UpdaterStorage, AFolderRemovalIsTakenAlthoughTheFolderIsGone) {
    FStore->AddTask(std::make_unique<TRemoveDirectoryTask>(FContext, Path(QStringLiteral("gone"))),
                    UpdaterPriorityLast);
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::RemoveDirectory), QStringList{Path(QStringLiteral("gone"))});
}

// A file still being written is passed over without being lost or blocking the others. Its task
// keeps its place ahead of later ones, so it is the first to be taken once the writer ends.
TEST_F(UpdaterStorage, AFileOpenForWritingWaitsAtTheFrontUntilClosed) {
    const QString held = Write(QStringLiteral("copying.jpg"));
    FStore->AddTask(Add(held), UpdaterPriorityLast);
    QStringList free;
    for (int i = 0; i < 5; ++i) {
        free.append(Write(QStringLiteral("free%1.jpg").arg(i)));
        FStore->AddTask(Add(free.last()), UpdaterPriorityLast);
    }
    TFileWriterProcess writer(held);
    // The writer reports only after its shell has opened the file, so from here on the file is
    // known to be held.
    ASSERT_TRUE(writer.Ready);
    EXPECT_FALSE(Add(held)->IsReady());

    // The take skips the held file and still fills its count of four from the files behind it.
    // Left in the queue are the held file and free4.
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 4), free.mid(0, 4)) << "the take goes on past it";
    EXPECT_EQ(FStore->TaskCount(), 2);
    EXPECT_TRUE(FStore->HasFileInQueue(held));
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 1), QStringList{free[4]}) << "still written";
    EXPECT_TRUE(FStore->TakeTasks(TDatabaseTaskKind::Add, 1).empty());
    // A ready file is queued behind the held one; without it the last part could not tell that the
    // held file comes first.
    FStore->AddTask(Add(free[0]), UpdaterPriorityLast);

    writer.Stop();
    EXPECT_TRUE(Add(held)->IsReady());
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 1), QStringList{held}) << "back at the front";
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{free[0]});
}

TEST_F(UpdaterStorage, AVanishedFileIsDropped) {
    const QString gone = Write(QStringLiteral("gone.jpg"));
    const QString kept = Write(QStringLiteral("kept.jpg"));
    FStore->AddFileByName(gone, UpdaterPriorityLast);
    FStore->AddFileByName(kept, UpdaterPriorityLast);
    ASSERT_TRUE(QFile::remove(gone));
    // One task is asked for and one is returned: the vanished file does not use up the count, and
    // its task is gone from the queue afterwards.
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 1), QStringList{kept});
    EXPECT_EQ(FStore->TaskCount(), 0);
    EXPECT_FALSE(FStore->HasFileInQueue(gone));
}

TEST_F(UpdaterStorage, ClearTasksKeepsTheGivenCollectionsTasksAndEmptiesTheErrorList) {
    const QString otherFile = Path(QStringLiteral("Other.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(otherFile));
    const auto other = std::make_shared<TDBContext>(otherFile);
    FStore->AddTask(Remove(QStringLiteral("/mine")), UpdaterPriorityLast);
    FStore->AddTask(std::make_unique<TRemoveTask>(other, QStringLiteral("/theirs")), UpdaterPriorityLast);
    // The context is another object for the same collection file, so comparing pointers would
    // wrongly drop this task.
    FStore->AddTask(
        std::make_unique<TRemoveTask>(std::make_shared<TDBContext>(FFile), QStringLiteral("/mine2")),
        UpdaterPriorityLast);
    FStore->AddErrorFile(QStringLiteral("/bad.jpg"));

    FStore->ClearTasks(FContext);
    EXPECT_EQ(FStore->TaskCount(), 2) << "a context made anew for the same file is the same collection";
    EXPECT_FALSE(FStore->HasFileInQueue(QStringLiteral("/theirs")));
    // The path comes back from the filter, which means it is no longer in the error list. The list
    // is emptied even when tasks of the given collection are kept.
    EXPECT_EQ(WithoutErrorFiles(*FStore, {"/bad.jpg"}), QStringList{"/bad.jpg"});

    FStore->AddErrorFile(QStringLiteral("/bad.jpg"));
    // With no collection to keep, every task goes, including those of the fixture's own
    // collection.
    FStore->ClearTasks(nullptr);
    EXPECT_EQ(FStore->TaskCount(), 0);
    EXPECT_EQ(WithoutErrorFiles(*FStore, {"/bad.jpg"}), QStringList{"/bad.jpg"});
}

// Each collection has its own saved list, and LoadErrors changes both the list in memory and the
// context that the next SaveErrors writes for. That is why each list is saved before another is
// loaded. Adding the same path twice must leave one line in the saved file, and the accented name
// checks that it is written as UTF-8.
TEST_F(UpdaterStorage, ErrorListsRoundTripPerCollection) {
    const QString otherFile = Path(QStringLiteral("Other.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(otherFile));
    const auto other = std::make_shared<TDBContext>(otherFile);
    const QString mine = QStringLiteral("/p/Été/b.jpg");
    FStore->AddErrorFile(mine);
    FStore->AddErrorFile(QStringLiteral("/p/a.jpg"));
    FStore->AddErrorFile(mine);
    FStore->RemoveErrorFile(QStringLiteral("/p/a.jpg"));
    FStore->AddErrorFile(QStringLiteral("/p/c.jpg"));
    FStore->SaveErrors();
    EXPECT_EQ(WithoutErrorFiles(*FStore, {mine}), QStringList{mine}) << "saving empties the list";

    FStore->LoadErrors(other);
    EXPECT_EQ(FStore->Context(), other);
    FStore->AddErrorFile(QStringLiteral("/q/d.jpg"));
    FStore->SaveErrors();

    FStore->LoadErrors(FContext);
    // Left over are the path that was removed before saving, the one saved for the other
    // collection, and the one that differs only in case, since error paths are compared exactly.
    EXPECT_EQ(WithoutErrorFiles(*FStore, {mine, "/p/a.jpg", "/p/c.jpg", "/q/d.jpg", "/P/C.JPG"}),
              QStringList({"/p/a.jpg", "/q/d.jpg", "/P/C.JPG"}));
    QFile saved(GetErrorsCacheFileName(FFile));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), mine + QStringLiteral("\n/p/c.jpg\n"));
    // The list names the user's files, so neither the group nor others may read it.
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    QStringList files{"/q/d.jpg", "/p/c.jpg", "/x.jpg"};
    QList<qint64> sizes{1, 2, 3};
    // Both lists are changed in place and must stay the same length: removing /p/c.jpg also
    // removes the size 2, so 3 still belongs to /x.jpg.
    FStore->SkipErrorFiles(files, sizes);
    EXPECT_EQ(files, QStringList({"/q/d.jpg", "/x.jpg"}));
    EXPECT_EQ(sizes, QList<qint64>({1, 3})) << "the sizes follow their files";
}

// A failed read must not be taken for an empty list. The context still changes to the new
// collection, while the path added before the load stays listed.
TEST_F(UpdaterStorage, AnUnreadableErrorListLeavesTheListAsItWas) {
    const QString otherFile = Path(QStringLiteral("Unreadable.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(otherFile));
    ASSERT_TRUE(QDir().mkpath(GetErrorsCacheFileName(otherFile))) << "a folder where the list should be";
    FStore->AddErrorFile(QStringLiteral("/kept.jpg"));
    const auto other = std::make_shared<TDBContext>(otherFile);
    FStore->LoadErrors(other);
    EXPECT_EQ(FStore->Context(), other);
    EXPECT_TRUE(WithoutErrorFiles(*FStore, {"/kept.jpg"}).isEmpty());
    FStore->SaveErrors(); // fails on the folder, logged
    EXPECT_TRUE(QFileInfo(GetErrorsCacheFileName(otherFile)).isDir());
}

// The name is the collection's file name followed by the checksum of its full path as a decimal
// number. The file name alone would be the same for collections of one name in different folders.
// A path that differs only in case gives another cache file.
TEST(UpdaterCacheFiles, AreNamedAfterTheCollectionFileAndItsPath) {
    const QString file = QStringLiteral("/home/u/Documents/My Photos.lumoria");
    const QString base = GetAppDataDirectory() + QStringLiteral("/FolderCache/My Photos.lumoria") +
                         QString::number(StringCRC(file));
    EXPECT_EQ(GetFolderCacheFileName(file), base + QStringLiteral(".cache"));
    EXPECT_EQ(GetErrorsCacheFileName(file), base + QStringLiteral(".errors.cache"));
    EXPECT_NE(GetFolderCacheFileName(QStringLiteral("/home/u/Documents/my photos.lumoria")),
              GetFolderCacheFileName(file));
}

// Counts the full runs asked for; everything else does nothing.
class TRecheckCounter : public ICollectionManager {
public:
    QString CurrentCollectionFile() override { return {}; }
    int ActiveRecordCount() override { return 0; }
    void EditCollectionSyncDirectories(const QString&) override {}
    void CheckForBackUp() override {}
    void FreeIdleConnections(const QString&) override {}
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override { return nullptr; }
    void RecheckUserDirectories() override { ++Rechecks; }
    void CollectionSwitched() override {}
    void SubscribeChanges(std::function<void(const TCollectionChange&)>) override {}
    void QueueExifWriteBack(const TCollectionChange&) override {}
    int Rechecks = 0;
};

// A folder inside a synchronised one is already covered, so adding it changes nothing and
// announces nothing. "/p/Photos2/" begins with the text "/p/Photos" but is not inside it, so it
// must be compared by whole folder names. It is saved without its trailing slash, takes its name
// from the last part of the path, and leads to one event and one full run.
TEST_F(UpdaterStorage, AddDirectoryJoinsAFolderOutsideTheSynchronisedOnes) {
    TDatabaseDirectoryList list;
    list.push_back(
        std::make_unique<TDatabaseDirectory>(QStringLiteral("/p/Photos"), 0, QStringLiteral("Photos")));
    SaveDatabaseSyncDirectories(list, FFile);
    const auto counter = std::make_shared<TRecheckCounter>();
    const auto saved = CollectionManager();
    SetCollectionManager(counter);
    TEventRecorder recorder;

    FStore->AddDirectory(QStringLiteral("/p/Photos/2012"));
    EXPECT_TRUE(recorder.Events.empty());
    EXPECT_EQ(counter->Rechecks, 0);

    FStore->AddDirectory(QStringLiteral("/p/Photos2/"));
    // The manager is put back before the assertions, because a failed ASSERT leaves the test at
    // once and would leave the counter in place for later tests.
    SetCollectionManager(saved);
    ReadDatabaseSyncDirectories(list, FFile);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Path, QStringLiteral("/p/Photos"));
    EXPECT_EQ(list[1]->Path, QStringLiteral("/p/Photos2"));
    EXPECT_EQ(list[1]->Name, QStringLiteral("Photos2"));
    EXPECT_EQ(list[1]->SortOrder, 0);
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_TRUE(recorder.Events[0].Fields.Contains(cfCollectionFolders));
    EXPECT_EQ(counter->Rechecks, 1);
}

} // namespace
