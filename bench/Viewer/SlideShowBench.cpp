// The slide show. (a) 20 different 4000 x 3000 photos, each prepared on demand (every step changes
// direction, so none was prepared ahead; the viewer's position is set before it): from the step to the
// first fade step painted, against the bare work (read the file, decode it at half, draw it smoothly
// fitted into a 1920 x 1080 picture). (b) One fade step, the row blend and its paint, against QPainter
// drawing the outgoing frame and then the incoming one at opacity a / 255 into a picture of the same
// size. Run the Release bench offscreen with a 1920 x 1080 screen (see ViewerWindowBench.cpp).

#include "../BenchPhotoFiles.h"
#include "BenchBareShow.h"
#include "uDBForm.h"
#include "uFormInterfaces.h"
#include "uMediaItem.h"
#include "uSlideShowBlend.h"
#include "uSlideShowWindow.h"
#include "uThreadBridge.h"
#include "uViewerUnits.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int PhotoCount = 20;

// The list and position the show walks, as the viewer keeps them.
class TBenchViewer : public TDBForm, public IViewerForm {
public:
    QString GetFormID() const override { return QStringLiteral("BenchViewer"); }
    bool PauseShow() override { return true; }
    bool GetIsSlideShowNow() override { return true; }
    bool GetIsFullScreenNow() override { return false; }
    int GetImagesCount() override { return Items.Count(); }
    int GetCurrentIndex() override { return Index; }
    void SetCurrentIndex(int value) override { Index = value; }
    TMediaItem* GetImageByIndex(int index) override {
        return index >= 0 && index < Items.Count() ? &Items.Items(index) : nullptr;
    }
    QImage GetCurrentImage() override { return {}; }
    TMediaItemCollection Items;
    int Index = 0;
};

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1920, 1080);
}

std::shared_ptr<IViewerForm> BenchViewer() {
    static const bool registered = [] {
        FormInterfaces().RegisterFormInterface<IViewerForm, TBenchViewer>();
        RegisterShowWindows(FormInterfaces());
        return true;
    }();
    (void)registered;
    return ViewerForm();
}

void SlideShowStepAgainstBareShow(benchmark::State& state) {
    QTemporaryDir folder;
    const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QStringList files;
    for (int i = 0; i < PhotoCount; ++i)
        files << folder.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar(u'0')));
    BenchPhotoFiles::RunOnAllProcessors(PhotoCount,
                                        [&](int i) { BenchPhotoFiles::WritePicture(base, i, files[i]); });
    std::shared_ptr<IViewerForm> viewerRef = BenchViewer();
    auto& viewer = *dynamic_cast<TBenchViewer*>(viewerRef.get());
    viewer.Items.Clear();
    for (const QString& file : files)
        viewer.Items.AddFile(file);
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    std::vector<double> steps, bare;
    for (auto _ : state) {
        viewer.Index = 0;
        std::shared_ptr<ISlideShowForm> form = SlideShowForm();
        auto& show = *dynamic_cast<TDirectShowForm*>(form.get());
        form->Start();
        form->Pause();
        double total = 0;
        for (int step = 0; step < PhotoCount; ++step) {
            // Forward the show goes backward, and back: the picture is never the one prepared ahead.
            const bool backward = !show.Backward();
            viewer.Index = backward ? (step + 1) % PhotoCount : (step + PhotoCount - 1) % PhotoCount;
            const int frames = show.FramesTaken();
            QElapsedTimer timer;
            timer.start();
            backward ? form->Previous() : form->Next();
            if (!WaitFor([&] { return show.FramesTaken() > frames; })) {
                state.SkipWithError("a frame did not arrive");
                break;
            }
            show.repaint();
            const double seconds = timer.nsecsElapsed() / 1e9;
            steps.push_back(seconds);
            total += seconds;
            WaitFor([&] { return !show.FadeTimer().isActive(); });
            bare.push_back(BareShow(handle.get(), files[step], {1, 2}, ScreenSize()));
        }
        state.SetIterationTime(total);
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WaitFor([] { return TDirectXSlideShowCreatorManager::LiveCount() == 0; });
    }
    QPointer<TDBForm> viewerForm = &viewer;
    viewerRef.reset();
    delete viewerForm.data();
    const double step = Median(steps), plain = Median(bare);
    std::printf("slide show step median %.2f ms, bare median %.2f ms, ratio %.2f (goal <= 1.5)\n",
                step * 1000, plain * 1000, plain > 0 ? step / plain : 0);
    state.counters["step_ms"] = step * 1000;
    state.counters["bare_ms"] = plain * 1000;
    state.counters["ratio"] = plain > 0 ? step / plain : 0;
}

void FadeStepAgainstPainterOpacity(benchmark::State& state) {
    const QSize size = ScreenSize();
    QImage outgoing(size, QImage::Format_RGB32);
    QImage incoming(size, QImage::Format_RGB32);
    outgoing.fill(QColor(200, 40, 10));
    incoming.fill(QColor(10, 90, 220));
    QImage display;
    QImage screen(size, QImage::Format_RGB32);
    std::vector<double> blend, painter;
    uint8_t alpha = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SlideShowBlend::Blend(outgoing, incoming, alpha, display);
        {
            QPainter paint(&screen);
            paint.drawImage(0, 0, display);
        }
        const double ours = timer.nsecsElapsed() / 1e9;
        blend.push_back(ours);
        timer.restart();
        {
            QPainter paint(&screen);
            paint.drawImage(0, 0, outgoing);
            paint.setOpacity(alpha / 255.0);
            paint.drawImage(0, 0, incoming);
        }
        painter.push_back(timer.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(screen.constBits());
        state.SetIterationTime(ours);
        alpha = uint8_t(alpha % 254 + 1);
    }
    const double ours = Median(blend), theirs = Median(painter);
    std::printf("fade step median %.2f ms, QPainter opacity median %.2f ms, ratio %.2f (goal <= 1.5)\n",
                ours * 1000, theirs * 1000, theirs > 0 ? ours / theirs : 0);
    state.counters["fade_ms"] = ours * 1000;
    state.counters["painter_ms"] = theirs * 1000;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

} // namespace

BENCHMARK(SlideShowStepAgainstBareShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FadeStepAgainstPainterOpacity)->UseManualTime()->Unit(benchmark::kMillisecond);
