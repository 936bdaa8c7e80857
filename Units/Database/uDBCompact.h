#pragma once
// Compacting a collection file: SQLite's VACUUM INTO a new file, which then replaces the old one
// whole. A file with one of our connections in use is refused; while it is compacted no connection
// of ours opens it, and all of them are closed before the rename, so no old -wal or -shm file meets
// the new file. A failure leaves the old file whole. Every call blocks its thread until done.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Progress of a long job: total and done so far, in the job's units (here bytes). Called on the
// compacting thread; the sender is always null here.
using TSimpleCallBackProgressRef = std::function<void(QObject* sender, qint64 total, qint64 value)>;

// Writes a compacted copy of the source to the destination (deleted first). Without a destination the
// copy goes to a temporary file in the source's folder and replaces the source. Progress is the
// copy's size, never going down and held within the total (source and its log); the last report is
// the total. False, logged, and the source untouched when anything fails or a connection is in use;
// `failure` (when given) then says why.
bool CompactDatabase_JRO(const QString& sourceFile, const QString& destinationFile,
                         const TSimpleCallBackProgressRef& progress, QString* failure = nullptr);

// Compacts the collection in place, freeing our idle connections to it first. With a backup name the
// old file is kept under that name (on the same file system) and the compacted one takes its place.
// The result as CompactDatabase_JRO's.
bool CompactCollectionFile(const QString& fileName, const TSimpleCallBackProgressRef& progress,
                           const QString& backupFileName = QString(), QString* failure = nullptr);

// Whether the failure a compact of the file gave was only a connection of ours in use: worth trying
// again.
bool IsInUseFailure(const QString& fileName, const QString& failure);

// Held over a read-only look at a file: a look at a file in WAL mode leaves an empty log and its index
// beside it, which this removes when it ends, unless either was there before (then they are another
// connection's, as they are when one of ours to the file is open as it ends).
class TReadOnlyLook {
public:
    explicit TReadOnlyLook(const QString& fileName);
    ~TReadOnlyLook();
    TReadOnlyLook(const TReadOnlyLook&) = delete;
    TReadOnlyLook& operator=(const TReadOnlyLook&) = delete;

private:
    QString FFileName;
    bool FHadCompanions;
};

// What a salvage copied of one table.
struct TSalvagedTable {
    QString Name;
    qint64 Rows = 0;
    bool Damaged = false; // some of its rows could not be read and are not in the copy
    qint64 Lost = -1;     // of a damaged table, the rows left out as an index of it still counts them; -1
                          // when no index tells
};

// Copies what SQLite can still read of a damaged database into a new file (made; it must not exist
// or be empty): the tables, indexes, views and triggers as they were, the file's own version numbers,
// and of every table each row that reads, stepping over pages and rows that do not. No repair tool of
// SQLite's is in its library, so the rows are read one by one by their rowid. Raises when not even
// the list of tables reads or the copy is not sound. Blocks its thread; its connections are its own,
// the source is only read.
std::vector<TSalvagedTable> SalvageDatabaseInto(const QString& sourceFile, const QString& destinationFile);
