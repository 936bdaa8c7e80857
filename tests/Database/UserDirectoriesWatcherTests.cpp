/*
 * Checks which database tasks the watcher queues when real files and folders change below Root.
 * The fixture builds the watcher on the store but does not start it; tests of live changes call
 * StartAndWait, which begins with an empty queue, then make a change and wait for it. Pictures and
 * folders are reported by separate watches that keep no order between them, so Settle and
 * SettleFolders each act as a barrier for their own watch. Other tests hand batches straight to
 * DirectoryChanged or start a full run.
 */
#include "SyncTestSupport.h"
#include "uLockFiles.h"
#include "uManagerObjects.h"
#include "uUserDirectoriesWatcher.h"

namespace {

class UserDirectoriesWatcher : public TSyncTest {
protected:
    void SetUp() override {
        TSyncTest::SetUp();
        FWatcher = std::make_unique<TUserDirectoriesWatcher>(FContext, FStore.get());
    }
    // The watcher goes first because it was given a raw pointer to the store. Its threads end on
    // their own time, so events are processed until none is left, before the base class tears down
    // what they work with.
    void TearDown() override {
        FWatcher.reset();
        EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
        TSyncTest::TearDown();
    }
    // Starts the watches and waits until both report: a picture and a folder, made until seen.
    void StartAndWait() {
        // The watches come into place some time after this call, and a change made too early would
        // go unseen. The picture and the folder are therefore made and removed again on every poll
        // instead of once.
        FWatcher->StartWatch();
        const QString picture = Root + QStringLiteral("ready.jpg");
        const QString folder = Root + QStringLiteral("ready");
        ASSERT_TRUE(ProcessEventsUntil([&] {
            Touch(picture);
            QFile::remove(picture);
            QDir().mkdir(folder);
            QDir().rmdir(folder);
            return FStore->HasFileInQueue(picture) && FStore->HasFileInQueue(folder);
        }));
        // Let the last round's records of both watches arrive, then start from an empty queue.
        Touch(Root + QStringLiteral("flush.jpg"));
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return FStore->HasFileInQueue(Root + QStringLiteral("flush.jpg")); }));
        // The flush picture proves only that the file watch has caught up; late folder records
        // need their own marker, or they would land in the queue after it is cleared.
        SettleFolders();
        FStore->ClearTasks(nullptr);
    }
    // Writes a marker picture and waits for its add task, so that everything before it has arrived.
    void Settle() {
        // The counter gives each marker a new path, so the wait cannot be satisfied by the task of
        // an earlier marker. It is raised before use: the first marker is settle1.jpg.
        const QString marker = Root + QStringLiteral("settle%1.jpg").arg(++FSettles);
        Touch(marker);
        ASSERT_TRUE(ProcessEventsUntil([&] { return FStore->HasFileInQueue(marker); }));
    }
    // The same through the folder watch, which reports on its own: a marker folder made and
    // removed, waited for until its removal is queued.
    void SettleFolders() {
        const QString marker = Root + QStringLiteral("settled%1").arg(++FFolderSettles);
        ASSERT_TRUE(QDir().mkdir(marker));
        ASSERT_TRUE(QDir().rmdir(marker));
        ASSERT_TRUE(ProcessEventsUntil([&] { return FStore->HasFileInQueue(marker); }));
    }
    // Taken out of the store: only tasks whose file (still) exists, but removals always.
    QStringList Queued(TDatabaseTaskKind kind) {
        // Reading takes the tasks out of the store, so they are collected per kind in Seen. A
        // second call for the same kind returns the earlier tasks too, not just the new ones.
        Seen[kind] += Take(*FStore, kind);
        return Seen[kind];
    }

    std::unique_ptr<TUserDirectoriesWatcher> FWatcher;
    std::map<TDatabaseTaskKind, QStringList> Seen;
    int FSettles = 0;
    int FFolderSettles = 0;
};

TEST_F(UserDirectoriesWatcher, IsListedWhileAliveUnderItsIdentifier) {
    EXPECT_TRUE(GOM().IsObj(FWatcher.get()));
    EXPECT_EQ(TUserDirectoriesWatcher::ClassID(),
              StringToGUID(QStringLiteral("{ED4EF3E3-43A6-4D86-A40D-52AA1DFAD299}")));
    // The address is kept only for the lookup and is not dereferenced after the object is gone.
    const void* address = FWatcher.get();
    FWatcher.reset();
    EXPECT_FALSE(GOM().IsObj(address));
}

TEST_F(UserDirectoriesWatcher, ARenamedPictureQueuesAnAddOfTheNewName) {
    // Made before the watches start, so that its own creation leaves no add task in the queue the
    // test examines.
    Touch(Root + QStringLiteral("a.jpg"));
    StartAndWait();
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("a.jpg"), Root + QStringLiteral("b.jpg")));
    Settle();
    EXPECT_TRUE(Queued(TDatabaseTaskKind::Add).contains(Root + QStringLiteral("b.jpg")));
    EXPECT_TRUE(Queued(TDatabaseTaskKind::Remove).isEmpty());
}

TEST_F(UserDirectoriesWatcher, APictureRenamedToAnotherKindOfNameQueuesItsRemoval) {
    Touch(Root + QStringLiteral("a.jpg"));
    StartAndWait();
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("a.jpg"), Root + QStringLiteral("a.txt")));
    Settle();
    EXPECT_EQ(Queued(TDatabaseTaskKind::Remove), QStringList{Root + QStringLiteral("a.jpg")});
    EXPECT_FALSE(Queued(TDatabaseTaskKind::Add).contains(Root + QStringLiteral("a.txt")));
}

TEST_F(UserDirectoriesWatcher, DeletingASubfolderQueuesOneFolderRemovalUnlessSuppressedOnce) {
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("sub")));
    StartAndWait();
    FWatcher->SuppressEvents(Root + QStringLiteral("sub"), 2);
    FWatcher->SuppressEvents(Root + QStringLiteral("sub"), 2); // an equal entry is not added twice
    ASSERT_TRUE(QDir().rmdir(Root + QStringLiteral("sub")));
    SettleFolders();
    EXPECT_FALSE(FStore->HasFileInQueue(Root + QStringLiteral("sub")));
    // The suppression is used up.
    ASSERT_TRUE(QDir().mkdir(Root + QStringLiteral("sub")));
    ASSERT_TRUE(QDir().rmdir(Root + QStringLiteral("sub")));
    SettleFolders();
    // Only the second removal may show up. The path is counted instead of comparing the whole
    // list, because the marker folders of SettleFolders are removed as well.
    EXPECT_EQ(Queued(TDatabaseTaskKind::RemoveDirectory).count(Root + QStringLiteral("sub")), 1);
}

TEST_F(UserDirectoriesWatcher, ResumeEventsDropsThePathsSuppression) {
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("sub")));
    StartAndWait();
    // Suppressed with a trailing slash and resumed without one: both spellings must mean the same
    // folder.
    FWatcher->SuppressEvents(Root + QStringLiteral("sub/"), 2);
    FWatcher->ResumeEvents(Root + QStringLiteral("sub"));
    ASSERT_TRUE(QDir().rmdir(Root + QStringLiteral("sub")));
    EXPECT_TRUE(ProcessEventsUntil([&] { return FStore->HasFileInQueue(Root + QStringLiteral("sub")); }));
}

TEST_F(UserDirectoriesWatcher, ALockedFilesChangeQueuesNoUpdateItsRemovalARemoval) {
    const QString path = Root + QStringLiteral("locked.jpg");
    Touch(path);
    StartAndWait();
    const auto lock = TLockFiles::Instance().AddLockedFile(path, 60000);
    Touch(path, "changed");
    Settle();
    // An empty list proves something only after Settle: the marker's task has arrived, so an
    // update for the earlier change would have been here too.
    EXPECT_TRUE(Queued(TDatabaseTaskKind::Update).isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    Settle();
    EXPECT_EQ(Queued(TDatabaseTaskKind::Remove), QStringList{path});
    TLockFiles::Instance().RemoveLockedFile(path);
}

TEST_F(UserDirectoriesWatcher, AnUnlockedChangeQueuesAnUpdate) {
    const QString path = Root + QStringLiteral("plain.jpg");
    Touch(path);
    StartAndWait();
    Touch(path, "changed");
    Settle();
    EXPECT_EQ(Queued(TDatabaseTaskKind::Update), QStringList{path});
}

TEST_F(UserDirectoriesWatcher, HiddenAndNonPictureFilesAreSkipped) {
    StartAndWait();
    Touch(Root + QStringLiteral(".hidden.jpg"));
    Touch(Root + QStringLiteral("notes.txt"));
    Settle();
    // The one add allowed is Settle's own marker, which also shows that the watch was reporting
    // while the two other files were passed over.
    EXPECT_EQ(Queued(TDatabaseTaskKind::Add), QStringList{Root + QStringLiteral("settle1.jpg")});
}

TEST_F(UserDirectoriesWatcher, ABatchFromBeforeARestartIsDropped) {
    StartAndWait();
    // The batch carries an id other than the watcher's current WatchID, as one from an earlier
    // start would. The count is checked straight after the call, with no events processed in
    // between.
    FWatcher->DirectoryChanged(nullptr, GetGUID(), 2, {{1, QString(), Root + QStringLiteral("stale.jpg")}});
    EXPECT_EQ(FStore->TaskCount(), 0);
    FWatcher->Restart();
    // The new watches report once they are in place.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        Touch(Root + QStringLiteral("after.jpg"));
        return FStore->HasFileInQueue(Root + QStringLiteral("after.jpg"));
    }));
}

TEST_F(UserDirectoriesWatcher, ExecuteWatchesAndStartsAFullRun) {
    // Made before the watches: only the run can find it.
    Touch(Root + QStringLiteral("before.jpg"));
    FWatcher->Execute();
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return FStore->HasFileInQueue(Root + QStringLiteral("before.jpg")); }));
    // Execute returns before the watches are sure to be in place, so the file is touched again on
    // each poll.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        Touch(Root + QStringLiteral("after.jpg"));
        return FStore->HasFileInQueue(Root + QStringLiteral("after.jpg"));
    }));
}

TEST_F(UserDirectoriesWatcher, LostChangesStartOneSingleFolderRunAtATime) {
    // StartWatch is not called in this test, so the tasks counted at the end come from the run and
    // not from live changes.
    Touch(Root + QStringLiteral("lost.jpg"));
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("sub")));
    Touch(Root + QStringLiteral("sub/lost.jpg"));
    // Both watches of the folder lose their changes while the GUI thread is busy.
    FWatcher->DirectoryChanged(nullptr, FWatcher->WatchID(), 2, {{0, QString(), Root}});
    // This batch has the current id and is accepted, but the run started by the first one is still
    // going, so no second run may start.
    FWatcher->DirectoryChanged(nullptr, FWatcher->WatchID(), 1, {{0, QString(), Root}});
    EXPECT_EQ(RunningUpdaterRuns(), 1);
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return FStore->HasFileInQueue(Root + QStringLiteral("lost.jpg")) &&
               FStore->HasFileInQueue(Root + QStringLiteral("sub/lost.jpg")) && RunningUpdaterRuns() == 0;
    }));
    // One task for each of the two pictures: the run went down into the subfolder and queued
    // nothing twice.
    EXPECT_EQ(FStore->TaskCount(), 2);
}

TEST_F(UserDirectoriesWatcher, AFolderRenamedInsideTheTreeIsScannedUnderItsNewName) {
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("before")));
    Touch(Root + QStringLiteral("before/x.jpg"));
    StartAndWait();
    // Only the folder's name changes and the picture inside is left alone, so its new path has to
    // be found by looking into the renamed folder.
    ASSERT_TRUE(QDir().rename(Root + QStringLiteral("before"), Root + QStringLiteral("after")));
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return FStore->HasFileInQueue(Root + QStringLiteral("after/x.jpg")); }));
    EXPECT_FALSE(FStore->HasFileInQueue(Root + QStringLiteral("before"))) << "a rename removes no folder";
}

} // namespace
