// The collection layer against raw SQLite running the same statements on the same kind of file
// (WAL, synchronous NORMAL), over N image records in 1,000 folders with 2 KB thumbnails, in
// temporary files. N comes from LUMORIA_BENCH_RECORDS (1,000 by default). Goals, printed at the end:
// an insert command (one transaction, ID read back) within 1.5x of raw; one folder's records selected
// by FolderCRC and read through the adapter within 2x; a forward-only scan of all records through
// the adapter within 2x; taking and freeing a pooled query at most a tenth of opening a connection.
// The raw side prepares each statement once and reads columns into the same Qt types. Other work on
// the machine moves single runs; run with --benchmark_repetitions=5 to compare medians.
#include "uDBConnection.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uImageHashStorage.h"
#include "uImageTableAdapter.h"
#include "uSQLiteConnection.h"
#include "uSqlCommands.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <set>
#include <sqlite3.h>

namespace {

// Builds reproducible image records and sends them through the collection classes and through a
// plain sqlite3 connection, so that each pair of cases does matching work. Each insert case fills
// a fresh collection, while the select, scan and pool cases share one that is filled on first use.
// The raw insert and the raw folder select take their SQL text from the command classes, then have
// the file's connections removed before timing. A reporter keeps one time per case name, and main
// prints the ratios from these after the run.
constexpr int Folders = 1000;
constexpr int ThumbnailSize = 2048;

// An unset, non-numeric, zero or negative value gives 1000. The variable is read on each call, and
// the result sets the size of the filled collection, the iteration count of the insert cases and
// the name suffix main looks them up by, so it must not change during a run.
int RecordCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_RECORDS", &ok);
    return ok && count > 0 ? count : 1000;
}

// Records are dealt round the folders by remainder: 0, 1000 and 2000 all land in "Folder 0". With
// 1,000 records each folder holds one, with 5,000 it holds five.
QString FolderOf(int record) {
    return QStringLiteral("/home/bench/Pictures/Folder %1").arg(record % Folders);
}

QByteArray Thumbnail(int record) {
    QByteArray bytes(ThumbnailSize, Qt::Uninitialized);
    // The record number goes into the seed, so records differ in their bytes while each one is the
    // same in every run.
    quint32 state = 0x9E3779B9u ^ static_cast<quint32>(record);
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    // FF D8 FF is how a JPEG file begins. Only these three bytes are set; the rest stays noise and
    // is no decodable picture.
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

// One record's values, in the order of the insert statement.
struct TRecord {
    QString Name, FileName, Folder, Hash;
    qint32 FolderCRC;
    QByteArray Thumbnail;
    qint64 Size;
};

// Depends on the number alone, so the command side and the raw side insert equal data for equal
// numbers.
TRecord MakeRecord(int record) {
    TRecord r;
    r.Folder = FolderOf(record);
    // Padded with zeros to six digits: record 42 becomes IMG_000042.JPG.
    r.Name = QStringLiteral("IMG_%1.JPG").arg(record, 6, 10, QChar(u'0'));
    r.FileName = r.Folder + u'/' + r.Name;
    // The full file name goes with true here, while the folder selects pass the bare folder with
    // false. Both forms must give the same CRC, or the selects find no rows.
    r.FolderCRC = FolderPathCRC(r.FileName, true);
    // One letter repeated over the whole stored length, chosen by remainder: record 0 gives all
    // "a", record 27 all "b".
    r.Hash = QString(ImageHashStoredLength, QChar(u'a' + record % 26));
    r.Thumbnail = Thumbnail(record);
    r.Size = 3000000 + record;
    return r;
}

// Builds the command without running it: BM_Insert_Command executes it, the raw side only takes
// its text. BindRaw binds by position in the order of the AddValue calls below, so a value added,
// removed or moved here needs the same change there.
std::unique_ptr<TInsertCommand> MakeInsert(const QString& file, const TRecord& r) {
    auto insert = std::make_unique<TInsertCommand>(QStringLiteral("ImageTable"), file, cmShareDenyNone);
    const auto text = [&](const char* name, const QString& value) {
        insert->AddValue(std::make_unique<TStringParameter>(QString::fromLatin1(name), value));
    };
    const auto integer = [&](const char* name, qint64 value) {
        insert->AddValue(std::make_unique<TIntegerParameter>(QString::fromLatin1(name), value));
    };
    const auto real = [&](const char* name, double value) {
        insert->AddValue(std::make_unique<TDateTimeParameter>(QString::fromLatin1(name), value));
    };
    const TJPEGImage thumbnail(r.Thumbnail);
    text("Name", r.Name);
    text("FFileName", r.FileName);
    text("Comment", QStringLiteral(" "));
    integer("IsDate", 1);
    real("DateToAdd", 41710.0);
    integer("Rating", 3);
    insert->AddValue(std::make_unique<TJpegParameter>(QStringLiteral("Thum"), &thumbnail));
    integer("FileSize", r.Size);
    text("KeyWords", QStringLiteral("holiday lake"));
    text("Groups", QStringLiteral(" "));
    insert->AddValue(std::make_unique<TImageHashParameter>(QStringLiteral("StrTh"), r.Hash));
    integer("StrThCrc", 12345);
    integer("Attr", 0);
    integer("Access", 0);
    integer("Width", 4000);
    integer("Height", 3000);
    integer("Include", 1);
    text("Links", QStringLiteral(" "));
    real("aTime", 0.5);
    integer("IsTime", 1);
    integer("FolderCRC", r.FolderCRC);
    integer("Rotated", 0);
    text("Colors", QStringLiteral("red"));
    real("DateUpdated", 41711.0);
    return insert;
}

// A raw connection set up as ours are, for the raw side of each case.
class TRawConnection {
public:
    explicit TRawConnection(const QString& file) {
        // Without the CREATE flag the file must already exist. NOMUTEX leaves out SQLite's locking
        // of the connection, so one connection must not be used by two threads at once.
        sqlite3_open_v2(file.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(Db, 5000);
        sqlite3_exec(Db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;",
                     nullptr, nullptr, nullptr);
    }
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still unfinalized,
    // and the connection would stay open.
    ~TRawConnection() {
        for (sqlite3_stmt* statement : Statements)
            sqlite3_finalize(statement);
        sqlite3_close(Db);
    }
    // The returned statement belongs to the connection, which finalizes it in its destructor, so
    // callers must not. The length is given in bytes, hence two per UTF-16 unit. PERSISTENT tells
    // SQLite that the statement will be kept and reused. SQL that does not compile ends the
    // process.
    sqlite3_stmt* Prepare(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare16_v3(Db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &statement,
                                 nullptr) != SQLITE_OK)
            qFatal("raw prepare failed: %s", sqlite3_errmsg(Db));
        Statements.push_back(statement);
        return statement;
    }
    // Steps over any rows, then resets the statement so that it can be bound and run again. The
    // reset keeps the old bindings; BindRaw overwrites each of them for the next record.
    static void Run(sqlite3_stmt* statement) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    }
    sqlite3* Db = nullptr;
    std::vector<sqlite3_stmt*> Statements;
};

// Counterpart of MakeInsert: ++i yields SQLite's 1-based positions, 1 for Name up to 24 for
// DateUpdated, in the order of the AddValue calls there. The hash arrives already in its stored
// form, which keeps that conversion out of the timed loop of the raw insert.
void BindRaw(sqlite3_stmt* insert, const TRecord& r, const QByteArray& hash) {
    int i = 0;
    const auto text = [&](const QString& value) {
        // SQLITE_TRANSIENT makes SQLite copy the value during the bind, so the statement does not
        // depend on the Qt buffers living until it is stepped.
        sqlite3_bind_text16(insert, ++i, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    };
    const auto integer = [&](qint64 value) { sqlite3_bind_int64(insert, ++i, value); };
    const auto real = [&](double value) { sqlite3_bind_double(insert, ++i, value); };
    text(r.Name);
    text(r.FileName);
    text(QStringLiteral(" "));
    integer(1);
    real(41710.0);
    integer(3);
    sqlite3_bind_blob(insert, ++i, r.Thumbnail.constData(), int(r.Thumbnail.size()), SQLITE_TRANSIENT);
    integer(r.Size);
    text(QStringLiteral("holiday lake"));
    text(QStringLiteral(" "));
    sqlite3_bind_blob(insert, ++i, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
    integer(12345);
    integer(0);
    integer(0);
    integer(4000);
    integer(3000);
    integer(1);
    text(QStringLiteral(" "));
    real(0.5);
    integer(1);
    integer(r.FolderCRC);
    integer(0);
    text(QStringLiteral("red"));
    real(41711.0);
}

// A folder with an empty collection of the test's own.
struct TBenchFolder {
    // Dir is declared before File because File's initializer needs it. It is also destroyed after
    // the destructor body has run, so the connections are removed before the folder is deleted.
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("Bench.lumoria"));
    TBenchFolder() { WriteSampleCollection(File); }
    ~TBenchFolder() { RemoveConnectionsForFile(File, true); }
};

// The collection read by the select and scan cases, filled once with N records by raw inserts.
const QString& FilledCollection() {
    static TBenchFolder folder;
    // The static's initializer runs the fill on the first call only; later callers just get the
    // path. Callers fetch it before their timed loop, so the fill is not measured.
    static const bool filled = [] {
        const QString insertText = MakeInsert(folder.File, MakeRecord(0))->GetCommandText();
        RemoveConnectionsForFile(folder.File, true);
        TRawConnection raw(folder.File);
        sqlite3_stmt* insert = raw.Prepare(insertText);
        // One transaction holds all the inserts, since a commit for each record would make the
        // fill much slower.
        sqlite3_exec(raw.Db, "BEGIN", nullptr, nullptr, nullptr);
        for (int record = 0; record < RecordCount(); ++record) {
            const TRecord r = MakeRecord(record);
            BindRaw(insert, r, ImageHashToStored(r.Hash));
            TRawConnection::Run(insert);
        }
        sqlite3_exec(raw.Db, "COMMIT", nullptr, nullptr, nullptr);
        return true;
    }();
    (void)filled;
    return folder.File;
}

void BM_Insert_Command(benchmark::State& state) {
    TBenchFolder folder;
    int record = 0;
    std::vector<TRecord> records;
    // Records are made ahead of the loop, so generating names and thumbnails is not timed.
    for (int i = 0; i < RecordCount(); ++i)
        records.push_back(MakeRecord(i));
    for (auto _ : state) {
        // Building the command is timed along with running it, because each insert through this
        // layer needs a new command. The raw side only binds again.
        const int id = MakeInsert(folder.File, records[record++ % records.size()])->Execute();
        benchmark::DoNotOptimize(id);
    }
}

void BM_Insert_RawSQLite(benchmark::State& state) {
    TBenchFolder folder;
    const QString insertText = MakeInsert(folder.File, MakeRecord(0))->GetCommandText();
    RemoveConnectionsForFile(folder.File, true);
    std::vector<TRecord> records;
    std::vector<QByteArray> hashes;
    for (int i = 0; i < RecordCount(); ++i) {
        records.push_back(MakeRecord(i));
        hashes.push_back(ImageHashToStored(records.back().Hash));
    }
    TRawConnection raw(folder.File);
    // IMMEDIATE takes the write lock at the start of the transaction instead of at the first
    // write.
    sqlite3_stmt* begin = raw.Prepare(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_stmt* insert = raw.Prepare(insertText);
    sqlite3_stmt* commit = raw.Prepare(QStringLiteral("COMMIT"));
    sqlite3_stmt* lastId = raw.Prepare(QStringLiteral("SELECT last_insert_rowid() AS LastID"));
    std::size_t record = 0;
    for (auto _ : state) {
        const std::size_t i = record++ % records.size();
        TRawConnection::Run(begin);
        BindRaw(insert, records[i], hashes[i]);
        TRawConnection::Run(insert);
        TRawConnection::Run(commit);
        // The query has a single row, so one step is enough. The ID must be read before the reset,
        // which ends the row.
        sqlite3_step(lastId);
        const int id = sqlite3_column_int(lastId, 0);
        sqlite3_reset(lastId);
        benchmark::DoNotOptimize(id);
    }
}

// What the media item reads of a row, through the adapter.
qint64 ReadThroughAdapter(const TImageTableAdapter& a) {
    // Summing keeps the reads from being optimized away once the caller hands the sum to
    // DoNotOptimize; text and blobs count by their size. ReadRaw has to cover the same fields, or
    // the ratio compares unequal work.
    qint64 sum = a.GetID() + a.GetFileSize() + a.GetRating() + a.GetRotation() + a.GetAccess() + a.GetAttr() +
                 a.GetWidth() + a.GetHeight() + a.GetViewCount() + a.GetInclude() + a.GetIsDate() +
                 a.GetIsTime();
    sum += a.GetName().size() + a.GetFileName().size() + a.GetComment().size() + a.GetKeyWords().size() +
           a.GetGroups().size() + a.GetLinks().size() + a.GetImageHash().size() + a.GetColors().size();
    sum += qint64(a.GetDate() + a.GetTime() + a.GetDateUpdated());
    sum += a.GetThumbField().AsBytes().size();
    return sum;
}

QString RawText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted form. A NULL column gives a null pointer and
    // length 0, hence an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// The same columns read by index into the same types.
qint64 ReadRaw(sqlite3_stmt* s) {
    // The values are column positions in a SELECT * row, so the order must follow the table.
    // Columns that are not read, such as StrThCrc, PreviewSize and Histogram, still need their
    // place: without StrThCrc, every name after it would point one column too early.
    enum {
        ID,
        Name,
        FFileName,
        Comment,
        IsDate,
        DateToAdd,
        Rating,
        Thum,
        FileSize,
        KeyWords,
        Groups,
        StrTh,
        StrThCrc,
        Attr,
        Access,
        Width,
        Height,
        Include,
        Links,
        aTime,
        IsTime,
        FolderCRC,
        Rotated,
        Colors,
        PreviewSize,
        ViewCount,
        Histogram,
        DateUpdated
    };
    const auto integer = [&](int c) { return sqlite3_column_int64(s, c); };
    qint64 sum = integer(ID) + integer(FileSize) + integer(Rating) + integer(Rotated) + integer(Access) +
                 integer(Attr) + integer(Width) + integer(Height) + integer(ViewCount) +
                 (integer(Include) != 0) + (integer(IsDate) != 0) + (integer(IsTime) != 0);
    // Name, Comment, KeyWords, Groups and Links are trimmed, so the single space the inserts store
    // for an empty text counts as 0. FFileName and Colors are taken as they are.
    sum += RawText(s, Name).trimmed().size() + RawText(s, FFileName).size() +
           RawText(s, Comment).trimmed().size() + RawText(s, KeyWords).trimmed().size() +
           RawText(s, Groups).trimmed().size() + RawText(s, Links).trimmed().size() +
           RawText(s, Colors).size();
    sum += ImageHashFromStored(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, StrTh)),
                                          sqlite3_column_bytes(s, StrTh)))
               .size();
    const double date = sqlite3_column_double(s, DateToAdd), time = sqlite3_column_double(s, aTime);
    // The day comes from DateToAdd and the time of day from the fraction of aTime. With the stored
    // 41710.0, 0.5 and 41711.0 the sum is 83421.5, cut to 83421.
    sum += qint64(std::trunc(date) + (time - std::trunc(time)) + sqlite3_column_double(s, DateUpdated));
    sum += QByteArray(static_cast<const char*>(sqlite3_column_blob(s, Thum)), sqlite3_column_bytes(s, Thum))
               .size();
    return sum;
}

// Yields only the SQL text and runs nothing. The 0 just completes the condition; the raw case
// binds the real CRC to parameter 1 of this text.
QString FolderSelectText(const QString& file) {
    TSelectCommand select(QStringLiteral("ImageTable"), file, false, cmRead);
    select.AddValue(std::make_unique<TAllParameter>());
    select.AddCondition(std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"), 0));
    return select.GetCommandText();
}

void BM_FolderSelect_Adapter(benchmark::State& state) {
    const QString& file = FilledCollection();
    // Record 0 is in folder 0, so this select has at least one row for any record count.
    const qint32 crc = FolderPathCRC(FolderOf(0), false);
    qint64 rows = 0;
    for (auto _ : state) {
        TSelectCommand select(QStringLiteral("ImageTable"), file, false, cmRead);
        select.AddValue(std::make_unique<TAllParameter>());
        select.AddCondition(std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"), crc));
        select.Execute();
        TSQLiteQuery& query = select.DataSet();
        for (; !query.Eof(); query.Next(), ++rows)
            benchmark::DoNotOptimize(ReadThroughAdapter(TImageTableAdapter(query)));
    }
    // Rows per pass, reported beside the time; the raw case reports the same counter, so unequal
    // results would show.
    state.counters["records"] = double(rows) / double(state.iterations());
}

void BM_FolderSelect_RawSQLite(benchmark::State& state) {
    const QString& file = FilledCollection();
    const qint32 crc = FolderPathCRC(FolderOf(0), false);
    TRawConnection raw(file);
    sqlite3_stmt* select = raw.Prepare(FolderSelectText(file));
    // Has to follow FolderSelectText, which sets up a command on this file, so that connections it
    // may have left are gone before the timing starts.
    RemoveConnectionsForFile(file, true);
    qint64 rows = 0;
    for (auto _ : state) {
        // Bound again in each pass, although a reset keeps it, since the adapter case also passes
        // its CRC every time.
        sqlite3_bind_int64(select, 1, crc);
        for (; sqlite3_step(select) == SQLITE_ROW; ++rows)
            benchmark::DoNotOptimize(ReadRaw(select));
        sqlite3_reset(select);
    }
    state.counters["records"] = double(rows) / double(state.iterations());
}

// For SetSQL only; the raw scan names ImageTable itself, as plain SQLite would not accept $DB$ as
// a table name.
const QString ScanText = QStringLiteral("SELECT * FROM $DB$");

void BM_Scan_Adapter(benchmark::State& state) {
    const QString& file = FilledCollection();
    for (auto _ : state) {
        // The query is created and released within each pass, so that cost is part of the
        // adapter's time, while the raw scan keeps one prepared statement.
        auto query = CreateCollectionQuery(file, false, cmRead);
        SetSQL(*query, ScanText);
        SetForwardOnly(*query);
        OpenDataSet(*query);
        for (; !query->Eof(); query->Next())
            benchmark::DoNotOptimize(ReadThroughAdapter(TImageTableAdapter(*query)));
    }
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

void BM_Scan_RawSQLite(benchmark::State& state) {
    const QString& file = FilledCollection();
    TRawConnection raw(file);
    sqlite3_stmt* scan = raw.Prepare(QStringLiteral("SELECT * FROM ImageTable"));
    for (auto _ : state) {
        while (sqlite3_step(scan) == SQLITE_ROW)
            benchmark::DoNotOptimize(ReadRaw(scan));
        sqlite3_reset(scan);
    }
    state.SetItemsProcessed(state.iterations() * RecordCount());
}

void BM_Pool_TakeAndFreeQuery(benchmark::State& state) {
    const QString& file = FilledCollection();
    for (auto _ : state) {
        auto query = CreateCollectionQuery(file, false, cmRead);
        FreeDataSet(query);
    }
}

void BM_Pool_OpenConnection(benchmark::State& state) {
    const QString& file = FilledCollection();
    TSQLiteOpenOptions options;
    options.QueryOnly = true;
    for (auto _ : state) {
        // Constructor and destructor both run inside the loop, so closing is timed as well as
        // opening.
        TSQLiteConnection connection(file, options);
        benchmark::DoNotOptimize(&connection);
    }
}

// A fixed count inserts each record once per run, so both insert cases end with equally large
// collections. It also appends "/iterations:N" to the case name, which main must add to find the
// times.
BENCHMARK(BM_Insert_Command)->Iterations(RecordCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert_RawSQLite)->Iterations(RecordCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderSelect_Adapter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderSelect_RawSQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scan_Adapter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_RawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pool_TakeAndFreeQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pool_OpenConnection)->Unit(benchmark::kMicrosecond);

// Keeps each case's time per iteration (the median when repeated), so the goals can be checked after
// the run.
class TGoalReporter : public benchmark::ConsoleReporter {
public:
    TGoalReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The run name carries no aggregate suffix, so repetitions and their median share one
            // key. For repetitions of 10, 12 and 11 the entry ends as the median 11, and later
            // single runs cannot replace it.
            if (run.run_type == Run::RT_Iteration && !Medians.count(run.run_name.str()))
                Times[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Times[run.run_name.str()] = run.GetAdjustedRealTime();
                Medians.insert(run.run_name.str());
            }
        }
        // The base class still prints the usual table; without this call only the ratios would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing when either case has no time, for example when a filter left it out. The
    // times are in each case's own display unit, so both cases of a pair must be registered with
    // the same unit. The limit itself still counts as met: 3.0 against 2.0 gives 1.5, which passes
    // a limit of 1.5.
    void PrintGoal(const char* what, const std::string& ours, const std::string& theirs, double limit) {
        if (!Times.count(ours) || !Times.count(theirs))
            return;
        const double ratio = Times[ours] / Times[theirs];
        std::printf("%-48s %8.3f (goal %s %.2f) %s\n", what, ratio, limit < 1 ? "at most" : "within", limit,
                    ratio <= limit ? "met" : "MISSED");
    }
    std::map<std::string, double> Times;
    std::set<std::string> Medians;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Takes the --benchmark_ options out of the arguments and must come before the run, or filters
    // and repetitions have no effect.
    benchmark::Initialize(&argc, argv);
    std::printf("records: %d in %d folders, %d-byte thumbnails\n", RecordCount(), Folders, ThumbnailSize);
    TGoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (ours / raw SQLite):\n");
    // Must match the suffix the library gives to cases with a fixed count, for example
    // "/iterations:1000"; otherwise the insert goal would be left out without a message.
    const std::string iterations = "/iterations:" + std::to_string(RecordCount());
    reporter.PrintGoal("insert command, one transaction, ID read back", "BM_Insert_Command" + iterations,
                       "BM_Insert_RawSQLite" + iterations, 1.5);
    reporter.PrintGoal("one folder selected and read through the adapter", "BM_FolderSelect_Adapter",
                       "BM_FolderSelect_RawSQLite", 2.0);
    reporter.PrintGoal("forward-only scan through the adapter", "BM_Scan_Adapter", "BM_Scan_RawSQLite", 2.0);
    reporter.PrintGoal("pooled query taken and freed / connection opened", "BM_Pool_TakeAndFreeQuery",
                       "BM_Pool_OpenConnection", 0.1);
    benchmark::Shutdown();
    return 0;
}
