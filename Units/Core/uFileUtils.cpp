/*
 * Answers questions about files and folders by handing the path to the Platform* calls and
 * reducing their reply to one value. Attributes, sizes and dates come from a TPlatformFileInfo
 * filled afresh in each call, while the drive check and the name lists run a callback over
 * PlatformListDirectory and gather what they need in captured locals. Nothing is kept between
 * calls, so an answer can be out of date as soon as it is returned. Failures come back as ordinary
 * values, such as false, 0, -1 or nullptr.
 */
#include "uFileUtils.h"

#include "uLogger.h"
#include "uPathUtils.h"
#include "uPlatformFiles.h"

#include <QDateTime>
#include <QThread>
#include <cerrno>

namespace {

// Counts the first open as well, so there are at most 19 pauses between the tries.
constexpr int OpenTries = 20;

// Reads here meet no sharing violations: only these troubles can pass by themselves.
bool IsPassingOpenError(int error) {
    switch (error) {
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

// Errors by which a mount point says that nothing is there to list now.
bool IsNotReadyError(int error) {
    switch (error) {
    case ENOENT:
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return true;
    default:
        return false;
    }
}

void PauseThread(int delayMs) {
    QThread::msleep(static_cast<unsigned long>(delayMs));
}

} // namespace

bool FileExistsSafe(const QString& path) {
    return PlatformFileExists(path);
}

bool DirectoryExistsSafe(const QString& path) {
    return PlatformDirectoryExists(path);
}

bool IsFile(const QString& path) {
    TPlatformFileInfo info;
    return PlatformGetFileInfo(path, info) && !info.IsDirectory;
}

bool ResetFileAttributes(const QString& path, quint32 attributes) {
    // With read-only taken out, what is left (archive, normal…) has no counterpart in the mode bits.
    Q_UNUSED(attributes);
    // Octal, the owner's write bit alone. A file with mode 0444 becomes 0644; the other bits are
    // passed on as they were read.
    constexpr quint32 ownerWrite = 0200;
    TPlatformFileInfo info;
    if (!PlatformGetFileInfo(path, info))
        return false;
    // An entry that is writable already succeeds without a change to the file system.
    return (info.Permissions & ownerWrite) != 0 ||
           PlatformSetPermissions(path, info.Permissions | ownerWrite);
}

qint64 GetFileSizeByName(const QString& path) {
    TPlatformFileInfo info;
    if (!PlatformGetFileInfo(path, info) || info.IsDirectory)
        return 0;
    // An empty file gives 0 too, so 0 does not tell whether the file is there.
    return info.Size;
}

qint64 GetFileSizeByStream(const QString& path) {
    int error = 0;
    const std::unique_ptr<QFile> file = PlatformOpenFileForRead(path, error);
    // -1 keeps a failed open apart from an empty file, which gives 0.
    return file ? file->size() : -1;
}

TDateTime FileTimeToLocalDateTime(TFileTime fileTime) {
    return DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(fileTime, Qt::UTC).toLocalTime());
}

TDateTime GetFileModifyDate(const QString& path) {
    TPlatformFileInfo info;
    return PlatformGetFileInfo(path, info) ? FileTimeToLocalDateTime(info.ModifiedMSecs) : 0;
}

TDateTime FileAgeOrNow(const QString& path) {
    TPlatformFileInfo info;
    return PlatformGetFileInfo(path, info) ? FileTimeToLocalDateTime(info.ModifiedMSecs) : Now();
}

std::unique_ptr<QFile> TryOpenFileForRead(const QString& path, int delayMs) {
    return TryOpenFileForRead(path, delayMs, PlatformOpenFileForRead, PauseThread);
}

std::unique_ptr<QFile> TryOpenFileForRead(const QString& path, int delayMs, const TFileOpener& open,
                                          const TRetryPause& pause) {
    try {
        for (int attempt = 1;; ++attempt) {
            // Reset for every try: an opener that returns null without setting an error leaves 0,
            // which is not a passing error, so the loop gives up.
            int error = 0;
            std::unique_ptr<QFile> file = open(path, error);
            if (file)
                return file;
            // The count is tested before the pause, so no time is lost after the last try. With a
            // delay of 100 ms a file that stays busy costs 19 pauses, 1900 ms, besides the opens.
            if (!IsPassingOpenError(error) || attempt == OpenTries)
                return nullptr;
            // A negative delay would turn into a huge unsigned wait in PauseThread, so it is
            // raised to 0.
            pause(qMax(delayMs, 0));
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    return nullptr;
}

int CheckDriveState(const QString& mountPoint) {
    bool hasEntries = false;
    // One entry is enough to know the folder is not empty, so the callback returns false to end
    // the listing there.
    const int error = PlatformListDirectory(mountPoint, [&hasEntries](const TPlatformListEntry&) {
        hasEntries = true;
        return false;
    });
    // The error is looked at first: hasEntries means something only when the listing succeeded.
    if (error != 0)
        return IsNotReadyError(error) ? DriveNotReady : DriveFailed;
    return hasEntries ? DriveHasEntries : DriveEmpty;
}

bool HasSubFolders(const QString& folder) {
    bool found = false;
    PlatformListDirectory(folder, [&found](const TPlatformListEntry& entry) {
        // Dot folders are hidden: listings leave them out, so they give nothing to expand.
        found = entry.Kind == TPlatformListEntryKind::Directory && !entry.Name.startsWith(QChar(u'.'));
        // `found` is assigned anew for each entry, so the listing has to stop at the first match;
        // otherwise a plain file listed later would set it back to false.
        return !found;
    });
    return found;
}

QStringList GetFilesByExtensions(const QString& folder, const QString& mask) {
    QStringList files;
    if (folder.isEmpty())
        return files;
    // Joined by hand: a name here may begin with "\", which CombinePath would take for a separator.
    const QString prefix = folder.endsWith(QChar(u'/')) ? folder : folder + QChar(u'/');
    PlatformListDirectory(folder, [&](const TPlatformListEntry& entry) {
        const QString path = prefix + entry.Name;
        if (entry.Kind == TPlatformListEntryKind::File && ExtInMask(mask, GetExt(path)))
            files.append(path);
        return true;
    });
    // The system lists in no order of its own; callers show and process files by name.
    files.sort();
    return files;
}

void GetDirectoryNames(const QString& folder, QStringList& names) {
    // The list is assigned as a whole, so earlier contents are gone even when the folder cannot be
    // listed.
    names = GetEntryNames(folder, true);
}

QStringList GetEntryNames(const QString& folder, bool folders) {
    QStringList names;
    PlatformListDirectory(folder, [&names, folders](const TPlatformListEntry& entry) {
        // Comparing the two bools serves both requests: true keeps the directories, false keeps
        // every other kind, not just File as GetFilesByExtensions does.
        if ((entry.Kind == TPlatformListEntryKind::Directory) == folders)
            names.append(entry.Name);
        return true;
    });
    names.sort();
    return names;
}
