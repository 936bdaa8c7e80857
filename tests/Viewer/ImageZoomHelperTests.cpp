/*
 * Checks the arithmetic that places scroll bars around a zoomed image and centres the image in
 * what is left. Most tests work on plain state structs, so no window is involved; the last one
 * repeats the main results on real scroll bars. The alignment reads and rewrites the same bar
 * states, so a second call in a test continues from the range and position that the first one
 * left.
 */
#include "uImageZoomHelper.h"

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr int Bar = 17;

// Both bars get their thickness before the first alignment, since it decides how much of the
// client area a visible bar takes from the other direction.
struct TBars {
    TScrollBarState H;
    TScrollBarState V;
    TBars() {
        H.Size = Bar;
        V.Size = Bar;
    }
};

} // namespace

TEST(ImageZoomHelper, BarsAppearWhereTheZoomedImageDoesNotFit) {
    struct TCase {
        const char* Name;
        QSize Image;
        bool Horizontal, Vertical;
        int HorizontalWidth, VerticalHeight;
    };
    // Client 200 x 100, zoom 1.
    const TCase cases[] = {
        {"fits", {200, 100}, false, false, 200, 100},
        {"10 px too wide, short enough for the bar", {210, 80}, true, false, 200, 100 - Bar},
        {"10 px too wide, the bar makes it too tall: both, the horizontal narrowed",
         {210, 90},
         true,
         true,
         200 - Bar,
         100 - Bar},
        {"too tall only", {150, 120}, false, true, 200 - Bar, 100},
    };
    // In the third case 210 exceeds 200, so a horizontal bar comes and leaves 100 - 17 = 83 rows.
    // The image needs 90, so a vertical bar follows and cuts the horizontal one to 183. With a
    // height of 80 the image still fits in the 83 rows and one bar is enough.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBars bars;
        AlignScrollBarStates(bars.H, bars.V, nullptr, c.Image, {200, 100}, 1.0, true);
        EXPECT_EQ(bars.H.Visible, c.Horizontal);
        EXPECT_EQ(bars.V.Visible, c.Vertical);
        EXPECT_EQ(bars.H.Bounds.width(), c.HorizontalWidth);
        EXPECT_EQ(bars.V.Bounds.height(), c.VerticalHeight);
        if (c.Horizontal) {
            EXPECT_EQ(bars.H.Bounds.top(), 100 - Bar);
        }
        if (c.Vertical) {
            EXPECT_EQ(bars.V.Bounds.left(), 200 - Bar);
        }
    }
}

TEST(ImageZoomHelper, ANewBarStartsInTheMiddleThenTakesTheZoomedRange) {
    TBars bars;
    // Leftovers on a bar that is not shown yet; the alignment has to discard them instead of
    // scaling position 7 into the new range.
    bars.H.Position = 7;
    bars.H.Maximum = 3;
    // 400 wide in a 200 client: the new bar is reset to 50 of 100, then sized: range 400, page 200,
    // position (400 - 200) / (100 - 0) * 50 = 100, the middle.
    AlignScrollBarStates(bars.H, bars.V, nullptr, {400, 40}, {200, 100}, 1.0, true);
    ASSERT_TRUE(bars.H.Visible);
    EXPECT_EQ(bars.H.Maximum, 400);
    EXPECT_EQ(bars.H.PageSize, 200);
    EXPECT_EQ(bars.H.LargeChange, 20);
    EXPECT_EQ(bars.H.Position, 100);
    // Zoomed further: the relative place stays (100 of 200 scrollable becomes 300 of 600).
    AlignScrollBarStates(bars.H, bars.V, nullptr, {400, 40}, {200, 100}, 2.0, true);
    // At zoom 2 the height is 80, which still fits in the 83 rows above the horizontal bar.
    ASSERT_FALSE(bars.V.Visible);
    EXPECT_EQ(bars.H.Maximum, 800);
    EXPECT_EQ(bars.H.Position, 300);
}

TEST(ImageZoomHelper, FittingHidesBothBarsAtZero) {
    TBars bars;
    AlignScrollBarStates(bars.H, bars.V, nullptr, {400, 400}, {200, 100}, 1.0, true);
    ASSERT_TRUE(bars.H.Visible && bars.V.Visible);
    bars.H.Position = 120;
    bars.V.Position = 80;
    TCornerState corner;
    // The last argument turns the bars off although 400 x 400 does not fit. The positions are
    // reset too, so no old offset remains when the picture is fitted.
    AlignScrollBarStates(bars.H, bars.V, &corner, {400, 400}, {200, 100}, 1.0, false);
    EXPECT_FALSE(bars.H.Visible);
    EXPECT_FALSE(bars.V.Visible);
    EXPECT_EQ(bars.H.Position, 0);
    EXPECT_EQ(bars.V.Position, 0);
    EXPECT_FALSE(corner.Visible);
}

TEST(ImageZoomHelper, TheCornerShowsOnlyWithBothBars) {
    TBars bars;
    TCornerState corner;
    AlignScrollBarStates(bars.H, bars.V, &corner, {400, 400}, {200, 100}, 1.0, true);
    EXPECT_TRUE(corner.Visible);
    EXPECT_EQ(corner.Bounds, QRect(200 - Bar, 100 - Bar, Bar, Bar));
    TBars one;
    // The corner left visible by the first alignment is passed again, so this checks that it is
    // switched off, not merely left alone.
    AlignScrollBarStates(one.H, one.V, &corner, {400, 50}, {200, 100}, 1.0, true);
    EXPECT_FALSE(corner.Visible);
}

TEST(ImageZoomHelper, APositionBeyondTheRangeIsPulledBack) {
    TBars bars;
    AlignScrollBarStates(bars.H, bars.V, nullptr, {400, 50}, {200, 100}, 1.0, true);
    bars.H.Position = 200; // the end of 400 - 200
    // The wider client leaves 400 - 300 = 100 to scroll, so the old end position of 200 has to
    // come down to 100.
    AlignScrollBarStates(bars.H, bars.V, nullptr, {400, 50}, {300, 100}, 1.0, true);
    EXPECT_EQ(bars.H.Maximum - bars.H.PageSize, 100);
    EXPECT_EQ(bars.H.Position, 100);
}

TEST(ImageZoomHelper, TheVisibleRectangleIsCentredWithoutItsBar) {
    struct TCase {
        const char* Name;
        bool Horizontal, Vertical;
        QSize Image;
        double Zoom;
        QRect Expected;
    };
    // Client 200 x 100.
    const TCase cases[] = {
        {"small: centred", false, false, {100, 50}, 1.0, QRect(50, 25, 100, 50)},
        {"zoomed 2: fills", false, false, {100, 50}, 2.0, QRect(0, 0, 200, 100)},
        {"vertical bar: the centring subtracts its full width",
         false,
         true,
         {100, 500},
         1.0,
         QRect(200 / 2 - Bar - 50, 0, 100, 100)},
        {"horizontal bar: its full height",
         true,
         false,
         {500, 40},
         1.0,
         QRect(0, 100 / 2 - Bar - 20, 200, 40)},
        {"a negative offset is 0", false, true, {190, 500}, 1.0, QRect(0, 0, 200 - Bar, 100)},
    };
    // With the vertical bar the left edge is 100 - 17 - 50 = 33, and the height of 500 is cut to
    // the client's 100. In the last case 100 - 17 - 95 = -12 becomes 0, and the width is limited
    // to 183.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBars bars;
        bars.H.Visible = c.Horizontal;
        bars.V.Visible = c.Vertical;
        EXPECT_EQ(VisibleImageRect(bars.H, bars.V, c.Zoom, {200, 100}, c.Image), c.Expected);
    }
}

TEST(ImageZoomHelper, TheWidgetsFollowTheRules) {
    QWidget client;
    client.resize(200, 100);
    auto* h = new QScrollBar(Qt::Horizontal, &client);
    auto* v = new QScrollBar(Qt::Vertical, &client);
    h->hide();
    v->hide();
    TImageZoomHelper::AlignScrollBars(h, v, nullptr, {400, 50}, {200, 100}, 1.0, true);
    // The client is never shown, so isVisible would be false for both bars; isVisibleTo asks
    // whether a bar would appear together with its client.
    EXPECT_TRUE(h->isVisibleTo(&client));
    EXPECT_FALSE(v->isVisibleTo(&client));
    EXPECT_EQ(h->maximum(), 200); // positions 0 .. 400 - 200
    EXPECT_EQ(h->pageStep(), 200);
    EXPECT_EQ(h->value(), 100);
    // Qt's maximum is the last position, 200, while the state holds the whole range. Reading the
    // bar adds the page back: 200 + 200 = 400.
    const TScrollBarState state = TImageZoomHelper::ReadBar(h);
    EXPECT_EQ(state.Maximum, 400);
    EXPECT_EQ(state.Position, 100);
    TImageZoomHelper::AlignScrollBars(h, v, nullptr, {400, 50}, {200, 100}, 1.0, false);
    EXPECT_FALSE(h->isVisibleTo(&client));
    EXPECT_EQ(h->value(), 0);
}
