// Paging through a long explorer list: 100,000 items (LUMORIA_BENCH_ITEMS) are fed through the window's
// list calls as the explorer thread feeds them (packets of ten, each one blocking queued call), in the
// Table view with 16-px icons; then the list is paged from top to bottom, one paint per page. Against a
// plain QListView over a QStandardItemModel with the same captions and icons, fed and paged the same
// way. Both run side by side (alternating, warm); medians of 5. Counters: ours_ms, qt_ms, ratio
// (ours / Qt's), pages. Goal: ratio at most 2. Run in Release, offscreen, through LumoriaSandboxRun.
#include "BenchListFeed.h"
#include "ExplorerUnit.h"
#include "uDBListView.h"
#include "uExplorerListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

constexpr int Repetitions = 5;
constexpr int PacketSize = 10;
constexpr int WindowWidth = 1032;
constexpr int WindowHeight = 782;

int ItemCount() {
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_ITEMS");
    return count > 0 ? count : 100000;
}

QImage SmallIcon() {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(200, 120, 40));
    return icon;
}

QString Caption(int i) {
    return QStringLiteral("picture_%1.jpg").arg(i, 6, 10, QChar(u'0'));
}

// Pages the view from top to bottom, painting each page; the number of pages.
int PageThrough(QAbstractItemView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    int pages = 0;
    bar->setValue(0);
    for (;;) {
        view.viewport()->repaint();
        ++pages;
        if (bar->value() >= bar->maximum())
            return pages;
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
    }
}

double RunExplorer(int count, int& pages) {
    TExplorerForm* window = CreateForm<TExplorerForm>();
    window->resize(WindowWidth, WindowHeight);
    window->show();
    window->SetListViewTypeValue(ExplorerViewSmallIcons);
    window->ListView().ApplyListViewStyle();
    QCoreApplication::processEvents();
    std::vector<std::unique_ptr<TExplorerFileInfo>> items;
    for (int i = 0; i < count; ++i) {
        TExplorerFileInfoFields fields;
        fields.FileName = QStringLiteral("/bench/") + Caption(i);
        fields.FileType = EXPLORER_ITEM_IMAGE;
        fields.ItemGUID = GetGUID();
        items.push_back(NewExplorerFileInfo(fields));
        items.back()->Name = Caption(i);
    }
    const QImage icon = SmallIcon();
    QElapsedTimer timer;
    timer.start();
    FeedFromWorker(window, (count + PacketSize - 1) / PacketSize, [&](int packet) {
        TExplorerItemRefs refs;
        for (int i = packet * PacketSize; i < (packet + 1) * PacketSize && i < count; ++i)
            refs.push_back(items[size_t(i)].get());
        window->BeginListUpdate();
        window->AddInfoAboutFile(refs);
        for (const TExplorerFileInfo* item : refs) {
            window->AddIcon(icon, item->ItemGUID);
            window->AddItem(item->ItemGUID, true, -1);
        }
        window->EndListUpdate();
    });
    while (window->ItemList().RepaintPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    pages = PageThrough(*window->Frame().ElvMain);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool complete = window->ItemList().Model().Count() == count;
    delete window;
    return complete ? seconds : -1;
}

double RunStandardModel(int count) {
    QListView view;
    QStandardItemModel model;
    view.setViewMode(QListView::ListMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(16, 16));
    view.setModel(&model);
    view.resize(WindowWidth, WindowHeight);
    view.show();
    QCoreApplication::processEvents();
    const QImage icon = SmallIcon();
    QElapsedTimer timer;
    timer.start();
    FeedFromWorker(&view, (count + PacketSize - 1) / PacketSize, [&](int packet) {
        for (int i = packet * PacketSize; i < (packet + 1) * PacketSize && i < count; ++i)
            model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(icon)), Caption(i)));
    });
    QCoreApplication::processEvents();
    PageThrough(view);
    return timer.nsecsElapsed() / 1e9;
}

void ExplorerListPagingAgainstStandardModel(benchmark::State& state) {
    const int count = ItemCount();
    int pages = 0;
    RunExplorer(std::min(count, 1000), pages);
    RunStandardModel(std::min(count, 1000));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < Repetitions; ++i) {
            const bool oursFirst = i % 2 == 0;
            if (!oursFirst)
                theirs.push_back(RunStandardModel(count));
            ours.push_back(RunExplorer(count, pages));
            if (oursFirst)
                theirs.push_back(RunStandardModel(count));
            if (ours.back() < 0) {
                state.SkipWithError("the window did not list every item");
                return;
            }
        }
        state.SetIterationTime(Median(ours));
    }
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qt_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
    state.counters["pages"] = pages;
    state.counters["items"] = count;
}

BENCHMARK(ExplorerListPagingAgainstStandardModel)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
