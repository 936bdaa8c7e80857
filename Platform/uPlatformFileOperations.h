#pragma once
// The system calls behind copying, moving, deleting and overwriting files. Each call blocks its thread,
// never throws and never follows a symbolic link unless it says so; failures come back as a status with
// the system's text.

#include "uFileHandle.h"

#include <QString>
#include <QtGlobal>
#include <functional>

enum class TPlatformFileStatus { Ok, NotFound, Exists, CrossDevice, Locked, Cancelled, Failed };

struct TPlatformFileResult {
    TPlatformFileStatus Status = TPlatformFileStatus::Ok;
    QString Text; // the system's message when not Ok
    bool Ok() const { return Status == TPlatformFileStatus::Ok; }
};

// The result of a system call that failed with the error number.
TPlatformFileResult PlatformFileFailure(int error);

enum class TPlatformEntryKind { None, File, Directory, SymLink, Other };

// A folder entry itself (a link is not followed); Kind None when there is no such entry.
struct TPlatformEntry {
    TPlatformEntryKind Kind = TPlatformEntryKind::None;
    qint64 Size = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
};
TPlatformEntry PlatformEntryInfo(const QString& path);
// Both paths exist and name the same entry (links not followed), so copying one onto the other is pointless.
bool PlatformSameEntry(const QString& first, const QString& second);
// The path, links followed, is where a file system (or a bind mount) is mounted.
bool PlatformIsMountRoot(const QString& path);

// Called after each block with the bytes copied so far; false cancels.
using TPlatformCopyProgress = std::function<bool(qint64 copied)>;
// Copies a regular file's bytes, permissions and times into `newPath`, which must not exist. With
// `syncToDisk` the copy is on disk before the call returns. A failed or cancelled copy is removed.
TPlatformFileResult PlatformCopyFileData(const QString& source, const QString& newPath, bool syncToDisk,
                                         const TPlatformCopyProgress& progress);
// Copies what is left of the open file `in` into the open file `out`, in blocks, with the progress
// after each; Cancelled when the progress said stop. Neither descriptor is closed.
TPlatformFileResult PlatformCopyDescriptorData(int in, int out, const TPlatformCopyProgress& progress);
// Makes `newPath` a symbolic link with the same text and times as the link `source`.
TPlatformFileResult PlatformCopySymLink(const QString& source, const QString& newPath);
// Makes the folder `newPath` for our own use (owner only); PlatformCopyAttributes gives it its final mode.
TPlatformFileResult PlatformCreateDirectory(const QString& newPath);
// Gives `target` the permissions and modification time of `source`; for folders, call after filling them.
TPlatformFileResult PlatformCopyAttributes(const QString& source, const QString& target);

// Renames on one file system. Without `replace` an existing `to` gives Exists; CrossDevice when the
// two paths lie on different file systems.
TPlatformFileResult PlatformRename(const QString& from, const QString& to, bool replace);
// Deletes a file, a symbolic link or an empty folder.
TPlatformFileResult PlatformDeleteEntry(const QString& path);

// Decides by name which entries below a folder are deleted; folders are never offered.
using TPlatformDeleteFilter = std::function<bool(const QString& name)>;
// Deletes the entries below `path` that `filter` accepts (every one when it is empty), then every folder
// that is empty afterwards, `path` included. A link is deleted like a file; another file system mounted
// below is left alone. A `path` that is a link is such an entry itself; any other file is refused. Ok
// when no accepted entry and, without a filter, no folder stayed.
TPlatformFileResult PlatformDeleteTree(const QString& path, const TPlatformDeleteFilter& filter);

// A regular file opened for reading and writing under an exclusive advisory lock (flock), for
// overwriting in place. Open fails with Locked while another descriptor holds a lock on it.
// Destroying it closes the file and so drops the lock.
class TPlatformExclusiveFile {
public:
    TPlatformFileResult Open(const QString& path);
    qint64 Size() const;
    TPlatformFileResult WriteAt(qint64 position, const char* data, qint64 count);
    // Waits until everything written is on the disk.
    TPlatformFileResult Sync();

private:
    TFileHandle FFile;
};
