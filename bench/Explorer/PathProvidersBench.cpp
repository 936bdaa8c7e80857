// Listing a folder of N files (LUMORIA_BENCH_FILES, 10,000 by default) in one go through the file-system
// provider (FillChildListAll, no images) against QDir::entryInfoList of the same folder reading names,
// sizes and the folder flag. Warm: the folder is listed once before timing. Each iteration times both,
// alternating which goes first; the counters give the medians and "ratio" = ours / Qt's. Goal: at most
// 1.5. Run in Release with --benchmark_repetitions=5 and compare the medians.
#include "BenchFolders.h"

#include "Zarvik.PathProviders.FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct TListed {
    qint64 Bytes = 0;
    int Folders = 0;
    int Names = 0;
};

TListed ListOurs(Zarvik::TFileSystemProvider& provider, Zarvik::TDirectoryItem& folder) {
    Zarvik::TPathItemCollection list;
    provider.FillChildListAll(nullptr, &folder, list, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    TListed listed;
    for (int i = 0; i < list.Count(); ++i) {
        Zarvik::TPathItem* item = list[i];
        listed.Names += item->GetDisplayName().isEmpty() ? 0 : 1;
        listed.Bytes += item->GetFileSize();
        listed.Folders += item->GetCanHaveChildren() ? 1 : 0;
    }
    return listed;
}

TListed ListQt(const QString& path) {
    TListed listed;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        listed.Names += entry.fileName().isEmpty() ? 0 : 1;
        listed.Bytes += entry.isDir() ? 0 : entry.size();
        listed.Folders += entry.isDir() ? 1 : 0;
    }
    return listed;
}

void FillChildListAllAgainstEntryInfoList(benchmark::State& state) {
    const auto folder = MakeBenchFolder(BenchFileCount(10000));
    Zarvik::TFileSystemProvider provider;
    Zarvik::TDirectoryItem item(folder->path(), Zarvik::PATH_LOAD_NO_IMAGE, 0);
    const TListed warm = ListOurs(provider, item);
    const TListed qt = ListQt(folder->path());
    if (warm.Names != qt.Names || warm.Bytes != qt.Bytes || warm.Folders != qt.Folders)
        state.SkipWithError("the two listings differ");
    std::vector<double> ours, theirs;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool timeOurs = (pass == 0) == oursFirst;
            const auto start = TClock::now();
            if (timeOurs)
                benchmark::DoNotOptimize(ListOurs(provider, item));
            else
                benchmark::DoNotOptimize(ListQt(folder->path()));
            const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
            (timeOurs ? ours : theirs).push_back(seconds);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours.back());
    }
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["qt_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
    state.counters["entries"] = warm.Names;
}

BENCHMARK(FillChildListAllAgainstEntryInfoList)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
