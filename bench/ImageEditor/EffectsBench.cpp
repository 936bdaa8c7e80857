// The editor's heaviest pixel routines against OpenCV doing the same work on the same 24-bit photo-like
// 4000 x 3000 picture: the matrix filter (3 x 3 and 5 x 5 presets) against cv::filter2D with the same
// weights, the rotation by 30 degrees against cv::warpAffine (nearest, same output size; Qt's
// QImage::transformed beside it), the quarter turn against cv::rotate, the Gaussian blur at radii 1, 3
// and 10 against cv::GaussianBlur (same sigma), the colour tool's adjustment of its preview (a slider
// move, on the GUI thread) against cv::LUT with the same tables. Each iteration times both; the counters
// give the medians and "ratio" = ours / OpenCV's median. Goals: at most 3 for the filters, 1.2 for the
// rotations, 4 for the three blurs together, 1.5 for the colour adjustment. Sizes divide by
// LUMORIA_BENCH_SCALE_DOWN. Run pinned to one core (taskset -c 0), in Release; OpenCV runs on one thread.
#include "../BenchPictures.h"
#include "Effects.h"
#include "EffectsFilters.h"
#include "EffectsGeometry.h"
#include "GBlur2.h"
#include "uMath.h"

#include <QImage>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

QImage& Picture() {
    static QImage picture = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    return picture;
}

cv::Mat MatOf(QImage& picture) {
    return cv::Mat(picture.height(), picture.width(), CV_8UC3, picture.bits(), picture.bytesPerLine());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Times ours and theirs in every iteration and reports both medians and their ratio; `besides` (may be
// empty) is a third party printed beside them.
template <typename TOurs, typename TTheirs, typename TBesides>
void Compare(benchmark::State& state, TOurs ours, TTheirs theirs, TBesides besides) {
    cv::setNumThreads(1);
    std::vector<double> oursTimes, theirTimes, besideTimes;
    for (auto _ : state) {
        const auto start = TClock::now();
        ours();
        const auto middle = TClock::now();
        theirs();
        const auto end = TClock::now();
        const bool hasBesides = besides();
        const auto last = TClock::now();
        oursTimes.push_back(Seconds(start, middle));
        theirTimes.push_back(Seconds(middle, end));
        if (hasBesides)
            besideTimes.push_back(Seconds(end, last));
        state.SetIterationTime(oursTimes.back());
    }
    const double oursMedian = Median(oursTimes), theirMedian = Median(theirTimes);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["opencv_ms"] = theirMedian * 1000;
    if (!besideTimes.empty())
        state.counters["qt_ms"] = Median(besideTimes) * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
}

void MatrixAgainstFilter2D(benchmark::State& state, int preset) {
    QImage& source = Picture();
    QImage dest = NewBitmap(TPixelFormat::pf24bit, source.width(), source.height());
    TMatrix5x5 matrix;
    LoadMatrixPreset(preset, matrix);
    const Zarvik::PARGBArray from = Zarvik::ScanLines24(source), to = Zarvik::ScanLines24(dest);
    cv::Mat kernel(5, 5, CV_32F);
    for (int i = 0; i < 25; ++i)
        kernel.at<float>(i / 5, i % 5) = float(matrix.Weights[i]) / float(matrix.Divisor);
    cv::Mat input = MatOf(source), output;
    Compare(
        state,
        [&] {
            MatrixFilter(0, 100, from, to, source.width() - 1, source.height() - 1, matrix);
            benchmark::DoNotOptimize(dest.constBits());
        },
        [&] {
            cv::filter2D(input, output, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(output.data);
        },
        [] { return false; });
}

void RotateAgainstWarpAffine(benchmark::State& state) {
    QImage& source = Picture();
    QImage dest;
    const double angle = 30;
    RotateImage(source, dest, 0, angle); // the output size both produce
    const double a = angle * std::numbers::pi / 180;
    // Destination to source about the turned bounding box, as ours maps it.
    const double minX = std::min({0.0, source.width() * std::cos(a), -source.height() * std::sin(a),
                                  source.width() * std::cos(a) - source.height() * std::sin(a)});
    cv::Mat turn =
        (cv::Mat_<double>(2, 3) << std::cos(a), -std::sin(a), -std::round(minX), std::sin(a), std::cos(a), 0);
    cv::Mat input = MatOf(source), output;
    const cv::Size size(dest.width(), dest.height());
    Compare(
        state,
        [&] {
            RotateImage(source, dest, 0, angle);
            benchmark::DoNotOptimize(dest.constBits());
        },
        [&] {
            cv::warpAffine(input, output, turn, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT);
            benchmark::DoNotOptimize(output.data);
        },
        [&] {
            QImage turned = source.transformed(QTransform().rotate(angle), Qt::FastTransformation);
            benchmark::DoNotOptimize(turned.constBits());
            return true;
        });
}

void QuarterTurnAgainstRotate(benchmark::State& state) {
    QImage& source = Picture();
    QImage dest;
    cv::Mat input = MatOf(source), output;
    Compare(
        state,
        [&] {
            RotateCopy90(source, dest);
            benchmark::DoNotOptimize(dest.constBits());
        },
        [&] {
            cv::rotate(input, output, cv::ROTATE_90_CLOCKWISE);
            benchmark::DoNotOptimize(output.data);
        },
        [] { return false; });
}

// A slider move of the colour tool once the picture is measured: ColorAdjust from the picture into its
// preview. The tables come out of ColorAdjust itself, run over a 256-pixel ramp with the same pivot.
void ColorAdjustAgainstLut(benchmark::State& state) {
    QImage& source = Picture();
    QImage preview = source.copy();
    const Zarvik::PARGBArray from = Zarvik::ScanLines24(source), to = Zarvik::ScanLines24(preview);
    const double contrast = 25;
    const int brightness = 20, red = 10, green = -15, blue = 5;
    int64_t sum = -1;
    ColorAdjust(from, to, source.width(), source.height(), contrast, sum, brightness, red, green, blue);
    const int64_t pivot = RoundRatio(sum, int64_t(source.width()) * source.height());
    QImage ramp(256, 1, QImage::Format_BGR888), tables(256, 1, QImage::Format_BGR888);
    for (int i = 0; i < 256; ++i)
        ramp.setPixel(i, 0, qRgb(i, i, i));
    int64_t rampSum = pivot * 256;
    ColorAdjust(Zarvik::ScanLines24(ramp), Zarvik::ScanLines24(tables), 256, 1, contrast, rampSum, brightness,
                red, green, blue);
    cv::Mat lut(1, 256, CV_8UC3, tables.bits());
    cv::Mat input = MatOf(source), output;
    Compare(
        state,
        [&] {
            ColorAdjust(from, to, source.width(), source.height(), contrast, sum, brightness, red, green,
                        blue);
            benchmark::DoNotOptimize(preview.constBits());
        },
        [&] {
            cv::LUT(input, lut, output);
            benchmark::DoNotOptimize(output.data);
        },
        [] { return false; });
    if (std::memcmp(output.data, preview.constBits(), size_t(preview.width()) * 3) != 0)
        state.SkipWithError("the tables differ from the adjustment");
}

// GBlurDefault (double sums of single weights, the kernel trimmed at 1/510) against cv::GaussianBlur
// with the same sigma and a replicated border; a radius of 0 runs the three radii 1, 3 and 10 in turn,
// whose ratio has the goal 4.
void GaussianAgainstGaussianBlur(benchmark::State& state, double radius) {
    QImage& source = Picture();
    QImage work = source.copy();
    const std::vector<double> radii =
        radius > 0 ? std::vector<double>{radius} : std::vector<double>{1, 3, 10};
    cv::Mat input = MatOf(source), output;
    Compare(
        state,
        [&] {
            for (double r : radii) {
                std::memcpy(work.bits(), source.constBits(), size_t(source.sizeInBytes()));
                GBlurDefault(work, r);
            }
            benchmark::DoNotOptimize(work.constBits());
        },
        [&] {
            for (double r : radii)
                cv::GaussianBlur(input, output, cv::Size(0, 0), r, r, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(output.data);
        },
        [] { return false; });
}

} // namespace

BENCHMARK_CAPTURE(GaussianAgainstGaussianBlur, Radius1, 1.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GaussianAgainstGaussianBlur, Radius3, 3.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GaussianAgainstGaussianBlur, Radius10, 10.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GaussianAgainstGaussianBlur, AllThree, 0.0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MatrixAgainstFilter2D, Sharpen3x3, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MatrixAgainstFilter2D, BlurMore5x5, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RotateAgainstWarpAffine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuarterTurnAgainstRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ColorAdjustAgainstLut)->UseManualTime()->Unit(benchmark::kMillisecond);
