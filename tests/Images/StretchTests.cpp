/*
 * Checks the image resampling of Stretch and StretchWithAlpha byte for byte against a slow
 * reference built here from the same steps. Pattern or Filled makes a source, ReferenceStretch
 * works out the expected picture with one horizontal and one vertical pass through RefSample, and
 * Difference names the first byte that disagrees. Stretch may convert the pictures it is given, so
 * tests that need the untouched source afterwards take a copy before the call. Further tests pin
 * down the filter table, the kernel values, refused input, clamping, progress reports and
 * stopping.
 */
#include "uStretch.h"

#include "uExceptions.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Deterministic pattern with every byte of each pixel different, alpha included.
QImage Pattern(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    // Only ARGB32 has four bytes per pixel here; the other format used, BGR888, has three. Padding
    // at the end of a scan line is not written, which is why Difference does not look at it.
    const int channels = format == QImage::Format_ARGB32 ? 4 : 3;
    // The seed depends on the size alone, so two calls with the same size give the same picture.
    // For 7x5 it is 12345 + 7 * 31 + 5 = 12567.
    quint32 seed = 12345u + static_cast<quint32>(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width * channels; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23 of the state, because the lowest bits of such a generator repeat
            // after very few steps. The multiplication wraps at 32 bits, which is well defined for
            // unsigned numbers.
            line[x] = static_cast<uchar>(seed >> 16);
        }
    }
    return image;
}

// ---- slow reference: the written steps, weights made afresh for every pixel ----------------------

float RefScale(int target, int source) {
    // With one sample on either side the formula below would divide by zero or give scale 0, and
    // RefSample divides by the scale. From 1 to 10 the scale is 10, from 8 to 1 it is 0.125.
    if (source == 1 || target == 1)
        return static_cast<float>(target) / static_cast<float>(source);
    // Counts the gaps between samples, not the samples, so the first and last ones of both sides
    // coincide. From 10 to 4 the scale is 3 / 9, and target sample 3 has its centre at 3 / (1/3) =
    // 9, the last source sample.
    return static_cast<float>(target - 1) / static_cast<float>(source - 1);
}

// Mirrors an index beyond the picture back into it, differently at the two ends: the left mirror
// skips the border sample, the right one repeats it. With size 4, index -1 gives 1, while 4 gives
// 3 and 5 gives 2.
int RefSourceIndex(int j, int size) {
    int n = j;
    if (j < 0)
        n = -j;
    else if (j >= size)
        n = 2 * size - j - 1;
    // One reflection is not enough when the kernel is wider than the source, so the result is
    // clamped too. With size 1, index 3 mirrors to 2 - 3 - 1 = -2 and ends at 0.
    return n < 0 ? 0 : (n >= size ? size - 1 : n);
}

uchar RefClampRound(float sum) {
    if (sum > 255.0f)
        return 255;
    if (sum < 0.0f)
        return 0;
    // nearbyint follows the current rounding mode, by default halves to even: 36.5 becomes 36 and
    // 37.5 becomes 38. Rounding halves up instead would break the box test below.
    return static_cast<uchar>(std::nearbyint(sum));
}

// One output sample along one axis: line(n) gives channel c of source sample n.
template <class TLine>
uchar RefSample(int i, int targetSize, int sourceSize, TFilterFunction k, float support, TLine&& line) {
    // The weights are not divided by their total afterwards. A kernel whose weights do not add up
    // to exactly 1 at some centre therefore changes the brightness slightly, and the tested code
    // has to do the same.
    const float scale = RefScale(targetSize, sourceSize);
    const float center = static_cast<float>(i) / scale;
    float sum = 0.0f;
    if (scale >= 1.0f) {
        // When enlarging, the kernel keeps its width in source samples. The window is rounded
        // outwards and both ends are included, so it may hold samples just outside the support;
        // they get weight 0 and are skipped.
        for (int j = static_cast<int>(std::floor(center - support));
             j <= static_cast<int>(std::ceil(center + support)); ++j) {
            const float w = k(center - static_cast<float>(j));
            if (w != 0.0f)
                sum += w * static_cast<float>(line(RefSourceIndex(j, sourceSize)));
        }
    } else {
        // When shrinking, the kernel is widened by 1 / scale so that it covers the source samples
        // which fall between two target samples. Box from 4 to 2 has scale 1/3, so its half width
        // grows from 0.5 to 1.5.
        const float width = support / scale;
        const float fscale = 1.0f / scale;
        for (int j = static_cast<int>(std::floor(center - width));
             j <= static_cast<int>(std::ceil(center + width)); ++j) {
            // Dividing by fscale makes up for the greater number of samples under the widened
            // kernel. For Box from 4 to 2 at centre 0, samples -1, 0 and 1 weigh 1/3 each,
            // together 1.
            const float w = k((center - static_cast<float>(j)) / fscale) / fscale;
            if (w != 0.0f)
                sum += w * static_cast<float>(line(RefSourceIndex(j, sourceSize)));
        }
    }
    return RefClampRound(sum);
}

// The channel count must fit the source format, 3 for BGR888 and 4 for ARGB32, since it serves as
// the byte step between pixels.
QImage ReferenceStretch(const QImage& source, int dw, int dh, TFilterFunction k, float support,
                        int channels) {
    const int sw = source.width();
    const int sh = source.height();
    // Holds the result of the horizontal pass, dw wide but still sh high, as bytes. Values are
    // thus rounded and clamped once between the passes and again at the end; keeping floats here
    // would give other pixels.
    std::vector<uchar> work(static_cast<std::size_t>(dw * sh * channels));
    for (int r = 0; r < sh; ++r)
        for (int i = 0; i < dw; ++i)
            for (int c = 0; c < channels; ++c)
                work[static_cast<std::size_t>((r * dw + i) * channels + c)] = RefSample(
                    i, dw, sw, k, support, [&](int n) { return source.constScanLine(r)[n * channels + c]; });
    QImage target(dw, dh, source.format());
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
                target.scanLine(y)[x * channels + c] = RefSample(y, dh, sh, k, support, [&](int n) {
                    // In the vertical pass n is a row of the intermediate picture, while the
                    // column x and the channel stay fixed.
                    return work[static_cast<std::size_t>((n * dw + x) * channels + c)];
                });
    return target;
}

// First differing byte, or "" when the pictures agree in size, format and every pixel byte.
std::string Difference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return "size or format differs";
    // Counts pixel bytes only. Scan lines are aligned to 32 bits, so a BGR888 row 7 pixels wide
    // has 21 pixel bytes in a line of 24, and the other three may hold anything.
    const int bytes = actual.width() * (actual.depth() / 8);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < bytes; ++x)
            if (actual.constScanLine(y)[x] != expected.constScanLine(y)[x])
                return "row " + std::to_string(y) + " byte " + std::to_string(x) + ": " +
                       std::to_string(actual.constScanLine(y)[x]) + " instead of " +
                       std::to_string(expected.constScanLine(y)[x]);
    return "";
}

QImage Filled(int width, int height, QImage::Format format, uchar value) {
    QImage image(width, height, format);
    // Gives the padding at the line ends a defined value; the loop below then sets the pixel bytes
    // alone. In ARGB32 the value goes into alpha as well.
    image.fill(0);
    for (int y = 0; y < height; ++y)
        std::fill_n(image.scanLine(y), width * (image.depth() / 8), value);
    return image;
}

} // namespace

// The order matters as well as the contents, because KernelSampleValues picks its filters by their
// position in this table.
TEST(Stretch, FilterTableNamesAndSupportsInOrder) {
    const std::vector<std::pair<QString, float>> expected = {
        {"Box", 0.5f},      {"Triangle", 1.0f}, {"Hermite", 1.0f}, {"Bell", 1.5f},
        {"B-Spline", 2.0f}, {"Lanczos3", 3.0f}, {"Mitchell", 2.0f}};
    const auto& filters = ResampleFilters();
    ASSERT_EQ(filters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(filters[i].Name, expected[i].first) << i;
        EXPECT_EQ(filters[i].Support, expected[i].second) << i;
    }
    EXPECT_EQ(filters[5].Filter, &Lanczos3Filter);
}

// The samples include both sides of zero and the joints between the pieces of the curves. Bell at
// -0.25, for example, is 0.75 - 0.0625 = 0.6875, and B-Spline at -1.5 is 0.5 cubed over 6, written
// here as 0.0625 / 3.
TEST(Stretch, KernelSampleValues) {
    struct TCase {
        int Filter;
        float X;
        double Expected;
    };
    const TCase cases[] = {
        {0, 0.0f, 1.0},        {0, 0.5f, 1.0},         {0, -0.5f, 0.0},        {0, 0.49f, 1.0},
        {1, 0.25f, 0.75},      {1, -0.75f, 0.25},      {2, 0.5f, 0.5},         {2, 0.0f, 1.0},
        {3, 0.0f, 0.75},       {3, 1.0f, 0.125},       {3, -0.25f, 0.6875},    {4, 0.0f, 2.0 / 3.0},
        {4, 1.0f, 1.0 / 6.0},  {4, -1.5f, 0.0625 / 3}, {5, 0.0f, 1.0},         {5, 0.5f, 0.6079271},
        {5, 1.0f, 0.0},        {5, -1.5f, -0.1350949}, {6, 0.0f, 16.0 / 18.0}, {6, 1.0f, 1.0 / 18.0},
        {6, 1.5f, -0.0347222}, {6, -0.5f, 0.5347222},
    };
    // The tolerance leaves room for float arithmetic and for the expected values that are written
    // with only seven decimals.
    for (const TCase& c : cases)
        EXPECT_NEAR(ResampleFilters()[c.Filter].Filter(c.X), c.Expected, 1e-6)
            << ResampleFilters()[c.Filter].Name.toStdString() << " at " << c.X;
}

TEST(Stretch, KernelsVanishAtAndBeyondTheirSupport) {
    for (const TResampleFilter& filter : ResampleFilters()) {
        // Box is left out because its interval is open on the left and closed on the right: at its
        // support of 0.5 it still gives 1, at -0.5 it gives 0. The lines after the loop check
        // that.
        if (filter.Name == QStringLiteral("Box"))
            continue;
        for (const float x :
             {filter.Support, -filter.Support, filter.Support + 0.25f, -filter.Support - 7.0f})
            EXPECT_EQ(filter.Filter(x), 0.0f) << filter.Name.toStdString() << " at " << x;
    }
    EXPECT_EQ(BoxFilter(0.5f), 1.0f);
    EXPECT_EQ(BoxFilter(-0.5f), 0.0f);
    EXPECT_EQ(BoxFilter(0.75f), 0.0f);
}

// At equal size the scale is 1 and each centre falls on a source sample. These four kernels are 1
// at 0 and 0 at the other whole numbers, so the picture comes out unchanged. Bell, B-Spline and
// Mitchell give 0.75, 2/3 and 16/18 at 0 and therefore blur.
TEST(Stretch, InterpolatingFiltersCopyAtTheSameSize) {
    for (const char* name : {"Box", "Triangle", "Hermite", "Lanczos3"}) {
        for (const TResampleFilter& filter : ResampleFilters()) {
            if (filter.Name != QLatin1String(name))
                continue;
            QImage source = Pattern(7, 5, QImage::Format_BGR888);
            const QImage original = source.copy();
            QImage target(7, 5, QImage::Format_BGR888);
            Stretch(source, target, filter.Filter, filter.Support);
            EXPECT_EQ(Difference(target, original), "") << name;
        }
    }
}

TEST(Stretch, MatchesTheWrittenStepsForEveryFilterAndSize) {
    struct TSize {
        int Sw, Sh, Dw, Dh;
    };
    // The two passes pick their branch separately, so 10x3 to 4x8 shrinks across with a widened
    // kernel and enlarges down with a plain one.
    const TSize sizes[] = {
        {9, 7, 4, 3},     // shrinking both ways
        {5, 4, 13, 9},    // enlarging both ways
        {10, 3, 4, 8},    // shrinking across, enlarging down
        {1, 3, 10, 3},    // a single column: scale 10, mirrored indexes beyond the picture
        {6, 1, 6, 5},     // a single row
        {8, 6, 1, 1},     // to one pixel
        {2, 2, 1, 7},     // kernels wider than the source
        {37, 19, 23, 41}, // rows in blocks of eight and a tail, columns past the vector widths
        {29, 11, 61, 5},    {12, 31, 7, 20}, // source rows in a block of sixteen and a tail of fifteen
        {150, 45, 131, 37}, // columns in runs of 64 and a tail, source rows in blocks of 16, 8 and a tail
    };
    for (const TResampleFilter& filter : ResampleFilters()) {
        for (const TSize& s : sizes) {
            QImage source = Pattern(s.Sw, s.Sh, QImage::Format_BGR888);
            const QImage original = source.copy();
            QImage target(s.Dw, s.Dh, QImage::Format_BGR888);
            Stretch(source, target, filter.Filter, filter.Support);
            // Asks for equal bytes, not near ones. Float sums depend on the order of adding, so a
            // faster way that adds the samples in another order can land on the other side of a
            // half and fail here.
            EXPECT_EQ(
                Difference(target, ReferenceStretch(original, s.Dw, s.Dh, filter.Filter, filter.Support, 3)),
                "")
                << filter.Name.toStdString() << " " << s.Sw << "x" << s.Sh << " to " << s.Dw << "x" << s.Dh;
        }
    }
}

// Works out by hand what the reference only computes. For two pixels blue gives (20 + 10 + 20) / 3
// = 16.7, so 17, and (100 + 200 + 200) / 3 = 166.7, so 167. Red is 2 throughout and must stay 2,
// which shows that the weights add up to 1.
TEST(Stretch, BoxReductionsMirrorAtTheBordersAndRoundHalvesToEven) {
    struct TCase {
        int Dw;
        std::vector<int> Expected; // per target pixel: blue, green, red
    };
    // Source pixels s0..s3; blue 10, 20, 100, 200; green 6, 20, 100, 0; red all 2.
    const TCase cases[] = {
        // (s1 + s0 + s1) / 3 and (s2 + s3 + s3) / 3
        {2, {17, 15, 2, 167, 33, 2}},
        // one pixel: (s2 + s1 + s0 + s1) / 4: 37.5 -> 38, 36.5 -> 36
        {1, {38, 36, 2}},
    };
    for (const TCase& c : cases) {
        QImage source(4, 1, QImage::Format_BGR888);
        // BGR888 stores blue, green and red in this order in memory, so each group of three is one
        // pixel, and the expected values are listed the same way.
        const uchar pixels[] = {10, 6, 2, 20, 20, 2, 100, 100, 2, 200, 0, 2};
        std::copy(std::begin(pixels), std::end(pixels), source.scanLine(0));
        QImage target(c.Dw, 1, QImage::Format_BGR888);
        Stretch(source, target, BoxFilter, 0.5f);
        std::vector<int> actual(target.constScanLine(0), target.constScanLine(0) + c.Dw * 3);
        EXPECT_EQ(actual, c.Expected) << c.Dw;
    }
}

TEST(Stretch, EmptySourceIsTooSmallAndBadFiltersAreRefused) {
    for (const QSize size : {QSize(0, 5), QSize(5, 0), QSize(0, 0)}) {
        // A QImage without width or height is a null image, so each of the three sizes reaches
        // Stretch as a source of 0x0.
        QImage source(size, QImage::Format_BGR888);
        QImage target(4, 4, QImage::Format_BGR888);
        try {
            Stretch(source, target, Lanczos3Filter, 3.0f);
            ADD_FAILURE() << "no error for " << size.width() << "x" << size.height();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Source bitmap too small"));
        }
    }
    QImage source = Pattern(3, 3, QImage::Format_BGR888);
    QImage target(4, 4, QImage::Format_BGR888);
    EXPECT_THROW(Stretch(source, target, nullptr, 1.0f), Exception);
    EXPECT_THROW(Stretch(source, target, BoxFilter, -1.0f), Exception);
    // NaN compares false with everything, so a plain check for a support below 0 would let it
    // through.
    EXPECT_THROW(Stretch(source, target, BoxFilter, std::nanf("")), Exception);
    // A support this large would ask for a window of about two billion source samples for a single
    // target sample.
    EXPECT_THROW(Stretch(source, target, BoxFilter, 1e9f), Exception);
    // An empty target is nothing to do.
    QImage empty;
    EXPECT_NO_THROW(Stretch(source, empty, BoxFilter, 0.5f));
    EXPECT_TRUE(empty.isNull());
}

// Foreign kernels may give sums past either end or no number at all; each byte still comes out clamped.
TEST(Stretch, SumsOutsideTheByteRangeClampForBothPixelSizes) {
    struct TKernel {
        const char* Name;
        TFilterFunction Filter;
        int Expected;
    };
    // The lambdas capture nothing, so they convert to plain function pointers. With source bytes
    // of 40, one sample already adds 40000 or -120 to the sum; NaN is neither above 255 nor below
    // 0, so two simple comparisons would not catch it.
    const TKernel kernels[] = {
        {"huge", [](float) { return 1000.0f; }, 255},
        {"negative", [](float) { return -3.0f; }, 0},
        {"no number", [](float) { return std::nanf(""); }, 0},
    };
    for (const TKernel& kernel : kernels) {
        for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_ARGB32}) {
            QImage source = Filled(8, 3, format, 40);
            QImage target(5, 2, format);
            if (format == QImage::Format_ARGB32)
                StretchWithAlpha(source, target, kernel.Filter, 1.0f);
            else
                Stretch(source, target, kernel.Filter, 1.0f);
            EXPECT_EQ(Difference(target, Filled(5, 2, format, uchar(kernel.Expected))), "") << kernel.Name;
        }
    }
}

// The horizontal pass fills the first half of the scale and the vertical pass the second. Row 50
// of 200 gives 50 * 50 / 200 = 12.5, and column 50 of 101 gives 50 + 50 * 50 / 101 = 74.8, so 75.
TEST(Stretch, ReportsProgressEveryFiftyRowsThenColumns) {
    QImage source = Pattern(10, 200, QImage::Format_BGR888);
    QImage target(101, 20, QImage::Format_BGR888);
    std::vector<int> percents;
    Stretch(source, target, TriangleFilter, 1.0f, [&](int percent, bool&) { percents.push_back(percent); });
    // Rows 0, 50, 100, 150 of 200 (12.5 rounds to 12, 37.5 to 38), then columns 0, 50, 100 of 101.
    EXPECT_EQ(percents, (std::vector<int>{0, 12, 25, 38, 50, 75, 100}));
}

TEST(Stretch, StopEndsTheStretchWhereItIs) {
    QImage source = Pattern(60, 60, QImage::Format_BGR888);
    QImage whole(70, 40, QImage::Format_BGR888);
    QImage copy = source.copy();
    Stretch(copy, whole, MitchellFilter, 2.0f);

    // Stopped at the first call: the target keeps its contents.
    QImage first = Filled(70, 40, QImage::Format_BGR888, 77);
    int calls = 0;
    // The first call comes in the horizontal pass, which writes to an intermediate picture, so a
    // stop here must leave the target as it was. The count shows that no further report follows a
    // stop.
    Stretch(source, first, MitchellFilter, 2.0f, [&](int, bool& stop) {
        ++calls;
        stop = true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Difference(first, Filled(70, 40, QImage::Format_BGR888, 77)), "");

    // Stopped after the first column of the vertical pass: only that column is drawn.
    QImage partly = Filled(70, 40, QImage::Format_BGR888, 77);
    // With 60 source rows the horizontal pass reports 0 and 42, both below 50, so stop stays false
    // until the report for column 0 of the vertical pass. That report comes when its column is
    // already drawn.
    Stretch(source, partly, MitchellFilter, 2.0f, [&](int percent, bool& stop) { stop = percent >= 50; });
    EXPECT_EQ(Difference(partly.copy(0, 0, 1, 40), whole.copy(0, 0, 1, 40)), "");
    EXPECT_EQ(Difference(partly.copy(1, 0, 69, 40), Filled(69, 40, QImage::Format_BGR888, 77)), "");
}

// Both pictures are converted in place, the source too. A caller that still needs the alpha of its
// source has to copy it first.
TEST(Stretch, TwentyFourBitStretchDropsAlpha) {
    QImage source = Pattern(6, 6, QImage::Format_ARGB32);
    QImage target(3, 3, QImage::Format_ARGB32);
    Stretch(source, target, TriangleFilter, 1.0f);
    EXPECT_EQ(source.format(), QImage::Format_BGR888);
    EXPECT_EQ(target.format(), QImage::Format_BGR888);
}

TEST(Stretch, FourChannelStretchKeepsAlpha) {
    // The second size has source rows in a block of sixteen and a tail of three.
    for (const QSize from : {QSize(9, 6), QSize(37, 19)})
        for (const TResampleFilter& filter : ResampleFilters()) {
            QImage source = Pattern(from.width(), from.height(), QImage::Format_ARGB32);
            const QImage original = source.copy();
            // The first size shrinks across and enlarges down, 9x6 to 5x11; the second is 37x19 to
            // 23x41. The source height serves to tell them apart.
            const QSize to = from.height() == 6 ? QSize(5, 11) : QSize(23, 41);
            QImage target(to, QImage::Format_ARGB32);
            StretchWithAlpha(source, target, filter.Filter, filter.Support);
            EXPECT_EQ(target.format(), QImage::Format_ARGB32);
            EXPECT_EQ(Difference(target, ReferenceStretch(original, to.width(), to.height(), filter.Filter,
                                                          filter.Support, 4)),
                      "")
                << filter.Name.toStdString() << " from " << from.width() << "x" << from.height();
        }
    // Enlarged linearly, a half-transparent picture stays half transparent; a 24-bit target becomes 32-bit.
    QImage source = Filled(4, 4, QImage::Format_ARGB32, 128);
    QImage target(7, 10, QImage::Format_BGR888);
    // When enlarging, the triangle weights around any centre add up to 1. From 4 to 7 the scale is
    // 2, so a centre of 0.5 takes half of each neighbour, and 128 stays 128.
    StretchWithAlpha(source, target, TriangleFilter, 1.0f);
    // Has to stop the test on failure: in a format without alpha each pixel would read as 255, and
    // the loop would report 70 misleading errors.
    ASSERT_EQ(target.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(qAlpha(target.pixel(x, y)), 128) << x << "," << y;
}
