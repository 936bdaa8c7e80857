// The preview pane showing photos one after another: from the list handed to the viewer to the paint of
// the fitted picture, against the bare work (read the file, decode at the same quarter scale, draw it
// smoothly fitted into a picture of the pane's size).

#include "../BenchPhotoFiles.h"
#include "BenchBareShow.h"
#include "uDBForm.h"
#include "uFileAssociations.h"
#include "uImageViewer.h"
#include "uImageViewerControl.h"
#include "uImageViewerThread.h"
#include "uMediaItem.h"
#include "uTranslate.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int PaneWidth = 800;
constexpr int PaneHeight = 600;
constexpr int PictureCount = 20;

class TBenchHost : public TDBForm {
public:
    TBenchHost() { resize(PaneWidth, PaneHeight); }
    QString GetFormID() const override { return QStringLiteral("BenchHost"); }
};

struct TPhotos {
    QTemporaryDir Folder;
    QStringList Files;
    // The list of names is complete before the workers start, so they only index it and no append
    // can move its storage under them.
    TPhotos() {
        QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
        for (int i = 0; i < PictureCount; ++i)
            Files.append(Folder.filePath(QStringLiteral("photo%1.jpg").arg(i)));
        BenchPhotoFiles::RunOnAllProcessors(PictureCount,
                                            [&](int i) { BenchPhotoFiles::WritePicture(base, i, Files[i]); });
    }
};

// Returns true as soon as the condition holds, without touching the event queue if it already
// does, and false after 60 seconds. Events are pumped between checks on the calling thread, and
// the pump returns once the queue is empty, so this polls rather than sleeps.
bool WaitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Gives the seconds from building the one-item list to the end of the paint, or -1 on a timeout, a
// message text in the control or a null bitmap.
double ShowInPreview(TImageViewer& viewer, TBenchHost& host, const QString& file) {
    const auto start = std::chrono::steady_clock::now();
    auto items = std::make_unique<TMediaItemCollection>();
    items->AddFile(file).Selected = true;
    items->SetCurrentIndex(0);
    viewer.LoadFiles(std::move(items));
    TImageViewerControl& control = *viewer.Control();
    // The file name is compared too, because an idle control may still hold the previous picture.
    if (!WaitUntil([&] { return !control.Loading() && control.Item().FileName == file; }) ||
        !control.Text().isEmpty() || control.GetDisplayBitmap().isNull())
        return -1;
    // Unlike update(), repaint() paints before it returns, which keeps the painting inside the
    // measured time.
    control.repaint();
    benchmark::DoNotOptimize(host.isVisible());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PreviewAgainstBareShow(benchmark::State& state) {
    // Static, so the photos are written once even when the library calls this function again to
    // settle the iteration count.
    static const TPhotos photos;
    TBenchHost host;
    host.show();
    const std::shared_ptr<TImageViewer> viewer = TImageViewer::Create();
    viewer->AttachTo(&host, &host, 0, 0);
    viewer->ResizeTo(PaneWidth, PaneHeight);
    // One decompressor serves the bare runs, so its creation is not part of their time.
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    std::vector<double> preview, bare;
    for (auto _ : state) {
        double total = 0;
        for (const QString& file : photos.Files) {
            const double shown = ShowInPreview(*viewer, host, file);
            // At full size, a quarter of 4000 x 3000 is 1000 x 750, which still covers the 800 x
            // 600 pane; an eighth, 500 x 375, would not.
            const double plain = BareShow(handle.get(), file, {1, 4}, QSize(PaneWidth, PaneHeight));
            if (shown < 0 || plain < 0) {
                state.SkipWithError("a picture did not show");
                return;
            }
            preview.push_back(shown);
            bare.push_back(plain);
            total += shown;
        }
        // Only the preview's seconds are reported; the bare runs in the same loop stay out. An
        // iteration covers 20 pictures, so 10 ms each reports 200 ms, while the counters hold
        // medians per picture.
        state.SetIterationTime(total);
    }
    const double previewMedian = Median(preview), bareMedian = Median(bare);
    std::printf("preview median %.2f ms, bare median %.2f ms, ratio %.2f (goal <= 1.5)\n",
                previewMedian * 1000, bareMedian * 1000, bareMedian > 0 ? previewMedian / bareMedian : 0);
    state.counters["preview_ms"] = previewMedian * 1000;
    state.counters["bare_ms"] = bareMedian * 1000;
    state.counters["ratio"] = bareMedian > 0 ? previewMedian / bareMedian : 0;
    viewer->SetText(QString());
    // Waits here, while the viewer and its host still exist, for the loading threads to end.
    WaitUntil([] { return TImageViewerThread::LiveCount() == 0; });
}

} // namespace

BENCHMARK(PreviewAgainstBareShow)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this must come first; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetLanguageLoader(TLanguageLoader());
    SetFileAssociations(TFileAssociations::SharedInstance());
    RegisterBasicPictureFormats();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
