/*
 * Tests custom drawn controls by calling them directly and reading pixels from a grabbed image.
 * The marquee tests replace the timer with their own calls to Tick, so the counter and the chunk's
 * position are exact. Tests that need a style hold a TActiveStyleScope, which has to be alive
 * while the control is stepped and painted.
 */
#include "FormsTestSupport.h"
#include "KVX.uVCLRewriters.h"
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "uProgressBarStyleHookMarquee.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// Long enough that only the test's own ticks count.
constexpr int IdleIntervalMs = 1000000;

TEST(ProgressBarStyleHookMarquee, OnlyAVisibleBusyBarUnderAStyleMovesOn) {
    struct TCase {
        const char* Name;
        bool Style;
        bool Busy;
        bool Visible;
        int Counter;
    };
    const TCase cases[] = {
        {"busy and shown under a style", true, true, true, 3},
        {"hidden", true, true, false, 0},
        {"no style", false, true, true, 0},
        {"not busy", true, false, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the bar, so the style outlasts the bar and its hook and ends with this
        // round. The next case then starts without a style.
        std::optional<TActiveStyleScope> style;
        if (c.Style)
            style.emplace(DarkTestStyle());
        QProgressBar bar;
        // Equal limits of 0 and 0 are how Qt marks a busy bar without known progress; 0 to 100
        // makes it an ordinary one.
        bar.setRange(0, c.Busy ? 0 : 100);
        bar.setVisible(c.Visible);
        TProgressBarStyleHookMarquee* hook = TProgressBarStyleHookMarquee::Attach(&bar, IdleIntervalMs);
        for (int i = 0; i < 3; ++i)
            hook->Tick();
        EXPECT_EQ(hook->Counter(), c.Counter);
    }
}

TEST(ProgressBarStyleHookMarquee, TheChunkTravelsAcrossTheBarInAHundredSteps) {
    TActiveStyleScope style(DarkTestStyle());
    QProgressBar bar;
    // Text drawn over the bar could cover the pixels that are sampled.
    bar.setTextVisible(false);
    bar.setRange(0, 0);
    bar.resize(202, 20);
    bar.show();
    TProgressBarStyleHookMarquee* hook = TProgressBarStyleHookMarquee::Attach(&bar, IdleIntervalMs);
    const QColor chunk(0x0e, 0x63, 0x9c); // the dark style's chunk colour
    // Grabs the bar anew on each call, so it sees the position after the latest Tick.
    const auto chunkAt = [&](int x) { return QColor(bar.grab().toImage().pixel(x, 10)) == chunk; };
    // The inner rectangle is 200 wide: the chunk is 20 wide and moves 2 pixels a step.
    EXPECT_TRUE(chunkAt(10));
    EXPECT_FALSE(chunkAt(110));
    // With a border of 1 pixel the chunk first covers about x 1 to 20. After 50 steps of 2 pixels
    // it covers about 101 to 120, so x 110 is inside and x 10 is outside.
    for (int i = 0; i < 50; ++i)
        hook->Tick();
    EXPECT_EQ(hook->Counter(), 50);
    EXPECT_FALSE(chunkAt(10));
    EXPECT_TRUE(chunkAt(110));
    SaveScreenshot(bar, QStringLiteral("ProgressBar-marquee"));
    for (int i = 0; i < 50; ++i)
        hook->Tick();
    EXPECT_EQ(hook->Counter(), 0) << "it starts over after 100 steps";
}

TEST(PageControlNoBorder, HidingTheCurrentTabKeepsItsPageOnlyWithTheUpdateOff) {
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update ? "update on" : "update off");
        TPageControlNoBorder pages;
        // addTab hands the page over to the tab widget, which deletes it. The pointer is kept just
        // for the comparison.
        QWidget* first = new QWidget;
        pages.addTab(first, QStringLiteral("One"));
        pages.addTab(new QWidget, QStringLiteral("Two"));
        pages.addTab(new QWidget, QStringLiteral("Three"));
        EXPECT_TRUE(pages.documentMode());
        if (!update)
            pages.DisableActivePageUpdate();
        pages.HideTab(0);
        EXPECT_FALSE(pages.isTabVisible(0));
        // With the update on, hiding the current tab moves on to another page. With it off, the
        // first page stays current although its tab is hidden.
        EXPECT_EQ(pages.currentWidget() == first, !update);
        pages.EnableActivePageUpdate();
        pages.ShowTab(0);
        EXPECT_TRUE(pages.isTabVisible(0));
    }
}

TEST(ShapeWithTransparentBorder, ARectangleLeavesARingOfParentColourInsideItsOutline) {
    struct TCase {
        const char* Name;
        TShapeType Shape;
        int PenWidth;
        QPoint Origin; // of the drawn square within the widget
        int Side;
    };
    // The shape is 30 wide and 40 high, so a square gets a side of 30 and is centred vertically:
    // (40 - 30) / 2 = 5, hence the origin 0, 5.
    const TCase cases[] = {
        {"rectangle, thin pen", TShapeType::stRectangle, 1, QPoint(0, 0), 0},
        {"rectangle, thick pen", TShapeType::stRectangle, 3, QPoint(0, 0), 0},
        {"square, centred", TShapeType::stSquare, 2, QPoint(0, 5), 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget parent;
        parent.resize(60, 60);
        parent.setAutoFillBackground(true);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, Qt::red);
        parent.setPalette(palette);
        auto* shape = new TShapeWithTransparentBorder(&parent);
        shape->setGeometry(10, 10, 30, 40);
        shape->SetShape(c.Shape);
        shape->SetPenWidth(c.PenWidth);
        shape->SetPenColor(0);
        shape->SetBrushColor(clBlue);
        // The parent is grabbed, not the shape, because the ring has to show the parent's red
        // background.
        const QImage image = parent.grab().toImage();
        const QPoint origin = QPoint(10, 10) + c.Origin;
        for (int i = 0; i < c.PenWidth; ++i)
            EXPECT_EQ(QColor(image.pixel(origin + QPoint(i, i))), QColor(Qt::black)) << i;
        // Steps inwards along the diagonal: with a pen of 3, pixels 0 to 2 are black, pixel 3 is
        // red and pixel 4 is blue.
        const int ring = c.PenWidth;
        EXPECT_EQ(QColor(image.pixel(origin + QPoint(ring, ring))), QColor(Qt::red));
        // A point further down the left side shows that the ring is more than a corner pixel.
        EXPECT_EQ(QColor(image.pixel(origin + QPoint(ring, 15))), QColor(Qt::red));
        EXPECT_EQ(QColor(image.pixel(origin + QPoint(ring + 1, ring + 1))), QColor(Qt::blue));
        EXPECT_EQ(QColor(image.pixel(origin + QPoint(15, 15))), QColor(Qt::blue));
    }
}

} // namespace
