/*
 * Tests the progress bar from its stored numbers up to its pixels. The setters are checked through
 * the getters, and the free functions for percentage, caption and marquee chunk are called with
 * plain values. Drawing is checked by rendering a look structure into an image, or by reading the
 * buffer of a live bar. The marquee tests call the tick by hand, so no event loop or waiting is
 * involved. Caption text is cleared wherever single pixels or the length of the fill matter.
 */
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.ZvProgress.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TEST(ZvProgress, TheSettersKeepTheRangeAndPositionSound) {
    struct TCase {
        const char* Name;
        std::function<void(TZvProgress&)> Act;
        qint64 Min, Max, Position;
        int Percent;
    };
    const TCase cases[] = {
        {"a new bar", [](TZvProgress&) {}, 0, 100, 0, 0},
        {"42 shows 42 %", [](TZvProgress& bar) { bar.SetPosition(42); }, 0, 100, 42, 42},
        {"150 stores the maximum", [](TZvProgress& bar) { bar.SetPosition(150); }, 0, 100, 100, 100},
        {"-5 stores the maximum too", [](TZvProgress& bar) { bar.SetPosition(-5); }, 0, 100, 100, 100},
        {"a maximum of 0 becomes 1", [](TZvProgress& bar) { bar.SetMaxValue(0); }, 0, 1, 0, 0},
        {"a maximum below the minimum becomes minimum + 1",
         [](TZvProgress& bar) {
             // The order picks the rule: 10 fits the default range, so it is the maximum of 5 that
             // gives way and becomes 11. With the calls swapped, the minimum would give way and
             // become 4. Position 0 now lies below the range and ends at the maximum, hence 100 %.
             bar.SetMinValue(10);
             bar.SetMaxValue(5);
         },
         10, 11, 11, 100},
        {"a minimum above the maximum becomes maximum - 1",
         [](TZvProgress& bar) {
             // The mirrored case: 50 is above the maximum of 20, so the minimum becomes 19. The
             // position, left below it, ends at 20.
             bar.SetMaxValue(20);
             bar.SetMinValue(50);
         },
         19, 20, 20, 100},
        {"minimum = maximum through the maximum shows 0 %",
         [](TZvProgress& bar) {
             // Equal limits are kept as they are. The range is then 0 wide, and the percentage is
             // defined as 0 although the position equals the maximum.
             bar.SetMinValue(5);
             bar.SetMaxValue(5);
         },
         5, 5, 5, 0},
        {"minimum = maximum through the minimum shows 0 %", [](TZvProgress& bar) { bar.SetMinValue(100); },
         100, 100, 100, 0},
        {"a 64-bit range",
         [](TZvProgress& bar) {
             // The maximum has to grow first, otherwise the position would be cut to 100. Neither
             // number fits into 32 bits, and 2^39 of 2^40 is exactly half.
             bar.SetMaxValue(qint64(1) << 40);
             bar.SetPosition(qint64(1) << 39);
         },
         0, qint64(1) << 40, qint64(1) << 39, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZvProgress bar;
        c.Act(bar);
        EXPECT_EQ(bar.MinValue(), c.Min);
        EXPECT_EQ(bar.MaxValue(), c.Max);
        EXPECT_EQ(bar.Position(), c.Position);
        EXPECT_EQ(ZvProgressPercent(bar.Position(), bar.MinValue(), bar.MaxValue()), c.Percent);
    }
}

TEST(ZvProgress, TheCaptionPutsThePercentageInEveryPlaceholder) {
    struct TCase {
        const char* Name;
        QString Text;
        int Percent;
        QString Caption;
    };
    // The placeholder is the pair "&%". A percent sign or an ampersand standing alone is ordinary
    // text and must survive the replacement.
    const TCase cases[] = {
        {"the default template keeps its percent sign", TZvProgressLook().Text, 42,
         QStringLiteral("Progress... (42%)")},
        {"twice", QStringLiteral("&% of &%"), 7, QStringLiteral("7 of 7")},
        {"none", QStringLiteral("Busy"), 7, QStringLiteral("Busy")},
        {"a lone ampersand stays", QStringLiteral("A & B &%"), 100, QStringLiteral("A & B 100")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ZvProgressCaption(c.Text, c.Percent), c.Caption);
    }
}

TEST(ZvProgress, PercentagesRoundHalfToEven) {
    // Rounding halves up would give 11 here; the next line, where both ways give 12, shows that
    // halves are not simply cut off.
    EXPECT_EQ(ZvProgressPercent(105, 0, 1000), 10); // 10.5
    EXPECT_EQ(ZvProgressPercent(115, 0, 1000), 12); // 11.5
    // The minimum counts as the zero point: (3 - 1) / (5 - 1) is one half.
    EXPECT_EQ(ZvProgressPercent(3, 1, 5), 50);
    EXPECT_EQ(ZvProgressPercent(-50, -100, 0), 50);
}

// Green channel of row 2 of a 20 x 6 classic bar at 50 %: the columns 2 to 8 are filled.
TEST(ZvProgress, TheClassicLookOfASmallBarPixelByPixel) {
    struct TCase {
        const char* Name;
        TZvPforress_view View;
        bool Inverse;
        // Indexed by x and applied to rows 2 and 3. The outer columns hold the frame's 150 and
        // column 1 is the black gap beside it.
        std::array<int, 20> Green;
    };
    const TCase cases[] = {
        {"cool: a ramp up to the full width",
         TZvPforress_view::zv_pr_cool,
         false,
         {150, 0, 15, 23, 31, 39, 47, 55, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150}},
        {"cool and inverse: the ramp mirrored in the same columns",
         TZvPforress_view::zv_pr_cool,
         true,
         {150, 0, 63, 55, 47, 39, 31, 23, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150}},
        {"normal: solid", TZvPforress_view::zv_pr_normal, false, {150, 0,   150, 150, 150, 150, 150,
                                                                  150, 150, 0,   0,   0,   0,   0,
                                                                  0,   0,   0,   0,   0,   150}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZvProgressLook look;
        look.Position = 50;
        // A caption would draw glyph pixels over the fill and break the exact comparison.
        look.Text.clear();
        look.View = c.View;
        look.Inverse = c.Inverse;
        const QImage image = RenderZvProgress(look, QSize(20, 6), QApplication::font());
        ASSERT_EQ(image.format(), QImage::Format_BGR888);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x) {
                const QColor pixel(image.pixel(x, y));
                const bool edge = x == 0 || y == 0 || x == 19 || y == 5;
                // The frame wins over the table, and rows 1 and 4 are the black gap above and
                // below the fill. The assertion ends the test at the first wrong pixel instead of
                // reporting up to 120 of them.
                const int green = edge ? 150 : (y == 2 || y == 3) ? c.Green[std::size_t(x)] : 0;
                ASSERT_EQ(pixel, QColor(0, green, 0)) << "at " << x << ", " << y;
            }
    }
}

TEST(ZvProgress, APositionWithinTheSamePercentDoesNotRedraw) {
    TZvProgress bar;
    bar.resize(2000, 18);
    bar.SetText(QString());
    // With 10000 steps, 100 positions share a percent: 1000 is 10 % and 1004 is 10.04 %, which
    // rounds to 10 as well.
    bar.SetMaxValue(10000);
    bar.show();
    bar.SetPosition(1000);
    const QImage atTenPercent = bar.Buffer();
    ASSERT_FALSE(atTenPercent.isNull());
    // A redraw would show it: the fill of 10.04 % is a column longer on this wide bar.
    TZvProgressLook look;
    look.Text.clear();
    look.MaxValue = 10000;
    look.Position = 1004;
    // Guards the test itself: if both positions rendered alike, the unchanged buffer below would
    // prove nothing.
    ASSERT_NE(RenderZvProgress(look, bar.size(), bar.font()), atTenPercent);
    bar.SetPosition(1004);
    EXPECT_EQ(bar.Buffer(), atTenPercent);
    // 1100 is 11 %, a new percentage, so this time the buffer must change.
    bar.SetPosition(1100);
    EXPECT_NE(bar.Buffer(), atTenPercent);
}

TEST(ZvProgress, DrawToPaintsTheBarAtThePlaceGiven) {
    TZvProgress bar;
    bar.resize(20, 6);
    bar.SetText(QString());
    bar.SetPosition(50);
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    bar.DrawTo(painter, 5, 3);
    painter.end();
    // The pixel just left of the bar must keep the white background, which shows that nothing is
    // painted before the given x.
    EXPECT_EQ(QColor(target.pixel(4, 3)), QColor(Qt::white));
    EXPECT_EQ(QColor(target.pixel(5, 3)), QColor(0, 150, 0)); // the frame
    EXPECT_EQ(QColor(target.pixel(6, 4)), QColor(0, 0, 0));
    // Image equality includes the pixel format, so the copied area is converted to the buffer's
    // format before the two are compared.
    EXPECT_EQ(target.copy(5, 3, 20, 6).convertToFormat(QImage::Format_BGR888), bar.Buffer());
}

TEST(ZvProgress, TheMarqueeTimerStopsForGoodUnlessInverseUnderAStyleWhileVisible) {
    struct TCase {
        const char* Name;
        bool Style;
        bool Inverse;
        bool Visible;
        int Counter;
        bool Running;
    };
    const TCase cases[] = {
        {"marquee", true, true, true, 2, true},
        {"not inverse", true, false, true, 0, false},
        {"no style", false, true, true, 0, false},
        {"hidden", true, true, false, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the bar, so the bar is destroyed first and the style scope outlives it.
        std::optional<TActiveStyleScope> style;
        if (c.Style)
            style.emplace(DistinctTestStyle());
        TZvProgress bar;
        bar.SetInverse(c.Inverse);
        bar.setVisible(c.Visible);
        // The timer runs in a new bar whatever the conditions are; it is the tick that checks them
        // and stops it.
        ASSERT_TRUE(bar.IsMarqueeRunning());
        // In a stopping case the counter must still be 0 after both ticks, so not even the first
        // one may advance it.
        bar.MarqueeTick();
        bar.MarqueeTick();
        EXPECT_EQ(bar.MarqueeCounter(), c.Counter);
        EXPECT_EQ(bar.IsMarqueeRunning(), c.Running);
        if (!c.Running) {
            // In the "not inverse" case this supplies the one missing condition, and the timer
            // must still stay stopped.
            bar.SetInverse(true);
            EXPECT_FALSE(bar.IsMarqueeRunning()) << "it never restarts";
        }
    }
}

TEST(MarqueeChunk, TheChunkIsATenthAndMovesATenthOfItselfPerStep) {
    struct TCase {
        const char* Name;
        Qt::Orientation Orientation;
        int Counter;
        QRect Chunk;
    };
    const QRect horizontal(1, 1, 98, 16);
    const QRect vertical(1, 1, 16, 98);
    // The chunk is 98 / 10, rounded to 10 long, and moves 1 pixel per step: step 50 starts at 1 +
    // 50 = 51. Vertically it climbs from 1 + 98 - 10 = 89, so step 50 is at 39. At step 99 it
    // starts at 100, past the last column 98, so it has left the bar.
    const TCase cases[] = {
        {"start", Qt::Horizontal, 0, QRect(1, 1, 10, 16)},
        {"half way", Qt::Horizontal, 50, QRect(51, 1, 10, 16)},
        {"last step", Qt::Horizontal, 99, QRect(100, 1, 10, 16)},
        {"vertical start at the bottom", Qt::Vertical, 0, QRect(1, 89, 16, 10)},
        {"vertical half way up", Qt::Vertical, 50, QRect(1, 39, 16, 10)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MarqueeChunkRect(c.Orientation == Qt::Horizontal ? horizontal : vertical, c.Counter,
                                   c.Orientation),
                  c.Chunk);
    }
}

TEST(ZvProgress, UnderAStyleTheBarIsDrawnByTheStyle) {
    TZvProgressLook look;
    look.Position = 60;
    // Rendered before the style scope below is opened, as the unstyled picture to compare with.
    const QImage classic = RenderZvProgress(look, QSize(200, 18), QApplication::font());
    SaveScreenshot(classic, QStringLiteral("ZvProgress-classic-cool"));
    look.View = TZvPforress_view::zv_pr_normal;
    SaveScreenshot(RenderZvProgress(look, QSize(200, 18), QApplication::font()),
                   QStringLiteral("ZvProgress-classic-normal"));
    // Back to the view of the first classic image, so a different view cannot be what makes the
    // styled image differ.
    look.View = TZvPforress_view::zv_pr_cool;
    TActiveStyleScope style(DarkTestStyle());
    TZvProgress bar;
    bar.resize(200, 18);
    bar.SetPosition(60);
    SaveScreenshot(bar, QStringLiteral("ZvProgress-styled"));
    QImage background(bar.size(), QImage::Format_BGR888);
    background.fill(Qt::magenta);
    const QImage styled = RenderZvProgress(look, bar.size(), bar.font(), bar.style(), background, 0xFFFFFF);
    EXPECT_NE(styled, classic);
    EXPECT_EQ(styled.format(), QImage::Format_BGR888);
}

} // namespace
