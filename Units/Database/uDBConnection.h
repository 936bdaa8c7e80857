#pragma once
// The process-wide pool of collection connections, keyed by file (exact path) and mode. An idle,
// fresh connection of that file and mode goes to whichever thread asks next; a query or table holds
// its connection until it is freed. Every routine here is safe from any thread and takes the pool
// lock itself; opening and closing files happens outside it.

#include "uDateTime.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TSQLiteConnection;

// How a connection opens. Modes 0 and 3 read and write (3 keeps small background updates off the
// ordinary writers' connections); 1 only reads; 2 is a connection of its own, never kept idle,
// whose transactions are exclusive. Transactions of the others begin IMMEDIATE: a writer waits for
// the lock instead of failing halfway.
enum TDBMode : quint8 { cmShareDenyNone = 0, cmRead = 1, cmExclusive = 2, cmSeparateUpdate = 3 };

// Idle connections of one mode kept over all files.
constexpr int MaxIdleConnectionsPerMode = 5;

// One pool entry. Its fields change only under the pool lock.
class TDBConnection {
public:
    // In use by the calling thread from the start; the file opens later, outside the lock.
    TDBConnection(const QString& fileName, TDBMode mode);
    ~TDBConnection();

    // Raises Exception for a stale entry or one in use: the pool never hands out either.
    void Acquire();
    void Release() { InUse = false; }
    TSQLiteConnection* Connection() const { return FConnection.get(); }
    void SetConnection(std::unique_ptr<TSQLiteConnection> connection);

    QString FileName;      // exactly as given: paths keep their case
    bool IsStale = false;  // read entry of a file written since: never handed out, freed on a release
    quint64 OwnerThreadId; // the thread that created or last acquired it
    TDBMode Mode;
    bool InUse = true;
    TDateTime Created;

private:
    std::unique_ptr<TSQLiteConnection> FConnection;
};

// The ordered list of entries; not locked itself.
class TConnectionManager {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TDBConnection* Items(int index) const;
    TDBConnection* AddConnection(const QString& fileName, TDBMode mode);
    // Takes the entry out and hands it over; nullptr for an index out of range.
    std::unique_ptr<TDBConnection> Delete(int index);

private:
    std::vector<std::unique_ptr<TDBConnection>> FItems;
};

// A connection of the pool: an idle fresh one of the file and mode unless `forceNew`, else a new
// one, opened here (blocks on the file). Raises ESQLiteError when the file is missing (the pool
// never creates one), is no database, or is being compacted.
TSQLiteConnection& AcquirePooledConnection(const QString& fileName, bool forceNew, TDBMode mode);
// Marks the connection idle, then frees at most one stale idle entry and every idle entry of the
// same file beyond five per mode; exclusive ones are never kept.
void ReleasePooledConnection(TSQLiteConnection* connection);

// A connection of the pool held while the lease lives: taken in the constructor
// (AcquirePooledConnection, which may raise), given back in the destructor (ReleasePooledConnection;
// a failure there is logged). Move-only.
class TPooledConnectionLease {
public:
    TPooledConnectionLease(const QString& fileName, bool forceNew, TDBMode mode);
    // Takes over a connection acquired before, to give it back.
    static TPooledConnectionLease Adopt(TSQLiteConnection& connection) {
        return TPooledConnectionLease(connection);
    }
    ~TPooledConnectionLease() {
        if (FConnection)
            GiveBack();
    }
    TPooledConnectionLease(TPooledConnectionLease&& other) noexcept;
    TPooledConnectionLease& operator=(TPooledConnectionLease&& other) noexcept;
    TPooledConnectionLease(const TPooledConnectionLease&) = delete;
    TPooledConnectionLease& operator=(const TPooledConnectionLease&) = delete;

    TSQLiteConnection& Connection() const { return *FConnection; }
    // Hands the connection to a holder that gives it back itself (a dataset's releaser); the lease
    // then holds nothing.
    TSQLiteConnection& HandOver() { return *std::exchange(FConnection, nullptr); }

private:
    explicit TPooledConnectionLease(TSQLiteConnection& connection) : FConnection(&connection) {}
    void GiveBack() noexcept;
    TSQLiteConnection* FConnection;
};

// Idle entries of the mode over all files, stale ones included.
int CountIdleConnections(TDBMode mode);
// After a committed write: the file's read entries (in use or not) are never handed out again.
void MarkReadConnectionsStale(const TSQLiteConnection& connection);
// Frees the file's idle entries when `freeIdle`. True when the pool held no entry of the file as the
// call began, so callers waiting for a file to be free call it until it is true.
bool RemoveConnectionsForFile(const QString& fileName, bool freeIdle);

// While compacting or overwriting a file: false when one of its connections is in use or another
// thread blocks it; otherwise its idle ones are freed and no connection is handed out until the
// matching UnblockConnectionsForFile (the blocking thread may block it again inside, one unblock
// each). Asking for one is refused meanwhile; with workersWait, worker threads wait instead (the GUI
// thread and the blocking thread are still refused).
bool BlockConnectionsForFile(const QString& fileName, bool workersWait = false);
void UnblockConnectionsForFile(const QString& fileName);

// The entries as they are now (all files for ""), in pool order.
struct TPooledConnectionState {
    QString FileName;
    TDBMode Mode;
    bool InUse;
    bool IsStale;
};
QList<TPooledConnectionState> PooledConnections(const QString& fileName = QString());
