// Pictures dragged with the display's own pointer from the explorer's list onto a folder: a plain drag
// moves them and their records follow, a drag with Ctrl held copies them.
#include "CollectionSupport.h"

#include "ExplorerUnit.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace Scenario;

namespace {

class DragDropScenario : public TDesktopScenario {};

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

class DragOntoAFolderTile : public DragDropScenario, public testing::WithParamInterface<TDragCase> {};

TEST_P(DragOntoAFolderTile, PutsThePictureIntoTheFolderAndKeepsItsRecordRight) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "this scenario needs xdotool (scripts/setup installs it)";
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
    EXPECT_EQ(FileBytes(target), bytes);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(collection.RecordsOf(target), 1);
    // A moved picture keeps its record, which follows it; a copy gets one of its own.
    EXPECT_EQ(FileOfRecord(collection, id), drag.Moves ? target : source);
    EXPECT_EQ(collection.RecordsOf(source), drag.Moves ? 0 : 1);
    if (!drag.Moves)
        EXPECT_EQ(FileBytes(source), bytes);
}

INSTANTIATE_TEST_SUITE_P(Drags, DragOntoAFolderTile,
                         testing::Values(TDragCase{"Plain", "", true}, TDragCase{"WithCtrl", "ctrl", false}),
                         [](const testing::TestParamInfo<TDragCase>& info) { return info.param.Name; });

} // namespace
