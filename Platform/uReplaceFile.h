#pragma once
// Giving an existing file new content so that its name never holds anything but a whole file. The new
// content goes to F + ".tmp", made exclusively (mode 0600, never through a link); on commit it takes
// F's owner and permission bits, reaches the disk and is renamed over F, while the old content stays
// reachable as F + ".erased" (a second hard link) until the caller removes it. Where the file system
// has no hard links (FAT, exFAT) F is renamed to F.erased first, and renamed back when the second
// rename fails. A leftover of an earlier run under either name that is a regular file of ours is
// unlinked, never written to: it may be a second link to F; anything else there refuses.
// Every call blocks its thread and never throws; one object belongs to one thread.

#include "uPlatformFileOperations.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A file this process created, open for writing only. Writes gather in a buffer of 1 MB, and each
// megabyte written starts on its way to the disk at once, so that Sync has little left to wait for.
// A failed write may thus show only at a later write, at Sync or at close; writes after it fail too,
// and the first error number is kept.
class TCreatedFile : public QIODevice {
public:
    // A write of at least this many bytes goes to the file at once, without a copy.
    static constexpr qint64 BufferSize = 1024 * 1024;

    ~TCreatedFile() override;
    bool isSequential() const override { return true; }
    // Writes out what is buffered and closes the file.
    void close() override;

    int Error() const { return FError; }
    // Waits until what was written is on the disk; false (and Error set) when that fails.
    bool Sync();
    int Descriptor() const { return FDescriptor; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 count) override;

private:
    friend class TFileReplacement;
    friend std::unique_ptr<TCreatedFile> CreateExclusiveFile(const QString& path, int& error);
    friend std::unique_ptr<TCreatedFile> CreateUniqueFileWithSuffix(const QString& folder,
                                                                    const QString& prefix,
                                                                    const QString& suffix, QString& path,
                                                                    int& error);
    explicit TCreatedFile(int descriptor);
    bool Flush();
    bool WriteOut(const char* data, qint64 count);

    int FDescriptor = -1;
    int FError = 0;
    qint64 FWritten = 0;
    std::vector<char> FBuffer;
    bool FReplacementTemp = false; // the fault hook's WriteTemp applies
};

// Creates `path` with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, for writing. nullptr and the system's
// error number in `error` when it exists already (also as a link) or cannot be made.
std::unique_ptr<TCreatedFile> CreateExclusiveFile(const QString& path, int& error);
// Creates prefix + six random characters + suffix in the folder the same way and gives its full name.
std::unique_ptr<TCreatedFile> CreateUniqueFileWithSuffix(const QString& folder, const QString& prefix,
                                                         const QString& suffix, QString& path, int& error);

class TFileReplacement {
public:
    explicit TFileReplacement(const QString& fileName);
    // Deletes F.tmp unless it was committed.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    const QString& TempName() const { return FTempName; }
    const QString& ErasedName() const { return FErasedName; }

    // F must be a regular file, not a link. Clears the leftovers and creates F.tmp.
    TPlatformFileResult Begin();
    // F.tmp; valid between a successful Begin and Commit or Abandon.
    TCreatedFile& Stream() { return *FTemp; }
    bool WriteFailed() const { return FTemp && FTemp->Error() != 0; }
    // Ok: F names the new content and F.erased the old one. Otherwise F is as it was and neither F.tmp
    // nor F.erased is left (short of a failed undo, which is logged).
    TPlatformFileResult Commit();
    // Deletes F.tmp (after a stop or a failure); nothing after a commit.
    void Abandon();

    // After Commit: true when F.erased still is the old file and no other name shares it, so that
    // overwriting it destroys nothing else; it is then made writable by its owner for that.
    bool PrepareErasedForOverwrite();
    TPlatformFileResult RemoveErased();

private:
    QString FFileName;
    QString FTempName;
    QString FErasedName;
    std::unique_ptr<TCreatedFile> FTemp;
    bool FCommitted = false;
    quint64 FOldDevice = 0;
    quint64 FOldInode = 0;
};

// The steps at which tests make a replacement fail. The hook runs before the step: 0 goes on, an
// error number fails the step with it. Process-wide; empty by default.
enum class TReplaceFileStep { WriteTemp, Link, RenameAway, RenameIn };
using TReplaceFileFaultHook = std::function<int(TReplaceFileStep step)>;
void SetReplaceFileFaultHook(TReplaceFileFaultHook hook);
