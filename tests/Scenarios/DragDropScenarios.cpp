// Pictures dragged with the display's own pointer from the explorer's list onto a folder, a tile of the
// list or a node of the folder tree: a plain drag moves them and their records follow, a drag with Ctrl
// held copies them.
#include "CollectionSupport.h"

#include "ExplorerUnit.h"
#include "uPathProvideTreeView.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

using namespace Scenario;

namespace {

class DragDropScenario : public TDesktopScenario {
protected:
    void SetUp() override {
        TDesktopScenario::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "this scenario needs xdotool (scripts/setup installs it)";
    }
};

// The file the collection's record with that ID is of.
QString FileOfRecord(const TCollectionFile& collection, const QVariant& id) {
    return collection.Value(QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID = ?"), {id}).toString();
}

// A drag of the display's own pointer from one point to another in small steps, with `key` held
// ("ctrl") or none; it runs while the program's events go on.
void DragOnTheDisplay(QPoint from, QPoint to, const QString& key = QString()) {
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                      QStringLiteral("sleep"), QStringLiteral("0.3")};
    if (!key.isEmpty())
        steps << QStringLiteral("keydown") << key;
    steps << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.2");
    constexpr int Steps = 20;
    for (int step = 1; step <= Steps; ++step) {
        const QPoint at = from + (to - from) * step / Steps;
        steps << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
              << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.4") << QStringLiteral("mouseup") << QStringLiteral("1");
    if (!key.isEmpty())
        steps << QStringLiteral("keyup") << key;
    QProcess::startDetached(QStringLiteral("xdotool"), steps);
}

QPoint GlobalCenter(const TExplorer& explorer, const QString& name) {
    const QRect rect = explorer.ItemRect(name);
    EXPECT_TRUE(rect.isValid()) << "the list does not show " << name.toStdString();
    return explorer.List().viewport()->mapToGlobal(rect.center());
}

struct TDragCase {
    const char* Name;
    const char* Key; // held during the drag
    bool Moves;
};

// The dragged picture is in the target folder: a moved picture keeps its record, which follows it; a
// copy gets one of its own.
void ExpectDropped(const TDragCase& drag, const QString& source, const QString& target,
                   const QByteArray& bytes, const QVariant& id) {
    EXPECT_EQ(FileBytes(target), bytes);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(collection.RecordsOf(target), 1);
    EXPECT_EQ(FileOfRecord(collection, id), drag.Moves ? target : source);
    EXPECT_EQ(collection.RecordsOf(source), drag.Moves ? 0 : 1);
    if (!drag.Moves)
        EXPECT_EQ(FileBytes(source), bytes);
}

class DragOntoAFolderTile : public DragDropScenario, public testing::WithParamInterface<TDragCase> {};

TEST_P(DragOntoAFolderTile, PutsThePictureIntoTheFolderAndKeepsItsRecordRight) {
    const TDragCase drag = GetParam();
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    const QString source = MakePhotos(trip, 2).front();
    const QByteArray bytes = FileBytes(source);
    ASSERT_TRUE(QDir().mkpath(trip + QStringLiteral("/Album")));
    const QString target = trip + QStringLiteral("/Album/IMG_0001.jpg");
    QVariant id;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        id = CurrentCollection().Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {source});
        ASSERT_TRUE(id.isValid()) << "the picture was never recorded";
        explorer.Open(trip);
        ASSERT_TRUE(explorer.Shows(QStringLiteral("Album")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        DragOnTheDisplay(GlobalCenter(explorer, QStringLiteral("IMG_0001.jpg")),
                         GlobalCenter(explorer, QStringLiteral("Album")), QString::fromUtf8(drag.Key));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(target) && QFile::exists(source) != drag.Moves; }, 20000))
            << "the drop put nothing into the folder";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    ExpectDropped(drag, source, target, bytes, id);
}

INSTANTIATE_TEST_SUITE_P(Drags, DragOntoAFolderTile,
                         testing::Values(TDragCase{"Plain", "", true}, TDragCase{"WithCtrl", "ctrl", false}),
                         [](const testing::TestParamInfo<TDragCase>& info) { return info.param.Name; });

class DragOntoAFolderOfTheTree : public DragDropScenario, public testing::WithParamInterface<TDragCase> {};

TEST_P(DragOntoAFolderOfTheTree, PutsThePictureIntoTheFolderAndKeepsItsRecordRight) {
    const TDragCase drag = GetParam();
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    const QString source = MakePhotos(trip, 2).front();
    const QByteArray bytes = FileBytes(source);
    // A folder beside the shown one: the list does not show it, the tree does.
    const QString album = HomePath(QStringLiteral("Pictures/Album"));
    MakePhotos(album, 1, 7);
    const QString target = album + QStringLiteral("/IMG_0001.jpg");
    QVariant id;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        id = CurrentCollection().Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"),
                                       {source});
        ASSERT_TRUE(id.isValid()) << "the picture was never recorded";
        explorer.Open(trip);
        TPathProvideTreeView* tree = explorer.Form().FolderTree();
        ASSERT_NE(tree, nullptr);
        QModelIndex node;
        ASSERT_TRUE(WaitFor(
            [&] {
                node = tree->FindNodeByPath(album);
                return node.isValid() && tree->IsLoaded() && tree->LoadingCount() == 0;
            },
            10000))
            << "the tree never showed the folder";
        // Away from the tree's edges, where a drag scrolls it.
        tree->scrollTo(node, QAbstractItemView::PositionAtCenter);
        Pause(300);
        const QRect nodeRect = tree->visualRect(tree->FindNodeByPath(album));
        const QPoint onNode = tree->viewport()->mapToGlobal(nodeRect.center());
        // The row the pointer is over, across the tree, as the screen shows it.
        const QRect row(tree->viewport()->mapToGlobal(QPoint(0, nodeRect.top())),
                        QSize(tree->viewport()->width(), nodeRect.height()));
        // While the pointer is over the row, the picture the drag carries leaves the row in sight.
        int looks = 0;
        int covered = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QDrag* carried = explorer.Form().findChild<QDrag*>();
            const QPoint pointer = QCursor::pos();
            if (!carried || !row.contains(pointer))
                return;
            ++looks;
            const QRect picture(pointer - carried->hotSpot(),
                                carried->pixmap().deviceIndependentSize().toSize());
            if (!carried->pixmap().isNull() && picture.intersects(row))
                ++covered;
        });
        look.start(20);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        DragOnTheDisplay(GlobalCenter(explorer, QStringLiteral("IMG_0001.jpg")), onNode,
                         QString::fromUtf8(drag.Key));
        const bool dropped =
            WaitFor([&] { return QFile::exists(target) && QFile::exists(source) != drag.Moves; }, 20000);
        look.stop();
        EXPECT_GT(looks, 0) << "the drag was never seen over the folder's row";
        EXPECT_EQ(covered, 0) << "the drag's picture covered the row under the pointer";
        ASSERT_TRUE(dropped) << "the drop put nothing into the folder";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(QDir::cleanPath(explorer.CurrentPath()), trip) << "the drop opened another folder";
    });
    EXPECT_EQ(code, 0);
    ExpectDropped(drag, source, target, bytes, id);
}

INSTANTIATE_TEST_SUITE_P(Drags, DragOntoAFolderOfTheTree,
                         testing::Values(TDragCase{"Plain", "", true}, TDragCase{"WithCtrl", "ctrl", false}),
                         [](const testing::TestParamInfo<TDragCase>& info) { return info.param.Name; });

} // namespace
