/*
 * Runs the colour effects on small pictures whose results can be worked out by hand and compares
 * single pixels or whole pictures. Most effects take a source and an empty destination which they
 * set up themselves; ColorAdjust works on rows, so its tests make the destination first. Expected
 * pixels are written blue, green, red, while a TColor number such as 0x204000 has red in its
 * lowest byte. Outputs like counts and flags often start at a value the routine must not leave, so
 * that a missing write shows.
 */
#include "Effects.h"
#include "EffectsTestPictures.h"

#include <gtest/gtest.h>

#include <QRect>

namespace {

// Every channel of the picture through f.
template <typename F> QImage EachChannel(const QImage& source, F f) {
    // f works on ints and its result is cut to 8 bits, so it has to stay within 0 to 255 or the
    // expected picture wraps round.
    return MakePicture(source.width(), source.height(), [&](int x, int y) {
        const TRGB p = At(source, x, y);
        return TRGB{uint8_t(f(p.b)), uint8_t(f(p.g)), uint8_t(f(p.r))};
    });
}

// The channels stay separate and each level above 0 loses one step: 255 * 255 >> 8 is 254, and 100
// * 255 >> 8 is 99.
TEST(Colour, CustomGrayScaleZeroOnlyShiftsByEightBits) {
    QImage source = Pattern(13, 7), dest;
    CustomGrayScale(source, dest, 0);
    EXPECT_TRUE(SamePixels(dest, EachChannel(source, [](int c) { return (c * 255) >> 8; })));
    CustomGrayScale(source, dest, -20); // below 1 counts as 0
    EXPECT_TRUE(SamePixels(dest, EachChannel(source, [](int c) { return (c * 255) >> 8; })));
}

TEST(Colour, GrayScaleIsOneStepBelowTheLuminanceOfBrightPixels) {
    QImage source = Flat(2, 2, 255, 255, 255), dest;
    GrayScale(source, dest);
    EXPECT_EQ(At(dest, 1, 1), (TRGB{254, 254, 254}));
}

// Black shows what is added at depth 100: nothing to blue, the depth to green and twice the depth
// to red. White would pass 255 by the same sums and has to stop there instead of wrapping.
TEST(Colour, SepiaOfDepth100) {
    const struct {
        const char* Name;
        uint8_t Level;
        TRGB Expected;
    } cases[] = {{"white", 255, {255, 255, 255}}, {"black", 0, {0, 100, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage source = Flat(3, 2, c.Level, c.Level, c.Level), dest;
        CustomSepia(source, dest, 100);
        EXPECT_EQ(At(dest, 2, 1), c.Expected);
    }
}

// Multiples of 16 come back unchanged, and 130 becomes 128 in every pixel: the difference of 2
// must not lift any pixel of the picture to another level.
TEST(Colour, DitherOfFlatPictures) {
    const struct { uint8_t Level, Expected; } cases[] = {{130, 128}, {0, 0}, {48, 48}, {240, 240}, {16, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Level));
        QImage source = Flat(17, 9, c.Level, c.Level, c.Level), dest;
        Dither(source, dest);
        EXPECT_TRUE(SamePixels(dest, Flat(17, 9, c.Expected, c.Expected, c.Expected)));
    }
}

TEST(Colour, AutoLevelsOfASmallPictureTakesTheBrightestLevelAsWhite) {
    // Under 50 pixels wide the threshold is 0: the brightest level present is the white point.
    QImage source = MakePicture(10, 4, [](int x, int) {
        // White point 170 gives the factor 255 / 170 = 1.5, which takes 85 to 127.5.
        const uint8_t v = x == 0 ? 170 : 85;
        return TRGB{v, v, v};
    });
    QImage dest;
    AutoLevels(source, dest);
    EXPECT_EQ(At(dest, 0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(At(dest, 5, 2), (TRGB{128, 128, 128})); // round(127.5) to even
}

// The brightest level is 0 here, so a factor of 255 / 0 must not come into play.
TEST(Colour, AutoLevelsOfBlackStaysBlack) {
    QImage source = Flat(60, 60, 0, 0, 0), dest;
    AutoLevels(source, dest);
    EXPECT_TRUE(SamePixels(dest, source));
    AutoColors(source, dest);
    EXPECT_TRUE(SamePixels(dest, source));
}

// The brightest levels are 34, 102 and 170, so the factors are 7.5, 2.5 and 1.5 and each channel's
// half level lands on 127.5. One factor shared by all channels, 1.5, would leave the bright blue
// at 51.
TEST(Colour, AutoColorsStretchesEachChannelOnItsOwn) {
    QImage source = MakePicture(8, 8, [](int x, int) {
        return x == 0 ? TRGB{34, 102, 170} : TRGB{17, 51, 85};
    });
    QImage dest;
    AutoColors(source, dest);
    EXPECT_EQ(At(dest, 0, 3), (TRGB{255, 255, 255}));
    EXPECT_EQ(At(dest, 4, 3), (TRGB{128, 128, 128}));
}

TEST(Colour, ReplaceColorWeighsByCloseness) {
    const TColor base = 0x204000; // r 0, g 0x40, b 0x20
    const struct {
        const char* Name;
        TRGB Pixel;
        int Value;
        TRGB Expected;
    } cases[] = {
        {"exact match at 40 percent", {0x20, 0x40, 0}, 40, {19, 140, 4}}, // c * 0.6 + t * 0.4
        {"exact match from 100 on", {0x20, 0x40, 0}, 250, {0, 255, 10}},  // the new colour
        {"a channel 255 away is untouched", {0x20, 0x40, 255}, 100, {0x20, 0x40, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage source = Flat(2, 1, c.Pixel.b, c.Pixel.g, c.Pixel.r), dest;
        ReplaceColor(source, dest, base, 0x00FF0A, c.Value, 1);
        EXPECT_EQ(At(dest, 1, 0), c.Expected);
    }
    // An exact match weighs the same with 3 as the last argument as with the 1 used above.
    EXPECT_DOUBLE_EQ(ReplaceColorWeight({0x20, 0x40, 0}, base, 40, 3), 0.4);
}

TEST(Colour, HistogramsCountEveryPixelAndReportTheirShareOfProgress) {
    QImage picture = MakePicture(4, 120, [](int x, int) { return TRGB{uint8_t(x), 100, 200}; });
    THistogram histogram;
    // Starts as true, so the check below proves that the routine clears it.
    bool stopped = true;
    std::vector<int> percents;
    CalcLumHistogram(
        picture, stopped, histogram, [&](int p, bool&) { percents.push_back(p); }, 0.5, 0.25);
    EXPECT_FALSE(stopped);
    // Reports come at rows 0, 50 and 100: row 50 gives 25 + 20.83 and row 100 gives 25 + 41.67,
    // both rounded.
    EXPECT_EQ(percents, (std::vector<int>{25, 46, 67})); // (0.25 + 0.5 * row / 120) * 100
    CalcRedHistogram(picture, stopped, histogram, {}, 1, 0);
    EXPECT_EQ(histogram[200], 480);
    // The callback stops at its first call, which comes at row 0. That row is still counted, one
    // pixel for each of the blue levels 0 to 3.
    CalcBlueHistogram(
        picture, stopped, histogram, [](int, bool& stop) { stop = true; }, 1, 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(histogram[0] + histogram[1] + histogram[2] + histogram[3], 4); // row 0 only
}

TEST(Colour, RednessCountsOnlyInsideThePicture) {
    QImage picture = MakePicture(4, 3, [](int x, int y) {
        return TRGB{10, uint8_t(20 + x), uint8_t(100 + y)};
    });
    THistogram histogram;
    int64_t count = -1;
    // The rectangle is cut to the picture, leaving rows 1 and 2 of four pixels each. Row 1 has the
    // differences 81, 80, 79, 78 and row 2 has 82, 81, 80, 79.
    CalcRednessHistogram(picture, QRect(-5, 1, 100, 100), count, histogram);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(histogram[81], 2); // red - max(green, blue) at (0, 1) and (1, 2)
    EXPECT_EQ(histogram[78], 1);
    CalcRednessHistogram(picture, QRect(10, 10, 5, 5), count, histogram);
    EXPECT_EQ(count, 0);
}

TEST(Colour, ColorAdjustWithoutChangesCopies) {
    QImage source = Pattern(19, 11), dest = Flat(19, 11, 0, 0, 0);
    // A negative sum asks the routine to measure the picture and hand the sum back.
    int64_t sum = -1;
    ColorAdjust(Zarvik::ScanLines24(source), Zarvik::ScanLines24(dest), 19, 11, 0, sum, 0, 0, 0, 0);
    EXPECT_TRUE(SamePixels(dest, source));
    EXPECT_GT(sum, 0);
}

TEST(Colour, ColorAdjustOfALargeWhitePictureHasPivot255) {
    // 9 million white pixels sum past 2^31: a 32-bit sum would give a wrong pivot.
    QImage source = Flat(3000, 3000, 255, 255, 255);
    // White sits on the pivot and would not move whatever the factor. This one pixel shows the
    // factor of 2 and takes 55 off the sum.
    reinterpret_cast<TRGB*>(source.scanLine(0))[0] = {200, 200, 200};
    QImage dest = NewBitmap(TPixelFormat::pf24bit, 3000, 3000);
    int64_t sum = -1;
    ColorAdjust(Zarvik::ScanLines24(source), Zarvik::ScanLines24(dest), 3000, 3000, 10, sum, 0, 0, 0, 0);
    EXPECT_EQ(sum, int64_t(255) * 9000000 - 55);
    EXPECT_EQ(At(dest, 0, 0), (TRGB{145, 145, 145})); // round((200 - 255) * 2) + 255
    EXPECT_EQ(At(dest, 1, 0), (TRGB{255, 255, 255}));
}

TEST(Colour, ColorAdjustBrightnessAndGains) {
    QImage source = Flat(2, 2, 100, 100, 100), dest = Flat(2, 2, 0, 0, 0);
    int64_t sum = 100 * 4; // held by the caller: not measured again
    // Brightness comes before the gains: 100 + 10 = 110, then red 110 * 1.5 = 165, green 110 and
    // blue 110 * 0 = 0. Adding it after the gains would make red 160.
    ColorAdjust(Zarvik::ScanLines24(source), Zarvik::ScanLines24(dest), 2, 2, 0, sum, 10, 50, 0, -100);
    EXPECT_EQ(At(dest, 0, 0), (TRGB{0, 110, 165}));
    EXPECT_EQ(sum, 400);
}

TEST(Colour, NoiseIsTheSameForASeedAndDiffersBetweenSeeds) {
    const struct {
        const char* Name;
        void (*Run)(QImage&, QImage&, int, uint32_t, const TEffectProgressCallback&);
    } routines[] = {{"colour", AddColorNoise}, {"mono", AddMonoNoise}};
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.Name);
        QImage source = Flat(16, 16, 128, 128, 128), first, second, other;
        routine.Run(source, first, 50, 1, {});
        routine.Run(source, second, 50, 1, {});
        routine.Run(source, other, 50, 2, {});
        EXPECT_TRUE(SamePixels(first, second));
        EXPECT_FALSE(SamePixels(first, other));
        EXPECT_FALSE(SamePixels(first, source));
    }
    QImage source = Flat(16, 16, 128, 128, 128), mono;
    // The source is grey, so the channels stay equal only if all three of a pixel get the same
    // noise.
    AddMonoNoise(source, mono, 50, 3, {});
    for (int x = 0; x < 16; ++x)
        EXPECT_TRUE(At(mono, x, 5).b == At(mono, x, 5).r && At(mono, x, 5).g == At(mono, x, 5).r);
}

TEST(Colour, RandomIsZeroBelowTwoAndInsideItsRange) {
    TEffectRandom random(5);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(random.Random(1), 0);
        EXPECT_EQ(random.Random(0), 0);
        const int v = random.Random(7);
        EXPECT_TRUE(v >= 0 && v < 7);
    }
    // Two generators with equal seeds must agree, which is what makes a seeded effect repeatable.
    TEffectRandom a(9), b(9);
    EXPECT_EQ(a.Random(1000000), b.Random(1000000));
}

} // namespace
