// Opening a large folder of the collection: N small 160 x 120 JPEGs (LUMORIA_BENCH_FOLDER_FILES, 10,000 by
// default), all in a collection made once with their stored 200 x 150 thumbnails. The explorer
// (1032 x 782, Thumbnails at 200 px, the collection's own thumbnail size) is timed from SetNewPathW on
// the folder to the first paint that shows every on-screen picture with its thumbnail. Against a
// minimal equivalent: one query on a plain SQLite connection for the folder's records, the on-screen
// items' stored thumbnails decoded into a plain QListView (icon mode, uniform 200-px cells) in a window
// of the explorer list's size, to its first paint. Run side by side (alternately, warm), medians of 9;
// counters ours_ms, plain_ms, ratio (ours / plain; goal at most 2), visible (items on the explorer's
// first full paint). Offscreen, Release, through LumoriaSandboxRun.
#include "../BenchCollection.h"
#include "../BenchPictures.h"
#include "BenchCollectionFolder.h"
#include "BenchFirstPaint.h"
#include "BenchListFeed.h"

#include "uExplorerTypes.h"

#include <QBuffer>
#include <QDir>
#include <QListView>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

using namespace BenchCollection;

namespace {

constexpr int Runs = 9;
constexpr int CellSize = TFolderPlace::CellSize;
constexpr int GiveUpMs = 300000;

double RunExplorer(TExplorerForm& window, const TFolderPlace& place, int& visible) {
    TPaintWatch watch(*window.Frame().ElvMain, &window);
    QElapsedTimer timer;
    timer.start();
    window.SetNewPathW(ExplorerPath(place.Folder + u'/', EXPLORER_ITEM_FOLDER), false);
    if (!watch.Wait(GiveUpMs))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    visible = int(window.Frame().ElvMain->VisibleItems().size());
    // The rest of the listing is not timed: the next place stops it.
    OpenAndWaitUntilLoaded(window, place.Empty + u'/');
    return seconds;
}

double RunPlain(QListView& view, const TFolderPlace& place) {
    QElapsedTimer timer;
    timer.start();
    auto model = std::make_unique<QStandardItemModel>();
    TRawConnection raw(place.Collection->File);
    sqlite3_stmt* statement =
        raw.Prepare(QStringLiteral("SELECT Name, Thum FROM ImageTable WHERE FolderCRC = ?"));
    sqlite3_bind_int64(statement, 1, FolderPathCRC(place.Folder, false));
    // Only the cells on screen get their picture.
    const QSize area = view.viewport()->size();
    const int onScreen = std::max(1, area.width() / CellSize) * (area.height() / CellSize + 1);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto* item = new QStandardItem(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        if (model->rowCount() < onScreen)
            item->setIcon(ThumbnailOfColumn(statement, 1));
        model->appendRow(item);
    }
    sqlite3_finalize(statement);
    return TPaintWatch::ShowUntilPainted(view, *model, timer, GiveUpMs);
}

void ExplorerFolderFirstPaintAgainstPlainList(benchmark::State& state) {
    TFolderPlace place;
    QListView view;
    TExplorerForm* window = ShowExplorerAndPlainView(view, CellSize);
    int visible = 0;
    std::vector<double> ours, theirs;
    RunExplorer(*window, place, visible);
    RunPlain(view, place);
    for (auto _ : state) {
        if (!RunAlternately(
                Runs, [&] { return RunExplorer(*window, place, visible); },
                [&] { return RunPlain(view, place); }, ours, theirs))
            state.SkipWithError("a list never painted its thumbnails");
        state.SetIterationTime(Median(ours));
    }
    delete window;
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["plain_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
    state.counters["visible"] = visible;
    state.counters["files"] = place.Count;
}

BENCHMARK(ExplorerFolderFirstPaintAgainstPlainList)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
