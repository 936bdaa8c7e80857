// The viewer window. (a) Stepping backward through 4000 x 3000 photos (the preload loads the next one,
// so it never serves a backward step): from the step to the paint of the fitted picture, against the
// bare work (read the file, decode it at the viewer's scale, half for a 1920 x 1080 screen, and draw
// it smoothly fitted into a 1920 x 1080 picture); stepping forward is printed beside it. (b) Opening
// one file of a folder of 10,000 small JPEGs with records until the folder's list is in the window,
// against a QDir listing and one bare select of the folder's records by FolderCRC with every column read.
// (c) The process's resident memory before a window opens, while it shows an 8000 x 6000 photo at 100 %
// and after it closed. Run
// the Release bench offscreen with a 1920 x 1080 screen: QT_QPA_PLATFORM=offscreen:configfile=<json with
// {"screens": [{"x": 0, "y": 0, "width": 1920, "height": 1080}]}>, face detection is off.

#include "../BenchBareRows.h"
#include "../BenchCollection.h"
#include "../BenchPhotoFiles.h"
#include "BenchBareShow.h"
#include "SlideShow.h"
#include "UnitViewerThread.h"
#include "uDBFiles.h"
#include "uMediaItem.h"
#include "uThreadBridge.h"
#include "uViewerPicture.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PhotoCount = 20;

// The window gone, its threads ended and freed.
void CloseWindow(QPointer<TViewer>& viewer) {
    delete viewer.data();
    WaitFor([] { return TViewerThread::LiveCount() == 0; });
    QDeadlineTimer settle(500);
    while (!settle.hasExpired())
        ProcessMessagesAndSync();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1920, 1080);
}

// A collection and settings of the bench's own, face detection off.
struct TViewerBenchSetup {
    BenchCollection::TBenchCollection Collection{QString(), 0};
    TViewerBenchSetup() {
        AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), false);
        std::shared_ptr<IDBContext> context;
        Collection.Context.reset();
        RemoveConnectionsForFile(Collection.File, true);
        DBManagerInstance().SetDataBase(Collection.File, context);
    }
};

TViewer* OpenWindow() {
    TViewer* viewer = CreateForm<TViewer>();
    viewer->resize(ScreenSize());
    viewer->show();
    return viewer;
}

bool Shown(TViewer& viewer, const QString& file) {
    return !viewer.Loading() && viewer.ImageExists() && viewer.CurrentlyLoadedFile() == file;
}

void ViewerStepAgainstBareShow(benchmark::State& state) {
    static TViewerBenchSetup setup;
    QTemporaryDir folder;
    const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QStringList files;
    for (int i = 0; i < PhotoCount; ++i)
        files << folder.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar(u'0')));
    BenchPhotoFiles::RunOnAllProcessors(PhotoCount,
                                        [&](int i) { BenchPhotoFiles::WritePicture(base, i, files[i]); });
    TMediaItemCollection items;
    for (const QString& file : files)
        items.AddFile(file);
    items.SetCurrentIndex(0);
    QPointer<TViewer> viewer = OpenWindow();
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    std::vector<double> backward, forward, bare;
    for (auto _ : state) {
        viewer->ShowImages(nullptr, items);
        if (!WaitFor([&] { return Shown(*viewer, files[0]); })) {
            state.SkipWithError("the first picture did not show");
            break;
        }
        double total = 0;
        for (int step = 0; step < PhotoCount; ++step) {
            QElapsedTimer timer;
            timer.start();
            viewer->PreviousImageClick();
            const QString file = viewer->GetImageByIndex(viewer->GetCurrentIndex())->FileName;
            if (!WaitFor([&] { return Shown(*viewer, file); })) {
                state.SkipWithError("a picture did not show");
                break;
            }
            viewer->repaint();
            const double seconds = timer.nsecsElapsed() / 1e9;
            backward.push_back(seconds);
            total += seconds;
            bare.push_back(BareShow(handle.get(), file, {1, 2}, ScreenSize()));
        }
        state.SetIterationTime(total);
        // Forward: the preload has the next picture ready, or nearly.
        for (int step = 0; step < PhotoCount; ++step) {
            WaitFor([] { return ViewerManager().ForwardThreadReady(); });
            QElapsedTimer timer;
            timer.start();
            viewer->NextImageClick();
            const QString file = viewer->GetImageByIndex(viewer->GetCurrentIndex())->FileName;
            if (!WaitFor([&] { return Shown(*viewer, file); }))
                break;
            viewer->repaint();
            forward.push_back(timer.nsecsElapsed() / 1e9);
        }
    }
    const double back = Median(backward), plain = Median(bare), ahead = Median(forward);
    std::printf("viewer backward step median %.2f ms, bare median %.2f ms, ratio %.2f (goal <= 1.5); "
                "forward step median %.2f ms\n",
                back * 1000, plain * 1000, plain > 0 ? back / plain : 0, ahead * 1000);
    state.counters["backward_ms"] = back * 1000;
    state.counters["bare_ms"] = plain * 1000;
    state.counters["forward_ms"] = ahead * 1000;
    state.counters["ratio"] = plain > 0 ? back / plain : 0;
    CloseWindow(viewer);
}

int FolderFiles() {
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FOLDER_FILES");
    return count > 0 ? count : std::max(100, 10000 / ScaleDown());
}

double BareListing(const QString& file, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    BenchCollection::TRawConnection raw(file);
    sqlite3_stmt* select = raw.Prepare(QStringLiteral("SELECT * FROM ImageTable WHERE FolderCRC = ?"));
    sqlite3_bind_int64(select, 1, FolderPathCRC(folder, false));
    const qint64 values = ReadEveryColumn(select);
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(values + names.size());
    return timer.nsecsElapsed() / 1e9;
}

void ViewerFolderListAgainstBareListing(benchmark::State& state) {
    static TViewerBenchSetup setup;
    const int count = FolderFiles();
    const QString folder = setup.Collection.Dir.filePath(QStringLiteral("Folder"));
    static bool written = false;
    if (!written) {
        QDir().mkpath(folder);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        PhotoLike(160, 120).save(&buffer, "JPEG", 85);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
            QFile out(folder + u'/' + names.back());
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("a bench picture could not be written");
        }
        RemoveConnectionsForFile(setup.Collection.File, true);
        BenchCollection::InsertFolderRecords(setup.Collection.File, folder, names, {bytes}, 160, 120);
        written = true;
    }
    const QString shown = folder + QStringLiteral("/IMG_00010.jpg");
    QPointer<TViewer> viewer = OpenWindow();
    std::vector<double> listing, bare;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        viewer->ExecuteDirectoryWithFileOnThread(shown);
        if (!WaitFor([&] { return !viewer->FolderScanPending() && viewer->GetImagesCount() == count; })) {
            state.SkipWithError("the folder's list did not arrive");
            break;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        listing.push_back(seconds);
        bare.push_back(BareListing(setup.Collection.File, folder));
        WaitFor([&] { return Shown(*viewer, shown); });
    }
    const double list = Median(listing), plain = Median(bare);
    std::printf("viewer folder list (%d files) median %.2f ms, bare median %.2f ms, ratio %.2f (goal <= 2)\n",
                count, list * 1000, plain * 1000, plain > 0 ? list / plain : 0);
    state.counters["list_ms"] = list * 1000;
    state.counters["bare_ms"] = plain * 1000;
    state.counters["ratio"] = plain > 0 ? list / plain : 0;
    CloseWindow(viewer);
}

// Resident memory of the process in MiB; 0 where the system does not tell.
double ResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// (c) Memory: the resident size before a window opens, while it shows an 8000 x 6000 photo at its
// original size, and once it closed; what the window took should go back when it closes.
void ViewerMemoryAfterClose(benchmark::State& state) {
    static TViewerBenchSetup setup;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.jpg"));
    if (!PhotoLike(8000 / ScaleDown(), 6000 / ScaleDown()).save(file, "JPEG", 90))
        qFatal("the bench picture could not be written");
    TMediaItemCollection items;
    items.AddFile(file);
    items.SetCurrentIndex(0);
    // Taken once: three windows one after the other leave no more than one.
    const double before = ResidentMiB();
    double shown = 0, after = 0;
    for (auto _ : state) {
        QPointer<TViewer> viewer = OpenWindow();
        viewer->ShowImages(nullptr, items);
        if (!WaitFor([&] { return Shown(*viewer, file); })) {
            state.SkipWithError("the picture did not show");
            break;
        }
        viewer->Panes().TbRealSize->trigger();
        const QSize full(8000 / ScaleDown(), 6000 / ScaleDown());
        if (!WaitFor([&] { return Shown(*viewer, file) && viewer->Picture().SourceBitmap.size() == full; })) {
            state.SkipWithError("the picture did not show at its original size");
            break;
        }
        viewer->repaint();
        shown = ResidentMiB();
        CloseWindow(viewer);
        after = ResidentMiB();
    }
    std::printf(
        "viewer memory: %.0f MiB before the window, %.0f MiB showing %d x %d at 100 %%, %.0f MiB after "
        "it closed (%.0f MiB left)\n",
        before, shown, 8000 / ScaleDown(), 6000 / ScaleDown(), after, after - before);
    state.counters["before_mib"] = before;
    state.counters["shown_mib"] = shown;
    state.counters["after_mib"] = after;
    state.counters["left_mib"] = after - before;
}

} // namespace

BENCHMARK(ViewerStepAgainstBareShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ViewerFolderListAgainstBareListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ViewerMemoryAfterClose)->Unit(benchmark::kMillisecond)->Iterations(3);
