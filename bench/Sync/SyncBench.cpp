// Keeping a collection in step with its folders, against the bare work it has to do. Each pair is
// run side by side, alternating, five times; the medians of both and their ratio are printed.
//
// (a) A full synchronisation run over F folders x P pictures (LUMORIA_BENCH_FOLDERS, 1,000, and
//     LUMORIA_BENCH_PER_FOLDER, 100) that all have fresh records, the files in the page cache and the
//     missed-items check not due. With the folder-size cache of an earlier run, against a
//     std::filesystem::recursive_directory_iterator walk reading each file's size: goal <= 1.5, no
//     task queued. With an empty cache, so every folder is compared, against that walk plus one bare
//     SQLite select by FolderCRC per folder on a plain connection: goal <= 1.5.
// (b) A burst of N picture files (LUMORIA_BENCH_BURST, 10,000) made and closed by one writer in a
//     watched folder: the collection's folder watcher (the real inotify layer, the GUI thread serving
//     its calls, a task store without a thread) against a minimal watcher doing the same work (one
//     inotify instance, the same name tests, every path put into a hash set), each timed from the
//     burst's start until it holds all N: goal <= 1.5. A kernel queue overflow is allowed (and
//     printed) but all N must still be queued. Then the same burst spread over 100 subfolders made
//     during it: none may be missed.
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uDBRegistry.h"
#include "uDBThreadManager.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uDateTime.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uMediaAssociations.h"
#include "uNeighbourServices.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"
#include "uSettings.h"
#include "uSyncFiles.h"
#include "uUpdaterStorage.h"
#include "uUserDirectoriesWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr double Goal = 1.5;

int EnvCount(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs both sides Rounds times, each round the other one first, and prints their medians and their ratio
// against the goal. Only what the runs did decides the exit code: debug builds measure nothing.
void Compare(const char* title, const std::function<double()>& ours, const std::function<double()>& bare) {
    std::vector<double> oursMs;
    std::vector<double> bareMs;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0) {
            oursMs.push_back(ours());
            bareMs.push_back(bare());
        } else {
            bareMs.push_back(bare());
            oursMs.push_back(ours());
        }
    }
    const double a = Median(oursMs);
    const double b = Median(bareMs);
    const double ratio = b > 0 ? a / b : 0;
    std::printf("%s\n  ours %.1f ms, bare %.1f ms (medians of %d), ratio %.2f (goal <= %.1f%s)\n", title, a,
                b, Rounds, ratio, Goal, ratio <= Goal ? "" : ", MISSED");
    std::fflush(stdout);
}

double ElapsedMs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

bool IsCandidate(const QString& name) {
    return !name.startsWith(u'.') && IsGraphicFile(name) && CanAddFile(name, false, QString());
}

// ---- (a) the full run -------------------------------------------------------------------------

class TFullRunBench {
public:
    TFullRunBench(const QString& home, int folders, int perFolder)
        : FFile(home + QStringLiteral("/Bench.lumoria")), FRoot(home + QStringLiteral("/Pictures")) {
        WriteSampleCollection(FFile);
        FContext = std::make_shared<TDBContext>(FFile);
        TSQLiteConnection connection(FFile);
        connection.ExecuteSQL(QStringLiteral("BEGIN"));
        TSQLiteQuery insert(connection);
        insert.SetSQL(QStringLiteral(
            "INSERT INTO ImageTable (Name, FFileName, FolderCRC, Rating, Thum, StrTh, Histogram, Comment, "
            "KeyWords, Groups, Links, Colors, IsDate, DateToAdd, FileSize, StrThCrc, Attr, Access, Width, "
            "Height, "
            "Include, aTime, IsTime, Rotated, PreviewSize, ViewCount, DateUpdated) VALUES (:Name, "
            ":FFileName, "
            ":FolderCRC, 0, x'', x'', x'', ' ', ' ', ' ', ' ', ' ', 0, 0, :FileSize, 0, 0, 0, 0, 0, 0, 0, 0, "
            "0, "
            "0, 0, :DateUpdated)"));
        const TDateTime now = Now();
        for (int f = 0; f < folders; ++f) {
            const QString folder = FRoot + QStringLiteral("/Folder %1").arg(f, 4, 10, QChar(u'0'));
            QDir().mkpath(folder);
            const qint32 crc = FolderPathCRC(folder, false);
            for (int p = 0; p < perFolder; ++p) {
                const QString name = QStringLiteral("IMG_%1.jpg").arg(p, 4, 10, QChar(u'0'));
                const QString path = folder + u'/' + name;
                const QByteArray bytes(100 + p, 'x');
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(bytes);
                insert.SetParamByName(QStringLiteral("Name"), name);
                insert.SetParamByName(QStringLiteral("FFileName"), path);
                insert.SetParamByName(QStringLiteral("FolderCRC"), crc);
                insert.SetParamByName(QStringLiteral("FileSize"), bytes.size());
                insert.SetParamByName(QStringLiteral("DateUpdated"), now);
                insert.ExecSQL();
            }
        }
        connection.ExecuteSQL(QStringLiteral("COMMIT"));
        TDatabaseDirectoryList list;
        list.push_back(std::make_unique<TDatabaseDirectory>(FRoot, 0, QStringLiteral("Pictures")));
        SaveDatabaseSyncDirectories(list, FFile);
        // The missed-items check is not due.
        TBDRegistry settings(RootCurrentUser, false);
        settings.OpenKey(GetCollectionRegKey(FFile), true);
        settings.WriteDateTime(QStringLiteral("CheckForDeletedItems"), now);
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
    }

    // One full run, the GUI thread serving its reports; milliseconds.
    double Run(TSyncRunSummary& summary) {
        QEventLoop loop;
        QElapsedTimer timer;
        timer.start();
        TDatabaseDirectoriesUpdater::Create(FContext, QString(), FStore.get(),
                                            [&](const TSyncRunSummary& result) {
                                                summary = result;
                                                loop.quit();
                                            });
        loop.exec();
        return ElapsedMs(timer);
    }
    void DropCache() { QFile::remove(GetFolderCacheFileName(FFile)); }
    int QueuedTasks() const { return FStore->TaskCount(); }

    // The walk: every folder and every file's size.
    double Walk(std::vector<std::string>* folders) {
        QElapsedTimer timer;
        timer.start();
        qint64 total = 0;
        if (folders)
            folders->assign(1, FRoot.toStdString());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(FRoot.toStdString())) {
            if (entry.is_regular_file())
                total += static_cast<qint64>(entry.file_size());
            else if (folders && entry.is_directory())
                folders->push_back(entry.path().string());
        }
        FSink += total;
        return ElapsedMs(timer);
    }
    // The walk, then one select of a folder's records by FolderCRC per folder on a plain connection.
    double WalkAndSelect() {
        sqlite3* db = nullptr;
        sqlite3_open_v2(FFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, FileSize, FFileName FROM ImageTable WHERE FolderCRC = ?", -1,
                           &select, nullptr);
        QElapsedTimer timer;
        timer.start();
        std::vector<std::string> folders;
        Walk(&folders);
        for (const std::string& folder : folders) {
            sqlite3_bind_int(select, 1, FolderPathCRC(QString::fromStdString(folder), false));
            while (sqlite3_step(select) == SQLITE_ROW)
                FSink += sqlite3_column_int64(select, 0) + sqlite3_column_int64(select, 1) +
                         sqlite3_column_bytes(select, 2);
            sqlite3_reset(select);
        }
        const double ms = ElapsedMs(timer);
        sqlite3_finalize(select);
        sqlite3_close(db);
        return ms;
    }

private:
    QString FFile;
    QString FRoot;
    std::shared_ptr<IDBContext> FContext;
    std::unique_ptr<TUpdaterStorage> FStore;
    qint64 FSink = 0;
};

bool BenchFullRun(const QString& home) {
    const int folders = EnvCount("LUMORIA_BENCH_FOLDERS", 1000);
    const int perFolder = EnvCount("LUMORIA_BENCH_PER_FOLDER", 100);
    TFullRunBench bench(home, folders, perFolder);
    std::printf("(a) full run over %d folders x %d pictures with fresh records\n", folders, perFolder);
    bool ok = true;
    TSyncRunSummary summary;
    bench.Run(summary); // the cache of an earlier run, and everything in the page cache
    ok = summary.Completed && bench.QueuedTasks() == 0 && ok;

    Compare(
        "  with the folder-size cache, against the walk",
        [&] {
            const double ms = bench.Run(summary);
            if (summary.Compared != 0 || bench.QueuedTasks() != 0)
                std::printf("  FAILED: %d folders compared, %d tasks queued\n", summary.Compared,
                            bench.QueuedTasks());
            return ms;
        },
        [&] { return bench.Walk(nullptr); });
    ok = summary.Compared == 0 && bench.QueuedTasks() == 0 && ok;

    // Every folder and the root, which holds no pictures but may hold records of deleted ones.
    const int compared = folders + 1;
    Compare(
        "  with an empty cache, against the walk and one select per folder",
        [&] {
            bench.DropCache();
            const double ms = bench.Run(summary);
            if (summary.Compared != compared)
                std::printf("  FAILED: %d folders compared\n", summary.Compared);
            return ms;
        },
        [&] { return bench.WalkAndSelect(); });
    ok = summary.Compared == compared && bench.QueuedTasks() == 0 && ok;
    return ok;
}

// ---- (b) the burst ----------------------------------------------------------------------------

// Where the burst puts its i-th file: directly in the folder, or in one of `subfolders` folders.
QString BurstFolder(const QString& folder, int count, int i, int subfolders) {
    if (subfolders <= 0)
        return folder;
    const int perFolder = (count + subfolders - 1) / subfolders;
    return folder + QStringLiteral("/Sub %1").arg(i / perFolder, 3, 10, QChar(u'0'));
}
QString BurstPath(const QString& folder, int count, int i, int subfolders) {
    return BurstFolder(folder, count, i, subfolders) +
           QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
}

// Makes and closes the pictures one after the other, each subfolder just before its first file.
void Burst(const QString& folder, int count, int subfolders) {
    QString made;
    for (int i = 0; i < count; ++i) {
        const QString target = BurstFolder(folder, count, i, subfolders);
        if (target != made && target != folder)
            QDir().mkdir(target);
        made = target;
        QFile file(BurstPath(folder, count, i, subfolders));
        if (file.open(QIODevice::WriteOnly))
            file.write("burst");
    }
}

// The least a watcher must do: one inotify instance, subfolders watched as they come, each name
// tested and kept; an overflow lists what it lost.
class TMinimalWatcher {
public:
    explicit TMinimalWatcher(const QString& folder) : FFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        Watch(folder);
        FThread = std::thread([this] { Loop(); });
    }
    ~TMinimalWatcher() {
        FStop = true;
        FThread.join();
        close(FFd);
    }
    int Count() const { return FCount.load(); }
    bool Overflowed() const { return FOverflowed.load(); }

private:
    void Watch(const QString& folder) {
        const int wd =
            inotify_add_watch(FFd, folder.toUtf8().constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
        if (wd >= 0)
            FFolders[wd] = folder + u'/';
    }
    void Keep(const QString& path) {
        if (IsCandidate(path.section(u'/', -1))) {
            FPaths.insert(path);
            FCount.store(static_cast<int>(FPaths.size()));
        }
    }
    void List(const QString& folder) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = folder + u'/' + name;
            if (QFileInfo(path).isDir()) {
                Watch(path);
                List(path);
            } else {
                Keep(path);
            }
        }
    }
    void Loop() {
        alignas(inotify_event) char buffer[65536];
        while (!FStop) {
            pollfd fd{FFd, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0)
                continue;
            const ssize_t length = read(FFd, buffer, sizeof(buffer));
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    FOverflowed = true;
                    for (const QString& folder : std::vector<QString>(FFolders.begin(), FFolders.end()))
                        List(folder.chopped(1));
                    continue;
                }
                if (event->len == 0 || !FFolders.contains(event->wd))
                    continue;
                const QString path = FFolders.value(event->wd) + QString::fromUtf8(event->name);
                if (event->mask & IN_ISDIR) {
                    Watch(path);
                    List(path);
                } else {
                    Keep(path);
                }
            }
        }
    }

    int FFd;
    QHash<int, QString> FFolders;
    QSet<QString> FPaths;
    std::atomic<int> FCount{0};
    std::atomic<bool> FOverflowed{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class TBurstBench {
public:
    TBurstBench(const QString& home, int count)
        : FHome(home), FFile(home + QStringLiteral("/Burst.lumoria")), FCount(count) {
        WriteSampleCollection(FFile);
        FContext = std::make_shared<TDBContext>(FFile);
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
        FWatcher = std::make_unique<TUserDirectoriesWatcher>(FContext, FStore.get());
    }
    ~TBurstBench() {
        FWatcher.reset();
        QEventLoop loop;
        while (RunningUpdaterRuns() > 0 || ActiveWatchThreads() > 0)
            loop.processEvents(QEventLoop::AllEvents, 10);
    }

    // The collection's watcher on a new folder; milliseconds until all files are queued.
    double Ours(int subfolders, bool& complete, bool& overflowed) {
        const QString folder = NewFolder();
        TDatabaseDirectoryList list;
        list.push_back(std::make_unique<TDatabaseDirectory>(folder, 0, QStringLiteral("Burst")));
        SaveDatabaseSyncDirectories(list, FFile);
        FWatcher->Restart();
        WaitReady(folder);
        FStore->SetCurrentState(QString());
        const int before = FStore->TaskCount();

        QEventLoop loop;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        bool scanned = false;
        QObject::connect(&check, &QTimer::timeout, [&] {
            scanned = scanned || RunningUpdaterRuns() > 0;
            if (FStore->TaskCount() >= before + FCount)
                loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        std::thread writer([&] { Burst(folder, FCount, subfolders); });
        check.start(0);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        const double ms = ElapsedMs(timer);
        writer.join();
        complete = true;
        for (int i = 0; i < FCount && complete; ++i)
            complete = FStore->HasFileInQueue(BurstPath(folder, FCount, i, subfolders));
        overflowed = scanned || FStore->GetCurrentState().startsWith(QStringLiteral("Scaning"));
        // Let a rescan end before the next round.
        while (RunningUpdaterRuns() > 0)
            loop.processEvents(QEventLoop::AllEvents, 10);
        FStore->ClearTasks(nullptr);
        return ms;
    }

    double Minimal(int subfolders, bool& complete, bool& overflowed) {
        const QString folder = NewFolder();
        TMinimalWatcher watcher(folder);
        QElapsedTimer timer;
        timer.start();
        std::thread writer([&] { Burst(folder, FCount, subfolders); });
        QElapsedTimer limit;
        limit.start();
        while (watcher.Count() < FCount && limit.elapsed() < 120000)
            std::this_thread::yield();
        const double ms = ElapsedMs(timer);
        writer.join();
        complete = watcher.Count() == FCount;
        overflowed = watcher.Overflowed();
        return ms;
    }

private:
    QString NewFolder() {
        const QString folder = FHome + QStringLiteral("/Burst %1").arg(++FRounds);
        QDir().mkpath(folder);
        return folder;
    }
    // Until the new watches report, with a probe picture written over and over; then whatever the
    // probe still causes has a moment to arrive.
    void WaitReady(const QString& folder) {
        const QString probe = folder + QStringLiteral("/ready.jpg");
        QEventLoop loop;
        while (!FStore->HasFileInQueue(probe)) {
            QFile file(probe);
            if (file.open(QIODevice::WriteOnly))
                file.write("r");
            file.close();
            loop.processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50)
            loop.processEvents(QEventLoop::AllEvents, 5);
    }

    QString FHome;
    QString FFile;
    int FCount;
    int FRounds = 0;
    std::shared_ptr<IDBContext> FContext;
    std::unique_ptr<TUpdaterStorage> FStore;
    std::unique_ptr<TUserDirectoriesWatcher> FWatcher;
};

bool BenchBurst(const QString& home) {
    const int count = EnvCount("LUMORIA_BENCH_BURST", 10000);
    TBurstBench bench(home, count);
    bool ok = true;
    for (const int subfolders : {0, 100}) {
        int oursOverflows = 0;
        int bareOverflows = 0;
        bool oursComplete = true;
        bool bareComplete = true;
        const QString title =
            subfolders == 0
                ? QStringLiteral("(b) a burst of %1 pictures in a watched folder").arg(count)
                : QStringLiteral("(b) the same burst over %1 subfolders made during it").arg(subfolders);
        Compare(
            title.toUtf8().constData(),
            [&] {
                bool complete = false;
                bool overflowed = false;
                const double ms = bench.Ours(subfolders, complete, overflowed);
                oursComplete = oursComplete && complete;
                oursOverflows += overflowed ? 1 : 0;
                return ms;
            },
            [&] {
                bool complete = false;
                bool overflowed = false;
                const double ms = bench.Minimal(subfolders, complete, overflowed);
                bareComplete = bareComplete && complete;
                bareOverflows += overflowed ? 1 : 0;
                return ms;
            });
        std::printf(
            "  kernel queue overflows: ours %d, minimal %d of %d rounds; all queued: ours %s, minimal %s\n",
            oursOverflows, bareOverflows, Rounds, oursComplete ? "yes" : "NO", bareComplete ? "yes" : "NO");
        ok = oursComplete && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The bench's own settings and data folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QCoreApplication application(argc, argv);
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    SetFileAssociations(TFileAssociations::SharedInstance());
    bool ok = true;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QStringLiteral("full"))
        ok = BenchFullRun(home.path()) && ok;
    if (only.isEmpty() || only == QStringLiteral("burst"))
        ok = BenchBurst(home.path()) && ok;
    // Runs report before their threads have ended; the program ends after them.
    QEventLoop loop;
    while (DBThreadManager().ThreadCount() > 0)
        loop.processEvents(QEventLoop::AllEvents, 10);
    return ok ? 0 : 1;
}
