#pragma once
// Queries and tables on pooled connections, and the one choke point that runs their SQL: opening,
// executing in a transaction and posting go through here, which logs the statement and the calling
// routine on failure and raises the ESQLiteError on. A dataset belongs to the thread that made it;
// every call blocks on the file.

#include "uDBConnection.h"
#include "uSQLiteQuery.h"
#include "uSQLiteTable.h"

#include <QIODevice>

#include <memory>
#include <source_location>

// Tables that CreateCollectionTable opens, by the kind numbers callers pass.
enum TCollectionTableKind { tkGroups = 1, tkImageTable = 2, tkDBSettings = 5 };

// Frees a dataset and gives its connection back to the pool.
struct TDataSetReleaser {
    void operator()(TDataSet* dataSet) const noexcept;
};
using TCollectionQuery = std::unique_ptr<TSQLiteQuery, TDataSetReleaser>;
using TCollectionTable = std::unique_ptr<TSQLiteTable, TDataSetReleaser>;

// A query on a pooled connection of the file and mode (read-only in a read-only portable copy).
// Raises as AcquirePooledConnection does.
TCollectionQuery CreateCollectionQuery(const QString& fileName, bool forceNew, TDBMode mode);
// A table on a pooled mode-0 connection; not open yet. Raises Exception for an unknown kind.
TCollectionTable CreateCollectionTable(const QString& fileName, int tableKind);
// Frees the dataset now and empties the holder; an empty holder is left alone.
template <class T> void FreeDataSet(std::unique_ptr<T, TDataSetReleaser>& dataSet) {
    dataSet.reset();
}

// Sets the text with every "$DB$" (any letter case) replaced by "ImageTable" and prepares it. A busy
// or locked file is tried 20 times 50 ms apart; another failure is logged once, and the next open or
// execution raises it. Blocks through the waits.
void SetSQL(TSQLiteQuery& query, const QString& sql);
// Opens the dataset; true, or raises.
bool OpenDataSet(TDataSet& dataSet, const std::source_location& caller = std::source_location::current());
// Up to 20 tries 200 ms apart while the file is busy; false after the last, or at once for any
// other failure (which a retry would not mend). Blocks through the waits.
bool OpenDataSetWithRetry(TDataSet& dataSet,
                          const std::source_location& caller = std::source_location::current());
// Runs the statement in a transaction (a savepoint inside one already open): rolled back and raised
// on failure; after a commit the file's read connections are marked stale.
void ExecuteInTransaction(TSQLiteQuery& query,
                          const std::source_location& caller = std::source_location::current());
// Posts a table's edited or appended row.
void PostDataSet(TDataSet& dataSet, const std::source_location& caller = std::source_location::current());

// Rows stepped as the caller moves, and read-only. Only queries: other datasets are left alone.
void SetForwardOnly(TDataSet& dataSet);
void SetReadOnlyLock(TDataSet& dataSet);
// The names of the tables of the dataset's file, SQLite's own included.
void GetQueryTableNames(TDataSet& dataSet, QStringList& names);
// A stream over a BLOB field of the current row: for reading, a copy of its bytes; for writing, the
// bytes written become the field's value when the stream closes (the dataset must be in edit or
// insert state then).
std::unique_ptr<QIODevice> CreateFieldBlobStream(TField& field, QIODevice::OpenMode mode);
