// Filling the explorer window's list: a worker thread hands 10,000 items (LUMORIA_BENCH_ITEMS) in 1,000
// packets of ten to the window through its target calls (BeginListUpdate, AddInfoAboutFile, AddIcon,
// AddItem, EndListUpdate, SetItemToSelect), each packet one blocking queued call, then the GUI thread
// runs until the list's batched repaint is flushed and paints it once. Against a bare QListView over a
// QStandardItemModel fed the same captions and icons the same way. Warm: both run once first; medians
// of 5. Counters: ours_ms, qt_ms, ratio (ours / Qt's). Goal: ratio at most 1.5 (the dedupe and lookups
// must not grow with the list). Run in Release, through LumoriaSandboxRun.
#include "BenchListFeed.h"
#include "ExplorerUnit.h"
#include "uDBListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStandardItemModel>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

constexpr int Repetitions = 5;
constexpr int PacketSize = 10;

int ItemCount() {
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_ITEMS");
    return count > 0 ? count : 10000;
}

QImage Icon() {
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(QColor(40, 120, 200));
    return icon;
}

double FillExplorer(int count) {
    TExplorerForm* window = CreateForm<TExplorerForm>();
    window->show();
    QCoreApplication::processEvents();
    // The worker's items, made before timing as the thread has them before its calls.
    std::vector<std::unique_ptr<TExplorerFileInfo>> items;
    for (int i = 0; i < count; ++i) {
        TExplorerFileInfoFields fields;
        fields.FileName = QStringLiteral("/bench/img_%1.jpg").arg(i, 5, 10, QChar(u'0'));
        fields.FileType = EXPLORER_ITEM_IMAGE;
        fields.ItemGUID = GetGUID();
        items.push_back(NewExplorerFileInfo(fields));
        items.back()->Name = QStringLiteral("img_%1.jpg").arg(i, 5, 10, QChar(u'0'));
    }
    const QImage icon = Icon();
    QElapsedTimer timer;
    timer.start();
    FeedFromWorker(window, count / PacketSize, [&](int packet) {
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
        window->SetItemToSelect(TGUID());
    });
    while (window->ItemList().RepaintPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    window->Frame().ElvMain->viewport()->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (window->ItemList().Model().Count() != count)
        return -1;
    delete window;
    return seconds;
}

double FillStandardModel(int count) {
    QListView view;
    QStandardItemModel model;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    std::vector<QString> captions;
    for (int i = 0; i < count; ++i)
        captions.push_back(QStringLiteral("img_%1.jpg").arg(i, 5, 10, QChar(u'0')));
    const QImage icon = Icon();
    QElapsedTimer timer;
    timer.start();
    FeedFromWorker(&view, count / PacketSize, [&](int packet) {
        view.viewport()->setUpdatesEnabled(false);
        for (int i = packet * PacketSize; i < (packet + 1) * PacketSize && i < count; ++i)
            model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(icon)), captions[size_t(i)]));
        view.viewport()->setUpdatesEnabled(true);
    });
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    return timer.nsecsElapsed() / 1e9;
}

void ExplorerWindowAgainstStandardModel(benchmark::State& state) {
    const int count = ItemCount();
    FillExplorer(count);
    FillStandardModel(count);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < Repetitions; ++i) {
            const bool oursFirst = i % 2 == 0;
            if (!oursFirst)
                theirs.push_back(FillStandardModel(count));
            ours.push_back(FillExplorer(count));
            if (oursFirst)
                theirs.push_back(FillStandardModel(count));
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
    state.counters["items"] = count;
}

BENCHMARK(ExplorerWindowAgainstStandardModel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
