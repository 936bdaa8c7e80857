/*
 * Checks how TLayeredBitmap loads 32-bit, 24-bit and icon pictures and draws them onto a 24-bit
 * target: plain, highlighted, faded, grey and stretched. The source pixels encode their own
 * coordinates, so a colour read from the target tells which source pixel or average ended up
 * there. Expected values are worked out with the same integer rounding as the drawing, so the
 * comparisons are exact.
 */
#include "Zarvik.Graphics.LayeredBitmap.h"

#include "PixelTestSupport.h"

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// A 32-bit picture whose pixel (x, y) is (blue x * 10, green y * 10, red 100, alpha).
QImage Numbered(int width, int height, uint8_t alpha) {
    // The colour bytes hold up to column or row 25; the 16 x 16 pictures used here reach 150.
    QImage image = NewBitmap(TPixelFormat::pf32bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ScanLine32(image, y)[x] = TRGB32{uint8_t(x * 10), uint8_t(y * 10), 100, alpha};
    return image;
}

// The default 7, 7, 7 is a colour Numbered never produces, so an untouched pixel is easy to tell.
QImage Target(int width, int height, TRGB colour = TRGB{7, 7, 7}) {
    return Filled24(width, height, colour);
}

TLayeredBitmap Layered(const QImage& pixels) {
    TLayeredBitmap bitmap;
    bitmap.LoadFromBitmap(pixels);
    bitmap.SetIsLayered(true);
    return bitmap;
}

TEST(LayeredBitmap, StartsEmptyThirtyTwoBitWithTheHighlightCurve) {
    TLayeredBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_FALSE(bitmap.IsLayered());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap.HighlightTable()[0], 0);
    // The curve lifts the middle and keeps both ends, so black and white stay as they are under a
    // highlight.
    EXPECT_EQ(bitmap.HighlightTable()[128], 147);
    EXPECT_EQ(bitmap.HighlightTable()[255], 255);
}

TEST(LayeredBitmap, DrawingClipsToTheTarget) {
    const TLayeredBitmap bitmap = Layered(Numbered(16, 16, 255));
    QImage target = Target(10, 10);
    // Starting at -4 hides four image columns, so target column x shows image column x + 4. The
    // target keeps its size instead of growing to fit.
    bitmap.DoDraw(-4, 0, target);
    EXPECT_EQ(target.size(), QSize(10, 10));
    EXPECT_EQ(At(target, 0, 0).b, 40) << "image column 4";
    EXPECT_EQ(At(target, 9, 9).b, 130) << "image column 13";
    EXPECT_EQ(At(target, 9, 9).g, 90);
}

TEST(LayeredBitmap, AlphaDecidesHowMuchOfEachPixelShows) {
    // The source pixel is always (10, 0, 100) over a background of 7. For the half case, red is
    // (127 * 7 + 100 * 128 + 127) / 255 = 54, where the 127 at the end rounds to nearest. With
    // layering off the alpha is ignored, so even alpha 0 copies the colour.
    const struct {
        const char* Name;
        uint8_t Alpha;
        bool Layered;
        bool Highlighted;
        TRGB Expected;
    } cases[] = {
        {"opaque replaces", 255, true, false, {10, 0, 100}},
        {"transparent leaves", 0, true, false, {7, 7, 7}},
        {"half blends",
         128,
         true,
         false,
         {(127 * 7 + 10 * 128 + 127) / 255, (127 * 7 + 127) / 255, (127 * 7 + 100 * 128 + 127) / 255}},
        {"not layered copies", 0, false, false, {10, 0, 100}},
        {"highlighted", 255, true, true, {19, 0, 121}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLayeredBitmap bitmap = Layered(Numbered(2, 1, c.Alpha));
        bitmap.SetIsLayered(c.Layered);
        QImage target = Target(2, 1);
        bitmap.DoDraw(0, 0, target, c.Highlighted);
        // Column 1 is used because in column 0 blue is 0 as well and would tell less.
        const TRGB pixel = At(target, 1, 0);
        EXPECT_EQ(pixel.b, c.Expected.b);
        EXPECT_EQ(pixel.g, c.Expected.g);
        EXPECT_EQ(pixel.r, c.Expected.r);
    }
}

TEST(LayeredBitmap, HighlightOfMidGrey) {
    QImage grey = NewBitmap(TPixelFormat::pf32bit, 1, 1);
    ScanLine32(grey, 0)[0] = TRGB32{128, 128, 128, 255};
    const TLayeredBitmap bitmap = Layered(grey);
    QImage target = Target(1, 1);
    bitmap.DoDraw(0, 0, target, true);
    EXPECT_EQ(At(target, 0, 0).r, 147);
}

TEST(LayeredBitmap, TransparentAndGreyDrawing) {
    TLayeredBitmap bitmap = Layered(Numbered(2, 1, 255));
    QImage faded = Target(2, 1);
    // A strength of 51 out of 255 is one fifth: (51 * 100 + 204 * 7 + 127) / 255 = 26 for red.
    bitmap.DoDrawTransparent(0, 0, 51, faded);
    EXPECT_EQ(At(faded, 1, 0).r, (51 * 100 + 204 * 7 + 127) / 255);
    QImage grey = Target(2, 1);
    bitmap.DoDrawGrayscale(0, 0, grey);
    // The weights add up to 256, so the shift by 8 divides by their sum: (7700 + 0 + 280) >> 8 =
    // 31.
    const int level = (77 * 100 + 151 * 0 + 28 * 10) >> 8;
    EXPECT_EQ(At(grey, 1, 0).r, level);
    EXPECT_EQ(At(grey, 1, 0).b, level);
    // Turns the stored pixels themselves grey, so it has to come after the drawings that need the
    // colours.
    bitmap.GrayScale();
    EXPECT_EQ(ScanLine32(bitmap.Image(), 0)[1].g, level);
    EXPECT_EQ(ScanLine32(bitmap.Image(), 0)[1].l, 255) << "alpha kept";
}

TEST(LayeredBitmap, StretchBoxes) {
    TLayeredBitmap bitmap = Layered(Numbered(16, 16, 255));
    bitmap.SetIsLayered(false);
    QImage up = Target(32, 32);
    bitmap.DoStretchDraw(0, 0, 32, 32, up);
    EXPECT_EQ(At(up, 0, 0).b, 0) << "one source column";
    EXPECT_EQ(At(up, 1, 0).b, 5) << "two source columns, 0 and 10";
    EXPECT_EQ(At(up, 31, 31).b, 150);
    QImage down = Target(8, 8);
    bitmap.DoStretchDraw(0, 0, 8, 8, down);
    EXPECT_EQ(At(down, 0, 0).b, 5) << "a box of 2 x 2";
    // Target column 3 averages source columns 6 and 7, and row 2 averages rows 4 and 5.
    EXPECT_EQ(At(down, 3, 2).b, (60 + 70) / 2);
    EXPECT_EQ(At(down, 3, 2).g, (40 + 50) / 2);
}

TEST(LayeredBitmap, GreyDrawingsAgreeAtTheImagesOwnSize) {
    // A partial alpha makes both paths blend with the target, so a difference in rounding would
    // show up too.
    const TLayeredBitmap bitmap = Layered(Numbered(6, 5, 90));
    QImage plain = Target(8, 8), stretched = Target(8, 8);
    bitmap.DoDrawGrayscale(1, 2, plain);
    bitmap.DoStretchDrawGrayscale(1, 2, 6, 5, stretched);
    EXPECT_EQ(plain, stretched);
    QImage drawn = Target(8, 8), stretchedColour = Target(8, 8);
    bitmap.DoDraw(1, 2, drawn);
    bitmap.DoStretchDraw(1, 2, 6, 5, stretchedColour);
    EXPECT_EQ(drawn, stretchedColour);
}

TEST(LayeredBitmap, TwentyFourBitPicturesCopyExactly) {
    QImage picture = Target(3, 2, TRGB{1, 2, 3});
    ScanLine24(picture, 1)[2] = TRGB{200, 100, 50};
    const TLayeredBitmap bitmap = Layered(picture);
    // Pixels from a 24-bit picture get full alpha on loading; with alpha 0 the layered drawing
    // below would leave the target unchanged.
    EXPECT_EQ(ScanLine32(const_cast<QImage&>(bitmap.Image()), 0)[0].l, 255);
    QImage target = Target(3, 2, TRGB{9, 9, 9});
    bitmap.DoDraw(0, 0, target);
    EXPECT_EQ(target, picture);
}

TEST(LayeredBitmap, IconsAtTheirOwnSizeAndAtAnother) {
    QImage icon16(16, 16, QImage::Format_ARGB32);
    icon16.fill(qRgba(10, 20, 30, 77));
    TLayeredBitmap own;
    // A size of 0 x 0 takes the icon's own size, so nothing is scaled and the alpha of 77 stays as
    // it is.
    own.LoadFromHIcon(icon16, 0, 0, 0);
    EXPECT_TRUE(own.IsLayered());
    EXPECT_EQ(own.Image(), icon16) << "copied with its alpha";

    // A 32 x 32 icon: a red square in its middle half, transparent around it.
    QImage icon32(32, 32, QImage::Format_ARGB32);
    icon32.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the icon is read.
    QPainter(&icon32).fillRect(8, 8, 16, 16, Qt::red);
    TLayeredBitmap scaled;
    scaled.LoadFromHIcon(icon32, 16, 16, clWhite);
    ASSERT_EQ(scaled.Image().size(), QSize(16, 16));
    // At half size, pixel (1, 1) comes from around (2, 2), outside the square, and (8, 8) from
    // around (16, 16), inside it.
    const TRGB32 outside = ScanLine32(scaled.Image(), 1)[1];
    const TRGB32 inside = ScanLine32(scaled.Image(), 8)[8];
    EXPECT_EQ(outside.l, 0);
    EXPECT_EQ(outside.r, 255) << "the colour as drawn over the background";
    EXPECT_EQ(inside.l, 255);
    EXPECT_EQ(inside.r, 255);
    // Red alone would not tell the square from the white background, which also has 255 there;
    // green does.
    EXPECT_EQ(inside.g, 0);
}

} // namespace
