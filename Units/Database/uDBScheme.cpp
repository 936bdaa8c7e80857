/*
 * Creates a collection's SQLite file, brings it to the current layout and decides whether a file
 * can be used. A new file gets the old creation layout and then takes the same upgrade as an
 * existing one, so the final layout is made in one place. The main thread starts a worker that
 * packs, migrates and packs again, each task returning the version the next one starts from. The
 * migration runs counted steps, rebuilds ImageTable once and writes the version last. CheckVersion
 * remembers a good result in the registry; the word index is built separately, on request.
 */
#include "uDBScheme.h"

#include "uCRC32.h"
#include "uCollectionUpgradeUI.h"
#include "uDBConnection.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBRegistry.h"
#include "uDBThread.h"
#include "uExceptions.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteValues.h"
#include "uSettings.h"
#include "uSqlCommands.h"
#include "uThreadBridge.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace {

// A file that cannot be read just now, which says nothing about its version.
bool IsPassingFailure(const ESQLiteError& e) {
    // Codes outside this list, such as those for a corrupt file or one that is no database, do say
    // something about the file, so ReadCollectionVersion turns them into version 0 instead of
    // raising them.
    switch (e.PrimaryCode()) {
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

const QString ImageTable = QStringLiteral("ImageTable");
const QString SettingsTable = QStringLiteral("DBSettings");
const QString AllRows = QStringLiteral("1 = 1");
const QString TranslationScope = QStringLiteral("CollectionUpgrade");
const QString ErrorsLogSuffix = QStringLiteral(".errors.log");
const QString BackupExtension = QStringLiteral(".lumoria");
// Dashes in the time part, since a Windows file name cannot hold a colon. The finest unit is the
// second, so two backups within one second get the same name.
const QString BackupTimeFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
const QString CollectionSettingsKey = QStringLiteral("CollectionSettings\\");
// Names both the column in DBSettings and the value under the registry key, so a change here
// touches two stores.
const QString VersionValue = QStringLiteral("Version");

// DDL in SQLite form. IDs named by links and face areas must never be reused, hence AUTOINCREMENT.
const QString CreateSettingsTableText =
    QStringLiteral("CREATE TABLE DBSettings (Version INTEGER, DBName TEXT, DBDescription TEXT, "
                   "DBJpegCompressionQuality INTEGER, ThSizePanelPreview INTEGER, ThImageSize INTEGER, "
                   "ThHintSize INTEGER)");
// The creation layout: the migration drops Owner, Collection and the integer Colors, and makes the
// columns NOT NULL.
const QString CreateImageTableText = QStringLiteral(
    "CREATE TABLE ImageTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, FFileName TEXT, "
    "Comment TEXT, IsDate INTEGER, DateToAdd REAL, Owner TEXT, Rating INTEGER, Thum BLOB, "
    "FileSize INTEGER, KeyWords TEXT, Groups TEXT, StrTh BLOB, StrThCrc INTEGER, Attr INTEGER, "
    "Collection TEXT, Access INTEGER, Width INTEGER, Height INTEGER, Colors INTEGER, "
    "Include INTEGER, Links TEXT, aTime REAL, IsTime INTEGER, FolderCRC INTEGER, "
    "Rotated INTEGER)");
// The names must match OldIndexes: the migration of a freshly created file drops these before it
// makes the I_ indexes.
const QStringList CreateImageIndexTexts = {QStringLiteral("CREATE INDEX aID ON ImageTable(ID)"),
                                           QStringLiteral("CREATE INDEX aFolderCRC ON ImageTable(FolderCRC)"),
                                           QStringLiteral("CREATE INDEX aStrThCrc ON ImageTable(StrThCrc)")};
const QString CreateGroupsTableText = QStringLiteral(
    "CREATE TABLE Groups (ID INTEGER PRIMARY KEY AUTOINCREMENT, GroupCode TEXT, GroupName TEXT, "
    "GroupComment TEXT, GroupDate REAL, GroupFaces TEXT, GroupAccess INTEGER, GroupImage BLOB, "
    "GroupKW TEXT, RelatedGroups TEXT, IncludeInQuickList INTEGER, GroupAddKW INTEGER)");
const QString CreateObjectsTableText = QStringLiteral(
    "CREATE TABLE Objects (ObjectID INTEGER PRIMARY KEY AUTOINCREMENT, ObjectType INTEGER NOT NULL, "
    "ObjectUniqID TEXT NOT NULL, ObjectName TEXT NOT NULL, RelatedGroups TEXT NOT NULL, "
    "BirthDate REAL NOT NULL, Phone TEXT NOT NULL, Address TEXT NOT NULL, Company TEXT NOT NULL, "
    "JobTitle TEXT NOT NULL, IMNumber TEXT NOT NULL, Email TEXT NOT NULL, Sex INTEGER NOT NULL, "
    "ObjectComment TEXT NOT NULL, CreateDate REAL NOT NULL, Image BLOB)");
const QString CreateObjectsIndexText = QStringLiteral("CREATE INDEX aObjectID ON Objects(ObjectID)");
// Both keys cascade: deleting an object or an image deletes its face areas too. Left and Right are
// SQL keywords, hence the brackets.
const QString CreateObjectMappingTableText = QStringLiteral(
    "CREATE TABLE ObjectMapping (ObjectMappingID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "ObjectID INTEGER NOT NULL CONSTRAINT FK_ObjectID REFERENCES Objects (ObjectID) ON DELETE CASCADE, "
    "[Left] INTEGER NOT NULL, [Right] INTEGER NOT NULL, [Top] INTEGER NOT NULL, [Bottom] INTEGER NOT NULL, "
    "ImageWidth INTEGER NOT NULL, ImageHeight INTEGER NOT NULL, PageNumber INTEGER NOT NULL, "
    "ImageID INTEGER NOT NULL CONSTRAINT FK_ImageID REFERENCES ImageTable (ID) ON DELETE CASCADE)");
const QString CreateObjectMappingIndexText =
    QStringLiteral("CREATE INDEX aObjectMappingID ON ObjectMapping(ObjectMappingID)");
const QString ImageKeyText =
    QStringLiteral("SELECT [type], [pk] FROM pragma_table_info(:TableName) WHERE [name] = :ColumnName");

// The migration's counted steps.
constexpr int MigrationSteps = 44;
// Dropped without IF EXISTS: a file that lacks one gets a logged and listed failure for that step,
// and the migration goes on.
const QStringList OldIndexes = {QStringLiteral("aID"), QStringLiteral("aFolderCRC"),
                                QStringLiteral("aStrThCrc")};
const QStringList NotNullBeforeCrc = {
    QStringLiteral("Name"),   QStringLiteral("FFileName"), QStringLiteral("Comment"),
    QStringLiteral("IsDate"), QStringLiteral("DateToAdd"), QStringLiteral("Rating"),
    QStringLiteral("Thum"),   QStringLiteral("FileSize"),  QStringLiteral("KeyWords"),
    QStringLiteral("Groups"), QStringLiteral("StrTh")};
// Kept apart from the two lists because its NULLs are first replaced by 0; otherwise a single old
// record with NULL would keep the column from being marked.
const QString CrcColumn = QStringLiteral("StrThCrc");
const QStringList NotNullAfterCrc = {
    QStringLiteral("Attr"),      QStringLiteral("Access"), QStringLiteral("Width"), QStringLiteral("Height"),
    QStringLiteral("Include"),   QStringLiteral("Links"),  QStringLiteral("aTime"), QStringLiteral("IsTime"),
    QStringLiteral("FolderCRC"), QStringLiteral("Rotated")};
// Colors leaves here as an integer and comes back as text through AddedColumns, so the drops must
// run before the additions.
const QStringList DroppedColumns = {QStringLiteral("Owner"), QStringLiteral("Collection"),
                                    QStringLiteral("Colors")};
const QStringList NewIndexTexts = {QStringLiteral("CREATE UNIQUE INDEX I_ID ON ImageTable(ID)"),
                                   QStringLiteral("CREATE INDEX I_FolderCRC ON ImageTable(FolderCRC)"),
                                   QStringLiteral("CREATE INDEX I_StrThCrc ON ImageTable(StrThCrc)")};
// SQLite adds a NOT NULL column only with a default: each gets the value its UPDATE writes.
const QStringList AddedColumns = {QStringLiteral("[Colors] TEXT NOT NULL DEFAULT ''"),
                                  QStringLiteral("PreviewSize INTEGER NOT NULL DEFAULT 0"),
                                  QStringLiteral("ViewCount INTEGER NOT NULL DEFAULT 0"),
                                  QStringLiteral("Histogram BLOB NULL"),
                                  QStringLiteral("DateUpdated REAL NOT NULL DEFAULT 36526.0")};
// 1 January 2000.
constexpr double DefaultDateUpdated = 36526.0;
// The column name is put into the text, since an identifier cannot be bound as a parameter; the
// value is bound.
const QString FillNullsText = QStringLiteral("UPDATE ImageTable SET {0} = :Value WHERE {0} IS NULL");
const QString CountNullsText = QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE {0} IS NULL");

// The rebuild that puts NOT NULL on the marked columns.
const QString RebuildTable = QStringLiteral("ImageTable_Rebuild");
const QString ColumnsText =
    QStringLiteral("SELECT [name], [type], [notnull], [dflt_value], [pk] FROM pragma_table_info(:TableName)");
// Indexes that SQLite makes by itself have NULL in sql. They come back with the table definition,
// so there is no statement to run again.
const QString SchemaObjectsText = QStringLiteral(
    "SELECT [sql] FROM sqlite_schema WHERE [tbl_name] = :TableName AND [type] IN (:Index, :Trigger) "
    "AND [sql] IS NOT NULL");
// The old table's high-water mark goes with its rows, so no deleted record's ID comes back.
const QString KeepSequenceText = QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, COALESCE((SELECT "
                                                "seq FROM sqlite_sequence WHERE name = :Old), 0)) "
                                                "WHERE name = :New");
// For a rebuilt table that has no row in sqlite_sequence yet, where KeepSequenceText found nothing
// to update.
const QString AddSequenceText = QStringLiteral(
    "INSERT INTO sqlite_sequence (name, seq) SELECT :New, seq FROM sqlite_sequence WHERE name = :Old "
    "AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :New)");

constexpr int WorkerStartDelayMs = 100;
constexpr int WorkerWaitSliceMs = 10;

// The schema statements' query: its own exclusive connection, released when it goes.
TCollectionQuery SchemeQuery(const QString& fileName) {
    return CreateCollectionQuery(fileName, true, cmExclusive);
}

void RunStatement(TSQLiteQuery& query, const QString& sql) {
    SetSQL(query, sql);
    ExecuteInTransaction(query);
}

// Runs the action; a failure is logged under the routine's name, then raised again.
template <class TAction> void LoggedAndRaised(const QString& routine, TAction&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":%1() throw exception: %2").arg(routine, ExceptionMessage(e)));
        // A bare throw passes on the same exception, so a handler further up can still tell an
        // ESQLiteError from other types.
        throw;
    }
}

// Runs the action; a failure is logged under the routine's name and makes the result false.
template <class TAction> bool LoggedAsFalse(const QString& routine, TAction&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":%1() throws exception: %2").arg(routine, ExceptionMessage(e)));
        return false;
    }
}

void CreateSettingsTableOn(TSQLiteQuery& query) {
    LoggedAndRaised(QStringLiteral("ADOCreateSettingsTable"),
                    [&] { RunStatement(query, CreateSettingsTableText); });
}

void CreateImageTableOn(TSQLiteQuery& query) {
    LoggedAndRaised(QStringLiteral("ADOCreateImageTable"),
                    [&] { RunStatement(query, CreateImageTableText); });
}

void CreateGroupsTableOn(TSQLiteQuery& query) {
    LoggedAndRaised(QStringLiteral("ADOCreateGroupsTable"),
                    [&] { RunStatement(query, CreateGroupsTableText); });
}

bool CreateObjectsTableOn(TSQLiteQuery& query) {
    const QString routine = QStringLiteral("ADOCreateObjectsTable");
    // Both statements are tried before the results are joined: if the table already exists its own
    // statement fails, yet the index still gets its chance.
    const bool table = LoggedAsFalse(routine, [&] { RunStatement(query, CreateObjectsTableText); });
    const bool index = LoggedAsFalse(routine, [&] { RunStatement(query, CreateObjectsIndexText); });
    return table && index;
}

// The face areas' key to their image needs ImageTable's ID as its primary key, which it has since
// creation: checked where Jet had to add it.
void CheckImageKey(TSQLiteQuery& query) {
    // pk is the column's 1-based place in the primary key, 0 for a column outside it. The type
    // must read INTEGER, in upper or lower case, because only that spelling makes the key the
    // rowid; INT is refused. A missing table or column gives no row and is refused as well.
    SetSQL(query, ImageKeyText);
    query.SetParamByName(QStringLiteral("TableName"), ImageTable);
    query.SetParamByName(QStringLiteral("ColumnName"), QStringLiteral("ID"));
    OpenDataSet(query);
    const bool isKey =
        !query.Eof() && query.Fields(1).AsInteger() == 1 &&
        query.Fields(0).AsString().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
    query.Close();
    if (!isKey)
        throw Exception(QStringLiteral("ImageTable has no primary key on ID"));
}

bool CreateObjectMappingTableOn(TSQLiteQuery& query) {
    const QString routine = QStringLiteral("ADOCreateObjectMappingTable");
    // SQLite would make the table on a key that is none, and refuse every face area later.
    if (!LoggedAsFalse(routine, [&] { CheckImageKey(query); }))
        return false;
    const bool table = LoggedAsFalse(routine, [&] { RunStatement(query, CreateObjectMappingTableText); });
    const bool index = LoggedAsFalse(routine, [&] { RunStatement(query, CreateObjectMappingIndexText); });
    return table && index;
}

// Foreign keys off for the connection while it lives; only outside a transaction does that count.
class TForeignKeysOff {
public:
    // The connection is held by reference and must outlive this object.
    explicit TForeignKeysOff(TSQLiteConnection& connection) : FConnection(connection) {
        FConnection.ExecuteSQL(QStringLiteral("PRAGMA foreign_keys = OFF"));
    }
    // Turns the keys on whatever their state was before. It has to run after the commit or
    // rollback, so declare the object ahead of the InOneTransaction call. A failure is only
    // logged, because an exception leaving a destructor ends the program.
    ~TForeignKeysOff() {
        try {
            FConnection.ExecuteSQL(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    TForeignKeysOff(const TForeignKeysOff&) = delete;
    TForeignKeysOff& operator=(const TForeignKeysOff&) = delete;

private:
    TSQLiteConnection& FConnection;
};

// Runs the action in one transaction of the query's connection: committed, or rolled back and raised.
template <class TAction> void InOneTransaction(TSQLiteQuery& query, TAction&& action) {
    TSQLiteConnection& connection = query.Connection();
    connection.BeginTransaction();
    try {
        action();
        connection.Commit();
    } catch (...) {
        // The failed action may have left its query open on a result; closing it first keeps a
        // reading statement from reaching across the rollback.
        query.Close();
        try {
            // A failed rollback is logged and not raised, so the caller gets the error that made
            // it necessary.
            connection.Rollback();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        throw;
    }
    // Reached only after a commit; the failure path has left by the throw.
    MarkReadConnectionsStale(connection);
}

struct TColumnInfo {
    QString Name;
    QString Type;
    bool NotNull;
    QString Default; // SQL text of the default, "" for none
    bool Key;
};

// Returns the columns in table order, which the rebuild keeps. A table that does not exist gives
// an empty list, not an error.
std::vector<TColumnInfo> ReadColumns(TSQLiteQuery& query, const QString& table) {
    SetSQL(query, ColumnsText);
    query.SetParamByName(QStringLiteral("TableName"), table);
    OpenDataSet(query);
    std::vector<TColumnInfo> columns;
    for (; !query.Eof(); query.Next()) {
        columns.push_back({query.Fields(0).AsString(), query.Fields(1).AsString(),
                           query.Fields(2).AsInteger() != 0,
                           query.Fields(3).IsNull() ? QString() : query.Fields(3).AsString(),
                           query.Fields(4).AsInteger() != 0});
    }
    query.Close();
    return columns;
}

// Must be called before the old table is dropped, because SQLite deletes a table's indexes and
// triggers along with it.
QStringList ReadSchemaObjects(TSQLiteQuery& query, const QString& table) {
    SetSQL(query, SchemaObjectsText);
    query.SetParamByName(QStringLiteral("TableName"), table);
    query.SetParamByName(QStringLiteral("Index"), QStringLiteral("index"));
    query.SetParamByName(QStringLiteral("Trigger"), QStringLiteral("trigger"));
    OpenDataSet(query);
    QStringList statements;
    for (; !query.Eof(); query.Next())
        statements.append(query.Fields(0).AsString());
    query.Close();
    return statements;
}

// Puts one column's SQL together from its name, type, key, NOT NULL and default. PreviewSize comes
// out as the quoted name followed by INTEGER NOT NULL DEFAULT 0. Anything else, such as a
// collation, a check or a reference, is not carried over, so a column that has one needs more code
// here.
QString ColumnDefinition(const TColumnInfo& column, bool notNull) {
    QString definition = QuoteIdentifier(column.Name) + u' ' + column.Type;
    // table_info does not report AUTOINCREMENT, so it is added to the key column by rule. SQLite
    // accepts it only on an INTEGER PRIMARY KEY.
    if (column.Key)
        definition += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (notNull && !column.Key)
        definition += QStringLiteral(" NOT NULL");
    if (!column.Default.isEmpty())
        definition += QStringLiteral(" DEFAULT ") + column.Default;
    return definition;
}

// Carries the ID counter over to the new table. Say ID 120 was given out and deleted, and 100 is
// the highest left: the copy sets the new counter to 100, the update lifts it to MAX(100, 120) =
// 120, and the next record gets 121.
void RunWithSequenceNames(TSQLiteQuery& query, const QString& sql) {
    SetSQL(query, sql);
    query.SetParamByName(QStringLiteral("Old"), ImageTable);
    query.SetParamByName(QStringLiteral("New"), RebuildTable);
    ExecuteInTransaction(query);
}

void CheckForeignKeys(TSQLiteQuery& query) {
    SetSQL(query, QStringLiteral("PRAGMA foreign_key_check"));
    OpenDataSet(query);
    const bool broken = !query.Eof();
    const QString table = broken ? query.Fields(0).AsString() : QString();
    query.Close();
    if (broken)
        throw Exception(QStringLiteral("The foreign key check failed on table %1").arg(table));
}

// SQLite cannot add NOT NULL to a column in place: the table is made anew by its documented
// procedure. Foreign keys stay off meanwhile, or dropping the old table would cascade and delete
// every face area.
void RebuildImageTableWithNotNull(TSQLiteQuery& query, const QSet<QString>& marked) {
    // Read only now, after the steps have dropped and added columns, so the new table takes the
    // layout they left.
    const std::vector<TColumnInfo> columns = ReadColumns(query, ImageTable);
    const auto isMarked = [&](const TColumnInfo& column) { return marked.contains(column.Name.toLower()); };
    // The rebuild copies every record, so it is skipped when no marked column of the table is
    // still nullable, as when nothing was marked.
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const TColumnInfo& column) { return isMarked(column) && !column.NotNull; }))
        return;
    const QStringList schemaObjects = ReadSchemaObjects(query, ImageTable);
    QStringList definitions;
    QStringList names;
    for (const TColumnInfo& column : columns) {
        // A column that already is NOT NULL keeps it even when unmarked; one that is neither, such
        // as Histogram, stays nullable.
        definitions.append(ColumnDefinition(column, column.NotNull || isMarked(column)));
        names.append(QuoteIdentifier(column.Name));
    }
    const QString nameList = names.join(QStringLiteral(", "));

    const TForeignKeysOff foreignKeysOff(query.Connection());
    // The new table is filled under its own name and renamed at the end. Renaming the old table
    // out of the way first would make SQLite rewrite the reference in ObjectMapping to follow it.
    InOneTransaction(query, [&] {
        RunStatement(
            query,
            QStringLiteral("CREATE TABLE %1 (%2)").arg(RebuildTable, definitions.join(QStringLiteral(", "))));
        RunStatement(
            query,
            QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(RebuildTable, nameList, ImageTable));
        // Both counter statements must run before the drop, which removes the old table's row from
        // sqlite_sequence. The rename then carries the new row over to the final name.
        RunWithSequenceNames(query, KeepSequenceText);
        RunWithSequenceNames(query, AddSequenceText);
        RunStatement(query, QStringLiteral("DROP TABLE %1").arg(ImageTable));
        RunStatement(query, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(RebuildTable, ImageTable));
        // Run after the rename, since the saved statements name ImageTable. The word index needs
        // no refilling: its triggers come back here, and the records kept their IDs in the copy.
        for (const QString& statement : schemaObjects)
            RunStatement(query, statement);
        CheckForeignKeys(query);
    });
}

// The counted steps of the migration: each failure is logged and listed, and the next step runs.
class TMigrationSteps {
public:
    // The query and the callback are held by reference, so both must outlive this object.
    TMigrationSteps(TSQLiteQuery& query, const TSimpleCallBackProgressRef& progress)
        : FQuery(query), FProgress(progress) {}

    template <class TAction> void Step(TAction&& action) {
        // Failed steps count too. MigrationSteps is 3 tables, 3 old indexes, 22 NOT NULL columns,
        // 5 fills, 3 dropped columns, 3 new indexes and 5 added columns: 44. If the three tables
        // are already there the count ends at 41, and RunTask moves the bar the rest of the way.
        // Adding a step or a list entry means changing the constant.
        ++FCounter;
        try {
            action();
        } catch (const std::exception& e) {
            EventLogException(e);
            FErrors.append(ExceptionMessage(e));
        }
        if (FProgress)
            FProgress(nullptr, MigrationSteps, FCounter);
    }

    void Statement(const QString& sql) {
        Step([&] { RunStatement(FQuery, sql); });
    }

    // Jet refuses NOT NULL on a column holding NULL; otherwise the column is marked for the rebuild.
    void NotNull(const QString& column) {
        Step([&] {
            SetSQL(FQuery, FormatEx(CountNullsText, {QuoteIdentifier(column)}));
            OpenDataSet(FQuery);
            // COUNT without GROUP BY gives one row even for an empty table, so no Eof check is
            // needed.
            const qint64 nulls = FQuery.Fields(0).AsInt64();
            FQuery.Close();
            // With NULL in 3 records, this column stays nullable and one error is listed. Marking
            // it all the same would make the copy into the new table fail and undo the rebuild for
            // the other columns as well.
            if (nulls > 0)
                throw Exception(
                    FormatEx(QStringLiteral("Column {0} of ImageTable holds NULL in {1} records and "
                                            "cannot be made NOT NULL"),
                             {column, nulls}));
            // Nothing changes in the file yet; RebuildImageTableWithNotNull applies the marks
            // together. It looks names up in lower case, as SQLite does not tell column names
            // apart by case.
            FMarked.insert(column.toLower());
        });
    }

    // Changes only records that hold NULL. After a successful ADD COLUMN with a default there are
    // none; the step matters when the addition failed because a nullable column of that name was
    // already there.
    void FillNulls(const QString& column, const QVariant& value) {
        Step([&] {
            SetSQL(FQuery, FormatEx(FillNullsText, {QuoteIdentifier(column)}));
            FQuery.SetParamByName(QStringLiteral("Value"), value);
            ExecuteInTransaction(FQuery);
        });
    }

    const QSet<QString>& Marked() const { return FMarked; }
    QStringList& Errors() { return FErrors; }

private:
    TSQLiteQuery& FQuery;
    const TSimpleCallBackProgressRef& FProgress;
    int FCounter = 0;
    QStringList FErrors;
    QSet<QString> FMarked; // lower-cased names
};

// Writes one error per line in UTF-8, for a.lumoria to a.lumoria.errors.log. QSaveFile puts the
// new file in place only on commit, so a half-written list does not replace an earlier one. If the
// file cannot be opened the list is dropped; Step and MigrateToVersion3 have already logged the
// errors.
void SaveErrorList(const QString& fileName, const QStringList& errors) {
    QSaveFile file(fileName + ErrorsLogSuffix);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QString& error : errors)
        file.write((error + u'\n').toUtf8());
    file.commit();
}

struct TBackupClockHolder {
    std::mutex Lock;
    TBackupClock Clock;
};

// A local static is built at the first call, and only once even if two threads arrive together, so
// it does not depend on when this file's other statics are set up.
TBackupClockHolder& BackupClockHolder() {
    static TBackupClockHolder holder;
    return holder;
}

QDateTime BackupTime() {
    // The clock is copied under the lock and called after its release, so a clock that itself
    // calls SetBackupClock does not block on the mutex. With none set, the system time is used.
    TBackupClock clock;
    {
        TBackupClockHolder& holder = BackupClockHolder();
        const std::lock_guard guard(holder.Lock);
        clock = holder.Clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

// Runs the update tasks one after the other; every call on the status window goes to the GUI thread.
class TCollectionUpdateThread : public TDBThread {
public:
    TCollectionUpdateThread(std::vector<std::unique_ptr<TCollectionUpdateTask>> tasks,
                            std::shared_ptr<IBackgroundTaskStatus> status, int version)
        : TDBThread(nullptr), FTasks(std::move(tasks)), FStatus(std::move(status)), FVersion(version) {
        // The sum of the estimates is the length of the one progress bar that the tasks share.
        for (const auto& task : FTasks)
            FTotal += task->Estimate();
    }
    QString GetThreadID() const override { return QStringLiteral("TCollectionUpdateThread"); }

protected:
    void Execute() override {
        // Gives the status window time to appear.
        msleep(WorkerStartDelayMs);
        // The try stands around the whole loop, so the first task that fails ends the run: if the
        // backup cannot be made, the migration does not start.
        try {
            for (const auto& task : FTasks)
                RunTask(*task);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        // Done after a failure as well, since the main thread sits in ShowModal until the window
        // is closed.
        try {
            OnStatus([](IBackgroundTaskStatus& status) { status.CloseWindow(); });
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }

private:
    template <class TCall> void OnStatus(TCall&& call) {
        if (FStatus)
            SynchronizeEx([&] { call(*FStatus); });
    }

    void RunTask(TCollectionUpdateTask& task) {
        const QString text = task.GetText();
        OnStatus([&](IBackgroundTaskStatus& status) { status.SetText(text); });
        const qint64 estimate = task.Estimate();
        // No position is -1, so the first report is shown even when it is 0.
        qint64 shown = -1;
        const TSimpleCallBackProgressRef progress = [&](QObject*, qint64 total, qint64 value) {
            if (total <= 0)
                return;
            // Keeps a value outside the task's range from moving the bar into the share of another
            // task.
            value = std::clamp<qint64>(value, 0, total);
            // Maps the task's own scale onto its share of the bar. With FDone 100, an estimate of
            // 200 and step 11 of 44, the position is 100 + 200 * 11 / 44 = 150. Multiplying as
            // double avoids integer overflow with large estimates.
            const qint64 position =
                FDone + static_cast<qint64>(std::nearbyint(double(estimate) * double(value) / double(total)));
            // Unchanged positions would only cost a wait for the GUI thread.
            if (position == shown)
                return;
            shown = position;
            OnStatus([&](IBackgroundTaskStatus& status) { status.SetProgress(position, FTotal); });
        };
        // The version a task returns is what the next task is given, so the last pack sees the
        // version the migration reached.
        FVersion = task.Execute(progress, FVersion);
        FDone += estimate;
        // Fills the task's whole share, for a task that stopped short of its total or reported
        // nothing.
        OnStatus([&](IBackgroundTaskStatus& status) { status.SetProgress(FDone, FTotal); });
    }

    std::vector<std::unique_ptr<TCollectionUpdateTask>> FTasks;
    std::shared_ptr<IBackgroundTaskStatus> FStatus;
    int FVersion;
    qint64 FTotal = 0;
    qint64 FDone = 0;
};

bool UpdateCollectionOnMainThread(const QString& fileName, int currentVersion, bool makeBackup) {
    const std::shared_ptr<ICollectionUpgradeUI> ui = GetCollectionUpgradeUI();
    int version = currentVersion;
    if (ui)
        ui->CloseSplashWindow();
    else
        CloseSplashWindow();
    // 0 stands for an unknown version, which is then read from the file. A file that cannot be
    // read gives 0 again, and the migration task runs on it.
    if (version == 0)
        version = TDBScheme::GetCollectionVersion(fileName);
    const std::shared_ptr<IBackgroundTaskStatus> status = ui ? ui->CreateBackgroundTaskStatus() : nullptr;

    std::vector<std::unique_ptr<TCollectionUpdateTask>> tasks;
    // This pack can make the backup, so it must come before the migration changes the file. The
    // last one packs the file again after the rebuild, whose dropped table can leave free pages
    // behind.
    auto pack = std::make_unique<TPackCollectionTask>(fileName);
    pack->MakeBackup = makeBackup;
    tasks.push_back(std::move(pack));
    tasks.push_back(std::make_unique<TMigrateToV_003_Task>(fileName));
    tasks.push_back(std::make_unique<TPackCollectionTask>(fileName));

    auto thread = CreateSuspendedThread<TCollectionUpdateThread>(std::move(tasks), status, version);
    // From here on the main thread has to keep serving synchronised calls, in ShowModal or in the
    // wait loop below. Simply waiting for the worker would deadlock as soon as the worker waits
    // for this thread.
    thread->start();
    if (status)
        status->ShowModal();
    // The worker may still be ending, or no window waited for it: it must not outlive the call.
    while (!thread->wait(WorkerWaitSliceMs))
        ProcessMessagesAndSync();
    // True means that the worker has ended, not that its tasks succeeded; that has to be seen from
    // the file, as CheckVersion does.
    return true;
}

} // namespace

// ObjectMapping comes last because its creation looks at ImageTable's key. The first four calls
// raise on failure; the last two return false, which is not used here, as the migration creates
// the tables it finds missing. DBSettings has no row yet, so the version reads as 0 and the
// migration runs.
bool TDBScheme::CreateCollection(const QString& fileName) {
    CreateDatabaseFile(fileName);
    ADOCreateSettingsTable(fileName);
    ADOCreateImageTable(fileName);
    ADOCreateGroupsTable(fileName);
    ADOCreateObjectsTable(fileName);
    ADOCreateObjectMappingTable(fileName);
    return UpdateCollection(fileName, 0, false);
}

bool TDBScheme::UpdateCollection(const QString& fileName, int currentVersion, bool makeBackup) {
    if (IsMainThread())
        return UpdateCollectionOnMainThread(fileName, currentVersion, makeBackup);
    // The lambda writes to this local by reference, which relies on RunInMainThread returning only
    // when the lambda is done. If it could not be run, the answer is false.
    bool result = false;
    const bool ran =
        RunInMainThread([&] { result = UpdateCollectionOnMainThread(fileName, currentVersion, makeBackup); });
    return ran && result;
}

int TDBScheme::GetCollectionVersion(const QString& fileName) {
    try {
        return ReadCollectionVersion(fileName);
    } catch (const std::exception& e) {
        EventLogException(e);
        return 0;
    }
}

// Keeps two kinds of trouble apart: a passing failure is raised, while an empty table, a missing
// or non-integer Version and other errors give 0. GetCollectionVersion catches the passing ones
// too, so its 0 may also mean that the file was busy.
int TDBScheme::ReadCollectionVersion(const QString& fileName) {
    try {
        TSelectCommand select(SettingsTable, fileName, true, cmShareDenyNone);
        select.AddValue(std::make_unique<TAllParameter>());
        select.AddCondition(std::make_unique<TCustomConditionParameter>(AllRows));
        if (select.Execute() <= 0)
            return 0;
        const TField* field = select.DataSet().FindField(VersionValue);
        if (!field || field->DataType() != TFieldType::Integer)
            return 0;
        const qint64 version = field->AsInt64();
        // A number outside the int range counts as unknown: -1 and 2147483648 give 0, while
        // 2147483647 is kept.
        return version >= 0 && version <= std::numeric_limits<qint32>::max() ? static_cast<int>(version) : 0;
    } catch (const ESQLiteError& e) {
        if (IsPassingFailure(e))
            throw;
        EventLogException(e);
        return 0;
    } catch (const std::exception& e) {
        EventLogException(e);
        return 0;
    }
}

void TDBScheme::SetCollectionVersion(const QString& fileName, int version) {
    bool hasRow = false;
    {
        // The block ends the select and its data set before a writing command is opened on the
        // same file.
        TSelectCommand select(SettingsTable, fileName, true, cmShareDenyNone);
        select.AddValue(std::make_unique<TAllParameter>());
        select.AddCondition(std::make_unique<TCustomConditionParameter>(AllRows));
        hasRow = select.Execute() > 0;
    }
    if (hasRow) {
        TUpdateCommand update(SettingsTable, fileName, cmShareDenyNone);
        update.AddValue(std::make_unique<TIntegerParameter>(VersionValue, version));
        update.AddCondition(std::make_unique<TCustomConditionParameter>(AllRows));
        update.Execute();
        return;
    }
    // Reached for a new collection, whose DBSettings is still empty. The row gets starting values
    // for quality and sizes; DBName and DBDescription stay NULL.
    TInsertCommand insert(SettingsTable, fileName, cmShareDenyNone);
    insert.AddValue(std::make_unique<TIntegerParameter>(VersionValue, version));
    insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("DBJpegCompressionQuality"), 75));
    insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("ThSizePanelPreview"), 100));
    insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("ThImageSize"), 200));
    insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("ThHintSize"), 400));
    insert.Execute();
}

void TDBScheme::CreateDatabaseFile(const QString& fileName) {
    LoggedAndRaised(QStringLiteral("CreateDatabaseFile"), [&] {
        WriteSampleCollection(fileName);
        // The built-in collection carries the current layout for the fixtures that start from it; a
        // new collection is built by the steps below, so only the bare file stays.
        auto query = SchemeQuery(fileName);
        QStringList tables;
        // The names are collected before the first drop. With foreign keys off the tables can go
        // in this order whatever refers to them; with them on, DROP TABLE first deletes the rows,
        // which can cascade or fail.
        GetQueryTableNames(*query, tables);
        const TForeignKeysOff foreignKeysOff(query->Connection());
        InOneTransaction(*query, [&] {
            for (const QString& table : tables) {
                // SQLite refuses to drop its own tables, such as sqlite_sequence.
                if (!table.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
                    RunStatement(*query, QStringLiteral("DROP TABLE %1").arg(QuoteIdentifier(table)));
            }
        });
    });
}

bool TDBScheme::ADOCreateSettingsTable(const QString& fileName) {
    auto query = SchemeQuery(fileName);
    CreateSettingsTableOn(*query);
    return true;
}

bool TDBScheme::ADOCreateImageTable(const QString& fileName) {
    {
        // This connection is exclusive and must be gone before the next one opens the file for the
        // indexes, hence the block.
        auto query = SchemeQuery(fileName);
        CreateImageTableOn(*query);
    }
    auto query = SchemeQuery(fileName);
    for (const QString& sql : CreateImageIndexTexts)
        RunStatement(*query, sql);
    return true;
}

bool TDBScheme::ADOCreateGroupsTable(const QString& fileName) {
    auto query = SchemeQuery(fileName);
    CreateGroupsTableOn(*query);
    return true;
}

bool TDBScheme::ADOCreateObjectsTable(const QString& fileName) {
    TCollectionQuery query;
    // Opening the connection is guarded too, so a locked file gives false here, where the
    // settings, image and groups tables raise.
    if (!LoggedAsFalse(QStringLiteral("ADOCreateObjectsTable"), [&] { query = SchemeQuery(fileName); }))
        return false;
    return CreateObjectsTableOn(*query);
}

bool TDBScheme::ADOCreateObjectMappingTable(const QString& fileName) {
    TCollectionQuery query;
    if (!LoggedAsFalse(QStringLiteral("ADOCreateObjectMappingTable"), [&] { query = SchemeQuery(fileName); }))
        return false;
    return CreateObjectMappingTableOn(*query);
}

// Runs the steps and the rebuild on one exclusive connection. A failed step does not stop the
// rest, and the version is written even when errors were listed, so the errors file beside the
// collection is the lasting record of what did not work.
void TDBScheme::MigrateToVersion3(const QString& fileName, const TSimpleCallBackProgressRef& progress) {
    QStringList errors;
    {
        auto query = SchemeQuery(fileName);
        TMigrationSteps steps(*query, progress);

        // The list is taken once, before the first step, and compared without regard to case, as
        // SQLite treats table names.
        QStringList tables;
        GetQueryTableNames(*query, tables);
        const auto missing = [&](const QString& table) {
            return !tables.contains(table, Qt::CaseInsensitive);
        };
        if (missing(QStringLiteral("Groups")))
            steps.Step([&] { CreateGroupsTableOn(*query); });
        if (missing(QStringLiteral("Objects")))
            steps.Step([&] { CreateObjectsTableOn(*query); });
        if (missing(QStringLiteral("ObjectMapping")))
            steps.Step([&] { CreateObjectMappingTableOn(*query); });

        for (const QString& index : OldIndexes)
            steps.Statement(QStringLiteral("DROP INDEX %1").arg(index));
        for (const QString& column : NotNullBeforeCrc)
            steps.NotNull(column);
        steps.FillNulls(CrcColumn, 0);
        steps.NotNull(CrcColumn);
        for (const QString& column : NotNullAfterCrc)
            steps.NotNull(column);
        for (const QString& column : DroppedColumns)
            steps.Statement(QStringLiteral("ALTER TABLE ImageTable DROP COLUMN %1").arg(column));
        // These indexes go when the rebuild drops the table; ReadSchemaObjects has picked them up
        // by then, and they are made again.
        for (const QString& sql : NewIndexTexts)
            steps.Statement(sql);
        for (const QString& column : AddedColumns)
            steps.Statement(QStringLiteral("ALTER TABLE ImageTable ADD COLUMN %1").arg(column));
        steps.FillNulls(QStringLiteral("Colors"), QStringLiteral(""));
        steps.FillNulls(QStringLiteral("PreviewSize"), 0);
        steps.FillNulls(QStringLiteral("ViewCount"), 0);
        steps.FillNulls(QStringLiteral("DateUpdated"), DefaultDateUpdated);

        // Not a counted step. It applies all marks at once or none: after a failure the table
        // keeps what the steps above did, but the marked columns stay nullable.
        try {
            RebuildImageTableWithNotNull(*query, steps.Marked());
        } catch (const std::exception& e) {
            EventLogException(e);
            steps.Errors().append(ExceptionMessage(e));
        }
        // Copied out because the block ends here, releasing the exclusive connection before
        // SetCollectionVersion opens the file.
        errors = steps.Errors();
    }
    if (!errors.isEmpty())
        SaveErrorList(fileName, errors);
    SetCollectionVersion(fileName, CollectionVersion);
}

namespace {

// The order insert, delete, update matters: the code below picks the names by position.
const QString WordTriggerNames[] = {QStringLiteral("ImageWords_Insert"), QStringLiteral("ImageWords_Delete"),
                                    QStringLiteral("ImageWords_Update")};
// A trigger counts only if it belongs to ImageTable, so one of the same name on another table is
// not taken for part of the index.
const QString WordIndexPartsText = QStringLiteral(
    "SELECT COUNT(*) FROM sqlite_schema WHERE (type = 'table' AND name = :Table) OR (type = 'trigger' AND "
    "tbl_name = 'ImageTable' AND name IN (:Insert, :Delete, :Update))");

// The values as the index is given them: quoted as JSON, whose escapes hold no NUL, since the
// tokenizer stops at one and would miss what follows. Runs with a quote, backslash or control
// character are never looked up (uSQLiteFunctions.h), so the quoting hides nothing else.
QString IndexedValues(const QString& row) {
    // For a column X and the row new this gives json_quote(CAST(new.X AS TEXT)). The cast comes
    // first because json_quote raises an error on a BLOB and leaves a number unquoted.
    QStringList values;
    for (const QString& column : WordIndexColumns)
        values.append(QStringLiteral("json_quote(CAST(%1.%2 AS TEXT))").arg(row, column));
    return values.join(QStringLiteral(", "));
}

QStringList WordIndexStatements() {
    const QString columns = WordIndexColumns.join(QStringLiteral(", "));
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.ID, %3);")
                               .arg(WordIndexTable, columns, IndexedValues(QStringLiteral("new")));
    // An FTS5 table with external content is not kept in step by SQLite; the triggers do that. The
    // 'delete' command must get exactly the values that were indexed, or stale entries stay
    // behind, so both directions go through IndexedValues.
    const QString remove = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.ID, %3);")
                               .arg(WordIndexTable, columns, IndexedValues(QStringLiteral("old")));
    // Clears away what a partial index left, makes the table, fills it from the existing records
    // and adds the triggers last. The update trigger removes the old values before it adds the new
    // ones, and does not fire for an UPDATE that sets neither ID nor an indexed column.
    return {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(WordIndexTable),
        QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(WordTriggerNames[0]),
        QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(WordTriggerNames[1]),
        QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(WordTriggerNames[2]),
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='ImageTable', content_rowid='ID', "
                       "tokenize='trigram')")
            .arg(WordIndexTable, columns),
        QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT ID, %3 FROM ImageTable ImageRow")
            .arg(WordIndexTable, columns, IndexedValues(QStringLiteral("ImageRow"))),
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON ImageTable BEGIN %2 END")
            .arg(WordTriggerNames[0], insert),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON ImageTable BEGIN %2 END")
            .arg(WordTriggerNames[1], remove),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF ID, %2 ON ImageTable BEGIN %3 %4 END")
            .arg(WordTriggerNames[2], columns, remove, insert),
    };
}

} // namespace

bool HasWordIndex(TSQLiteQuery& query) {
    SetSQL(query, WordIndexPartsText);
    query.SetParamByName(QStringLiteral("Table"), WordIndexTable);
    query.SetParamByName(QStringLiteral("Insert"), WordTriggerNames[0]);
    query.SetParamByName(QStringLiteral("Delete"), WordTriggerNames[1]);
    query.SetParamByName(QStringLiteral("Update"), WordTriggerNames[2]);
    OpenDataSet(query);
    // One table and three triggers make 4. With fewer, EnsureWordIndex makes all the parts anew.
    const bool complete = query.Fields(0).AsInteger() == 4;
    query.Close();
    return complete;
}

bool EnsureWordIndex(const QString& fileName) {
    return LoggedAsFalse(QStringLiteral("EnsureWordIndex"), [&] {
        TCollectionQuery query = CreateCollectionQuery(fileName, false, cmRead);
        if (HasWordIndex(*query))
            return;
        // The reading connection is closed before the exclusive one is opened on the same file, as
        // it could stand in its way.
        query.reset();
        TCollectionQuery scheme = SchemeQuery(fileName);
        // One transaction covers the drops, the fill and the triggers, so a failure leaves the
        // file as it was. The early return inside just commits without changes.
        InOneTransaction(*scheme, [&] {
            // Another program may have made it meanwhile.
            if (HasWordIndex(*scheme))
                return;
            for (const QString& statement : WordIndexStatements())
                RunStatement(*scheme, statement);
        });
    });
}

bool CheckVersion(const QString& fileName) {
    // The key holds the CRC of the file name as eight upper-case hex digits, then the program
    // version: a CRC of 0xA3F1 gives 0000A3F1_ and the version. Another program version finds no
    // value and checks the file again.
    const QString key = ProgramRegKey + CollectionSettingsKey +
                        QStringLiteral("%1").arg(StringCRC(fileName), 8, 16, QLatin1Char('0')).toUpper() +
                        u'_' + GetProgramVersionString();
    TBDRegistry registry(RootCurrentUser, false);
    bool keyOpen = false;
    try {
        keyOpen = registry.OpenKey(key, true);
    } catch (const std::exception& e) {
        // A broken settings store only costs the shortcut: the file itself is still checked.
        EventLogException(e);
    }
    // A missing value is the usual case, not a failure worth a log line.
    const int checkedVersion =
        keyOpen && registry.ValueExists(VersionValue) ? registry.ReadInteger(VersionValue, 0) : 0;
    if (checkedVersion >= CollectionVersion)
        return true;
    // checkedVersion is below CollectionVersion here, and its usual 0 makes the update read the
    // version from the file. The update's result is not used; the validity test that follows
    // decides.
    if (TDBScheme::NeedsUpdate(fileName))
        TDBScheme::UpdateCollection(fileName, checkedVersion, true);
    if (!TDBScheme::IsValidCollection(fileName))
        return false;
    // Stored only for a file that passed. If the write fails, the file is just checked again next
    // time.
    if (keyOpen) {
        try {
            registry.WriteInteger(VersionValue, CollectionVersion);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    return true;
}

// Does no work. RunTask hands the returned number to the next task as its version, so an override
// must return the current or the newly reached version, not 0.
int TCollectionUpdateTask::Execute(const TSimpleCallBackProgressRef&, int) {
    return 0;
}

QString TPackCollectionTask::GetText() const {
    return TranslateText(QStringLiteral("Check file, %"), TranslationScope);
}

int TPackCollectionTask::Execute(const TSimpleCallBackProgressRef& progress, int currentVersion) {
    // Without a backup, a pack that did not succeed is no reason to stop: the result is not used
    // and the version passes through.
    if (!MakeBackup) {
        CompactCollectionFile(FileName(), progress);
        return currentVersion;
    }
    const QString backup = BackupFileName(FileName(), BackupTime());
    // The exception ends the worker's task loop, so the migration does not touch a file whose
    // requested backup is missing.
    if (!CompactCollectionFile(FileName(), progress, backup))
        throw Exception(
            QStringLiteral("The collection \"%1\" could not be backed up to \"%2\"").arg(FileName(), backup));
    return currentVersion;
}

QString TPackCollectionTask::BackupFileName(const QString& fileName, const QDateTime& time) {
    // The dot is looked for only after the last slash, so a dot in a folder name is left alone.
    // /a/b.c.lumoria gives /a/b.c_ followed by the time and .lumoria. Without a slash lastIndexOf
    // returns -1, the folder is empty and the whole text is the name.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QString folder = fileName.left(slash + 1);
    QString name = fileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + u'_' + time.toString(BackupTimeFormat) + BackupExtension;
}

QString TMigrateToV_003_Task::GetText() const {
    return TranslateText(QStringLiteral("Upgdate file, %"), TranslationScope);
}

int TMigrateToV_003_Task::Execute(const TSimpleCallBackProgressRef& progress, int currentVersion) {
    // A version already reached, or a higher one, is returned unchanged and the file is left
    // alone.
    if (currentVersion >= CollectionVersion)
        return currentVersion;
    TDBScheme::MigrateToVersion3(FileName(), progress);
    return CollectionVersion;
}

TBackupClock SetBackupClock(TBackupClock clock) {
    TBackupClockHolder& holder = BackupClockHolder();
    const std::lock_guard guard(holder.Lock);
    // The swap hands back the previous clock, so the caller can restore it later. Passing an empty
    // one returns BackupTime to the system time.
    std::swap(holder.Clock, clock);
    return clock;
}
