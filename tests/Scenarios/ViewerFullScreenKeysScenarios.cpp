// Full screen steps with the viewer's keys: Home and End go to the first and the last picture, Page Up
// and Page Down step back and on.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"

#include <QDir>
#include <QPointer>

using namespace Scenario;

namespace {

// Opens the middle of three photos in the viewer, switches to full screen with Ctrl+Enter and
// sends four keys in turn, reading the position from the counter in the window title. Escape then
// has to bring the viewer back at the picture where full screen ended.
class ViewerFullScreenKeysScenario : public TScenario {};

TEST_F(ViewerFullScreenKeysScenario, HomeEndAndPageKeysStepInFullScreen) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0002.jpg"), 3);
        ASSERT_TRUE(viewer);
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> full = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(full) << "no full-screen window";
        // Each counter differs from the one before it, so a key that does nothing fails: from 2
        // the steps run 1, 3, 2, 3.
        const std::pair<int, const char*> steps[] = {{Qt::Key_Home, "[1/3]"},
                                                     {Qt::Key_End, "[3/3]"},
                                                     {Qt::Key_PageUp, "[2/3]"},
                                                     {Qt::Key_PageDown, "[3/3]"}};
        for (const auto& [key, counter] : steps) {
            Key(full, key);
            // The pointer turns null if the window is destroyed, so it is tested before each use.
            EXPECT_TRUE(
                WaitFor([&] { return full && full->windowTitle().contains(QLatin1String(counter)); }, 5000))
                << "after key " << key << ": " << (full ? full->windowTitle().toStdString() : std::string());
        }
        Key(full, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->GetIsFullScreenNow(); }));
        // The viewer was opened at the second picture, so 3 here shows that the full-screen steps
        // carried over.
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[3/3]")); }))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace
