/*
 * Checks the viewer's size, zoom, scroll and caption rules as plain functions, with no window,
 * thread or picture file involved. The fit tests chain the functions as a draw would: turn the
 * real size, fit it into the area, derive the draw factor from the result, then pick the
 * resampling from that factor. The zoom tests feed each step's result back in as the next start.
 * The expected values are worked out by hand, so a change in rounding or in a bound shows up here.
 */
#include "uImageViewerGeometry.h"
#include "uViewerPicture.h"

#include <gtest/gtest.h>

namespace {

// One row of the fit table. Rotation counts quarter turns, so 1 swaps the sides before fitting.
// Fitted is in view coordinates, and Factor is drawn size over real size.
struct TFitCase {
    const char* Name;
    QSize Real;
    int Rotation;
    QSize Area;
    QRect Fitted;
    double Factor;
    TViewerResample Resample;
};

} // namespace

TEST(ViewerPictureRules, FitRectangleFactorAndResampling) {
    // The smaller of the two side ratios wins and never enlarges. For 4000 x 3000 in 1000 x 700
    // that is 700 / 3000, giving a width of 933.3, rounded to 933. The spare 67 pixels put the
    // left edge at 33.5, which becomes 34. The panorama likewise gets height 167 and top 266.5,
    // expected as 267.
    const TFitCase cases[] = {
        {"smaller than the view: own size, centred",
         {200, 100},
         0,
         {1000, 700},
         {400, 300, 200, 100},
         1.0,
         TViewerResample::Bilinear},
        {"4000 x 3000 fitted into 1000 x 700",
         {4000, 3000},
         0,
         {1000, 700},
         {34, 0, 933, 700},
         700.0 / 3000,
         TViewerResample::Nearest},
        {"turned by 90 degrees: the sides swap",
         {4000, 3000},
         1,
         {1000, 700},
         {238, 0, 525, 700},
         700.0 / 4000,
         TViewerResample::Nearest},
        {"wide panorama: width bound",
         {3000, 500},
         0,
         {1000, 700},
         {0, 267, 1000, 167},
         1000.0 / 3000,
         TViewerResample::Nearest},
        {"half reduction: bilinear",
         {1600, 1400},
         0,
         {1000, 700},
         {100, 0, 800, 700},
         0.5,
         TViewerResample::Bilinear},
    };
    for (const TFitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QSize rotated = RotatedSize(c.Real.width(), c.Real.height(), c.Rotation);
        const QRect fitted = FittedRect(rotated, c.Area);
        EXPECT_EQ(fitted, c.Fitted);
        const double factor = FitDrawFactor(false, 1.0, 1.0, rotated, fitted.size());
        // The tolerance allows for the fitted sides being whole pixels: for the panorama 167 / 500
        // is 0.334, while the exact factor is 0.3333.
        EXPECT_NEAR(factor, c.Factor, 1e-3);
        EXPECT_EQ(FitResample(factor), c.Resample);
    }
    // In zoom mode the factor is the decode scale times the zoom; an unknown size takes the zoom.
    EXPECT_DOUBLE_EQ(FitDrawFactor(true, 2.0, 0.75, {4000, 3000}, {933, 700}), 1.5);
    // With no real size there is no ratio to take, and the decode scale stays out of it: the
    // result is 0.75, not 2.0 * 0.75.
    EXPECT_DOUBLE_EQ(FitDrawFactor(false, 2.0, 0.75, {0, 0}, {933, 700}), 0.75);
}

TEST(ViewerPictureRules, ZoomedViewsChooseTheirResampling) {
    // The rows sit on both sides of each bound. Exactly 1.0 is still bilinear and anything above
    // it interpolates; 0.4 is the last bilinear zoom and 0.39 already averages areas.
    const struct {
        double Zoom;
        TViewerResample Expected;
    } cases[] = {{16, TViewerResample::Interpolate},   {1.01, TViewerResample::Interpolate},
                 {1.0, TViewerResample::Bilinear},     {0.4, TViewerResample::Bilinear},
                 {0.39, TViewerResample::AreaAverage}, {0.05, TViewerResample::AreaAverage}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoomResample(c.Zoom), c.Expected) << c.Zoom;
    // A bitmap decoded at a quarter is drawn four times larger; a full one at the zoom itself.
    EXPECT_DOUBLE_EQ(ViewerSourceZoom(0.5, 4000, 4000, 1000), 2.0);
    // The rule is zoom times the real width over the bitmap's width: 0.5 * 4000 / 1000 is 2 above,
    // and 0.5 * 4000 / 4000 is 0.5 here.
    EXPECT_DOUBLE_EQ(ViewerSourceZoom(0.5, 4000, 4000, 4000), 0.5);
    // Turned sideways, the turned width counts.
    EXPECT_DOUBLE_EQ(ViewerSourceZoom(1.0, 3000, 4000, 1000), 3.0);
}

TEST(ViewerPictureRules, ZoomStepsStopAtTheirBounds) {
    const QSize real(4000, 3000);
    const QSize area(1000, 700);
    double zoom = 1.0;
    int steps = 0;
    // The limit of 40 steps only keeps the loop from running forever if a step stops short of the
    // bound.
    for (; steps < 40 && zoom < ViewerMaxZoom; ++steps)
        zoom = ViewerZoomStep(true, true, zoom, 1.0, real, area).Zoom;
    EXPECT_DOUBLE_EQ(zoom, 16);
    EXPECT_EQ(steps, 13); // 1.25^12 < 16 < 1.25^13
    // A step taken at the bound stays there instead of overshooting.
    EXPECT_DOUBLE_EQ(ViewerZoomStep(true, true, 16, 1.0, real, area).Zoom, 16);
    zoom = 1.0;
    // Each step out multiplies by 0.8. After 13 steps the zoom is about 0.055, and the next would
    // give 0.044, so it is held at 0.05.
    for (steps = 0; steps < 40 && zoom > ViewerMinZoom; ++steps)
        zoom = ViewerZoomStep(false, true, zoom, 1.0, real, area).Zoom;
    EXPECT_DOUBLE_EQ(zoom, 0.05);
    EXPECT_DOUBLE_EQ(ViewerZoomStep(false, true, 0.05, 1.0, real, area).Zoom, 0.05);
}

TEST(ViewerPictureRules, TheFirstStepOnAReducedBitmapAsksAFullReload) {
    const QSize real(4000, 3000);
    const QSize area(1000, 700);
    // How many times the picture exceeds the view on its tighter side: 3000 / 700 is 4.29, against
    // 4000 / 1000 for the width. A first step starts from 1 / fit, the size the user sees.
    const double fit = 3000.0 / 700;
    // The second argument says no zoom is active yet, and 4.0 means the bitmap was decoded at a
    // quarter. The step gives 1.25 / 4.29, about 0.29, far below the cap of 16.
    const TViewerZoomStep in = ViewerZoomStep(true, false, 1.0, 4.0, real, area);
    EXPECT_TRUE(in.Reload);
    EXPECT_DOUBLE_EQ(in.Zoom, std::min(1.25 / fit, 16.0));
    const TViewerZoomStep out = ViewerZoomStep(false, false, 1.0, 4.0, real, area);
    EXPECT_TRUE(out.Reload);
    EXPECT_DOUBLE_EQ(out.Zoom, 0.8 / fit);
    // A tiny fit goes below the ordinary bound only on the reload path.
    EXPECT_DOUBLE_EQ(ViewerZoomStep(false, false, 1.0, 4.0, {100000, 100000}, {100, 100}).Zoom, 0.01);
    // Full resolution already: no reload, the step starts from the fit.
    const TViewerZoomStep plain = ViewerZoomStep(true, false, 1.0, 1.0, real, area);
    // Only the decode scale differs from the first case: at 1.0 the bitmap already has every
    // pixel.
    EXPECT_FALSE(plain.Reload);
    EXPECT_DOUBLE_EQ(plain.Zoom, 1.25 / fit);
    // A picture that fits starts from 1.
    EXPECT_DOUBLE_EQ(ViewerZoomStep(true, false, 1.0, 1.0, {200, 100}, area).Zoom, 1.25);
}

TEST(ViewerPictureRules, ScrollPositionsStopAtMaximumLessPage) {
    EXPECT_EQ(ClampScrollPosition(950, 1000, 100), 900);
    EXPECT_EQ(ClampScrollPosition(500, 1000, 100), 500);
    EXPECT_EQ(ClampScrollPosition(-20, 1000, 100), 0);
    // When the page is larger than the range, maximum less page is negative (50 - 100), and the
    // lower bound of 0 must win.
    EXPECT_EQ(ClampScrollPosition(10, 50, 100), 0);
}

TEST(ViewerPictureRules, CaptionPageAndErrorTexts) {
    EXPECT_EQ(ViewerCaption(QStringLiteral("View"), QStringLiteral("a.jpg"), {200, 100}, 1.0, 1, 3, {}, {}),
              QStringLiteral("View - a.jpg   [200x100] 100.00%   [1/3]"));
    // The page text follows the position without a space, whereas the progress text below gets its
    // own dash and dots.
    EXPECT_EQ(ViewerCaption(QStringLiteral("View"), QStringLiteral("a.jpg"), {4000, 3000}, 700.0 / 3000, 2, 3,
                            QStringLiteral("Page 1 from 4"), {}),
              QStringLiteral("View - a.jpg   [4000x3000] 23.33%   [2/3]Page 1 from 4"));
    EXPECT_EQ(ViewerCaption(QStringLiteral("View"), QStringLiteral("a.jpg"), {10, 20}, 0.5, 1, 1, {},
                            QStringLiteral("Loading list of images")),
              QStringLiteral("View - a.jpg   [10x20] 50.00%   [1/1] - Loading list of images..."));
    EXPECT_EQ(ViewerLoadingCaption(QStringLiteral("View"), QStringLiteral("b.png"), 4, 9),
              QStringLiteral("View - b.png   [4/9]"));
    // The page index counts from zero, so index 1 reads as page 2. A single page gives no text at
    // all.
    EXPECT_EQ(ViewerPageText(QStringLiteral("Page %d from %d"), 0, 1), QString());
    EXPECT_EQ(ViewerPageText(QStringLiteral("Page %d from %d"), 1, 3), QStringLiteral("Page 2 from 3"));
    // The reason's full path is cut to the bare name, because the whole path follows on the second
    // line.
    EXPECT_EQ(ViewerErrorText(QStringLiteral("Can't display file ({0})"),
                              QStringLiteral("Can't display file"), QStringLiteral("File /x.jpg not found!"),
                              QStringLiteral("/x.jpg")),
              QStringLiteral("Can't display file (File x.jpg not found!):\n/x.jpg"));
    EXPECT_EQ(ViewerErrorText(QStringLiteral("Can't display file ({0})"),
                              QStringLiteral("Can't display file"), {}, QStringLiteral("/x.jpg")),
              QStringLiteral("Can't display file:\n/x.jpg"));
    // A reason that is the failure itself is not wrapped in it again.
    EXPECT_EQ(ViewerErrorText(QStringLiteral("Can't display file ({0})"),
                              QStringLiteral("Can't display file"), QStringLiteral("Can't display file"),
                              QStringLiteral("/x.jpg")),
              QStringLiteral("Can't display file:\n/x.jpg"));
}
