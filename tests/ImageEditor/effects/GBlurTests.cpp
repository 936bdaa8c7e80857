// The Gaussian blur against a plain reading of its rules (one pixel, one channel at a time), its kernel
// trimming, truncation and progress, and the image optimisation of flat pictures.
#include "EffectsTestPictures.h"
#include "GBlur2.h"
#include "OptimizeImageUnit.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Every pixel's sum taken one tap at a time over the clamped neighbours.
void ReferenceLine(std::vector<TRGB>& line, const TKernel& kernel) {
    const int last = static_cast<int>(line.size()) - 1;
    // Results go to a second buffer because later pixels must still read their unblurred
    // neighbours. Writing in place would feed blurred values back into the sums.
    std::vector<TRGB> work(line.size());
    for (int j = 0; j <= last; ++j) {
        double sums[3] = {0, 0, 0};
        for (int k = -kernel.Size; k <= kernel.Size; ++k) {
            const double w = kernel.Weight(k);
            // Clamping repeats the edge pixel for taps beyond either end. With last = 2, pixel 0
            // and k = 1 give index -1, which reads pixel 0 again.
            const TRGB& p = line[std::clamp(j - k, 0, last)];
            sums[0] = sums[0] + w * p.b;
            sums[1] = sums[1] + w * p.g;
            sums[2] = sums[2] + w * p.r;
        }
        uint8_t c[3];
        // Fractions are dropped, not rounded: 254.99 becomes 254. The range is tested before the
        // cast because converting an out-of-range double to uint8_t is undefined.
        for (int i = 0; i < 3; ++i)
            c[i] = sums[i] < 0 ? 0 : sums[i] >= 255 ? 255 : static_cast<uint8_t>(std::trunc(sums[i]));
        work[j] = {c[0], c[1], c[2]};
    }
    line = work;
}

// Blurs the rows first and then the columns of the row-blurred result. Each pass truncates to
// bytes, so swapping them could change single levels and break the byte-for-byte comparison. The
// kernel is built with the same 255 and 1 as in the tests that call BlurRow on a generated kernel.
QImage ReferenceBlur(QImage picture, double radius) {
    TKernel kernel;
    MakeGaussianKernel(kernel, radius, 255, 1);
    std::vector<TRGB> line;
    for (int y = 0; y < picture.height(); ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(picture.scanLine(y));
        line.assign(row, row + picture.width());
        ReferenceLine(line, kernel);
        std::copy(line.begin(), line.end(), row);
    }
    for (int x = 0; x < picture.width(); ++x) {
        line.clear();
        for (int y = 0; y < picture.height(); ++y)
            line.push_back(At(picture, x, y));
        ReferenceLine(line, kernel);
        for (int y = 0; y < picture.height(); ++y)
            reinterpret_cast<TRGB*>(picture.scanLine(y))[x] = line[y];
    }
    return picture;
}

TEST(GaussianBlur, KernelsTrimToTheirSizes) {
    // Size counts the taps on one side of the centre, so radius 3 with Size 8 uses 17 weights.
    // After trimming, the remaining weights must still be symmetric and add up to 1, or flat areas
    // would change brightness.
    struct {
        double Radius;
        int Size;
    } cases[] = {{1, 2}, {3, 8}, {10, 30}, {0.1, 1}};
    for (const auto& c : cases) {
        TKernel kernel;
        MakeGaussianKernel(kernel, c.Radius, 255, 1);
        EXPECT_EQ(kernel.Size, c.Size) << c.Radius;
        double sum = 0;
        for (int k = -kernel.Size; k <= kernel.Size; ++k) {
            sum += kernel.Weight(k);
            EXPECT_EQ(kernel.Weight(k), kernel.Weight(-k));
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << c.Radius;
    }
}

TEST(GaussianBlur, EqualsThePlainRuleByteForByte) {
    // Radius 10 has 30 taps on each side, so on the 9 x 5 picture most taps fall on repeated edge
    // pixels. The one-pixel and one-row cases leave one or both directions with nothing but such
    // repeats.
    struct {
        const char* Name;
        int Width, Height;
        double Radius;
    } cases[] = {{"small radius 1", 37, 23, 1},
                 {"radius 3", 120, 40, 3},
                 {"radius 10", 70, 90, 10},
                 {"kernel wider than the picture", 9, 5, 10},
                 {"one pixel", 1, 1, 3},
                 {"one row", 60, 1, 2.5},
                 {"wide column strips", 2000, 12, 2}};
    // Both code paths must give the same bytes as the reference, and therefore as each other.
    for (bool vector : {true, false}) {
        GBlurUseVectorUnits(vector);
        for (const auto& c : cases) {
            QImage picture = Pattern(c.Width, c.Height);
            // The reference is computed from a deep copy before GBlurDefault overwrites the
            // picture in place.
            const QImage expected = ReferenceBlur(picture.copy(), c.Radius);
            GBlurDefault(picture, c.Radius);
            EXPECT_TRUE(SamePixels(picture, expected)) << c.Name << (vector ? " (vector units)" : "");
        }
    }
    // The switch stays set between calls, so it is turned back on for the tests that run
    // afterwards.
    GBlurUseVectorUnits(true);
}

TEST(GaussianBlur, ATinyRadiusChangesNothing) {
    QImage picture = Pattern(40, 30);
    const QImage original = picture.copy();
    // This radius still yields a kernel of Size 1, not 0. Since sums are truncated, a result only
    // slightly under the original value would show up as a level lost.
    GBlurDefault(picture, 0.1);
    EXPECT_TRUE(SamePixels(picture, original));
}

TEST(GaussianBlur, SumsTruncateAndClampAt255) {
    struct {
        const char* Name;
        float Side;
        uint8_t Expected;
    } cases[] = {{"exactly 255", 0.25f, 255}, {"just below 255", std::nextafter(0.25f, 0.0f), 254}};
    // The weights 0.25 + 0.5 + 0.25 give exactly 255. The next smaller float on one side lowers
    // the sum by about 255 / 2^26 = 0.0000038, which must give 254. A float cannot resolve that
    // near 255, so the sums have to be kept in double precision.
    for (const auto& c : cases) {
        TKernel kernel;
        kernel.Size = 1;
        // The centre weight sits at index MaxKernelSize, with the side weights around it.
        kernel.Weights[MaxKernelSize - 1] = c.Side;
        kernel.Weights[MaxKernelSize] = 0.5f;
        kernel.Weights[MaxKernelSize + 1] = 0.25f;
        TRGB row[3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}, work[3];
        BlurRow(row, 2, kernel, work);
        EXPECT_EQ(row[1], (TRGB{c.Expected, c.Expected, c.Expected})) << c.Name;
    }
}

TEST(GaussianBlur, ANarrowPictureReportsEveryColumnAndAStopEndsTheColumnPass) {
    QImage picture = Pattern(20, 12);
    std::vector<int> reports;
    // The first two arguments are the starting percentage and the span given to this blur, so the
    // reports run from 10 up to 58, the value for column 19, and not to 60.
    GBlur(10, 50, picture, 2, [&](int percent, bool&) { reports.push_back(percent); });
    std::vector<int> expected;
    // nearbyint rounds halves to even in the default mode: column 1 gives 2.5, so 2 + 10 = 12,
    // while column 3 gives 7.5, so 8 + 10 = 18.
    for (int x = 0; x < 20; ++x)
        expected.push_back(static_cast<int>(std::nearbyint(x * 50.0 / 20)) + 10);
    EXPECT_EQ(reports, expected);

    // Width 200 reports every fourth column; stopping at column 4 leaves columns 5.. row-blurred only.
    QImage wide = Pattern(200, 10), rowsOnly = wide.copy();
    // Rebuilds the state after the row pass alone, which is what the columns beyond the stop must
    // still show.
    TKernel kernel;
    MakeGaussianKernel(kernel, 2, 255, 1);
    for (int y = 0; y < rowsOnly.height(); ++y) {
        std::vector<TRGB> work(200);
        BlurRow(reinterpret_cast<TRGB*>(rowsOnly.scanLine(y)), 199, kernel, work.data());
    }
    const QImage full = ReferenceBlur(wide.copy(), 2);
    reports.clear();
    GBlurDefault(wide, 2, [&](int percent, bool& stop) {
        reports.push_back(percent);
        // The second report comes at column 4, 4 * 100 / 200 = 2 percent. That column is still
        // finished after the stop is set, so the comparison with the full blur includes x = 4.
        stop = reports.size() == 2;
    });
    EXPECT_EQ(reports, (std::vector<int>{0, 2}));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x <= 4; ++x)
            EXPECT_EQ(At(wide, x, y), At(full, x, y)) << x << ", " << y;
        for (int x = 5; x < 200; ++x)
            EXPECT_EQ(At(wide, x, y), At(rowsOnly, x, y)) << x << ", " << y;
    }
}

TEST(GaussianBlur, OtherPixelFormatsFailWithTheirTexts) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The two entry points word the same refusal differently, GBlurDefault in Russian and
    // GBlurRows in English, and each text is pinned as it is.
    try {
        GBlurDefault(picture, 2);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GBlur может работать только с 24-битными изображениями"));
    }
    try {
        GBlurRows(0, 100, picture, {}, 2);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GBlur can work only with 24-bit images"));
    }
}

TEST(OptimizeImage, AFlatPictureStaysWithinOneLevel) {
    // The values sit at and next to both ends of the byte range, where a wrap-around would show as
    // a difference far larger than 1.
    for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(100), uint8_t(254), uint8_t(255)}) {
        QImage source = Flat(60, 40, value, value, value), dest;
        std::vector<int> reports;
        OptimizeImage(source, dest, [&](int percent, bool&) { reports.push_back(percent); });
        ASSERT_EQ(dest.size(), source.size());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const TRGB p = At(dest, x, y);
                EXPECT_LE(std::abs(int(p.r) - value), 1) << int(value) << " at " << x << ", " << y;
                EXPECT_EQ(p.r, p.g);
                EXPECT_EQ(p.g, p.b);
            }
        // Calling front or back on an empty vector is undefined, so the test must stop here if
        // nothing was reported.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), 5);
        EXPECT_EQ(reports.back(), 65);
    }
}

TEST(OptimizeImage, EdgesKeepCloseToTheSourceAndFlatAreasTakeTheBlur) {
    // A sharp vertical edge: near it the blend leans to the source, far from it the pixels are flat.
    QImage source = MakePicture(64, 32, [](int x, int) {
        const uint8_t v = x < 32 ? 20 : 230;
        return TRGB{v, v, v};
    });
    QImage dest;
    OptimizeImage(source, dest);
    QImage blurred = source.copy();
    GBlurDefault(blurred, 3);
    // Column 31 is the last dark one before the edge, so its blur mixes in the bright side. The
    // blend takes three parts source and one part blur: a blurred value of 100 would give (60 +
    // 100) >> 2 = 40.
    const TRGB s = At(source, 31, 16), b = At(blurred, 31, 16);
    EXPECT_EQ(At(dest, 31, 16).r, (3 * s.r + b.r) >> 2);
    // Column 2 is 30 columns away from the bright side, far beyond the 8 taps of a radius 3
    // kernel.
    EXPECT_EQ(At(dest, 2, 16).r, 20);
}

} // namespace
