// Deleting the shown picture however the user asks for it (the viewer's Delete key, its menu, its held
// menu, the explorer's Delete): the question names the file, the file goes to the trash, its record leaves
// the collection and the picture leaves the viewer's list.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uMessageBoxService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

using namespace Scenario;

namespace {

struct TDeleteWay {
    const char* Name;
    int Answer; // the answer to the question that names the file
    // Asks for the shown picture to be deleted; in the explorer when `viewer` is null.
    std::function<void(TExplorer& explorer, TViewer* viewer, const QString& name)> Ask;
};

class ViewerDeleteScenario : public TScenario, public testing::WithParamInterface<TDeleteWay> {};

// The records of the file that the collection still counts (not marked as gone).
int LiveRecords(const QString& fileName) {
    const QList<qlonglong> attrs = AttrsOf(CurrentCollection(), fileName);
    return int(attrs.count() - attrs.count(qlonglong(4)));
}

QStringList TrashedNames() {
    return QDir(HomePath(QStringLiteral(".local/share/Trash/files"))).entryList(QDir::Files);
}

TEST_P(ViewerDeleteScenario, DeletingTheShownPictureNamesItTrashesItAndTakesItsRecord) {
    const TDeleteWay& way = GetParam();
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);
    const QString name = QFileInfo(photos[1]).fileName();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, name, 3);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return LiveRecords(photos[1]) == 1; })) << "the photo has no record";
        ASSERT_TRUE(WaitFor([&] { return viewer->Item().ID != 0; })) << "the viewer has not its record";

        Answer(name, way.Answer);
        way.Ask(explorer, viewer, name);
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(photos[1]); }, 10000))
            << "the file stayed; asked: "
            << (Asked().empty() ? std::string("nothing") : Asked().back().Request.Content.toStdString());
        EXPECT_TRUE(TrashedNames().contains(name)) << TrashedNames().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return LiveRecords(photos[1]) == 0; }, 10000)) << "its record stays live";
        EXPECT_TRUE(WaitFor([&] { return viewer->Items().Count() == 2; }, 10000)) << "it stays in the list";
        EXPECT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photos[2]; }))
            << viewer->windowTitle().toStdString();
        EXPECT_EQ(LiveRecords(photos[0]), 1);
        EXPECT_EQ(LiveRecords(photos[2]), 1);
        EXPECT_TRUE(QFileInfo::exists(photos[0]) && QFileInfo::exists(photos[2]));
    });
    EXPECT_EQ(code, 0);
}

// A right click on the picture, quick (the viewer's own menu) or held (the desktop's menu of the file).
void RightClick(TViewer* viewer, bool held) {
    const QPoint at = viewer->rect().center() - QPoint(0, 60);
    QTest::mousePress(viewer, Qt::RightButton, {}, at);
    if (held)
        Pause(1300);
    QTest::mouseRelease(viewer, Qt::RightButton, {}, at);
}

const TDeleteWay DeleteWays[] = {
    {"ViewersDeleteKey", ID_OK,
     [](TExplorer&, TViewer* viewer, const QString&) { Key(viewer, Qt::Key_Delete); }},
    {"ViewersMenu", ID_OK,
     [](TExplorer&, TViewer* viewer, const QString&) {
         const auto choice = ChooseFromNextMenu(QStringLiteral("Collection Item/Delete/Delete file"));
         RightClick(viewer, false);
         EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
         EXPECT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
     }},
    {"ViewersHeldMenu", ID_YES,
     [](TExplorer&, TViewer* viewer, const QString&) {
         const auto choice = ChooseFromNextMenu(QStringLiteral("Move to trash"));
         RightClick(viewer, true);
         EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
         EXPECT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
     }},
    {"ExplorersDelete", ID_YES,
     [](TExplorer& explorer, TViewer*, const QString& name) {
         explorer.Activate();
         explorer.Select(name);
         explorer.Key(Qt::Key_Delete);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, ViewerDeleteScenario, testing::ValuesIn(DeleteWays),
                         [](const testing::TestParamInfo<TDeleteWay>& info) { return info.param.Name; });

} // namespace
