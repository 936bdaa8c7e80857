// Listing a folder of N files (LUMORIA_BENCH_FILES, 10,000 by default: 80 % ".jpg", 15 % ".txt", 5 % dot
// files, one folder per 200 files) through an explorer thread in mode 0, list view, into a bare window
// that keeps the items as the explorer's list does (a vector, a hash by file name and one by GUID), the
// GUI event loop running; timed from the start to the re-sort. Against QDir::entryInfoList of the same
// entries (dot files left out) sorted by name, read into a vector of names, sizes and folder flags.
// Warm: both run once before timing; they alternate which goes first; medians of 5. Counters: ours_ms,
// qt_ms, ratio (ours / Qt's), sync_calls and sync_ms (the synchronised calls of one listing and the
// time spent inside them on the GUI thread), wait_ms (the worker's whole time in those calls). Goal: ratio at
// most 3. Run in Release, through LumoriaSandboxRun.
#include "BenchExplorerStatus.h"
#include "BenchFolders.h"
#include "uDBThreadManager.h"

#include "uExplorerThread.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uRuntime.h"
#include "uThreadForm.h"
#include "uTranslate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

constexpr int Repetitions = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Keeps what the explorer's list keeps, answers the rest with nothing.
class TBareExplorerWindow : public TThreadForm, public IExplorerListTarget, public TSilentExplorerStatus {
public:
    QString GetFormID() const override { return QStringLiteral("BenchExplorer"); }

    void Reset() {
        Items.clear();
        Pictures.clear();
        ByName.clear();
        ByGUID.clear();
        Sorted = false;
        NewFormState();
    }

    std::vector<std::unique_ptr<TExplorerFileInfo>> Items;
    std::vector<QImage> Pictures;
    QHash<QString, int> ByName;
    QHash<TGUID, int> ByGUID;
    bool Sorted = false;
    QEventLoop* Loop = nullptr;

    void BeginListUpdate() override { setUpdatesEnabled(false); }
    void EndListUpdate() override { setUpdatesEnabled(true); }
    void AddInfoAboutFile(const TExplorerItemRefs& items) override {
        for (const TExplorerFileInfo* item : items) {
            if (ByName.contains(item->FileName))
                continue;
            const int index = int(Items.size());
            Items.push_back(item->CopyInfo());
            Pictures.emplace_back();
            ByName.insert(item->FileName, index);
            ByGUID.insert(item->ItemGUID, index);
        }
    }
    bool AddIcon(const QImage& icon, const TGUID& guid) override { return TakePicture(icon, guid); }
    bool AddBitmap(const QImage& bitmap, const TGUID& guid) override { return TakePicture(bitmap, guid); }
    bool AddItem(const TGUID& guid, bool, int) override { return ByGUID.contains(guid); }
    void SetItemToSelect(const TGUID&) override {}
    void SetInfoToItem(const TMediaItem&, const TGUID&, bool) override {}
    bool ReplaceBitmap(const QImage&, const TGUID&, bool, bool) override { return false; }
    bool ReplaceIcon(const QImage&, const TGUID&, bool) override { return false; }
    void SetItemEncrypted(const TGUID&, bool) override {}
    bool NeedsBigImage(const TGUID&) override { return false; }
    QStringList GetVisibleItems() override { return {}; }
    std::unique_ptr<TExplorerFileInfos> CopyItemList() override { return nullptr; }
    void ReSort() override {
        std::vector<int> order(Items.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [this](int a, int b) { return Items[size_t(a)]->FileName < Items[size_t(b)]->FileName; });
        Sorted = true;
        if (Loop)
            Loop->quit();
    }
    void SetNewItemGUID(const TGUID&) override {}
    void RemovePendingRefresh(const QString&) override {}

private:
    bool TakePicture(const QImage& picture, const TGUID& guid) {
        const auto found = ByGUID.constFind(guid);
        if (found == ByGUID.cend())
            return false;
        Pictures[size_t(*found)] = picture;
        return true;
    }
};

struct TOurRun {
    double Seconds = 0;
    int Items = 0;
    int SyncCalls = 0;
    double SyncSeconds = 0;
    double WaitSeconds = 0;
};

TOurRun ListOurs(TBareExplorerWindow& window, const QString& path) {
    window.Reset();
    TExplorerThreadRequest request;
    request.Folder = path;
    request.ViewInfo.View = ExplorerViewList;
    request.Owner = &window;
    request.ListTarget = &window;
    request.StatusTarget = &window;
    request.State = window.GetStateID();
    QEventLoop loop;
    window.Loop = &loop;
    QElapsedTimer timer;
    timer.start();
    TExplorerThread* thread = TExplorerThread::Start(std::move(request));
    if (!window.Sorted)
        loop.exec();
    TOurRun run;
    run.Seconds = timer.nsecsElapsed() / 1e9;
    window.Loop = nullptr;
    // Read while the thread waits for its next call (the last few, after the re-sort, are not counted):
    // it cannot end, nor be freed, before the GUI thread runs events again.
    run.SyncCalls = thread->SyncCallCount();
    run.SyncSeconds = thread->SyncCallNanoseconds() / 1e9;
    run.WaitSeconds = thread->SyncWaitNanoseconds() / 1e9;
    while (window.ThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    run.Items = int(window.Items.size());
    return run;
}

struct TQtEntry {
    QString Name;
    qint64 Size = 0;
    bool IsFolder = false;
};

int ListQt(const QString& path) {
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<TQtEntry> listed;
    listed.reserve(size_t(entries.size()));
    for (const QFileInfo& entry : entries)
        listed.push_back({entry.fileName(), entry.isDir() ? 0 : entry.size(), entry.isDir()});
    benchmark::DoNotOptimize(listed.data());
    return int(listed.size());
}

void ExplorerThreadAgainstEntryInfoList(benchmark::State& state) {
    const auto folder = MakeExplorerBenchFolder(BenchFileCount(10000));
    TBareExplorerWindow* window = CreateForm<TBareExplorerWindow>();
    const TOurRun warm = ListOurs(*window, folder->path());
    const int qtCount = ListQt(folder->path());
    if (warm.Items != qtCount)
        state.SkipWithError("the two listings differ");
    std::vector<double> ours, theirs, syncSeconds, waitSeconds;
    std::vector<double> syncCalls;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int repetition = 0; repetition < Repetitions; ++repetition) {
            for (int pass = 0; pass < 2; ++pass) {
                if ((pass == 0) == oursFirst) {
                    const TOurRun run = ListOurs(*window, folder->path());
                    ours.push_back(run.Seconds);
                    syncCalls.push_back(run.SyncCalls);
                    syncSeconds.push_back(run.SyncSeconds);
                    waitSeconds.push_back(run.WaitSeconds);
                } else {
                    QElapsedTimer timer;
                    timer.start();
                    ListQt(folder->path());
                    theirs.push_back(timer.nsecsElapsed() / 1e9);
                }
            }
            oursFirst = !oursFirst;
        }
        state.SetIterationTime(Median(ours));
    }
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qt_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
    state.counters["sync_calls"] = Median(syncCalls);
    state.counters["sync_ms"] = Median(syncSeconds) * 1000;
    state.counters["wait_ms"] = Median(waitSeconds) * 1000;
    state.counters["entries"] = qtCount;
    delete window;
}

BENCHMARK(ExplorerThreadAgainstEntryInfoList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // No language: the texts stay as written.
    SetLanguageLoader(TLanguageLoader());
    SetFileAssociations(TFileAssociations::SharedInstance());
    // The thumbnail benches decode pictures on the explorer's pool, sized from the processors.
    RegisterBasicPictureFormats();
    SetProcessorCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A self-freeing listing thread may still be ending after its window went; it must be gone before the
    // application object is.
    DBThreadManager().WaitForAllThreads(30000);
    return 0;
}
