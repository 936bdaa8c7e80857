#include "uCopyFilesThread.h"

#include "uActionProgress.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uRecordFiles.h"

namespace {

// The watcher's action "removed" (its Attr), which the suppression swallows.
constexpr qint32 WatchActionRemoved = 2;

QString NameOf(const QString& path) {
    return WithoutTrailingSlash(path).section(u'/', -1);
}

} // namespace

TWindowsCopyFilesThread::TWindowsCopyFilesThread(std::shared_ptr<IDBContext> context,
                                                 std::shared_ptr<IFileOperationUI> ui, const QStringList& files,
                                                 const QString& destination, bool move, bool renameOnCollision,
                                                 QObject* window, TDoneCallback onDone)
    // No owner: a window closing mid-move must not stop the records following their files.
    : TDBThread(nullptr), FContext(std::move(context)), FUI(std::move(ui)), FFiles(files),
      FDestination(destination), FMove(move), FRenameOnCollision(renameOnCollision),
      FWindow(window), FHasWindow(window != nullptr), FOnDone(std::move(onDone)) {}

TWindowsCopyFilesThread::~TWindowsCopyFilesThread() = default;

QString TWindowsCopyFilesThread::TargetOf(const QString& entry) const {
    return WithoutTrailingSlash(FDestination) + u'/' + NameOf(entry);
}

void TWindowsCopyFilesThread::Execute() {
    try {
        for (const QString& entry : std::as_const(FFiles)) {
            TEntryBefore before;
            before.Source = PlatformEntryInfo(entry);
            before.TargetTaken = PlatformEntryInfo(TargetOf(entry)).Kind != TPlatformEntryKind::None;
            FBefore.push_back(before);
        }
        RaiseWatchEvents(cfWatchSuppress);
        FResult = CopyFilesShell(FUI, FFiles, FDestination, FRenameOnCollision, FMove);
        if (FResult == TFileOperationResult::Done && FHasWindow && FMove)
            UpdateRecordsAfterMove();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // A copy leaves no removal record, and a move on one file system a rename pair: the suppressions
    // go in every case, or they would swallow a later real deletion of those paths.
    try {
        RaiseWatchEvents(cfWatchResume);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    DoClose();
    // Dropped here: a window the interface shows goes now, not when the thread object is freed.
    FUI.reset();
    if (FOnDone)
        SynchronizeEx([this] { FOnDone(this); });
}

void TWindowsCopyFilesThread::RaiseWatchEvents(TChangedField field) {
    for (const QString& entry : std::as_const(FFiles)) {
        TEventValues values;
        values.FileName = entry;
        values.Attr = WatchActionRemoved;
        SynchronizeEx([&] { CollectionEvents().DoIDEvent(FWindow.data(), 0, TChangedFields{field}, values); });
    }
}

// Moved, and to the place the records would take: the source is gone and its name in the
// destination was free, or holds the very entry the source was (a replacement on one file system),
// or is a folder the source was merged into.
bool TWindowsCopyFilesThread::EntryMoved(int index) const {
    const QString& entry = FFiles[index];
    if (PlatformEntryInfo(entry).Kind != TPlatformEntryKind::None)
        return false;
    const TEntryBefore& before = FBefore[index];
    if (!before.TargetTaken)
        return true;
    const TPlatformEntry target = PlatformEntryInfo(TargetOf(entry));
    if (before.Source.Kind == TPlatformEntryKind::Directory)
        return !FRenameOnCollision && target.Kind == TPlatformEntryKind::Directory;
    return target.Device == before.Source.Device && target.Inode == before.Source.Inode;
}

void TWindowsCopyFilesThread::UpdateRecordsAfterMove() {
    const TRecordEventCallback onEvent = [this](QObject*, qint32 id, const TChangedFields& fields,
                                                const TEventValues& values) { DoEvent(id, fields, values); };
    TRecordProgressCallbacks progress;
    progress.SetMaximum = [this](QObject*, qint64 maximum) { DoSetMaximum(maximum); };
    progress.Show = [this](QObject*) { DoShow(); };
    progress.SetPosition = [this](QObject*, qint64 position) { DoSetPosition(position); };
    progress.Close = [this](QObject*) { DoClose(); };
    for (int i = 0; i < FFiles.size(); ++i) {
        if (!EntryMoved(i))
            continue;
        const QString& entry = FFiles[i];
        const QString target = TargetOf(entry);
        if (DirectoryExistsSafe(target)) {
            MoveFolderRecords(FContext, entry, target, progress, onEvent, nullptr);
        } else if (FileExistsSafe(target)) {
            const qint32 id = FContext->MediaRepository()->FindIDByFileName(entry);
            RenameFileAndRecord(FContext, entry, target, true, id, onEvent, nullptr);
        }
    }
}

void TWindowsCopyFilesThread::DoEvent(qint32 id, const TChangedFields& fields, const TEventValues& values) {
    FEventID = id;
    FEventFields = fields;
    FEventValues = values;
    SynchronizeEx([this] { CollectionEvents().DoIDEvent(FWindow.data(), FEventID, FEventFields, FEventValues); });
}

void TWindowsCopyFilesThread::DoSetMaximum(qint64 maximum) {
    FProgressValue = maximum;
    SynchronizeEx([this] {
        FProgress = CreateActionProgress(false);
        if (!FProgress)
            return;
        FProgress->SetOneOperation(true);
        FProgress->SetOperationCount(1);
        FProgress->SetOperationPosition(1);
        FProgress->SetMaxPosCurrentOperation(FProgressValue);
    });
}

void TWindowsCopyFilesThread::DoShow() {
    SynchronizeEx([this] {
        if (FProgress)
            FProgress->DoFormShow();
    });
}

void TWindowsCopyFilesThread::DoSetPosition(qint64 position) {
    FProgressValue = position;
    SynchronizeEx([this] {
        if (FProgress)
            FProgress->SetXPosition(FProgressValue);
    });
}

void TWindowsCopyFilesThread::DoClose() {
    SynchronizeEx([this] {
        if (!FProgress)
            return;
        FProgress->Release();
        FProgress.reset();
    });
}

void CopyFilesUpdatingCollection(const std::shared_ptr<IDBContext>& context,
                                 const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                 QObject* window, bool renameOnCollision, bool move, const QString& destination) {
    StartFreeOnTerminate(CreateSuspendedThread<TWindowsCopyFilesThread>(context, ui, files, destination, move,
                                                                        renameOnCollision, window));
}
