// The pictures of the program that its documentation shows, taken from the program a user runs in a
// home with generated photos: `scripts/screenshots` copies them into docs/images.
#include "ScenarioSupport.h"
#include "CollectionSupport.h"

#include "ExplorerUnit.h"
#include "ScreenshotSupport.h"

#include <QFileInfo>
#include <QImage>

using namespace Scenario;

namespace {

class ScreenshotScenario : public TScenario {};

TEST_F(ScreenshotScenario, TheExplorerOnAFolderOfPhotos) {
    const QString folder = HomePath(QStringLiteral("Pictures/Holiday 2021"));
    const QStringList photos = MakePhotos(folder, 12);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Form().resize(1280, 800);
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_EQ(explorer.Names().size(), 12);
        // Smaller thumbnails show more of the folder.
        for (int step = 0; step < 6; ++step)
            explorer.Key(Qt::Key_Minus, Qt::KeypadModifier);
        explorer.Select(QFileInfo(photos[4]).fileName());
        // Thumbnails and the preview come from worker threads; a picture of a half-drawn window helps
        // nobody, so the shot waits until the drawing has settled.
        Pause(3000);
        const QImage shot = explorer.Form().grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(SaveScreenshot(shot, QStringLiteral("docs-explorer")));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
