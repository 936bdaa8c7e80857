#pragma once
// Compacting a collection file: SQLite's VACUUM INTO a new file, which then replaces the old one
// whole. A file with one of our connections in use is refused; while it is compacted no connection
// of ours opens it, and all of them are closed before the rename, so no old -wal or -shm file meets
// the new file. A failure leaves the old file whole. Every call blocks its thread until done.

#include <QObject>
#include <QString>

#include <functional>

// Progress of a long job: total and done so far, in the job's units (here bytes). Called on the
// compacting thread; the sender is always null here.
using TSimpleCallBackProgressRef = std::function<void(QObject* sender, qint64 total, qint64 value)>;

// Writes a compacted copy of the source to the destination (deleted first). Without a destination the
// copy goes to a temporary file in the source's folder and replaces the source. Progress is the
// copy's size, never going down and held within the total (source and its log); the last report is
// the total. False, logged, and the source untouched when anything fails or a connection is in use.
bool CompactDatabase_JRO(const QString& sourceFile, const QString& destinationFile,
                         const TSimpleCallBackProgressRef& progress);

// Compacts the collection in place, freeing our idle connections to it first. With a backup name the
// old file is kept under that name (on the same file system) and the compacted one takes its place.
// The result as CompactDatabase_JRO's.
bool CompactCollectionFile(const QString& fileName, const TSimpleCallBackProgressRef& progress,
                           const QString& backupFileName = QString());
