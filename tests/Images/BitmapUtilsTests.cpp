/*
 * Checks the bitmap helpers on tiny in-memory pictures whose resulting bytes can be worked out by
 * hand. Picture makes a one-colour image and Numbered a position-coded one; the routine under test
 * changes the image in place, then At or SamePixels reads the bytes back. Most groups also pin the
 * pixel format a routine leaves behind, because the byte layout that At reads depends on it.
 * Rejected or empty input is mostly checked by comparing the picture with a copy taken before the
 * call. The tests share no state and can run in any order.
 */
#include "uBitmapUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uExceptions.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

using Zarvik::TRGB;
using Zarvik::TRGB32;

namespace {

using TBytes = std::vector<int>; // blue, green, red[, alpha]

// Fills the whole image with one pixel value, so scaling or interpolation cannot alter the
// expected colour. The pixel list needs at least 3 numbers for a 24-bit picture and 4 for a 32-bit
// one, since it is indexed without a bounds check.
QImage Picture(TPixelFormat format, int width, int height, const TBytes& pixel) {
    QImage picture = NewBitmap(format, width, height);
    const int size = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < size; ++k)
                picture.scanLine(y)[x * size + k] = static_cast<uchar>(pixel[static_cast<size_t>(k)]);
    return picture;
}

// Every pixel different: blue = x, green = y, red = 100 + x + y, alpha = 200 + x.
QImage Numbered(TPixelFormat format, int width, int height) {
    QImage picture = NewBitmap(format, width, height);
    const int size = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bytes are addressed directly, so the order is blue, green, red, alpha. The casts
            // wrap at 256: alpha 200 + x stays distinct only up to x = 55, far above the widths
            // used here.
            uchar* p = picture.scanLine(y) + x * size;
            p[0] = static_cast<uchar>(x);
            p[1] = static_cast<uchar>(y);
            p[2] = static_cast<uchar>(100 + x + y);
            if (size == 4)
                p[3] = static_cast<uchar>(200 + x);
        }
    return picture;
}

// Returns 3 or 4 numbers depending on the format, so comparing with a literal list also catches a
// wrong pixel depth. Anything other than ARGB32 is read as 3 bytes per pixel, so grey, palette or
// RGB32 images must not be passed in.
TBytes At(const QImage& picture, int x, int y) {
    const int size = picture.format() == QImage::Format_ARGB32 ? 4 : 3;
    const uchar* p = picture.constScanLine(y) + x * size;
    return TBytes(p, p + size);
}

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Only the bytes that hold pixels are compared. Scan lines are padded to a multiple of 4
    // bytes, so a 24-bit row 5 pixels wide uses 15 of 16 bytes, and the last one may differ
    // between equal pictures.
    const int bytes = a.width() * (a.format() == QImage::Format_ARGB32 ? 4 : 3);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(bytes)) != 0)
            return false;
    return true;
}

} // namespace

// Sizing

struct TProportionCase {
    const char* Name;
    // Picks the variant that may also enlarge; the plain one leaves a picture that already fits as
    // it is.
    bool Enlarge; // ProportionalSizeA
    int MaxWidth, MaxHeight, Width, Height;
    int ExpectedWidth, ExpectedHeight;
};

// The side that limits the fit takes the box size and the other is scaled and rounded, halves
// going to the even number. 300 x 50 in a 200 box gives 50 x 200 / 300 = 33.3, so 33; 4 x 3 in a 2
// box gives 1.5, so 2; 5 x 4 with height limit 2 gives width 2.5, so 2. A zero in the picture or
// the box yields 0 x 0 instead of a division by zero.
TEST(BitmapSizing, ProportionalSizeFitsTheBoxWithTiesToEven) {
    const TProportionCase cases[] = {
        {"wide picture", false, 200, 200, 300, 50, 200, 33},
        {"small picture stays", false, 200, 200, 100, 100, 100, 100},
        {"A enlarges", true, 200, 200, 100, 50, 200, 100},
        {"tie 0.5 goes to 0", false, 2, 2, 4, 1, 2, 0},
        {"tie 1.5 goes to 2", false, 2, 2, 4, 3, 2, 2},
        {"tie 2.5 goes to 2 on the width", false, 10, 2, 5, 4, 2, 2},
        {"tall picture", false, 200, 100, 300, 300, 100, 100},
        {"equal side shrinks too", false, 100, 100, 100, 50, 100, 50},
        {"zero width", false, 200, 200, 0, 300, 0, 0},
        {"zero height", false, 200, 200, 300, 0, 0, 0},
        {"zero max width", false, 0, 200, 300, 300, 0, 0},
        {"A with zero width", true, 200, 200, 0, 50, 0, 0},
    };
    for (const TProportionCase& c : cases) {
        // Width and height are passed by reference and overwritten with the result, so each case
        // works on copies.
        int width = c.Width, height = c.Height;
        if (c.Enlarge)
            ProportionalSizeA(c.MaxWidth, c.MaxHeight, width, height);
        else
            ProportionalSize(c.MaxWidth, c.MaxHeight, width, height);
        EXPECT_EQ(width, c.ExpectedWidth) << c.Name;
        EXPECT_EQ(height, c.ExpectedHeight) << c.Name;
    }
}

TEST(BitmapSizing, KeepProportionsShrinksOnlyAndKeepsThirtyTwoBits) {
    // 400 x 200 is limited by its width, giving 100 x 50. The alpha of 40 must survive the resize
    // along with the colours.
    QImage large = Picture(TPixelFormat::pf32bit, 400, 200, {10, 20, 30, 40});
    KeepProportions(large, 100, 100);
    EXPECT_EQ(large.size(), QSize(100, 50));
    EXPECT_EQ(PixelFormatOf(large), TPixelFormat::pf32bit);
    EXPECT_EQ(At(large, 50, 25), (TBytes{10, 20, 30, 40}));

    QImage small = Picture(TPixelFormat::pf24bit, 40, 20, {1, 2, 3});
    // A QImage copy shares its pixels until one side is written to, so this keeps the old contents
    // even if the call changes small.
    const QImage before = small;
    KeepProportions(small, 100, 100);
    EXPECT_TRUE(SamePixels(small, before));

    QImage flat = Picture(TPixelFormat::pf24bit, 4, 1, {1, 2, 3});
    KeepProportions(flat, 2, 2); // fits as 2 x 0: nothing to resize into
    EXPECT_TRUE(flat.isNull());
}

TEST(BitmapSizing, CenterBitmap24To32PlacesThePictureOnWhiteTransparency) {
    // The margins are (200 - 100) / 2 = 50 columns and (200 - 50) / 2 = 75 rows, so the picture
    // covers columns 50 to 149 and rows 75 to 124. The checks below probe both corners and the
    // pixels just outside them.
    QImage bitmap = Picture(TPixelFormat::pf24bit, 100, 50, {10, 20, 30});
    CenterBitmap24To32(bitmap, 200);
    ASSERT_EQ(bitmap.size(), QSize(200, 200));
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf32bit);
    // Pixels taken from the picture become opaque, while the surround is white with alpha 0.
    const TBytes inside{10, 20, 30, 255}, outside{255, 255, 255, 0};
    EXPECT_EQ(At(bitmap, 50, 75), inside);
    EXPECT_EQ(At(bitmap, 149, 124), inside);
    EXPECT_EQ(At(bitmap, 49, 75), outside);
    EXPECT_EQ(At(bitmap, 50, 74), outside);
    EXPECT_EQ(At(bitmap, 150, 124), outside);
    EXPECT_EQ(At(bitmap, 149, 125), outside);
    EXPECT_EQ(At(bitmap, 0, 0), outside);

    // A picture larger than the square is shrunk first: 40 x 20 becomes 10 x 5. The 5 spare rows
    // split into 3 above and 2 below. The source alpha of 4 is replaced by 255.
    QImage large = Picture(TPixelFormat::pf32bit, 40, 20, {1, 2, 3, 4});
    CenterBitmap24To32(large, 10);
    ASSERT_EQ(large.size(), QSize(10, 10));
    EXPECT_EQ(At(large, 5, 2), outside); // 10 x 5 placed from row 3
    EXPECT_EQ(At(large, 0, 3), (TBytes{1, 2, 3, 255}));
    EXPECT_EQ(GetBitmapRect(large), QRect(0, 0, 10, 10));
}

// Copying and placing

TEST(BitmapPlacing, CopyRect24StopsAtTheSourceAndTheDestination) {
    QImage source = Numbered(TPixelFormat::pf24bit, 4, 3);
    QImage dest = Picture(TPixelFormat::pf24bit, 5, 5, {9, 9, 9});
    // The arguments after the images are source x and y, width and height, then destination x and
    // y. Starting at column 1 of a 4 x 3 source leaves 3 columns and 3 rows to copy.
    CopyRect24(dest, source, 1, 0, 10, 10, 0, 0); // taller and wider than the source
    EXPECT_EQ(At(dest, 0, 0), At(source, 1, 0));
    EXPECT_EQ(At(dest, 2, 2), At(source, 3, 2));
    EXPECT_EQ(At(dest, 3, 0), (TBytes{9, 9, 9})); // the source has no column 4
    EXPECT_EQ(At(dest, 0, 3), (TBytes{9, 9, 9})); // nor a row 3

    QImage corner = Picture(TPixelFormat::pf24bit, 5, 5, {9, 9, 9});
    // Here the destination sets the limit: from (3, 4) in a 5 x 5 picture only 2 columns and 1 row
    // fit.
    CopyRect24(corner, source, 0, 0, 4, 3, 3, 4);
    EXPECT_EQ(At(corner, 3, 4), At(source, 0, 0));
    EXPECT_EQ(At(corner, 4, 4), At(source, 1, 0));
    EXPECT_EQ(At(corner, 2, 4), (TBytes{9, 9, 9}));

    const QImage before = corner;
    // Negative offsets are an error rather than being clipped, and the exception must come before
    // any pixel is written, which the comparison below confirms.
    EXPECT_THROW(CopyRect24(corner, source, 0, -1, 2, 2, 0, 0), Exception);
    EXPECT_THROW(CopyRect24(corner, source, 0, 0, 2, 2, -1, 0), Exception);
    EXPECT_TRUE(SamePixels(corner, before));
}

TEST(BitmapPlacing, PlacingClipsRightAndBottomAndRefusesNegativeOffsets) {
    QImage source = Numbered(TPixelFormat::pf24bit, 3, 3);
    QImage dest = Picture(TPixelFormat::pf32bit, 4, 4, {0, 0, 0, 0});
    // Takes the source first, unlike the other drawing calls in this test. The destination starts
    // as 32-bit and is converted.
    DrawImage24At(source, dest, 2, 3); // both become 24-bit
    ASSERT_EQ(PixelFormatOf(dest), TPixelFormat::pf24bit);
    EXPECT_EQ(At(dest, 2, 3), At(source, 0, 0));
    EXPECT_EQ(At(dest, 3, 3), At(source, 1, 0));
    EXPECT_EQ(At(dest, 1, 3), (TBytes{0, 0, 0}));

    QImage dest32 = Picture(TPixelFormat::pf32bit, 4, 4, {0, 0, 0, 0});
    // The last argument is the alpha written with the copied colours. Destination (3, 3) receives
    // source (2, 2), which is blue 2, green 2, red 100 + 2 + 2 = 104.
    DrawImage24To32(dest32, source, 1, 1, 77);
    EXPECT_EQ(At(dest32, 3, 3), (TBytes{2, 2, 104, 77}));
    EXPECT_EQ(At(dest32, 0, 0), (TBytes{0, 0, 0, 0}));
    QImage source32 = Numbered(TPixelFormat::pf32bit, 2, 2);
    // Placed at column 3 of 4, so only the first source column lands, and (3, 1) takes source (0,
    // 1) with its own alpha.
    DrawImage32To32(dest32, source32, 3, 0);
    EXPECT_EQ(At(dest32, 3, 1), At(source32, 0, 1));

    const QImage before = dest32;
    EXPECT_THROW(DrawImage24To32(dest32, source, -1, 0, 255), Exception);
    EXPECT_THROW(DrawImage32To32Blend(dest32, source32, 0, -2), Exception);
    EXPECT_NO_THROW(DrawImage32To32(dest32, source32, 4, 0));       // past the edge: nothing to draw
    // This routine throws on a destination of the wrong depth, whereas DrawImage24At converts it.
    EXPECT_THROW(DrawImage24To24(dest32, source, 0, 0), Exception); // not a 24-bit destination
    EXPECT_TRUE(SamePixels(dest32, before));
}

TEST(BitmapPlacing, AssignBitmapCopiesInTheSourceFormat) {
    QImage source32 = Numbered(TPixelFormat::pf32bit, 3, 2);
    QImage dest = Picture(TPixelFormat::pf24bit, 1, 1, {1, 1, 1});
    AssignBitmap(dest, source32);
    EXPECT_TRUE(SamePixels(dest, source32));

    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.fill(50);
    // A source that is neither 24-bit nor 32-bit is converted in place before the copy, so the
    // caller's grey image changes format too.
    AssignBitmap(dest, grey);
    EXPECT_EQ(PixelFormatOf(grey), TPixelFormat::pf24bit);
    ASSERT_EQ(PixelFormatOf(dest), TPixelFormat::pf24bit);
    EXPECT_EQ(At(dest, 1, 1), (TBytes{50, 50, 50}));

    QImage none;
    // A null source leaves the destination as it was, here still the 2 x 2 picture from the
    // previous step.
    AssignBitmap(dest, none);
    EXPECT_EQ(dest.size(), QSize(2, 2));
}

// Blending: one pixel per rule, destination blue, green, red (, alpha) 10, 20, 30 (, 40).

struct TBlendCase {
    const char* Name;
    TPixelFormat DestFormat;
    TPixelFormat SourceFormat;
    TBytes Source;
    // Both images are passed as mutable because routines may convert either one. Cases that need
    // no source ignore it.
    std::function<void(QImage& dest, QImage& source)> Run;
    // Has three numbers if the destination ends as 24-bit and four if 32-bit, so the depth is
    // checked as well.
    TBytes Expected;
};

// Most rules compute (new x a + old x (255 - a)) / 255 and round. For blue 200 over 10 at alpha
// 128 that is (25600 + 1270) / 255 = 105.4, so 105. An extra opacity first scales the alpha: 128 x
// 128 / 255 = 64, giving 57.7, so 58. The 24 over 24 rule truncates instead: 84.5 stays 84. A mask
// covers by 255 minus its grey, so grey 100 covers with 155 and red becomes (30 x 100 + 255 x 155)
// / 255 = 167.
TEST(BitmapBlending, EachRuleGivesItsIntegerResult) {
    const auto f24 = TPixelFormat::pf24bit, f32 = TPixelFormat::pf32bit;
    // Colour literals hold blue in the high byte and red in the low one, so 0xFF0080 is blue 255,
    // green 0, red 128. At strength 100 over 10, 20, 30 it gives 106, 12, 68. For DimOutsideRect,
    // a rectangle starting at column 1 leaves the single pixel outside, so it is mixed; one
    // covering the pixel leaves it alone.
    const TBlendCase cases[] = {
        {"32 over 24",
         f24,
         f32,
         {200, 100, 50, 128},
         [](QImage& d, QImage& s) { DrawImage32To24(d, s, 0, 0); },
         {105, 60, 40}},
        {"32 over 24 with opacity",
         f24,
         f32,
         {200, 100, 50, 128},
         [](QImage& d, QImage& s) { DrawImage32To24Transparent(d, s, 0, 0, 128); },
         {58, 40, 35}},
        {"32 over 32 with the alpha table",
         f32,
         f32,
         {200, 100, 50, 128},
         [](QImage& d, QImage& s) {
             // Raises the destination alpha from 40 to 128 before blending. The result alpha is
             // then 128 + 128 x 127 / 255 = 191.75, rounded to 192, while the colours come out the
             // same as over a 24-bit destination.
             SetBitmapAlpha(d, 128);
             DrawImage32To32Blend(d, s, 0, 0);
         },
         {105, 60, 40, 192}},
        {"24 over 24 with opacity, no rounding",
         f24,
         f24,
         {200, 100, 50},
         [](QImage& d, QImage& s) { DrawImage24To24Transparent(d, s, 0, 0, 100); },
         {84, 51, 37}},
        {"grey mask paints the colour",
         f32,
         f24,
         {100, 100, 100},
         [](QImage& d, QImage& s) { DrawColorMaskTo32Bit(d, s, clRed, 0, 0); },
         {4, 8, 167, 171}},
        {"32 on a system colour",
         f24,
         f32,
         {0, 100, 200, 64},
         [](QImage& d, QImage& s) { Bitmap32To24OnColor(s, d, clBtnFace); },
         {180, 205, 230}},
        {"colour mixed into a rectangle",
         f24,
         f24,
         {0, 0, 0},
         [](QImage& d, QImage&) { FillTransparentColorRect(d, 0xFF0080, 0, 0, 1, 1, 100); },
         {106, 12, 68}},
        {"colour mixed outside a rectangle",
         f24,
         f24,
         {0, 0, 0},
         [](QImage& d, QImage&) { DimOutsideRect(d, 100, 0xFF0080, QRect(1, 0, 5, 5)); },
         {106, 12, 68}},
        {"nothing inside the rectangle",
         f24,
         f24,
         {0, 0, 0},
         [](QImage& d, QImage&) { DimOutsideRect(d, 100, 0xFF0080, QRect(0, 0, 1, 1)); },
         {10, 20, 30}},
        {"grey", f24, f24, {0, 0, 0}, [](QImage& d, QImage&) { GrayScale(d); }, {21, 21, 21}},
    };
    for (const TBlendCase& c : cases) {
        QImage dest =
            Picture(c.DestFormat, 1, 1,
                    c.DestFormat == TPixelFormat::pf32bit ? TBytes{10, 20, 30, 40} : TBytes{10, 20, 30});
        QImage source = Picture(c.SourceFormat, 1, 1, c.Source);
        c.Run(dest, source);
        EXPECT_EQ(At(dest, 0, 0), c.Expected) << c.Name;
    }
}

TEST(BitmapBlending, GrayScaleWeighsTheChannels) {
    // Unequal channels expose both missing weights and swapped ones: a plain average would be 150,
    // and the usual luma weights give 0.299 x 200 + 0.587 x 150 + 0.114 x 100 = 159.25. The alpha
    // is dropped with the change to 24-bit.
    QImage picture = Picture(TPixelFormat::pf32bit, 2, 1, {100, 150, 200, 7}); // blue 100, red 200
    GrayScale(picture);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf24bit);
    EXPECT_EQ(At(picture, 1, 0), (TBytes{159, 159, 159}));
}

TEST(BitmapBlending, APaintedColourMaskActsAsItsTwentyFourBitCopy) {
    // White, grey, black and a colour: every cover from none to full.
    const QRgb shades[] = {qRgb(255, 255, 255), qRgb(100, 100, 100), qRgb(0, 0, 0), qRgb(10, 200, 30)};
    // RGB32 uses 4 bytes per pixel but is not the ARGB32 format, so a routine that assumed 3 bytes
    // per pixel would read the wrong mask values.
    QImage painted(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            painted.setPixel(x, y, shades[x]);
    QImage copy = painted.convertToFormat(QImage::Format_BGR888);
    QImage viaPainted = Picture(TPixelFormat::pf32bit, 5, 3, {90, 60, 30, 77});
    QImage viaCopy = viaPainted.copy();
    const QImage before = viaPainted.copy();
    // The offset of 1 puts the mask's white, grey, black and coloured columns at destination
    // columns 1 to 4. Black is full cover, so column 3 becomes pure red with alpha 255.
    DrawColorMaskTo32Bit(viaPainted, painted, clRed, 1, 1);
    DrawColorMaskTo32Bit(viaCopy, copy, clRed, 1, 1);
    EXPECT_EQ(viaPainted, viaCopy);
    // Under white nothing changes, not even by rounding.
    EXPECT_EQ(viaPainted.pixel(1, 1), before.pixel(1, 1));
    EXPECT_EQ(At(viaPainted, 3, 1), (TBytes{0, 0, 255, 255}));
}

// Filling

TEST(BitmapFilling, RectanglesAreClippedOnAllSides) {
    QImage picture = Picture(TPixelFormat::pf24bit, 3, 3, {0, 0, 0});
    // The rectangle spans -1 to 0 on both axes, so only pixel (0, 0) is painted. The numbers after
    // the colour are x, y, width and height, then alpha. Pixels the fill does not reach have alpha
    // 0 after the change from 24-bit.
    FillColorRect32(picture, clBlue, -1, -1, 2, 2, 99);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf32bit);
    EXPECT_EQ(At(picture, 0, 0), (TBytes{255, 0, 0, 99}));
    EXPECT_EQ(At(picture, 1, 0), (TBytes{0, 0, 0, 0}));
    EXPECT_EQ(At(picture, 0, 1), (TBytes{0, 0, 0, 0}));
    FillColorRect32(picture, clBlue, 2, 2, 100, 100, 1);
    EXPECT_EQ(At(picture, 2, 2), (TBytes{255, 0, 0, 1}));
    EXPECT_EQ(At(picture, 1, 2), (TBytes{0, 0, 0, 0}));

    // Width 1 at x = 1 touches a single column; rows -5 to 94 are cut to the picture. This fill
    // turns the picture back to 24-bit, so the alpha values set above are lost.
    FillTransparentColorRect(picture, clWhite, 1, -5, 1, 100, 255);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf24bit);
    EXPECT_EQ(At(picture, 1, 2), (TBytes{255, 255, 255}));
    EXPECT_EQ(At(picture, 2, 1), (TBytes{0, 0, 0}));
}

TEST(BitmapFilling, WholePictureFillsForceTheirFormat) {
    QImage picture = Picture(TPixelFormat::pf32bit, 2, 2, {1, 2, 3, 4});
    FillBitmapColor(picture, clWindow);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf24bit);
    EXPECT_EQ(At(picture, 1, 1), (TBytes{255, 255, 255}));
    // Needs an alpha channel, so it makes the picture 32-bit again, whereas FillBitmapColor has
    // just made it 24-bit. SetBitmapAlpha then replaces the alpha and keeps the colours.
    FillTransparentColor(picture, clYellow, 9);
    EXPECT_EQ(At(picture, 1, 1), (TBytes{0, 255, 255, 9}));
    SetBitmapAlpha(picture, 200);
    EXPECT_EQ(At(picture, 0, 1), (TBytes{0, 255, 255, 200}));
}

// The strength at column i of the rectangle is Start + (End - Start) x (i / Width) squared. For 0
// to 255 over 4 columns that is 0, 15.9, 63.75 and 143.4. Dividing by Width rather than Width - 1
// means the last column stops short of End.
TEST(BitmapFilling, GradientStrengthFollowsTheSquareCurveWithTiesToEven) {
    // White mixed into black shows the strength itself in every channel.
    struct {
        // X may be negative. The curve is still measured from the rectangle's own left edge, not
        // from the first visible column.
        int X, Width, Start, End;
        TBytes Strengths; // of the picture's columns 0..3
    } const cases[] = {
        {0, 4, 0, 255, {0, 16, 64, 143}},
        {-2, 4, 0, 255, {64, 143, 0, 0}}, // clipped at the left: columns 2 and 3 of the rectangle
        {0, 2, 0, 2, {0, 0, 0, 0}},       // 0.25 x 2 = 0.5 goes to 0
        {0, 2, 1, 3, {1, 2, 0, 0}},       // 1.5 goes to 2
        {0, 4, 255, 0, {255, 239, 191, 112}},
    };
    for (const auto& c : cases) {
        QImage picture = Picture(TPixelFormat::pf24bit, 4, 1, {0, 0, 0});
        FillGradientTransparentRect(picture, clWhite, c.X, 0, c.Width, 1, static_cast<uint8_t>(c.Start),
                                    static_cast<uint8_t>(c.End));
        TBytes strengths;
        for (int x = 0; x < 4; ++x)
            strengths.push_back(At(picture, x, 0)[0]);
        EXPECT_EQ(strengths, c.Strengths) << c.X << " " << c.Width << " " << c.Start << " " << c.End;
    }
}

// Rotation

TEST(BitmapRotation, ApplyRotateUsesTheLowThreeBits) {
    // Only Rotation & 7 counts: 9 acts as 1, 10 as 2, 11 as 3, and -7 also as 1 because its low
    // three bits are 001. Values 1, 2 and 3 turn by 90, 180 and 270 degrees clockwise; 0, 4 and 7
    // leave the picture as it is.
    struct {
        int Rotation;
        QSize Size;
        QPoint OldOfNewOrigin; // the old pixel now at (0, 0)
    } const cases[] = {
        {0, {3, 2}, {0, 0}},  {1, {2, 3}, {0, 1}},  {2, {3, 2}, {2, 1}},  {3, {2, 3}, {2, 0}},
        {4, {3, 2}, {0, 0}},  {9, {2, 3}, {0, 1}},  {10, {3, 2}, {2, 1}}, {11, {2, 3}, {2, 0}},
        {15, {3, 2}, {0, 0}}, {-7, {2, 3}, {0, 1}},
    };
    for (const auto& c : cases) {
        const QImage original = Numbered(TPixelFormat::pf24bit, 3, 2);
        QImage picture = original;
        ApplyRotate(picture, c.Rotation);
        EXPECT_EQ(picture.size(), c.Size) << c.Rotation;
        EXPECT_EQ(At(picture, 0, 0), At(original, c.OldOfNewOrigin.x(), c.OldOfNewOrigin.y())) << c.Rotation;
    }
}

TEST(BitmapRotation, OppositeTurnsRestorePixelsAndSize) {
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        // Unequal sides make a missing width and height swap visible, and the 24-bit row of 15
        // bytes has a padding byte that must not be mistaken for a pixel.
        const QImage original = Numbered(format, 5, 3);
        QImage picture = original;
        Rotate90(picture);
        EXPECT_EQ(picture.size(), QSize(3, 5));
        EXPECT_EQ(At(picture, 2, 0), At(original, 0, 0)); // clockwise: the top left goes top right
        Rotate270(picture);
        EXPECT_TRUE(SamePixels(picture, original));
        Rotate180(picture);
        EXPECT_EQ(At(picture, 0, 0), At(original, 4, 2));
        Rotate180(picture);
        EXPECT_TRUE(SamePixels(picture, original));
    }
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.fill(9);
    // An 8-bit picture is converted to 24-bit as part of the turn; a null one stays null.
    Rotate90(grey);
    EXPECT_EQ(PixelFormatOf(grey), TPixelFormat::pf24bit);
    EXPECT_EQ(grey.size(), QSize(1, 2));
    QImage none;
    Rotate270(none);
    EXPECT_TRUE(none.isNull());
}

// Histogram

namespace {

// Fills the counters and the flag with junk, so a test can tell whether FillHistogramData cleared
// them or left the structure alone.
THistogramData Scribbled() {
    THistogramData data;
    for (auto* counts : {&data.Gray, &data.Red, &data.Green, &data.Blue})
        counts->fill(0x5A5A5A5A);
    data.Loaded = 0x5A;
    return data;
}

} // namespace

TEST(BitmapHistogram, CountsTwentyFourAndThirtyTwoBitPicturesOnly) {
    THistogramData data = Scribbled();
    QImage picture = Picture(TPixelFormat::pf32bit, 2, 2, {100, 150, 200, 0});
    // Byte 4 of the row is the blue of its second pixel, at 4 bytes per pixel. That pixel also
    // moves to another grey level, which is why Gray[159] expects 3 while red and green still
    // count 4.
    picture.scanLine(1)[4] = 0; // one pixel with blue 0
    FillHistogramData(picture, data);
    EXPECT_EQ(data.Loaded, 1);
    EXPECT_EQ(data.Gray[159], 3);
    EXPECT_EQ(data.Red[200], 4);
    EXPECT_EQ(data.Green[150], 4);
    EXPECT_EQ(data.Blue[100], 3);
    EXPECT_EQ(data.Blue[0], 1);
    EXPECT_EQ(data.Red[0], 0); // the rest zeroed

    SetPixelFormat(picture, TPixelFormat::pf24bit);
    // Reuses the filled structure: red must be 4 again rather than 8, so counting starts from zero
    // on each call.
    FillHistogramData(picture, data);
    EXPECT_EQ(data.Red[200], 4);

    THistogramData untouched = Scribbled();
    const THistogramData before = untouched;
    QImage palette(4, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(1, 2, 3)});
    palette.fill(0);
    // A palette picture is neither counted nor converted, and a null one is ignored too. The byte
    // comparison below covers the counters and Loaded together.
    FillHistogramData(palette, untouched);
    QImage none;
    FillHistogramData(none, untouched);
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
}

// Decorations

TEST(BitmapDecorations, ShadowFramesThePictureWithTheTable) {
    QImage source = Picture(TPixelFormat::pf24bit, 3, 3, {1, 2, 3});
    QImage dest;
    // The result is 4 pixels larger each way: the picture sits at (1, 1), with 1 pixel of shadow
    // at the left and top and 3 at the right and bottom. So 3 x 3 becomes 7 x 7.
    DrawShadowToImage(dest, source);
    ASSERT_EQ(dest.size(), QSize(7, 7));
    ASSERT_EQ(PixelFormatOf(dest), TPixelFormat::pf32bit);
    const int P = 255; // the picture
    const int alpha[7][7] = {
        {8, 14, 22, 26, 22, 14, 8}, {14, P, P, P, 52, 28, 14},    {22, P, P, P, 94, 52, 22},
        {26, P, P, P, 94, 52, 22},  {22, 52, 94, 94, 94, 52, 22}, {14, 28, 52, 52, 52, 28, 14},
        {8, 14, 22, 22, 22, 14, 8},
    };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The shadow is black and varies only in alpha, while pixels from a 24-bit picture are
            // opaque.
            const TBytes expected = alpha[y][x] == P ? TBytes{1, 2, 3, 255} : TBytes{0, 0, 0, alpha[y][x]};
            EXPECT_EQ(At(dest, x, y), expected) << x << "," << y;
        }

    QImage source32 = Picture(TPixelFormat::pf32bit, 1, 1, {200, 100, 50, 128});
    // The source must be read before the destination is resized, since they are one object. Blue
    // becomes 200 x 128 / 255 = 100, and alpha stays 128.
    DrawShadowToImage(source32, source32); // the same picture as both
    ASSERT_EQ(source32.size(), QSize(5, 5));
    EXPECT_EQ(At(source32, 1, 1), (TBytes{100, 50, 25, 128})); // colours multiplied by alpha

    QImage none, target = Picture(TPixelFormat::pf24bit, 2, 2, {0, 0, 0});
    // With nothing to frame, the destination keeps its size but is still made 32-bit.
    DrawShadowToImage(target, none);
    EXPECT_EQ(PixelFormatOf(target), TPixelFormat::pf32bit);
    EXPECT_EQ(target.size(), QSize(2, 2));
}

TEST(BitmapDecorations, RoundRectFillsAGradientInsideAnOffWhiteBorder) {
    QImage bitmap = Picture(TPixelFormat::pf32bit, 20, 20, {7, 7, 7, 0});
    // Black at the top to white at the bottom: each channel shows the row's weight.
    DrawRoundRectTransparent(bitmap, QRect(2, 2, 16, 16), clWhite, 0, clWhite, 8, 220);
    const TBytes untouched{7, 7, 7, 0}, border{254, 255, 255, 220};
    EXPECT_EQ(At(bitmap, 2, 10), border);
    EXPECT_EQ(At(bitmap, 17, 10), border);
    EXPECT_EQ(At(bitmap, 10, 2), border);
    EXPECT_EQ(At(bitmap, 10, 17), border);
    EXPECT_EQ(At(bitmap, 10, 3), (TBytes{32, 32, 32, 220})); // Round(2 x 255 / 16)
    EXPECT_EQ(At(bitmap, 10, 16), (TBytes{239, 239, 239, 220}));
    EXPECT_EQ(At(bitmap, 2, 2), untouched); // cut off by the rounded corner
    EXPECT_EQ(At(bitmap, 1, 10), untouched);
    EXPECT_EQ(At(bitmap, 18, 10), untouched);
    EXPECT_EQ(At(bitmap, 10, 18), untouched);

    // Another format is made 24-bit and mixed with the alpha as strength.
    QImage mixed = Picture(TPixelFormat::pf24bit, 10, 10, {0, 0, 0});
    // With corner size 0 the corner pixel is painted as well, so (0, 0) shows the same mixed blue
    // as the middle.
    DrawRoundRectTransparent(mixed, QRect(0, 0, 10, 10), clBlue, clBlue, clBlue, 0, 100);
    EXPECT_EQ(At(mixed, 5, 5), (TBytes{100, 0, 0}));
    EXPECT_EQ(At(mixed, 0, 0), (TBytes{100, 0, 0}));
}

TEST(BitmapDecorations, RoundRectIsSafeForEmptyAndOutlyingRectangles) {
    QImage bitmap = Picture(TPixelFormat::pf32bit, 10, 10, {7, 7, 7, 0});
    const QImage before = bitmap;
    // Zero height or zero width draws nothing, not even a border.
    DrawRoundRectTransparent(bitmap, QRect(2, 5, 6, 0), clWhite, clWhite, clRed, 4, 255);
    DrawRoundRectTransparent(bitmap, QRect(2, 5, 0, 3), clWhite, clWhite, clRed, 4, 255);
    EXPECT_TRUE(SamePixels(bitmap, before));

    // The bottom edge on or past the last row, and a rectangle larger than the picture.
    DrawRoundRectTransparent(bitmap, QRect(0, 5, 10, 5), clWhite, clWhite, clRed, 0, 255);
    EXPECT_EQ(At(bitmap, 5, 9), (TBytes{0, 0, 255, 255}));
    EXPECT_EQ(At(bitmap, 5, 8), (TBytes{255, 255, 255, 255}));
    // The border lies outside the picture on all four sides, so even the corner pixels show the
    // fill, replacing the red row drawn before.
    DrawRoundRectTransparent(bitmap, QRect(-5, -5, 40, 40), clWhite, clWhite, clRed, 0, 255);
    EXPECT_EQ(At(bitmap, 0, 0), (TBytes{255, 255, 255, 255}));
    EXPECT_EQ(At(bitmap, 9, 9), (TBytes{255, 255, 255, 255}));
    // Built from two corner points, it spans 2^32 columns and rows. That does not fit an int, so
    // right - left + 1 would overflow. The corner size is also at its limit, yet the visible part
    // must still be filled.
    const QRect everything(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX));
    DrawRoundRectTransparent(bitmap, everything, clBlue, clBlue, clRed, INT_MAX, 255);
    EXPECT_EQ(At(bitmap, 5, 5), (TBytes{255, 0, 0, 255}));
}

TEST(BitmapDecorations, TextIsDrawnInTheFontColourInsideTheRectangle) {
    QImage bitmap = Picture(TPixelFormat::pf24bit, 60, 30, {0, 0, 0});
    TFont font;
    font.Font.setPixelSize(16);
    font.Color = clRed;
    const QRect rect(10, 5, 40, 20);
    DrawText32Bit(bitmap, QStringLiteral("HIH"), font, rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf32bit);
    int strong = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const TBytes p = At(bitmap, x, y);
            // Alpha 0 means the text did not touch this pixel. The 24-bit picture gets alpha 0
            // when it is converted, so coverage can be read straight from the alpha.
            if (p[3] == 0)
                continue;
            EXPECT_TRUE(rect.contains(x, y)) << x << "," << y;
            // Over black with alpha 0 the coverage shows as red and alpha alike.
            EXPECT_EQ(p, (TBytes{0, 0, p[3], p[3]})) << x << "," << y;
            strong += p[3] > 200;
        }
    // Without this count the loop would also pass if no text were drawn at all. The limit is low
    // so that it does not depend on the exact glyph shapes of the font in use.
    EXPECT_GT(strong, 10);

    QImage clipped = Picture(TPixelFormat::pf32bit, 20, 20, {0, 0, 0, 0});
    // A rectangle reaching past the right and bottom edges is clipped, but one starting left of
    // the picture is refused with an exception.
    EXPECT_NO_THROW(DrawText32Bit(clipped, QStringLiteral("HIHIHIHI"), font, QRect(5, 5, 400, 400), 0));
    EXPECT_THROW(DrawText32Bit(clipped, QStringLiteral("H"), font, QRect(-5, 0, 10, 10), 0), Exception);
}
