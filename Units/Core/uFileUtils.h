#pragma once
// Existence, attributes, sizes and dates of files and folders, retrying opens and folder listings.
// Real paths, exact letter case; symbolic links count as what they point to. Safe from any thread;
// every call blocks on the file system and none asks anything of the user.

#include "uDateTime.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// File attribute bits of our own. Only read-only has a counterpart here (the owner's write bit);
// hidden and system have none.
constexpr quint32 faReadOnly = 0x01;
constexpr quint32 faHidden = 0x02;
constexpr quint32 faSysFile = 0x04;
constexpr quint32 faDirectory = 0x10;
constexpr quint32 faArchive = 0x20;

bool FileExistsSafe(const QString& path); // a regular file
bool DirectoryExistsSafe(const QString& path);
// The path exists and is not a folder (devices and pipes count).
bool IsFile(const QString& path);
// Gives the entry the attributes without read-only, hidden and system: it becomes writable by its owner.
bool ResetFileAttributes(const QString& path, quint32 attributes);

// 0 for a folder or a missing path.
qint64 GetFileSizeByName(const QString& path);
// The size of the opened file; -1 when it cannot be opened (a folder cannot).
qint64 GetFileSizeByStream(const QString& path);

// A file time as the system keeps it: milliseconds since 1970-01-01 UTC.
using TFileTime = qint64;
TDateTime FileTimeToLocalDateTime(TFileTime fileTime);
// Last write in local time; 0 when the entry is not found.
TDateTime GetFileModifyDate(const QString& path);
// Last write in local time; the present moment when the entry is not found.
TDateTime FileAgeOrNow(const QString& path);

// Opens the file for reading, others may go on reading and writing it. Only passing troubles (EINTR,
// EAGAIN, EBUSY, out of handles or memory) are tried again, 20 tries in all, `delayMs` between them;
// a missing file gives up at once. nullptr on failure; never throws. Blocks through the waits.
// The stream has no file name: it is made on the opened descriptor.
std::unique_ptr<QFile> TryOpenFileForRead(const QString& path, int delayMs);
// The same with the system's open and the pause between tries put in by the caller (tests).
using TFileOpener = std::function<std::unique_ptr<QFile>(const QString& path, int& error)>;
using TRetryPause = std::function<void(int delayMs)>;
std::unique_ptr<QFile> TryOpenFileForRead(const QString& path, int delayMs, const TFileOpener& open,
                                          const TRetryPause& pause);

// What CheckDriveState finds at a mount point.
constexpr int DriveNotReady = 0;   // nothing there: missing, no medium, gone from the network
constexpr int DriveFailed = 1;     // any other failure to list it
constexpr int DriveEmpty = 2;      // listed, no entries
constexpr int DriveHasEntries = 3; // listed, entries
// Lists the folder only: a mount point with nothing mounted on it counts as the folder it is.
int CheckDriveState(const QString& mountPoint);

// At least one entry is a folder that is not hidden (a dot name).
bool HasSubFolders(const QString& folder);
// Full paths of the files (no folders) directly in the folder whose extension the mask holds
// (ExtInMask), sorted by name; empty for an empty folder text.
QStringList GetFilesByExtensions(const QString& folder, const QString& mask);
// Names of the folder's sub-folders, sorted; `names` is cleared first.
void GetDirectoryNames(const QString& folder, QStringList& names);
// Names of the folder's entries that are folders (`folders`) or that are not (links count as their
// targets), sorted as a case-sensitive comparison of the text orders them.
QStringList GetEntryNames(const QString& folder, bool folders);
