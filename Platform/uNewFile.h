#pragma once
// New files that appear whole or not at all, and never in place of another: the bytes go to an unnamed
// file in the target folder, which gets its name only when it is complete and on the disk, under the
// first name not taken. Where the file system has no unnamed files (vfat, exfat) a hidden part file
// ".<name>.lumoria-part" is renamed without replacing instead; one left by a killed copy is removed by
// the next copy into that folder. Every call blocks its thread and never throws.

#include "uPlatformFileOperations.h"

#include <QString>

#include <functional>

// The name, or else the first of "name (2).ext", "name (3).ext", ... that `taken` does not claim.
QString FreeFileName(const QString& name, const std::function<bool(const QString& candidate)>& taken);
// The name's n-th form: the name itself for n <= 1, else "base (n).ext".
QString NumberedFileName(const QString& name, int n);

class TPlatformNewFile {
public:
    TPlatformNewFile() = default;
    // Discards the file unless it was committed.
    ~TPlatformNewFile();
    TPlatformNewFile(const TPlatformNewFile&) = delete;
    TPlatformNewFile& operator=(const TPlatformNewFile&) = delete;

    // A new file in the existing `folder`, to be named `name` (a single part: no "/", not "." or "..")
    // or its first free form.
    TPlatformFileResult Open(const QString& folder, const QString& name);
    // An unnamed file in the folder made ahead, to be taken by OpenTaking; fails where only part files
    // work. Making one can wait on the file system's journal, so it is done on another thread.
    TPlatformFileResult OpenSpare(const QString& folder);
    // Open, taking the spare's file when the spare holds one made in the same folder; the spare is left
    // closed either way.
    TPlatformFileResult OpenTaking(TPlatformNewFile& spare, const QString& folder, const QString& name);
    bool IsOpen() const { return FFile >= 0; }
    // For writing; owned here.
    int Descriptor() const { return FFile; }
    // The bytes in the file now; -1 when not open.
    qint64 Size() const;
    // The file's modification (and access) time, in milliseconds since 1970; after the last write.
    TPlatformFileResult SetModificationTime(qint64 msecsSinceEpoch);
    // On the disk, named by the first free form of the name, the folder's entry on the disk too. `path`
    // gets the full path. The file is closed either way; a failure leaves nothing behind.
    TPlatformFileResult Commit(QString& path);
    // Commit in three steps, each after the one before, so that several files can be flushed at once
    // while they get their names in order; a failed step leaves nothing behind. Flush puts the bytes on
    // the disk (any thread); Name gives the first free form of the name and `path` the full path;
    // SettleName puts the folder's entry on the disk and closes the file (any thread).
    TPlatformFileResult Flush();
    TPlatformFileResult Name(QString& path);
    TPlatformFileResult SettleName();
    // Drops the file, and the name it got if that is not yet settled; nothing stays in the folder.
    void Discard();
    // Whether a part file stands in for the unnamed file.
    bool IsPartFile() const { return !FPartName.isEmpty(); }

private:
    TPlatformFileResult OpenPartFile(const QByteArray& name);
    void Close();

    int FFolder = -1;
    int FFile = -1;
    QString FFolderPath;
    QString FName;
    QByteArray FPartName;
    // The name given, until it is settled.
    QByteArray FGivenName;
};

// Copies a regular file (a link is not followed) into a new file of `folder` named after `name` as
// TPlatformNewFile does; its modification time kept, its length checked. `newPath` gets the path.
TPlatformFileResult PlatformCopyToNewFile(const QString& source, const QString& folder, const QString& name,
                                          const TPlatformCopyProgress& progress, QString& newPath);
// The same up to the name: `target` holds the whole copy, not yet named; its Commit names it (from
// any thread), so that one copy's flush can run while the next is read. A `spare` (OpenSpare) is taken
// for the target when it was made in the folder.
TPlatformFileResult PlatformCopyToUnnamedFile(const QString& source, const QString& folder,
                                              const QString& name, const TPlatformCopyProgress& progress,
                                              TPlatformNewFile& target, TPlatformNewFile* spare = nullptr);

// Removes the part files of killed copies in the folder; ones a running copy holds stay.
void PlatformRemoveLeftoverParts(const QString& folder);

// Tests: part files even where unnamed files work. Process-wide.
void PlatformForcePartFiles(bool force);
