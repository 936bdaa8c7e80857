/*
 * Drives a rating strip through setters, presses and drags, then checks its values, the order of
 * its events and the pixels of its buffer. LitCells ties state to drawing: a cell must hold a
 * coloured pixel exactly when the control says it is lit. That works only on a grey background
 * with image regeneration allowed, which TRatingUnderTest arranges before a test touches the
 * control.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.Rating.h"
#include "uIconUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zarvik;

namespace {

constexpr TColor Background = 0x404040; // grey, so grey cells are all grey

// True when every pixel of the cell is grey.
bool CellIsGrey(const QImage& buffer, int cell) {
    // Cells lie side by side, so cell 3 starts at x = 3 * 16 = 48. One pixel with unequal channels
    // is enough to call the cell coloured.
    for (int y = 0; y < TRating::CellSize; ++y)
        for (int x = 0; x < TRating::CellSize; ++x) {
            const TColor p = Pixel24(buffer, cell * TRating::CellSize + x, y);
            if (GetRValue(p) != GetGValue(p) || GetGValue(p) != GetBValue(p))
                return false;
        }
    return true;
}

std::vector<bool> LitCells(const TRating& rating) {
    std::vector<bool> lit;
    for (int i = 0; i < TRating::CellCount; ++i) {
        lit.push_back(rating.IsCellLit(i));
        // EXPECT rather than ASSERT, so a mismatch is reported with its cell and the other cells
        // are still compared.
        EXPECT_EQ(!CellIsGrey(rating.Buffer(), i), rating.IsCellLit(i)) << "cell " << i;
    }
    return lit;
}

struct TRatingUnderTest {
    TRating Rating;
    std::vector<std::string> Events;
    TRatingUnderTest() {
        Rating.SetColor(Background);
        // Without this the buffer would stay black, and black also counts as grey, so no cell
        // would ever look lit.
        Rating.SetImageCanRegenerate(true);
        // All four handlers append to one list, which keeps the order of events across the
        // different signals.
        QObject::connect(&Rating, &TRating::OnRating,
                         [this](QObject*, int r) { Events.push_back("rating " + std::to_string(r)); });
        QObject::connect(&Rating, &TRating::OnRatingRange,
                         [this](QObject*, int r) { Events.push_back("range " + std::to_string(r)); });
        QObject::connect(&Rating, &TRating::OnChange, [this] { Events.push_back("change"); });
        QObject::connect(&Rating, &TRating::OnMouseDown, [this] { Events.push_back("down"); });
    }
};

TEST(Rating, APressSetsTheRatingOfItsCell) {
    struct TCase {
        int X;
        int Rating;
    };
    // Both edges of a cell are probed: 15 / 16 gives cell 0, 16 / 16 gives cell 1, and 95 is the
    // last pixel of cell 5.
    const TCase cases[] = {{0, 0}, {15, 0}, {16, 1}, {47, 2}, {48, 3}, {79, 4}, {80, 5}, {95, 5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.X);
        TRatingUnderTest t;
        // Starting from 4 makes every press a change of rating, except the one at x = 79, which
        // lands in cell 4 itself.
        t.Rating.SetRating(4);
        Press(t.Rating, QPoint(c.X, 8));
        Release(t.Rating, QPoint(c.X, 8));
        EXPECT_EQ(t.Rating.Rating(), c.Rating);
        EXPECT_EQ(t.Rating.RatingRange(), c.Rating);
        std::vector<bool> expected(TRating::CellCount, false);
        // The range equals the rating after a plain click, so a single cell is lit.
        expected[std::size_t(c.Rating)] = true;
        EXPECT_EQ(LitCells(t.Rating), expected);
    }
}

TEST(Rating, TheSameRatingFiresNothingButClickingItFiresTheRange) {
    TRatingUnderTest t;
    t.Rating.SetRating(3);
    t.Events.clear();
    t.Rating.SetRating(3);
    EXPECT_TRUE(t.Events.empty());
    // x = 50 is in cell 3, which is already the rating: no rating event comes, but the range is
    // still reported, and the mouse event follows last.
    Press(t.Rating, QPoint(50, 8));
    EXPECT_EQ(t.Events, (std::vector<std::string>{"range 3", "change", "down"}));
    t.Events.clear();
    // x = 20 is in cell 1, so rating and range are both reported, each followed by a change of its
    // own.
    Press(t.Rating, QPoint(20, 8));
    EXPECT_EQ(t.Events, (std::vector<std::string>{"rating 1", "change", "range 1", "change", "down"}));
}

TEST(Rating, ADragSelectsARangeOnlyWhenAllowed) {
    struct TCase {
        const char* Name;
        bool CanSelectRange;
        std::vector<QPoint> Moves;
        int Rating, Range;
    };
    // The press at x = 40 falls in cell 2, which covers 32 to 47. Moving to 60 extends the range
    // to 3 and to 88 extends it to 5. The point at 130 is outside the 96-pixel strip, so the later
    // move to 88 no longer counts and the range stays at 3.
    const TCase cases[] = {
        {"2 to 5", true, {QPoint(60, 8), QPoint(88, 8)}, 2, 5},
        {"the left half of the pressed cell keeps the range", true, {QPoint(34, 8)}, 2, 2},
        {"back below the pressed cell", true, {QPoint(5, 8)}, 2, 0},
        {"leaving ends the drag", true, {QPoint(60, 8), QPoint(130, 8), QPoint(88, 8)}, 2, 3},
        {"without range selection", false, {QPoint(88, 8)}, 2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRatingUnderTest t;
        t.Rating.SetCanSelectRange(c.CanSelectRange);
        Press(t.Rating, QPoint(40, 8));
        for (const QPoint& move : c.Moves)
            Drag(t.Rating, move);
        EXPECT_EQ(t.Rating.Rating(), c.Rating);
        EXPECT_EQ(t.Rating.RatingRange(), c.Range);
        std::vector<bool> expected;
        // The lit cells run from the smaller to the larger value, whichever way the drag went:
        // rating 2 with range 0 lights cells 0, 1 and 2.
        for (int i = 0; i < TRating::CellCount; ++i)
            expected.push_back(std::min(c.Rating, c.Range) <= i && i <= std::max(c.Rating, c.Range));
        EXPECT_EQ(LitCells(t.Rating), expected);
    }
}

TEST(Rating, WithoutRangeSelectionTheRangeFollowsTheRating) {
    TRatingUnderTest t;
    t.Rating.SetRatingRange(5);
    // With range selection off, the new rating pulls the range along from 5 to 2.
    t.Rating.SetRating(2);
    EXPECT_EQ(t.Rating.RatingRange(), 2);
    t.Rating.SetCanSelectRange(true);
    t.Rating.SetRatingRange(5);
    // With range selection on, the two values are independent, so the range of 5 survives the new
    // rating.
    t.Rating.SetRating(1);
    EXPECT_EQ(t.Rating.RatingRange(), 5);
}

TEST(Rating, SevenLightsNoCell) {
    TRatingUnderTest t;
    // The cells are numbered 0 to 5, so 7 lies past the last one.
    t.Rating.SetRating(7);
    EXPECT_EQ(LitCells(t.Rating), std::vector<bool>(TRating::CellCount, false));
}

TEST(Rating, NothingRendersUntilImagesMayRegenerate) {
    TRating rating;
    rating.SetColor(Background);
    rating.SetRating(3);
    // Grabbing the widget forces a paint, so the count of 0 shows that painting alone does not
    // render the strip.
    rating.grab();
    EXPECT_EQ(rating.RenderCount(), 0);
    EXPECT_EQ(Pixel24(rating.Buffer(), 50, 8), TColor(0));
    // Allowing regeneration renders at once, and a single time, although colour and rating were
    // both set while it was off.
    rating.SetImageCanRegenerate(true);
    EXPECT_EQ(rating.RenderCount(), 1);
}

TEST(Rating, StaysNinetySixBySixteen) {
    TRating rating;
    rating.resize(300, 300);
    EXPECT_EQ(rating.size(), QSize(96, 16));
    rating.setDisabled(true);
    Press(rating, QPoint(50, 8));
    EXPECT_EQ(rating.Rating(), 0) << "a disabled control takes no press";
}

TEST(Rating, ALayeredStripBlendsItsCellsByTheOpacity) {
    const QImage icon = LoadIconFromResourceEx(QStringLiteral("TRATING_3"), 16);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    struct TCase {
        int Layered;
        int Opacity;
    };
    // A layered value of 256 must act as opacity 0, as if just its low eight bits counted, while
    // 255 is fully opaque.
    for (const TCase c : {TCase{100, 100}, TCase{256, 0}, TCase{255, 255}}) {
        SCOPED_TRACE(c.Layered);
        TRatingUnderTest t;
        t.Rating.SetRating(3);
        t.Rating.SetIslayered(true);
        t.Rating.SetLayered(c.Layered);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb source = icon.pixel(x, y);
                // The opacity scales the icon's own alpha first: 100 * 128 / 255 = 50. The blend
                // then adds 127 to round to nearest: 200 over 64 gives (50 * 200 + 205 * 64 + 127)
                // / 255 = 91.
                const int a = c.Opacity * qAlpha(source) / 255;
                auto blend = [a](int top, int below) { return (a * top + (255 - a) * below + 127) / 255; };
                // TColor holds red in the lowest byte, then green, then blue, unlike QRgb.
                const TColor expected = TColor(blend(qRed(source), 0x40)) |
                                        TColor(blend(qGreen(source), 0x40)) << 8 |
                                        TColor(blend(qBlue(source), 0x40)) << 16;
                // 48 is the left edge of cell 3, the lit one.
                ASSERT_EQ(Pixel24(t.Rating.Buffer(), 48 + x, y), expected) << x << "," << y;
            }
    }
}

TEST(Rating, Screenshot) {
    TRatingUnderTest t;
    t.Rating.SetColor(0xF4EFE8);
    t.Rating.SetCanSelectRange(true);
    Press(t.Rating, QPoint(24, 8));
    // Dragging from cell 1 to cell 4 shows a range in the picture, which is saved at four times
    // its size.
    Drag(t.Rating, QPoint(70, 8));
    EXPECT_EQ(t.Rating.RatingRange(), 4);
    SaveScreenshot(t.Rating.Buffer().scaled(96 * 4, 16 * 4), QStringLiteral("RatingRange"));
}

} // namespace
