/*
 * Checks how TZvMemo treats the mouse: normally it swallows clicks, and with transparent mouse it
 * passes the left and right buttons to its parent. Events go to the memo's viewport, where a Qt
 * text widget takes its mouse input. A parent that records buttons shows what was passed on, and a
 * caret placed beforehand shows whether the memo acted on a click itself. Further tests cover the
 * context menu and the override cursor.
 */
#include "ZvMemo.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the mouse buttons that reach it.
class TRecordingParent : public QWidget {
public:
    struct TSeen {
        QEvent::Type Type;
        Qt::MouseButton Button;
        // The position as it arrives, unconverted, so a test can see whose coordinates were used.
        QPoint At;
    };
    std::vector<TSeen> Seen;

protected:
    void mousePressEvent(QMouseEvent* event) override { Record(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Record(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Record(event); }

private:
    void Record(QMouseEvent* event) {
        // Buttons the memo leaves unhandled reach the parent the usual way.
        if (event->button() == Qt::MiddleButton)
            return;
        Seen.push_back({event->type(), event->button(), event->position().toPoint()});
    }
};

struct TMemoUnderTest {
    TRecordingParent Parent;
    // Parent is declared first because the memo needs it here; as its child the memo is also
    // deleted by it.
    TZvMemo* Memo = new TZvMemo(&Parent);
    TMemoUnderTest() {
        Parent.resize(300, 200);
        Memo->setGeometry(20, 30, 200, 100);
        Memo->setPlainText(QStringLiteral("Hover over a thumbnail to see its details"));
        Parent.show();
        // textCursor() returns a copy, so the moved cursor has to be set back. Position 5 lies
        // inside the text and serves as a mark: a click that places the caret would change it.
        QTextCursor cursor = Memo->textCursor();
        cursor.setPosition(5);
        Memo->setTextCursor(cursor);
    }
    QWidget* Viewport() const { return Memo->viewport(); }
};

TEST(ZvMemo, WithoutTransparentMouseClicksAreIgnored) {
    TMemoUnderTest t;
    QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseDClick(t.Viewport(), Qt::LeftButton, {}, QPoint(150, 10));
    // Press, move and release over the text make the drag that would select in an ordinary text
    // widget.
    QTest::mousePress(t.Viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(t.Viewport(), QPoint(150, 40));
    QTest::mouseRelease(t.Viewport(), Qt::LeftButton, {}, QPoint(150, 40));
    QTest::mouseClick(t.Viewport(), Qt::RightButton, {}, QPoint(150, 10));
    EXPECT_EQ(t.Memo->textCursor().position(), 5) << "no caret placement";
    EXPECT_FALSE(t.Memo->textCursor().hasSelection()) << "no selection by mouse";
    // The parent sees nothing, so the memo takes the events itself and does not leave them to
    // travel up.
    EXPECT_TRUE(t.Parent.Seen.empty());
    EXPECT_FALSE(t.Memo->hasFocus());
}

TEST(ZvMemo, WithTransparentMouseTheParentGetsEachButtonAtTheMemosCoordinates) {
    TMemoUnderTest t;
    t.Memo->SetTransparentMouse(true);
    const QPoint inViewport(40, 12);
    // The viewport can lie inside a frame, so the point is mapped to the memo. The parent receives
    // the memo's coordinates, not its own, which would be 20 further right and 30 further down.
    const QPoint inMemo = t.Viewport()->mapTo(t.Memo, inViewport);
    QTest::mousePress(t.Viewport(), Qt::LeftButton, {}, inViewport);
    QTest::mouseRelease(t.Viewport(), Qt::LeftButton, {}, inViewport);
    QTest::mousePress(t.Viewport(), Qt::RightButton, {}, inViewport);
    QTest::mouseRelease(t.Viewport(), Qt::RightButton, {}, inViewport);
    QTest::mousePress(t.Viewport(), Qt::MiddleButton, {}, inViewport);
    QTest::mouseRelease(t.Viewport(), Qt::MiddleButton, {}, inViewport);
    const std::vector<std::pair<QEvent::Type, Qt::MouseButton>> expected = {
        {QEvent::MouseButtonPress, Qt::LeftButton},
        {QEvent::MouseButtonRelease, Qt::LeftButton},
        {QEvent::MouseButtonPress, Qt::RightButton},
        {QEvent::MouseButtonRelease, Qt::RightButton},
    };
    // Guards the loop below, which indexes both lists. The middle button was pressed too, but the
    // recorder skips it.
    ASSERT_EQ(t.Parent.Seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.Parent.Seen[i].Type, expected[i].first);
        EXPECT_EQ(t.Parent.Seen[i].Button, expected[i].second);
        EXPECT_EQ(t.Parent.Seen[i].At, inMemo);
    }
    EXPECT_EQ(t.Memo->textCursor().position(), 5);
}

TEST(ZvMemo, TheRightButtonOpensNoMenuButTheMenuKeyDoes) {
    TMemoUnderTest t;
    struct TCase {
        QContextMenuEvent::Reason Reason;
        bool MenuShown;
    };
    for (const TCase& c :
         {TCase{QContextMenuEvent::Mouse, false}, TCase{QContextMenuEvent::Keyboard, true}}) {
        SCOPED_TRACE(int(c.Reason));
        bool shown = false;
        // Closes the memo's menu should one open; its loop runs this.
        QTimer::singleShot(0, [&shown] {
            // In the keyboard case the menu must be closed from here, as its own loop would
            // otherwise hold up the test.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = true;
                popup->close();
            }
        });
        QContextMenuEvent event(c.Reason, QPoint(5, 5), t.Viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(t.Viewport(), &event);
        // When no menu opens, no loop has run the timer yet. It has to fire now, while the flag it
        // refers to still exists and before the next round.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.MenuShown);
    }
}

TEST(ZvMemo, ReleasesClearTheOverrideCursor) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        TMemoUnderTest t;
        t.Memo->SetTransparentMouse(transparent);
        // Override cursors form a stack. Two are pushed, so a release that took off just one would
        // leave the wait cursor and fail.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QTest::mousePress(t.Viewport(), Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "a press keeps it";
        QTest::mouseRelease(t.Viewport(), Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace
