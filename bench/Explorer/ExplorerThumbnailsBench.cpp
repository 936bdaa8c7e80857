// The explorer's thumbnails against vipsthumbnail, with equal parallelism on both sides: the explorer's
// pool has 4 workers on a machine of at least 4 processors, so vips runs as 4 processes at once
// (VIPS_CONCURRENCY=1), each over a quarter of the files.
// (a) N different photo-like 4000 x 3000 JPEGs (LUMORIA_BENCH_PICTURES, 500 by default) not in the
// collection, listed by a mode-0 thread in the thumbnails view at the collection's own thumbnail size
// (200, so no reload pass follows), timed to the thread's end with every picture at a counting window;
// against vipsthumbnail --size 200 over the same files.
// (b) N / 5 sub-folders of 4 such JPEGs, folder previews shown, the first visit timed to the thread's end
// with every folder's preview delivered; against vipsthumbnail making the same thumbnails at 79 pixels,
// the size of a preview's cell.
// (c) As (a), over N photos of the sizes cameras and phones make (8, 12, 16 and 24 MP in turn), a third
// of them with no embedded preview, a third with a 160 x 120 one (a camera's) and a third with a
// 320 x 240 one. LUMORIA_BENCH_SCALE_DOWN divides the pictures' sides (CI's quick runs).
// Counters: ours_per_s and vips_per_s (pictures a second), ratio (ours / vips; goal at least 1). Run in
// Release, through LumoriaSandboxRun. LUMORIA_BENCH_ROUNDS runs each comparison that many times,
// alternating which side goes first; the counters are the medians (the ratio the median of the rounds'
// ratios), every round is printed.
#include "../BenchPhotoFiles.h"
#include "../BenchTiming.h"
#include "BenchExplorerStatus.h"

#include "uDBContext.h"
#include "uDBScheme.h"
#include "uExplorerFolderImages.h"
#include "uExplorerThread.h"
#include "uSQLiteConnection.h"
#include "uThreadForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int PoolWorkers = 4;
constexpr int PicturesPerFolder = 4;
constexpr int PictureSize = 200;
constexpr int PreviewCellSize = 79;
constexpr int GiveUpMs = 30 * 60 * 1000;
constexpr int CheckIntervalMs = 5;

int PictureCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_PICTURES", &ok);
    return ok && count > 0 ? count : 500;
}

// Counts the pictures that reach it; everything else is answered with nothing.
class TCountingExplorerWindow : public TThreadForm, public IExplorerListTarget, public TSilentExplorerStatus {
public:
    QString GetFormID() const override { return QStringLiteral("BenchExplorerThumbnails"); }

    int Pictures = 0;

    void BeginListUpdate() override {}
    void EndListUpdate() override {}
    void AddInfoAboutFile(const TExplorerItemRefs& items) override {
        for (const TExplorerFileInfo* item : items)
            FGUIDs.insert(item->ItemGUID);
    }
    bool AddIcon(const QImage&, const TGUID& guid) override { return FGUIDs.contains(guid); }
    bool AddBitmap(const QImage&, const TGUID& guid) override { return FGUIDs.contains(guid); }
    bool AddItem(const TGUID& guid, bool, int) override { return FGUIDs.contains(guid); }
    void SetItemToSelect(const TGUID&) override {}
    void SetInfoToItem(const TMediaItem&, const TGUID&, bool) override {}
    bool ReplaceBitmap(const QImage& bitmap, const TGUID& guid, bool, bool) override {
        if (!bitmap.isNull() && FGUIDs.contains(guid))
            ++Pictures;
        return true;
    }
    bool ReplaceIcon(const QImage&, const TGUID&, bool) override { return false; }
    void SetItemEncrypted(const TGUID&, bool) override {}
    bool NeedsBigImage(const TGUID&) override { return false; }
    QStringList GetVisibleItems() override { return {}; }
    std::unique_ptr<TExplorerFileInfos> CopyItemList() override {
        return std::make_unique<TExplorerFileInfos>();
    }
    void ReSort() override {}
    void SetNewItemGUID(const TGUID&) override {}
    void RemovePendingRefresh(const QString&) override {}

private:
    QSet<TGUID> FGUIDs;
};

struct TBenchPlace {
    QTemporaryDir Root;
    QString Folder;
    QStringList Files;
    std::shared_ptr<TDBContext> Context;
};

// The collection the thread reads; its thumbnail size is the view's, so no reload pass follows.
std::shared_ptr<TDBContext> MakeCollection(const QTemporaryDir& root) {
    const QString file = root.filePath(QStringLiteral("Bench.lumoria"));
    if (!TDBScheme::CreateCollection(file))
        qFatal("no collection");
    return std::make_shared<TDBContext>(file);
}

enum class TPhotos { Alike, SeveralSizes };

// The sides of the photos of several sizes: 8, 12, 16 and 24 MP.
const int PhotoSides[][2] = {{3264, 2448}, {4000, 3000}, {4608, 3456}, {6000, 4000}};
// The embedded previews' widths of the photos of several sizes, in turn: none, a camera's, a larger one.
const int PreviewWidths[] = {0, 160, 320};

// Pictures in one folder, or spread over sub-folders of PicturesPerFolder each.
std::unique_ptr<TBenchPlace> MakePlace(int pictures, bool inSubFolders, TPhotos photos = TPhotos::Alike) {
    auto place = std::make_unique<TBenchPlace>();
    if (!place->Root.isValid())
        qFatal("no temporary folder");
    place->Folder = place->Root.filePath(QStringLiteral("pictures"));
    QDir().mkpath(place->Folder);
    QDir().mkpath(place->Root.filePath(QStringLiteral("vips")));
    for (int i = 0; i < pictures; ++i) {
        const QString folder =
            inSubFolders ? place->Folder +
                               QStringLiteral("/folder%1").arg(i / PicturesPerFolder, 4, 10, QLatin1Char('0'))
                         : place->Folder;
        QDir().mkpath(folder);
        place->Files << folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    }
    if (photos == TPhotos::Alike) {
        const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
        BenchPhotoFiles::RunOnAllProcessors(
            pictures, [&](int i) { BenchPhotoFiles::WritePicture(base, i, place->Files[i]); });
    } else {
        std::vector<QImage> bases;
        std::vector<std::vector<QByteArray>> previews;
        for (const auto& sides : PhotoSides) {
            bases.push_back(PhotoLike(sides[0] / ScaleDown(), sides[1] / ScaleDown()));
            previews.emplace_back();
            for (const int width : PreviewWidths)
                previews.back().push_back(
                    width == 0 ? QByteArray()
                               : BenchPhotoFiles::JpegBytes(bases.back().scaled(width, width * 3 / 4,
                                                                                Qt::IgnoreAspectRatio,
                                                                                Qt::SmoothTransformation),
                                                            75));
        }
        const int sizes = int(bases.size());
        BenchPhotoFiles::RunOnAllProcessors(pictures, [&](int i) {
            BenchPhotoFiles::WritePicture(bases[i % sizes], i, place->Files[i],
                                          previews[i % sizes][(i / sizes) % std::size(PreviewWidths)]);
        });
    }
    place->Context = MakeCollection(place->Root);
    return place;
}

// A mode-0 thread over the folder in the thumbnails view, timed until it ended with `expected` pictures.
double ListOurs(TBenchPlace& place, int expected, bool folderPreviews, int& delivered) {
    ExplorerFolders()->Clear(); // a first visit
    auto* window = CreateForm<TCountingExplorerWindow>();
    // The user looks at the window: its workers run at the priorities of an active window.
    window->show();
    window->activateWindow();
    QCoreApplication::processEvents();
    if (!window->isActiveWindow())
        qWarning("the bench window is not active: the pool's workers run at idle priority");
    window->NewFormState();
    TExplorerThreadRequest request;
    request.Context = place.Context;
    request.Folder = place.Folder;
    request.ViewInfo.View = ExplorerViewThumbnails;
    request.ViewInfo.PictureSize = PictureSize;
    request.ViewInfo.ShowThumbnailsForFolders = folderPreviews;
    request.ViewInfo.SaveThumbnailsForFolders = folderPreviews;
    request.Owner = window;
    request.ListTarget = window;
    request.StatusTarget = window;
    request.State = window->GetStateID();
    const QDeadlineTimer deadline(GiveUpMs);
    QElapsedTimer timer;
    timer.start();
    TExplorerThread::Start(std::move(request));
    // The event loop waits for the workers' calls without spinning a processor of its own.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if ((window->ThreadCount() == 0 && window->Pictures >= expected) || deadline.hasExpired())
            loop.quit();
    });
    check.start(CheckIntervalMs);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    delivered = window->Pictures;
    delete window;
    return seconds;
}

void Report(benchmark::State& state, int pictures, double ours, int delivered, int expected, double vips,
            double ratio, bool vipsOk) {
    if (delivered != expected)
        state.SkipWithError("not every picture arrived");
    if (!vipsOk)
        state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
    const double ourRate = ours > 0 ? pictures / ours : 0;
    const double vipsRate = vips > 0 ? pictures / vips : 0;
    state.SetIterationTime(ours);
    state.counters["ours_per_s"] = ourRate;
    state.counters["vips_per_s"] = vipsRate;
    state.counters["ratio"] = ratio;
    state.counters["pictures"] = pictures;
}

// Our thumbnails (or folder previews) of the pictures, then vips' of the same files at the size they show.
void AgainstVips(benchmark::State& state, bool folderPreviews, TPhotos photos = TPhotos::Alike) {
    const int folders = std::max(1, PictureCount() / 5);
    const int pictures = folderPreviews ? folders * PicturesPerFolder : PictureCount();
    const int expected = folderPreviews ? folders : pictures;
    const auto place = MakePlace(pictures, folderPreviews, photos);
    for (auto _ : state) {
        // Rounds alternate which side goes first; the medians are reported.
        std::vector<double> ours, vips;
        int delivered = expected;
        bool vipsOk = true;
        const auto runOurs = [&] {
            int arrived = 0;
            ours.push_back(ListOurs(*place, expected, folderPreviews, arrived));
            delivered = std::min(delivered, arrived);
        };
        const auto runVips = [&] {
            bool ok = false;
            vips.push_back(BenchPhotoFiles::RunVips(place->Files,
                                                    place->Root.filePath(QStringLiteral("vips")), PoolWorkers,
                                                    ok, folderPreviews ? PreviewCellSize : PictureSize));
            vipsOk = vipsOk && ok;
        };
        BenchTiming::Alternate(BenchTiming::Rounds(), runOurs, runVips);
        // The ratio is the median of the rounds' own: the two sides of a round ran a moment apart, under
        // the same load, which on a shared machine moves from one round to the next.
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size(); ++i) {
            std::printf("%s round %zu: ours %.1f/s, vips %.1f/s\n",
                        folderPreviews ? "(b)" : (photos == TPhotos::Alike ? "(a)" : "(c)"), i + 1,
                        pictures / ours[i], pictures / vips[i]);
            ratios.push_back(ours[i] > 0 ? vips[i] / ours[i] : 0);
        }
        Report(state, pictures, BenchTiming::Median(ours), delivered, expected, BenchTiming::Median(vips),
               BenchTiming::Median(ratios), vipsOk);
    }
}

void ThumbnailsOfAFolderAgainstVips(benchmark::State& state) {
    AgainstVips(state, false);
}

void FolderPreviewsAgainstVips(benchmark::State& state) {
    AgainstVips(state, true);
}

void ThumbnailsOfPhotosOfSeveralSizesAgainstVips(benchmark::State& state) {
    AgainstVips(state, false, TPhotos::SeveralSizes);
}

BENCHMARK(ThumbnailsOfAFolderAgainstVips)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FolderPreviewsAgainstVips)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ThumbnailsOfPhotosOfSeveralSizesAgainstVips)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
