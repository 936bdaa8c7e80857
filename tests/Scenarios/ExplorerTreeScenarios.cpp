// The explorer's folder tree beside the disk: folders made and deleted from outside in any open folder.
#include "ExplorerWindowSupport.h"

#include <QDir>
#include <QFile>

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

} // namespace
