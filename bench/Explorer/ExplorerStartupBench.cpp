// The explorer's start-up: `Lumoria /NoLogo /NoPrevVersion` on the bench collection
// (../BenchCollection.h, 100,000 records; LUMORIA_BENCH_RECORDS), current in its settings, with
// "Explorer"\"Path" on a folder of 20 of its pictures (real 640 x 480 JPEGs with stored thumbnails),
// timed from the process start to the first paint that shows every visible picture with its thumbnail
// (the program's log line "Explorer: first paint with all N visible thumbnails"). Against the minimal
// program Plain/PlainExplorerStartup.cpp doing the same work (the collection file on a plain SQLite
// connection, the folder's records read with one query, their stored thumbnails decoded into a plain
// QListView in a 1032 x 782 window), which prints the same line at its first paint. Ten runs of each,
// alternately, every one in the same fresh home; counters ours_ms and plain_ms (medians) and ratio
// (ours / plain; goal at most 2), and the processor time each used until then (ours_cpu_ms,
// plain_cpu_ms, cpu_ratio: less moved by the machine's load). Offscreen, Release.
#include "../BenchCollection.h"
#include "../BenchPictures.h"
#include "BenchListFeed.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace BenchCollection;

namespace {

constexpr int StartupRuns = 10;
constexpr int FolderPictures = 20;
constexpr int PictureWidth = 640;
constexpr int PictureHeight = 480;
constexpr int ThumbnailSize = 200;
constexpr int GiveUpMs = 180000;
const QByteArray FirstPaintMarker = "first paint with all ";

QByteArray Jpeg(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes;
}

// The collection, the pictures' folder and the settings in one temporary home.
struct TStartupPlace {
    QTemporaryDir Root;
    QString Home = Root.filePath(QStringLiteral("home"));
    QString Config = Root.filePath(QStringLiteral("config"));
    QString Folder = Root.filePath(QStringLiteral("home/Pictures/Bench"));
    std::unique_ptr<TBenchCollection> Collection;

    TStartupPlace() {
        for (const QString& path :
             {Home, Config + QStringLiteral("/Lumoria"), Folder, Root.filePath(QStringLiteral("data")),
              Root.filePath(QStringLiteral("cache")), Root.filePath(QStringLiteral("runtime"))})
            QDir().mkpath(path);
        QFile::setPermissions(Root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Collection = std::make_unique<TBenchCollection>(Config + QStringLiteral("/Lumoria/user.reg"));
        QStringList names;
        QList<QByteArray> thumbnails;
        const QImage picture = PhotoLike(PictureWidth, PictureHeight);
        for (int i = 0; i < FolderPictures; ++i) {
            QImage tinted = picture;
            tinted.setPixelColor(0, 0, QColor(i * 10, 0, 0));
            const QString name = QStringLiteral("Bench_%1.jpg").arg(i, 2, 10, QChar(u'0'));
            QFile file(Folder + u'/' + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(Jpeg(tinted)) <= 0)
                qFatal("a bench picture could not be written");
            names << name;
            thumbnails << Jpeg(tinted.scaled(ThumbnailSize, ThumbnailSize * PictureHeight / PictureWidth,
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        Collection->Context.reset();
        RemoveConnectionsForFile(Collection->File, true);
        InsertFolderRecords(Collection->File, Folder, names, thumbnails, PictureWidth, PictureHeight);
        AppSettings().GetRootRegistry(false)->WriteString(QStringLiteral("DBDefaultName"), Collection->File);
        AppSettings().WriteString(QStringLiteral("Explorer"), QStringLiteral("Path"), Folder + u'/');
        AppSettings().WriteInteger(QStringLiteral("Explorer"), QStringLiteral("PathType"), 0);
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), Root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

// The processor time a running process has used so far (all its threads, user and system), in
// seconds: a measure the machine's other load changes less than the elapsed time.
double ProcessorSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: state is the first, utime the 12th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Seconds from the start to the marker's line; -1 when it never came (the output is shown). The
// processor time used until then goes to `processor`.
double TimeToFirstPaint(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, QByteArray& line,
                        std::vector<double>& processor) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double seconds = -1;
    while (timer.elapsed() < GiveUpMs) {
        if (!process.waitForReadyRead(200)) {
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        output += process.readAll();
        const qsizetype at = output.indexOf(FirstPaintMarker);
        if (at >= 0) {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            processor.push_back(ProcessorSeconds(process.processId()));
            const qsizetype start = output.lastIndexOf('\n', at) + 1;
            line = output.mid(start, output.indexOf('\n', at) - start);
            break;
        }
    }
    process.kill();
    process.waitForFinished();
    if (seconds < 0)
        std::fprintf(stderr, "%s gave no first paint:\n%s\n", qPrintable(program),
                     output.right(4000).constData());
    return seconds;
}

void ExplorerStartupAgainstPlainProgram(benchmark::State& state) {
    TStartupPlace place;
    const QProcessEnvironment environment = place.Environment();
    const QString lumoria = QStringLiteral(LUMORIA_PROGRAM);
    const QStringList ourArguments{QStringLiteral("/NoLogo"), QStringLiteral("/NoPrevVersion")};
    const QString plain = QStringLiteral(PLAIN_EXPLORER_STARTUP);
    const QStringList plainArguments{place.Collection->File,
                                     QString::number(FolderPathCRC(place.Folder, false)),
                                     QString::number(ThumbnailSize)};
    std::vector<double> ours, theirs, ourProcessor, plainProcessor;
    QByteArray ourLine, plainLine;
    for (auto _ : state) {
        if (!RunAlternately(
                StartupRuns,
                [&] { return TimeToFirstPaint(lumoria, ourArguments, environment, ourLine, ourProcessor); },
                [&] {
                    return TimeToFirstPaint(plain, plainArguments, environment, plainLine, plainProcessor);
                },
                ours, theirs)) {
            state.SkipWithError("a program never painted its thumbnails");
            return;
        }
        state.SetIterationTime(Median(ours));
    }
    const double oursMedian = Median(ours), theirMedian = Median(theirs);
    std::fprintf(stderr, "Lumoria: %s\nPlain: %s\n", ourLine.constData(), plainLine.constData());
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["plain_ms"] = theirMedian * 1000;
    state.counters["ratio"] = theirMedian > 0 ? oursMedian / theirMedian : 0;
    const double ourCPU = Median(ourProcessor), plainCPU = Median(plainProcessor);
    state.counters["ours_cpu_ms"] = ourCPU * 1000;
    state.counters["plain_cpu_ms"] = plainCPU * 1000;
    state.counters["cpu_ratio"] = plainCPU > 0 ? ourCPU / plainCPU : 0;
    state.counters["records"] = RecordCount() + FolderPictures;
}

BENCHMARK(ExplorerStartupAgainstPlainProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
