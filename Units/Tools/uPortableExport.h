#pragma once
// The portable collection export: the records of a folder (with or without its subfolders) or of
// single files, copied into a new collection beside a portable copy of the program. This part
// selects the records; the worker and its window follow.

#include <QList>
#include <QString>

#include <memory>

class IDBContext;

// The IDs of the records under the entry, in the collection's order: for a folder those of its
// files (and with `includeSubfolders` those in every folder below it), for an existing file that
// file's record. Prefixes are bound as escaped LIKE patterns and checked exactly in code: neither
// "/p/Photos2" nor "/x/p/Photos" nor a "%" or "_" in a name reaches into "/p/Photos". Blocks.
QList<qint32> SelectFolderRecordIDs(const std::shared_ptr<IDBContext>& context, const QString& entry,
                                    bool includeSubfolders);
