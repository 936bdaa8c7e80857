// A large folder of the collection (10,000 small JPEGs with stored thumbnails, as the first-paint bench
// has it) opened in each of the six view modes, in an explorer of 1032 x 782. From the first paint on,
// the program's CPU (user and system time of the whole process, every thread) is read in windows of
// 250 ms: settle_ms is the time from the first paint until the end of the first window below 5 % of one
// core, the longest of the views; cpu_pct the CPU of the window from 2 to 2.5 s after the first paint,
// the highest of the views. Then the list is scrolled to its end and back to its top; once_share is the
// share of the rows given a picture that were given one only once (every view together). Counters
// settle_ms, cpu_pct, once_share, repeated (rows given a picture again) and, per view, settle_ms_<view>
// and cpu_pct_<view>. None of them is zero when all is well: the goals take a zero for a failed run.
// Offscreen, Release, through LumoriaSandboxRun.
#include "../BenchTiming.h"
#include "BenchCollectionFolder.h"
#include "BenchFirstPaint.h"

#include "UnitBitmapImageList.h"
#include "uExplorerListView.h"
#include "uExplorerTypes.h"

#include <QHash>
#include <QScrollBar>
#include <QSet>

#include <benchmark/benchmark.h>

namespace {

constexpr int GiveUpMs = 300000;
constexpr int WindowMs = 250;
constexpr double CalmPercent = 5.0;
constexpr int LongestSettleMs = 20000;

using BenchTiming::ProcessCpuSeconds;

// Runs the events for a window; the CPU it took in per cent of one core.
double CpuOfWindow(int ms) {
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTimer end;
    end.setSingleShot(true);
    end.start(ms);
    while (end.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return (ProcessCpuSeconds() - cpu) * 100.0 / (clock.nsecsElapsed() / 1e9);
}

// Notes, per row, how often its picture entry got a new picture after it had one.
class TPictureWatch : public QObject {
public:
    explicit TPictureWatch(TExplorerItemModel& model) : FModel(model) {
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    for (int row = first.row(); row <= last.row(); ++row)
                        Note(row);
                });
    }
    int Pictured() const { return int(FSeen.size()); }
    int Repeated() const { return int(FRepeated.size()); }

private:
    void Note(int row) {
        if (row < 0 || row >= FModel.Count())
            return;
        const TExplorerFileInfo* info = FModel.Item(row).Info;
        TBitmapImageListImage* entry = info ? FModel.Images().GetBitmapByIndex(info->ImageIndex) : nullptr;
        const qint64 key = entry && entry->IsBitmap ? entry->GetBitmap().cacheKey() : 0;
        if (key == 0)
            return;
        qint64& seen = FSeen[info];
        if (seen != 0 && seen != key)
            FRepeated.insert(info);
        seen = key;
    }
    TExplorerItemModel& FModel;
    QHash<const TExplorerFileInfo*, qint64> FSeen;
    QSet<const TExplorerFileInfo*> FRepeated;
};

void Scroll(QAbstractItemView& list, bool toEnd) {
    for (QScrollBar* bar : {list.verticalScrollBar(), list.horizontalScrollBar()})
        bar->setValue(toEnd ? bar->maximum() : 0);
}

void ExplorerViewsCalmAfterFirstPaint(benchmark::State& state) {
    TFolderPlace place;
    TExplorerForm* window = CreateForm<TExplorerForm>();
    window->resize(1032, 782);
    window->show();
    QCoreApplication::processEvents();
    static const char* const names[] = {"Thumbnails", "Icons", "Table", "List", "Tile", "Grid"};
    double longestSettle = 0, highestCpu = 0;
    int repeated = 0, pictured = 0;
    for (auto _ : state) {
        for (int view = ExplorerViewThumbnails; view <= ExplorerViewGrid; ++view) {
            // The mode is kept per place: chosen at the folder, which is then left for the empty one.
            window->SetNewPathW(ExplorerPath(place.Folder + u'/', EXPLORER_ITEM_FOLDER), false);
            window->ListView().SetListViewType(view);
            OpenAndWaitUntilLoaded(*window, place.Empty + u'/');
            TDBListView& list = *window->Frame().ElvMain;
            TPaintWatch watch(list, nullptr);
            window->SetNewPathW(ExplorerPath(place.Folder + u'/', EXPLORER_ITEM_FOLDER), false);
            if (!watch.Wait(GiveUpMs)) {
                state.SkipWithError("the list never painted");
                break;
            }
            TPictureWatch pictures(window->ItemList().Model());
            QElapsedTimer sincePaint;
            sincePaint.start();
            double settle = -1, cpuAtTwo = -1;
            while (sincePaint.elapsed() < LongestSettleMs && (settle < 0 || cpuAtTwo < 0)) {
                const qint64 begins = sincePaint.elapsed();
                const double cpu = CpuOfWindow(WindowMs);
                if (settle < 0 && cpu < CalmPercent)
                    settle = double(begins + WindowMs);
                // A window of no CPU at all reads as the smallest figure shown.
                if (cpuAtTwo < 0 && begins >= 2000)
                    cpuAtTwo = std::max(cpu, 0.01);
            }
            if (settle < 0)
                settle = LongestSettleMs;
            Scroll(list, true);
            while (CpuOfWindow(WindowMs) >= CalmPercent && sincePaint.elapsed() < 3 * LongestSettleMs) {
            }
            Scroll(list, false);
            while (CpuOfWindow(WindowMs) >= CalmPercent && sincePaint.elapsed() < 4 * LongestSettleMs) {
            }
            repeated += pictures.Repeated();
            pictured += pictures.Pictured();
            longestSettle = std::max(longestSettle, settle);
            highestCpu = std::max(highestCpu, cpuAtTwo);
            state.counters[std::string("settle_ms_") + names[view]] = settle;
            state.counters[std::string("cpu_pct_") + names[view]] = cpuAtTwo;
        }
        state.SetIterationTime(longestSettle / 1000);
    }
    delete window;
    state.counters["settle_ms"] = longestSettle;
    state.counters["cpu_pct"] = highestCpu;
    state.counters["repeated"] = repeated;
    state.counters["once_share"] = pictured > 0 ? double(pictured - repeated) / pictured : 0.0;
    state.counters["files"] = place.Count;
}

BENCHMARK(ExplorerViewsCalmAfterFirstPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
