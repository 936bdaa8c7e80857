#pragma once
// Turns a picture file into a collection record. Adding decides first and writes once: the groups
// written in the file go through the group replacement, the same-picture records are looked at and
// every value of the new row is worked out (reading the file and the collection, writing nothing);
// then one transaction inserts the row, deletes the same-picture records whose files vanished and
// marks the others Attr 2; only after it commits is the record announced.
// Called on worker threads (each query on the caller's pooled connection); the group replacement and
// every announcement run on the GUI thread through the bridge, and when the bridge refuses (the
// program closes) the record stays and the announcement is dropped.
// Errors: no routine here raises. A failure is logged through EventLog and the routine gives false
// (MergeWithExistedInfo always does). A routine's writes are one transaction, so a failure before its
// commit leaves them all undone and announces nothing; groups the user chose to add during the
// replacement stay, as that answer was given.

#include "uDBContext.h"
#include "uMediaInfo.h"
#include "uMediaItem.h"

#include <QSize>
#include <QString>

namespace DatabaseUpdateManager {

// Record Attr values written here.
constexpr qint32 AttrNormal = 0;
constexpr qint32 AttrDuplicate = 2;

// Reads the file's groups, runs the replacement, inserts and announces. False for a picture below
// the size limit or a failure.
bool AddFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info);
// Writes the row; the item takes its new ID (and the date, time and rotation it was given). False
// for a picture below the size limit or a failure.
bool InsertImageRecord(const std::shared_ptr<IDBContext>& context, TMediaItem& item, const TMediaInfo& info);
// Merges the item's texts and values into the record with that ID and announces a reload; with
// moveFile the record also takes the item's file. Nothing when the record is gone. Always false,
// as its callers expect.
bool MergeWithExistedInfo(const std::shared_ptr<IDBContext>& context, qint32 id, bool moveFile,
                          const TMediaItem& item);
// In memory: the target gains what the source has and it lacks.
void MergeItemInfo(TMediaItem& target, const TMediaItem& source);
// For a picture the collection holds already (info's same-picture fields): adds the file, deletes
// the records whose files vanished (their information merged in first) and marks the others Attr 2,
// all in one transaction. The item's Attr becomes 2 for the announcement; the row gets 0.
bool AddDuplicateFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info);
// cfAdded with the item's values and thumbnail; blocks until the GUI thread delivered it.
void NotifyFileAdded(const TMediaItem& item, const TMediaInfo& info);
// The least width and height the Options let into the collection; an invalid size when any size is.
QSize SmallestAddedPicture();
// Forgets the group decisions (GUI thread).
void ClearGroupsActions();
// Runs the group replacement over the file's groups on the GUI thread and adds the result to the
// item's groups. Nothing when fileGroups is empty or the bridge refuses; a failure is logged and
// leaves the item's groups as they were.
void ProcessGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item, const QString& fileGroups);

} // namespace DatabaseUpdateManager
