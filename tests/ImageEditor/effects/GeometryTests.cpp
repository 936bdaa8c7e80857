/*
 * Checks right-angle turns, flips, rotation by any angle and the proportional fit. The copying
 * turns are first verified pixel by pixel against a coordinate mapping; RotateImage and the
 * in-place turns are then compared with those copies. Progress tests pin the exact percentages,
 * which follow source rows in RotateCopy90 but destination rows in RotateImage.
 */
#include "EffectsGeometry.h"
#include "EffectsTestPictures.h"
#include "uBitmapUtils.h"

#include <gtest/gtest.h>

namespace {

using TCopy = void (*)(QImage&, QImage&, const TEffectProgressCallback&);

TEST(Geometry, TurnsAndFlipsMapEveryPixel) {
    // Unequal sides make a missing swap of width and height visible. For 90 degrees, destination
    // (0, 0) comes from source (0, 2), the bottom left corner, so the turn is clockwise.
    const int w = 5, h = 3;
    const struct {
        const char* Name;
        TCopy Run;
        int DestWidth;
        // The source pixel of destination (x, y).
        std::pair<int, int> (*SourceOf)(int x, int y);
    } cases[] = {
        {"90", RotateCopy90, h,
         [](int x, int y) {
             return std::pair{y, h - 1 - x};
         }},
        {"180", RotateCopy180, w,
         [](int x, int y) {
             return std::pair{w - 1 - x, h - 1 - y};
         }},
        {"270", RotateCopy270, h,
         [](int x, int y) {
             return std::pair{w - 1 - y, x};
         }},
        {"flip horizontal", FlipHorizontal, w,
         [](int x, int y) {
             return std::pair{w - 1 - x, y};
         }},
        {"flip vertical", FlipVertical, w,
         [](int x, int y) {
             return std::pair{x, h - 1 - y};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage source = Pattern(w, h), dest;
        c.Run(source, dest, {});
        // The mapping is only valid for the expected width; a wider result would send At outside
        // the source.
        ASSERT_EQ(dest.width(), c.DestWidth);
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < dest.width(); ++x) {
                const auto [sx, sy] = c.SourceOf(x, y);
                EXPECT_EQ(At(dest, x, y), At(source, sx, sy));
            }
    }
}

TEST(Geometry, TurnsReportTheLastQuarterOfTheToolsProgress) {
    // Reports come every 50 source rows: rows 0, 50 and 100 give 75, 85.4 and 95.8, rounded to
    // whole percents.
    QImage source = Pattern(3, 120), dest;
    std::vector<int> percents;
    RotateCopy90(source, dest, [&](int p, bool&) { percents.push_back(p); });
    EXPECT_EQ(percents, (std::vector<int>{75, 85, 96})); // (row * 0.25 / 120 + 0.75) * 100
}

TEST(Geometry, RotateImageByRightAnglesEqualsTheTurns) {
    // Angles are taken modulo a full turn: 450 is 90 and -90 is 270. The background colour must
    // not appear, since these turns fill the whole destination.
    const struct {
        double Angle;
        TCopy Copy;
        void (*InPlace)(QImage&);
    } cases[] = {{90, RotateCopy90, Rotate90},
                 {180, RotateCopy180, Rotate180},
                 {270, RotateCopy270, Rotate270},
                 {450, RotateCopy90, Rotate90},
                 {-90, RotateCopy270, Rotate270}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Angle);
        // The single column and single row are the sizes where an error of one in the index shows
        // first.
        for (const QSize size : {QSize(7, 4), QSize(1, 5), QSize(6, 1), QSize(64, 130)}) {
            QImage source = Pattern(size.width(), size.height()), rotated, copied;
            RotateImage(source, rotated, 0x0000FF, c.Angle);
            c.Copy(source, copied, {});
            QImage inPlace = source;
            c.InPlace(inPlace);
            EXPECT_TRUE(SamePixels(rotated, copied)) << size.width() << " x " << size.height();
            EXPECT_TRUE(SamePixels(copied, inPlace));
        }
    }
}

TEST(Geometry, WholeTurnsCopy) {
    for (const double angle : {0.0, 360.0, 720.0, -360.0}) {
        QImage source = Pattern(5, 4), dest;
        RotateImage(source, dest, 0, angle);
        EXPECT_TRUE(SamePixels(dest, source)) << angle;
    }
}

TEST(Geometry, FortyFiveDegreesOnTenByTen) {
    QImage source = Flat(10, 10, 9, 9, 9), dest;
    RotateImage(source, dest, 0x0000FF, 45);
    // The side is 10 sin 45 + 10 cos 45 = 14.14, rounded to 14.
    ASSERT_EQ(dest.size(), QSize(14, 14));
    // The colour argument 0x0000FF keeps red in its lowest byte, while TRGB lists blue first, so
    // the background is pure red.
    const TRGB background{0, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {13, 0}, {0, 13}, {13, 13}})
        EXPECT_EQ(At(dest, x, y), background);
    EXPECT_EQ(At(dest, 7, 7), (TRGB{9, 9, 9}));
}

TEST(Geometry, AnyAngleReportsByDestinationRows) {
    QImage source = Pattern(80, 80), dest;
    std::vector<int> percents;
    RotateImage(source, dest, 0, 30.5, [&](int p, bool&) { percents.push_back(p); });
    ASSERT_EQ(dest.height(), 110); // round(80 sin 30.5 + 80 cos 30.5)
    // Destination rows 0, 50 and 100 of 110 give 0, 45.45 and 90.9 percent.
    EXPECT_EQ(percents, (std::vector<int>{0, 45, 91}));
}

TEST(Geometry, RightAngleRotationOfOneColumnReportsZero) {
    QImage source = Pattern(1, 60), dest;
    std::vector<int> percents;
    // The turned picture is 60 wide but one row high, so counting destination rows leaves a single
    // report. Counting the 60 source rows would add another at row 50.
    RotateImage(source, dest, 0, 90, [&](int p, bool&) { percents.push_back(p); });
    EXPECT_EQ(percents, (std::vector<int>{0}));
}

TEST(Geometry, ProportionalFit) {
    // The smaller of the two scales wins, and small pictures are enlarged: 400 x 300 is scaled by
    // 130 / 400 = 0.325, so 97.5 becomes 98. A zero side makes both results zero instead of
    // dividing by it.
    const struct {
        int MaxWidth, MaxHeight, Width, Height, ExpectedWidth, ExpectedHeight;
    } cases[] = {
        {130, 130, 400, 300, 130, 98}, {130, 130, 30, 40, 98, 130},  {130, 130, 0, 40, 0, 0},
        {130, 130, 40, 0, 0, 0},       {200, 100, 50, 50, 100, 100}, {100, 200, 10, 10, 100, 100},
    };
    for (const auto& c : cases) {
        // ProportionalFit overwrites its last two arguments, so each case works on copies.
        int width = c.Width, height = c.Height;
        ProportionalFit(c.MaxWidth, c.MaxHeight, width, height);
        EXPECT_EQ(width, c.ExpectedWidth) << c.Width << " x " << c.Height;
        EXPECT_EQ(height, c.ExpectedHeight) << c.Width << " x " << c.Height;
    }
}

TEST(Geometry, InPlaceTurnsKeep32Bits) {
    QImage picture = NewBitmap(TPixelFormat::pf32bit, 3, 2);
    // This is the bottom left pixel, which a clockwise turn brings to (0, 0). The test reads back
    // only this pixel, including its fourth byte l, which a detour through 24 bits would lose.
    reinterpret_cast<Zarvik::TRGB32*>(picture.scanLine(1))[0] = {1, 2, 3, 4};
    Rotate90(picture);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf32bit);
    ASSERT_EQ(picture.size(), QSize(2, 3));
    const Zarvik::TRGB32 p = reinterpret_cast<const Zarvik::TRGB32*>(picture.constScanLine(0))[0];
    EXPECT_EQ(p.l, 4);
    EXPECT_EQ(p.b, 1);
}

} // namespace
