#pragma once
// The import worker: copies (or moves) the chosen pictures from a device, a drive or a folder into the
// folders of the naming pattern, shows its progress in the copy and move progress window, deletes the
// sources of verified copies in move mode, queues the new files for the collection and opens their
// folder. Nothing is ever overwritten: a taken name gets a free form, and a copy appears whole or not
// at all. It frees itself when done; every window call runs on the GUI thread. A device copy never
// waits on the GUI thread: its progress is posted, the latest report replacing one not yet shown.
// While the worker copies a file, a helper copies the next one. Folder copies are flushed on helper
// threads, several at once, while the next files are read; they are named and counted in the order of
// the work, each folder entry then put on the disk on the side, all of them before any source is
// deleted.

#include "uDBContext.h"
#include "uDBThread.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace Zarvik {
class TPathItem;
}
class IMoveFilesProgress;
class TUpdaterStorage;
class TPlatformNewFile;

// One file (or folder, expanded by the worker) to copy to a file item's place.
class TFileOperationTask {
public:
    // Copies of both items are kept.
    TFileOperationTask(const Zarvik::TPathItem& source, const Zarvik::TPathItem& destination);
    ~TFileOperationTask();
    Zarvik::TPathItem* Source() const { return FSource.get(); }
    Zarvik::TPathItem* Destination() const { return FDestination.get(); }
    // The source could have children when the task was made.
    bool IsDirectory() const { return FIsDirectory; }
    std::unique_ptr<TFileOperationTask> Copy() const;

private:
    std::unique_ptr<Zarvik::TPathItem> FSource;
    std::unique_ptr<Zarvik::TPathItem> FDestination;
    bool FIsDirectory;
};

class TImportPicturesTask {
public:
    void AddOperation(std::unique_ptr<TFileOperationTask> operation);
    int OperationsCount() const { return int(FOperations.size()); }
    TFileOperationTask* GetOperationByIndex(int index) const { return FOperations.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<TFileOperationTask>> FOperations;
};

// The whole job; the worker owns it once started. Made on the GUI thread: it takes the current
// collection's context.
class TImportPicturesOptions {
public:
    TImportPicturesOptions();
    ~TImportPicturesOptions();
    void AddTask(std::unique_ptr<TImportPicturesTask> task);
    int TasksCount() const { return int(FTasks.size()); }
    TImportPicturesTask* GetTaskByIndex(int index) const { return FTasks.at(size_t(index)).get(); }
    // Copies of the roots; setting one drops the one before.
    void SetSource(const Zarvik::TPathItem* item);
    void SetDestination(const Zarvik::TPathItem* item);
    Zarvik::TPathItem* Source() const { return FSource.get(); }
    Zarvik::TPathItem* Destination() const { return FDestination.get(); }

    bool OnlyImages = false;      // only files of the supported picture kinds
    bool DeleteFiles = false;     // move: sources go once all copies are done
    bool AddToCollection = false; // the new files are queued for the collection
    QString Pattern;              // the folder pattern of files found in source folders
    std::shared_ptr<IDBContext> Context;

private:
    std::vector<std::unique_ptr<TImportPicturesTask>> FTasks;
    std::unique_ptr<Zarvik::TPathItem> FSource;
    std::unique_ptr<Zarvik::TPathItem> FDestination;
};

class TThreadImportPictures : public TDBThread {
public:
    // Takes the job and runs it; the pointer is good only while the thread registry lists the thread.
    static TThreadImportPictures* Start(std::unique_ptr<TImportPicturesOptions> options);
    explicit TThreadImportPictures(std::unique_ptr<TImportPicturesOptions> options);
    // Releases the progress window still held (GUI thread).
    ~TThreadImportPictures() override;
    QString GetThreadID() const override { return QStringLiteral("ImportPictures"); }

protected:
    void Execute() override;

private:
    struct TState;
    enum class TCopyResult;

    void Run();
    // Runs the call with the window on the GUI thread, waiting; nothing without a window.
    void WithWindow(const std::function<void(IMoveFilesProgress& window)>& call);
    void ReleaseProgress();
    bool PassesFilter(const QString& path);
    void AddWork(std::unique_ptr<TFileOperationTask> operation, qint64 size);
    void ExpandFolders(std::vector<std::unique_ptr<Zarvik::TPathItem>> folders);
    // A file already at its place from an earlier import (the same bytes under its name or one of the
    // name's numbered forms): the path of that copy, else "".
    QString ImportedBefore(const TFileOperationTask& operation);
    // Takes the files imported before out of the work; they count as copied.
    void SkipImportedBefore();
    // How many of the files were imported before and not copied again; "" when none was.
    QString ImportedBeforeText() const;
    // Says how many of the files were imported before and not copied again, when any were.
    void TellImportedBefore();
    // After a Cancel: how many of the files were copied, or deleted when the copies were all made.
    void TellStopped(bool whileCopying, int copied, int toCopy);
    // A Cancel pressed in the window stops the thread; on the GUI thread.
    void StopWhenCancelled(const IMoveFilesProgress& window);
    // False when the import was aborted.
    bool CopyAll();
    // The operation's attempts, after the `failures` already made, then the question; false when the
    // import is aborted.
    bool CopyWithRetries(const TFileOperationTask& operation, int failures);
    // Names the flushed copies in the order of the work and counts them, or tries them again; without
    // `wait` only those already flushed, waiting only while too many are in flight. Nothing is named
    // after a Cancel. False when the import is aborted.
    bool NameFlushedCopies(bool wait);
    // Takes the named copies whose folder entry is on the disk; one whose is not is uncounted and tried
    // again. False when the import is aborted.
    bool ReapSettledNames(bool wait);
    // Every copy on its way named and settled, those not yet named dropped after a Cancel; false when
    // the import is aborted.
    bool FinishPendingCommits();
    // Abort: waits for the steps on the side; copies not yet named go.
    void DropPendingCopies();
    // The unnamed file made ahead, when it was made in `folder`; the one made elsewhere goes.
    std::unique_ptr<TPlatformNewFile> TakeSpareFile(const QString& folder);
    // A helper thread copies the next operation of the work, when it is a file into a folder that is
    // there, while the worker copies the one in progress itself.
    void StartCopyAhead();
    // The whole copy made on the side for the operation, not yet named; none when there is none or it
    // failed (the operation is then copied here).
    std::unique_ptr<TPlatformNewFile> TakeCopyAhead(const TFileOperationTask& operation,
                                                    const QString& folder, const QString& name);
    void DropCopyAhead();
    TCopyResult TryCopy(const TFileOperationTask& operation, QString& error);
    TCopyResult CopyFromFileSystem(const TFileOperationTask& operation, const QString& folder,
                                   const QString& name);
    TCopyResult CopyFromDevice(const TFileOperationTask& operation, const QString& folder,
                               const QString& name);
    // The checked folder and name of the copy, the folder made when `create`; raises when they leave
    // the destination root. False only when the folder is not there and not to be made.
    bool TargetOf(const TFileOperationTask& operation, QString& folder, QString& name, bool create = true);
    // The position within the file in progress; false when the thread was told to stop.
    bool FileProgress(qint64 position, bool post);
    void FileDone(qint64 size);
    void DeleteSources();
    void QueueForCollection();
    void OpenDestination();

    std::unique_ptr<TState> F;
};

// Tests: the store new files are queued in (one without its thread); nullptr brings back the
// process's.
void SetImportUpdaterStorage(TUpdaterStorage* storage);
