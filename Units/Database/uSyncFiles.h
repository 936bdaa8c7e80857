#pragma once
// The rules and per-collection files that keeping a collection in step with its folders shares with
// the updater task store. Pure text rules and file names: nothing here touches the collection. Safe
// from any thread.

#include <QHash>
#include <QString>

// Whether a file may be queued for adding: never a camera RAW file while addRawFiles is off; else
// true for an empty skip list; else false when the lower-case extension (dot included) occurs in the
// skip list at its second character or later. An extension at the very start of the list is not
// skipped: a list is expected to begin with its separator.
bool CanAddFile(const QString& fileName, bool addRawFiles, const QString& skipExtensions);

// The folder-size cache of the collection: the user's data folder + "/FolderCache/" + the
// collection's file name + the CRC-32 of its full path in decimal + ".cache".
QString GetFolderCacheFileName(const QString& collectionFile);
// The same with ".errors.cache": the files that failed to be added.
QString GetErrorsCacheFileName(const QString& collectionFile);

// Folder path (exact, with a trailing "/") -> sum of the sizes of its candidate pictures at the last
// run that found nothing to queue there.
using TFolderSizeCache = QHash<QString, qint64>;
// Folder path (as above) -> a fingerprint of the names of those pictures at the same run, so that a
// rename inside the folder, which keeps the sizes, is not taken for no change.
using TFolderNamesCache = QHash<QString, quint64>;
// The fingerprint of a folder's candidate names, given one by one in any order.
quint64 AddNameToFingerprint(quint64 fingerprint, const QString& name);
// Adds the entries of the file to the cache (and their names' fingerprints to `names`, when given). A
// missing, unreadable or malformed file is logged (but for missing) and loads what it holds up to the fault;
// an entry without Path or Size is passed over and a Size that is not a number counts as 0.
void LoadFolderCache(const QString& fileName, TFolderSizeCache& cache, TFolderNamesCache* names = nullptr);
// Replaces the file as a whole (its folder made when missing), so that a crash leaves the old one.
// False, logged, when it cannot be written.
bool SaveFolderCache(const QString& fileName, const TFolderSizeCache& cache,
                     const TFolderNamesCache* names = nullptr);
// The program changed a file of `folder` (the path with a trailing "/") itself: the collection's next
// synchronisation compares the folder again instead of trusting its total, which a later change by
// another program may bring back to the cached one.
void ForgetCachedFolder(const QString& collectionFile, const QString& folder);
