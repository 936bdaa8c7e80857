// The viewer's folder list against its bare parts, over one folder of N small files that each have a
// record (N from LUMORIA_BENCH_FILES, 10,000 by default), in temporary files. Each iteration times
// GetFolderFileList, then a QDir listing of the folder plus one bare SQLite select of its rows by
// FolderCRC (prepared once, every column read into a Qt type, as the items take them), and reports
// both and their ratio. Goal: the ratio at most 1.5 (matching records to the
// listed files must not grow quadratically). Run with --benchmark_repetitions=5 to compare medians.
#include "../BenchBareRows.h"
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uRecordFiles.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

int FileCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FILES", &ok);
    return ok && count > 0 ? count : 10000;
}

// The folder, its files and their records, made once.
class TBenchFolder {
public:
    TBenchFolder() : File(Root.filePath(QStringLiteral("Bench.lumoria"))), Folder(Root.filePath(QStringLiteral("Pictures"))) {
        QDir().mkpath(Folder);
        WriteSampleCollection(File);
        Context = std::make_shared<TDBContext>(File);
        Crc = FolderPathCRC(Folder, false);
        TSQLiteConnection connection(File);
        connection.ExecuteSQL(QStringLiteral("BEGIN"));
        TSQLiteQuery insert(connection);
        insert.SetSQL(QStringLiteral(
            "INSERT INTO ImageTable (Name, FFileName, FolderCRC, Rating, Thum, StrTh, Histogram, Comment, "
            "KeyWords, Groups, Links, Colors, IsDate, DateToAdd, FileSize, StrThCrc, Attr, Access, Width, Height, "
            "Include, aTime, IsTime, Rotated, PreviewSize, ViewCount, DateUpdated) VALUES (:Name, :FFileName, "
            ":FolderCRC, 3, x'', x'', x'', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"));
        for (int i = 0; i < FileCount(); ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QChar(u'0'));
            const QString path = Folder + u'/' + name;
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("small");
            insert.SetParamByName(QStringLiteral("Name"), name);
            insert.SetParamByName(QStringLiteral("FFileName"), path);
            insert.SetParamByName(QStringLiteral("FolderCRC"), Crc);
            insert.ExecSQL();
        }
        connection.ExecuteSQL(QStringLiteral("COMMIT"));
    }

    QTemporaryDir Root;
    QString File;
    QString Folder;
    qint32 Crc = 0;
    std::shared_ptr<IDBContext> Context;
};

TBenchFolder& Bench() {
    static TBenchFolder bench;
    return bench;
}

// The bare parts: the names of the folder, and the rows of its checksum with every column read into
// the Qt type an item keeps it in, as filling items from rows must.
qint64 BareParts(sqlite3_stmt* select) {
    const QStringList names = QDir(Bench().Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    sqlite3_bind_int(select, 1, Bench().Crc);
    const qint64 values = ReadEveryColumn(select);
    sqlite3_reset(select);
    return names.size() + values;
}

void BM_FolderFileList_AgainstBareParts(benchmark::State& state) {
    TBenchFolder& bench = Bench();
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench.File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM ImageTable WHERE FolderCRC = ?", -1, &select, nullptr);
    const QString first = bench.Folder + QStringLiteral("/IMG_000000.jpg");
    qint64 ours = 0;
    qint64 bare = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TMediaItemCollection items;
        int index = 0;
        GetFolderFileList(bench.Context, first, QStringLiteral("|.jpg|"), index, items);
        ours += timer.nsecsElapsed();
        benchmark::DoNotOptimize(items.Count());
        timer.restart();
        benchmark::DoNotOptimize(BareParts(select));
        bare += timer.nsecsElapsed();
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    const double iterations = double(state.iterations());
    state.counters["list_ms"] = double(ours) / iterations / 1e6;
    state.counters["bare_ms"] = double(bare) / iterations / 1e6;
    state.counters["ratio"] = bare > 0 ? double(ours) / double(bare) : 0.0;
    state.counters["files"] = FileCount();
}

BENCHMARK(BM_FolderFileList_AgainstBareParts)->Unit(benchmark::kMillisecond);

} // namespace
