/*
 * Watches a real temporary folder and checks the records that reach an owner object. Start
 * launches a thread that sets up the watch on its own time, so StartWatch returns after a marker
 * has been reported. Each test then changes files and runs the event loop until the record it
 * expects arrives. TRecordingOwner sorts what it gets into the marker's records and the ones under
 * test. StopWatch doesn't wait for the thread to end, so TearDown does.
 */
#include "WaitSupport.h"
#include "uDirectoryWatcher.h"
#include "uManagerObjects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An owner that keeps what it is told; listed in GOM while it lives.
class TRecordingOwner : public IDirectoryWatcher {
public:
    TRecordingOwner() { GOM().AddObj(this); }
    ~TRecordingOwner() override { GOM().RemoveObj(this); }

    // One call can bring several changes. The batch's watch ID and mode are stored with each of
    // them, so a test can check a record by itself.
    void DirectoryChanged(TWachDirectoryClass*, const TGUID& watchID, int mode,
                          const TInfoCallBackDirectoryChangedArray& changes) override {
        ++Batches;
        // The readiness marker's late records stay out of what the tests look at.
        for (const TInfoCallback& change : changes)
            (change.NewName.endsWith(QStringLiteral("/.ready")) ? Markers : Changes).push_back({change, watchID, mode});
    }
    void TerminateWatcher(TWachDirectoryClass*, const TGUID& watchID, const QString& folder) override {
        Vanished.push_back({folder, watchID});
    }

    struct TSeen {
        TInfoCallback Change;
        TGUID WatchID;
        int Mode;
    };
    // The name picks the list by the same ending that DirectoryChanged sorts by; if the two
    // differed, the marker would never be found. The actions met here are 1 for added, 2 for
    // removed, 3 for written and 5 for renamed.
    bool Has(int action, const QString& name) const {
        const auto& list = name.endsWith(QStringLiteral("/.ready")) ? Markers : Changes;
        return std::any_of(list.begin(), list.end(), [&](const TSeen& seen) {
            return seen.Change.Action == action && seen.Change.NewName == name;
        });
    }
    int Batches = 0;
    std::vector<TSeen> Changes;
    std::vector<TSeen> Markers;
    std::vector<std::pair<QString, TGUID>> Vanished;
};

class DirectoryWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // The closing slash lets tests append names directly, and the reported names are compared
        // with these full paths.
        Root = FRoot.path() + QStringLiteral("/");
    }
    void TearDown() override {
        Watch.StopWatch();
        // ActiveWatchThreads counts beyond this one object, so a thread left running would upset
        // the next test that waits for zero.
        EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    }
    // A failed ASSERT in here leaves this helper but not the test that called it.
    void StartWatch(int mode, bool subtree = true) {
        Watch.Start(Root, &Owner, &Owner, ID, subtree, mode);
        ASSERT_TRUE(WaitForWatch(Owner, mode));
    }
    // The thread sets its watch after Start returns: a marker, touched until it is reported, proves
    // the watch is in place before the test changes anything.
    bool WaitForWatch(const TRecordingOwner& owner, int mode) {
        const QString marker = Root + QStringLiteral(".ready");
        return ProcessEventsUntil([&] {
            // The folder watch doesn't report files, so its marker is a folder made and removed
            // again in every round. The wait is for the removal, the later of the two.
            if (mode == 1) {
                QDir().mkdir(marker);
                QDir().rmdir(marker);
                return owner.Has(2, marker);
            }
            // Each round opens and truncates the same file, so it can be written again as often as
            // needed; writes made before the watch was set bring no record.
            WriteFile(marker);
            return owner.Has(3, marker);
        });
    }
    static void WriteFile(const QString& path, const QByteArray& data = "x") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Members are destroyed from the last to the first, so Watch goes before the Owner it reports
    // to and before the folder it watches.
    QTemporaryDir FRoot;
    QString Root;
    TRecordingOwner Owner;
    TWachDirectoryClass Watch;
    TGUID ID = GetGUID();
};

TEST_F(DirectoryWatcher, ARenameGivesOneRecordWithBothNames) {
    // Written before the watch starts, so its creation can't add a record to the single one
    // expected below.
    WriteFile(Root + QStringLiteral("a.jpg"));
    StartWatch(2);
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("a.jpg"), Root + QStringLiteral("b.jpg")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Owner.Changes.empty(); }));
    ASSERT_EQ(Owner.Changes.size(), 1u);
    EXPECT_EQ(Owner.Changes[0].Change.Action, 5);
    EXPECT_EQ(Owner.Changes[0].Change.OldName, Root + QStringLiteral("a.jpg"));
    EXPECT_EQ(Owner.Changes[0].Change.NewName, Root + QStringLiteral("b.jpg"));
    EXPECT_EQ(Owner.Changes[0].WatchID, ID);
    EXPECT_EQ(Owner.Changes[0].Mode, 2);
}

TEST_F(DirectoryWatcher, FilesAreAddedWrittenAndRemoved) {
    StartWatch(2);
    const QString file = Root + QStringLiteral("sub.jpg");
    WriteFile(file);
    ASSERT_TRUE(QFile::remove(file));
    // The removal is the last of the three steps; once it has arrived, the earlier records are
    // there for the exact comparison.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(2, file); }));
    std::vector<int> actions;
    for (const auto& seen : Owner.Changes)
        actions.push_back(seen.Change.Action);
    EXPECT_EQ(actions, std::vector<int>({1, 3, 2}));
}

TEST_F(DirectoryWatcher, TheFolderWatchSeesOnlyFolders) {
    StartWatch(1);
    // This comes before the folder changes, so by the time the folder's removal is seen, a record
    // for the file would have shown up too.
    WriteFile(Root + QStringLiteral("file.jpg"));
    const QString folder = Root + QStringLiteral("sub");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QDir().rmdir(folder));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(2, folder); }));
    for (const auto& seen : Owner.Changes)
        EXPECT_EQ(seen.Change.NewName, folder);
}

TEST_F(DirectoryWatcher, FilesWrittenIntoAFreshSubfolderAreAllReported) {
    StartWatch(2);
    const QString folder = Root + QStringLiteral("fresh/");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The files may land before the new folder has a watch of its own, and they must be reported
    // as added all the same.
    for (int i = 0; i < 50; ++i)
        WriteFile(folder + QString::number(i) + QStringLiteral(".jpg"));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (int i = 0; i < 50; ++i)
            if (!Owner.Has(1, folder + QString::number(i) + QStringLiteral(".jpg")))
                return false;
        return true;
    }));
}

TEST_F(DirectoryWatcher, AFolderMovedInReportsWhatItHolds) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + QStringLiteral("/in/deeper")));
    WriteFile(outside.path() + QStringLiteral("/in/deeper/p.jpg"));
    StartWatch(2);
    ASSERT_TRUE(QDir().rename(outside.path() + QStringLiteral("/in"), Root + QStringLiteral("in")));
    // A single rename took place, yet the file two levels down has to be reported as added.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(1, Root + QStringLiteral("in/deeper/p.jpg")); }));
    // The moved-in tree is watched too.
    WriteFile(Root + QStringLiteral("in/deeper/q.jpg"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return Owner.Has(3, Root + QStringLiteral("in/deeper/q.jpg")); }));
}

TEST_F(DirectoryWatcher, ARenamedSubfolderKeepsItsWatchUnderTheNewName) {
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("old/inner")));
    StartWatch(2);
    ASSERT_TRUE(QDir().rename(Root + QStringLiteral("old"), Root + QStringLiteral("new")));
    // The inner folder was not renamed itself, but the path reported for it must follow its
    // parent's new name.
    WriteFile(Root + QStringLiteral("new/inner/x.jpg"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return Owner.Has(3, Root + QStringLiteral("new/inner/x.jpg")); }));
    for (const auto& seen : Owner.Changes)
        EXPECT_FALSE(seen.Change.NewName.contains(QStringLiteral("/old/"))) << seen.Change.NewName.toStdString();
}

TEST_F(DirectoryWatcher, DotFoldersAreNotWatched) {
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral(".hidden")));
    StartWatch(2);
    WriteFile(Root + QStringLiteral(".hidden/x.jpg"));
    WriteFile(Root + QStringLiteral("after.jpg"));
    // after.jpg is written last, so its record marks the point by which one for the hidden file
    // would have come.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(3, Root + QStringLiteral("after.jpg")); }));
    EXPECT_FALSE(Owner.Has(1, Root + QStringLiteral(".hidden/x.jpg")));
}

TEST_F(DirectoryWatcher, UpdateStateIDTagsLaterBatches) {
    StartWatch(2);
    const TGUID next = GetGUID();
    // The running watch takes the new ID without a restart, and its batches carry that ID from
    // then on.
    Watch.UpdateStateID(next);
    WriteFile(Root + QStringLiteral("n.jpg"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(3, Root + QStringLiteral("n.jpg")); }));
    EXPECT_EQ(Owner.Changes.back().WatchID, next);
}

TEST_F(DirectoryWatcher, StopWatchEndsAWaitingThreadAndNothingArrivesAfter) {
    StartWatch(2);
    Watch.StopWatch();
    ASSERT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    WriteFile(Root + QStringLiteral("late.jpg"));
    // Delivers whatever is still queued, so a late batch would be seen by the check below.
    ProcessMessagesAndSync();
    EXPECT_TRUE(Owner.Changes.empty());
}

TEST_F(DirectoryWatcher, DeletingTheWatchedFolderCallsTerminateWatcher) {
    StartWatch(2);
    ASSERT_TRUE(QDir(Root).removeRecursively());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Owner.Vanished.empty(); }));
    // The folder comes back exactly as it was given to Start, closing slash included.
    EXPECT_EQ(Owner.Vanished[0].first, Root);
    EXPECT_EQ(Owner.Vanished[0].second, ID);
    // The thread ends by itself here; TearDown's StopWatch then meets a watch that is already
    // over.
    EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
}

TEST_F(DirectoryWatcher, AFolderThatCannotBeWatchedEndsItsThreadQuietly) {
    // StartWatch would not do here, since its marker could never be reported. A folder missing
    // from the outset ends the thread without TerminateWatcher, unlike one deleted while watched.
    Watch.Start(Root + QStringLiteral("missing"), &Owner, &Owner, ID, true, 0);
    EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    EXPECT_TRUE(Owner.Vanished.empty());
}

TEST_F(DirectoryWatcher, ADeadOwnerIsNotCalled) {
    auto owner = std::make_unique<TRecordingOwner>();
    TWachDirectoryClass watch;
    watch.Start(Root, owner.get(), owner.get(), ID, false, 2);
    ASSERT_TRUE(WaitForWatch(*owner, 2));
    // Taking the owner off the list is what makes it dead to the watcher. The object itself lives
    // on, so a call that still came through would show in its records.
    GOM().RemoveObj(owner.get());
    TRecordingOwner* raw = owner.get();
    const size_t before = raw->Changes.size();
    WriteFile(Root + QStringLiteral("later.jpg"));
    ProcessMessagesAndSync();
    // There is no event to wait for when nothing should happen, so the thread gets a moment to
    // notice the write before the queue is run again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProcessMessagesAndSync();
    EXPECT_EQ(raw->Changes.size(), before);
    watch.StopWatch();
}

} // namespace

namespace {

TEST_F(DirectoryWatcher, AFileOrFolderMovedOutIsRemovedAndItsWatchDropped) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("sub")));
    WriteFile(Root + QStringLiteral("gone.jpg"));
    StartWatch(0);
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("gone.jpg"), outside.path() + QStringLiteral("/gone.jpg")));
    ASSERT_TRUE(QDir().rename(Root + QStringLiteral("sub"), outside.path() + QStringLiteral("/sub")));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // Mode 0 reports files and folders alike. A move to a place outside the watch has no new
        // name to give, so it arrives as a removal.
        return Owner.Has(2, Root + QStringLiteral("gone.jpg")) && Owner.Has(2, Root + QStringLiteral("sub"));
    }));
    // The folder moved away is no longer watched under its old name.
    WriteFile(outside.path() + QStringLiteral("/sub/x.jpg"));
    WriteFile(Root + QStringLiteral("after.jpg"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Has(3, Root + QStringLiteral("after.jpg")); }));
    EXPECT_FALSE(Owner.Has(1, Root + QStringLiteral("sub/x.jpg")));
}

} // namespace
