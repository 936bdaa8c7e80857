/*
 * Tests the pixel routines for rotated and scaled drawing, alpha blending, fills and brush
 * strokes. Each test makes small pictures with known pixels, runs one routine and compares single
 * pixels with values worked out by hand. Several routines create or enlarge their target, so tests
 * also check its size, and some pass a null QImage on purpose. In the brush tests a 32-bit layer
 * holds the paint and a 24-bit view receives it.
 */
#include "Zarvik.Graphics.Utils.h"

#include "PixelTestSupport.h"

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Zarvik;

namespace {

// Fields are in the order blue, green, red, so this grey has red 50 and blue 70. The unequal
// channels also expose a routine that swaps them.
constexpr TRGB Grey{70, 60, 50};
constexpr TRGB Red{0, 0, 255};
constexpr TColor Green = 0x0000FF00u;
constexpr TRGB GreenPixel{0, 255, 0};

using TRotation = void (*)(int, int, int, int, QImage&, QImage&, TColor);

// A grey picture whose top-left block of blockSize pixels is red.
QImage CornerMarked(int width, int height, int blockSize) {
    // blockSize must not exceed either side, since the rows are written without a check on x.
    QImage source = Filled24(width, height, Grey);
    for (int y = 0; y < blockSize; ++y)
        for (int x = 0; x < blockSize; ++x)
            ScanLine24(source, y)[x] = Red;
    return source;
}

TEST(RotatedImages, TheQuarterTurnExample) {
    QImage source = CornerMarked(2000, 1000, 10);
    QImage target;
    // The size is given along the source's axes: 200 x 100 turned by a quarter covers 100 x 200 in
    // the target, columns 10 to 109 and rows 0 to 199. Each target pixel averages 10 x 10 source
    // pixels, so the red block fills exactly one of them, which lands at the top right, (109, 0).
    DrawRotatedImage90(10, 0, 200, 100, source, target, Green);
    ASSERT_GE(target.width(), 110);
    ASSERT_GE(target.height(), 200);
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const bool inPicture = x >= 10 && x <= 109 && y <= 199;
            const TRGB expected = !inPicture ? GreenPixel : (x == 109 && y == 0 ? Red : Grey);
            ASSERT_TRUE(At(target, x, y) == expected) << x << "," << y;
        }
}

TEST(RotatedImages, EachTurnPutsTheTopLeftCornerWhereItBelongs) {
    // A 40 x 20 source into a 20 x 10 frame (along its axes) at (3, 5): 2 x 2 source pixels per box.
    const struct {
        const char* Name;
        TRotation Draw;
        QPoint Corner;   // where the source's top-left box lands
        QSize FrameSize; // the frame as the target sees it
    } cases[] = {
        {"0", DrawRotatedImage0, {3, 5}, {20, 10}},
        {"90", DrawRotatedImage90, {3 + 9, 5}, {10, 20}},
        {"180", DrawRotatedImage180, {3 + 19, 5 + 9}, {20, 10}},
        {"270", DrawRotatedImage270, {3, 5 + 19}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 2 x 2 block matches one averaging box exactly, so red stays pure instead of mixing
        // with grey.
        QImage source = CornerMarked(40, 20, 2);
        QImage target = Filled24(40, 40, TRGB{1, 2, 3});
        c.Draw(3, 5, 20, 10, source, target, clBtnFace);
        const TColor face = ColorToRGB(clBtnFace);
        const TRGB facePixel{GetBValue(face), GetGValue(face), GetRValue(face)};
        const QRect frame(QPoint(3, 5), c.FrameSize);
        // Counting catches a corner that is missing or drawn twice; the position check alone would
        // pass if no red pixel turned up.
        int red = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const TRGB pixel = At(target, x, y);
                if (!frame.contains(x, y))
                    ASSERT_TRUE(pixel == facePixel) << "a system colour fills as its RGB " << x << "," << y;
                else if (pixel == Red) {
                    ++red;
                    EXPECT_EQ(QPoint(x, y), c.Corner);
                } else
                    ASSERT_TRUE(pixel == Grey);
            }
        EXPECT_EQ(red, 1);
    }
}

TEST(RotatedImages, NothingIsWrittenOutsideTheTarget) {
    QImage source = CornerMarked(20, 10, 1);
    QImage target = Filled24(8, 8, Grey);
    // The turned frame is 10 wide and 20 high, so it spans columns -15 to -6 and rows -25 to -6,
    // wholly outside the target. The 270 degree frame below ends at column -3 and row -11.
    DrawRotatedImage90(-15, -25, 20, 10, source, target, Green);
    DrawRotatedImage270(-12, -30, 20, 10, source, target, Green);
    EXPECT_EQ(target.size(), QSize(8, 8)) << "a frame left of and above the target never grows it";
    // The target grows only to the right and down: 4 + 10 = 14 columns and -3 + 20 = 17 rows. The
    // red corner would fall on (13, -3) and is clipped, so (13, 0) shows the picture's fourth row,
    // which is grey.
    DrawRotatedImage90(4, -3, 20, 10, source, target, Green);
    EXPECT_EQ(target.size(), QSize(14, 17));
    EXPECT_TRUE(At(target, 13, 0) == Grey) << "the rows above the edge are clipped, the rest drawn";
    DrawRotatedImage0(0, 0, 0, 5, source, target, Green);
    EXPECT_TRUE(At(target, 3, 3) == GreenPixel) << "an empty frame still fills the background";
}

TEST(AreaAverage, BoxesAverageTruncatingAndEmptyBoxesStayUnwritten) {
    QImage source = NewBitmap(TPixelFormat::pf24bit, 4, 2);
    const uint8_t values[2][4] = {{10, 11, 200, 0}, {13, 10, 255, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            ScanLine24(source, y)[x] = TRGB{values[y][x], 0, 0};
    QImage target;
    // The frame starts at column 1, so the null target becomes 1 + 2 = 3 wide. Each of its two
    // pixels takes a 2 x 2 box: 44 / 4 = 11 and 456 / 4 = 114.
    StretchRect24To24(1, 0, 2, 1, source.rect(), source, target);
    ASSERT_EQ(target.size(), QSize(3, 1));
    EXPECT_EQ(At(target, 1, 0).b, (10 + 11 + 13 + 10) / 4);
    EXPECT_EQ(At(target, 2, 0).b, (200 + 0 + 255 + 1) / 4);

    // Larger than the source: bounds 0, 0, 1, 2, 2 leave the first and the last column empty.
    QImage small = Filled24(2, 2, Red);
    QImage frame = Filled24(4, 4, Grey);
    // Column x averages the source from bound x up to, but not including, bound x + 1. Column 0
    // runs from 0 to 0 and column 3 from 2 to 2, so they have nothing to average and keep the grey
    // that was there; a division by their zero count must not happen.
    StretchRect24To24(0, 0, 4, 4, small.rect(), small, frame);
    for (int y = 0; y < 4; ++y) {
        EXPECT_TRUE(At(frame, 0, y) == Grey);
        EXPECT_TRUE(At(frame, 3, y) == Grey);
    }
    EXPECT_TRUE(At(frame, 1, 1) == Red);
}

TEST(AreaAverage, ToThirtyTwoBitsCarriesTheAlphaGiven) {
    QImage source = CornerMarked(8, 8, 4);
    QImage target;
    // A 24-bit source has no alpha, so the last argument supplies it for the pixels written. Each
    // of the four pixels averages a 4 x 4 box, and the red block fills the first one.
    StretchRect24To32(0, 0, 2, 2, QRect(0, 0, 8, 8), source, target, 200);
    ASSERT_EQ(PixelFormatOf(target), TPixelFormat::pf32bit);
    const TRGB32 corner = At32(target, 0, 0);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.l, 200);
    EXPECT_EQ(At32(target, 1, 1).r, Grey.r);
}

TEST(AreaAverage, AlphaOverTransparentAndOpaqueTargets) {
    QImage source = NewBitmap(TPixelFormat::pf32bit, 1, 1);
    ScanLine32(source, 0)[0] = TRGB32{200, 100, 50, 128};
    // The + 127 before dividing by 255 rounds to the nearest value. Over alpha 0 the colour is
    // stored already weighted: 200 * 128 / 255 gives 100. Over alpha 255 the rest comes from
    // below: (200 * 128 + 10 * 127 + 127) / 255 = 105, and the result stays opaque. With CopyAlpha
    // the source pixel replaces the one below unchanged.
    const struct {
        const char* Name;
        TRGB32 Below;
        bool CopyAlpha;
        TRGB32 Expected;
    } cases[] = {
        {"over alpha 0",
         {0, 0, 0, 0},
         false,
         {(200 * 128 + 127) / 255, (100 * 128 + 127) / 255, (50 * 128 + 127) / 255, 128}},
        {"over alpha 255",
         {10, 20, 30, 255},
         false,
         {(200 * 128 + 10 * 127 + 127) / 255, (100 * 128 + 20 * 127 + 127) / 255,
          (50 * 128 + 30 * 127 + 127) / 255, 255}},
        {"copied", {10, 20, 30, 255}, true, {200, 100, 50, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage target = NewBitmap(TPixelFormat::pf32bit, 1, 1);
        ScanLine32(target, 0)[0] = c.Below;
        DrawAlpha32To32(0, 0, 1, 1, source.rect(), source, target, c.CopyAlpha);
        const TRGB32 pixel = At32(target, 0, 0);
        EXPECT_EQ(pixel.b, c.Expected.b);
        EXPECT_EQ(pixel.g, c.Expected.g);
        EXPECT_EQ(pixel.r, c.Expected.r);
        EXPECT_EQ(pixel.l, c.Expected.l);
    }
}

TEST(Fill, FrameAroundAndPlainFill) {
    QImage bitmap;
    // The null bitmap grows to reach the rectangle's far corner, 1 + 2 by 1 + 1. Only pixels
    // outside the rectangle turn green.
    FillFrameAround(1, 1, 2, 1, bitmap, Green);
    ASSERT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_TRUE(At(bitmap, 0, 0) == GreenPixel);
    EXPECT_TRUE(At(bitmap, 0, 1) == GreenPixel);
    EXPECT_TRUE(At(bitmap, 1, 1) == (TRGB{0, 0, 0})) << "the rectangle is left as it was";
    EXPECT_TRUE(At(bitmap, 2, 1) == (TRGB{0, 0, 0}));
    FillColor24(bitmap, clRed);
    EXPECT_TRUE(At(bitmap, 2, 1) == Red);
    QImage wide = NewBitmap(TPixelFormat::pf32bit, 2, 2);
    FillColor24(wide, clRed);
    EXPECT_EQ(At32(wide, 0, 0).r, 0) << "only a 24-bit picture is filled";
}

TEST(Nearest, ZoomCopiesTheNearestPixelAndStaysInsideTheSource) {
    QImage source = CornerMarked(2, 2, 1);
    QImage target = Filled24(5, 5, GreenPixel);
    // Two source pixels spread over eight, of which the target has room for the first four. The
    // source column is offset * 2 / 8 rounded: target column 2 gives 0.25, so 0 and red, while
    // column 4 gives 0.75, so 1 and grey. Truncating would leave column 4 red.
    StretchRectNearest24(1, 1, 8, 8, QRect(0, 0, 2, 2), source, target);
    EXPECT_TRUE(At(target, 0, 0) == GreenPixel);
    EXPECT_TRUE(At(target, 1, 1) == Red);
    EXPECT_TRUE(At(target, 2, 2) == Red);
    EXPECT_TRUE(At(target, 4, 4) == Grey);
}

TEST(Nearest, ReadsASharedSourceWithoutCopyingIt) {
    const QImage kept = CornerMarked(2, 2, 1);
    // Both images share one buffer. Asking source for writable rows would make Qt detach it into a
    // copy, and the pointers compared below would then differ.
    QImage source = kept;
    QImage target = Filled24(2, 2, GreenPixel);
    StretchRectNearest24(0, 0, 2, 2, source.rect(), source, target);
    EXPECT_EQ(source.constBits(), kept.constBits()) << "the view of an undo step must not copy it";
    EXPECT_TRUE(At(target, 0, 0) == Red);
}

// --- Brush ---

struct TBrushLayers {
    QImage Layer = NewBitmap(TPixelFormat::pf32bit, 1, 1);
    QImage View = Filled24(1, 1, TRGB{255, 128, 60});
    // The fourth value is the paint's alpha turned round: 0 is full paint and 255 is none.
    void Paint(TRGB32 pixel) { ScanLine32(Layer, 0)[0] = pixel; }
};

TEST(Brush, BlendingAtTheEndsOfTransparency) {
    // Transparency 1 gives the paint its full effect and 0 none. Even then the weight is 255 out
    // of 256, so a value of 10 ends as 10 * 255 >> 8 = 9. Green 2 has luminance 151 * 2 >> 8 = 1,
    // still too dark for the replace method, which divides by it.
    const struct {
        const char* Name;
        double Transparency;
        int Method;
        TRGB32 Paint;
        TRGB Expected;
    } cases[] = {
        {"normal, transparency 0 leaves the picture", 0, BrushMethodNormal, {10, 20, 30, 0}, {255, 128, 60}},
        {"replace, transparency 0", 0, BrushMethodColorReplace, {10, 200, 30, 0}, {255, 128, 60}},
        {"normal, transparency 1, full paint", 1, BrushMethodNormal, {10, 20, 30, 0}, {9, 19, 29}},
        {"normal, transparency 1, no paint leaves the picture",
         1,
         BrushMethodNormal,
         {10, 20, 30, 255},
         {255, 128, 60}},
        {"replace skips luminance 0", 1, BrushMethodColorReplace, {0, 0, 0, 0}, {255, 128, 60}},
        {"replace skips luminance 1", 1, BrushMethodColorReplace, {0, 2, 0, 0}, {255, 128, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole-picture routine and the one limited to a rectangle must agree when the
        // rectangle covers the entire layer.
        for (bool rect : {false, true}) {
            TBrushLayers layers;
            layers.Paint(c.Paint);
            if (rect)
                DrawBrushMaskRect(0, 0, 1, 1, QRect(0, 0, 1, 1), layers.Layer, layers.View, c.Transparency,
                                  c.Method);
            else
                DrawBrushMask(0, 0, 1, 1, layers.Layer, layers.View, c.Transparency, c.Method);
            EXPECT_TRUE(At(layers.View, 0, 0) == c.Expected) << rect;
        }
    }
}

TEST(Brush, ColorReplaceKeepsTheViewsLuminance) {
    TBrushLayers layers;
    layers.Paint(TRGB32{0, 0, 200, 0}); // luminance 60
    DrawBrushMask(0, 0, 1, 1, layers.Layer, layers.View, 1, BrushMethodColorReplace);
    // Lv = (77 * 60 + 151 * 128 + 28 * 255) >> 8 = 121; red: D = min(255, (200 * 255 * 121 / 60) >> 8) = 255.
    const TRGB pixel = At(layers.View, 0, 0);
    // Blending with the full weight of 255 loses one step here as well: 65152 >> 8 = 254.
    EXPECT_EQ(pixel.r, (255 * 255 + 127) >> 8);
    EXPECT_EQ(pixel.b, 0);
}

TEST(Brush, MasksOfSizeOneAndTen) {
    auto brush = std::make_unique<TBrushMask>();
    // A value the mask never takes in the checks below, so cells that were left alone can be told
    // from cells set to 0.
    brush->Mask.fill(7);
    MakeBrushMask(*brush, 1);
    // The mask is a 501 x 501 grid stored by rows, with the brush centred on (250, 250). Mask 1
    // marks a cell inside the brush, and Alpha runs from 0, full paint, at the centre to 255 at
    // the rim.
    EXPECT_EQ(brush->Mask[250 * 501 + 250], 1);
    EXPECT_EQ(brush->Alpha[250 * 501 + 250], 0);
    EXPECT_EQ(brush->Mask[250 * 501 + 251], 7) << "only the brush's square is written";

    MakeBrushMask(*brush, 10);
    EXPECT_EQ(brush->Alpha[250 * 501 + 250], 0);
    EXPECT_EQ(brush->Mask[250 * 501 + 255], 1);
    EXPECT_EQ(brush->Alpha[250 * 501 + 255], 255);
    // The cell is 5 across and 5 up from the centre, a distance of about 7.1 against a radius of
    // 5. It lies inside the written square, so it becomes 0 rather than keeping an old value.
    EXPECT_EQ(brush->Mask[245 * 501 + 255], 0) << "the corner lies outside the circle";
}

TEST(Brush, EqualStrokePointsPaintExactlyOnePrint) {
    auto brush = std::make_unique<TBrushMask>();
    MakeBrushMask(*brush, 7);
    // Layers start with alpha 255, meaning no paint, so any pixel with a lower value was touched
    // by the brush.
    auto blank = [] {
        QImage layer = NewBitmap(TPixelFormat::pf32bit, 20, 20);
        for (PARGB32 row : ScanLines32(layer))
            std::fill(row, row + 20, TRGB32{0, 0, 0, 255});
        return layer;
    };
    QImage stroke = blank(), print = blank();
    // A stroke without length must not divide by its zero distance and has to match a single stamp
    // pixel for pixel. The colour goes in as red, green, blue, hence red 1 below.
    DrawBrushLine(stroke, *brush, 5, 6, 5, 6, 1, 2, 3, 7);
    StampBrush(*brush, print, 5, 6, 1, 2, 3, 7);
    EXPECT_EQ(stroke, print);
    EXPECT_EQ(At32(stroke, 5, 6).l, 0);
    EXPECT_EQ(At32(stroke, 5, 6).r, 1);
    EXPECT_EQ(At32(stroke, 15, 15).l, 255);

    // Neighbouring points: every pixel takes the distance to the nearer end, painted below the radius.
    QImage pair = blank();
    // Size 7 gives a whole-number radius of 3. Column 3 is 2 from the end at 5, and column 8 is 2
    // from the end at 6, so both are painted; column 9 is 3 away and is not.
    DrawBrushLine(pair, *brush, 5, 5, 6, 5, 9, 9, 9, 7);
    EXPECT_EQ(At32(pair, 3, 5).r, 9);
    EXPECT_EQ(At32(pair, 9, 5).l, 255) << "three from the nearer end is not below the radius";
    EXPECT_EQ(At32(pair, 8, 5).r, 9);
}

} // namespace
