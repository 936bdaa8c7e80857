// The area-averaging pixel routines against Qt's smooth scaling of the same 24-bit photo-like picture:
// a 6000 x 4000 photo turned into an 800 x 1200 frame (Qt: scaled, then transformed by 90 degrees) and
// shrunk to a 256 x 171 preview. Each iteration times both; the counter "ratio" is ours divided by Qt's.
// Goal: at most 0.3 each. Sizes divide by LUMORIA_BENCH_SCALE_DOWN (1 by default). Run pinned to one
// core (taskset -c 0), in Release.
#include "../BenchPictures.h"
#include "Zarvik.Graphics.Utils.h"

#include <QImage>
#include <QTransform>

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

namespace {

QImage& Photo() {
    static QImage photo = PhotoLike(6000 / ScaleDown(), 4000 / ScaleDown());
    return photo;
}

void AgainstQt(benchmark::State& state, const std::function<void(QImage&)>& ours,
               const std::function<QImage(const QImage&)>& qt) {
    using TClock = std::chrono::steady_clock;
    Photo(); // made once, outside the timing
    double oursTotal = 0, qtTotal = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        QImage target;
        ours(target);
        const auto middle = TClock::now();
        const QImage theirs = qt(Photo());
        const auto end = TClock::now();
        benchmark::DoNotOptimize(target.constBits());
        benchmark::DoNotOptimize(theirs.constBits());
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        oursTotal += oursSeconds;
        qtTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    state.counters["qt_ms"] = benchmark::Counter(qtTotal * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(qtTotal > 0 ? oursTotal / qtTotal : 0);
}

void DrawRotatedImage90_6000x4000_to_800x1200(benchmark::State& state) {
    const int width = 1200 / ScaleDown(), height = 800 / ScaleDown(); // along the photo's own axes
    AgainstQt(
        state, [&](QImage& target) { Zarvik::DrawRotatedImage90(0, 0, width, height, Photo(), target, 0); },
        [&](const QImage& photo) {
            return photo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .transformed(QTransform().rotate(90));
        });
}

void StretchRect24To32_6000x4000_to_256x171(benchmark::State& state) {
    const int width = std::max(256 / ScaleDown(), 1), height = std::max(171 / ScaleDown(), 1);
    AgainstQt(
        state,
        [&](QImage& target) {
            Zarvik::StretchRect24To32(0, 0, width, height, Photo().rect(), Photo(), target, 255);
        },
        [&](const QImage& photo) {
            return photo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
}

} // namespace

BENCHMARK(DrawRotatedImage90_6000x4000_to_800x1200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StretchRect24To32_6000x4000_to_256x171)->UseManualTime()->Unit(benchmark::kMillisecond);
