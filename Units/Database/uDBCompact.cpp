#include "uDBCompact.h"

#include "uDBConnection.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"
#include "uSpecialFolders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

#include <sqlite3.h>

namespace {

const QString WalSuffix = QStringLiteral("-wal");
const QString VacuumText = QStringLiteral("VACUUM INTO :Destination");
// Virtual-machine steps between two looks at the copy's size.
constexpr int ProgressInstructions = 10000;

qint64 FileSize(const QString& path) {
    TPlatformFileInfo info;
    return PlatformGetFileInfo(path, info) ? info.Size : 0;
}

// Refuses a file in use; otherwise keeps our connections off it for as long as it lives.
class TFileBlock {
public:
    explicit TFileBlock(const QString& fileName)
        : FFileName(fileName), FBlocked(BlockConnectionsForFile(fileName)) {}
    ~TFileBlock() {
        if (FBlocked)
            UnblockConnectionsForFile(FFileName);
    }
    TFileBlock(const TFileBlock&) = delete;
    TFileBlock& operator=(const TFileBlock&) = delete;
    bool Blocked() const { return FBlocked; }

private:
    QString FFileName;
    bool FBlocked;
};

// Deletes a temporary file unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const QString& path) : FPath(path) {}
    ~TTemporaryFile() {
        if (!FPath.isEmpty())
            PlatformDeleteFile(FPath);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const QString& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

// The VACUUM INTO on a connection of its own; the progress handler looks at the copy as it grows.
void VacuumInto(const QString& source, const QString& destination,
                const TSimpleCallBackProgressRef& progress) {
    const qint64 total = std::max<qint64>(1, FileSize(source) + FileSize(source + WalSuffix));
    qint64 reported = 0;
    const auto report = [&](qint64 value) {
        value = std::clamp(value, reported, total);
        if (value == reported)
            return;
        reported = value;
        progress(nullptr, total, value);
    };
    if (progress)
        progress(nullptr, total, 0);
    TSQLiteConnection connection(source);
    if (progress) {
        connection.SetProgressHandler(
            [&] {
                report(FileSize(destination));
                return true;
            },
            ProgressInstructions);
    }
    {
        TSQLiteQuery vacuum(connection);
        vacuum.SetSQL(VacuumText);
        if (vacuum.PrepareError())
            throw *vacuum.PrepareError();
        vacuum.SetParam(0, destination);
        vacuum.ExecSQL();
    }
    connection.SetProgressHandler({}, 0);
    if (progress)
        report(total);
}

// Our connections are closed (the block freed the idle ones, the compacting one is gone); a log still
// there belongs to another program's connection and would be replayed into the new file.
void CheckNoLog(const QString& fileName) {
    if (FileSize(fileName + WalSuffix) > 0)
        throw Exception(QStringLiteral("\"%1\" is open in another program").arg(fileName + WalSuffix));
}

void Rename(const QString& from, const QString& to, bool replace) {
    const TPlatformFileResult result = PlatformRename(from, to, replace);
    if (!result.Ok())
        throw Exception(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, result.Text));
}

// The compacted copy gets the old file's permissions, then takes its place.
void MoveIntoPlace(TTemporaryFile& compacted, const QString& fileName, const QString& oldFile) {
    TPlatformFileInfo info;
    if (PlatformGetFileInfo(oldFile, info))
        PlatformSetPermissions(compacted.Path(), info.Permissions);
    Rename(compacted.Path(), fileName, true);
    compacted.Keep();
}

QString FolderOf(const QString& fileName) {
    return QFileInfo(fileName).absolutePath();
}

const QString InUseFailure = QStringLiteral("\"%1\" is in use");

bool Refused(const QString& routine, const QString& fileName, QString* failure) {
    EventLog(QStringLiteral(":%1() refused: the collection file is in use: %2").arg(routine, fileName));
    if (failure)
        *failure = InUseFailure.arg(fileName);
    return false;
}

bool Failed(const QString& routine, const std::exception& e, QString* failure) {
    EventLog(QStringLiteral(":%1() throw exception: %2").arg(routine, ExceptionMessage(e)));
    if (failure)
        *failure = ExceptionMessage(e);
    return false;
}

} // namespace

bool CompactDatabase_JRO(const QString& sourceFile, const QString& destinationFile,
                         const TSimpleCallBackProgressRef& progress, QString* failure) {
    const QString routine = QStringLiteral("CompactDatabase_JRO");
    try {
        if (!PlatformFileExists(sourceFile))
            throw Exception(QStringLiteral("File not found: \"%1\"").arg(sourceFile));
        const TFileBlock block(sourceFile);
        if (!block.Blocked())
            return Refused(routine, sourceFile, failure);
        if (!destinationFile.isEmpty()) {
            PlatformDeleteFile(destinationFile);
            VacuumInto(sourceFile, destinationFile, progress);
            return true;
        }
        TTemporaryFile compacted(GetTempFileInDirectory(FolderOf(sourceFile), QString()));
        VacuumInto(sourceFile, compacted.Path(), progress);
        CheckNoLog(sourceFile);
        MoveIntoPlace(compacted, sourceFile, sourceFile);
        return true;
    } catch (const std::exception& e) {
        return Failed(routine, e, failure);
    }
}

bool CompactCollectionFile(const QString& fileName, const TSimpleCallBackProgressRef& progress,
                           const QString& backupFileName, QString* failure) {
    RemoveConnectionsForFile(fileName, true);
    if (backupFileName.isEmpty())
        return CompactDatabase_JRO(fileName, QString(), progress, failure);
    const QString routine = QStringLiteral("CompactCollectionFile");
    try {
        const TFileBlock block(fileName);
        if (!block.Blocked())
            return Refused(routine, fileName, failure);
        TTemporaryFile compacted(GetTempFileInDirectory(FolderOf(fileName), QString()));
        VacuumInto(fileName, compacted.Path(), progress);
        CheckNoLog(fileName);
        Rename(fileName, backupFileName, false);
        try {
            MoveIntoPlace(compacted, fileName, backupFileName);
        } catch (...) {
            PlatformRename(backupFileName, fileName, false);
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        return Failed(routine, e, failure);
    }
}

namespace {

constexpr qint64 FirstRowId = std::numeric_limits<qint64>::min();
constexpr qint64 LastRowId = std::numeric_limits<qint64>::max();

// A read that failed on the file's damage; a lock of another program is no damage and is not skipped.
bool IsUnreadable(const ESQLiteError& e) {
    return !e.IsBusy() && e.PrimaryCode() != SQLITE_INTERRUPT;
}

struct TSchemaEntry {
    QString Type;
    QString Name;
    QString SQL;
};

std::vector<TSchemaEntry> ReadSchema(TSQLiteConnection& source) {
    TSQLiteQuery query(source);
    // The word index (its table, the tables FTS5 makes for it and its triggers) is left out: a
    // context remakes it from the saved rows.
    query.SetSQL(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "
                                "substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 10) <> 'ImageWords' "
                                "ORDER BY rowid"));
    query.Open();
    std::vector<TSchemaEntry> entries;
    for (; !query.Eof(); query.Next())
        entries.push_back(
            {query.Fields(0).AsString(), query.Fields(1).AsString(), query.Fields(2).AsString()});
    return entries;
}

qint64 PragmaNumber(TSQLiteConnection& connection, const QString& pragma) {
    TSQLiteQuery query(connection);
    query.SetSQL(QStringLiteral("PRAGMA ") + pragma);
    query.Open();
    return query.Eof() ? 0 : query.Fields(0).AsInt64();
}

QString PragmaText(TSQLiteConnection& connection, const QString& pragma) {
    TSQLiteQuery query(connection);
    query.SetSQL(QStringLiteral("PRAGMA ") + pragma);
    query.Open();
    return query.Eof() ? QString() : query.Fields(0).AsString();
}

// One table's rows read by rowid, in order, into the same table of the copy.
class TTableSalvage {
public:
    TTableSalvage(TSQLiteConnection& source, TSQLiteConnection& destination, const QString& table)
        : FRead(source), FProbe(source), FInsert(destination) {
        FResult.Name = table;
        QStringList columns;
        QString alias;
        {
            TSQLiteQuery info(destination);
            info.SetSQL(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(:Table)"));
            info.SetParam(0, table);
            info.Open();
            int keys = 0;
            for (; !info.Eof(); info.Next()) {
                columns << QuoteIdentifier(info.Fields(0).AsString());
                if (info.Fields(2).AsInt64() > 0) {
                    ++keys;
                    alias =
                        info.Fields(1).AsString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0
                            ? info.Fields(0).AsString()
                            : QString();
                }
            }
            // Only a single INTEGER PRIMARY KEY stands for the rowid.
            if (keys != 1)
                alias.clear();
        }
        FColumnCount = int(columns.size());
        const QString name = QuoteIdentifier(table);
        FRead.SetSQL(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= :From ORDER BY rowid")
                         .arg(columns.join(QStringLiteral(", ")), name));
        FRead.SetForwardOnly(true);
        FProbe.SetSQL(
            QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= :From ORDER BY rowid LIMIT 1").arg(name));
        // A table without a rowid column of its own keeps its rowids too (what refers to them stays right).
        FWithRowId = alias.isEmpty();
        QStringList targets = columns;
        if (FWithRowId)
            targets.prepend(QStringLiteral("rowid"));
        QStringList values;
        for (int i = 0; i < targets.size(); ++i)
            values << QStringLiteral(":V%1").arg(i);
        FInsert.SetSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(name, targets.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }

    TSalvagedTable Run() {
        for (const auto* error : {&FRead.PrepareError(), &FProbe.PrepareError(), &FInsert.PrepareError()})
            if (*error)
                throw **error;
        std::optional<qint64> from = FirstRowId;
        while (from)
            from = ReadFrom(*from);
        return FResult;
    }

private:
    struct TProbe {
        bool Read = false; // the seek to the position read
        bool End = false;  // no row at or after it
        qint64 RowId = 0;  // else the first one
    };

    // Copies the rows from the position on; where the reading fails, the position to go on from.
    std::optional<qint64> ReadFrom(qint64 from) {
        std::optional<qint64> last;
        try {
            FRead.Close();
            FRead.SetParam(0, from);
            for (FRead.Open(); !FRead.Eof(); FRead.Next()) {
                const qint64 rowId = FRead.Fields(0).AsInt64();
                Insert(rowId);
                last = rowId;
            }
            FRead.Close();
            return std::nullopt;
        } catch (const ESQLiteError& e) {
            if (!IsUnreadable(e))
                throw;
            FRead.Close();
            FResult.Damaged = true;
        }
        if (last && *last == LastRowId)
            return std::nullopt;
        const qint64 failed = last ? *last + 1 : from;
        const TProbe probe = Probe(failed);
        if (probe.Read) {
            if (probe.End)
                return std::nullopt;
            // The row is found but does not read (its own data is damaged): it is left out.
            if (!last && probe.RowId == from)
                return from == LastRowId ? std::nullopt : std::optional<qint64>(from + 1);
            return probe.RowId;
        }
        return NextReadable(failed);
    }

    void Insert(qint64 rowId) {
        int param = 0;
        if (FWithRowId)
            FInsert.SetParam(param++, rowId);
        for (int i = 0; i < FColumnCount; ++i)
            FInsert.SetParam(param++, FRead.Fields(i + 1).Value());
        try {
            FInsert.ExecSQL();
            ++FResult.Rows;
        } catch (const ESQLiteError& e) {
            // A row whose damaged values break the table's rules is left out.
            EventLog(QStringLiteral(":SalvageDatabaseInto() row %1 of %2 left out: %3")
                         .arg(rowId)
                         .arg(FResult.Name, e.Message()));
            FResult.Damaged = true;
        }
    }

    TProbe Probe(qint64 from) {
        try {
            FProbe.Close();
            FProbe.SetParam(0, from);
            FProbe.Open();
            TProbe probe;
            probe.Read = true;
            probe.End = FProbe.Eof();
            if (!probe.End)
                probe.RowId = FProbe.Fields(0).AsInt64();
            FProbe.Close();
            return probe;
        } catch (const ESQLiteError& e) {
            if (!IsUnreadable(e))
                throw;
            FProbe.Close();
            return {};
        }
    }

    // The first position after a failing one whose seek reads: steps doubling from it until one reads,
    // then halving back between the two. The positions that fail lie together (they lead into the same
    // damaged page), so the rows after that page are all found.
    std::optional<qint64> NextReadable(qint64 failed) {
        qint64 bad = failed;
        qint64 step = 1;
        qint64 good = 0;
        for (;;) {
            if (bad == LastRowId)
                return std::nullopt;
            const qint64 candidate = bad > LastRowId - step ? LastRowId : bad + step;
            if (Probe(candidate).Read) {
                good = candidate;
                break;
            }
            bad = candidate;
            step = step > LastRowId / 2 ? LastRowId : step * 2;
        }
        while (good - bad > 1) {
            const qint64 middle = bad + (good - bad) / 2;
            if (Probe(middle).Read)
                good = middle;
            else
                bad = middle;
        }
        return good;
    }

    TSQLiteQuery FRead;
    TSQLiteQuery FProbe;
    TSQLiteQuery FInsert;
    int FColumnCount = 0;
    bool FWithRowId = false;
    TSalvagedTable FResult;
};

// The AUTOINCREMENT counters as high as they were, so that no ID of a lost row is given again.
void CopySequences(TSQLiteConnection& source, TSQLiteConnection& destination) {
    try {
        TSQLiteQuery read(source);
        read.SetSQL(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        read.Open();
        TSQLiteQuery update(destination);
        update.SetSQL(
            QStringLiteral("UPDATE sqlite_sequence SET seq = :Seq WHERE name = :Name AND seq < :Seq"));
        TSQLiteQuery insert(destination);
        insert.SetSQL(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :Name, :Seq WHERE NOT "
                                     "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :Name)"));
        for (; !read.Eof(); read.Next()) {
            update.SetParamByName(QStringLiteral("Name"), read.Fields(0).AsString());
            update.SetParamByName(QStringLiteral("Seq"), read.Fields(1).AsInt64());
            update.ExecSQL();
            insert.SetParamByName(QStringLiteral("Name"), read.Fields(0).AsString());
            insert.SetParamByName(QStringLiteral("Seq"), read.Fields(1).AsInt64());
            insert.ExecSQL();
        }
    } catch (const ESQLiteError& e) {
        // Without them the counters follow the rows that were saved.
        EventLog(QStringLiteral(":SalvageDatabaseInto() the counters were not copied: ") + e.Message());
    }
}

// The rows a damaged table had, as the first of its whole (not partial) indexes that still reads counts
// them; -1 when none reads. An index lies on pages of its own, so it often outlives the table's page.
qint64 RowsCountedByAnIndex(TSQLiteConnection& source, const std::vector<TSchemaEntry>& schema,
                            const QString& table) {
    for (const TSchemaEntry& entry : schema) {
        if (entry.Type != QLatin1String("index") ||
            entry.SQL.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive))
            continue;
        try {
            TSQLiteQuery tableOf(source);
            tableOf.SetSQL(
                QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = :Name"));
            tableOf.SetParamByName(QStringLiteral("Name"), entry.Name);
            tableOf.Open();
            if (tableOf.Eof() || tableOf.Fields(0).AsString().compare(table, Qt::CaseInsensitive) != 0)
                continue;
            TSQLiteQuery count(source);
            count.SetSQL(QStringLiteral("SELECT COUNT(*) FROM \"%1\" INDEXED BY \"%2\"")
                             .arg(QString(table).replace(u'"', QStringLiteral("\"\"")),
                                  QString(entry.Name).replace(u'"', QStringLiteral("\"\""))));
            count.Open();
            if (!count.Eof())
                return count.Fields(0).AsInt64();
        } catch (const ESQLiteError& e) {
            if (!IsUnreadable(e))
                EventLog(QStringLiteral(":SalvageDatabaseInto() index %1: %2").arg(entry.Name, e.Message()));
        }
    }
    return -1;
}

} // namespace

bool IsInUseFailure(const QString& fileName, const QString& failure) {
    return failure == InUseFailure.arg(fileName);
}

TReadOnlyLook::TReadOnlyLook(const QString& fileName)
    : FFileName(fileName), FHadCompanions(QFileInfo::exists(fileName + QStringLiteral("-wal")) ||
                                          QFileInfo::exists(fileName + QStringLiteral("-shm"))) {}

TReadOnlyLook::~TReadOnlyLook() {
    const QString log = FFileName + QStringLiteral("-wal");
    // A connection of ours opened meanwhile shares them.
    if (FHadCompanions || QFileInfo(log).size() > 0 || !RemoveConnectionsForFile(FFileName, false))
        return;
    QFile::remove(log);
    QFile::remove(FFileName + QStringLiteral("-shm"));
}

std::vector<TSalvagedTable> SalvageDatabaseInto(const QString& sourceFile, const QString& destinationFile) {
    if (FileSize(destinationFile) > 0)
        throw Exception(QStringLiteral("\"%1\" already exists").arg(destinationFile));
    const TReadOnlyLook look(sourceFile);
    TSQLiteOpenOptions readOnly;
    readOnly.ReadOnly = true;
    TSQLiteConnection source(sourceFile, readOnly);
    const std::vector<TSchemaEntry> schema = ReadSchema(source);
    const qint64 userVersion = PragmaNumber(source, QStringLiteral("user_version"));
    const qint64 applicationId = PragmaNumber(source, QStringLiteral("application_id"));

    TSQLiteOpenOptions create;
    create.Create = true;
    TSQLiteConnection destination(destinationFile, create);
    // Rows that pointed at rows now lost are kept: they are the user's data all the same.
    destination.ExecuteSQL(QStringLiteral("PRAGMA foreign_keys = OFF"));
    destination.ExecuteSQL(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
    destination.ExecuteSQL(QStringLiteral("PRAGMA application_id = %1").arg(applicationId));
    std::vector<TSalvagedTable> tables;
    destination.BeginTransaction();
    try {
        for (const TSchemaEntry& entry : schema)
            if (entry.Type == QLatin1String("table"))
                destination.ExecuteSQL(entry.SQL);
        for (const TSchemaEntry& entry : schema)
            if (entry.Type == QLatin1String("table"))
                tables.push_back(TTableSalvage(source, destination, entry.Name).Run());
        for (TSalvagedTable& table : tables)
            if (table.Damaged)
                if (const qint64 rows = RowsCountedByAnIndex(source, schema, table.Name); rows >= 0)
                    table.Lost = std::max<qint64>(rows - table.Rows, 0);
        CopySequences(source, destination);
        for (const TSchemaEntry& entry : schema) {
            if (entry.Type == QLatin1String("table"))
                continue;
            try {
                destination.ExecuteSQL(entry.SQL);
            } catch (const ESQLiteError& e) {
                // An index the saved rows break (two rows where one was allowed) is left out.
                EventLog(QStringLiteral(":SalvageDatabaseInto() %1 %2 left out: %3")
                             .arg(entry.Type, entry.Name, e.Message()));
            }
        }
        destination.Commit();
    } catch (...) {
        destination.Rollback();
        throw;
    }
    const QString verdict = PragmaText(destination, QStringLiteral("integrity_check(1)"));
    if (verdict.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("The copy of \"%1\" is not sound: %2").arg(sourceFile, verdict));
    return tables;
}
