/*
 * Checks how an explorer window keeps its list right when files or collection records change. The
 * rule tests need no window: they turn an event's fields, its ID and the place's type into a plan
 * and compare the steps. The other tests open a window on a temporary folder, put items in its
 * list, cause a change and read back captions, model lookups or recorded calls. Changes come in
 * through the real folder watcher, through batches handed straight to DirectoryChanged, or through
 * the collection's event bus. Watcher changes and added files arrive later, so those tests process
 * events until the list shows them; the rest is checked right after the call.
 */
#include "ExplorerReactionsSupport.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uExplorerChanges.h"
#include "uExplorerUpdateManager.h"
#include "uLockFiles.h"
#include "uPathProvideTreeView.h"
#include "uPhotoShelf.h"
#include "uRuntime.h"
#include "uStoredFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The plan as the steps it runs, for readable expectations.
QStringList Steps(const TCollectionChangePlan& plan) {
    // First holds one value, so at most one of the three leading steps is listed. The flags follow
    // in the order of the table below, so an expected list has to be written in that order,
    // whatever the order in which the window carries the steps out.
    QStringList steps;
    using enum TCollectionChangePlan::TFirst;
    if (plan.First == ShelfBar)
        steps << "shelf bar";
    if (plan.First == ReopenGroups)
        steps << "reopen groups";
    if (plan.First == RemoveShelfItem)
        steps << "remove shelf item";
    const std::pair<bool, const char*> flags[] = {
        {plan.PersonAdded, "person added"},
        {plan.PersonChanged, "person changed"},
        {plan.PersonDeleted, "person deleted"},
        {plan.GroupAdded, "group added"},
        {plan.GroupChanged, "group changed"},
        {plan.GroupDeleted, "group deleted"},
        {plan.RepaintAndEnd, "repaint and end"},
        {plan.FileAdded, "file added"},
        {plan.Reload, "reload"},
        {plan.CheckDeleted, "check deleted"},
        {plan.TakeValues, "take values"},
        {plan.RotateImages, "rotate images"},
        {plan.Repaint, "repaint"},
        {plan.Collection, "collection"},
        {plan.CollectionList, "collection list"},
        {plan.Renamed, "renamed"},
        {plan.ReloadTree, "reload tree"},
        {plan.RelistNamedPlaces, "relist groups and persons"},
    };
    for (const auto& [on, name] : flags)
        if (on)
            steps << name;
    return steps;
}

// Params, ID and PathType are the input of the rule function. Name is used only in the message of
// a failed expectation, to tell which row of the table broke.
struct TPlanCase {
    const char* Name;
    TChangedFields Params;
    int ID;
    int PathType;
    QStringList Expected;
};

// Each row pairs one event with one place, and many rows differ from a neighbour in a single
// input. For example, cfGroupList gives "reopen groups" in the groups place and nothing in a
// folder. The ID matters as well: cfRating with ID 0 plans a repaint, while with ID -2 even
// cfReload, cfRepaint and cfRating together plan nothing.
TEST(ExplorerChangeRules, WhichStepsAnEventRuns) {
    const TPlanCase cases[] = {
        {"the shelf changed, anywhere, ends at once",
         {cfShelf, cfReload},
         5,
         EXPLORER_ITEM_FOLDER,
         {"shelf bar"}},
        {"the group list in the groups place reopens it",
         {cfGroupList, cfGroupChanged},
         0,
         EXPLORER_ITEM_GROUP_LIST,
         {"reopen groups"}},
        {"a group renamed in the groups place reopens it and lists the tree's groups again",
         {cfRepaint, cfReload, cfGroupList, cfGroupsView, cfGroupChanged},
         0,
         EXPLORER_ITEM_GROUP_LIST,
         {"reopen groups", "relist groups and persons"}},
        {"the group list elsewhere does nothing", {cfGroupList}, 0, EXPLORER_ITEM_FOLDER, {}},
        {"a shelf item removed in the shelf",
         {cfShelfRemoved},
         0,
         EXPLORER_ITEM_SHELF,
         {"remove shelf item"}},
        {"a shelf item removed elsewhere", {cfShelfRemoved}, 0, EXPLORER_ITEM_FOLDER, {}},
        {"a person changed in the persons place",
         {cfPersonChanged},
         3,
         EXPLORER_ITEM_PERSON_LIST,
         {"person changed"}},
        {"a person changed in a folder", {cfPersonChanged}, 3, EXPLORER_ITEM_FOLDER, {}},
        {"a group renamed in the groups place",
         {cfGroupChanged},
         0,
         EXPLORER_ITEM_GROUP_LIST,
         {"group changed"}},
        {"repaint lists ends before the record steps",
         {cfRefreshLists, cfReload},
         4,
         EXPLORER_ITEM_FOLDER,
         {"repaint and end"}},
        {"ID -2 runs no record step", {cfReload, cfRepaint, cfRating}, -2, EXPLORER_ITEM_FOLDER, {}},
        {"a file added takes its values and nothing more",
         {cfAdded, cfReload},
         9,
         EXPLORER_ITEM_FOLDER,
         {"file added"}},
        {"a record deleted is checked and reloaded",
         {cfDeleted},
         7,
         EXPLORER_ITEM_SEARCH,
         {"reload", "check deleted"}},
        {"a rating without ID only repaints", {cfRating}, 0, EXPLORER_ITEM_FOLDER, {"repaint"}},
        {"a rotation turns and repaints",
         {cfRotation},
         5,
         EXPLORER_ITEM_FOLDER,
         {"take values", "rotate images", "repaint"}},
        {"the collection switched", {cfCollection}, 0, EXPLORER_ITEM_FOLDER, {"collection", "reload tree"}},
        {"the groups changed", {cfGroupsView}, 0, EXPLORER_ITEM_FOLDER, {"relist groups and persons"}},
        {"the list of collections changed", {cfCollectionList}, 0, EXPLORER_ITEM_FOLDER, {"collection list"}},
        {"a file renamed", {cfName}, 4, EXPLORER_ITEM_FOLDER, {"renamed"}},
        {"the encryption state", {cfEncryption}, 4, EXPLORER_ITEM_FOLDER, {"reload", "take values"}},
        {"a record read again from its changed file reloads the item",
         {cfFullRecord, cfDate, cfAttr},
         4,
         EXPLORER_ITEM_FOLDER,
         {"reload", "take values"}},
    };
    // The expectation is not fatal, so one wrong row does not hide the results of the rows after
    // it.
    for (const TPlanCase& c : cases)
        EXPECT_EQ(Steps(PlanCollectionChange(c.Params, c.ID, c.PathType)), c.Expected) << c.Name;
}

// The format holds the whole text but the number, so a count of 3 has to come out as "(3 items)".
TEST(ExplorerChangeRules, TheShelfLinkCountsTheItems) {
    EXPECT_EQ(ShelfLinkText(TExplorerChanges::ShelfLinkFormat, 3), QStringLiteral("Photo shelf (3 items)"));
}

// Adds to the reactions fixture what tests of changes need: a window placed in the test's folder,
// a watch known to be working, a counter of reloads and a wait for things that must not happen.
// Open has to come first, because the other helpers use the window, except Settle.
class ExplorerChanges : public TExplorerReactionsTest {
protected:
    // The window shows the test's folder, as a navigation there leaves it.
    void Open() {
        TExplorerReactionsTest::Open();
        // What the window does with a change depends on the path and type of its place. Tests of a
        // search, group, person or shelf place call Open first and then set their own path over
        // this one.
        FExplorer->SetCurrentExplorerPath(ExplorerPath(FFolder.path(), EXPLORER_ITEM_FOLDER));
    }
    // Starts the watch and waits until its batches arrive: a hidden probe file, written until the window
    // has seen it change (the view lists no hidden files).
    void StartWatch() {
        // The watch is tied to the window's state ID of this moment. A test that relies on the
        // watcher must therefore not ask for a new form state afterwards, since batches of an
        // older state are ignored.
        FExplorer->FolderWatcher().Start(FFolder.path(), FExplorer.get(), FExplorer.get(),
                                         FExplorer->GetStateID(), false, 0);
        const QString probe = Path(QStringLiteral(".probe"));
        ASSERT_TRUE(ProcessEventsUntil([this, &probe] {
            QFile file(probe);
            // The first round creates the probe, and each later round makes it longer, so there is
            // a new modification to report however late the watch begins to work.
            if (file.open(QIODevice::Append))
                file.write("x");
            file.close();
            // Gives the watcher 100 ms before the next write while still processing events,
            // without which its batch could not reach the window.
            QDeadlineTimer pause(100);
            while (!pause.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return FExplorer->PendingRefreshes().contains(probe);
        }));
        // The probe's own entry must not stay behind, since tests look into this set for the names
        // they changed. They start with it empty.
        FExplorer->PendingRefreshes().clear();
    }
    // Counts the reloads of the selected file (each reload of it asks for its selection info again).
    int FSelectionReads = 0;
    // Call it after Open and after the list is filled, but before the change. Selecting by field
    // rather than by a click keeps the selection itself from being counted; what is counted are
    // the requests the window emits afterwards.
    void CountSelectionReads(const QString& fileName) {
        FExplorer->ItemList().SelectedFile = fileName;
        // The window is also the context object, so the connection ends with it.
        QObject::connect(FExplorer.get(), &TExplorerForm::SelectionInfoRequested, FExplorer.get(),
                         [this](int) { ++FSelectionReads; });
    }
    // Waits a while in which nothing is expected to happen.
    void Settle() {
        // That nothing happens gives no signal to wait for, so the whole 400 ms are spent
        // processing events before the test looks at the result.
        QDeadlineTimer deadline(400);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// Follows real changes on disk from the watcher to the list. The old file is listed before the
// watch starts, so its caption comes from the listing and that of the new file from a notice.
TEST_F(ExplorerChanges, AWatchedFolderAddsAndRemovesItems) {
    MakeFile(QStringLiteral("old.txt"));
    Open();
    ListFolder();
    ASSERT_EQ(Captions(), QStringList{QStringLiteral("old.txt")});
    StartWatch();

    MakeFile(QStringLiteral("new.txt"));
    // The new item is awaited before the old file is removed, so each wait proves one kind of
    // change by itself.
    EXPECT_TRUE(ProcessEventsUntil([this] { return Captions().contains(QStringLiteral("new.txt")); }));
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("old.txt"))));
    EXPECT_TRUE(ProcessEventsUntil([this] { return !Captions().contains(QStringLiteral("old.txt")); }));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("new.txt")});
    // Ends the watch while the window and the folder still exist.
    FExplorer->FolderWatcher().StopWatch();
}

// A modified file is reloaded once and its name then stays in the pending set. Further notices
// find the name there and are dropped, whether they come in a later batch or in the same one.
TEST_F(ExplorerChanges, TwoModifiedNoticesReloadOnce) {
    MakeFile(QStringLiteral("notes.txt"));
    Open();
    ListFolder();
    const QString name = Path(QStringLiteral("notes.txt"));
    CountSelectionReads(name);
    StartWatch();
    // The pause after each write spreads the two modifications over time, so that they can reach
    // the window as separate batches.
    for (int i = 0; i < 2; ++i) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
        file.close();
        Settle();
    }
    EXPECT_TRUE(ProcessEventsUntil([this] { return FSelectionReads > 0; }));
    Settle();
    EXPECT_EQ(FSelectionReads, 1);
    // The name is still pending after the reload. This entry is what holds back the notices that
    // follow.
    EXPECT_EQ(FExplorer->PendingRefreshes().count(name), 1);
    // Two notices in one batch as well.
    FExplorer->DirectoryChanged(nullptr, FExplorer->GetStateID(), 0, {{3, {}, name}, {3, {}, name}});
    // Both notices name a file that is pending since the watcher's batch, so neither of them adds
    // to the one reload counted so far.
    EXPECT_EQ(FSelectionReads, 1);
    FExplorer->FolderWatcher().StopWatch();
}

// Renaming across file types changes more than the name: the item has to give up its image type
// and its record, and the index by ID has to forget it.
TEST_F(ExplorerChanges, AnImageRenamedToTextBecomesAFileWithoutRecordAndIsReloaded) {
    MakeImage(QStringLiteral("beach.jpg"));
    Open();
    ListFolder();
    TExplorerFileInfo* info = Model().FindByName(Path(QStringLiteral("beach.jpg")));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->FileType, EXPLORER_ITEM_IMAGE);
    // The item gets a record ID by hand, and the model's index is brought in line with it.
    // Otherwise the later lookup of 41 would find nothing even if the rename had left the index
    // alone.
    info->ID = 41;
    Model().ReindexID(*info, 0);
    StartWatch();
    // Forgets the pictures delivered for the first listing, so that what is found later was
    // delivered after this point.
    FExplorer->Deliveries.clear();

    ASSERT_TRUE(QFile::rename(Path(QStringLiteral("beach.jpg")), Path(QStringLiteral("beach.txt"))));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Captions().contains(QStringLiteral("beach.txt")); }));
    // The row is looked up by the new name, as the item may stand elsewhere in the list after the
    // rename.
    const int row = RowOfName(QStringLiteral("beach.txt"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Model().InfoAt(row)->FileType, EXPLORER_ITEM_FILE);
    // The type is held twice, in the file's info and as the tag of the list item, and the two must
    // agree.
    EXPECT_EQ(Model().Item(row).Tag, EXPLORER_ITEM_FILE);
    EXPECT_EQ(Model().InfoAt(row)->ID, 0);
    EXPECT_EQ(Model().FindByID(41), nullptr);
    EXPECT_EQ(Model().FindByName(Path(QStringLiteral("beach.txt"))), Model().InfoAt(row));
    // Reloaded: a new picture for the item arrives.
    EXPECT_TRUE(ProcessEventsUntil(
        [this] { return FExplorer->Deliveries.filter(QStringLiteral("beach.txt")).size() > 0; }));
    FExplorer->FolderWatcher().StopWatch();
}

// When both names are images, the record stays with the file: the list item keeps its ID and the
// stored file name in the database follows the rename.
TEST_F(ExplorerChanges, AnImageRenamedOnDiskTakesItsRecordAlong) {
    MakeImage(QStringLiteral("sea.jpg"));
    const QString oldName = Path(QStringLiteral("sea.jpg"));
    const QString newName = Path(QStringLiteral("ocean.jpg"));
    // The record is stored under the old name in its stored form together with the checksum of its
    // folder path, so there is a row for the rename to update.
    const qint32 id = InsertImage(FFile, ToStoredFileName(oldName), FolderPathCRC(oldName, true), {});
    Open();
    AddListItem(oldName, EXPLORER_ITEM_IMAGE, id);
    // The file is renamed before the notice is handed over, because a reported pair counts only if
    // the disk bears it out, as the end of the test shows.
    ASSERT_TRUE(QFile::rename(oldName, newName));
    FExplorer->DirectoryChanged(nullptr, FExplorer->GetStateID(), 0, {{5, oldName, newName}});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("ocean.jpg")});
    // Looking up by ID and by the new name must lead to the same item, so both indexes have
    // followed the rename.
    EXPECT_EQ(Model().FindByID(id), Model().FindByName(newName));
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID=%1").arg(id)).toString(),
        ToStoredFileName(newName));
    // A pair reported for a rename that is not on disk (the old file is there again) changes nothing.
    MakeImage(QStringLiteral("sea.jpg"));
    FExplorer->DirectoryChanged(nullptr, FExplorer->GetStateID(), 0, {{5, newName, oldName}});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("ocean.jpg")});
}

// A lock on a path makes the window pass over notices about it, both for a file that appears and
// for one that is modified.
TEST_F(ExplorerChanges, ALockedFileIsNeitherAddedNorReloaded) {
    MakeFile(QStringLiteral("busy.txt"));
    Open();
    ListFolder();
    const QString busy = Path(QStringLiteral("busy.txt"));
    const QString fresh = Path(QStringLiteral("fresh.txt"));
    // Locks go by path, so fresh.txt can be locked before it exists. Both are set before the watch
    // starts, so no notice about either file can come in ahead of its lock.
    TLockFiles::Instance().AddLockedFile(busy, 60000);
    TLockFiles::Instance().AddLockedFile(fresh, 60000);
    CountSelectionReads(busy);
    StartWatch();

    MakeFile(QStringLiteral("fresh.txt"));
    QFile file(busy);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    // A change nobody locked shows that the watcher's batches arrive.
    MakeFile(QStringLiteral("marker.txt"));
    EXPECT_TRUE(ProcessEventsUntil([this] { return Captions().contains(QStringLiteral("marker.txt")); }));
    // The marker may arrive before the notices of the locked files, so they get more time before
    // their absence is checked.
    Settle();
    EXPECT_FALSE(Captions().contains(QStringLiteral("fresh.txt")));
    EXPECT_EQ(FSelectionReads, 0);
    EXPECT_FALSE(FExplorer->PendingRefreshes().contains(busy));
    // The locks are kept in one shared instance and would otherwise last beyond this test.
    TLockFiles::Instance().RemoveLockedFile(busy);
    TLockFiles::Instance().RemoveLockedFile(fresh);
    FExplorer->FolderWatcher().StopWatch();
}

// A batch counts if it carries the window's state ID, its sub-state ID or the broadcast ID. Both
// files stay on disk throughout, so the notice alone decides whether an item goes.
TEST_F(ExplorerChanges, ABatchOfAnOlderStateChangesNothingAndABroadcastOneIsHandled) {
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("b.txt"));
    Open();
    ListFolder();
    // Kept from before the new state, so the batch below looks like one sent by a watch of the
    // place before.
    const TGUID old = FExplorer->GetStateID();
    FExplorer->NewFormState();
    FExplorer->DirectoryChanged(nullptr, old, 0, {{2, {}, Path(QStringLiteral("a.txt"))}});
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // The same removal that was just ignored now takes effect, which shows that the state ID made
    // the difference.
    FExplorer->DirectoryChanged(nullptr, GetBroadcastStateGUID(), 0,
                                {{2, {}, Path(QStringLiteral("a.txt"))}});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("b.txt")});
    // The sub-state is current too.
    FExplorer->NewFormSubState();
    FExplorer->DirectoryChanged(nullptr, FExplorer->SubStateID(), 0,
                                {{2, {}, Path(QStringLiteral("b.txt"))}});
    EXPECT_TRUE(Captions().isEmpty());
}

// A notice concerns the place only if the file's parent folder is exactly the folder shown. Files
// in another folder, one level up, one level down, or under a path in another letter case are left
// out.
TEST_F(ExplorerChanges, AFolderTakesOnlyItsOwnChildrenFromABatch) {
    MakeFile(QStringLiteral("a.txt"));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString outside = other.filePath(QStringLiteral("outside.txt"));
    const QString parent = QFileInfo(FFolder.path()).path() + QStringLiteral("/parent.txt");
    const QString nested = Path(QStringLiteral("Sub/deep.txt"));
    const QString otherCase = FFolder.path().toUpper() + QStringLiteral("/upper.txt");
    // Only outside.txt and deep.txt are really created. Making the path for the nested one also
    // creates Sub, which is why that folder appears in the listing.
    for (const QString& name : {outside, nested}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(name).path()));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Open();
    ListFolder();
    ASSERT_EQ(Captions(), (QStringList{QStringLiteral("Sub"), QStringLiteral("a.txt")}));
    const TGUID state = FExplorer->GetStateID();
    // The last notice is a rename whose old name would belong here but is not in the list, and
    // whose new name lies elsewhere, so there is nothing to remove and nothing to add.
    FExplorer->DirectoryChanged(nullptr, state, 0,
                                {{1, {}, outside},
                                 {1, {}, parent},
                                 {1, {}, nested},
                                 {1, {}, otherCase},
                                 {5, Path(QStringLiteral("gone.txt")), outside}});
    // The broadcast ID gets a batch past the state check, but not past the check of the folder.
    FExplorer->DirectoryChanged(nullptr, GetBroadcastStateGUID(), 0, {{1, {}, outside}});
    // Added files appear only after a while, so a wrongly accepted one needs time to show up.
    Settle();
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Sub"), QStringLiteral("a.txt")}));
    // A child moved out of the folder leaves it; one moved in enters it.
    FExplorer->DirectoryChanged(nullptr, state, 0, {{5, Path(QStringLiteral("a.txt")), outside}});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Sub")});
    // The file is moved for real before the notice, so the item that enters stands for an existing
    // file. The removal above needed no such move: its pair alone took a.txt off the list.
    ASSERT_TRUE(QFile::rename(outside, Path(QStringLiteral("back.txt"))));
    FExplorer->DirectoryChanged(nullptr, state, 0, {{5, outside, Path(QStringLiteral("back.txt"))}});
    EXPECT_TRUE(ProcessEventsUntil([this] { return Captions().contains(QStringLiteral("back.txt")); }));
}

// The items are put into the list by hand, so neither has to exist on disk. "notes.txt" must not
// remove "Notes.txt", while "Trips/" must remove the folder listed as "Trips".
TEST_F(ExplorerChanges, RemovalsCompareFoldersWithATrailingSlashAndNamesExactly) {
    Open();
    AddListItem(Path(QStringLiteral("Trips")), EXPLORER_ITEM_FOLDER);
    AddListItem(Path(QStringLiteral("Notes.txt")), EXPLORER_ITEM_FILE);
    const TGUID state = FExplorer->GetStateID();
    FExplorer->DirectoryChanged(nullptr, state, 0, {{2, {}, Path(QStringLiteral("notes.txt"))}});
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Notes.txt"), QStringLiteral("Trips")}));
    FExplorer->DirectoryChanged(nullptr, state, 0, {{2, {}, Path(QStringLiteral("Trips/"))}});
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Notes.txt")});
}

// The notice about the side file stands first, so the removal of a.txt behind it is not carried
// out. With the two in the other order the item would be gone before the batch ends.
TEST_F(ExplorerChanges, InPortableModeACollectionSideFileEndsTheBatch) {
    Open();
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    // The mode is shared by the whole program, so its former value is put back before anything is
    // checked.
    const bool saved = FolderView();
    SetFolderView(true);
    FExplorer->DirectoryChanged(
        nullptr, FExplorer->GetStateID(), 0,
        {{1, {}, Path(QStringLiteral("Photos.lumoria-wal"))}, {2, {}, Path(QStringLiteral("a.txt"))}});
    SetFolderView(saved);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("a.txt")});
}

// The collection's event bus against the place shown.
TEST_F(ExplorerChanges, ADeletedRecordLeavesASearchPlaceThoughItsFileExists) {
    // The file stays on disk in both cases. The same event is sent twice, and only the type of the
    // place decides whether the item stays.
    MakeImage(QStringLiteral("kept.jpg"));
    struct TCase {
        const char* Name;
        int PathType;
        bool Stays;
    };
    const TCase cases[] = {
        {"a search result depends on the record", EXPLORER_ITEM_SEARCH, false},
        {"a folder lists the file whatever the record", EXPLORER_ITEM_FOLDER, true},
    };
    for (const TCase& c : cases) {
        Open();
        FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("::db://x"), c.PathType));
        AddListItem(Path(QStringLiteral("kept.jpg")), EXPLORER_ITEM_IMAGE, 7);
        TEventValues values;
        values.ID = 7;
        CollectionEvents().DoIDEvent(nullptr, 7, {cfDeleted}, values);
        EXPECT_EQ(Captions().contains(QStringLiteral("kept.jpg")), c.Stays) << c.Name;
        // Closes the window before the next case opens its own, so that it cannot react to the
        // second event.
        FExplorer.reset();
    }
}

// A changed person makes the place open again with the item to select set beforehand. The
// fixture's window records these calls, and their order is part of the expectation.
TEST_F(ExplorerChanges, APersonRenamedInThePersonsPlaceIsSelectedUnderTheNewName) {
    Open();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Persons"), EXPLORER_ITEM_PERSON_LIST));
    AddListItem(QStringLiteral("Persons\\Ann"), EXPLORER_ITEM_PERSON, 3);
    TEventValues values;
    values.ID = 3;
    // The old name is not in the event at all: FileName already holds the new one. The item "Ann"
    // can therefore be found only by its ID, 3.
    values.FileName = QStringLiteral("Anna");
    values.NewName = QStringLiteral("Anna");
    CollectionEvents().DoIDEvent(nullptr, 3, {cfPersonChanged}, values);
    EXPECT_EQ(FExplorer->Calls, (QStringList{QStringLiteral("SetFileToSelect Persons\\Anna"),
                                             QStringLiteral("SetNewPathW Persons 12 1")}));
    // A person the place does not show changes nothing.
    FExplorer->Calls.clear();
    // The values still hold ID 3, but the event is sent for 4, and it is the event's ID that is
    // looked up.
    CollectionEvents().DoIDEvent(nullptr, 4, {cfPersonChanged}, values);
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
}

// Groups are found by name, as their events come with ID 0. For a rename FileName is the old name
// and NewName the new one, and each is joined to the path of the place, as in "Groups\Sea".
TEST_F(ExplorerChanges, AGroupRenamedOrDeletedInTheGroupsPlace) {
    Open();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Groups"), EXPLORER_ITEM_GROUP_LIST));
    TExplorerFileInfo& sea = AddListItem(QStringLiteral("Groups\\Sea"), EXPLORER_ITEM_GROUP);
    AddListItem(QStringLiteral("Groups\\Hills"), EXPLORER_ITEM_GROUP);
    TEventValues renamed;
    renamed.FileName = QStringLiteral("Sea");
    renamed.NewName = QStringLiteral("Ocean");
    CollectionEvents().DoIDEvent(nullptr, 0, {cfGroupChanged}, renamed);
    // The same item is changed in place, so the reference taken before the event stays good, and
    // the index by name leads to it under the new path.
    EXPECT_EQ(sea.FileName, QStringLiteral("Groups\\Ocean"));
    EXPECT_EQ(Model().FindByName(QStringLiteral("Groups\\Ocean")), &sea);
    // The test's item has no display name: its caption is its whole path.
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Groups\\Hills"), QStringLiteral("Ocean")}));
    TEventValues deleted;
    deleted.FileName = QStringLiteral("Hills");
    CollectionEvents().DoIDEvent(nullptr, 0, {cfGroupDeleted}, deleted);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Ocean")});
    // The group list changed as a whole: the place opens again on the group.
    CollectionEvents().DoIDEvent(nullptr, 0, {cfGroupList, cfGroupChanged}, renamed);
    // These are the only calls recorded, so the rename and the deletion before changed the list
    // without opening the place again. With cfGroupList in the event the reopening replaces the
    // rename, and NewName tells which group to select.
    EXPECT_EQ(FExplorer->Calls, (QStringList{QStringLiteral("SetFileToSelect Groups\\Ocean"),
                                             QStringLiteral("SetNewPathW Groups 14 1")}));
}

// Shelf items are matched by their full file name, since the event has no record ID.
TEST_F(ExplorerChanges, AnItemTakenOffTheShelfLeavesTheShelfPlace) {
    Open();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Shelf"), EXPLORER_ITEM_SHELF));
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    AddListItem(Path(QStringLiteral("b.jpg")), EXPLORER_ITEM_IMAGE);
    TEventValues values;
    values.FileName = Path(QStringLiteral("A.jpg"));
    CollectionEvents().DoIDEvent(nullptr, 0, {cfShelfRemoved}, values);
    EXPECT_EQ(Captions().size(), 2); // names compare exactly
    values.FileName = Path(QStringLiteral("a.jpg"));
    CollectionEvents().DoIDEvent(nullptr, 0, {cfShelfRemoved}, values);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("b.jpg")});
}

// Rotation in an event is the state to reach, not a turn to add. Going from 0 to 1 turns the 40x20
// thumbnail to 20x40; going on to 0 must give 40x20 again, whereas adding a turn of 0 would have
// left it at 20x40.
TEST_F(ExplorerChanges, ARotationTurnsTheThumbnail) {
    Open();
    // The sides differ in length, so that a quarter turn can be seen from the size alone.
    QImage picture(40, 20, QImage::Format_BGR888);
    picture.fill(Qt::red);
    TExplorerFileInfo& info = AddListItem(Path(QStringLiteral("turn.jpg")), EXPLORER_ITEM_IMAGE, 5, picture);
    TEventValues values;
    values.ID = 5;
    values.Rotation = 1;
    CollectionEvents().DoIDEvent(nullptr, 5, {cfRotation}, values);
    EXPECT_EQ(info.Rotation, 1);
    const QImage turned = Model().Images().GetBitmapByIndex(info.ImageIndex)->GetBitmap();
    EXPECT_EQ(turned.size(), QSize(20, 40));
    // Back to no rotation turns it the rest of the way.
    values.Rotation = 0;
    CollectionEvents().DoIDEvent(nullptr, 5, {cfRotation}, values);
    EXPECT_EQ(Model().Images().GetBitmapByIndex(info.ImageIndex)->GetBitmap().size(), QSize(40, 20));
}

// The values carry no ID, so the item is found by the ID the event is sent for.
TEST_F(ExplorerChanges, ChangedValuesReachTheItemOfTheRecord) {
    Open();
    TExplorerFileInfo& info = AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE, 8);
    TEventValues values;
    values.Rating = 4;
    values.Comment = QStringLiteral("sea");
    values.KeyWords = QStringLiteral("blue");
    values.Include = false;
    values.Access = 1;
    CollectionEvents().DoIDEvent(nullptr, 8, {cfRating, cfComment, cfKeyWords, cfInclude, cfAccess}, values);
    EXPECT_EQ(info.Rating, 4);
    EXPECT_EQ(info.Comment, QStringLiteral("sea"));
    EXPECT_EQ(info.KeyWords, QStringLiteral("blue"));
    EXPECT_EQ(info.Access, 1);
    EXPECT_FALSE(info.Include);
    // The list item keeps the reverse of Include, so it has to become true when the record is no
    // longer included.
    EXPECT_TRUE(Model().Item(Model().RowOf(&info)).Excluded);
}

// The event only says that the shelf changed; the number shown is read from the shelf itself.
TEST_F(ExplorerChanges, TheShelfBarShowsTheShelfsCount) {
    Open();
    // The shelf is shared, so items left from elsewhere would spoil the count of 2.
    PhotoShelf().Clear();
    PhotoShelf().AddToShelf(Path(QStringLiteral("a.jpg")));
    PhotoShelf().AddToShelf(Path(QStringLiteral("b.jpg")));
    CollectionEvents().DoIDEvent(nullptr, 0, {cfShelf}, TEventValues());
    // Asks whether the bar would be seen if the window were, so the window need not be on screen.
    EXPECT_TRUE(FExplorer->Frame().PnShelf->isVisibleTo(FExplorer.get()));
    EXPECT_EQ(FExplorer->Frame().WlGoToShelf->Text(), QStringLiteral("Photo shelf (2 items)"));
    // An empty shelf hides the bar, and nothing is left on the shelf for other tests.
    PhotoShelf().Clear();
    CollectionEvents().DoIDEvent(nullptr, 0, {cfShelf}, TEventValues());
    EXPECT_FALSE(FExplorer->Frame().PnShelf->isVisibleTo(FExplorer.get()));
}

// Nothing is sent by hand here: selecting the second collection has to raise the event by itself,
// and the window reacts to it.
TEST_F(ExplorerChanges, ASwitchedCollectionGivesTheNewContextAndReloadsTheTree) {
    const QString second = FFolder.path() + QStringLiteral("/Second.lumoria");
    ASSERT_TRUE(TDBScheme::CreateCollection(second));
    Open();
    auto* tree = new TPathProvideTreeView(FExplorer->Frame().TsExplorer);
    FExplorer->SetFolderTree(tree);
    FExplorer->Frame().PcTasks->setCurrentIndex(0);
    // A reload gives the tree a new state ID, so the one it has now is kept for comparison.
    const TGUID treeState = tree->StateID();
    // Holding the old context keeps it alive, so the new one cannot be created at the same address
    // and be taken for it.
    const std::shared_ptr<IDBContext> before = FExplorer->Context();
    int menus = 0;
    int refreshes = 0;
    QObject::connect(&FExplorer->Changes(), &TExplorerChanges::CollectionsMenuRequested,
                     [&menus] { ++menus; });
    QObject::connect(&FExplorer->Changes(), &TExplorerChanges::RefreshViewRequested,
                     [&refreshes] { ++refreshes; });
    ASSERT_TRUE(DBManagerInstance().SelectDB(nullptr, second));
    EXPECT_NE(FExplorer->Context(), before);
    EXPECT_EQ(FExplorer->Context(), DBManagerInstance().DBContext());
    EXPECT_NE(tree->StateID(), treeState);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(refreshes, 1);
}

// The item was listed without a record, so the event finds it by its file name and then gives it
// the ID, the values and the picture of the record.
TEST_F(ExplorerChanges, AnAddedRecordGivesItsItemTheRecordsValuesAndANewIdentity) {
    Open();
    TExplorerFileInfo& info = AddListItem(Path(QStringLiteral("new.jpg")), EXPLORER_ITEM_IMAGE);
    const TGUID guid = info.ItemGUID;
    TEventValues values;
    values.ID = 12;
    values.FileName = info.FileName;
    values.Rating = 3;
    values.Groups = QStringLiteral("g");
    values.Rotation = 1;
    // The values only point to this picture, so it has to live until the event has been handled.
    const TJPEGImage thumbnail(PictureBytes(30, 20));
    values.JPEGImage = &thumbnail;
    CollectionEvents().DoIDEvent(nullptr, 12, {cfAdded}, values);
    // The record's thumbnail, turned by its rotation.
    ASSERT_NE(Model().Images().GetBitmapByIndex(info.ImageIndex), nullptr);
    // The 30x20 picture with rotation 1 has to arrive as 20x30.
    EXPECT_EQ(Model().Images().GetBitmapByIndex(info.ImageIndex)->GetBitmap().size(), QSize(20, 30));
    EXPECT_EQ(Model().Item(Model().RowOf(&info)).ImageIndex, info.ImageIndex);
    // The item gets a new GUID and the index forgets the old one, so whatever still asks for the
    // old GUID finds no item.
    EXPECT_NE(info.ItemGUID, guid);
    EXPECT_EQ(Model().FindByGUID(info.ItemGUID), &info);
    EXPECT_EQ(Model().FindByGUID(guid), nullptr);
    EXPECT_EQ(Model().FindByID(12), &info);
    EXPECT_EQ(info.Rating, 3);
    EXPECT_EQ(info.Groups, QStringLiteral("g"));
    EXPECT_TRUE(info.IsDate);
    EXPECT_TRUE(info.Loaded);
}

// A notice waits in the queue with the state ID it was made for. A new form state takes it out
// before it runs.
TEST_F(ExplorerChanges, AReplacedStateDropsItsQueuedNotices) {
    Open();
    auto updater = std::make_unique<TUpdaterInfo>();
    // Kept waiting behind a running job of the same window and kind.
    ExplorerUpdateManager().MarkRunning(FExplorer.get(), ExplorerNotifyImageInfo);
    ExplorerUpdateManager().QueueNotify(std::make_unique<TExplorerNotifyInfo>(
        FExplorer.get(), QString(), QStringLiteral("x"), ExplorerNotifyImageInfo, TExplorerViewInfo(),
        std::move(updater), FExplorer->GetStateID()));
    // The queue is shared by the program, so only the change in its length is compared, not the
    // length itself.
    const int queued = ExplorerUpdateManager().QueuedCount();
    ASSERT_GE(queued, 1);
    FExplorer->NewFormState();
    EXPECT_EQ(ExplorerUpdateManager().QueuedCount(), queued - 1);
    // Takes back the running mark set above, which would otherwise hold up later jobs of this
    // window and kind.
    ExplorerUpdateManager().Finish(FExplorer.get(), ExplorerNotifyImageInfo);
}

} // namespace
