/*
 * Checks the help balloon first as plain calculations on a made-up screen, then as live popups
 * opened through DoHelpHint. HelpPopupTopLeft places the window, HelpPopupTriangle aims the
 * pointer from that place back at the anchor, and HelpPopupRegion cuts the window's shape out of
 * the drawn picture. Live popups are raw pointers: a test either ends with DestroyForm or makes
 * the popup free itself and watches that through a QPointer.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "UnitHelp.h"
#include "ZvMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

const QRect Screen(0, 0, 1024, 768);
const QSize Window(HelpWindowWidth, 200);

// The window opens one pixel right of and below the anchor, and flips on either axis where it
// would cross the screen edge. With a width of 320, anchor x 703 gives left 704, and 704 + 320 =
// 1024 still fits. Anchor x 704 would end at 1025, so the left becomes 704 - 320 - 1 = 383.
TEST(HelpPopupRules, ThePointerGoesToTheWindowCornerNearestTheAnchor) {
    const int boxHeight = Window.height() - 2 * HelpBoxMargin;
    const struct {
        const char* Case;
        QPoint Anchor;
        QPoint TopLeft;
        QPoint Tip;
        QLine Base;
    } cases[] = {
        {"top-left of the screen", {10, 10}, {11, 11}, {0, 0}, {70, 50, 90, 50}},
        {"top-right", {1010, 10}, {1010 - 320 - 1, 11}, {319, 0}, {250, 50, 230, 50}},
        {"bottom-left", {10, 760}, {11, 760 - 200 - 1}, {0, 199}, {70, boxHeight + 49, 90, boxHeight + 49}},
        {"bottom-right",
         {1010, 760},
         {1010 - 320 - 1, 760 - 200 - 1},
         {319, 199},
         {250, boxHeight + 49, 230, boxHeight + 49}},
        {"just fitting", {1024 - 321, 768 - 201}, {1024 - 320, 768 - 200}, {0, 0}, {70, 50, 90, 50}},
        {"one pixel short",
         {1024 - 320, 768 - 200},
         {1024 - 320 - 320 - 1, 768 - 200 - 200 - 1},
         {319, 199},
         {250, boxHeight + 49, 230, boxHeight + 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QPoint topLeft = HelpPopupTopLeft(c.Anchor, Window, Screen);
        EXPECT_EQ(topLeft, c.TopLeft);
        const THelpTriangle triangle = HelpPopupTriangle(topLeft, c.Anchor, Window, boxHeight);
        ASSERT_EQ(triangle.Points.size(), 3);
        // The tip is the third point, in window coordinates, at the corner that faces the anchor.
        EXPECT_EQ(triangle.Points[2], c.Tip);
        // QLine compares its end points in order, so on the right the base must run from 250 to
        // 230, the mirror image of 70 to 90 in a window 320 wide.
        EXPECT_EQ(triangle.Base, c.Base);
    }
    // A second screen's edges count, not the first's.
    EXPECT_EQ(HelpPopupTopLeft({1100, 10}, Window, QRect(1024, 0, 1280, 1024)), QPoint(1101, 11));
}

TEST(HelpPopupRules, TheShapeIsTheBalloonWithoutItsWhite) {
    const int boxHeight = 100;
    const QSize window(HelpWindowWidth, boxHeight + 2 * HelpBoxMargin);
    const THelpTriangle triangle = HelpPopupTriangle({5, 5}, {0, 0}, window, boxHeight);
    const QImage picture = DrawHelpPopupPicture(window, boxHeight, triangle, QColor(10, 80, 200));
    const QRegion region = HelpPopupRegion(picture);
    // Rows come one pixel higher than in the picture.
    EXPECT_TRUE(region.contains(QPoint(100, 99)));  // inside the box
    EXPECT_FALSE(region.contains(QPoint(10, 140))); // white left of the box
    EXPECT_TRUE(region.contains(QPoint(1, 0)));     // near the pointer's tip
    EXPECT_FALSE(region.contains(QPoint(300, 5)));  // white right of the pointer
    // The shift by one row leaves nothing for the window's last row.
    EXPECT_FALSE(region.contains(QPoint(100, window.height() - 1)));
    // Every pixel of the region is not white in the picture, one line lower.
    for (const QRect& rect : region)
        for (int x = rect.left(); x <= rect.right(); ++x)
            EXPECT_NE(picture.pixel(x, rect.top() + 1) | 0xFF000000u, qRgb(255, 255, 255));
    // A picture without a coloured pixel must give an empty region, not the full rectangle.
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(HelpPopupRegion(white).isEmpty());
}

TEST(HelpPopup, EachTextLineAddsOneFontLine) {
    THelpPopup* popup = DoHelpHint(QStringLiteral("Link"), QStringLiteral("one"), QPoint(100, 100), nullptr);
    QPointer<THelpPopup> guard(popup);
    const int oneLine = popup->height();
    const int lineHeight = QFontMetrics(NamedControl<TZvMemo>(popup, HelpPopupNames::Text)->font()).height();
    // ShowAt refills the popup that is already open. The text has three breaks, with \r\n counting
    // as one, so the window grows by three font lines over the single line measured before.
    popup->ShowAt(QStringLiteral("one\ntwo\r\nthree\nfour"), QPoint(100, 100));
    EXPECT_EQ(popup->height(), oneLine + 3 * lineHeight);
    EXPECT_EQ(popup->height(), popup->BoxHeight() + 100);
    EXPECT_EQ(popup->width(), HelpWindowWidth);
    EXPECT_EQ(NamedControl<QLabel>(popup, HelpPopupNames::Caption)->text(), QStringLiteral("Link"));
    SaveScreenshot(*popup, QStringLiteral("help-balloon"));
    DestroyForm(popup);
}

TEST(HelpPopup, PointsAtAControlsCentre) {
    TFormPtr<TTestForm> owner = MakeForm<TTestForm>();
    owner->move(200, 200);
    owner->show();
    auto* control = new QWidget(owner.get());
    control->setGeometry(20, 30, 40, 10);
    control->show();
    THelpPopup* popup = DoHelpHint(QStringLiteral("c"), QStringLiteral("t"), QPoint(5, 5), control);
    // The control wins over the point (5, 5). A 40 x 10 widget spans 0 to 39 and 0 to 9, so
    // integer halving puts its centre at (19, 4).
    EXPECT_EQ(popup->Anchor(), control->mapToGlobal(QPoint(19, 4)));
    DestroyForm(popup);
}

TEST(HelpPopup, LosingTheActivationFreesIt) {
    THelpPopup* popup = DoHelpHint(QStringLiteral("c"), QStringLiteral("t"), QPoint(300, 300), nullptr);
    QPointer<THelpPopup> guard(popup);
    // Sending the event directly keeps the test independent of how the platform hands out the
    // focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(popup, &deactivate);
    // The wait runs the event loop, so the popup may free itself after its handler has returned.
    EXPECT_TRUE(ProcessEventsUntil([&] { return guard.isNull(); }));
}

TEST(HelpPopup, EscapeFreesIt) {
    THelpPopup* popup = DoHelpHint(QStringLiteral("c"), QStringLiteral("t"), QPoint(300, 300), nullptr);
    QPointer<THelpPopup> guard(popup);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popup, &escape);
    EXPECT_TRUE(ProcessEventsUntil([&] { return guard.isNull(); }));
}

TEST(HelpPopup, CopyFillsTheClipboard) {
    THelpPopup* popup =
        DoHelpHint(QStringLiteral("c"), QStringLiteral("line 1\nline 2"), QPoint(300, 300), nullptr);
    // Emptied first, so that text left on the clipboard from earlier cannot satisfy the check
    // below.
    QGuiApplication::clipboard()->clear();
    auto* copy = popup->findChild<QAction*>(HelpPopupNames::Copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 2"));
    DestroyForm(popup);
}

} // namespace
