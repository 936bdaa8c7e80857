// The collection search over the bench collection (../BenchCollection.h: N records, 100,000 by
// default, in a temporary file). For each search: the whole delivery
// through TDatabaseSearch (with the time to its first packet as a counter), the statement alone on our
// pooled connection with our like(), and the same statement and values stepped on a plain SQLite
// connection with the built-in LIKE. Goals, printed at the end: the statement within 2x of the plain
// one; the word search's first packet under 0.3 s and all its 1,000 results under 1.5 s. The word is
// typed as stored, so that both LIKEs find the same rows. Run with --benchmark_repetitions=5 to
// compare medians.
// Also the calendar's root and the collection's folder root listed by their providers, against their
// statements stepped on a plain connection with our SQL functions registered: goal within 1.2x.
#include "../BenchCollection.h"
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

using namespace BenchCollection;

// Built on the first call and kept until the program ends. The benchmark library may call a
// benchmark function several times to settle its iteration count, so a static keeps the records
// from being made again. The benchmarks call this before their loops, which leaves the building
// out of the measured time.
TBenchCollection& Collection() {
    static TBenchCollection collection;
    return collection;
}

// Stands in for the thread a search asks whether it may go on. It agrees and reports no stop, so a
// delivery runs to its end and its time covers the full result.
class TBenchThread : public ISearchThread {
public:
    bool SynchronizedFormCheck() override { return true; }
    bool StopRequested() const override { return false; }
};

// Name becomes the part after the slash in the benchmark names, and TGoalReporter finds the times
// again by it. It is a bare pointer, so it must point to text that outlives the cases, as the
// literals in MakeCases do.
struct TSearchCase {
    const char* Name;
    TSearchQuery Query;
};

std::vector<TSearchCase> MakeCases() {
    std::vector<TSearchCase> cases;
    // Starts from a fresh query for each case, so a setting such as SortMode in one case does not
    // carry over to the next.
    const auto add = [&](const char* name, const std::function<void(TSearchQuery&)>& setup) {
        TSearchQuery query(0);
        setup(query);
        cases.push_back({name, query});
    };
    // main looks up "BM_Deliver/Word" for the two time goals; under another name here, those goals
    // would silently not be printed.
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
    // BM_Query and BM_RawQuery both take their SQL and values from here, so their ratio compares
    // the same statement.
    return SearchStatement(*Collection().Context, query);
}

// The search takes ownership of its query, so each iteration hands it a copy. An error ends the
// program through qFatal, so a failed search cannot pass for a fast one.
void BM_Deliver(benchmark::State& state, const TSearchQuery& query) {
    TBenchCollection& collection = Collection();
    TBenchThread thread;
    double firstPacket = 0.0;
    qint64 items = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        bool first = true;
        TDatabaseSearch search(thread, std::make_unique<TSearchQuery>(query), collection.Context,
                               [](TDatabaseSearch*, const QString& text) { qFatal("%s", qPrintable(text)); });
        // The callback holds references to this iteration's timer and flag, so it relies on the
        // packets arriving before the iteration ends.
        search.OnPacket = [&](TDatabaseSearch*, TMediaItemCollection& packet) {
            if (first)
                firstPacket += double(timer.nsecsElapsed()) / 1e9;
            first = false;
            items += packet.Count();
        };
        // Started after the search is built and its callback set, so the first-packet time counts
        // from Execute alone, while the benchmark's own time includes building the search.
        timer.start();
        search.Execute();
    }
    // The sum is in seconds: 0.6 s over 3 iterations gives 200 ms.
    state.counters["first_packet_ms"] = 1000.0 * firstPacket / double(state.iterations());
    state.counters["items"] = double(items) / double(state.iterations());
}

// The statement is made once, before the loop. The measured part is getting a query, applying text
// and values, opening it and stepping through the rows, without reading a column here.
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
    // SQLite gets this text directly, so the table placeholder has to be filled in first, in
    // whatever case it is written.
    sql.replace(QStringLiteral("$DB$"), QStringLiteral("ImageTable"), Qt::CaseInsensitive);
    TRawConnection raw(collection.File);
    qint64 rows = 0;
    for (auto _ : state) {
        // Prepared and finalized in every iteration, since BM_Query also starts from a new query
        // each time; preparing once would leave the parsing out of this side alone.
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
// The folder name is cut just before the second slash. For /home/a/x.jpg, the text from character
// 2 has its first slash at 5, so substr takes 2 - 2 + 5 = 5 characters: /home. The last condition
// drops files lying directly under the root, such as /x.jpg, where that instr gives 0.
const QString BrowseRootSql = QStringLiteral(
    "SELECT substr(FFileName, 1, 2 - 2 + instr(substr(FFileName, 2), '/')) AS FolderName, COUNT(*) AS "
    "ItemCount FROM ImageTable WHERE substr(FFileName, 1, length('')) = '' AND Attr <> 4 AND "
    "instr(substr(FFileName, 2), '/') > 0 GROUP BY FolderName");

// The fill calls below name no collection, so the bench file is set in the database manager before
// the loop. The providers are reused across iterations, while the root item and the list are new
// each time.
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

// CalendarRootSql calls Year(), which SQLite does not have built in, so the functions must be
// registered before the first Prepare.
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
    // With repetitions, the single runs overwrite one another under the same name until the median
    // arrives and replaces them. Without repetitions, the plain run stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Once a name is in Medians, a single run can no longer replace its median.
            if ((run.run_type == Run::RT_Iteration && !Medians.count(name)) || median) {
                // The value comes in the unit the benchmark was registered with. All of them use
                // milliseconds, which PrintTime's limits rely on.
                Times[name] = run.GetAdjustedRealTime();
                if (const auto it = run.counters.find("first_packet_ms"); it != run.counters.end())
                    FirstPackets[name] = it->second.value;
            }
            if (median)
                Medians.insert(name);
        }
        // The base class prints the usual result table; without this call only the goals would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing if either side did not run, as when a filter leaves it out. For example, 3 ms
    // against 2 ms gives 1.500 and "met", and 5 ms against 2 ms gives 2.500 and "MISSED".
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
    // The limit itself counts as missed here, unlike in the ratio goals, where reaching it exactly
    // is still met.
    void PrintTime(const char* what, double ms, double limit) {
        std::printf("%-40s %8.1f ms (goal under %.0f ms) %s\n", what, ms, limit,
                    ms < limit ? "met" : "MISSED");
    }
    // Keyed by the full run name, such as "BM_Query/Word", without the suffix of an aggregate.
    std::map<std::string, double> Times;
    std::map<std::string, double> FirstPackets;
    std::set<std::string> Medians;
};

} // namespace

// Initialize takes the library's own flags out of argv before the benchmarks are registered by
// name. The goals are printed from what the reporter kept, so they must follow the run. A missed
// goal does not change the exit code.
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
    // The place names must match the ones given to PrintPlaceRatio below, or their goals are
    // skipped.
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
    // Without this test, a filtered-out word search would be looked up as 0 ms and printed as a
    // goal met.
    if (reporter.Times.count("BM_Deliver/Word")) {
        reporter.PrintTime("word search: first packet", reporter.FirstPackets["BM_Deliver/Word"], 300.0);
        reporter.PrintTime("word search: all results", reporter.Times["BM_Deliver/Word"], 1500.0);
    }
    benchmark::Shutdown();
    return 0;
}
