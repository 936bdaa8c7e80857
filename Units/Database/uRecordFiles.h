#pragma once
// Records kept in step with their files: renaming or moving a file with its record, rewriting the
// records below a moved folder, listing a folder for the viewer with the records it has, and the
// rotation arithmetic of windows. Runs on the calling thread with that thread's pooled connections;
// the callbacks run there too (a worker's callbacks marshal to the GUI thread themselves). Stored
// names keep their letter case and compare exactly; values are always bound.

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uMediaItem.h"

#include <QObject>
#include <QString>

#include <functional>

// Rotation codes: 0 none, 1 = 90° clockwise, 2 = 180°, 3 = 270° clockwise. Codes 0 to 3 only.
// The rotation that turns `from` into `to`.
qint32 GetRotationDelta(qint32 from, qint32 to);
qint32 CombineRotations(qint32 a, qint32 b);

// A record changed: `owner` is the callback owner the caller passed along.
using TRecordEventCallback =
    std::function<void(QObject* owner, qint32 id, const TChangedFields& fields, const TEventValues& values)>;

// The progress of MoveFolderRecords, each callback optional. None assigned: a progress window of
// its own, reached through the GUI thread, when one can be made.
struct TRecordProgressCallbacks {
    std::function<void(QObject* owner)> Close;
    std::function<void(QObject* owner, qint64 position)> SetPosition;
    std::function<void(QObject* owner)> Show;
    std::function<void(QObject* owner, qint64 maximum)> SetMaximum;
    QObject* Owner = nullptr;

    bool Any() const { return Close || SetPosition || Show || SetMaximum; }
};

// Portable copy and a name that does not exist as given: the program's folder goes in front; then the
// long form of every part; then each doubled "/" after the first character becomes one, so that a
// leading pair stays.
QString NormalizeRecordFileName(const QString& name);

// Moves the file or folder (unless noFileOperation) without replacing a taken target: across file
// systems a file is copied to disc and its source deleted, a folder fails. Then the record `id`
// (when not 0) takes the new path, the records below a moved folder follow, and the callback gets
// cfName for `id`, with the old and new names only when this call moved the file. False, with file
// and record untouched, when the move failed or nothing exists at oldName to move.
bool RenameFileAndRecord(const std::shared_ptr<IDBContext>& context, const QString& oldName,
                         const QString& newName, bool noFileOperation, qint32 id,
                         const TRecordEventCallback& onEvent, QObject* callbackOwner);

// Every record below oldFolder (at any depth) takes the same path below newFolder, one update per
// record followed by one cfName event (ID 0, old and new full path). Nothing unless one of the two
// folders exists. Errors are shown in a message box; the progress ends in every case.
void MoveFolderRecords(const std::shared_ptr<IDBContext>& context, const QString& oldFolder,
                       const QString& newFolder, const TRecordProgressCallbacks& progress,
                       const TRecordEventCallback& onEvent, QObject* callbackOwner);

// Every picture of the folder.
inline const QString AllFilesMask = QStringLiteral("*.*");

// The viewer's list of the folder of `fileOrFolder`: its files (dot files too) whose lower-case
// extension, between "|" marks, is in `extMask` ("*.*": every one), sorted by name as the explorer
// sorts (case aside), private pictures left out unless `showPrivate`, each filled from its record when
// it has one and marked loaded. The given file's item is current and `index` its position (0 when it is not
// listed). Without a folder, or when nothing is listed for a file, the list holds that file alone.
void GetFolderFileList(const std::shared_ptr<IDBContext>& context, const QString& fileOrFolder,
                       const QString& extMask, int& index, TMediaItemCollection& items,
                       bool showPrivate = false);
