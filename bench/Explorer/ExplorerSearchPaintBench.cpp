// A word search of the collection from the explorer: on the bench collection (../BenchCollection.h,
// 100,000 records; LUMORIA_BENCH_RECORDS), the word typed into the search box of the active explorer
// window and SbDoSearchClick (collection mode), timed as the first paint that shows the first packet
// with its thumbnails begins. Against a minimal equivalent: the statement and values the explorer thread
// makes of that place, stepped on a plain SQLite connection (built-in LIKE; the word as stored, so both
// find the same rows) to its first 10 rows, their stored thumbnails decoded into a plain QListView, to
// the start of its first paint. Side by side (alternately, warm), medians of 9; counters ours_ms,
// plain_ms, ratio (ours / plain; goal at most 1.5). Offscreen, Release, through LumoriaSandboxRun.
#include "../BenchCollection.h"
#include "BenchFirstPaint.h"
#include "BenchListFeed.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.PathProviders.Init.h"
#include "uExplorerListings.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerSearch.h"
#include "uExplorerSearchRules.h"

#include <QListView>
#include <QStandardItemModel>
#include <QToolButton>

#include <benchmark/benchmark.h>

using namespace BenchCollection;

namespace {

constexpr int Runs = 9;
constexpr int FirstRows = 10;
constexpr int GiveUpMs = 300000;
const QString Word = QStringLiteral("озеро");

// The search button is clicked in the explorer: its window is the active one, as the explorer's threads
// see it (they run at idle priority for a window in the background).
void ActivateWindow(QWidget& window) {
    window.activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (!window.isActiveWindow() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

double RunExplorer(TExplorerForm& window, const QString& home) {
    ActivateWindow(window);
    OpenAndWaitUntilLoaded(window, home);
    TPaintWatch watch(*window.Frame().ElvMain, &window);
    QElapsedTimer timer;
    watch.TimeWith(timer);
    timer.start();
    window.Frame().WedSearch->setText(Word);
    window.Search().SbDoSearchClick(window.Frame().SbDoSearch);
    if (!watch.Wait(GiveUpMs))
        return -1;
    const double seconds = watch.PaintedSeconds();
    // The rest of the results are not timed: the next place stops them.
    OpenAndWaitUntilLoaded(window, home);
    return seconds;
}

double RunPlain(QListView& view, const QString& file, const TDBQueryParams& params) {
    QElapsedTimer timer;
    timer.start();
    QString sql = params.Query;
    sql.replace(QStringLiteral("$DB$"), QStringLiteral("ImageTable"), Qt::CaseInsensitive);
    auto model = std::make_unique<QStandardItemModel>();
    TRawConnection raw(file);
    sqlite3_stmt* statement = raw.Prepare(sql);
    for (const auto& param : params.Params())
        Bind(statement, param->Name(), param->BoundValue());
    int name = -1, thumbnail = -1;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const QByteArray title = sqlite3_column_name(statement, column);
        if (title.compare("Name", Qt::CaseInsensitive) == 0)
            name = column;
        else if (title.compare("Thum", Qt::CaseInsensitive) == 0)
            thumbnail = column;
    }
    while (model->rowCount() < FirstRows && sqlite3_step(statement) == SQLITE_ROW)
        model->appendRow(new QStandardItem(
            thumbnail >= 0 ? ThumbnailOfColumn(statement, thumbnail) : QIcon(),
            name >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, name)))
                      : QString()));
    sqlite3_finalize(statement);
    if (model->rowCount() == 0)
        return -1;
    TPaintWatch watch(view, nullptr);
    watch.TimeWith(timer);
    view.setModel(model.get());
    const bool painted = watch.Wait(GiveUpMs);
    view.setModel(nullptr);
    return painted ? watch.PaintedSeconds() : -1;
}

void ExplorerWordSearchFirstPaintAgainstPlainList(benchmark::State& state) {
    // The places the program registers at its start: without them "::db://" is no place and the
    // search never reaches the thread.
    Zarvik::RegisterPathProviders();
    RegisterExplorerProviders();
    TBenchCollection collection;
    const QString home = collection.Dir.filePath(QStringLiteral("Home")) + u'/';
    QDir().mkpath(home);
    // The query the explorer thread makes of the search place of a plain word (its text form is the
    // word alone; sorted by rating, highest first).
    const std::unique_ptr<TSearchQuery> query = SearchQueryOfValues(SearchValuesFromText(Word), 0);
    const TDBQueryParams params = SearchStatement(*collection.Context, *query);
    collection.Context.reset();
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(collection.File, context);
    AppSettings().WriteInteger(QStringLiteral("Explorer"), QStringLiteral("SearchMode"),
                               SearchModeCollection);

    QListView view;
    TExplorerForm* window = ShowExplorerAndPlainView(view, 200);
    std::vector<double> ours, theirs;
    RunExplorer(*window, home);
    RunPlain(view, collection.File, params);
    for (auto _ : state) {
        if (!RunAlternately(
                Runs, [&] { return RunExplorer(*window, home); },
                [&] { return RunPlain(view, collection.File, params); }, ours, theirs))
            state.SkipWithError("a list never painted the first results");
        state.SetIterationTime(Median(ours));
    }
    delete window;
    context.reset();
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["plain_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
}

BENCHMARK(ExplorerWordSearchFirstPaintAgainstPlainList)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
