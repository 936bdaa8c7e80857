#pragma once
// Re-reading a file into its existing record (thumbnail, hash, size, colours, histogram, the date
// and the values its metadata gained outside the program, the missing or duplicate state), stamping
// a record as refreshed, and copying a record into another collection's table. Runs on the calling
// thread with its pooled connections; the change is announced on the GUI thread.

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uExifData.h"
#include "uGroups.h"
#include "uMediaItem.h"

#include <QObject>
#include <QString>

// DateUpdated of the record becomes now, written on the separate update connection.
void MarkRecordUpdated(const std::shared_ptr<IDBContext>& context, qint32 id);
// After the program wrote into the record's file (keeping its time): the record takes the file's new size
// and counts as read now, so that neither the next start nor a refresh takes the file for changed, and
// the next start compares the file's folder again.
void MarkRecordWritten(const std::shared_ptr<IDBContext>& context, qint32 id, const QString& fileName);

// Rewrites the item's record (by ID) from its file at the collection's thumbnail size (`settings`,
// or the collection's own when nullptr) and announces cfFullRecord with what changed, from `sender`.
// False, writing nothing, for an item without ID, a read-only portable collection or a picture that
// cannot be loaded.
bool UpdateImageRecordEx(const std::shared_ptr<IDBContext>& context, QObject* sender, TMediaItem& item,
                         const TSettings* settings);
// The record `id` read whole and given to UpdateImageRecordEx; false when there is no such record.
// The record's own path is refreshed; `fileName` names it for the caller only.
bool UpdateImageRecord(const std::shared_ptr<IDBContext>& context, QObject* sender, const QString& fileName,
                       qint32 id);

// Before a write-back: what another program changed in the file's keywords, comment, rating and
// rotation since the record last read the file (the file is newer than the record's refresh), taken into
// the record as a refresh takes it, except the fields of `keep`, the user's own edit, which wins. The
// record is stamped as refreshed; the change is announced on the GUI thread (blocks). Whether any field
// was taken.
bool TakeInOutsideMetadata(const std::shared_ptr<IDBContext>& context, const TMediaItem& item,
                           const QString& fileName, const TExifData& exif, const TChangedFields& keep);

// Copies the current image row of `source` into the current row of `target` (in edit or insert
// state) and adds the record's groups to `groups`. With `changePath` the row gets the name `path`
// (usePath) or its own name cut by the length of `path` (a disc name keeps it), with FolderCRC and
// StrThCrc made for it; otherwise those two come as stored, as do PreviewSize and Histogram. The
// thumbnail is copied as stored; Attr tells whether the file exists.
void CopyRecordToDataSet(TDataSet& source, TDataSet& target, bool changePath, TGroups& groups,
                         const QString& path, bool usePath);
