// The thumbnail path of a photo (decode scale for the box, AssignJpeg, DoResize) against Qt's JPEG reader
// asked for the same size, on the same bytes of a 6000 x 4000 photo-like JPEG. Each iteration times both;
// the counter "ratio" is ours divided by Qt's, with the goal at most 1.0. Sizes divide by
// LUMORIA_BENCH_SCALE_DOWN (1 by default). Run pinned to one core (taskset -c 0), in Release.
#include "../BenchPictures.h"
#include "uBitmap.h"
#include "uBitmapResample.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uPixelFormat.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {

// Smooth gradients and a little noise, encoded at the quality cameras use.
QByteArray PhotoLikeJpeg(int width, int height) {
    const QImage picture = PhotoLike(width, height);
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(92);
    jpeg.Assign(TBitmap(picture));
    return jpeg.Bytes();
}

void ThumbnailAgainstQt(benchmark::State& state) {
    const int divisor = ScaleDown();
    const QByteArray bytes = PhotoLikeJpeg(6000 / divisor, 4000 / divisor);
    const int box = 256 / divisor, width = 256 / divisor, height = 171 / divisor;
    using TClock = std::chrono::steady_clock;
    double ours = 0, qt = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        TJPEGImage jpeg(bytes);
        JPEGScale(jpeg, box, box);
        QImage decoded;
        AssignJpeg(decoded, jpeg);
        QImage thumbnail = NewBitmap(TPixelFormat::pf24bit, width, height);
        DoResize(width, height, decoded, thumbnail);
        const auto middle = TClock::now();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpg");
        reader.setScaledSize(QSize(width, height));
        const QImage scaled = reader.read();
        const auto end = TClock::now();
        if (thumbnail.size() != QSize(width, height) || scaled.size() != QSize(width, height)) {
            state.SkipWithError("a thumbnail came out at the wrong size");
            break;
        }
        benchmark::DoNotOptimize(thumbnail.constBits());
        benchmark::DoNotOptimize(scaled.constBits());
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        qt += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    if (state.iterations() == 0)
        return;
    state.counters["qt_ms"] = benchmark::Counter(qt * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(qt > 0 ? ours / qt : 0);
}

} // namespace

BENCHMARK(ThumbnailAgainstQt)
    ->Name("Thumbnail_6000x4000_to_256x171")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
