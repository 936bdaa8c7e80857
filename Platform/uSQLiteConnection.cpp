#include "uSQLiteConnection.h"

#include "private/uSQLiteStatementLease.h"
#include "uDataSet.h"
#include "uNativePath.h"
#include "uPlatformLog.h"
#include "uSQLiteError.h"
#include "uSQLiteFunctions.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

// Statements kept per connection; past this the least recently used free one goes.
constexpr int StatementCacheLimit = 100;

// BeginTransaction() indexes this by the enum's value, so the order must stay that of
// TTransactionKind: Deferred, Immediate, Exclusive.
const QString BeginTexts[] = {QStringLiteral("BEGIN DEFERRED"), QStringLiteral("BEGIN IMMEDIATE"),
                              QStringLiteral("BEGIN EXCLUSIVE")};
const QString CommitText = QStringLiteral("COMMIT");
const QString RollbackText = QStringLiteral("ROLLBACK");
// The schema table does not list itself, so the UNION adds its name.
const QString TableNamesText = QStringLiteral(
    "SELECT name FROM sqlite_schema WHERE type = 'table' UNION SELECT 'sqlite_schema' ORDER BY 1");

// A file by what it is on disk: a renamed or linked collection is still the one held open.
using TFileIdentity = std::pair<dev_t, ino_t>;

bool IdentityOf(const QString& fileName, TFileIdentity& identity) {
    QByteArray native;
    struct stat info {};
    // stat() follows symbolic links, so a link gives the identity of its target. On failure
    // `identity` is left as it was.
    if (!ToNativePath(fileName, native) || ::stat(native.constData(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// The database files this process's connections have open, with how many connections each.
struct THeldFiles {
    // Guards Count, which connections on different threads share.
    std::mutex Lock;
    std::map<TFileIdentity, int> Count;
};

// Never destroyed: pooled connections may still close while the program's statics go at exit.
THeldFiles& HeldFiles() {
    static THeldFiles* const files = new THeldFiles;
    return *files;
}

const QString CompanionSuffixes[] = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                     QStringLiteral("-journal")};

// An immutable file is named by a URI, the only way to say so; its path is percent-encoded in it.
QByteArray OpenName(const QString& fileName, const TSQLiteOpenOptions& options) {
    QByteArray native;
    if (!ToNativePath(fileName, native))
        throw ESQLiteError(SQLITE_CANTOPEN,
                           QStringLiteral("unable to open database file: \"%1\"").arg(fileName));
    if (!options.Immutable)
        return native;
    // Unencoded, a "?" in the path would begin the URI's parameters: "/a b?.db" becomes
    // "file:/a%20b%3F.db?immutable=1". The slashes stay as they are.
    const QByteArray absolute = QFileInfo(fileName).absoluteFilePath().toUtf8();
    return "file:" + QUrl::toPercentEncoding(QString::fromUtf8(absolute), "/") + "?immutable=1";
}

QString MessageOf(sqlite3* db, int resultCode) {
    // The handle's own message says more than the general text of a code, but it is used only
    // while the handle holds an error. `db` may be null, as after an open that got no handle.
    if (db && sqlite3_errcode(db) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(resultCode));
}

[[noreturn]] void RaiseErrorOf(sqlite3* db, int resultCode, const QString& sql) {
    // The handle's extended code is taken only when its low byte agrees with `resultCode`. With 5
    // (SQLITE_BUSY) passed in and 517 on the handle, 517 & 0xFF is 5, so 517 is kept; a handle
    // that holds some other error gives way to `resultCode`.
    int code = db ? sqlite3_extended_errcode(db) : resultCode;
    if ((code & 0xFF) != (resultCode & 0xFF))
        code = resultCode;
    throw ESQLiteError(code, MessageOf(db, resultCode), sql);
}

// Prepares the one statement of `sql`; a second statement would be dropped without a word by
// SQLite, so it raises instead (comments after the first are fine).
sqlite3_stmt* PrepareOne(sqlite3* db, const QString& sql, bool persistent) {
    sqlite3_stmt* statement = nullptr;
    const void* tail = nullptr;
    const int bytes = static_cast<int>(sql.size() * 2);
    int rc = sqlite3_prepare16_v3(db, sql.utf16(), bytes, persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                  &statement, &tail);
    if (rc != SQLITE_OK)
        RaiseErrorOf(db, rc, sql);
    // Empty text, or text with comments alone, prepares without error to a null statement.
    if (!statement)
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("the text holds no statement"), sql);
    const auto* rest = static_cast<const char16_t*>(tail);
    // `tail` points just past the first statement, so this is what remains, in UTF-16 units.
    const qsizetype restSize = rest ? reinterpret_cast<const char16_t*>(sql.utf16()) + sql.size() - rest : 0;
    if (restSize > 0 && !QStringView(rest, restSize).trimmed().isEmpty()) {
        sqlite3_stmt* second = nullptr;
        // Only the parser can tell a comment from a second statement. "SELECT 1; -- note" gives no
        // error and no statement here and passes; "SELECT 1; SELECT 2" gives a statement and
        // raises, as does a rest that does not parse.
        rc = sqlite3_prepare16_v2(db, rest, static_cast<int>(restSize * 2), &second, nullptr);
        sqlite3_finalize(second);
        if (rc != SQLITE_OK || second) {
            sqlite3_finalize(statement);
            throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("one statement at a time"), sql);
        }
    }
    return statement;
}

} // namespace

// Each entry sits behind a unique_ptr and keeps its address while the map grows, so a lease can
// point straight at it. Clock goes up with every lease taken from or added to the cache, and
// orders entries by last use.
struct TSQLiteConnection::TCache {
    std::unordered_map<QString, std::unique_ptr<TCachedStatement>> ByText;
    quint64 Clock = 0;

    // Entries on lease are passed over, since their statements may be in the middle of a loop.
    // When all are on lease nothing goes, and the cache grows past its limit for a while.
    void EvictOne() {
        TCachedStatement* victim = nullptr;
        for (const auto& [text, entry] : ByText) {
            if (!entry->InUse && (!victim || entry->LastUse < victim->LastUse))
                victim = entry.get();
        }
        if (!victim)
            return;
        const QString text = victim->Text; // the key must outlive the entry it erases
        sqlite3_finalize(victim->Statement);
        ByText.erase(text);
    }
};

// Counts one connection for as long as it lives. The entry goes when the count reaches zero, so
// being in the map means being open: two connections on one file count 1, 2, then 1, and the
// second close erases it.
struct TSQLiteConnection::THeldFile {
    TFileIdentity Identity;
    explicit THeldFile(const TFileIdentity& identity) : Identity(identity) {
        THeldFiles& files = HeldFiles();
        const std::lock_guard lock(files.Lock);
        ++files.Count[Identity];
    }
    ~THeldFile() {
        THeldFiles& files = HeldFiles();
        const std::lock_guard lock(files.Lock);
        if (const auto found = files.Count.find(Identity); found != files.Count.end() && --found->second <= 0)
            files.Count.erase(found);
    }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
};

// A companion file is judged by its database: "a.db-wal" is looked up as "a.db". The answer is
// false when that database file does not exist.
bool IsOpenDatabaseFile(const QString& fileName) {
    QString database = fileName;
    for (const QString& suffix : CompanionSuffixes)
        if (database.endsWith(suffix)) {
            database.chop(suffix.size());
            break;
        }
    TFileIdentity identity;
    if (!IdentityOf(database, identity))
        return false;
    THeldFiles& files = HeldFiles();
    const std::lock_guard lock(files.Lock);
    return files.Count.contains(identity);
}

TSQLiteConnection::TSQLiteConnection(const QString& fileName, const TSQLiteOpenOptions& options)
    : FFileName(fileName), FOptions(options), FCache(std::make_unique<TCache>()) {
    // Written back into FOptions, so that the flags, the WAL decision below and Options() all see
    // a read-only connection.
    if (FOptions.Immutable)
        FOptions.ReadOnly = true;
    // SQLITE_OPEN_URI lets the "file:" name of an immutable file be understood.
    // SQLITE_OPEN_NOMUTEX leaves the handle without a lock of its own, so it relies on one thread
    // using it at a time.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (FOptions.ReadOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (FOptions.Create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray name = OpenName(fileName, FOptions);
    int rc = sqlite3_open_v2(name.constData(), &FDb, flags, nullptr);
    try {
        if (rc != SQLITE_OK)
            throw ESQLiteError(rc, MessageOf(FDb, rc) + QStringLiteral(": \"%1\"").arg(fileName));
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_busy_timeout(FDb, FOptions.BusyTimeoutMs);
        if ((rc = RegisterCollectionFunctions(FDb)) != SQLITE_OK)
            RaiseErrorOf(FDb, rc, QString());
        // Reading the schema version reads the header: a file that is no database fails here, at open.
        QString setup =
            QStringLiteral("PRAGMA schema_version; PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
        // A file we may not write opens read-only even when asked otherwise; switching it to WAL would
        // be a write.
        if (!FOptions.ReadOnly && sqlite3_db_readonly(FDb, "main") == 0)
            setup += QStringLiteral("PRAGMA journal_mode = WAL;");
        // Comes after the WAL switch, which has to write.
        if (FOptions.QueryOnly)
            setup += QStringLiteral("PRAGMA query_only = ON;");
        if ((rc = sqlite3_exec(FDb, setup.toUtf8().constData(), nullptr, nullptr, nullptr)) != SQLITE_OK)
            RaiseErrorOf(FDb, rc, setup);
        // Done after the open, since a file made by Create has no identity before it. When none
        // can be had FHeld stays empty and the file is not counted.
        if (TFileIdentity identity; IdentityOf(fileName, identity))
            FHeld = std::make_unique<THeldFile>(identity);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here. SQLite
        // can leave a handle even when the open failed.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        throw;
    }
}

TSQLiteConnection::~TSQLiteConnection() {
    // The cached statements go first, because sqlite3_close() refuses while any statement is left.
    // FHeld is destroyed after this body, so the file counts as open until the handle has been
    // closed.
    for (const auto& [text, entry] : FCache->ByText)
        sqlite3_finalize(entry->Statement);
    if (FDb && sqlite3_close(FDb) != SQLITE_OK) {
        // A statement of ours is still out: a leak of its owner, not worth a crash. SQLite closes the
        // file once the last statement goes.
        PlatformLog(QStringLiteral(":TSQLiteConnection::~TSQLiteConnection() closed with statements open: %1")
                        .arg(FFileName));
        sqlite3_close_v2(FDb);
    }
}

// Three cases: a free cached statement is reused, a text not yet cached is prepared and kept, and
// a text already on lease gets a private statement. A private one has a null FCached, which tells
// Release() to finalize it.
TStatementLease::TStatementLease(TSQLiteConnection& connection, const QString& sql) {
    TSQLiteConnection::TCache& cache = *connection.FCache;
    const auto found = cache.ByText.find(sql);
    if (found != cache.ByText.end() && !found->second->InUse) {
        FCached = found->second.get();
        FCached->InUse = true;
        FCached->LastUse = ++cache.Clock;
        FStatement = FCached->Statement;
        return;
    }
    // The same text twice at once (a query inside another's loop) gets a statement of its own.
    const bool keep = found == cache.ByText.end();
    FStatement = PrepareOne(connection.FDb, sql, keep);
    if (!keep)
        return;
    // Making room first holds the cache at its limit: with 100 entries one goes and the new one
    // makes 100 again.
    if (cache.ByText.size() >= StatementCacheLimit)
        cache.EvictOne();
    auto entry = std::make_unique<TCachedStatement>();
    entry->Text = sql;
    entry->Statement = FStatement;
    entry->InUse = true;
    entry->LastUse = ++cache.Clock;
    FCached = entry.get();
    cache.ByText.emplace(sql, std::move(entry));
}

// The source is left with null pointers, so a Release() on it does nothing and the statement is
// given back once.
TStatementLease::TStatementLease(TStatementLease&& other) noexcept
    : FStatement(std::exchange(other.FStatement, nullptr)), FCached(std::exchange(other.FCached, nullptr)) {}

TStatementLease& TStatementLease::operator=(TStatementLease&& other) noexcept {
    if (this != &other) {
        Release();
        FStatement = std::exchange(other.FStatement, nullptr);
        FCached = std::exchange(other.FCached, nullptr);
    }
    return *this;
}

// Resetting ends the run and lets go of the read it held; clearing the bindings keeps one user's
// values from reaching the next. A second call finds FStatement null and returns.
void TStatementLease::Release() noexcept {
    if (!FStatement)
        return;
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
    if (FCached)
        FCached->InUse = false;
    else
        sqlite3_finalize(FStatement);
    FStatement = nullptr;
    FCached = nullptr;
}

// SQLite may prepare a statement again after a schema change, so a cached layout is reused only
// while column count and fingerprint both match. A replaced layout lives on with whoever still
// shares it. A private statement builds a new one at each call.
std::shared_ptr<TFieldLayout> TStatementLease::Layout() {
    const int count = sqlite3_column_count(FStatement);
    // The first name lives in the prepared statement: another pointer means another preparation.
    const void* fingerprint = count > 0 ? sqlite3_column_name(FStatement, 0) : nullptr;
    if (FCached && FCached->Layout && FCached->Layout->Names().size() == count &&
        FCached->Layout->Fingerprint() == fingerprint)
        return FCached->Layout;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(FStatement, i)));
    auto layout = std::make_shared<TFieldLayout>(names, fingerprint);
    if (FCached)
        FCached->Layout = layout;
    return layout;
}

// The names depend on the text alone, so unlike the layout they are never checked again. SQLite
// counts parameters from 1 and the list from 0: a lone "?3" gives a count of 3, hence two null
// names and then "3".
std::shared_ptr<const QStringList> TStatementLease::ParamNames() {
    if (FCached && FCached->ParamNames)
        return FCached->ParamNames;
    auto names = std::make_shared<QStringList>();
    const int count = sqlite3_bind_parameter_count(FStatement);
    for (int i = 1; i <= count; ++i) {
        // ":name", "@name" and "$name" all give "name"; a bare "?" has no name.
        const char* name = sqlite3_bind_parameter_name(FStatement, i);
        names->append(name ? QString::fromUtf8(name + 1) : QString());
    }
    if (FCached)
        FCached->ParamNames = names;
    return names;
}

sqlite3* SQLiteHandle(const TSQLiteConnection& connection) {
    return connection.FDb;
}

void RaiseSQLiteError(const TSQLiteConnection& connection, int resultCode, const QString& sql) {
    RaiseErrorOf(SQLiteHandle(connection), resultCode, sql);
}

void TSQLiteConnection::ExecuteSQL(const QString& sql) {
    const TStatementLease lease(*this, sql);
    int rc;
    while ((rc = sqlite3_step(lease.Statement())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        RaiseErrorOf(FDb, rc, sql);
}

void TSQLiteConnection::BeginTransaction(TTransactionKind kind) {
    ExecuteSQL(BeginTexts[static_cast<int>(kind)]);
}

void TSQLiteConnection::Commit() {
    ExecuteSQL(CommitText);
}

void TSQLiteConnection::Rollback() {
    if (InTransaction())
        ExecuteSQL(RollbackText);
}

bool TSQLiteConnection::InTransaction() const {
    // SQLite turns autocommit off at BEGIN and on again when the transaction ends, whoever ended
    // it.
    return sqlite3_get_autocommit(FDb) == 0;
}

qint64 TSQLiteConnection::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(FDb);
}

QStringList TSQLiteConnection::TableNames() {
    QStringList names;
    TStatementLease lease(*this, TableNamesText);
    sqlite3_stmt* statement = lease.Statement();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // The text is fetched before its byte count, so that the count is that of the UTF-16 form;
        // half of it is the number of units.
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, 0));
        names.append(QString::fromUtf16(text, sqlite3_column_bytes16(statement, 0) / 2));
    }
    // `statement` goes back to the cache here and must not be stepped afterwards.
    lease.Release();
    if (rc != SQLITE_DONE)
        RaiseErrorOf(FDb, rc, TableNamesText);
    return names;
}

void TSQLiteConnection::SetProgressHandler(std::function<bool()> handler, int instructions) {
    FProgress = std::move(handler);
    if (!FProgress) {
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        return;
    }
    // SQLite interrupts on a nonzero answer, so the handler's true becomes 0. `this` stays valid
    // as the argument because a connection cannot be copied or moved.
    sqlite3_progress_handler(
        FDb, instructions,
        [](void* self) -> int { return static_cast<TSQLiteConnection*>(self)->FProgress() ? 0 : 1; }, this);
}

namespace {

// Closes the destination on every path out of a backup.
class TBackUpTarget {
public:
    explicit TBackUpTarget(const QString& fileName, int busyTimeoutMs) {
        QByteArray native;
        if (!ToNativePath(fileName, native))
            throw ESQLiteError(SQLITE_CANTOPEN,
                               QStringLiteral("unable to open database file: \"%1\"").arg(fileName));
        const int rc =
            sqlite3_open_v2(native.constData(), &FDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // The message is read before the close, as it belongs to the handle. The destructor
            // will not run after this throw, so the handle is closed by hand.
            const QString message = MessageOf(FDb, rc) + QStringLiteral(": \"%1\"").arg(fileName);
            sqlite3_close_v2(FDb);
            throw ESQLiteError(rc, message);
        }
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, busyTimeoutMs);
    }
    ~TBackUpTarget() { sqlite3_close_v2(FDb); }
    TBackUpTarget(const TBackUpTarget&) = delete;
    TBackUpTarget& operator=(const TBackUpTarget&) = delete;
    sqlite3* Db() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
};

// A deferred BEGIN reads nothing yet; the SELECT that follows is what fixes the snapshot.
const QString SnapshotBeginText = QStringLiteral("BEGIN DEFERRED");
const QString SnapshotReadText = QStringLiteral("SELECT count(*) FROM sqlite_schema");
// A step that finds a lock waits this long before it tries again.
constexpr int BackUpBusyWaitMs = 20;

} // namespace

bool TSQLiteConnection::BackUpTo(const QString& destinationFile, const std::function<bool()>& proceed,
                                 int pagesPerStep) {
    // The copy begins and rolls back a transaction of its own. SQLite does not nest BEGIN, and the
    // rollback would end the caller's work.
    if (InTransaction())
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("a backup cannot run inside a transaction"));
    TBackUpTarget target(destinationFile, FOptions.BusyTimeoutMs);
    // The read transaction pins one snapshot: without it every write of another connection would
    // start the copy again, and a busy collection might never finish.
    ExecuteSQL(SnapshotBeginText);
    int rc = SQLITE_OK;
    bool stopped = false;
    try {
        ExecuteSQL(SnapshotReadText);
        // SQLite reports a failure here on the destination handle, so the error is read from
        // there.
        sqlite3_backup* backup = sqlite3_backup_init(target.Db(), "main", FDb, "main");
        if (!backup)
            RaiseErrorOf(target.Db(), sqlite3_errcode(target.Db()), QString());
        int busyWaits = 0;
        // The waits are counted over the whole copy and not for each step. A timeout of 5000 ms
        // gives 5000 / 20 = 250, so the 250th busy answer ends the copy after 249 sleeps; a
        // timeout of 0 gives 1, and the first one ends it.
        const int maxBusyWaits = std::max(1, FOptions.BusyTimeoutMs / BackUpBusyWaitMs);
        for (;;) {
            if (proceed && !proceed()) {
                stopped = true;
                break;
            }
            // At least one page: zero would copy nothing, and a negative count would copy all the
            // rest in one step.
            rc = sqlite3_backup_step(backup, std::max(1, pagesPerStep));
            if (rc == SQLITE_OK)
                continue;
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busyWaits < maxBusyWaits) {
                sqlite3_sleep(BackUpBusyWaitMs);
                continue;
            }
            break;
        }
        // Called after a stop, a failure or a full copy alike, to free the backup. It does not
        // report a busy or locked step, so the error below falls back to the last step's `rc`.
        const int finished = sqlite3_backup_finish(backup);
        if (!stopped && rc != SQLITE_DONE)
            RaiseErrorOf(target.Db(), finished != SQLITE_OK ? finished : rc, QString());
    } catch (...) {
        Rollback();
        throw;
    }
    // The transaction only read, so rolling it back loses nothing and lets the snapshot go.
    Rollback();
    return !stopped;
}
