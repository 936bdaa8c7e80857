// A viewer showing the one picture of its folder offers no step to another one: neither its buttons nor
// its menu's Next and Previous.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"

#include <QDir>

using namespace Scenario;

namespace {

class ViewerSinglePictureScenario : public TScenario {};

TEST_F(ViewerSinglePictureScenario, OnePictureOffersNoNextOrPreviousInTheMenu) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Solo")));
    MakePhotos(folder.path(), 1);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(viewer);
        // The buttons below are read once, without waiting, so the title must first show that the
        // list holds one picture.
        ASSERT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[1/1]")); }));
        EXPECT_FALSE(viewer->Panes().TbForward->isEnabled());
        EXPECT_FALSE(viewer->Panes().TbBack->isEnabled());
        for (const QString caption : {QStringLiteral("Next"), QStringLiteral("Previous")}) {
            SCOPED_TRACE(caption.toStdString());
            // Set up before the right click, as it acts on the next menu to open; its results are
            // read only once Opened is set.
            const auto choice = ChooseFromNextMenu(caption);
            Click(viewer, viewer->rect().center() - QPoint(0, 60), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
            // Tells a grey entry from a missing one, which the check of Enabled alone might not.
            EXPECT_TRUE(choice->Found) << choice->Captions.join(u',').toStdString();
            EXPECT_FALSE(choice->Enabled) << "offered with one picture";
            // The title reads [1/1] already, so waiting for that text would succeed at once; the
            // fixed pause gives an unwanted step time to show.
            Pause(300);
            EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("[1/1]")));
        }
    });
    EXPECT_EQ(code, 0);
}

} // namespace
