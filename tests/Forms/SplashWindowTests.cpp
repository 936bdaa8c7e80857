/*
 * Follows the splash window from StartSplash to CloseSplashWindow, with SplashWidget giving the
 * current window or null. The arguments passed to StartSplash decide whether a window is shown,
 * created hidden or not made at all. The window is shared by the whole process, so each test that
 * calls StartSplash also closes it. A QPointer tells when the widget itself is gone, which can be
 * later than the moment SplashWidget turns null.
 */
#include "FormsTestSupport.h"
#include "uRuntime.h"
#include "uSplashWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Takes the first place in the argument list, as the program path does on a command line; switches
// follow it.
const QString Program = QStringLiteral("/usr/bin/lumoria");

TEST(SplashWindow, SitsInTheMiddleOfTheScreen) {
    // The two halves are rounded down before they are subtracted. With a splash of 645 x 450, a
    // 1024 wide screen gives 512 - 322 = 190, whereas halving the difference of 379 would give
    // 189.
    const struct {
        const char* Name;
        QSize Screen;
        QPoint Expected;
    } cases[] = {
        {"Xga", {1024, 768}, {190, 159}},
        {"OddSizesRoundDown", {1025, 769}, {190, 159}},
        {"FullHd", {1920, 1080}, {638, 315}},
        {"ScreenAsSmallAsTheSplash", {645, 450}, {0, 0}},
        {"SmallerScreenGoesNegative", {640, 400}, {-2, -25}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplashPosition(c.Screen), c.Expected) << c.Name;
}

TEST(SplashWindow, ShowsThePictureWithoutActivationAndClosesTwiceHarmlessly) {
    StartSplash({Program});
    QPointer<QWidget> splash = SplashWidget();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), SplashSize);
    const Qt::WindowFlags flags = splash->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(splash->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen's own origin is added because the primary screen need not start at 0, 0 of the
    // desktop.
    EXPECT_EQ(splash->pos(), screen->geometry().topLeft() + SplashPosition(screen->geometry().size()));

    CloseSplashWindow();
    EXPECT_TRUE(splash.isNull()) << "closed on the GUI thread at once";
    EXPECT_EQ(SplashWidget(), nullptr);
    CloseSplashWindow();
    EXPECT_EQ(SplashWidget(), nullptr);
}

TEST(SplashWindow, ClosesFromAWorkerThreadOnTheGuiThread) {
    StartSplash({Program, QStringLiteral("/SLEEP")});
    QPointer<QWidget> splash = SplashWidget();
    ASSERT_TRUE(splash);
    std::thread worker([] {
        CloseSplashWindow();
        CloseSplashWindow();
    });
    // After the join the splash already counts as closed, but its widget may still exist: widgets
    // have to be destroyed on the GUI thread, which gets to it when events are processed below.
    worker.join();
    EXPECT_EQ(SplashWidget(), nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] { return splash.isNull(); }));
}

TEST(SplashWindow, NoLogoMakesNoSplash) {
    StartSplash({Program, QStringLiteral("/nologo")});
    EXPECT_EQ(SplashWidget(), nullptr);
    CloseSplashWindow();
    EXPECT_EQ(SplashWidget(), nullptr);
}

TEST(SplashWindow, CmdKeepsTheSplashOutOfSight) {
    StartSplash({Program, QStringLiteral("/CMD")});
    QPointer<QWidget> splash = SplashWidget();
    ASSERT_TRUE(splash);
    // The switch hides the window but does not prevent it, so it still has to be closed.
    EXPECT_FALSE(splash->isVisible());
    CloseSplashWindow();
    EXPECT_TRUE(splash.isNull());
}

TEST(SplashWindow, RenderToLayeredWindowPaintsWithTheGivenOpacity) {
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const struct {
        const char* Name;
        int Opacity;
        bool Red;
    } cases[] = {{"Opaque", 255, true}, {"Invisible", 0, false}};
    for (const auto& c : cases) {
        QWidget window;
        window.resize(8, 8);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::blue);
        window.setPalette(palette);
        // The blue background makes the invisible case testable: at opacity 0 the pixel has to
        // stay blue, and at 255 red has to cover it fully.
        window.setAutoFillBackground(true);
        RenderToLayeredWindow(&window, red, c.Opacity, false);
        RenderToLayeredWindow(&window, red, c.Opacity, false); // a second call replaces the first
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(4, 4)) == QColor(Qt::red), c.Red) << c.Name;
    }
}

} // namespace
