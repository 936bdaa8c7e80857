// The folder tree over held test places (listings released in the order a test wants), temporary
// folders as drives, and the calendar of a test collection.
#include "HeldPlacesSupport.h"
#include "PlacesTestSupport.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uDBThreadManager.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerProvidersInit.h"
#include "uPathProvideTreeView.h"
#include "uThreadForm.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// The least a window needs here: a concrete TThreadForm to own a tree and be passed to
// LoadHomeDirectory. Both fixtures use it.
class TTreeOwner : public TThreadForm {
public:
    QString GetFormID() const override { return QStringLiteral("TreeOwner"); }
};

// The paths of a node's children (the root's for an invalid index), in their order.
QStringList ChildPaths(const TPathProvideTreeView& tree, const QModelIndex& parent = QModelIndex()) {
    QStringList paths;
    // ItemOf is dereferenced without a check, so a row that has no item would crash the test
    // rather than fail an expectation.
    for (int row = 0; row < tree.model()->rowCount(parent); ++row)
        paths.append(tree.ItemOf(tree.model()->index(row, 0, parent))->GetPath());
    return paths;
}

// Gives an empty string when nothing is selected, so a test can compare against QString() to show
// that no selection has been made yet.
QString SelectedPath(const TPathProvideTreeView& tree) {
    return tree.SelectedItem() ? tree.SelectedItem()->GetPath() : QString();
}

// A window owning a tree, over the physical places and the held ones; one temporary folder is the only
// drive.
class TTreeTest : public testing::Test {
protected:
    // The places and the drive source are set up before the tree exists, because a load started
    // later asks them what to list. The thread count is read before the window is made, so that it
    // stays a baseline for TearDown.
    void SetUp() override {
        RegisterPathProviders();
        RegisterHeldPlaces(true);
        // THeldPlaces is one shared instance, so holds and children left by an earlier test would
        // otherwise reach into this one.
        THeldPlaces::Instance().Reset();
        ASSERT_TRUE(FRoot.isValid());
        // The temporary folder may lie behind a symbolic link. The tests compare whole path
        // strings, so the resolved form is used throughout.
        FDrive = QDir(FRoot.path()).canonicalPath();
        TMountEntry drive;
        drive.MountPoint = FDrive;
        drive.FileSystemType = QStringLiteral("ext4");
        // The lambda takes the drive by value, since it is still called after SetUp has returned.
        // The source it replaces is kept for TearDown to put back.
        FOldVolumes = SetVolumeSource([drive] { return QList<TMountEntry>{drive}; });
        FThreadsBefore = DBThreadManager().ThreadCount();
        FOwner = std::make_unique<TTreeOwner>();
        FOwner->resize(320, 420);
        auto* layout = new QVBoxLayout(FOwner.get());
        // A second widget that can take the focus, so the right-click test can see whether the
        // tree steals it.
        FOther = new QLineEdit(FOwner.get());
        layout->addWidget(FOther);
        FTree = new TPathProvideTreeView(FOwner.get());
        layout->addWidget(FTree);
        // Collects what the tree reports to its owner. Tests that only call SelectPath expect this
        // list to stay empty; a left click must add to it.
        QObject::connect(FTree, &TPathProvideTreeView::OnSelectPathItem,
                         [this](QObject*, TPathItem* item) { FUserSelections.append(item->GetPath()); });
        FOwner->show();
    }
    void TearDown() override {
        THeldPlaces::Instance().Reset();
        FOwner.reset();
        // Loads may still be running when the window goes. Waiting for the thread count to fall
        // back to the baseline keeps them from running on into the next test, and the test drive
        // stays in place until they have ended.
        EXPECT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() <= FThreadsBefore; }));
        SetVolumeSource(FOldVolumes);
    }

    // Waits for the root and also for the listings below it, as a selection can start further
    // listings. The result is false if that state is not reached, so callers assert on it.
    bool Loaded() {
        return ProcessEventsUntil([&] { return FTree->IsLoaded() && FTree->LoadingCount() == 0; });
    }
    // Leaves out IsLoaded, so it tells nothing about the root. It is meant for listings started
    // after Loaded() has succeeded.
    bool ListingsDone() {
        return ProcessEventsUntil([&] { return FTree->LoadingCount() == 0; });
    }
    // mkpath also makes the missing parents: "a/b/c" gives three levels in one call. The returned
    // path starts with FDrive and can be compared directly with the paths in the tree.
    QString MakeFolders(const QString& relative) {
        const QString path = FDrive + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // An unknown path is reported here because ChildPaths takes an invalid index for the root;
    // without this check a mistyped path would list the root's children instead.
    QModelIndex Node(const QString& path) {
        const QModelIndex index = FTree->FindNodeByPath(path);
        EXPECT_TRUE(index.isValid()) << path.toStdString();
        return index;
    }

    QTemporaryDir FRoot;
    QString FDrive;
    TVolumeSource FOldVolumes;
    int FThreadsBefore = 0;
    // Owns the widgets below through Qt's parent relation, so FOther and FTree are plain pointers
    // that dangle once this is reset.
    std::unique_ptr<TTreeOwner> FOwner;
    QLineEdit* FOther = nullptr;
    TPathProvideTreeView* FTree = nullptr;
    QStringList FUserSelections;
};

TEST_F(TTreeTest, TheRootListsTheHomeItemsChildren) {
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    const QStringList root = ChildPaths(*FTree);
    EXPECT_TRUE(root.contains(FDrive));
    EXPECT_TRUE(root.contains(HeldRoot));
    // contains() would also accept a place listed twice; the count rules that out.
    EXPECT_EQ(root.count(HeldRoot), 1);
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(ChildPaths(*FTree), root) << "a second call loads nothing";
}

TEST_F(TTreeTest, ADeepPathSelectedBeforeTheRootArrivesIsSelectedOnceItHas) {
    auto& places = THeldPlaces::Instance();
    places.HoldListing(QString()); // the home item's "Held"
    FTree->LoadHomeDirectory(FOwner.get());
    FTree->SelectPath(QStringLiteral("Held\\A\\B"));
    // The listing is still held, so there is no node to select. The tree has to remember the path
    // until the root arrives.
    EXPECT_FALSE(FTree->IsLoaded());
    EXPECT_EQ(SelectedPath(*FTree), QString());
    places.ReleaseListing(QString());
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\A\\B"));
    EXPECT_TRUE(FUserSelections.isEmpty()) << "a selection of the owner's is not reported back";
}

TEST_F(TTreeTest, TheTreeFollowsNavigationOnceTheRootArrivedWithoutPendingSelection) {
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    // No wait follows this call: with the root in place, the selection must be made before
    // SelectPath returns.
    FTree->SelectPath(QStringLiteral("Held\\X"));
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\X"));
}

TEST_F(TTreeTest, AnOwnerNavigatingDuringTheRootLoadLosesNothing) {
    auto& places = THeldPlaces::Instance();
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    // The result of an undisturbed load, against which the disturbed reload below is compared.
    const QStringList complete = ChildPaths(*FTree);

    places.HoldListing(QString());
    FTree->Reload();
    FTree->SelectPath(QStringLiteral("Held\\Z"));
    // Falls between the start of the reload and its release. The root must still arrive complete,
    // so the load may not depend on the owner's form state staying the same.
    FOwner->NewFormState(); // the explorer does this at every navigation
    places.ReleaseListing(QString());
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(ChildPaths(*FTree), complete);
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\Z"));
}

TEST_F(TTreeTest, AfterReloadPacketsOfTheOldLoadAreDropped) {
    auto& places = THeldPlaces::Instance();
    places.HoldListing(QString());
    FTree->LoadHomeDirectory(FOwner.get());
    // The first load must really be inside its listing before Reload, otherwise it might have no
    // packets left to drop.
    ASSERT_TRUE(ProcessEventsUntil([&] { return places.ListingsStarted(QString()) == 1; }));
    const TGUID oldState = FTree->StateID();
    FTree->Reload();
    EXPECT_NE(FTree->StateID(), oldState);
    // Now the old and the new load both wait at the same listing, and the single release below
    // lets them go on together.
    ASSERT_TRUE(ProcessEventsUntil([&] { return places.ListingsStarted(QString()) == 2; }));
    places.ReleaseListing(QString());
    ASSERT_TRUE(Loaded());
    // Loaded() speaks for the new load only. Waiting for the threads as well gives late packets of
    // the old one time to arrive and show up as duplicates.
    ASSERT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() <= FThreadsBefore; }));
    const QStringList root = ChildPaths(*FTree);
    EXPECT_EQ(root.count(HeldRoot), 1);
    EXPECT_EQ(root.count(FDrive), 1);
    // A set drops duplicates, so equal sizes mean that no path occurs twice; on failure the whole
    // list is printed.
    EXPECT_EQ(QSet<QString>(root.begin(), root.end()).size(), root.size()) << root.join(u'|').toStdString();
}

TEST_F(TTreeTest, APathBelowUnlistedLevelsMakesOneNodePerLevelAndTheirListingsMerge) {
    auto& places = THeldPlaces::Instance();
    // X is listed before A on purpose. Selecting makes A first, so the merge has to put X in front
    // of an existing node.
    places.SetChildren(HeldRoot, {QStringLiteral("X"), QStringLiteral("A")});
    places.SetChildren(QStringLiteral("Held\\A"), {QStringLiteral("B")});
    places.SetChildren(QStringLiteral("Held\\A\\B"), {QStringLiteral("C"), QStringLiteral("D")});
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    // With these three levels held, the nodes checked next can only have been made from the path
    // itself.
    for (const QString& path : {HeldRoot, QStringLiteral("Held\\A"), QStringLiteral("Held\\A\\B")})
        places.HoldListing(path);

    FTree->SelectPath(QStringLiteral("Held\\A\\B\\C"));
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\A\\B\\C"));
    // X is missing because its listing has not come; only the node on the way to the selection
    // exists.
    EXPECT_EQ(ChildPaths(*FTree, Node(HeldRoot)), QStringList({QStringLiteral("Held\\A")}));
    EXPECT_EQ(ChildPaths(*FTree, Node(QStringLiteral("Held\\A"))),
              QStringList({QStringLiteral("Held\\A\\B")}));
    EXPECT_EQ(ChildPaths(*FTree, Node(QStringLiteral("Held\\A\\B"))),
              QStringList({QStringLiteral("Held\\A\\B\\C")}));
    // A persistent index follows its node when rows are inserted around it and turns invalid if
    // the node is removed. Comparing it later shows that the merge kept the node instead of
    // replacing it.
    const QPersistentModelIndex made(Node(QStringLiteral("Held\\A\\B\\C")));

    for (const QString& path : {HeldRoot, QStringLiteral("Held\\A"), QStringLiteral("Held\\A\\B")})
        places.ReleaseListing(path);
    ASSERT_TRUE(ListingsDone());
    // The listing's order wins: A was at row 0 and now stands behind X.
    EXPECT_EQ(ChildPaths(*FTree, Node(HeldRoot)),
              QStringList({QStringLiteral("Held\\X"), QStringLiteral("Held\\A")}));
    EXPECT_EQ(ChildPaths(*FTree, Node(QStringLiteral("Held\\A"))),
              QStringList({QStringLiteral("Held\\A\\B")}));
    EXPECT_EQ(ChildPaths(*FTree, Node(QStringLiteral("Held\\A\\B"))),
              QStringList({QStringLiteral("Held\\A\\B\\C"), QStringLiteral("Held\\A\\B\\D")}));
    EXPECT_EQ(QModelIndex(made), Node(QStringLiteral("Held\\A\\B\\C")))
        << "the made node took its listed item";
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\A\\B\\C"));
    EXPECT_TRUE(FUserSelections.isEmpty());
}

TEST_F(TTreeTest, FoldersBelowADriveMergeWithTheirListings) {
    const QString deep = MakeFolders(QStringLiteral("a/b/c"));
    // "b2" begins with "b", so matching paths by their leading characters alone would confuse the
    // two siblings.
    MakeFolders(QStringLiteral("a/b2"));
    MakeFolders(QStringLiteral("z"));
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    FTree->SelectPath(deep);
    ASSERT_TRUE(ListingsDone());
    EXPECT_EQ(SelectedPath(*FTree), deep);
    // The test does not rely on the order in which the folders are listed, so the paths are sorted
    // before comparing.
    QStringList top = ChildPaths(*FTree, Node(FDrive));
    top.sort();
    EXPECT_EQ(top, QStringList({FDrive + "/a", FDrive + "/z"}));
    QStringList middle = ChildPaths(*FTree, Node(FDrive + "/a"));
    middle.sort();
    EXPECT_EQ(middle, QStringList({FDrive + "/a/b", FDrive + "/a/b2"}));
    EXPECT_EQ(ChildPaths(*FTree, Node(FDrive + "/a/b")), QStringList({deep}));
    EXPECT_FALSE(FTree->model()->hasChildren(Node(deep))) << "a folder without sub-folders has no button";
}

TEST_F(TTreeTest, AFilterMatchingAGrandchildKeepsItsParentAndGrandparent) {
    auto& places = THeldPlaces::Instance();
    places.SetChildren(HeldRoot, {QStringLiteral("A"), QStringLiteral("X")});
    places.SetChildren(QStringLiteral("Held\\A"), {QStringLiteral("Bee"), QStringLiteral("Wasp")});
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    // Selecting A also gets its children listed. The filter needs them as nodes, or there would be
    // no Bee to match.
    FTree->SelectPath(QStringLiteral("Held\\A"));
    ASSERT_TRUE(ListingsDone());
    ASSERT_TRUE(Node(QStringLiteral("Held\\A\\Bee")).isValid());

    // isRowHidden speaks only for the row itself, not for its ancestors, so the test asks at each
    // level separately.
    const auto hidden = [&](const QString& path) {
        const QModelIndex index = Node(path);
        return FTree->isRowHidden(index.row(), index.parent());
    };
    // Without match case "BEE" finds Bee. Held and A do not match but stay as its ancestors, while
    // Wasp, X and the drive neither match nor lead to a match.
    FTree->SetFilter(QStringLiteral("BEE"), false);
    EXPECT_FALSE(hidden(HeldRoot));
    EXPECT_FALSE(hidden(QStringLiteral("Held\\A")));
    EXPECT_FALSE(hidden(QStringLiteral("Held\\A\\Bee")));
    EXPECT_TRUE(hidden(QStringLiteral("Held\\A\\Wasp")));
    EXPECT_TRUE(hidden(QStringLiteral("Held\\X")));
    EXPECT_TRUE(hidden(FDrive));

    FTree->SetFilter(QStringLiteral("BEE"), true);
    EXPECT_TRUE(hidden(HeldRoot)) << "with match case nothing matches";
    // Read as a wildcard, "w*" fits Wasp and not Bee. As a regular expression it would also match
    // zero letters and so leave Bee visible.
    FTree->SetFilter(QStringLiteral("w*"), false);
    EXPECT_FALSE(hidden(QStringLiteral("Held\\A\\Wasp")));
    EXPECT_TRUE(hidden(QStringLiteral("Held\\A\\Bee")));
    // Clearing the filter must bring back rows hidden by different filters: X by the first, Bee by
    // the last.
    FTree->SetFilter(QString(), false);
    EXPECT_FALSE(hidden(QStringLiteral("Held\\X")));
    EXPECT_FALSE(hidden(QStringLiteral("Held\\A\\Bee")));
}

TEST_F(TTreeTest, ARightClickChangesNeitherSelectionNorFocus) {
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    // The selection is put on another node than the one clicked, so that a change by the right
    // click would be noticed.
    FTree->SelectPath(QStringLiteral("Held\\First"));
    FOther->setFocus();
    // setFocus has no effect on hasFocus while the window is not active, as may happen on a test
    // machine. The real state is recorded, and the later checks compare with it instead of with
    // true.
    const bool otherFocused = FOther->hasFocus();
    const QRect target = FTree->visualRect(Node(FDrive));
    ASSERT_TRUE(target.isValid());

    QTest::mousePress(FTree->viewport(), Qt::RightButton, Qt::NoModifier, target.center());
    // QTest sends only the mouse events, so the context menu event is sent by hand, between press
    // and release. It goes to the viewport, where an item view receives its mouse input.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, target.center(),
                           FTree->viewport()->mapToGlobal(target.center()));
    QCoreApplication::sendEvent(FTree->viewport(), &menu);
    QTest::mouseRelease(FTree->viewport(), Qt::RightButton, Qt::NoModifier, target.center());

    // The right-clicked item is kept apart from the selection: the popup item is the drive while
    // Held\First stays selected.
    ASSERT_NE(FTree->PopupItem(), nullptr);
    EXPECT_EQ(FTree->PopupItem()->GetPath(), FDrive);
    EXPECT_EQ(SelectedPath(*FTree), QStringLiteral("Held\\First"));
    EXPECT_EQ(FOther->hasFocus(), otherFocused);
    EXPECT_TRUE(FUserSelections.isEmpty());

    QTest::mouseClick(FTree->viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    EXPECT_EQ(SelectedPath(*FTree), FDrive);
    EXPECT_EQ(FUserSelections, QStringList({FDrive})) << "a left click tells the owner";
    EXPECT_EQ(FTree->hasFocus(), otherFocused) << "and focuses the tree";
}

TEST_F(TTreeTest, RefreshListsAgainAndDeleteRemovesTheSubtree) {
    auto& places = THeldPlaces::Instance();
    places.SetChildren(HeldRoot, {QStringLiteral("A")});
    FTree->LoadHomeDirectory(FOwner.get());
    ASSERT_TRUE(Loaded());
    FTree->SelectPath(HeldRoot);
    ASSERT_TRUE(ListingsDone());
    EXPECT_EQ(ChildPaths(*FTree, Node(HeldRoot)), QStringList({QStringLiteral("Held\\A")}));

    places.SetChildren(HeldRoot, {QStringLiteral("A"), QStringLiteral("New")});
    // This item is made from the path and is not the one in the tree, so the refresh has to find
    // its node by path.
    auto item = PathProviderManager().CreatePathItem(HeldRoot);
    FTree->RefreshPathItem(item.get());
    ASSERT_TRUE(ListingsDone());
    EXPECT_EQ(ChildPaths(*FTree, Node(HeldRoot)),
              QStringList({QStringLiteral("Held\\A"), QStringLiteral("Held\\New")}));

    // The path ends in a separator while the node's path is Held\A; both must be taken as the same
    // place.
    FTree->DeletePath(QStringLiteral("Held\\A\\"));
    EXPECT_EQ(ChildPaths(*FTree, Node(HeldRoot)), QStringList({QStringLiteral("Held\\New")}));
    EXPECT_FALSE(FTree->FindNodeByPath(QStringLiteral("Held\\A")).isValid());
    FTree->DeletePath(QStringLiteral("Held\\Unknown")); // nothing happens
}

TEST_F(TTreeTest, ScreenshotOfATreeWithADeepFolderSelected) {
    const QString deep = MakeFolders(QStringLiteral("Pictures/2024/Holidays/Mountains"));
    MakeFolders(QStringLiteral("Pictures/2023"));
    MakeFolders(QStringLiteral("Pictures/2024/Family"));
    MakeFolders(QStringLiteral("Documents"));
    FTree->LoadHomeDirectory(FOwner.get());
    // Asked for before the root has arrived, four levels below the drive, so the picture shows
    // both the remembered selection and the merged levels.
    FTree->SelectPath(deep);
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(ListingsDone());
    EXPECT_EQ(SelectedPath(*FTree), deep);
    SaveScreenshot(*FTree, QStringLiteral("folder-tree"));
}

TEST(TreeGlyphs, TheExpandGlyphsAreRecolouredMasks) {
    for (const char* name :
         {"TREE_VIEW_CLOSE", "TREE_VIEW_OPEN", "TREE_VIEW_CLOSE_HOT", "TREE_VIEW_OPEN_HOT"}) {
        SCOPED_TRACE(name);
        // The three channels differ from one another, so a swapped red and blue would be noticed
        // as well.
        const QImage glyph = LoadTreeGlyph(QString::fromLatin1(name), QColor(10, 200, 30));
        ASSERT_EQ(glyph.size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb pixel = glyph.pixel(x, y);
                // A fully transparent pixel shows no colour, so only the visible ones are counted
                // and compared.
                if (qAlpha(pixel) == 0)
                    continue;
                ++opaque;
                EXPECT_EQ(QColor(pixel).rgb() & 0xFFFFFF, QColor(10, 200, 30).rgb() & 0xFFFFFF);
            }
        // Of 16 x 16 = 256 pixels more than 8 but fewer than half must be visible, which rules out
        // both an empty glyph and a filled square.
        EXPECT_GT(opaque, 8);
        EXPECT_LT(opaque, 128);
    }
}

// ---- the calendar branch ----

class TCalendarTreeTest : public TPlacesTest {
protected:
    // The base class comes first, since the tree here reads the collection that it prepares.
    void SetUp() override {
        TPlacesTest::SetUp();
        RegisterPathProviders();
        RegisterExplorerProviders();
        FOwner = std::make_unique<TTreeOwner>();
        FTree = new TPathProvideTreeView(FOwner.get());
        FOwner->show();
    }
    void TearDown() override {
        FOwner.reset();
        // Expects no threads at all, where TTreeTest allows those counted at the start. The wait
        // comes before the base class's TearDown so that no load is still running when that
        // begins.
        EXPECT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() == 0; }));
        TPlacesTest::TearDown();
    }
    void AddPhoto(const QDate& date) {
        const QVariantMap row{{QStringLiteral("DateToAdd"), EncodeDateTimeValue(date, 0)},
                              {QStringLiteral("IsDate"), 1}};
        // The counter is raised before use, which gives each photo its own path.
        const QString path = QStringLiteral("/home/u/Pictures/%1.jpg").arg(++FRecords);
        InsertImage(FFile, path, FolderPathCRC(path, true), row);
    }
    // Fails when the node does not exist yet, so levels have to be expanded from the top: Date,
    // then Date\2012, then Date\2012\5. The wait lets the children arrive before the next level is
    // looked up.
    bool Expand(const QString& path) {
        const QModelIndex index = FTree->FindNodeByPath(path);
        if (!index.isValid())
            return false;
        FTree->expand(index);
        return ProcessEventsUntil([&] { return FTree->LoadingCount() == 0; });
    }
    // -1 stands for a node without a calendar item, so that a missing node cannot pass for a count
    // of zero.
    int Count(const QString& path) {
        auto* item = dynamic_cast<TCalendarItem*>(FTree->ItemOf(FTree->FindNodeByPath(path)));
        return item ? item->ItemCount() : -1;
    }

    std::unique_ptr<TTreeOwner> FOwner;
    TPathProvideTreeView* FTree = nullptr;
};

TEST_F(TCalendarTreeTest, ANewYearGoesToTheTopAndAKnownDayRaisesItsCounts) {
    AddPhoto(QDate(2012, 5, 17));
    AddPhoto(QDate(2010, 3, 1));
    FTree->LoadHomeDirectory(FOwner.get());
    // Waiting for the root is enough here, as Expand waits for the listings itself.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FTree->IsLoaded(); }));
    ASSERT_TRUE(Expand(DateStackPlace));
    ASSERT_TRUE(Expand(QStringLiteral("Date\\2012")));
    ASSERT_TRUE(Expand(QStringLiteral("Date\\2012\\5")));
    // The index is used again after dates are added. That works because the new years go below
    // this node and do not move its own row.
    const QModelIndex dates = FTree->FindNodeByPath(DateStackPlace);
    EXPECT_EQ(ChildPaths(*FTree, dates),
              QStringList({QStringLiteral("Date\\2012"), QStringLiteral("Date\\2010")}));
    // Taken before any date is added, so the last checks can measure the rise instead of relying
    // on fixed totals.
    const int year = Count(QStringLiteral("Date\\2012"));
    const int month = Count(QStringLiteral("Date\\2012\\5"));
    const int day = Count(QStringLiteral("Date\\2012\\5\\17"));
    ASSERT_EQ(day, 1);

    FTree->AddCalendarDate(EncodeDateTimeValue(QDate(2013, 1, 2), 0));
    EXPECT_EQ(ChildPaths(*FTree, dates),
              QStringList({QStringLiteral("Date\\2013"), QStringLiteral("Date\\2012"),
                           QStringLiteral("Date\\2010")}));
    EXPECT_EQ(Count(QStringLiteral("Date\\2013")), 1);
    EXPECT_FALSE(FTree->FindNodeByPath(QStringLiteral("Date\\2013\\1")).isValid())
        << "only the first new level";

    // Years run from newest to oldest: after 2013 and 2012 the new 2011 gets row 2, and 2010 moves
    // to row 3.
    FTree->AddCalendarDate(EncodeDateTimeValue(QDate(2011, 7, 7), 0));
    EXPECT_EQ(ChildPaths(*FTree, dates).indexOf(QStringLiteral("Date\\2011")), 2) << "between 2012 and 2010";

    // The path down to this day is already in the tree, so no node is added and its three levels
    // go up by one, the day from 1 to 2. No photo is inserted; the counts rise through this call
    // alone.
    FTree->AddCalendarDate(EncodeDateTimeValue(QDate(2012, 5, 17), 0));
    EXPECT_EQ(Count(QStringLiteral("Date\\2012")), year + 1);
    EXPECT_EQ(Count(QStringLiteral("Date\\2012\\5")), month + 1);
    EXPECT_EQ(Count(QStringLiteral("Date\\2012\\5\\17")), day + 1);
}

} // namespace
