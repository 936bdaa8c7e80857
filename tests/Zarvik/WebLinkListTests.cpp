/*
 * Checks how links and other widgets flow into lines, first as arithmetic and then in the live
 * list. LayoutWebLinkList turns sizes and parameters into rectangles without any widget, so
 * breaking, spacing and centring are covered by one table. The other tests fill a TWebLinkList and
 * read positions, height or scroll value; those that add plain boxes and then measure call
 * ReallignList first. Elements handed to a list belong to it, and Clear frees them. Wheel movement
 * has two separate paths with different distances: an event delivered to the list, and
 * PerformMouseWheel.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace Zarvik;

namespace {

TWebLinkListElement E(int width, int height, bool newLine = false, bool label = false) {
    return TWebLinkListElement{QSize(width, height), newLine, label};
}

// A line breaks after an element with the new-line flag, or before one whose right edge would pass
// the width; reaching it exactly still fits. The next line starts below the element that ended the
// line, even if an earlier one was taller, plus the vertical increment, which is dropped after a
// label.
TEST(WebLinkListLayout, FlowsElementsIntoLines) {
    struct TCase {
        const char* Name;
        std::vector<TWebLinkListElement> Elements;
        TWebLinkListLayoutParams Params;
        std::vector<QRect> Expected;
    };
    // In order: width, left padding, top padding, horizontal increment, vertical increment,
    // centring.
    const TWebLinkListLayoutParams plain{100, 0, 0, 0, 0, false};
    // Some rows traced: 40 + 60 = 100 still fits, while 40 + 21 + 40 = 101 breaks. With paddings 5
    // and 4 and increments 2 and 6, the second element stands at 5 + 30 + 2 = 37 and the next line
    // at 4 + 10 + 6 = 20. After heights 30 and 10 the next line is at 10 + 1 = 11, as the last
    // element counts. Centred lines move by half the space left, rounded up: 100 - 49 = 51 gives
    // 26, and 100 - 37 = 63 gives 32.
    const TCase cases[] = {
        {"what fits stays on the line",
         {E(40, 10), E(60, 10)},
         plain,
         {QRect(0, 0, 40, 10), QRect(40, 0, 60, 10)}},
        {"overflow breaks the line",
         {E(40, 10), E(40, 10), E(40, 10)},
         plain,
         {QRect(0, 0, 40, 10), QRect(40, 0, 40, 10), QRect(0, 10, 40, 10)}},
        {"the horizontal increment counts towards the edge",
         {E(40, 10), E(40, 10)},
         {100, 0, 0, 21, 0, false},
         {QRect(0, 0, 40, 10), QRect(0, 10, 40, 10)}},
        {"the new-line flag breaks after its element",
         {E(10, 10, true), E(10, 10), E(10, 10)},
         plain,
         {QRect(0, 0, 10, 10), QRect(0, 10, 10, 10), QRect(10, 10, 10, 10)}},
        {"the first element never breaks, however wide",
         {E(500, 10), E(10, 10)},
         {100, 7, 3, 0, 0, false},
         {QRect(7, 3, 500, 10), QRect(7, 13, 10, 10)}},
        {"paddings and increments",
         {E(30, 10), E(30, 10, true), E(30, 12)},
         {100, 5, 4, 2, 6, false},
         {QRect(5, 4, 30, 10), QRect(37, 4, 30, 10), QRect(5, 20, 30, 12)}},
        {"below a label's line no vertical increment",
         {E(30, 15, true, true), E(30, 10)},
         {100, 0, 0, 0, 6, false},
         {QRect(0, 0, 30, 15), QRect(0, 15, 30, 10)}},
        {"a line is as high as the element that ends it",
         {E(40, 30), E(40, 10), E(40, 10)},
         {100, 0, 0, 0, 1, false},
         {QRect(0, 0, 40, 30), QRect(40, 0, 40, 10), QRect(0, 11, 40, 10)}},
        // Line ends from the first pass: 5 + 20 + 2 + 20 + 2 = 49 and 5 + 30 + 2 = 37.
        {"centred lines by the first pass's ends",
         {E(20, 10), E(20, 10, true), E(30, 10)},
         {100, 5, 0, 2, 0, true},
         {QRect(5 + 26, 0, 20, 10), QRect(27 + 26, 0, 20, 10), QRect(5 + 32, 10, 30, 10)}},
        {"nothing to lay out", {}, plain, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LayoutWebLinkList(c.Elements, c.Params), c.Expected);
    }
}

// Has no parent yet; the list that receives it through AddControl becomes its owner.
QWidget* Box(int width, int height) {
    auto* box = new QWidget;
    box->resize(width, height);
    return box;
}

TEST(WebLinkList, TheScrollBarsWidthIsLeftOutWhileItShows) {
    TWebLinkList list;
    list.resize(200, 60);
    list.show();
    const int extent = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    // With an extent of 16, for example, a box is 96 wide: the pair needs 192, which fits into 200
    // but not into 184.
    const int half = 100 - extent / 4; // two fit in 200, not in 200 − extent
    list.AddControl(Box(half, 10), false);
    list.AddControl(Box(half, 10), false);
    // The policy forces the bar off and later on, so the result does not depend on how tall the
    // content is. ReallignList has to follow each change before positions are read.
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.ReallignList();
    EXPECT_EQ(list.AvailableWidth(), 200);
    EXPECT_EQ(list.Elements()[1]->pos(), QPoint(half, 0));
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.ReallignList();
    EXPECT_EQ(list.AvailableWidth(), 200 - extent);
    EXPECT_EQ(list.Elements()[1]->pos(), QPoint(0, 10));
}

TEST(WebLinkList, LinksAreMeasuredBeforeTheyArePlaced) {
    TWebLinkList list;
    list.resize(400, 100);
    TWebLink* first = list.AddLink(false);
    first->SetText(QStringLiteral("Groups"));
    TWebLink* second = list.AddLink(false);
    second->SetText(QStringLiteral("People"));
    // No ReallignList follows, so the setter itself places the links again, and both must know
    // their width by then although neither has been painted.
    list.SetHorizontalIncrement(3);
    EXPECT_TRUE(first->ParentColor());
    // An icon box of 16 and a gap of 5 make 21; anything beyond that is the measured text.
    EXPECT_GT(first->width(), 21);
    EXPECT_EQ(second->x(), first->width() + 3);
}

TEST(WebLinkList, AutoHeightTakesTheContentUpToTheMaximum) {
    struct TCase {
        int MaxHeight;
        int Height;
    };
    // Each box is 90 wide in a list of 100, so the four stack to 4 * 30 = 120. A maximum of 300
    // leaves that height as it is, one of 80 cuts it.
    for (const TCase& c : {TCase{300, 120}, TCase{80, 80}}) {
        SCOPED_TRACE(c.MaxHeight);
        TWebLinkList list;
        list.resize(100, 50);
        for (int i = 0; i < 4; ++i)
            list.AddControl(Box(90, 30), false);
        list.ReallignList();
        list.AutoHeight(c.MaxHeight);
        EXPECT_EQ(list.height(), c.Height);
    }
}

TEST(WebLinkList, AWheelReachingTheListMovesItTwoPixels) {
    TWebLinkList list;
    list.resize(100, 50);
    list.AddControl(Box(90, 300), false);
    list.ReallignList();
    list.show();
    // Starts away from the top so that the first, upward turn has room to move.
    list.verticalScrollBar()->setValue(10);
    struct TCase {
        int Delta;
        int Value;
    };
    // The rows build on each other: 10 goes to 8, back to 10, then to 12. The double turn of -240
    // also moves only two pixels, so the direction counts and not the size of the delta.
    for (const TCase& c : {TCase{120, 8}, TCase{-120, 10}, TCase{-240, 12}}) {
        QWheelEvent wheel(QPointF(5, 5), list.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, c.Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list.viewport(), &wheel);
        EXPECT_EQ(list.verticalScrollBar()->value(), c.Value) << c.Delta;
    }
}

TEST(WebLinkList, PerformMouseWheelScrollsOnlyForItsOwnWidgets) {
    TWebLinkList list;
    list.resize(100, 50);
    QWidget* element = Box(90, 600);
    list.AddControl(element, false);
    list.ReallignList();
    list.show();
    QWidget stranger;
    bool handled = false;
    // A widget outside the list leaves both the flag and the scroll value untouched, so the caller
    // can offer the wheel elsewhere.
    list.PerformMouseWheel(-120, handled, &stranger);
    EXPECT_FALSE(handled);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    list.PerformMouseWheel(-120, handled, element);
    EXPECT_TRUE(handled);
    // One notch on this path moves by the system's number of wheel lines times the bar's step,
    // unlike the fixed two pixels of a delivered event.
    const int lines = QApplication::wheelScrollLines() * list.verticalScrollBar()->singleStep();
    EXPECT_EQ(list.verticalScrollBar()->value(), lines);
    // The viewport counts as the list's own just as an element does, and the opposite notch undoes
    // the first exactly.
    list.PerformMouseWheel(120, handled, list.viewport());
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(list.HasHandle(&list));
    EXPECT_FALSE(list.HasHandle(nullptr));
}

TEST(WebLinkList, ClearFreesEveryElementAndEnablingReachesThemAll) {
    TWebLinkList list;
    // A QPointer turns null when its object is destroyed, which makes the freeing visible at the
    // end.
    QPointer<TWebLink> link = list.AddLink(false);
    QPointer<QWidget> box = Box(10, 10);
    list.AddControl(box, true);
    list.setEnabled(false);
    EXPECT_FALSE(link->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    list.Clear();
    EXPECT_TRUE(list.Elements().empty());
    // Objects given up through deleteLater die only when their deferred deletion is delivered, and
    // no event loop runs here to do that. Without this line the pointers could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(link.isNull());
    EXPECT_TRUE(box.isNull());
}

TEST(WebLinkList, FillsWithItsColourOnlyWithoutAStyle) {
    TWebLinkList list;
    list.SetColor(0x00FF00);
    EXPECT_TRUE(list.viewport()->autoFillBackground());
    EXPECT_EQ(list.viewport()->palette().color(QPalette::Window), QColor(Qt::green));
    {
        TActiveStyleScope style(DistinctTestStyle());
        EXPECT_FALSE(list.viewport()->autoFillBackground()) << "the parent shows through";
        EXPECT_NE(list.widget()->palette().color(QPalette::Window), QColor(Qt::green))
            << "the style's colours, not the list's own, under its elements";
    }
    // Nothing has touched the list since the style went, so it must notice that change by itself
    // and fill its ground again.
    EXPECT_TRUE(list.viewport()->autoFillBackground());
}

TEST(WebLinkList, Screenshot) {
    QWidget window;
    window.resize(260, 120);
    auto* list = new TWebLinkList(&window);
    list->setGeometry(0, 0, 260, 120);
    list->SetColor(0xF4EFE8);
    list->SetPaddingLeft(6);
    list->SetPaddingTop(6);
    list->SetVerticalIncrement(4);
    list->SetHorizontalIncrement(8);
    auto* label = new QLabel(QStringLiteral("Places:"));
    // A plain control is placed at the size it already has, so labels are fitted to their text
    // before they are added; links measure themselves.
    label->adjustSize();
    list->AddControl(label, true);
    for (const char* name : {"TRATING_1", "TRATING_3", "TRATING_5", "TRATING_DEL"}) {
        TWebLink* link = list->AddLink(false);
        link->SetText(QString::fromLatin1(name));
        link->LoadFromResource(QString::fromLatin1(name));
    }
    auto* note = new QLabel(QStringLiteral("Links flow into lines"));
    note->adjustSize();
    list->AddControl(note, false);
    list->ReallignList();
    window.show();
    SaveScreenshot(window, QStringLiteral("WebLinkList"));
}

} // namespace
