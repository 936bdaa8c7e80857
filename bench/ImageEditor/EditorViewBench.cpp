// The editor's view rebuilt after a scroll step of a 6000 x 4000 photo-like picture into a 1600 x 1000
// view, at zoom 1.0 and fitted, against Qt's unsmoothed QPainter::drawImage of the same rectangles into a
// same-sized 24-bit image (both clear the view first, as the editor does). Each iteration times both;
// "ratio" = ours / Qt's median. Goal: at most 1.5. Sizes divide by LUMORIA_BENCH_SCALE_DOWN. Run pinned
// to one core (taskset -c 0), in Release.
#include "../BenchPictures.h"
#include "uEditorViewBuffer.h"
#include "uEditorViewGeometry.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

QImage& Picture() {
    static QImage picture =
        PhotoLike(6000 / ScaleDown(), 4000 / ScaleDown()).convertToFormat(QImage::Format_BGR888);
    return picture;
}

QSize ViewSize() {
    return QSize(1600 / ScaleDown(), 1000 / ScaleDown());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The placement of the next scroll step: zoomed at 1.0 the view moves 37 pixels right and 23 down each
// time (wrapping), fitted it shows the whole picture.
TViewPlacement NextPlacement(bool fitted, int step) {
    QImage& picture = Picture();
    const QSize view = ViewSize();
    TViewPlacement placement;
    if (fitted) {
        placement.Target = FitDisplayRect(picture.size(), view);
        placement.Source = picture.rect();
        return placement;
    }
    const int horizontal = (step * 37) % std::max(1, picture.width() - view.width());
    const int vertical = (step * 23) % std::max(1, picture.height() - view.height());
    placement.Target = QRect(QPoint(0, 0), view);
    placement.Source = ZoomSourceRect(horizontal, vertical, placement.Target, 1.0);
    return placement;
}

void ViewAgainstDrawImage(benchmark::State& state, bool fitted) {
    QImage& picture = Picture();
    QImage ours(ViewSize(), QImage::Format_BGR888);
    QImage theirs(ViewSize(), QImage::Format_BGR888);
    const double zoom = fitted ? EffectiveZoom(false, 1.0, picture.size(), ViewSize()) : 1.0;
    std::vector<double> oursTimes, theirTimes;
    int step = 0;
    for (auto _ : state) {
        const TViewPlacement placement = NextPlacement(fitted, ++step);
        const auto start = TClock::now();
        DrawPictureIntoView(ours, picture, placement, zoom, true);
        benchmark::DoNotOptimize(ours.constBits());
        const auto middle = TClock::now();
        theirs.fill(Qt::black);
        {
            QPainter painter(&theirs);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(placement.Target, picture, placement.Source);
        }
        benchmark::DoNotOptimize(theirs.constBits());
        const auto end = TClock::now();
        oursTimes.push_back(Seconds(start, middle));
        theirTimes.push_back(Seconds(middle, end));
        state.SetIterationTime(oursTimes.back());
    }
    const double oursMedian = Median(oursTimes), theirMedian = Median(theirTimes);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qt_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
}

} // namespace

BENCHMARK_CAPTURE(ViewAgainstDrawImage, ScrollAtZoom1, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewAgainstDrawImage, ScrollFitted, true)->UseManualTime()->Unit(benchmark::kMillisecond);
