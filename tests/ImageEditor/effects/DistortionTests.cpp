/*
 * Checks the distortions mostly at settings where the result is known without repeating their
 * arithmetic: amplitude zero, a range of one, the centre pixel, or a strength so large that the
 * twist becomes a plain quarter turn. The random ones are run twice with one seed and once with
 * another. Background colours are given with red in the lowest byte, while the pixels read back
 * are in the order blue, green, red.
 */
#include "EffectsDistortion.h"
#include "EffectsGeometry.h"
#include "EffectsTestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Seven columns do not divide by three, so the last block is cut short. The means are 60 / 4 = 15
// and 180 / 4 = 45, and the last column keeps its own 60.
TEST(Distortion, PixelsBlocksStartAtMultiplesOfTheBlockWidth) {
    QImage source = MakePicture(7, 3, [](int x, int) { return TRGB{uint8_t(10 * x), 0, 0}; });
    QImage dest;
    Pixels(source, dest, 3, 3);
    // Each block's mean takes one column more: (0..30) / 4, (30..60) / 4, and the last column alone.
    const uint8_t expected[7] = {15, 15, 15, 45, 45, 45, 60};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(At(dest, x, y).b, expected[x]) << x << ", " << y;
    Pixels(source, dest, 1, 1);
    EXPECT_TRUE(SamePixels(dest, source));
    Pixels(source, dest, 0, 0); // a zero block counts as one pixel
    EXPECT_TRUE(SamePixels(dest, source));
}

TEST(Distortion, PixelsReportsPerColumnOfBlocks) {
    QImage source = Pattern(60, 4), dest;
    std::vector<int> percents;
    Pixels(source, dest, 2, 2, [&](int p, bool&) { percents.push_back(p); });
    // Column blocks 0 and 25 of 0..29, two blocks each.
    EXPECT_EQ(percents, (std::vector<int>{0, 0, 86, 86}));
}

// Each shift is zero, so the red background must not show anywhere.
TEST(Distortion, WaveOfAmplitudeZeroReproduces) {
    for (const bool horizontal : {false, true}) {
        QImage source = Pattern(13, 9), dest;
        Wave(source, dest, 0, 30, horizontal, 0x0000FF);
        EXPECT_TRUE(SamePixels(dest, source));
    }
}

TEST(Distortion, WaveShiftsRowsAlongTheSine) {
    QImage source = Pattern(20, 3), dest;
    // Row 1 moves by round(2 * sin(90 degrees)) = 2; row 0 stays; uncovered places keep the background.
    Wave(source, dest, 2, 90, false, 0x0000FF);
    // The row moved right by 2, which uncovers columns 0 and 1.
    EXPECT_EQ(At(dest, 0, 1), (TRGB{0, 0, 255}));
    EXPECT_EQ(At(dest, 5, 1), At(source, 3, 1));
    EXPECT_EQ(At(dest, 19, 1), At(source, 19, 1)); // clamped at the edge: the last one lands there
    EXPECT_EQ(At(dest, 4, 0), At(source, 4, 0));
}

// The offset stays strictly below the range, so a range of 1 leaves 0 as the only offset. The last
// row and column are not drawn and show the green background.
TEST(Distortion, DisorderOfRangeOneReproducesButTheLastRowAndColumn) {
    QImage source = Pattern(9, 7), dest;
    Disorder(source, dest, 1, 1, 0x00FF00, 123);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(At(dest, x, y), (x == 8 || y == 6 ? TRGB{0, 255, 0} : At(source, x, y)))
                << x << ", " << y;
}

TEST(Distortion, DisorderIsTheSameForASeedAndDiffersBetweenSeeds) {
    QImage source = Pattern(30, 20), first, second, other;
    Disorder(source, first, 5, 5, 0, 1);
    Disorder(source, second, 5, 5, 0, 1);
    Disorder(source, other, 5, 5, 0, 2);
    EXPECT_TRUE(SamePixels(first, second));
    EXPECT_FALSE(SamePixels(first, other));
}

TEST(Distortion, DisorderOfOneRowReportsTheStartOfEachHalf) {
    QImage source = Pattern(5, 1), dest;
    std::vector<int> percents;
    Disorder(source, dest, 2, 2, 0, 1, [&](int p, bool&) { percents.push_back(p); });
    EXPECT_EQ(percents, (std::vector<int>{20, 50}));
}

// Both limits are excluded: 100 with range 5 gives 96 to 104. The fixed seed makes the 500 draws
// the same on each run, so finding values on both sides is not left to chance.
TEST(Distortion, RandomOffsetStaysWithinTheRange) {
    TEffectRandom random(4);
    bool below = false, above = false;
    for (int i = 0; i < 500; ++i) {
        const int v = RandomOffset(100, 5, random);
        EXPECT_TRUE(v > 95 && v < 105) << v;
        below = below || v < 100;
        above = above || v > 100;
    }
    EXPECT_TRUE(below && above);
}

// With even sides the centre falls on pixel (4, 3), which no strength may move, be it negative,
// zero or large.
TEST(Distortion, FishEyeAtTheCentreOfAnEvenPictureSamplesTheCentre) {
    for (const int strength : {-30, 0, 50, 300}) {
        SCOPED_TRACE(strength);
        QImage source = Pattern(8, 6), dest;
        FishEye(source, dest, strength);
        EXPECT_EQ(At(dest, 4, 3), At(source, 4, 3));
    }
}

TEST(Distortion, TwistOfAHugeStrengthIsTheQuarterTurnCounterClockwise) {
    // A square picture keeps its size when turned, so the two results can be compared pixel by
    // pixel.
    QImage source = Pattern(15, 15), twisted, turned;
    Twist(source, twisted, 1000000);
    RotateCopy270(source, turned);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const TRGB a = At(twisted, x, y), b = At(turned, x, y);
            EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << x << ", " << y;
            // The twist computes its pixels where the turn copies them, so each channel may be off
            // by one.
            EXPECT_LE(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}), 1);
        }
}

// X comes first, unlike in std::atan2. Left of the axis pi is added to the angle of Y / X, so (-1,
// -1) gives 0.785 + 3.142 = 3.927 and not -2.356; results run from -pi/2 up to 3pi/2. The origin
// counts as straight down.
TEST(Distortion, ArcTan2SingleQuadrants) {
    const struct {
        float X, Y, Expected;
    } cases[] = {{0, 1, 1.5707964f},  {0, -1, -1.5707964f}, {0, 0, -1.5707964f},  {1, 1, 0.78539819f},
                 {-1, 1, 2.3561945f}, {-1, -1, 3.9269907f}, {1, -1, -0.78539819f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ArcTan2Single(c.X, c.Y), c.Expected) << c.X << ", " << c.Y;
}

} // namespace
