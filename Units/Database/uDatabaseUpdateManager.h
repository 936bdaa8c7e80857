#pragma once
// Turns a picture file into a collection record: decides every field of the new row, puts the groups
// written in the file through the group replacement, refuses pictures below the minimum size, merges
// a file into an existing record of the same picture, handles pictures already in the collection and
// announces each new record. Called on worker threads (each query on the caller's pooled connection);
// the group replacement and every announcement run on the GUI thread through the bridge, and when the
// bridge refuses (the program closes) the record stays and the announcement is dropped.

#include "uDBContext.h"
#include "uMediaInfo.h"
#include "uMediaItem.h"

#include <QString>

class TDatabaseUpdateManager {
public:
    TDatabaseUpdateManager() = delete;

    // Record Attr values written here.
    static constexpr qint32 AttrNormal = 0;
    static constexpr qint32 AttrDuplicate = 2;

    // Reads the file's groups, runs the replacement, inserts and announces. Never raises: a refused
    // picture or a failed insert gives false (logged).
    static bool AddFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info);
    // Writes the row; the item takes its new ID (and the date, time and rotation it was given). False
    // when the picture is below the size limit. Raises what the collection raises.
    static bool InsertImageRecord(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                  const TMediaInfo& info);
    // Merges the item's texts and values into the record with that ID; with moveFile the record also
    // takes the item's file. Nothing when the record is gone. Always false.
    static bool MergeWithExistedInfo(const std::shared_ptr<IDBContext>& context, qint32 id, bool moveFile,
                                     const TMediaItem& item);
    // In memory: the target gains what the source has and it lacks.
    static void MergeItemInfo(TMediaItem& target, const TMediaItem& source);
    // For a picture the collection holds already (info's same-picture fields): adds the file, deletes
    // the records whose files vanished (their information merged in first) and marks the others Attr 2.
    static bool AddDuplicateFile(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                                 TMediaInfo& info);
    // cfAdded with the item's values and thumbnail; blocks until the GUI thread delivered it.
    static void NotifyFileAdded(const TMediaItem& item, const TMediaInfo& info);
    // Forgets the group decisions (GUI thread).
    static void ClearGroupsActions();
    // Runs the group replacement over the file's groups on the GUI thread and adds the result to the
    // item's groups. Nothing when fileGroups is empty or the bridge refuses.
    static void ProcessGroups(const std::shared_ptr<IDBContext>& context, TMediaItem& item,
                              const QString& fileGroups);
};
