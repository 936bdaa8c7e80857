// The import side by side with the system's tools, medians of 3 (copies) and 5 (scans), warm, taking
// turns at going first. Counters: ours_ms, theirs_ms, ratio (ours / theirs).
// - Copy: pictures (LUMORIA_BENCH_PICTURES, 200, of LUMORIA_BENCH_PICTURE_KB, 4096 KiB) and videos
//   (LUMORIA_BENCH_VIDEOS, 4, of LUMORIA_BENCH_VIDEO_MB, 100 MiB) imported folder to folder by the import
//   worker (copy mode, no window) against `cp -r` followed by `sync`. Goal: ratio at most 1.3.
// - Scan: LUMORIA_BENCH_FILES small JPEGs (10,000) scanned into a target that only counts and stands
//   for the window in front (so the scan is not at idle priority), against a QDir listing on the GUI
//   thread that reads each file's EXIF. Goal: ratio at most 1.2.
// - Window: the same number of JPEGs dated on 300 days scanned into the import window (extended mode)
//   until the scan has finished and its series boxes are laid out, against the same scan into the
//   counting target. Goal: ratio at most 1.3.
// Run in Release, through LumoriaSandboxRun.
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uExifUtils.h"
#include "uFileAssociations.h"
#include "uFormImportImages.h"
#include "uGUIDUtils.h"
#include "uImportScanThread.h"
#include "uImportSettingsKeys.h"
#include "uManagerObjects.h"
#include "uNeighbourServices.h"
#include "uSettings.h"
#include "uThreadImportPictures.h"
#include "uTranslate.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace {

int EnvCount(const char* name, int defaultValue) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : defaultValue;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Medians of `repetitions` runs of each, taking turns at going first; counters ours_ms, theirs_ms, ratio.
void RunSideBySide(benchmark::State& state, int repetitions, const std::function<double()>& ours,
                   const std::function<double()>& theirs) {
    std::vector<double> oursTimes, theirsTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            for (int pass = 0; pass < 2; ++pass) {
                if ((pass == 0) == oursFirst)
                    oursTimes.push_back(ours());
                else
                    theirsTimes.push_back(theirs());
            }
            oursFirst = !oursFirst;
        }
        state.SetIterationTime(Median(oursTimes));
    }
    state.counters["ours_ms"] = Median(oursTimes) * 1000;
    state.counters["theirs_ms"] = Median(theirsTimes) * 1000;
    state.counters["ratio"] = Median(theirsTimes) > 0 ? Median(oursTimes) / Median(theirsTimes) : 0;
}

void WriteRandom(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the bench files");
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qint64 written = 0; written < size;) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 count = qMin<qint64>(block.size(), size - written);
        file.write(block.constData(), count);
        written += count;
    }
}

// Serves the GUI thread's events until the condition holds, sleeping between them (a timer wakes it),
// so that waiting takes no core from the workers.
void ServeEventsUntil(const std::function<bool()>& condition) {
    QTimer wake;
    wake.start(2);
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void WaitForWorkers() {
    ServeEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
}

double ImportOurs(const QString& source, const QString& target) {
    auto options = std::make_unique<TImportPicturesOptions>();
    const Zarvik::TDirectoryItem from(source, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    const Zarvik::TDirectoryItem to(target, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    options->SetSource(&from);
    options->SetDestination(&to);
    options->Pattern = QStringLiteral("copy");
    auto task = std::make_unique<TImportPicturesTask>();
    task->AddOperation(std::make_unique<TFileOperationTask>(from, to));
    options->AddTask(std::move(task));
    QElapsedTimer timer;
    timer.start();
    TThreadImportPictures::Start(std::move(options));
    WaitForWorkers();
    return timer.nsecsElapsed() / 1e9;
}

double CopyTheirs(const QString& source, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("cp -r \"$1\" \"$2\" && sync"),
                           QStringLiteral("sh"), source, target + QStringLiteral("/copy")}) != 0)
        qFatal("cp failed");
    return timer.nsecsElapsed() / 1e9;
}

void ImportCopyAgainstCp(benchmark::State& state) {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    const int pictures = EnvCount("LUMORIA_BENCH_PICTURES", 200);
    const qint64 pictureSize = qint64(EnvCount("LUMORIA_BENCH_PICTURE_KB", 4096)) * 1024;
    const int videos = EnvCount("LUMORIA_BENCH_VIDEOS", 4);
    const qint64 videoSize = qint64(EnvCount("LUMORIA_BENCH_VIDEO_MB", 100)) * 1024 * 1024;
    for (int i = 0; i < pictures; ++i)
        WriteRandom(source + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), pictureSize);
    for (int i = 0; i < videos; ++i)
        WriteRandom(source + QStringLiteral("/MOV_%1.MP4").arg(i), videoSize);
    QProcess::execute(QStringLiteral("sync"), {});
    std::vector<double> ours, theirs;
    bool oursFirst = true;
    int run = 0;
    auto once = [&](bool mine) {
        const QString target = folder.filePath(QStringLiteral("target%1").arg(run++));
        QDir().mkpath(target);
        const double seconds = mine ? ImportOurs(source, target) : CopyTheirs(source, target);
        QDir(target).removeRecursively();
        return seconds;
    };
    once(true);
    once(false);
    for (auto _ : state) {
        for (int repetition = 0; repetition < 3; ++repetition) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool mine = (pass == 0) == oursFirst;
                (mine ? ours : theirs).push_back(once(mine));
            }
            oursFirst = !oursFirst;
        }
        state.SetIterationTime(Median(ours));
    }
    state.counters["ours_ms"] = Median(ours) * 1000;
    state.counters["theirs_ms"] = Median(theirs) * 1000;
    state.counters["ratio"] = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
}

// Counts what the scan finds and ends the wait. An active target stands for the import window the user
// watches: its scan runs at the priority of the plain side, not at idle priority.
class TCountingTarget : public QObject, public IImportScanTarget {
public:
    explicit TCountingTarget(bool active) : FActive(active), FState(GetGUID()) {
        GOM().AddObj(static_cast<QObject*>(this));
    }
    ~TCountingTarget() override { GOM().RemoveObj(static_cast<QObject*>(this)); }
    QObject* OwnerObject() override { return this; }
    bool IsActualState(const TGUID& state) override { return state == FState; }
    bool IsActiveForm() override { return FActive; }
    TGUID GetStateID() override { return FState; }
    void RegisterThread(TThreadEx*) override {}
    TGUID GetSubStateID() override { return FState; }
    void ShowLoadingSign() override {}
    void AddScanItems(const std::vector<TScanItem>& items) override { Found += int(items.size()); }
    void ScanFinished(bool) override { Finished = true; }
    void AddPreviewItems(std::vector<std::unique_ptr<Zarvik::TPathItem>>&,
                         const std::vector<QImage>&) override {}
    void ReplacePreview(const QString&, const QImage&) override {}

    int Found = 0;
    bool Finished = false;

private:
    bool FActive;
    TGUID FState;
};

double ScanOurs(const QString& folder, int& found, bool active = false) {
    TCountingTarget target(active);
    const Zarvik::TDirectoryItem source(folder, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    QElapsedTimer timer;
    timer.start();
    TImportScanThread::Start(&target, false, source);
    ServeEventsUntil([&target] { return target.Finished; });
    const double seconds = timer.nsecsElapsed() / 1e9;
    WaitForWorkers();
    found = target.Found;
    return seconds;
}

double ScanTheirs(const QString& folder, int& found) {
    QElapsedTimer timer;
    timer.start();
    found = 0;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::NoSort)) {
        TExifData exif;
        LoadExifFromFile(exif, entry.filePath(), false);
        benchmark::DoNotOptimize(GetExifDateTime(exif));
        found += entry.size() > 0;
    }
    return timer.nsecsElapsed() / 1e9;
}

void ImportScanAgainstExifListing(benchmark::State& state) {
    QTemporaryDir folder;
    const int files = EnvCount("LUMORIA_BENCH_FILES", 10000);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    for (int i = 0; i < files; ++i) {
        QFile file(folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            qFatal("cannot write the bench folder");
    }
    int ourCount = 0;
    int theirCount = 0;
    // The plain side runs on the GUI thread at its priority: the scan runs as for the window in front.
    ScanOurs(folder.path(), ourCount, true);
    ScanTheirs(folder.path(), theirCount);
    if (ourCount != theirCount)
        state.SkipWithError("the two scans differ");
    int count = 0;
    RunSideBySide(
        state, 5, [&] { return ScanOurs(folder.path(), count, true); },
        [&] { return ScanTheirs(folder.path(), count); });
    state.counters["files"] = ourCount;
}

// The window's scan: from the request to a finished scan with every series box laid out.
double ScanIntoWindow(const QString& folder, int& series) {
    auto* window = CreateForm<TFormImportImages>();
    QElapsedTimer timer;
    timer.start();
    window->FromFolder(folder);
    ServeEventsUntil([window] { return window->ScanComplete(); });
    window->Boxes().Layout();
    const double seconds = timer.nsecsElapsed() / 1e9;
    series = window->Boxes().Collection().Count();
    delete window;
    WaitForWorkers();
    return seconds;
}

void ImportScanIntoWindowAgainstCountingTarget(benchmark::State& state) {
    QTemporaryDir folder;
    const int files = EnvCount("LUMORIA_BENCH_FILES", 10000);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const QDateTime first(QDate(2012, 1, 1), QTime(12, 0));
    for (int i = 0; i < files; ++i) {
        QFile file(folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QChar(u'0'))));
        // Flushed first: the buffered write would stamp the file again when it is closed.
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush() ||
            !file.setFileTime(first.addDays(i % 300), QFileDevice::FileModificationTime))
            qFatal("cannot write the bench folder");
    }
    AppSettings().WriteInteger(ImportSettingsSection, ImportModeKey, TFormImportImages::ExtendedMode);
    int series = 0;
    int counted = 0;
    ScanIntoWindow(folder.path(), series);
    ScanOurs(folder.path(), counted);
    RunSideBySide(
        state, 5, [&] { return ScanIntoWindow(folder.path(), series); },
        [&] { return ScanOurs(folder.path(), counted); });
    state.counters["series"] = series;
    state.counters["files"] = counted;
}

BENCHMARK(ImportCopyAgainstCp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportScanAgainstExifListing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportScanIntoWindowAgainstCountingTarget)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetLanguageLoader(TLanguageLoader());
    SetFileAssociations(TFileAssociations::SharedInstance());
    RegisterBasicPictureFormats();
    Zarvik::RegisterPathProviders();
    AppSettings().WriteBool(QStringLiteral("ImportPictures"), QStringLiteral("OpenDestination"), false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
