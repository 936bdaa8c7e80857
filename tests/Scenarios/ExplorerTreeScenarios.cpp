// The explorer's folder tree beside the disk and the keyboard: folders made and deleted from outside
// in any open folder, the keys of the tree, and where the tree stands after a restart.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"

#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>

#include <algorithm>

using namespace Scenario;

namespace {

class ExplorerTreeScenario : public TScenario {};

QModelIndex TreeNode(TExplorer& explorer, const QString& path) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    return tree ? tree->FindNodeByPath(path) : QModelIndex();
}

// The root level is listed and the place the window shows is applied. (Other levels may go on listing:
// the test's home lies in /tmp, which other programs keep changing.)
bool TreeLoaded(TExplorer& explorer) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    return tree && tree->IsLoaded();
}

QString SelectedInTree(TExplorer& explorer) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    const Zarvik::TPathItem* item = tree ? tree->SelectedItem() : nullptr;
    return item ? WithoutSlash(item->GetPath()) : QString();
}

// A click on the node's expand button, as the user opens a node without opening its place.
void ClickExpandButton(TExplorer& explorer, const QString& path) {
    TPathProvideTreeView* tree = explorer.Form().FolderTree();
    const QModelIndex node = TreeNode(explorer, path);
    ASSERT_TRUE(node.isValid()) << "the tree shows no " << path.toStdString();
    tree->scrollTo(node);
    const QRect rect = tree->visualRect(node);
    Click(tree->viewport(), QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
}

QStringList SortedByName(QStringList names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

struct TOutsideCase {
    const char* Name;
    const char* Folder; // below Pictures: the folder the shell changes
};

class FoldersChangedFromOutside : public ExplorerTreeScenario,
                                  public testing::WithParamInterface<TOutsideCase> {};

// A shell makes and deletes folders in the shown folder and in another folder open in the tree: each
// node comes and goes with its folder, in name order and with its picture, and open nodes stay open.
TEST_P(FoldersChangedFromOutside, ComeAndGoInTheTreeInNameOrderWithTheirPictures) {
    const QString pictures = HomePath(QStringLiteral("Pictures"));
    const QString trip = pictures + QStringLiteral("/Trip");
    const QString garden = pictures + QStringLiteral("/Garden");
    for (const QString& folder : {trip + QStringLiteral("/Alps/Inner"), trip + QStringLiteral("/Mill"),
                                  garden + QStringLiteral("/Beds/Inner"), garden + QStringLiteral("/Pond")})
        MakePhotos(folder, 1);
    MakePhotos(trip, 1, 5);
    const QString changed = pictures + u'/' + QLatin1String(GetParam().Folder);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // Garden is opened first, then Trip: both stay open in the tree.
        explorer.Open(garden);
        ASSERT_TRUE(WaitFor([&] { return TreeShows(explorer, garden + QStringLiteral("/Pond")); }, 10000));
        explorer.Open(trip);
        ASSERT_TRUE(WaitFor(
            [&] { return TreeShows(explorer, trip + QStringLiteral("/Mill")) && TreeLoaded(explorer); },
            10000))
            << "the tree never listed the shown folder's children";
        ASSERT_TRUE(explorer.Form().FolderTree()->isExpanded(TreeNode(explorer, garden)));
        const QString kept = changed == trip ? QStringLiteral("Alps") : QStringLiteral("Beds");
        ClickExpandButton(explorer, changed + u'/' + kept);
        ASSERT_TRUE(WaitFor(
            [&] { return TreeShows(explorer, changed + u'/' + kept + QStringLiteral("/Inner")); }, 10000))
            << "the node did not open";

        for (const char* name : {"Zoo", "Attic", "Kiln"})
            ASSERT_TRUE(QDir().mkdir(changed + u'/' + QLatin1String(name)));
        ASSERT_TRUE(QDir(changed + (changed == trip ? QStringLiteral("/Mill") : QStringLiteral("/Pond")))
                        .removeRecursively());
        const QStringList expected =
            SortedByName(changed == trip ? QStringList{"Alps", "Attic", "Kiln", "Zoo"}
                                         : QStringList{"Attic", "Beds", "Kiln", "Zoo"});
        EXPECT_TRUE(WaitFor([&] { return TreeChildren(explorer, changed) == expected; }, 10000))
            << "the tree shows " << TreeChildren(explorer, changed).join(u", ").toStdString();
        for (const char* name : {"Zoo", "Attic", "Kiln"})
            EXPECT_TRUE(TreeShowsPicture(explorer, changed + u'/' + QLatin1String(name)))
                << name << " shows no picture";
        // The folders already there kept their nodes as they were.
        EXPECT_TRUE(explorer.Form().FolderTree()->isExpanded(TreeNode(explorer, changed + u'/' + kept)))
            << kept.toStdString() << " was closed";
        EXPECT_TRUE(TreeShows(explorer, changed + u'/' + kept + QStringLiteral("/Inner")));
        EXPECT_EQ(SelectedInTree(explorer), trip);
        EXPECT_EQ(WithoutSlash(explorer.CurrentPath()), trip);
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, FoldersChangedFromOutside,
                         testing::Values(TOutsideCase{"TheShownFolder", "Trip"},
                                         TOutsideCase{"AnotherOpenFolder", "Garden"}),
                         [](const testing::TestParamInfo<TOutsideCase>& info) { return info.param.Name; });

// The tree's first and last rows as the screen shows them.
QModelIndex FirstRow(const TPathProvideTreeView& tree) {
    return tree.model()->index(0, 0);
}

QModelIndex LastRow(const TPathProvideTreeView& tree) {
    QModelIndex last;
    for (QModelIndex row = FirstRow(tree); row.isValid(); row = tree.indexBelow(row))
        last = row;
    return last;
}

// End, Home and the arrows move the tree's current node without opening it (a place such as every
// person may take long to open); Enter opens it.
TEST_F(ExplorerTreeScenario, TheCursorKeysMoveInTheTreeAndEnterOpens) {
    const QString pictures = HomePath(QStringLiteral("Pictures"));
    const QString trip = pictures + QStringLiteral("/Trip");
    MakePhotos(trip, 1);
    MakePhotos(pictures + QStringLiteral("/Garden"), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        TPathProvideTreeView* tree = explorer.Form().FolderTree();
        // The levels above the folder are listed: their rows stay where they are.
        ASSERT_TRUE(WaitFor(
            [&] {
                return TreeLoaded(explorer) && SelectedInTree(explorer) == trip && tree->LoadingCount() == 0;
            },
            10000));
        // A click on the shown folder's node focuses the tree; it is open already.
        tree->scrollTo(TreeNode(explorer, trip));
        Click(tree->viewport(), tree->visualRect(TreeNode(explorer, trip)).center());
        ASSERT_TRUE(tree->hasFocus());
        struct TStep {
            int Key;
            const char* Name;
        };
        for (const TStep step : {TStep{Qt::Key_End, "End"}, TStep{Qt::Key_Home, "Home"},
                                 TStep{Qt::Key_Down, "Down"}, TStep{Qt::Key_End, "End"}}) {
            Key(tree, step.Key);
            Pause(500);
            EXPECT_EQ(WithoutSlash(explorer.CurrentPath()), trip) << step.Name << " opened another place";
            EXPECT_EQ(SelectedInTree(explorer), trip) << step.Name << " selected another node";
            if (step.Key == Qt::Key_End)
                EXPECT_EQ(tree->currentIndex(), LastRow(*tree)) << "End is not at the last row";
            if (step.Key == Qt::Key_Home)
                EXPECT_EQ(tree->currentIndex(), FirstRow(*tree)) << "Home is not at the first row";
            EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex())))
                << step.Name << " left its node out of sight";
        }
        const Zarvik::TPathItem* item = tree->ItemOf(tree->currentIndex());
        ASSERT_NE(item, nullptr);
        const QString wanted = WithoutSlash(item->GetPath());
        ASSERT_NE(wanted, trip) << "End did not move";
        Key(tree, Qt::Key_Return);
        EXPECT_TRUE(WaitFor(
            [&] {
                return SelectedInTree(explorer) == wanted && WithoutSlash(explorer.CurrentPath()) == wanted;
            },
            10000))
            << "Enter did not open " << wanted.toStdString() << "; the window shows "
            << explorer.CurrentPath().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Where the window opens at a folder among many: at the start (the last session left it there) or as a
// new window. Its tree builds itself down to the folder while the levels above are listed and sorted,
// and then stands at that folder.
struct TOpenCase {
    const char* Name;
    bool NewWindow;
};

class TreeOfAWindowJustOpened : public ExplorerTreeScenario, public testing::WithParamInterface<TOpenCase> {};

TEST_P(TreeOfAWindowJustOpened, StandsAtItsFolder) {
    // The folders lie outside the pictures the collection follows, so its first synchronisation is short;
    // a picture there keeps the collection from being empty, which would offer to choose its folders.
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Kept")), 1).front();
    const QString albums = HomePath(QStringLiteral("Albums"));
    const QString trip = albums + QStringLiteral("/Middle/Trip");
    MakePhotos(trip, 1);
    for (int i = 0; i < 60; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& folder :
             {HomePath(QStringLiteral("A") + number), HomePath(QStringLiteral("Z") + number),
              albums + QStringLiteral("/A") + number, albums + QStringLiteral("/Z") + number,
              albums + QStringLiteral("/Middle/M") + number})
            ASSERT_TRUE(QDir().mkpath(folder));
    }
    const bool newWindow = GetParam().NewWindow;
    // The last session left the window at the folder. (A window at the home folder would keep the
    // workers busy with the previews of its many folders.)
    AppSettings().WriteString(ExplorerSettings::Section, QStringLiteral("Path"), trip);
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photo) == 1; }, 30000))
            << "the picture was never recorded";
        TExplorerForm* opened = &first.Form();
        if (newWindow) {
            first.Open(trip);
            ASSERT_TRUE(WaitFor([&] { return TreeLoaded(first) && SelectedInTree(first) == trip; }, 10000));
            TPathProvideTreeView* tree = first.Form().FolderTree();
            const QModelIndex node = TreeNode(first, trip);
            tree->scrollTo(node);
            auto choice = ChooseFromNextMenu(QStringLiteral("Open in new window"));
            Click(tree->viewport(), tree->visualRect(node).center(), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "the tree's menu did not open";
            ASSERT_TRUE(choice->Found) << choice->Captions.join(u", ").toStdString();
            ASSERT_TRUE(WaitFor(
                [&] {
                    for (TExplorerForm* window : ExplorerWindows())
                        if (window != &first.Form())
                            opened = window;
                    return opened != &first.Form();
                },
                10000))
                << "no new window";
        }
        TExplorer shown(opened);
        ASSERT_TRUE(WaitFor([&] { return TreeLoaded(shown) && SelectedInTree(shown) == trip; }, 15000))
            << "the tree selected " << SelectedInTree(shown).toStdString();
        // The levels above the folder, the home folder's the highest, are listed. (The tree reaches the
        // folder through its volume, not through the home folder's own top-level node.)
        const auto levelSizes = [&] {
            const TPathProvideTreeView* tree = shown.Form().FolderTree();
            const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
            QList<int> sizes;
            for (QModelIndex level = selected.isEmpty() ? QModelIndex() : selected.first().parent();
                 level.isValid() && sizes.size() < 3; level = level.parent())
                sizes << tree->model()->rowCount(level);
            return sizes;
        };
        ASSERT_TRUE(WaitFor(
            [&] {
                const QList<int> sizes = levelSizes();
                return sizes.size() == 3 && sizes[0] == 61 && sizes[1] == 121 && sizes[2] > 120;
            },
            30000))
            << "the levels above the folder were never listed: " << levelSizes().size();
        Pause(500);
        const TPathProvideTreeView* tree = shown.Form().FolderTree();
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        ASSERT_FALSE(selected.isEmpty());
        EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(selected.first())))
            << "the tree stands elsewhere: the folder is at " << tree->visualRect(selected.first()).y()
            << " of " << tree->viewport()->height();
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, TreeOfAWindowJustOpened,
                         testing::Values(TOpenCase{"AtTheStart", false}, TOpenCase{"InANewWindow", true}),
                         [](const testing::TestParamInfo<TOpenCase>& info) { return info.param.Name; });

} // namespace
