// Closing the last window ends the program, whatever ran before: it never waits on workers that
// have nothing left to do.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"

#include <QPointer>
#include <QWidget>

using namespace Scenario;

namespace {

class QuitScenario : public TScenario {};

// A wait on the threads once lasted a minute after a viewer had been open. The bound tells that wait
// from an orderly end (about a second, even in a sanitizer build); it measures no speed.
constexpr int EndsWithoutWaitingMs = 10000;

TEST_F(QuitScenario, EndsAtOnceAfterAViewerWasOpen) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(explorer.Names().value(0));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        Key(viewer, Qt::Key_Right);
        Pause(500);
        Key(viewer, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));
        // The user closes the explorer, the last window.
        explorer.Form().close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(QuitMs(), 0);
    EXPECT_LT(QuitMs(), EndsWithoutWaitingMs);
}

} // namespace
