// Our resampling against Qt's smooth scaling of the same 24-bit photo-like picture (smooth gradients and
// noise): one case per method DoResize picks, then the editor's methods and the filtered stretch, also
// with a progress callback as the editor runs it. Each iteration times both; the counter "ratio" is ours
// divided by Qt's. Sizes divide by LUMORIA_BENCH_SCALE_DOWN (1 by default). Run in Release twice: pinned
// to one core (taskset -c 0), where both sides run on one thread, and free, where both use every core.
// Goals: on one core at most 1.0 for the thumbnail reduction and 1.5 for the others; on all cores at most
// 0.5 each. "cpu_ratio" compares the processor time of all threads, which a loaded machine disturbs less.
#include "../BenchPictures.h"
#include "../BenchTiming.h"
#include "uBitmapResample.h"
#include "uPixelFormat.h"
#include "uStretch.h"

#include <QImage>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>

namespace {

// One picture per size, made once; never shared, so resizing never copies it.
QImage& Picture(int width, int height) {
    static std::map<std::pair<int, int>, QImage> pictures;
    QImage& picture = pictures[{width, height}];
    if (picture.isNull())
        picture = PhotoLike(width, height);
    return picture;
}

using BenchTiming::ProcessCpuSeconds;

using TResize = void (*)(int width, int height, QImage& source, QImage& dest);

void ResizeAgainstQtBy(benchmark::State& state, TResize resize, int sourceWidth, int sourceHeight, int width,
                       int height) {
    const int divisor = ScaleDown();
    QImage& source = Picture(sourceWidth / divisor, sourceHeight / divisor);
    width /= divisor;
    height /= divisor;
    using TClock = std::chrono::steady_clock;
    double ours = 0, qt = 0, oursCpu = 0, qtCpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = TClock::now();
        QImage dest;
        resize(width, height, source, dest);
        const auto middle = TClock::now();
        const double cpuMiddle = ProcessCpuSeconds();
        QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto end = TClock::now();
        const double cpuEnd = ProcessCpuSeconds();
        benchmark::DoNotOptimize(dest.constBits());
        benchmark::DoNotOptimize(scaled.constBits());
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        qt += std::chrono::duration<double>(end - middle).count();
        oursCpu += cpuMiddle - cpuStart;
        qtCpu += cpuEnd - cpuMiddle;
        state.SetIterationTime(oursSeconds);
    }
    state.counters["qt_ms"] = benchmark::Counter(qt * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(qt > 0 ? ours / qt : 0);
    // The processor time of all threads: what the work costs whatever else the machine runs.
    state.counters["cpu_ms"] = benchmark::Counter(oursCpu * 1000 / state.iterations());
    state.counters["cpu_ratio"] = benchmark::Counter(qtCpu > 0 ? oursCpu / qtCpu : 0);
}

void ResizeAgainstQt(benchmark::State& state, int sourceWidth, int sourceHeight, int width, int height) {
    ResizeAgainstQtBy(state, DoResize, sourceWidth, sourceHeight, width, height);
}

void Interpolate(int width, int height, QImage& source, QImage& dest) {
    StretchInterpolateProgress(0, 0, width, height, source.rect(), source, dest);
}
void Bilinear(int width, int height, QImage& source, QImage& dest) {
    StretchBilinear(width, height, source, dest);
}
void Base(int width, int height, QImage& source, QImage& dest) {
    BaseResize(width, height, source, dest);
}
void Sharp(int width, int height, QImage& source, QImage& dest) {
    SharpResize(width, height, source, dest);
}
void Lanczos3(int width, int height, QImage& source, QImage& dest) {
    dest = QImage(width, height, QImage::Format_BGR888);
    Stretch(source, dest, Lanczos3Filter, 3.0f);
}

// As the image editor's resize runs it: with a progress callback (which here never stops).
void Lanczos3Progress(int width, int height, QImage& source, QImage& dest) {
    dest = QImage(width, height, QImage::Format_BGR888);
    int reports = 0;
    Stretch(source, dest, Lanczos3Filter, 3.0f, [&reports](int, bool&) { ++reports; });
    benchmark::DoNotOptimize(reports);
}

} // namespace

BENCHMARK_CAPTURE(ResizeAgainstQt, QuickReduce_6000x4000_to_240x160, 6000, 4000, 240, 160)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQt, StretchBilinear_6000x4000_to_3000x2000, 6000, 4000, 3000, 2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQt, SmoothResize_6000x4000_to_1800x1200, 6000, 4000, 1800, 1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQt, StretchInterpolate_1500x1000_to_3000x2000, 1500, 1000, 3000, 2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, StretchInterpolateProgress_1500x1000_to_3000x2000, Interpolate, 1500,
                  1000, 3000, 2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, StretchBilinear_1500x1000_to_3000x2000, Bilinear, 1500, 1000, 3000, 2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, BaseResize_6000x4000_to_1800x1200, Base, 6000, 4000, 1800, 1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, SharpResize_6000x4000_to_1800x1200, Sharp, 6000, 4000, 1800, 1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, StretchLanczos3_3000x2000_to_1800x1200, Lanczos3, 3000, 2000, 1800, 1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResizeAgainstQtBy, StretchLanczos3Progress_3000x2000_to_1800x1200, Lanczos3Progress, 3000,
                  2000, 1800, 1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
