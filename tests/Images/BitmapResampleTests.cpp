/*
 * Tests of the resampling functions: which method is chosen for given sizes, the exact bytes it
 * produces, and what happens at offsets, on a cancel and with impossible sizes. The box methods
 * share ReferenceBoxes, which averages a range of source columns and rows for each pixel; each
 * reference passes in its own rule for the edges of those ranges. The interpolating methods have
 * references of their own. A typical test makes a seeded random picture, hands a copy to the
 * function and lets Difference compare the result with the reference. The copy matters because
 * some of the functions convert the source they are given.
 */
#include "uBitmapResample.h"

#include "RandomPictureSupport.h"
#include "uExceptions.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

// The references below compute each pixel straight from the rules of its method, slowly and without tables.

namespace {

// Every format other than pf32bit counts as three bytes per pixel, so the helpers below hold only
// for 24-bit and 32-bit pictures.
int ChannelsOf(const QImage& picture) {
    return PixelFormatOf(picture) == TPixelFormat::pf32bit ? 4 : 3;
}

// Fills row by row, because the rows of a QImage may end in padding bytes. In a 32-bit picture the
// fourth channel gets the value too.
QImage FilledPicture(TPixelFormat format, int width, int height, uchar value) {
    QImage picture = NewBitmap(format, width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(picture.scanLine(y), width * (format == TPixelFormat::pf32bit ? 4 : 3), value);
    return picture;
}

// The channel is the byte's position within the pixel in memory. Nothing checks the range, so
// callers must keep x and y inside the picture.
uchar At(const QImage& picture, int x, int y, int channel) {
    return picture.constScanLine(y)[x * ChannelsOf(picture) + channel];
}

// scanLine detaches a QImage that shares its pixels, so writing here leaves other copies of the
// picture as they were.
uchar& At(QImage& picture, int x, int y, int channel) {
    return picture.scanLine(y)[x * ChannelsOf(picture) + channel];
}

// Empty when equal, else where they first differ.
std::string Difference(const QImage& actual, const QImage& expected) {
    // This has to come first: the loops use one set of coordinates and one channel count for both
    // pictures.
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return "size or format differs";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            for (int c = 0; c < ChannelsOf(actual); ++c)
                if (At(actual, x, y, c) != At(expected, x, y, c))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                           std::to_string(c) + ": " + std::to_string(At(actual, x, y, c)) + " instead of " +
                           std::to_string(At(expected, x, y, c));
    return {};
}

// A range of source columns or rows with both ends included. It is empty when Last is less than
// First, as happens when a picture is enlarged.
struct TBox {
    int First, Last;
};

// Box averages into a zeroed picture; an empty box leaves its pixel 0.
QImage ReferenceBoxes(const QImage& source, int width, int height, const std::function<TBox(int)>& column,
                      const std::function<TBox(int)>& row, bool sharp = false) {
    // The callbacks map a destination index to its source range. The ranges are not clipped here,
    // so each rule must keep its own inside the source.
    QImage result = NewBitmap(PixelFormatOf(source), width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TBox cols = column(x), rows = row(y);
            // Each side is held at 0 before multiplying, or two negative lengths would give a
            // positive count. The type is 64 bits wide, so neither the count nor the sums can
            // overflow in these tests.
            const long long n = static_cast<long long>(std::max(0, cols.Last - cols.First + 1)) *
                                std::max(0, rows.Last - rows.First + 1);
            if (n == 0)
                continue;
            for (int c = 0; c < ChannelsOf(source); ++c) {
                long long sum = 0;
                for (int sy = rows.First; sy <= rows.Last; ++sy)
                    for (int sx = cols.First; sx <= cols.Last; ++sx)
                        sum += At(source, sx, sy, c);
                // The sharp form multiplies by a truncated reciprocal and can come out one low.
                // Two pixels of 77 give 154 * 32767 shr 16 = 76, where the plain division gives
                // 77.
                At(result, x, y, c) = static_cast<uchar>(sharp ? (sum * (65535 / n)) >> 16 : sum / n);
            }
        }
    return result;
}

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
// std::round would give 3 for the first and shift the edges of some boxes.
int RoundEven(double x) {
    return static_cast<int>(std::nearbyint(x));
}

QImage ReferenceQuickReduce(const QImage& source, int width, int height) {
    // A box starts on the last column of the box before it, so that column counts twice. For 37
    // columns reduced to 5 the first boxes are 0-6 and 6-13.
    auto box = [](int k, int count, int size) {
        auto end = [&](int i) { return std::min((i + 1) * size / count - 1, size - 1); };
        return TBox{k == 0 ? 0 : end(k - 1), end(k)};
    };
    return ReferenceBoxes(
        source, width, height, [&](int k) { return box(k, width, source.width()); },
        [&](int k) { return box(k, height, source.height()); });
}

QImage ReferenceSmoothResize(const QImage& source, int width, int height) {
    // Columns start at the ceiling of their edge but rows at the rounded edge, so rows can overlap
    // where columns do not. For 23 rows reduced to 3 the step is 7.67: box 1 covers rows 8-15 and
    // box 2 rows 15-22. The upper limit keeps an edge that rounds up in floating point inside the
    // source.
    const double cx = static_cast<double>(source.width()) / width,
                 cy = static_cast<double>(source.height()) / height;
    return ReferenceBoxes(
        source, width, height,
        [&](int k) {
            return TBox{static_cast<int>(std::ceil(k * cx)),
                        std::min(static_cast<int>(std::ceil((k + 1) * cx)) - 1, source.width() - 1)};
        },
        [&](int k) {
            return TBox{RoundEven(k * cy),
                        std::min(static_cast<int>(std::ceil((k + 1) * cy)) - 1, source.height() - 1)};
        });
}

QImage ReferenceBaseResize(const QImage& source, int width, int height) {
    // Both ends are rounded edges, and a box ends just before the next one starts, so none
    // overlap. For 37 columns reduced to 5 the edges are 0, 7, 15, 22, 30 and 37.
    const double rx = static_cast<double>(source.width()) / width,
                 ry = static_cast<double>(source.height()) / height;
    return ReferenceBoxes(
        source, width, height,
        [&](int k) {
            return TBox{RoundEven(k * rx), std::min(RoundEven((k + 1) * rx) - 1, source.width() - 1)};
        },
        [&](int k) {
            return TBox{RoundEven(k * ry), std::min(RoundEven((k + 1) * ry) - 1, source.height() - 1)};
        });
}

QImage ReferenceSharpResize(const QImage& source, int width, int height, int lastSharpenedRow = INT_MAX) {
    // The box edges are cut down to whole numbers, and the averages use the reciprocal form. A
    // cancelled run is modelled by lastSharpenedRow, the last row that still gets sharpened.
    const double sx = static_cast<double>(source.width()) / width,
                 sy = static_cast<double>(source.height()) / height;
    QImage result = ReferenceBoxes(
        source, width, height,
        [&](int k) {
            return TBox{static_cast<int>(k * sx), static_cast<int>((k + 1) * sx) - 1};
        },
        [&](int k) {
            return TBox{static_cast<int>(k * sy), static_cast<int>((k + 1) * sy) - 1};
        },
        true);
    // The outermost rows and columns have no full set of diagonal neighbours and keep their box
    // values, so a picture less than 3 high is not sharpened at all.
    if (height >= 3)
        for (int y = 1; y <= std::min(height - 2, lastSharpenedRow); ++y)
            for (int x = 1; x <= width - 2; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The weights add up to 8, so an even area stays as it is; a pixel of 100
                    // among diagonal neighbours of 80 becomes (1200 - 320) / 8 = 110. The work is
                    // done in place: the two neighbours above are already sharpened while the two
                    // below are not, so the rows must run from top to bottom.
                    const int v = (12 * At(result, x, y, c) - At(result, x - 1, y - 1, c) -
                                   At(result, x + 1, y - 1, c) - At(result, x - 1, y + 1, c) -
                                   At(result, x + 1, y + 1, c)) /
                                  8;
                    // The sharpened value can leave the byte range on either side of a strong
                    // edge, and the cast alone would wrap it.
                    At(result, x, y, c) = static_cast<uchar>(std::clamp(v, 0, 255));
                }
    return result;
}

QImage ReferenceStretchBilinear(const QImage& source, int width, int height) {
    QImage result = NewBitmap(PixelFormatOf(source), width, height);
    const long long sw = source.width(), sh = source.height();
    // Source positions are fixed-point numbers with 16 fraction bits, and the step is rounded to
    // the nearest. For 20 columns reduced to 12 it is 109227, about 1.667 columns.
    const long long xStep = (sw * 65536 + width / 2) / width, yStep = (sh * 65536 + height / 2) / height;
    for (int y = 0; y < height; ++y) {
        const long long sy = y * yStep;
        // The last destination row takes the last pair of source rows, whatever its position. This
        // also keeps iy + 1 inside the source, which must be at least 2 x 2.
        const long long iy = (sy >> 16) >= sh - 1 || y == height - 1 ? sh - 2 : sy >> 16;
        // The lower weight is one more than the fraction, so the two add up to 65537 and not
        // 65536. A byte still fits: 255 * 65537 shr 16 is 255.
        const long long fy = (sy & 0xFFFF) + 1, gy = 65536 - (sy & 0xFFFF);
        for (int x = 0; x < width; ++x) {
            const long long sx = x * xStep;
            const long long ix = (sx >> 16) >= sw - 1 || x == width - 1 ? sw - 2 : sx >> 16;
            const long long fx = sx & 0xFFFF;
            // Only the two right-hand weights are products. The left-hand ones are what remains,
            // so the bits lost in the shifts go to the left and the total stays fixed.
            const long long br = (fx * fy) >> 16, tr = (fx * gy) >> 16, tl = gy - tr, bl = fy - br;
            for (int c = 0; c < ChannelsOf(source); ++c)
                At(result, x, y, c) = static_cast<uchar>(
                    (At(source, ix, iy, c) * tl + At(source, ix + 1, iy, c) * tr +
                     At(source, ix, iy + 1, c) * bl + At(source, ix + 1, iy + 1, c) * br) >>
                    16);
        }
    }
    return result;
}

// Into `dest` (already grown) the whole of `source` at (x, y); the rectangle is the whole source.
void ReferenceStretchInterpolate(const QImage& source, int x, int y, int width, int height, QImage& dest) {
    // The scale spans the gaps between source pixels, hence the minus one. Going from 3 columns to
    // 8 it is 4, and the last column, 7, lies at 1.75, short of the last source pixel. It is kept
    // as a float and then divided as a double, so its rounding is part of the result.
    const float sx = static_cast<float>(width) / static_cast<float>(source.width() - 1);
    const float sy = static_cast<float>(height) / static_cast<float>(source.height() - 1);
    for (int i = 0; i < height; ++i) {
        // FastTrunc cannot be swapped for a cast here: an exact whole number can come out one low,
        // as the test with 1024 columns shows.
        const int iy = FastTrunc(i / static_cast<double>(sy));
        const int fy = FastTrunc(i * 1024 / static_cast<double>(sy)) - 1024 * iy;
        if (iy >= source.height())
            break;
        // Only the part above or left of the picture is skipped. To the right and below, the
        // destination must already be large enough.
        if (y + i < 0)
            continue;
        // Past the last source row the same row is used again, so the interpolation has no effect
        // there.
        const int below = std::min(iy + 1, source.height() - 1);
        for (int j = 0; j < width; ++j) {
            const int ix = FastTrunc(j / static_cast<double>(sx));
            const int fx = FastTrunc((j / static_cast<double>(sx) - ix) * 1024);
            if (ix >= source.width())
                break;
            if (x + j < 0)
                continue;
            const int right = std::min(ix + 1, source.width() - 1);
            for (int c = 0; c < ChannelsOf(source); ++c) {
                // The division rounds towards zero also when the values fall. A step of 512 * -3 /
                // 1024 gives -1, where a shift would give -2.
                const int top =
                    At(source, ix, iy, c) + fx * (At(source, right, iy, c) - At(source, ix, iy, c)) / 1024;
                const int bottom = At(source, ix, below, c) +
                                   fx * (At(source, right, below, c) - At(source, ix, below, c)) / 1024;
                At(dest, x + j, y + i, c) = static_cast<uchar>(top + fy * (bottom - top) / 1024);
            }
        }
    }
}

QImage ReferenceStretchInterpolateProgress(const QImage& source, int width, int height) {
    // The result always has 24 bits, and it works in floating point to the end, unlike
    // ReferenceStretchInterpolate with its 1024 steps.
    QImage result = NewBitmap(TPixelFormat::pf24bit, width, height);
    const float sx = static_cast<float>(width) / static_cast<float>(source.width() - 1);
    const float sy = static_cast<float>(height) / static_cast<float>(source.height() - 1);
    for (int i = 0; i < height; ++i) {
        const int iy = static_cast<int>(i / static_cast<double>(sy));
        // A row without a lower neighbour is not drawn and stays 0, and so does a column without a
        // right-hand one below. StretchInterpolate repeats the last row or column instead.
        if (iy + 1 >= source.height())
            break;
        const double fy = (i - iy * static_cast<double>(sy)) / sy;
        for (int j = 0; j < width; ++j) {
            const int ix = static_cast<int>(j / static_cast<double>(sx));
            if (ix + 1 >= source.width())
                continue;
            const double fx = (j - ix * static_cast<double>(sx)) / sx;
            for (int c = 0; c < 3; ++c) {
                const double top =
                    At(source, ix, iy, c) + (At(source, ix + 1, iy, c) - At(source, ix, iy, c)) * fx;
                const double bottom = At(source, ix, iy + 1, c) +
                                      (At(source, ix + 1, iy + 1, c) - At(source, ix, iy + 1, c)) * fx;
                // The value is rounded to the nearest, with halves going to even, and not cut off.
                At(result, j, i, c) = static_cast<uchar>(RoundEven(top + (bottom - top) * fy));
            }
        }
    }
    return result;
}

QImage ReferenceStretchFastAt(const QImage& source, int width, int height) {
    const double rx = static_cast<double>(source.width()) / width,
                 ry = static_cast<double>(source.height()) / height;
    // Both ends of a column range come from the same clamped edges, so the boxes adjoin without
    // gaps. Nine columns reduced to 5 have the edges 0, 2, 4, 5, 7 and 9.
    auto edge = [&](int i) { return std::min(RoundEven(rx * i), source.width()); };
    return ReferenceBoxes(
        source, width, height,
        [&](int j) {
            return TBox{edge(j), edge(j + 1) - 1};
        },
        [&](int k) {
            return TBox{std::max(RoundEven(ry * k), 0),
                        std::min(RoundEven(ry * (k + 1)) - 1, source.height() - 1)};
        });
}

// The source size comes first and the target size second, while the functions under test take the
// target first.
struct TSizes {
    int SourceWidth, SourceHeight, Width, Height;
};

// The label for failure messages, such as "16x16 to 2x2 (24-bit)".
std::string Name(const TSizes& s, TPixelFormat format) {
    return std::to_string(s.SourceWidth) + "x" + std::to_string(s.SourceHeight) + " to " +
           std::to_string(s.Width) + "x" + std::to_string(s.Height) +
           (format == TPixelFormat::pf32bit ? " (32-bit)" : " (24-bit)");
}

// No side grows in these cases, and 64x48 to 8x48 keeps its height. They are meant for
// QuickReduce, which is not made for enlarging.
const TSizes ReductionSizes[] = {{16, 16, 2, 2},   {37, 23, 5, 3},   {40, 32, 4, 3},  {100, 7, 9, 2},
                                 {30, 30, 29, 29}, {25, 17, 11, 13}, {64, 48, 8, 48}, {9, 9, 1, 1}};
// These also enlarge one or both sides, so they cover empty boxes that leave pixels untouched.
const TSizes AnySizes[] = {{16, 16, 2, 2}, {37, 23, 5, 3}, {25, 17, 11, 13}, {9, 9, 1, 1},
                           {4, 3, 11, 7},  {7, 5, 20, 5},  {13, 11, 9, 30},  {3, 3, 8, 8}};

} // namespace

TEST(BitmapResample, ChooseResizeMethodFollowsTheSizes) {
    struct TCase {
        TSizes Sizes;
        TResizeMethod Method;
    };
    // One growing side is enough for StretchInterpolate, even when the other shrinks from 800 to
    // 10. A source only two pixels wide is the exception: 2 x 30 to 2 x 31 goes to SmoothResize.
    const TCase cases[] = {
        {{1000, 800, 100, 80}, TResizeMethod::QuickReduce}, // 1000 div 100 = 10
        {{1000, 800, 500, 400}, TResizeMethod::StretchBilinear},
        {{1000, 800, 300, 240}, TResizeMethod::SmoothResize}, // 0.3, and 1000 div 300 = 3
        {{1000, 800, 400, 320}, TResizeMethod::SmoothResize}, // 0.4 is not above 0.4
        {{1000, 800, 2000, 10}, TResizeMethod::StretchInterpolate},
        {{100, 100, 50, 12}, TResizeMethod::QuickReduce}, // height alone: 100 div 12 = 8
        {{3, 3, 4, 4}, TResizeMethod::StretchInterpolate},
        {{2, 2, 5, 5}, TResizeMethod::SmoothResize},
        {{2, 30, 2, 31}, TResizeMethod::SmoothResize},
        {{100, 2, 10, 1}, TResizeMethod::SmoothResize}, // too low for QuickReduce
        {{10, 1, 5, 1}, TResizeMethod::SmoothResize},   // a single row cannot go bilinear
        {{1, 10, 1, 5}, TResizeMethod::SmoothResize},
        {{2, 10, 1, 5}, TResizeMethod::StretchBilinear},
        {{0, 10, 5, 5}, TResizeMethod::None},
        {{10, 10, 0, 5}, TResizeMethod::None},
        {{10, 10, 5, -1}, TResizeMethod::None},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            ChooseResizeMethod(c.Sizes.Width, c.Sizes.Height, c.Sizes.SourceWidth, c.Sizes.SourceHeight),
            c.Method)
            << Name(c.Sizes, TPixelFormat::pf24bit);
}

TEST(BitmapResample, DoResizeRunsTheChosenMethod) {
    // The sizes lead to QuickReduce, StretchBilinear, SmoothResize and StretchInterpolate in this
    // order; the last one is a single row and goes to SmoothResize again.
    const TSizes sizes[] = {
        {100, 80, 10, 8}, {100, 80, 50, 40}, {100, 80, 30, 24}, {20, 8, 40, 9}, {10, 1, 5, 1}};
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (const TSizes& s : sizes) {
            SCOPED_TRACE(Name(s, format));
            QImage source = RandomPicture(format, s.SourceWidth, s.SourceHeight, 7);
            // Both destinations start in the source's format, because StretchBilinear keeps 32
            // bits only if the destination has them as well.
            QImage viaDoResize = NewBitmap(format, 1, 1);
            DoResize(s.Width, s.Height, source, viaDoResize);
            QImage direct = NewBitmap(format, 1, 1);
            // The expected picture comes from calling the chosen method directly, so this test
            // checks only the dispatch. The pixels themselves are compared with the references in
            // other tests.
            switch (ChooseResizeMethod(s.Width, s.Height, s.SourceWidth, s.SourceHeight)) {
            case TResizeMethod::QuickReduce:
                QuickReduce(s.Width, s.Height, source, direct);
                break;
            case TResizeMethod::StretchBilinear:
                StretchBilinear(s.Width, s.Height, source, direct);
                break;
            case TResizeMethod::StretchInterpolate:
                StretchInterpolate(0, 0, s.Width, s.Height, source.rect(), source, direct);
                break;
            default:
                SmoothResize(s.Width, s.Height, source, direct);
            }
            EXPECT_EQ(Difference(viaDoResize, direct), "");
            EXPECT_EQ(viaDoResize.size(), QSize(s.Width, s.Height));
            EXPECT_EQ(PixelFormatOf(viaDoResize), format);
        }
}

TEST(BitmapResample, DoResizeOfTinySources) {
    // 2 x 2 enlarged goes to SmoothResize, whose empty boxes leave pixels as they were: 0 in a new picture.
    QImage source = RandomPicture(TPixelFormat::pf24bit, 2, 2, 3);
    QImage dest;
    DoResize(5, 5, source, dest);
    ASSERT_EQ(dest.size(), QSize(5, 5));
    // Each step is 2 / 5 = 0.4 source pixels, and -1 marks an empty box. Column 1 would run from
    // ceil(0.4) = 1 to ceil(0.8) - 1 = 0, so it has no pixels.
    const int sourceColumn[5] = {0, -1, 1, -1, -1}; // from the ceiling edges of the boxes
    const int sourceRow[5] = {0, 0, 1, 1, -1};      // rows start at rounded edges
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool empty = sourceColumn[x] < 0 || sourceRow[y] < 0;
                EXPECT_EQ(At(dest, x, y, c), empty ? 0 : At(source, sourceColumn[x], sourceRow[y], c))
                    << x << "," << y;
            }
    // This picture already has the target size, so it is not made anew and the empty boxes show
    // the old value. Column 1 and row 4 are both empty.
    QImage marked = FilledPicture(TPixelFormat::pf24bit, 5, 5, 201);
    DoResize(5, 5, source, marked);
    EXPECT_EQ(At(marked, 1, 0, 0), 201);
    EXPECT_EQ(At(marked, 0, 4, 2), 201);

    // A single row halves by pairs.
    QImage row = RandomPicture(TPixelFormat::pf24bit, 10, 1, 4);
    QImage halved;
    DoResize(5, 1, row, halved);
    ASSERT_EQ(halved.size(), QSize(5, 1));
    // The average of each pair is cut down to a whole number, as in the box reference.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(At(halved, x, 0, 1), (At(row, 2 * x, 0, 1) + At(row, 2 * x + 1, 0, 1)) / 2);
}

TEST(BitmapResample, QuickReduceBoxesShareTheirEdge) {
    // Column c and row r carry c * 10 and r * 10: boxes 0-7 and 7-15 average to 35 and 110.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        QImage source = NewBitmap(format, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                At(source, x, y, 0) = static_cast<uchar>(x * 10);
                At(source, x, y, 1) = static_cast<uchar>(y * 10);
                // The fourth channel is averaged like the others, which the last check of this
                // test confirms.
                if (format == TPixelFormat::pf32bit)
                    At(source, x, y, 3) = static_cast<uchar>(x * 10);
            }
        QImage dest = NewBitmap(format, 1, 1);
        QuickReduce(2, 2, source, dest);
        ASSERT_EQ(dest.size(), QSize(2, 2));
        // The first box adds 0 to 70, 280 over 8 columns. The second adds 70 to 150, 990 over 9
        // columns, which is 110; without the shared column it would be 115.
        EXPECT_EQ(At(dest, 0, 1, 0), 35);
        EXPECT_EQ(At(dest, 1, 0, 0), 110);
        EXPECT_EQ(At(dest, 1, 0, 1), 35);
        EXPECT_EQ(At(dest, 0, 1, 1), 110);
        if (format == TPixelFormat::pf32bit) {
            EXPECT_EQ(At(dest, 1, 1, 3), 110);
        }
    }
}

TEST(BitmapResample, BoxMethodsMatchTheirFormulas) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        for (const TSizes& s : ReductionSizes) {
            SCOPED_TRACE(Name(s, format));
            const QImage original =
                RandomPicture(format, s.SourceWidth, s.SourceHeight, s.Width * 31 + s.Height);
            // The functions take the source by reference and some convert it, so they get a copy
            // and the reference works from the untouched original.
            QImage source = original, dest = NewBitmap(format, 1, 1);
            QuickReduce(s.Width, s.Height, source, dest);
            EXPECT_EQ(Difference(dest, ReferenceQuickReduce(original, s.Width, s.Height)), "")
                << "QuickReduce";
        }
        for (const TSizes& s : AnySizes) {
            SCOPED_TRACE(Name(s, format));
            const QImage original =
                RandomPicture(format, s.SourceWidth, s.SourceHeight, s.Width * 17 + s.Height);
            // The destination is left null, so the pixels of empty boxes start at 0, as they do in
            // the reference.
            QImage source = original, dest;
            SmoothResize(s.Width, s.Height, source, dest); // a 32-bit source makes the destination 32-bit
            EXPECT_EQ(Difference(dest, ReferenceSmoothResize(original, s.Width, s.Height)), "")
                << "SmoothResize";
            EXPECT_EQ(source.format(), original.format());
        }
    }
    // Only 24-bit pictures here: BaseResize converts a 32-bit source, which has a test of its own.
    for (const TSizes& s : AnySizes) {
        SCOPED_TRACE(Name(s, TPixelFormat::pf24bit));
        const QImage original = RandomPicture(TPixelFormat::pf24bit, s.SourceWidth, s.SourceHeight, s.Height);
        QImage source = original, dest;
        BaseResize(s.Width, s.Height, source, dest);
        EXPECT_EQ(Difference(dest, ReferenceBaseResize(original, s.Width, s.Height)), "") << "BaseResize";
        // Starting again from a null picture keeps the result of BaseResize from showing through
        // where StretchFastAt has empty boxes.
        dest = QImage();
        StretchFastAt(0, 0, s.Width, s.Height, source, dest);
        EXPECT_EQ(Difference(dest, ReferenceStretchFastAt(original, s.Width, s.Height)), "")
            << "StretchFastAt";
    }
}

TEST(BitmapResample, TwentyFourBitMethodsDropAlpha) {
    QImage source = RandomPicture(TPixelFormat::pf32bit, 20, 20, 9);
    // The conversion is done beforehand on a copy, so the reference sees the same colours without
    // the fourth channel.
    QImage expected = source;
    SetPixelFormat(expected, TPixelFormat::pf24bit);
    QImage dest = NewBitmap(TPixelFormat::pf32bit, 1, 1);
    BaseResize(7, 6, source, dest);
    // The caller's source is converted too, not only the destination, so a picture whose alpha is
    // still needed must be copied first.
    EXPECT_EQ(PixelFormatOf(source), TPixelFormat::pf24bit);
    EXPECT_EQ(PixelFormatOf(dest), TPixelFormat::pf24bit);
    EXPECT_EQ(Difference(dest, ReferenceBaseResize(expected, 7, 6)), "");
    // Bilinear keeps 32 bits only when both pictures have them.
    QImage source32 = RandomPicture(TPixelFormat::pf32bit, 20, 20, 9);
    QImage dest24 = NewBitmap(TPixelFormat::pf24bit, 1, 1);
    // A 24-bit destination is enough to make the 32-bit source lose its alpha.
    StretchBilinear(12, 12, source32, dest24);
    EXPECT_EQ(PixelFormatOf(source32), TPixelFormat::pf24bit);
    EXPECT_EQ(Difference(dest24, ReferenceStretchBilinear(expected, 12, 12)), "");
}

TEST(BitmapResample, StretchBilinearMatchesItsFormula) {
    // Every source is at least 2 x 2 and no target equals its source, because other sizes are
    // copied or go to SmoothResize. For 2 x 2 to 1 x 1 the position is 0 and the result is the top
    // left pixel.
    const TSizes sizes[] = {{20, 16, 12, 9},
                            {7, 5, 6, 4},
                            {100, 3, 41, 2},
                            {3, 2, 2, 1},
                            {6, 6, 13, 11},
                            {2, 2, 1, 1},
                            // Enlargements long enough for the eight-value loops and their tails.
                            {37, 23, 101, 59},
                            {11, 40, 9, 97}};
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (const TSizes& s : sizes) {
            SCOPED_TRACE(Name(s, format));
            const QImage original = RandomPicture(format, s.SourceWidth, s.SourceHeight, 11);
            QImage source = original, dest = NewBitmap(format, 1, 1);
            StretchBilinear(s.Width, s.Height, source, dest);
            EXPECT_EQ(Difference(dest, ReferenceStretchBilinear(original, s.Width, s.Height)), "");
        }
}

TEST(BitmapResample, StretchBilinearCopiesOrFallsBack) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const QImage original = RandomPicture(format, 9, 7, 5);
        // The same size and a size with a zero side both end in a plain copy: the 3 x 3
        // destination takes on the size and pixels of the source.
        for (QSize size : {QSize(9, 7), QSize(0, 4), QSize(5, 0)}) {
            QImage source = original, dest = NewBitmap(format, 3, 3);
            StretchBilinear(size.width(), size.height(), source, dest);
            EXPECT_EQ(Difference(dest, original), "") << size.width() << "x" << size.height();
        }
    }
    // A single row or column goes to SmoothResize.
    for (QSize sourceSize : {QSize(12, 1), QSize(1, 12)}) {
        const QImage original =
            RandomPicture(TPixelFormat::pf24bit, sourceSize.width(), sourceSize.height(), 8);
        QImage source = original, dest;
        StretchBilinear(5, 5, source, dest);
        EXPECT_EQ(Difference(dest, ReferenceSmoothResize(original, 5, 5)), "");
    }
}

TEST(BitmapResample, StretchInterpolateMatchesItsFormula) {
    // The sizes include one that shrinks the width while the height grows, 5 x 5 to 4 x 9, so both
    // directions are used in one call.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (const TSizes& s : {TSizes{3, 3, 8, 8}, TSizes{4, 3, 11, 7}, TSizes{7, 5, 20, 5},
                                TSizes{10, 4, 19, 12}, TSizes{5, 5, 4, 9}}) {
            SCOPED_TRACE(Name(s, format));
            const QImage original = RandomPicture(format, s.SourceWidth, s.SourceHeight, 21);
            QImage source = original, dest = NewBitmap(format, 1, 1);
            StretchInterpolate(0, 0, s.Width, s.Height, source.rect(), source, dest);
            // The reference does not resize its destination, so it is created at the full target
            // size.
            QImage expected = NewBitmap(format, s.Width, s.Height);
            ReferenceStretchInterpolate(original, 0, 0, s.Width, s.Height, expected);
            EXPECT_EQ(Difference(dest, expected), "");
        }
}

TEST(BitmapResample, StretchInterpolateFractionsOfOddTenthsComeOutOneLow) {
    // 2 columns over 1024: column j sits at j / 1024, and a fraction of exactly 5/1024 counts as 4/1024.
    QImage source = NewBitmap(TPixelFormat::pf24bit, 2, 2), dest;
    // Only the right column has the value 255, so each result shows directly which fraction was
    // used.
    for (int y = 0; y < 2; ++y)
        At(source, 1, y, 0) = 255;
    StretchInterpolate(0, 0, 1024, 1, source.rect(), source, dest);
    ASSERT_EQ(dest.size(), QSize(1024, 1));
    EXPECT_EQ(At(dest, 4, 0, 0), 0); // 4 * 255 div 1024
    EXPECT_EQ(At(dest, 5, 0, 0), 0); // 4, not 5
    EXPECT_EQ(At(dest, 6, 0, 0), 1); // 6 * 255 div 1024
    // Even the last column falls short of the source's right column: 1023 * 255 / 1024 is 254.75
    // and gets cut off.
    EXPECT_EQ(At(dest, 1023, 0, 0), 254);
}

TEST(BitmapResample, StretchInterpolatePlacesAndGrows) {
    const QImage original = RandomPicture(TPixelFormat::pf24bit, 5, 4, 2);
    // Into a larger picture at an offset: the rest stays, the picture keeps its size.
    QImage source = original, dest = FilledPicture(TPixelFormat::pf24bit, 30, 20, 99);
    StretchInterpolate(3, 2, 12, 9, source.rect(), source, dest);
    QImage expected = FilledPicture(TPixelFormat::pf24bit, 30, 20, 99);
    ReferenceStretchInterpolate(original, 3, 2, 12, 9, expected);
    EXPECT_EQ(Difference(dest, expected), "");
    // Negative offsets cut off the left and top and draw the rest of the rectangle.
    QImage shifted = FilledPicture(TPixelFormat::pf24bit, 8, 6, 99);
    // Of the 12 x 9 rectangle the first 4 columns and 3 rows are cut off. What remains is 8 x 6,
    // exactly the size of the picture, so it does not grow.
    StretchInterpolate(-4, -3, 12, 9, source.rect(), source, shifted);
    EXPECT_EQ(shifted.size(), QSize(8, 6));
    QImage whole = FilledPicture(TPixelFormat::pf24bit, 12, 9, 99);
    StretchInterpolate(0, 0, 12, 9, source.rect(), source, whole);
    EXPECT_EQ(Difference(shifted, whole.copy(4, 3, 8, 6)), "");
    // Smaller than the rectangle both ways: the picture grows but nothing is drawn.
    QImage untouched = FilledPicture(TPixelFormat::pf24bit, 2, 2, 99);
    StretchInterpolate(0, 0, 3, 2, source.rect(), source, untouched);
    QImage grown = FilledPicture(TPixelFormat::pf24bit, 2, 2, 99);
    // SetBitmapSize makes the expected picture, so the comparison also covers the pixels that were
    // added by growing.
    SetBitmapSize(grown, 3, 2);
    EXPECT_EQ(Difference(untouched, grown), "");
}

TEST(BitmapResample, StretchInterpolateStaysInsideTheSource) {
    // Rectangles reaching past the source, a one-pixel rectangle and one left of the picture.
    const QRect rects[] = {QRect(3, 2, 6, 5), QRect(0, 0, 1, 1), QRect(-4, -4, 6, 6), QRect(4, 3, 1, 1),
                           QRect(2, 1, 0, 0)};
    // Only the size is compared. It shows that each call ran to its end and gave the destination
    // the whole target rectangle, even where the source rectangle is empty.
    for (const QRect& rect : rects) {
        QImage source = RandomPicture(TPixelFormat::pf24bit, 5, 4, 6), dest;
        StretchInterpolate(0, 0, 9, 9, rect, source, dest);
        EXPECT_EQ(dest.size(), QSize(9, 9));
        // A second picture from the same seed, so the progress version does not start from a
        // source that the first call has handled.
        QImage source2 = RandomPicture(TPixelFormat::pf24bit, 5, 4, 6), dest2;
        StretchInterpolateProgress(0, 0, 9, 9, rect, source2, dest2);
        EXPECT_EQ(dest2.size(), QSize(9, 9));
    }
    // The rightmost column of a one-column rectangle repeats that column.
    QImage source = RandomPicture(TPixelFormat::pf24bit, 5, 4, 6), dest;
    // The rectangle is the last column of the source, so there is no column to its right to
    // interpolate with.
    StretchInterpolate(0, 0, 6, 6, QRect(4, 0, 1, 4), source, dest);
    EXPECT_EQ(At(dest, 5, 0, 2), At(source, 4, 0, 2));
}

TEST(BitmapResample, StretchInterpolateProgressMatchesItsFormula) {
    for (const TSizes& s : {TSizes{3, 3, 8, 8}, TSizes{4, 3, 11, 7}, TSizes{10, 4, 19, 12}}) {
        SCOPED_TRACE(Name(s, TPixelFormat::pf24bit));
        const QImage original = RandomPicture(TPixelFormat::pf24bit, s.SourceWidth, s.SourceHeight, 13);
        QImage source = original, dest;
        StretchInterpolateProgress(0, 0, s.Width, s.Height, source.rect(), source, dest);
        EXPECT_EQ(Difference(dest, ReferenceStretchInterpolateProgress(original, s.Width, s.Height)), "");
    }
    QImage source = RandomPicture(TPixelFormat::pf24bit, 4, 4, 1), dest;
    // The right edge would be INT_MAX - 3 + 10, which does not fit an int, and this raises.
    // StretchInterpolate accepts a similar offset without an exception.
    EXPECT_THROW(StretchInterpolateProgress(INT_MAX - 3, 0, 10, 10, source.rect(), source, dest), Exception);
    // Here the width of the source rectangle itself, from INT_MIN to INT_MAX, is too large for an
    // int.
    EXPECT_THROW(
        StretchInterpolateProgress(0, 0, 10, 10, QRect(QPoint(INT_MIN, 0), QPoint(INT_MAX, 3)), source, dest),
        Exception);
}

TEST(BitmapResample, SharpResizeReducesAndSharpens) {
    // The target heights are 9, 3, 2 and 1. A height of 3 is the smallest that is sharpened, in
    // its middle row only.
    for (const TSizes& s :
         {TSizes{40, 30, 13, 9}, TSizes{20, 20, 7, 3}, TSizes{21, 8, 5, 2}, TSizes{9, 9, 3, 1}}) {
        SCOPED_TRACE(Name(s, TPixelFormat::pf24bit));
        const QImage original = RandomPicture(TPixelFormat::pf24bit, s.SourceWidth, s.SourceHeight, 3);
        QImage source = original, dest;
        SharpResize(s.Width, s.Height, source, dest);
        EXPECT_EQ(Difference(dest, ReferenceSharpResize(original, s.Width, s.Height)), "");
    }
    // Two rows high: the plain box result, no sharpening (a uniform picture would hide it, so use noise).
    QImage source = RandomPicture(TPixelFormat::pf24bit, 12, 6, 4), dest;
    // Each box holds 9 pixels and the reciprocal is 65535 div 9 = 7281, so nine pixels of 100 give
    // 900 * 7281 shr 16 = 99.
    SharpResize(4, 2, source, dest);
    QImage boxes = ReferenceBoxes(
        source, 4, 2,
        [](int k) {
            return TBox{3 * k, 3 * k + 2};
        },
        [](int k) {
            return TBox{3 * k, 3 * k + 2};
        },
        true);
    EXPECT_EQ(Difference(dest, boxes), "");
    // It never enlarges: the source comes back unchanged.
    for (QSize size : {QSize(12, 6), QSize(20, 6), QSize(30, 30)}) {
        QImage same;
        SharpResize(size.width(), size.height(), source, same);
        EXPECT_EQ(Difference(same, source), "") << size.width() << "x" << size.height();
    }
    // One side growing leaves the pixels of its empty boxes alone.
    QImage wide = FilledPicture(TPixelFormat::pf24bit, 8, 2, 77), grown;
    // The height shrinks, so this is no plain copy. With a step of half a column, column 0 runs
    // from 0 to -1 and is empty, while column 1 runs from 0 to 0 and takes both rows.
    SharpResize(16, 1, wide, grown);
    EXPECT_EQ(At(grown, 1, 0, 0), 76); // (154 * (65535 div 2)) shr 16
    EXPECT_EQ(At(grown, 0, 0, 0), 0);
}

TEST(BitmapResample, SharpResizeRaisesOverflow) {
    // A box of more than 2^31 / 255 white pixels overflows the channel sum.
    QImage line = FilledPicture(TPixelFormat::pf24bit, 8500000, 1, 255), dest;
    EXPECT_THROW(SharpResize(1, 1, line, dest), Exception);
}

TEST(BitmapResample, ProgressReportsAndCancelStops) {
    using TMethod = std::function<void(QImage&, QImage&, const TResizeProgress&)>;
    struct TCase {
        const char* Name;
        TMethod Method;
        std::vector<int> Percents; // reported before the cancel at the second report
        int LastRow;               // the last row drawn
    };
    // Reports come at rows 0 and 50 of 120, and 50 / 120 rounds to 42 percent. The row of the
    // second report is still drawn before the method stops, so row 50 is the last.
    const TCase cases[] = {
        {"StretchBilinear",
         [](QImage& s, QImage& d, const TResizeProgress& p) { StretchBilinear(60, 120, s, d, p); },
         {0, 42},
         50},
        {"BaseResize",
         [](QImage& s, QImage& d, const TResizeProgress& p) { BaseResize(60, 120, s, d, p); },
         {0, 42},
         50},
        {"StretchInterpolateProgress",
         [](QImage& s, QImage& d, const TResizeProgress& p) {
             StretchInterpolateProgress(0, 0, 60, 120, s.rect(), s, d, p);
         },
         {0, 42},
         50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The comparison goes through std::string because comparing the char pointers would
        // compare addresses. This method gets a source of half the target size, the other two one
        // of four times the size.
        const bool enlarges = std::string(c.Name) == "StretchInterpolateProgress";
        // An even grey, so a drawn row cannot be 0 and an undrawn row of the new destination can
        // be told from it.
        QImage source = FilledPicture(TPixelFormat::pf24bit, enlarges ? 30 : 240, enlarges ? 60 : 480, 128),
               dest;
        std::vector<int> percents;
        c.Method(source, dest, [&](int percent, bool& cancel) {
            // The percentage is stored before the cancel is set, so the second report is in the
            // list as well.
            percents.push_back(percent);
            cancel = percents.size() == 2;
        });
        EXPECT_EQ(percents, c.Percents);
        // The destination has its full size even after a cancel; only the rows below the last one
        // drawn are still 0.
        ASSERT_EQ(dest.size(), QSize(60, 120));
        EXPECT_NE(At(dest, 30, c.LastRow, 0), 0);
        EXPECT_EQ(At(dest, 30, c.LastRow + 1, 0), 0);
        EXPECT_EQ(At(dest, 30, 119, 0), 0);
    }
    // Sharpening reports rows counted from 1 and stops after row 100; the boxes are all done by then.
    const QImage original = RandomPicture(TPixelFormat::pf24bit, 240, 480, 5);
    QImage source = original, dest;
    std::vector<int> percents;
    // The first report comes at row 50, as 42 percent, and the second at row 100, where 100 / 120
    // rounds to 83.
    SharpResize(60, 120, source, dest, [&](int percent, bool& cancel) {
        percents.push_back(percent);
        cancel = percents.size() == 2;
    });
    EXPECT_EQ(percents, (std::vector<int>{42, 83}));
    // The reference gets 100 as its last sharpened row, so the rows below must hold the plain box
    // averages.
    EXPECT_EQ(Difference(dest, ReferenceSharpResize(original, 60, 120, 100)), "");
}

TEST(BitmapResample, BadInputDoesNothingHarmful) {
    using TCall = std::function<void(QImage&, QImage&)>;
    // Each entry is run with several pairs of pictures, so the sizes in it can be wrong for one
    // pair and fit another. The only demand is that no exception gets out.
    const TCall calls[] = {
        [](QImage& s, QImage& d) { DoResize(5, 5, s, d); },
        [](QImage& s, QImage& d) { DoResize(0, 5, s, d); },
        [](QImage& s, QImage& d) { QuickReduce(3, 3, s, d); },
        [](QImage& s, QImage& d) { QuickReduce(40, 40, s, d); }, // enlarging is not its job, but stays inside
        [](QImage& s, QImage& d) { QuickReduce(0, -2, s, d); },
        [](QImage& s, QImage& d) { SmoothResize(0, 4, s, d); },
        [](QImage& s, QImage& d) { SmoothResize(-3, 3, s, d); },
        [](QImage& s, QImage& d) { SmoothResizeOrReduce(2, 0, s, d); },
        [](QImage& s, QImage& d) { SmoothResizeOrReduce(1, 1, s, d); },
        [](QImage& s, QImage& d) { StretchBilinear(-4, 4, s, d); },
        [](QImage& s, QImage& d) { BaseResize(3, 0, s, d); },
        [](QImage& s, QImage& d) { BaseResize(30, 30, s, d); },
        [](QImage& s, QImage& d) { SharpResize(0, 0, s, d); },
        [](QImage& s, QImage& d) { StretchFastAt(-5, -5, 8, 8, s, d); },
        [](QImage& s, QImage& d) { StretchFastAt(2, 2, 0, 8, s, d); },
        [](QImage& s, QImage& d) { StretchInterpolate(-3, -3, 10, 10, QRect(-2, -2, 3, 3), s, d); },
        [](QImage& s, QImage& d) { StretchInterpolate(0, 0, 10, 10, QRect(), s, d); },
        [](QImage& s, QImage& d) { StretchInterpolateProgress(0, 0, 0, 10, s.rect(), s, d); },
        // Sizes no picture can have: the destination stays as it was.
        [](QImage& s, QImage& d) { StretchInterpolate(INT_MAX - 5, 0, 10, 10, s.rect(), s, d); },
        [](QImage& s, QImage& d) { StretchFastAt(0, 0, 100000000, 2, s, d); },
        [](QImage& s, QImage& d) { SmoothResize(100000000, 1, s, d); },
        [](QImage& s, QImage& d) { QuickReduce(100000000, 1, s, d); },
        [](QImage& s, QImage& d) { StretchFastAt(INT_MIN, INT_MIN, 10, 10, s, d); },
        [](QImage& s, QImage& d) { StretchInterpolate(INT_MIN, INT_MIN, 10, 10, s.rect(), s, d); },
        [](QImage& s, QImage& d) { StretchInterpolateProgress(INT_MIN, INT_MIN, 10, 10, s.rect(), s, d); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        // The pictures are made anew for each call, since a call may resize or convert them and
        // would change the input of the next one.
        QImage nullSource, nullDest;
        QImage source = RandomPicture(TPixelFormat::pf24bit, 6, 4, 1), dest;
        // Formats other than the ones NewBitmap is asked for in these tests: a 32-bit picture
        // without alpha as the source and an 8-bit grey one as the destination.
        QImage other(6, 4, QImage::Format_RGB32), otherDest(2, 2, QImage::Format_Grayscale8);
        other.fill(Qt::red);
        otherDest.fill(7);
        EXPECT_NO_THROW(calls[i](nullSource, nullDest));
        EXPECT_NO_THROW(calls[i](source, dest));
        EXPECT_NO_THROW(calls[i](other, otherDest));
    }
}

TEST(BitmapResample, StretchFastAtDrawsIntoARectangle) {
    const QImage original = RandomPicture(TPixelFormat::pf24bit, 13, 9, 12);
    QImage source = original, dest = FilledPicture(TPixelFormat::pf24bit, 10, 10, 50);
    StretchFastAt(-2, 3, 6, 5, source, dest);
    EXPECT_EQ(dest.size(), QSize(10, 10));
    const QImage boxes = ReferenceStretchFastAt(original, 6, 5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The rectangle starts at column -2 and is 6 wide, so columns 0 to 3 show box columns
            // 2 to 5. Its 5 rows are 3 to 7, and everything else keeps the 50.
            const bool inside = x < 4 && y >= 3 && y < 8;
            EXPECT_EQ(At(dest, x, y, 1), inside ? At(boxes, x + 2, y - 3, 1) : 50) << x << "," << y;
        }
    QImage small = NewBitmap(TPixelFormat::pf24bit, 2, 2);
    // The picture has to grow to hold the whole rectangle: 4 + 6 = 10 columns and 5 + 5 = 10 rows.
    StretchFastAt(4, 5, 6, 5, source, small);
    EXPECT_EQ(small.size(), QSize(10, 10));
}
