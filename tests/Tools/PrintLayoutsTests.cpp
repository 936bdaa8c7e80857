/*
 * Checks the print layouts in two stages: first the arithmetic that places pictures on a page,
 * then the pages GenerateImage really draws. The PrintLayoutRules tests hand a layout, a page size
 * and a context to LayoutSlots and compare boxes, anchors and turn rules with numbers worked out
 * by hand. The later tests draw small pages and read back single pixels, picked so that a wrong
 * turn, crop or position changes their colour. Millimetres become pixels as mm x dpi / 25.4, so
 * new metrics in a test need new expected numbers.
 */
#include "ScreenshotSupport.h"
#include "ToolsTestSupport.h"
#include "uMath.h"
#include "uPrintLayouts.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// An A4 page at 300 dpi without margins.
const TPrinterMetrics A4{2480, 3508, 300, 300};

// SampleMode keeps its default here; tests of the sample set it on the returned context. The page
// size goes to LayoutSlots separately, which lets a sample combine a small page with the metrics
// of the full-size paper.
TLayoutContext RealContext(int files, const TPrinterMetrics& metrics = A4) {
    TLayoutContext context;
    context.Metrics = metrics;
    context.FileCount = files;
    return context;
}

QSize PageOf(const TPrinterMetrics& metrics) {
    return QSize(metrics.PageWidth, metrics.PageHeight);
}

// QImage::pixel puts the alpha value in the top byte, 0xFF for an opaque pixel. Masking it off
// lets the expectations be written as 0xRRGGBB.
QRgb At(const QImage& page, int x, int y) {
    return page.pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(PrintLayoutRules, LayoutZeroTurnsALandscapePictureOnAPortraitPageAndFillsItLessTwoPixels) {
    const std::vector<TLayoutSlot> places = LayoutSlots(PrintLayoutFullSize, PageOf(A4), RealContext(1));
    ASSERT_EQ(places.size(), 1u);
    const QSize picture(3000, 2000);
    // The picture is wider than high and the page higher than wide, so the slot's rule asks for a
    // turn. The sizes that follow are those of the turned picture.
    ASSERT_TRUE(NeedsTurn(picture, PageOf(A4), places[0].Turn));
    const QSize turned(2000, 3000);
    const QSize fitted = FitToBox(QSize(turned.width() - 2, turned.height() - 2), places[0].Box);
    EXPECT_EQ(fitted, QSize(2337, 3506)); // 3506 / 2998 x 1998 = 2336.55
    // TopLeft subtracts half the picture from the anchor, the centre of the page. Half of 2337
    // counts as 1168, which gives (72, 1).
    EXPECT_EQ(places[0].TopLeft(fitted), QPoint(1240 - 1168, 1754 - 1753));
}

// A place does not depend on how full the page is: with one file the lower box is left out, but
// the upper one stays at a quarter of the height instead of moving to the middle.
TEST(PrintLayoutRules, LayoutThreeWithOneFileHasOnlyTheUpperBoxAtAQuarterOfTheHeight) {
    const std::vector<TLayoutSlot> one = LayoutSlots(PrintLayout13x18x2, PageOf(A4), RealContext(1));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Box, QSize(2126, 1535)); // 180 x 130 mm at 300 dpi
    EXPECT_EQ(one[0].TopLeft(QSize(2000, 1000)), QPoint(1240 - 1000, 877 - 500));
    EXPECT_EQ(LayoutSlots(PrintLayout13x18x2, PageOf(A4), RealContext(2)).size(), 2u);
    // Anchors are centres here, so the second box is centred at three quarters of the height, 2631
    // of 3508.
    EXPECT_EQ(LayoutSlots(PrintLayout13x18x2, PageOf(A4), RealContext(2))[1].Y.Anchor, 877 + 1754);
}

// The 500 x 700 page divides into 5 x 7 cells of 100 x 100 pixels, and the anchors are the cell
// centres: 50, 150 and 250 in the first row. A 36th file gets no place.
TEST(PrintLayoutRules, LayoutOneDrawsAtMost35CellsRowByRow) {
    const QSize page(500, 700);
    EXPECT_EQ(LayoutSlots(PrintLayout35, page, RealContext(36)).size(), 35u);
    const std::vector<TLayoutSlot> three = LayoutSlots(PrintLayout35, page, RealContext(3));
    ASSERT_EQ(three.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(three[c].File, c);
        EXPECT_EQ(three[c].X.Anchor, c * 100 + 50);
        EXPECT_EQ(three[c].Y.Anchor, 50);
        EXPECT_EQ(three[c].Box, QSize(83, 87));
        EXPECT_EQ(three[c].Turn, TTurnRule::None);
    }
    // In sample mode the number of files plays no part: even with none the page gets all its 35
    // places.
    TLayoutContext sample = RealContext(0);
    sample.SampleMode = true;
    EXPECT_EQ(LayoutSlots(PrintLayout35, page, sample).size(), 35u);
}

// One file yields four places. They run down the left column before the right one, so index 1 is
// the lower left and index 2 the upper right.
TEST(PrintLayoutRules, LayoutFourteensCopiesSitATenthOfAPhotoApart) {
    const std::vector<TLayoutSlot> places = LayoutSlots(PrintLayout4x6x4, PageOf(A4), RealContext(1));
    ASSERT_EQ(places.size(), 4u);
    const QSize photo(472, 709); // 40 x 60 mm
    EXPECT_EQ(places[0].Box, photo);
    const QPoint upperLeft = places[0].TopLeft(photo);  // i = -1, j = -1
    const QPoint lowerLeft = places[1].TopLeft(photo);  // i = -1, j = 1
    const QPoint upperRight = places[2].TopLeft(photo); // i = 1, j = -1
    // The offsets are rounded before use: 0.55 x 472 = 259.6 gives 260 and 0.55 x 709 = 389.95
    // gives 390. Taking off half a photo as well leaves (744, 1010).
    EXPECT_EQ(upperLeft, QPoint(1240 - 260 - 236, 1754 - 390 - 354));
    // Two offsets of 260 put the centres 520 apart; less the width of 472 that is 48, where
    // rounding 47.2 directly would give 47. Vertically it is 780 - 709 = 71.
    EXPECT_EQ(upperRight.x() - (upperLeft.x() + photo.width()), 48); // 0.1 x 472, rounded per side
    EXPECT_EQ(lowerLeft.y() - (upperLeft.y() + photo.height()), 71);
    // Centres 0.55 photo sizes from the page's centre.
    EXPECT_EQ(upperRight.x() + photo.width() / 2 - 1240, 260);
    EXPECT_EQ(lowerLeft.y() + photo.height() / 2 - 1754, 390);
    EXPECT_EQ(LayoutSlots(PrintLayout3x4x6, PageOf(A4), RealContext(1)).size(), 6u);
}

TEST(PrintLayoutRules, LayoutSevensCornersAndTheSamplesShift) {
    const std::vector<TLayoutSlot> real = LayoutSlots(PrintLayout10x15x3, PageOf(A4), RealContext(3));
    ASSERT_EQ(real.size(), 3u);
    const int m = 118; // 10 mm at 300 dpi
    const QSize lower(1772, 1181), upper(1181, 1772);
    EXPECT_EQ(real[0].Box, lower);
    EXPECT_EQ(real[0].Turn, TTurnRule::AcrossPage);
    // The lower picture is held by its bottom edge, one margin above the end of the page: 3508 -
    // 1181 - 118 = 2209. The upper two begin one margin below the top, centred at a quarter and
    // three quarters of the width.
    EXPECT_EQ(real[0].TopLeft(lower), QPoint(1240 - 886, 3508 - 1181 - m));
    EXPECT_EQ(real[1].Turn, TTurnRule::SameAsPage);
    EXPECT_EQ(real[1].TopLeft(upper), QPoint(620 - 590, m));
    EXPECT_EQ(real[2].TopLeft(upper), QPoint(1860 - 590, m));

    TLayoutContext sample = RealContext(0);
    sample.SampleMode = true;
    // The metrics stay those of A4 while the page shrinks, so boxes and margin shrink by the same
    // ratio: 1772 becomes 177 and the margin of 118 becomes 12.
    const QSize small(248, 351); // a tenth of the page
    const std::vector<TLayoutSlot> drawn = LayoutSlots(PrintLayout10x15x3, small, sample);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].Box, QSize(177, 118));
    const QSize upperSmall(118, 177);
    EXPECT_EQ(drawn[0].TopLeft(QSize(177, 118)), QPoint(124 - 88, 351 - 118 - 12));
    // Only the upper two are moved one pixel to the right in the sample: 62 - 59 + 1 = 4. The
    // lower one follows the same formula as on the real page.
    EXPECT_EQ(drawn[1].TopLeft(upperSmall), QPoint(62 - 59 + 1, 12));
    EXPECT_EQ(drawn[2].TopLeft(upperSmall), QPoint(186 - 59 + 1, 12));
    // Fewer files leave places out.
    EXPECT_EQ(LayoutSlots(PrintLayout10x15x3, PageOf(A4), RealContext(1)).size(), 1u);
}

// The box takes the picture's orientation before proportions are compared. A 4000 x 2000 picture
// is therefore cropped to 3:2, not 2:3, and keeps 3000 columns starting at (4000 - 3000) / 2 =
// 500.
TEST(PrintLayoutRules, CroppingKeepsTheCentredPartWithTheBoxsProportions) {
    const QSize box(1181, 1772); // 100 x 150 mm at 300 dpi
    struct TCase {
        QSize Picture;
        QRect Kept;
    };
    const TCase cases[] = {
        {QSize(4000, 2000), QRect(500, 0, 3000, 2000)},
        {QSize(2000, 4000), QRect(0, 500, 2000, 3000)},
        {QSize(2000, 2000), QRect(334, 0, 1333, 2000)}, // square counts as portrait: 2000 x 1181 / 1772
        {QSize(3000, 2000), QRect(0, 0, 3000, 2000)},   // already the box's proportions
    };
    for (const TCase& c : cases) {
        // A box of exactly 2:3 keeps most of the expected numbers whole. The square needs
        // rounding: 2000 x 1000 / 1500 = 1333.3 columns, and the left edge of 333.5 becomes 334.
        const QRect kept = CropToBox(c.Picture, QSize(1000, 1500));
        EXPECT_EQ(kept, c.Kept) << c.Picture.width() << "x" << c.Picture.height();
    }
    // The box in real pixels is not quite 2:3: 2000 x 1772 / 1181 = 3000.8, so 3001 columns are
    // kept, one more than in the table.
    EXPECT_EQ(CropToBox(QSize(4000, 2000), box).size(), QSize(RoundToInt(2000.0 * 1772 / 1181), 2000));
}

// The side that limits the scale takes the box's size, and the other one is rounded. Halves go to
// the even neighbour, so 7.5 becomes 8 but 4.5 becomes 4; rounding halves up would pass the first
// case and fail the second.
TEST(PrintLayoutRules, FittingRoundsHalvesToEven) {
    EXPECT_EQ(FitToBox(QSize(4, 3), QSize(10, 10)), QSize(10, 8)); // 7.5
    EXPECT_EQ(FitToBox(QSize(4, 3), QSize(6, 6)), QSize(6, 4));    // 4.5
    EXPECT_EQ(FitToBox(QSize(3, 4), QSize(6, 6)), QSize(4, 6));
    EXPECT_EQ(FitToBox(QSize(100, 50), QSize(50, 50)), QSize(50, 25)); // reducing
    // A picture without width must not upset the scaling: the width stays 0 and the height still
    // fills the box.
    EXPECT_EQ(FitToBox(QSize(0, 50), QSize(50, 50)), QSize(0, 50));
}

// SameAsPage turns a picture whose orientation differs from the page's, AcrossPage one whose
// orientation equals it. A square has no orientation and stays as it is under both rules.
TEST(PrintLayoutRules, TurningRules) {
    const QSize portrait(2, 3), landscape(3, 2), square(2, 2);
    EXPECT_TRUE(NeedsTurn(landscape, portrait, TTurnRule::SameAsPage));
    EXPECT_TRUE(NeedsTurn(portrait, landscape, TTurnRule::SameAsPage));
    EXPECT_FALSE(NeedsTurn(portrait, portrait, TTurnRule::SameAsPage));
    EXPECT_TRUE(NeedsTurn(portrait, portrait, TTurnRule::AcrossPage));
    EXPECT_TRUE(NeedsTurn(landscape, landscape, TTurnRule::AcrossPage));
    EXPECT_FALSE(NeedsTurn(landscape, portrait, TTurnRule::AcrossPage));
    EXPECT_FALSE(NeedsTurn(square, portrait, TTurnRule::SameAsPage));
    EXPECT_FALSE(NeedsTurn(square, portrait, TTurnRule::AcrossPage));
    EXPECT_FALSE(NeedsTurn(landscape, portrait, TTurnRule::None));
}

TEST(PrintLayoutRules, PaperClasses) {
    // At 254 dpi a pixel is a tenth of a millimetre.
    struct TCase {
        int WidthMm10, HeightMm10, Class;
    };
    // Several rows stand on either side of a limit, such as 1300 x 1800 in class 2 and 1299 x 1800
    // in class 3. The number does not simply follow the size: 220 x 280 mm is class 2, while the
    // smaller 200.1 x 270.1 mm is class 0.
    const TCase cases[] = {
        {2100, 2970, 0}, {2001, 2701, 0}, {2000, 2800, 2}, {2200, 2800, 2}, {2100, 3000, 2}, {1780, 2500, 1},
        {1700, 2500, 2}, {1820, 2500, 2}, {1300, 1800, 2}, {1299, 1800, 3}, {1800, 1300, 2}, {1000, 1500, 3},
        {1000, 1499, 4}, {900, 1301, 4},  {900, 1300, 5},  {890, 1270, 5},  {1000, 1480, 4},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetPaperSizeClass({c.WidthMm10, c.HeightMm10, 254, 254}), c.Class)
            << c.WidthMm10 << "x" << c.HeightMm10;
    EXPECT_EQ(GetPaperSizeClass(A4), 0);
    EXPECT_EQ(GetPaperSizeClass({1181, 1748, 300, 300}), 4); // 100 x 148 mm
    // The class depends on lengths, not pixel counts: 1051 pixels at 300 dpi are 88.98 mm, so this
    // matches the 890 x 1270 row above.
    EXPECT_EQ(GetPaperSizeClass({1051, 1500, 300, 300}), 5); // 89 x 127 mm
    EXPECT_EQ(GetPaperSizeClass({}), 5);
}

TEST(PrintLayoutRules, PhotosPerPageAndPages) {
    // Indexed by layout number. Missing initializers become zero, so a layout added to the enum
    // fails the comparison below until its count is entered here.
    const int perPage[PrintLayoutCount] = {1, 35, 1, 2, 1, 1, 2, 3, 1, 4, 2, 9, 1, 1, 1};
    for (int layout = 0; layout < PrintLayoutCount; ++layout)
        EXPECT_EQ(PhotosPerPage(layout), perPage[layout]) << layout;
    // Pages are rounded up: 7 photos at 2 a page take 4 pages, the last one half filled.
    EXPECT_EQ(PageCount(7, PhotosPerPage(PrintLayout13x18x2)), 4);
    EXPECT_EQ(PageCount(40, 35), 2);
    EXPECT_EQ(PageCount(35, 35), 1);
    EXPECT_EQ(PageCount(0, 2), 0);
    EXPECT_EQ(PrintLayoutName(PrintLayout4x6x4), QStringLiteral("4x6 cm, 1 photo in 4 copies"));
    EXPECT_EQ(PrintLayoutName(PrintLayoutCustom), QString());
}

TEST(PrintLayoutRules, ProgressOfLayoutsNineAndSeven) {
    const TLayoutStep steps[] = {TLayoutStep::Loaded, TLayoutStep::Icc, TLayoutStep::Turned,
                                 TLayoutStep::Cropped, TLayoutStep::Drawn};
    // Each file has an equal share of the 100 percent. Its steps reach 1/7, 2/7, 3/7, 4/7 and then
    // the whole share, so drawing weighs as much as three other steps. With 4 files the share is
    // 25, and 3.57, 7.14, 10.71, 14.29 and 25 are reported as 4, 7, 11, 14 and 25.
    auto run = [&](int layout, int files) {
        TLayoutProgress progress(layout, files);
        std::vector<int> seen;
        for (int slot = 0; slot < files; ++slot)
            for (TLayoutStep step : steps)
                seen.push_back(progress.Step(slot, step));
        return seen;
    };
    EXPECT_EQ(run(PrintLayout9x13x4, 4), (std::vector<int>{4,  7,  11, 14, 25, 29, 32, 36, 39, 50,
                                                           54, 57, 61, 64, 75, 79, 82, 86, 89, 100}));
    // Rounding happens once, on the total. Loading the third file gives 66.67 + 4.76 = 71.43, thus
    // 71; adding the rounded parts, 67 + 5, would give 72.
    EXPECT_EQ(run(PrintLayout10x15x3, 3),
              (std::vector<int>{5, 10, 14, 19, 33, 38, 43, 48, 52, 67, 71, 76, 81, 86, 100}));
    EXPECT_EQ(run(PrintLayout10x15, 1), (std::vector<int>{14, 29, 43, 57, 100}));
    // The full-size layout goes without the cropping step, so its steps count in fifths and
    // drawing takes two of them.
    TLayoutProgress full(PrintLayoutFullSize, 1);
    EXPECT_EQ(full.Step(0, TLayoutStep::Loaded), 20);
    EXPECT_EQ(full.Step(0, TLayoutStep::Icc), 40);
    EXPECT_EQ(full.Step(0, TLayoutStep::Turned), 60);
    EXPECT_EQ(full.Step(0, TLayoutStep::Drawn), 100);
}

// Pages drawn ---------------------------------------------------------------------------------------

class PrintLayoutPages : public TToolsTest {
protected:
    // PNG keeps the colours exactly, which the comparisons by value rely on. The check is an
    // EXPECT because gtest's ASSERT macros can only leave functions that return void.
    QString Picture(const QString& name, const QSize& size, Qt::GlobalColor color) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        const QString file = Path(name);
        EXPECT_TRUE(picture.save(file, "PNG"));
        return file;
    }
    // 600 x 800 pixels at 60 dpi.
    const TPrinterMetrics Small{600, 800, 60, 60};
};

TEST_F(PrintLayoutPages, RealLayoutThreeDrawsBothPicturesAndLeavesThePageElsewhere) {
    const QString red = Picture(QStringLiteral("red.png"), QSize(300, 200), Qt::red);
    const QString blue = Picture(QStringLiteral("blue.png"), QSize(300, 200), Qt::blue);
    std::vector<int> percents;
    // The callback hears of five steps for each picture, so two pictures make ten reports, and the
    // first picture ends at 50.
    const QImage page = GenerateImage(true, 600, 800, PrintLayout13x18x2, {}, Small, {red, blue}, {},
                                      [&](QObject*, int percent, bool&) { percents.push_back(percent); });
    ASSERT_EQ(page.size(), QSize(600, 800));
    EXPECT_EQ(page.format(), QImage::Format_BGR888);
    EXPECT_EQ(At(page, 300, 200), 0xFF0000u);
    EXPECT_EQ(At(page, 300, 600), 0x0000FFu);
    EXPECT_EQ(At(page, 5, 5), 0xFFFFFFu);
    // The boxes are 425 x 307 pixels, 180 x 130 mm at 60 dpi, centred at y 200 and 600. The upper
    // one ends near 353 and the lower one starts near 446, so 400 lies in the gap.
    EXPECT_EQ(At(page, 300, 400), 0xFFFFFFu);
    EXPECT_EQ(percents, (std::vector<int>{7, 14, 21, 29, 50, 57, 64, 71, 79, 100}));
}

// The second file must stay in the lower place; a file that fails to load does not make the later
// ones move up.
TEST_F(PrintLayoutPages, AFileThatDoesNotLoadLeavesItsPlaceEmpty) {
    const QString blue = Picture(QStringLiteral("blue.png"), QSize(300, 200), Qt::blue);
    const QImage page = GenerateImage(true, 600, 800, PrintLayout13x18x2, {}, Small,
                                      {Path(QStringLiteral("gone.png")), blue}, {});
    EXPECT_EQ(At(page, 300, 200), 0xFFFFFFu);
    EXPECT_EQ(At(page, 300, 600), 0x0000FFu);
}

TEST_F(PrintLayoutPages, AJpegIsTurnedAndFittedIntoItsBox) {
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::black); // the top-right corner once turned
    const QString file = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture.save(file, "JPEG", 100));
    const QImage page = GenerateImage(true, 600, 800, PrintLayout10x15, {}, Small, {file}, {});
    // 100 x 150 mm at 60 dpi is 236 x 354; the turned 200 x 300 picture fills it.
    const QSize fitted = FitToBox(QSize(200, 300), QSize(236, 354));
    ASSERT_EQ(fitted, QSize(236, 354));
    const int left = 300 - 236 / 2, top = 400 - 354 / 2;
    // The scale is 1.18, so the black square is about 24 pixels wide and covers this point. Turned
    // the other way it would lie at the bottom left. JPEG changes colours slightly, hence the wide
    // limits of 64 and 200.
    EXPECT_LT(qGray(page.pixel(left + 230, top + 5)), 64);
    EXPECT_GT(qGray(page.pixel(left, top)), 200);
    EXPECT_GT(qGray(page.pixel(left + 235, top + 353)), 200);
}

TEST_F(PrintLayoutPages, ATurnedPictureIsCroppedAndReducedTheSameWay) {
    // Bands of 250 columns red and blue on both sides; cropping to 100 x 150 mm keeps the green.
    TPrintLayoutOptions options;
    options.UseGivenBitmap = true;
    options.Crop = true;
    // Cropped to 3:2, 1500 of the 2000 columns remain, 250 to 1749, which is exactly the part
    // between the bands.
    options.GivenBitmap = QImage(2000, 1000, QImage::Format_BGR888);
    options.GivenBitmap.fill(Qt::green);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 250; ++x) {
            options.GivenBitmap.setPixelColor(x, y, Qt::red);
            options.GivenBitmap.setPixelColor(1999 - x, y, Qt::blue);
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 250; x < 290; ++x)
            options.GivenBitmap.setPixelColor(x, y, Qt::black); // the kept part's top-left corner
    const QImage page = GenerateImage(true, 600, 800, PrintLayout10x15, options, Small, {}, {});
    const int left = 300 - 236 / 2, top = 400 - 354 / 2;
    // Once turned, a remnant of the red band would show along the top and one of the blue along
    // the bottom. The black square shrinks by 354 / 1500 to about 9 pixels, so top + 30 is clear
    // of it.
    for (const QPoint& p : {QPoint(left + 2, top + 30), QPoint(left + 118, top + 177),
                            QPoint(left + 233, top + 351), QPoint(left + 2, top + 351)})
        EXPECT_EQ(At(page, p.x(), p.y()), 0x00FF00u) << p.x() << "," << p.y();
    // Turned clockwise: the kept part's top-left corner is the photo's top-right one.
    EXPECT_EQ(At(page, left + 233, top + 2), 0u);
    EXPECT_EQ(At(page, left - 2, top + 100), 0xFFFFFFu);
}

// The first picture's last step reports 50, and only then is the stop requested, so that picture
// is already drawn. The page comes back with it, and the second place stays white.
TEST_F(PrintLayoutPages, StoppingEndsThePageEarly) {
    const QString red = Picture(QStringLiteral("red.png"), QSize(300, 200), Qt::red);
    const QImage page = GenerateImage(true, 600, 800, PrintLayout13x18x2, {}, Small, {red, red}, {},
                                      [&](QObject*, int percent, bool& stop) { stop = percent >= 50; });
    EXPECT_EQ(At(page, 300, 200), 0xFF0000u);
    EXPECT_EQ(At(page, 300, 600), 0xFFFFFFu);
}

TEST(PrintLayoutSample, SampleModeIsGreyFramedInBlack) {
    QImage sample(40, 30, QImage::Format_BGR888);
    sample.fill(Qt::green);
    // With false as the first argument the sample image fills the places and no files are needed.
    // The 100 x 140 pixels stand for the whole A4 page.
    const QImage page = GenerateImage(false, 100, 140, PrintLayout10x15, {}, A4, {}, sample);
    ASSERT_EQ(page.size(), QSize(100, 140));
    // The point (50, 0) shows that the frame runs along the edge and not just in the corners; the
    // grey at (1, 1) shows that it is one pixel thick.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 139), QPoint(99, 139), QPoint(50, 0)})
        EXPECT_EQ(At(page, corner.x(), corner.y()), 0u);
    EXPECT_EQ(At(page, 1, 1), 0xEEEEEEu);
    EXPECT_EQ(At(page, 50, 70), 0x00FF00u);
    SaveScreenshot(GenerateImage(false, 200, 283, PrintLayout10x15x3, {}, A4, {}, sample),
                   QStringLiteral("PrintLayoutSample7"));
}

TEST(PrintLayoutSample, EveryCellOfTheManyPhotoSamplesShowsTheSample) {
    QImage sample(40, 30, QImage::Format_BGR888);
    sample.fill(Qt::green);
    // Cells are 50 x 50 pixels here, so (25, 25) and (225, 325) are the centres of the first and
    // the last one. The column x = 50 is the border between two cells, which the narrower boxes
    // leave grey.
    const QImage page = GenerateImage(false, 250, 350, PrintLayout35, {}, A4, {}, sample);
    EXPECT_EQ(At(page, 25, 25), 0x00FF00u);
    EXPECT_EQ(At(page, 225, 325), 0x00FF00u);
    EXPECT_EQ(At(page, 50, 25), 0xEEEEEEu);
}

TEST(PrintLayoutSample, AGivenBitmapThatIsEmptyGivesNoPage) {
    TPrintLayoutOptions options;
    options.UseGivenBitmap = true;
    // Without a bitmap to draw the result is a null image, not a blank page, for a print and for a
    // sample alike.
    EXPECT_TRUE(GenerateImage(true, 100, 100, PrintLayoutFullSize, options, A4, {}, {}).isNull());
    EXPECT_TRUE(GenerateImage(false, 100, 100, PrintLayoutFullSize, options, A4, {}, {}).isNull());
    options.GivenBitmap = QImage(10, 20, QImage::Format_BGR888);
    options.GivenBitmap.fill(Qt::red);
    const QImage page = GenerateImage(true, 100, 100, PrintLayoutFullSize, options, A4, {}, {});
    EXPECT_EQ(At(page, 50, 50), 0xFF0000u);
    // The custom size of a single picture draws it in the upper box.
    options.CustomWidth = 300;
    options.CustomHeight = 300;
    const QImage custom = GenerateImage(true, 1000, 1400, PrintLayoutCustom, options, A4, {}, {});
    // The two points lie at a quarter and at three quarters of the 1400 pixel height, the centres
    // of an upper and a lower box.
    EXPECT_EQ(At(custom, 500, 350), 0xFF0000u);
    EXPECT_EQ(At(custom, 500, 1050), 0xFFFFFFu);
}

TEST(PrintLayoutSample, PlacesLeavingThePageAreClipped) {
    TPrintLayoutOptions options;
    options.UseGivenBitmap = true;
    options.GivenBitmap = QImage(400, 300, QImage::Format_BGR888);
    options.GivenBitmap.fill(Qt::red);
    // 200 x 250 mm on a page of 100 x 100 pixels at 300 dpi: far larger than the page.
    const QImage page = GenerateImage(true, 100, 100, PrintLayout20x25, options, A4, {}, {});
    // The box of about 2362 x 2953 pixels must not enlarge the page, and drawing has to cope with
    // a place that starts left of and above it. Both corners are red because the photo covers the
    // whole page.
    EXPECT_EQ(page.size(), QSize(100, 100));
    EXPECT_EQ(At(page, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(page, 99, 99), 0xFF0000u);
}
