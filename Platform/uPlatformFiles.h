#pragma once
// File operations of the platform layer. Paths are exact (letter case kept) and stored on disk as UTF-8.
// Each call reports success as its result and never throws. Calls block on the file system.

#include <QFile>
#include <QString>
#include <functional>
#include <memory>

// True when `path` names a regular file; a symbolic link counts as what it points to.
bool PlatformFileExists(const QString& path);
// Deletes the file; of a symbolic link, the link itself. False for a folder.
bool PlatformDeleteFile(const QString& path);
// Removes the folder only when it is empty.
bool PlatformRemoveEmptyDirectory(const QString& path);

// What the system keeps of one entry; a symbolic link counts as what it points to.
struct TPlatformFileInfo {
    bool IsDirectory = false;
    bool IsRegularFile = false;
    qint64 Size = 0;
    qint64 ModifiedMSecs = 0; // last write, milliseconds since 1970-01-01 UTC
    quint32 Permissions = 0;  // the mode's permission bits (07777)
    quint64 Device = 0;       // with Inode, names the real entry behind any links
    quint64 Inode = 0;
};

// False when the entry cannot be reached: missing, a dangling link, or a folder on the way not searchable.
bool PlatformGetFileInfo(const QString& path, TPlatformFileInfo& info);
// True when `path` names a folder; a symbolic link counts as what it points to.
bool PlatformDirectoryExists(const QString& path);
// Sets the permission bits (07777) of the entry, of a link's target.
bool PlatformSetPermissions(const QString& path, quint32 permissions);
// The last-write time of a regular file (a link's target) to the nanosecond, since 1970-01-01 UTC.
bool PlatformGetFileModifiedNs(const QString& path, qint64& modifiedNs);
// Gives a regular file (a link's target) that last-write time exactly; the access time stays.
bool PlatformSetFileModifiedNs(const QString& path, qint64 modifiedNs);

enum class TPlatformListEntryKind {
    File,      // a regular file, or a link to one
    Directory, // a folder, or a link to one
    Other      // a device, pipe, socket or dangling link
};
struct TPlatformListEntry {
    QString Name;
    TPlatformListEntryKind Kind = TPlatformListEntryKind::Other;
    // Filled only by a listing with details (0 otherwise, and for an entry that cannot be reached).
    qint64 Size = 0;
    qint64 ModifiedMSecs = 0; // last write, milliseconds since 1970-01-01 UTC
    quint64 Device = 0;       // with Inode, names the real entry behind any links
    quint64 Inode = 0;
    bool IsLink = false; // the entry itself is a symbolic link (Kind is its target's)
};
// Returns false to stop the listing.
using TPlatformListVisitor = std::function<bool(const TPlatformListEntry& entry)>;
// Calls `visit` for each entry of the folder but "." and "..", in the system's order, until it returns
// false. Returns 0, or the system's error number when the folder cannot be opened or read.
// `withDetails` also gives each entry its size, time, device and inode (one status call per entry, a
// link's target's).
int PlatformListDirectory(const QString& path, const TPlatformListVisitor& visit, bool withDetails = false);

// Opens a regular file for reading; other processes may go on reading and writing it. On failure nullptr
// and the system's error number in `error`: EISDIR for a folder, EINVAL for another kind of entry.
// The stream is made on the descriptor, so it has no file name.
std::unique_ptr<QFile> PlatformOpenFileForRead(const QString& path, int& error);

// Whether anyone (this process too) has the regular file open for writing, asked through a read
// lease that is taken and given back at once. A writer opening the file in that instant only waits
// for the release: the break signal is SIGURG, which the system ignores unless a handler was set.
enum class TPlatformWriteState {
    NotWritten, // the lease was granted
    Written,    // refused because the file is open for writing
    Unknown,    // refused for another reason (another owner, no leases here) or not opened
};
TPlatformWriteState PlatformFileWriteState(const QString& path);

// Creates a new empty file exclusively (mode 0600) named `prefix` + six random characters in the folder.
// Returns 0 with its full path, or the system's error number.
int PlatformCreateUniqueFile(const QString& folder, const QString& prefix, QString& path);

// The system's text for an error number.
QString PlatformErrorText(int error);
