// What only a real display with a window manager shows: which window is on top and takes the pointer.
#include "ExplorerWindowSupport.h"

#include "FloatPanelFullScreen.h"
#include "SlideShow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QWindow>

using namespace Scenario;

namespace {

// A press of the display's own pointer, which goes to whatever window is on top there.
void ClickOnTheDisplay(QPoint global) {
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                             QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"),
                             QStringLiteral("1")});
}

// The explorer on the folder, its first photo selected.
TExplorer ExplorerOnTheFirstPhoto(const QString& folder) {
    TExplorer explorer = WaitForExplorer();
    explorer.Open(folder);
    explorer.Select(QStringLiteral("IMG_0001.jpg"));
    return explorer;
}

class DesktopScenario : public TDesktopScenario {};

TEST_F(DesktopScenario, TheFullScreenPanelStaysAboveTheShowAndTakesThePointer) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "this scenario needs xdotool and xprop (scripts/setup installs them)";
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerOnTheFirstPhoto(folder.path());
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(window) << "no viewer window opened";
        auto* viewer = static_cast<TViewer*>(window.data());
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 3 && !viewer->Loading(); }));
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(show) << "no full-screen window";
        ASSERT_TRUE(WaitFor([&] { return show && show->windowHandle() && show->windowHandle()->isExposed(); }));
        const QRect screen = show->screen()->geometry();
        EXPECT_TRUE(WaitFor([&] { return show && show->frameGeometry() == screen; }, 5000))
            << "the full-screen window does not cover the screen";

        // The pointer moving over the show brings its panel up, for a while.
        int nudge = 0;
        const auto movePointer = [&] {
            nudge = (nudge + 1) % 4;
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(screen.center().x() + 10 * nudge),
                                     QString::number(screen.center().y() + 10 * nudge)});
        };
        movePointer();
        QPointer<QWidget> panel = WaitForWindow(QStringLiteral("TFloatPanel"), 10000);
        ASSERT_TRUE(panel) << "no floating panel after the pointer moved";
        // Its Play button takes the display's own click, so it is above the show, and the show steps on.
        auto* floating = static_cast<TFloatPanel*>(panel.data());
        QWidget* play = panel->findChild<QToolBar*>()->widgetForAction(floating->TbPlay());
        ASSERT_TRUE(play);
        const int index = viewer->GetCurrentIndex();
        movePointer();
        ASSERT_TRUE(WaitFor([&] { return play->isVisible(); }, 5000));
        ClickOnTheDisplay(play->mapToGlobal(play->rect().center()));
        EXPECT_TRUE(WaitFor([&] { return floating->TbPlay()->isChecked(); }, 10000))
            << "the click on Play did not reach the panel";
        EXPECT_TRUE(WaitFor([&] { return viewer->GetCurrentIndex() != index; }, 15000))
            << "the show did not step on after Play";
        QWidget* close = panel->findChild<QToolBar*>()->widgetForAction(floating->TbClose());
        ClickOnTheDisplay(close->mapToGlobal(close->rect().center()));
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsFullScreenNow(); }))
            << "Close did not leave full screen";
    });
    EXPECT_EQ(code, 0);
}

// A key of the display's own keyboard, which goes to the focused window and its focused widget.
void PressOnTheDisplay(const QString& key) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

// F5 and End from the keyboard, on a window the window manager activates: the place lists again, the
// keyboard stays in the list, and End goes to its last item.
TEST_F(DesktopScenario, AfterF5TheKeyboardIsInTheListAndEndGoesToTheLastItem) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "this scenario needs xdotool (scripts/setup installs it)";
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerOnTheFirstPhoto(folder.path());
        ASSERT_TRUE(WaitFor([&] { return explorer.Form().isActiveWindow(); }, 10000));
        PressOnTheDisplay(QStringLiteral("F5"));
        Pause(300);
        ASSERT_TRUE(explorer.WaitUntilListed(folder.path()));
        Pause(500);
        ASSERT_TRUE(explorer.KeyboardInList());
        PressOnTheDisplay(QStringLiteral("End"));
        EXPECT_TRUE(WaitFor(
            [&] {
                return explorer.List().currentIndex().row() == explorer.RowOf(QStringLiteral("IMG_0003.jpg"));
            },
            5000))
            << "End went to row " << explorer.List().currentIndex().row();
    });
    EXPECT_EQ(code, 0);
}

} // namespace
