/*
 * Lends out SQLite connections and takes them back, keeping some idle ones for reuse by file name
 * and mode. One mutex guards the list of entries and the table of blocked files; opening and
 * closing a file happens outside it, so a slow file does not hold up other threads. A borrower
 * acquires a connection and releases it, directly or through a lease. A job that needs the file to
 * itself blocks it first, which succeeds only when no entry of that file is in use, and unblocks
 * it afterwards. File names are compared as exact strings, so callers must spell a path the same
 * way each time.
 */
#include "uDBConnection.h"

#include "uDBFiles.h"
#include "uExceptions.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uThreadBridge.h"

#include <QHash>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <utility>

namespace {

// A file being compacted or overwritten, by the thread that blocked it.
struct TFileBlock {
    quint64 Owner = 0;
    // Successful block calls of the owner not yet undone; the file is free again when this reaches
    // 0.
    int Depth = 0;
    bool WorkersWait = false;
};

struct TPool {
    std::mutex Lock;
    TConnectionManager Manager;
    QHash<QString, TFileBlock> Blocked;
    std::condition_variable Unblocked;
};

// Waiting workers wake at least this often, because the closing of the application, which they
// also check, does not signal the condition variable.
constexpr auto BlockedPollInterval = std::chrono::milliseconds(100);

TPool& Pool() {
    static TPool pool;
    return pool;
}

// Entries taken out under the lock are closed after it: closing may checkpoint the file.
using TFreedEntries = std::vector<std::unique_ptr<TDBConnection>>;

void CloseFreed(TFreedEntries& freed) noexcept {
    try {
        freed.clear();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

quint64 CurrentThreadNumber() {
    return static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// The caller must already hold the pool's lock, which is not recursive. Entries of every file
// count, stale ones too.
int CountIdleLocked(const TConnectionManager& manager, TDBMode mode) {
    int count = 0;
    for (int i = 0; i < manager.Count(); ++i) {
        const TDBConnection* entry = manager.Items(i);
        if (!entry->InUse && entry->Mode == mode)
            ++count;
    }
    return count;
}

int IndexOfConnection(const TConnectionManager& manager, const TSQLiteConnection* connection) {
    for (int i = 0; i < manager.Count(); ++i) {
        if (manager.Items(i)->Connection() == connection)
            return i;
    }
    return -1;
}

// Reading starts deferred, so BEGIN takes no lock. Other modes lock at BEGIN, so a writer meets a
// rival there and not halfway through its transaction.
TSQLiteOpenOptions OptionsForMode(TDBMode mode) {
    TSQLiteOpenOptions options;
    options.QueryOnly = mode == cmRead;
    options.TransactionKind = mode == cmExclusive ? TTransactionKind::Exclusive
                              : mode == cmRead    ? TTransactionKind::Deferred
                                                  : TTransactionKind::Immediate;
    // A read-only portable copy may sit on a disc: no locks, no -wal or -shm files to make.
    if (IsReadOnlyPortableCollection()) {
        options.Immutable = true;
        options.QueryOnly = true;
        options.TransactionKind = TTransactionKind::Deferred;
    }
    return options;
}

} // namespace

TDBConnection::TDBConnection(const QString& fileName, TDBMode mode)
    : FileName(fileName), OwnerThreadId(CurrentThreadNumber()), Mode(mode), Created(Now()) {}

TDBConnection::~TDBConnection() = default;

// The pool calls this under its lock, on an entry it has just found idle and not stale. The entry
// passes to the calling thread, whichever thread had it before.
void TDBConnection::Acquire() {
    if (IsStale)
        throw Exception(
            FormatEx(QStringLiteral("Connection should be destroyed! ThreadId = {0}"), {OwnerThreadId}));
    if (InUse)
        throw Exception(
            FormatEx(QStringLiteral("Connection is already in use in thread {0}!"), {OwnerThreadId}));
    InUse = true;
    OwnerThreadId = CurrentThreadNumber();
}

void TDBConnection::SetConnection(std::unique_ptr<TSQLiteConnection> connection) {
    FConnection = std::move(connection);
}

TDBConnection* TConnectionManager::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<std::size_t>(index)].get();
}

TDBConnection* TConnectionManager::AddConnection(const QString& fileName, TDBMode mode) {
    FItems.push_back(std::make_unique<TDBConnection>(fileName, mode));
    return FItems.back().get();
}

// Hands the entry to the caller instead of destroying it, so that the caller can leave the lock
// before the connection closes. Later entries move down by one, which is why loops that delete
// several run backwards.
std::unique_ptr<TDBConnection> TConnectionManager::Delete(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    auto entry = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return entry;
}

TSQLiteConnection& AcquirePooledConnection(const QString& fileName, bool forceNew, TDBMode mode) {
    TPool& pool = Pool();
    TDBConnection* entry = nullptr;
    {
        std::unique_lock guard(pool.Lock);
        // Where the blocker lets them, workers wait until the file is back (the synchronisation and the
        // updater go on with it then); the GUI thread, which the blocking job may need, is refused.
        while (pool.Blocked.contains(fileName)) {
            // A copy, since the wait below gives up the lock and the table may change meanwhile.
            // The blocking thread itself is refused too: it would be waiting for its own unblock.
            const TFileBlock held = pool.Blocked.value(fileName);
            if (!held.WorkersWait || IsMainThread() || ApplicationClosing() ||
                held.Owner == CurrentThreadNumber())
                throw ESQLiteError(
                    SQLITE_BUSY,
                    QStringLiteral("the collection file is being compacted: \"%1\"").arg(fileName));
            pool.Unblocked.wait_for(guard, BlockedPollInterval);
        }
        // The mode has to match because the options were fixed when the connection was opened.
        for (int i = 0; !forceNew && i < pool.Manager.Count(); ++i) {
            TDBConnection* candidate = pool.Manager.Items(i);
            if (candidate->FileName == fileName && candidate->Mode == mode && !candidate->InUse &&
                !candidate->IsStale) {
                candidate->Acquire();
                return *candidate->Connection();
            }
        }
        // Entered in the list before the file is opened, so a block asked for meanwhile sees the
        // file in use and is refused. The pointer stays good when the list grows, as the list
        // holds pointers to the entries.
        entry = pool.Manager.AddConnection(fileName, mode);
    }
    // The new entry is ours alone while it is in use, so the file opens without the lock.
    std::unique_ptr<TSQLiteConnection> connection;
    try {
        connection = std::make_unique<TSQLiteConnection>(fileName, OptionsForMode(mode));
    } catch (...) {
        // Declared outside the locked scope, so the failed entry is destroyed after the lock is
        // released.
        std::unique_ptr<TDBConnection> broken;
        {
            const std::lock_guard guard(pool.Lock);
            for (int i = 0; i < pool.Manager.Count(); ++i) {
                if (pool.Manager.Items(i) == entry)
                    broken = pool.Manager.Delete(i);
            }
        }
        throw;
    }
    // Moving the unique_ptr passes on ownership but leaves the connection where it is, so this
    // reference stays valid.
    TSQLiteConnection& result = *connection;
    const std::lock_guard guard(pool.Lock);
    entry->SetConnection(std::move(connection));
    return result;
}

void ReleasePooledConnection(TSQLiteConnection* connection) {
    if (!connection)
        return;
    TPool& pool = Pool();
    TFreedEntries freed;
    {
        const std::lock_guard guard(pool.Lock);
        TConnectionManager& manager = pool.Manager;
        // Stays 0 for an exclusive connection or one the pool does not know; then all idle
        // connections to this file go.
        int keepLimit = 0;
        const int released = IndexOfConnection(manager, connection);
        if (released >= 0) {
            TDBConnection* entry = manager.Items(released);
            entry->Release();
            if (entry->Mode != cmExclusive)
                keepLimit = MaxIdleConnectionsPerMode;
        }
        // At most one stale entry, of whatever file, is dropped per release.
        for (int i = manager.Count() - 1; i >= 0; --i) {
            const TDBConnection* entry = manager.Items(i);
            if (!entry->InUse && entry->IsStale) {
                freed.push_back(manager.Delete(i));
                break;
            }
        }
        // The reference stays valid even if the released entry was just taken out, because the
        // freed list keeps it alive until the end.
        const QString& fileName = connection->FileName();
        for (int i = manager.Count() - 1; i >= 0; --i) {
            const TDBConnection* entry = manager.Items(i);
            if (entry->InUse || entry->FileName != fileName)
                continue;
            // The count spans all files but only this file's entries are removed, and it falls
            // with each removal. With a limit of 5 and 7 idle read connections, 3 of them to this
            // file, two of those three go and the third stays.
            if (entry->Mode == cmExclusive || CountIdleLocked(manager, entry->Mode) > keepLimit)
                freed.push_back(manager.Delete(i));
        }
    }
    CloseFreed(freed);
}

TPooledConnectionLease::TPooledConnectionLease(const QString& fileName, bool forceNew, TDBMode mode)
    : FConnection(&AcquirePooledConnection(fileName, forceNew, mode)) {}

void TPooledConnectionLease::GiveBack() noexcept {
    try {
        ReleasePooledConnection(FConnection);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

TPooledConnectionLease::TPooledConnectionLease(TPooledConnectionLease&& other) noexcept
    : FConnection(std::exchange(other.FConnection, nullptr)) {}

TPooledConnectionLease& TPooledConnectionLease::operator=(TPooledConnectionLease&& other) noexcept {
    if (this != &other) {
        // The old connection moves to a local that outlives the next line, so the new one is in
        // place before the old one is dealt with.
        TPooledConnectionLease released(std::move(*this));
        FConnection = std::exchange(other.FConnection, nullptr);
    }
    return *this;
}

int CountIdleConnections(TDBMode mode) {
    TPool& pool = Pool();
    const std::lock_guard guard(pool.Lock);
    return CountIdleLocked(pool.Manager, mode);
}

// Entries in use are only marked: their borrowers carry on, but the pool will not lend them again
// and drops them after their release.
void MarkReadConnectionsStale(const TSQLiteConnection& connection) {
    TPool& pool = Pool();
    const std::lock_guard guard(pool.Lock);
    for (int i = 0; i < pool.Manager.Count(); ++i) {
        TDBConnection* entry = pool.Manager.Items(i);
        if (entry->FileName == connection.FileName() && entry->Mode == cmRead)
            entry->IsStale = true;
    }
}

// True only when the pool had no entry for the file at the start. If its one idle connection is
// freed here the result is still false, and a second call gives true. Without freeIdle it is a
// mere question.
bool RemoveConnectionsForFile(const QString& fileName, bool freeIdle) {
    TPool& pool = Pool();
    TFreedEntries freed;
    bool found = false;
    {
        const std::lock_guard guard(pool.Lock);
        for (int i = pool.Manager.Count() - 1; i >= 0; --i) {
            const TDBConnection* entry = pool.Manager.Items(i);
            if (entry->FileName != fileName)
                continue;
            found = true;
            if (freeIdle && !entry->InUse)
                freed.push_back(pool.Manager.Delete(i));
        }
    }
    CloseFreed(freed);
    return !found;
}

bool BlockConnectionsForFile(const QString& fileName, bool workersWait) {
    TPool& pool = Pool();
    TFreedEntries freed;
    {
        const std::lock_guard guard(pool.Lock);
        // The same thread may block a file again; the first call's choice about waiting workers
        // stays in force.
        if (const auto held = pool.Blocked.find(fileName); held != pool.Blocked.end()) {
            if (held->Owner != CurrentThreadNumber())
                return false;
            ++held->Depth;
            return true;
        }
        // Looks through the whole list before changing anything, so a refusal leaves the pool as
        // it was.
        for (int i = 0; i < pool.Manager.Count(); ++i) {
            const TDBConnection* entry = pool.Manager.Items(i);
            if (entry->FileName == fileName && entry->InUse)
                return false;
        }
        pool.Blocked.insert(fileName, TFileBlock{CurrentThreadNumber(), 1, workersWait});
        // The lock has been held since the check above, so each remaining entry of the file is
        // idle.
        for (int i = pool.Manager.Count() - 1; i >= 0; --i) {
            if (pool.Manager.Items(i)->FileName == fileName)
                freed.push_back(pool.Manager.Delete(i));
        }
    }
    CloseFreed(freed);
    return true;
}

// Call it once for each block that returned true. After two blocks the first call lowers the depth
// from 2 to 1 and returns; the second reaches 0 and frees the file.
void UnblockConnectionsForFile(const QString& fileName) {
    TPool& pool = Pool();
    {
        const std::lock_guard guard(pool.Lock);
        const auto held = pool.Blocked.find(fileName);
        if (held == pool.Blocked.end() || --held->Depth > 0)
            return;
        pool.Blocked.erase(held);
    }
    // Wakes all waiters, since one condition variable serves every file; each looks again whether
    // its own file is still blocked.
    pool.Unblocked.notify_all();
}

// A snapshot, possibly outdated once the lock is released. An empty name lists the connections of
// all files.
QList<TPooledConnectionState> PooledConnections(const QString& fileName) {
    TPool& pool = Pool();
    const std::lock_guard guard(pool.Lock);
    QList<TPooledConnectionState> states;
    for (int i = 0; i < pool.Manager.Count(); ++i) {
        const TDBConnection* entry = pool.Manager.Items(i);
        if (fileName.isEmpty() || entry->FileName == fileName)
            states.append({entry->FileName, entry->Mode, entry->InUse, entry->IsStale});
    }
    return states;
}
