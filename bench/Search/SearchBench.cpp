// The collection search over a generated collection of N records (LUMORIA_BENCH_RECORDS, 100,000 by
// default) in 1,000 folders, with Cyrillic keywords, 50 groups, 200 persons marked on a third of the
// photos and small real JPEG thumbnails, in a temporary file. For each search: the whole delivery
// through TDatabaseSearch (with the time to its first packet as a counter), the statement alone on our
// pooled connection with our like(), and the same statement and values stepped on a plain SQLite
// connection with the built-in LIKE. Goals, printed at the end: the statement within 2x of the plain
// one; the word search's first packet under 0.3 s and all its 1,000 results under 1.5 s. The word is
// typed as stored, so that both LIKEs find the same rows. Run with --benchmark_repetitions=5 to
// compare medians.
// Also the calendar's root and the collection's folder root listed by their providers, against their
// statements stepped on a plain connection with our SQL functions registered: goal within 1.2x.
#include "Zarvik.PathProviders.h"
#include "uBitmap.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDatabaseSearch.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uImageHashStorage.h"
#include "uJPEGImage.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uPixelFormat.h"
#include "uRegistryStore.h"
#include "uSQLiteFunctions.h"
#include "uSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <set>
#include <sqlite3.h>

namespace {

constexpr int Folders = 1000;
constexpr int Persons = 200;
constexpr int Groups = 50;
constexpr int Thumbnails = 16;
const QStringList Words = {QStringLiteral("озеро"),    QStringLiteral("горы"),  QStringLiteral("море"),
                           QStringLiteral("лес"),      QStringLiteral("город"), QStringLiteral("семья"),
                           QStringLiteral("праздник"), QStringLiteral("кошка"), QStringLiteral("собака"),
                           QStringLiteral("закат"),    QStringLiteral("lake"),  QStringLiteral("sunset")};

int RecordCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_RECORDS", &ok);
    return ok && count > 0 ? count : 100000;
}

QString FolderOf(int record) {
    return QStringLiteral("/home/bench/Фото/Папка %1").arg(record % Folders);
}

QString GroupName(int group) {
    return QStringLiteral("Группа %1").arg(group);
}

QString PersonName(int person) {
    return QStringLiteral("Человек %1").arg(person);
}

// 64 x 48 pictures of gradients: about a KB each, as small stored thumbnails are.
QList<QByteArray> MakeThumbnails() {
    QList<QByteArray> thumbnails;
    for (int t = 0; t < Thumbnails; ++t) {
        QImage picture = NewBitmap(TPixelFormat::pf24bit, 64, 48);
        for (int y = 0; y < picture.height(); ++y) {
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                line[3 * x] = static_cast<uchar>(x * 2 + t * 13);
                line[3 * x + 1] = static_cast<uchar>(y * 3 + t * 7);
                line[3 * x + 2] = static_cast<uchar>((x + y) * t);
            }
        }
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(75);
        if (!jpeg.Assign(TBitmap(picture)))
            qFatal("thumbnail encoding failed");
        thumbnails.append(jpeg.Bytes());
    }
    return thumbnails;
}

// A raw connection set up as ours are, without our SQL functions.
class TRawConnection {
public:
    explicit TRawConnection(const QString& file) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            qFatal("raw open failed");
        sqlite3_busy_timeout(Db, 5000);
        Exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;");
    }
    ~TRawConnection() { sqlite3_close(Db); }
    void Exec(const char* sql) {
        if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("raw exec failed: %s", sqlite3_errmsg(Db));
    }
    sqlite3_stmt* Prepare(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare16_v2(Db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
            qFatal("raw prepare failed: %s", sqlite3_errmsg(Db));
        return statement;
    }
    sqlite3* Db = nullptr;
};

void Bind(sqlite3_stmt* statement, const QString& name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(statement, (u':' + name).toUtf8().constData());
    if (index == 0)
        return;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    default:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    }
}

void Insert(sqlite3_stmt* statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int index = i + 1;
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString text = value.toString();
            sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            break;
        default:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        }
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("insert failed");
    sqlite3_reset(statement);
}

// Two records of every hundred share a picture hash.
QString HashOf(int record) {
    const int original = record % 100 == 1 ? record - 1 : record;
    return QStringLiteral("h%1").arg(original).leftJustified(ImageHashStoredLength, u'x');
}

void Fill(const QString& file) {
    const QList<QByteArray> thumbnails = MakeThumbnails();
    TRawConnection raw(file);
    raw.Exec("BEGIN");
    sqlite3_stmt* person = raw.Prepare(
        QStringLiteral("INSERT INTO Objects (ObjectType, ObjectUniqID, ObjectName, RelatedGroups, BirthDate, "
                       "Phone, Address, "
                       "Company, JobTitle, IMNumber, Email, Sex, ObjectComment, CreateDate) VALUES "
                       "(1, ?, ?, '', 0, '', '', '', '', '', '', 0, '', ?)"));
    for (int p = 0; p < Persons; ++p)
        Insert(person, {QStringLiteral("{%1}").arg(p), PersonName(p), 44000.0 + p * 0.37});
    sqlite3_finalize(person);

    sqlite3_stmt* image = raw.Prepare(QStringLiteral(
        "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, "
        "KeyWords, "
        "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, FolderCRC, "
        "Rotated, Colors, PreviewSize, ViewCount, DateUpdated) VALUES "
        "(?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 4000, 3000, ?, ' ', ?, 1, ?, ?, ' ', 0, ?, 41711.0)"));
    sqlite3_stmt* area = raw.Prepare(QStringLiteral(
        "INSERT INTO ObjectMapping (ObjectID, [Left], [Right], [Top], [Bottom], ImageWidth, ImageHeight, "
        "PageNumber, ImageID) VALUES (?, 10, 60, 10, 60, 4000, 3000, 0, ?)"));
    for (int i = 0; i < RecordCount(); ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QChar(u'0'));
        const QString keywords =
            QStringList{Words[i % 12], Words[(i / 12) % 12], Words[(i * 7 / 5) % 12]}.join(u' ');
        const int group1 = i % Groups, group2 = (i / 3) % Groups;
        QString groups = QStringLiteral("${G%1}[#%2#]").arg(group1).arg(GroupName(group1));
        if (group2 != group1)
            groups += QStringLiteral("${G%1}[#%2#]").arg(group2).arg(GroupName(group2));
        const QString hash = HashOf(i);
        Insert(image, {name, FolderOf(i) + u'/' + name,
                       i % 5 == 0 ? QStringLiteral("Отпуск на озере") : QStringLiteral(" "),
                       40000.0 + i % 3650, i % 6, thumbnails[i % Thumbnails], qint64(3000000 + i), keywords,
                       groups, ImageHashToStored(hash), qint64(qHash(hash) & 0x7FFFFFFF),
                       i % 113 == 0 ? 4 : 0, i % 50 == 49 ? 1 : 0, i % 97 == 0 ? 0 : 1, (i % 1000) / 1000.0,
                       FolderPathCRC(FolderOf(i), false), i % 4 == 1 ? 1 : 0, i % 10});
        const qint64 id = sqlite3_last_insert_rowid(raw.Db);
        if (i % 3 == 0)
            Insert(area, {qint64(i % Persons + 1), id});
        if (i % 6 == 0 && (7 * i) % Persons != i % Persons)
            Insert(area, {qint64((7 * i) % Persons + 1), id});
    }
    sqlite3_finalize(image);
    sqlite3_finalize(area);
    raw.Exec("COMMIT");
}

// The settings go to a folder of the bench's own; the collection is made and filled once.
struct TBenchCollection {
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("Bench.lumoria"));
    std::shared_ptr<IDBContext> Context;

    TBenchCollection() {
        TRegistryStore::SetRootFiles(Dir.filePath(QStringLiteral("user.reg")),
                                     Dir.filePath(QStringLiteral("machine.reg")));
        AppSettings().ClearCache();
        WriteSampleCollection(File);
        if (!TDBScheme::CreateCollection(File))
            qFatal("the bench collection could not be made");
        RemoveConnectionsForFile(File, true);
        Fill(File);
        Context = std::make_shared<TDBContext>(File);
        if (!Context->VersionOk())
            qFatal("the bench collection failed its version check");
    }
    ~TBenchCollection() {
        Context.reset();
        RemoveConnectionsForFile(File, true);
        TRegistryStore::SetRootFiles(QString(), QString());
    }
};

TBenchCollection& Collection() {
    static TBenchCollection collection;
    return collection;
}

class TBenchThread : public ISearchThread {
public:
    bool SynchronizedFormCheck() override { return true; }
    bool StopRequested() const override { return false; }
};

struct TSearchCase {
    const char* Name;
    TSearchQuery Query;
};

std::vector<TSearchCase> MakeCases() {
    std::vector<TSearchCase> cases;
    const auto add = [&](const char* name, const std::function<void(TSearchQuery&)>& setup) {
        TSearchQuery query(0);
        setup(query);
        cases.push_back({name, query});
    };
    add("Word", [](TSearchQuery& q) { q.Text = QStringLiteral("озеро"); });
    add("KeyWordsOnly", [](TSearchQuery& q) { q.Text = QStringLiteral("[+K]озеро"); });
    add("TwoGroupsAnd", [](TSearchQuery& q) {
        q.Groups = QStringList{GroupName(3), GroupName(11)};
        q.GroupsAnd = true;
    });
    add("TwoPersonsAnd", [](TSearchQuery& q) {
        q.Persons = QStringList{PersonName(6), PersonName(42)};
        q.PersonsAnd = true;
    });
    add("Duplicates", [](TSearchQuery& q) {
        q.Text = QStringLiteral(":Duplicates:");
        q.SortMode = 7;
    });
    add("Folder", [](TSearchQuery& q) {
        q.Text = QStringLiteral(":Folder(") + FolderOf(7) + QStringLiteral("):");
        q.SortMode = 3;
        q.IncludePrivate = true;
    });
    return cases;
}

// The statement and values of a search, as the search makes them.
TDBQueryParams Statement(const TSearchQuery& query) {
    IDBContext& context = *Collection().Context;
    class TLookups : public ISearchLookups {
    public:
        explicit TLookups(IDBContext& context) : FContext(context) {}
        std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) override {
            return FContext.PeopleRepository()->GetPersonsByNames(names);
        }
        QString FindFileNameByID(qint32 id) override {
            return FContext.MediaRepository()->FindFileNameByID(id);
        }
        QString FindImageHashByID(qint32) override { return QString(); }

    private:
        IDBContext& FContext;
    } lookups(context);
    TDBQueryParams params;
    if (!BuildSearchSQL(query, lookups, params))
        qFatal("the bench search needs no statement");
    return params;
}

void BM_Deliver(benchmark::State& state, const TSearchQuery& query) {
    TBenchCollection& collection = Collection();
    TBenchThread thread;
    double firstPacket = 0.0;
    qint64 items = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        bool first = true;
        TDatabaseSearch search(thread, std::make_unique<TSearchQuery>(query), collection.Context);
        search.OnPacket = [&](TDatabaseSearch*, TMediaItemCollection& packet) {
            if (first)
                firstPacket += double(timer.nsecsElapsed()) / 1e9;
            first = false;
            items += packet.Count();
        };
        search.OnError = [](TDatabaseSearch*, const QString& text) { qFatal("%s", qPrintable(text)); };
        timer.start();
        search.Execute();
    }
    state.counters["first_packet_ms"] = 1000.0 * firstPacket / double(state.iterations());
    state.counters["items"] = double(items) / double(state.iterations());
}

void BM_Query(benchmark::State& state, const TSearchQuery& query) {
    TBenchCollection& collection = Collection();
    const TDBQueryParams params = Statement(query);
    qint64 rows = 0;
    for (auto _ : state) {
        TCollectionQuery dataSet = collection.Context->NewQuery(cmRead);
        SetForwardOnly(*dataSet);
        params.ApplyToDS(*dataSet);
        OpenDataSet(*dataSet);
        for (; !dataSet->Eof(); dataSet->Next())
            ++rows;
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_RawQuery(benchmark::State& state, const TSearchQuery& query) {
    TBenchCollection& collection = Collection();
    const TDBQueryParams params = Statement(query);
    QString sql = params.Query;
    sql.replace(QStringLiteral("$DB$"), QStringLiteral("ImageTable"), Qt::CaseInsensitive);
    TRawConnection raw(collection.File);
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = raw.Prepare(sql);
        for (const auto& param : params.Params())
            Bind(statement, param->Name(), param->BoundValue());
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

// The providers' root listings: the calendar's years and the collection's first-level folders.
const QString CalendarRootSql = QStringLiteral(
    "SELECT Year(DateToAdd) as GroupYear, Count(1) as ItemCount FROM (select DateToAdd from ImageTable where "
    "(Attr <> 1 AND Attr <> 4 AND DateToAdd > 1900 and IsDate <> 0) ) Group BY Year(DateToAdd) Order by "
    "Year(DateToAdd) desc");
const QString BrowseRootSql = QStringLiteral(
    "SELECT substr(FFileName, 1, 2 - 2 + instr(substr(FFileName, 2), '/')) AS FolderName, COUNT(*) AS "
    "ItemCount FROM ImageTable WHERE substr(FFileName, 1, length('')) = '' AND Attr <> 4 AND "
    "instr(substr(FFileName, 2), '/') > 0 GROUP BY FolderName");

void BM_Place(benchmark::State& state, bool calendar) {
    TBenchCollection& collection = Collection();
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(collection.File, context);
    TExplorerDateStackProvider dates;
    TCollectionProvider folders;
    qint64 rows = 0;
    for (auto _ : state) {
        Zarvik::TPathItemCollection list;
        if (calendar) {
            TDateStackItem root(DateStackPlace, Zarvik::PATH_LOAD_NO_IMAGE, 0);
            dates.InternalFillChildList(nullptr, &root, list, Zarvik::PATH_LOAD_NO_IMAGE, 0, 1, {});
        } else {
            TCollectionFolder root(CollectionBrowsePlace, Zarvik::PATH_LOAD_NO_IMAGE, 0);
            folders.InternalFillChildList(nullptr, &root, list, Zarvik::PATH_LOAD_NO_IMAGE, 0, 1, {});
        }
        rows += list.Count();
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_RawPlace(benchmark::State& state, bool calendar) {
    TBenchCollection& collection = Collection();
    TRawConnection raw(collection.File);
    if (RegisterCollectionFunctions(raw.Db) != SQLITE_OK)
        qFatal("our SQL functions could not be registered");
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = raw.Prepare(calendar ? CalendarRootSql : BrowseRootSql);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

// Keeps each case's time per iteration (the median when repeated) and the first-packet counter.
class TGoalReporter : public benchmark::ConsoleReporter {
public:
    TGoalReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration && !Medians.count(name)) || median) {
                Times[name] = run.GetAdjustedRealTime();
                if (const auto it = run.counters.find("first_packet_ms"); it != run.counters.end())
                    FirstPackets[name] = it->second.value;
            }
            if (median)
                Medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const std::string& search) {
        const std::string ours = "BM_Query/" + search, theirs = "BM_RawQuery/" + search;
        if (!Times.count(ours) || !Times.count(theirs))
            return;
        const double ratio = Times[ours] / Times[theirs];
        std::printf("%-40s %8.3f (goal within 2.00) %s\n", (search + ": statement / plain SQLite").c_str(),
                    ratio, ratio <= 2.0 ? "met" : "MISSED");
    }
    void PrintPlaceRatio(const std::string& place) {
        const std::string ours = "BM_Place/" + place, theirs = "BM_RawPlace/" + place;
        if (!Times.count(ours) || !Times.count(theirs))
            return;
        const double ratio = Times[ours] / Times[theirs];
        std::printf("%-40s %8.3f (goal within 1.20) %s\n", (place + ": listing / plain SQLite").c_str(),
                    ratio, ratio <= 1.2 ? "met" : "MISSED");
    }
    void PrintTime(const char* what, double ms, double limit) {
        std::printf("%-40s %8.1f ms (goal under %.0f ms) %s\n", what, ms, limit,
                    ms < limit ? "met" : "MISSED");
    }
    std::map<std::string, double> Times;
    std::map<std::string, double> FirstPackets;
    std::set<std::string> Medians;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::vector<TSearchCase> cases = MakeCases();
    for (const TSearchCase& c : cases) {
        benchmark::RegisterBenchmark((std::string("BM_Deliver/") + c.Name).c_str(), BM_Deliver, c.Query)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Query/") + c.Name).c_str(), BM_Query, c.Query)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_RawQuery/") + c.Name).c_str(), BM_RawQuery, c.Query)
            ->Unit(benchmark::kMillisecond);
    }
    for (const bool calendar : {true, false}) {
        const std::string place = calendar ? "CalendarRoot" : "BrowseRoot";
        benchmark::RegisterBenchmark(("BM_Place/" + place).c_str(), BM_Place, calendar)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_RawPlace/" + place).c_str(), BM_RawPlace, calendar)
            ->Unit(benchmark::kMillisecond);
    }
    std::printf("records: %d in %d folders, %d persons, %d groups\n", RecordCount(), Folders, Persons,
                Groups);
    TGoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ngoals:\n");
    for (const TSearchCase& c : cases)
        reporter.PrintRatio(c.Name);
    reporter.PrintPlaceRatio("CalendarRoot");
    reporter.PrintPlaceRatio("BrowseRoot");
    if (reporter.Times.count("BM_Deliver/Word")) {
        reporter.PrintTime("word search: first packet", reporter.FirstPackets["BM_Deliver/Word"], 300.0);
        reporter.PrintTime("word search: all results", reporter.Times["BM_Deliver/Word"], 1500.0);
    }
    benchmark::Shutdown();
    return 0;
}
