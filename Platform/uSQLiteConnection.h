#pragma once
// One connection to a SQLite file, set up as every collection connection is: WAL on a writable file,
// foreign keys on, synchronous NORMAL, a busy timeout, double-quoted string literals refused (a "…"
// word is always a column name), and the collection functions of uSQLiteFunctions.h. Prepared
// statements are kept by their text and leased out again to this layer's datasets.
// A connection belongs to one thread at a time: whoever hands it to another thread does so under a
// lock of its own. Every call blocks on the file; writers wait up to the busy timeout for a lock.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;

enum class TTransactionKind { Deferred, Immediate, Exclusive };

struct TSQLiteOpenOptions {
    bool ReadOnly = false;  // every write fails
    bool Immutable = false; // read-only media: no locks, no -wal or -shm files (implies ReadOnly)
    bool QueryOnly = false; // writes refused though the file could take them
    bool Create = false;    // a missing file is made; otherwise opening it raises
    TTransactionKind TransactionKind = TTransactionKind::Immediate; // what BeginTransaction() starts
    int BusyTimeoutMs = 5000;
};

class TSQLiteConnection {
public:
    // Opens and sets up the file; raises ESQLiteError when it is missing (without Create), cannot be
    // opened or is no database.
    explicit TSQLiteConnection(const QString& fileName, const TSQLiteOpenOptions& options = {});
    ~TSQLiteConnection();
    TSQLiteConnection(const TSQLiteConnection&) = delete;
    TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

    const QString& FileName() const { return FFileName; }
    const TSQLiteOpenOptions& Options() const { return FOptions; }

    // Runs one statement without parameters to its end (pragmas, DDL, transaction control).
    void ExecuteSQL(const QString& sql);
    void BeginTransaction() { BeginTransaction(FOptions.TransactionKind); }
    void BeginTransaction(TTransactionKind kind);
    void Commit();
    // Does nothing when SQLite has already ended the transaction (some errors roll back themselves).
    void Rollback();
    bool InTransaction() const;
    qint64 LastInsertRowId() const;
    // Table names, SQLite's own ones included, sorted.
    QStringList TableNames();
    // Called on this thread every `instructions` steps of any statement; false interrupts that
    // statement (it raises SQLITE_INTERRUPT). An empty handler removes it.
    void SetProgressHandler(std::function<bool()> handler, int instructions);
    // SQLite's online backup of this connection's database into `destinationFile` (made, or
    // overwritten), `pagesPerStep` pages at a time. A read transaction is held for the whole copy, so
    // it is one consistent snapshot while other connections go on writing (WAL). `proceed` is asked
    // before every step; false stops the copy, leaves the destination unfinished and answers false.
    // Raises ESQLiteError on failure. Must not be called inside a transaction of this connection.
    bool BackUpTo(const QString& destinationFile, const std::function<bool()>& proceed,
                  int pagesPerStep = 256);

private:
    // The statement cache and the handle are for this layer's datasets (private/uSQLiteStatementLease.h).
    friend class TStatementLease;
    friend sqlite3* SQLiteHandle(const TSQLiteConnection& connection);
    struct TCache;
    struct THeldFile;
    sqlite3* FDb = nullptr;
    QString FFileName;
    TSQLiteOpenOptions FOptions;
    std::unique_ptr<TCache> FCache;
    std::function<bool()> FProgress;
    std::unique_ptr<THeldFile> FHeld; // goes after the handle closed
};

// Whether the file, or its -wal or -shm, belongs to a database a connection of this process has open.
// Such a file is read only through SQLite: closing a descriptor of it opened any other way (a type
// sniff, an icon, a preview) drops every lock SQLite holds on it, and another program reading it
// would then take the file for unused and delete its log under the open connections. Thread-safe.
bool IsOpenDatabaseFile(const QString& fileName);
