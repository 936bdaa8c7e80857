/*
 * Checks the effects filters on small synthetic pictures whose results can be worked out by hand:
 * flat areas, a single spot, a bright border, a fixed pattern. Most filters take a source and fill
 * a destination, whereas SmoothRect changes the bitmap it is given. The matrix tests go through
 * the Matrix helper, which loads a preset and applies it to a new 24-bit picture. Expected values
 * are exact, so the rounding, the untouched borders and the order in which pixels are visited are
 * all part of what is pinned.
 */
#include "EffectsFilters.h"
#include "EffectsTestPictures.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

namespace {

QImage Matrix(QImage source, int preset) {
    TMatrix5x5 matrix;
    LoadMatrixPreset(preset, matrix);
    // MatrixFilter writes into existing rows, so the destination needs the source's size
    // beforehand. The width and height arguments are the last valid indices, not counts, hence the
    // - 1 on both.
    QImage dest = NewBitmap(TPixelFormat::pf24bit, source.width(), source.height());
    MatrixFilter(0, 100, Zarvik::ScanLines24(source), Zarvik::ScanLines24(dest), source.width() - 1,
                 source.height() - 1, matrix);
    return dest;
}

TEST(Filters, EmbossOfAFlatPictureIs127ButTheLastRowAndThreeColumns) {
    QImage source = Flat(9, 6, 40, 40, 40), dest;
    Emboss(source, dest);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            // Equal neighbours leave the middle grey 127. The last row and the columns from x = 6
            // on (9 - 3) keep the source's 40.
            const uint8_t expected = y == 5 || x >= 6 ? 40 : 127;
            EXPECT_EQ(At(dest, x, y), (TRGB{expected, expected, expected})) << x << ", " << y;
        }
}

TEST(Filters, PresetsLoadTheirWeights) {
    // One matrix is reused for the three presets, so the zeros expected later also show that
    // loading overwrites old weights: Weights[12], the centre (row 2, column 2 of 5 x 5), goes
    // from 8 to 2 to 0.
    TMatrix5x5 matrix;
    LoadMatrixPreset(3, matrix);
    EXPECT_EQ(matrix.Weights[0], 1);
    EXPECT_EQ(matrix.Weights[12], 8);
    EXPECT_EQ(matrix.Divisor, 84);
    LoadMatrixPreset(12, matrix);
    EXPECT_EQ(matrix.Weights[6], 0);
    EXPECT_EQ(matrix.Weights[7], -1);
    EXPECT_EQ(matrix.Weights[8], -1);
    EXPECT_EQ(matrix.Weights[12], 2);
    EXPECT_EQ(matrix.Weights[0], 0);
    LoadMatrixPreset(13, matrix);
    EXPECT_EQ(matrix.Divisor, 0);
    EXPECT_EQ(matrix.Weights[12], 0);
    EXPECT_STREQ(MatrixPresetNames[10], "Lines");
}

TEST(Filters, MatrixPresetsOnKnownPictures) {
    const struct {
        const char* Name;
        int Preset;
        QImage Source, Expected;
    } cases[] = {
        {"Neutral copies", 0, Pattern(11, 9), Pattern(11, 9)},
        {"Lines of a flat picture is black", 10, Flat(11, 9, 90, 90, 90), Flat(11, 9, 0, 0, 0)},
        {"Engrave is Neutral", 9, Pattern(6, 5), Pattern(6, 5)},
        {"an unknown number divides by 1 and weighs nothing", 40, Pattern(6, 5), Flat(6, 5, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(SamePixels(Matrix(c.Source, c.Preset), c.Expected));
    }
}

TEST(Filters, RowZeroAndColumnZeroAreNeverReadAsNeighbours) {
    // A flat 10 inside a bright first row and column: the high pass keeps 10 wherever those are not read.
    QImage source = MakePicture(12, 10, [](int x, int y) {
        return x == 0 || y == 0 ? TRGB{255, 255, 255} : TRGB{10, 10, 10};
    });
    // If a 255 from the border entered the weighted sum, the pixels beside it would differ from
    // 10.
    for (const int preset : {7, 3}) {
        SCOPED_TRACE(preset);
        const QImage dest = Matrix(source, preset);
        for (int y = 1; y < 10; ++y)
            for (int x = 1; x < 12; ++x)
                ASSERT_EQ(At(dest, x, y).g, 10) << x << ", " << y;
    }
}

TEST(Filters, SharpenRefusesWhatItCannotDo) {
    // Both alpha limits are exclusive. The size cases use a valid alpha of 2, so only the size can
    // be the reason for the refusal.
    const struct {
        const char* Name;
        int Width, Height;
        float Alpha;
        const char* Message;
    } cases[] = {
        {"2 x 2", 2, 2, 2, "Bitmap must be at least 3x3"},
        {"one row", 5, 1, 2, "Bitmap must be at least 3x3"},
        {"alpha 1", 5, 5, 1, "Alpha must be >1 and <6"},
        {"alpha 6", 5, 5, 6, "Alpha must be >1 and <6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage source = Pattern(c.Width, c.Height), dest;
        try {
            Sharpen(source, dest, c.Alpha);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
}

TEST(Filters, SharpenKeepsFlatAreasAndLiftsEdges) {
    QImage flat = Flat(7, 6, 77, 77, 77), dest;
    Sharpen(flat, dest, 3.7f);
    EXPECT_TRUE(SamePixels(dest, flat));
    QImage spot = MakePicture(5, 5, [](int x, int y) {
        return x == 2 && y == 2 ? TRGB{100, 100, 100} : TRGB{50, 50, 50};
    });
    // The 300 is the spot plus its four neighbours, 100 + 4 * 50. The pixel above the spot reaches
    // the same sum as 50 + 3 * 50 + 100.
    Sharpen(spot, dest, 2);
    // ibeta = 13107, ialpha = 131072: 200 - ((13107 * 300 + 32767) >> 16) = 200 - 60
    EXPECT_EQ(At(dest, 2, 2).r, 140);
    EXPECT_EQ(At(dest, 2, 1).r, 100 - 60); // its own 50 doubled, less the same 300 as above
}

TEST(Filters, SmoothingAveragesTheFourNeighboursAsTheyAreThen) {
    QImage source = MakePicture(4, 4, [](int x, int y) {
        return x == 1 && y == 1 ? TRGB{200, 200, 200} : TRGB{0, 0, 0};
    });
    QImage dest;
    Smoothing(source, dest);
    // (1, 1): (0 + 0 + 0 + 0) / 4 = 0; (2, 1): its left neighbour is already 0.
    EXPECT_EQ(At(dest, 1, 1).r, 0);
    // Had the filter read the old values, this would be 200 / 4 = 50.
    EXPECT_EQ(At(dest, 2, 1).r, 0);
    EXPECT_EQ(At(dest, 0, 0).r, 0);
    QImage bitmap = MakePicture(4, 4, [](int x, int y) {
        return TRGB{0, 0, uint8_t(x == 2 && y == 1 ? 200 : 0)};
    });
    SmoothRect(bitmap, 2, 3, 0, 0); // corners in any order
    // The red 200 at (2, 1) is the right neighbour here: 200 / 4 = 50. The next pixel then reads
    // this new 50 on its left and gets 50 >> 2 = 12.
    EXPECT_EQ(At(bitmap, 1, 1).r, 50);
    EXPECT_EQ(At(bitmap, 2, 1).r, (0 + 0 + 50 + 0) >> 2);
}

TEST(Filters, SplitBlurStaysInsideForAnyAmount) {
    // For a 7 x 5 picture these amounts include the last row's index, the height, the width, a
    // value far past both and a negative one.
    for (const int amount : {0, 1, 4, 5, 7, 50, -3}) {
        SCOPED_TRACE(amount);
        QImage source = Pattern(7, 5), dest;
        SplitBlur(source, dest, amount);
        EXPECT_EQ(dest.size(), QSize(7, 5));
        if (amount == 0) {
            EXPECT_TRUE(SamePixels(dest, source));
        }
    }
    QImage flat = Flat(6, 6, 33, 33, 33), dest;
    SplitBlur(flat, dest, 2);
    EXPECT_TRUE(SamePixels(dest, flat));
}

} // namespace
