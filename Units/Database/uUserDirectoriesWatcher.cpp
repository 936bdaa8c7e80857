#include "uUserDirectoriesWatcher.h"

#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uFileUtils.h"
#include "uLockFiles.h"
#include "uManagerObjects.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uRecordFiles.h"
#include "uSettings.h"
#include "uSyncFiles.h"
#include "uUpdaterStorage.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString UpdaterSection = QStringLiteral("Updater");
// How often a synchronised folder that is not there is looked for.
constexpr int AbsentFolderPollMs = 2000;

// Suppressions and folder records name a folder with or without its closing "/".
QString FolderKey(const QString& path) {
    QString key = path;
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// A dot name is hidden: the folder scan passes such files over, so the watcher does too.
bool IsHiddenName(const QString& path) {
    return path.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.'));
}

} // namespace

TUserDirectoriesWatcher::TUserDirectoriesWatcher(std::shared_ptr<IDBContext> context, TUpdaterStorage* store)
    : FWatchID(GetGUID()), FContext(std::move(context)), FStore(store),
      FScans(std::make_shared<TFolderScans>()) {
    GOM().AddObj(this);
}

TUserDirectoriesWatcher::~TUserDirectoriesWatcher() {
    StopWatch();
    GOM().RemoveObj(this);
}

const TGUID& TUserDirectoriesWatcher::ClassID() {
    static const TGUID id = StringToGUID(QStringLiteral("{ED4EF3E3-43A6-4D86-A40D-52AA1DFAD299}"));
    return id;
}

TUpdaterStorage& TUserDirectoriesWatcher::Store() const {
    return FStore ? *FStore : GetUpdaterStorage();
}

void TUserDirectoriesWatcher::Execute() {
    StopWatch();
    StartWatch();
    TDatabaseDirectoriesUpdater::Create(FContext, QString(), FStore);
}

void TUserDirectoriesWatcher::StartWatch() {
    FWatchID = GetGUID();
    FAbsent.clear();
    if (!FContext)
        return;
    TDatabaseDirectoryList folders;
    ReadDatabaseSyncDirectories(folders, FContext->FileName());
    for (const auto& folder : folders) {
        // A watch cannot be set on a folder that is not there; it is set once the folder is back.
        if (!DirectoryExistsSafe(folder->Path)) {
            WaitForFolder(FolderKey(folder->Path));
            continue;
        }
        for (const int mode : {2, 1}) {
            auto watch = std::make_unique<TWachDirectoryClass>();
            watch->Start(folder->Path, this, this, FWatchID, true, mode);
            FWatchers.push_back(std::move(watch));
        }
    }
}

void TUserDirectoriesWatcher::StopWatch() {
    for (const auto& watch : FWatchers)
        watch->StopWatch();
    FWatchers.clear();
    FAbsent.clear();
    if (FAbsentTimer)
        FAbsentTimer->stop();
}

void TUserDirectoriesWatcher::Restart() {
    StopWatch();
    StartWatch();
}

void TUserDirectoriesWatcher::SuppressEvents(const QString& path, int action) {
    const QString key = FolderKey(path);
    const bool listed = std::any_of(FSuppress.begin(), FSuppress.end(), [&](const TSuppressInfo& info) {
        return info.Path == key && info.Action == action;
    });
    if (!listed)
        FSuppress.push_back({key, action});
}

void TUserDirectoriesWatcher::ResumeEvents(const QString& path) {
    const QString key = FolderKey(path);
    const auto it = std::find_if(FSuppress.begin(), FSuppress.end(),
                                 [&](const TSuppressInfo& info) { return info.Path == key; });
    if (it != FSuppress.end())
        FSuppress.erase(it);
}

void TUserDirectoriesWatcher::FolderChanged(const TInfoCallback& change) {
    const QString key = FolderKey(change.NewName);
    const auto it = std::find_if(FSuppress.begin(), FSuppress.end(), [&](const TSuppressInfo& info) {
        return info.Path == key && info.Action == change.Action;
    });
    if (it != FSuppress.end()) {
        FSuppress.erase(it);
        return;
    }
    if (change.Action == 2) {
        Store().AddTask(std::make_unique<TRemoveDirectoryTask>(FContext, key), UpdaterPriorityFirst);
    } else if (change.Action == 5) {
        MoveRenamedFolderRecords(FolderKey(change.OldName), key);
        ScanFolder(key);
    }
}

// A folder renamed inside the tree: the records below it (at any depth) take the new paths and keep
// their IDs, and with them what only an ID holds (face areas, the picture's place among copies of
// it). The scan that follows finds only what the records lacked.
void TUserDirectoriesWatcher::MoveRenamedFolderRecords(const QString& oldFolder, const QString& newFolder) {
    if (!FContext || oldFolder.isEmpty() || !PathInCollectionFolders(FContext->FileName(), oldFolder, true))
        return;
    // Quietly: no progress window for a change the user made elsewhere.
    TRecordProgressCallbacks progress;
    progress.SetPosition = [](QObject*, qint64) {};
    const TRecordEventCallback onEvent = [](QObject* owner, qint32 id, const TChangedFields& fields,
                                            const TEventValues& values) {
        CollectionEvents().DoIDEvent(owner, id, fields, values);
    };
    MoveFolderRecords(FContext, oldFolder, newFolder, progress, onEvent, nullptr);
}

bool TUserDirectoriesWatcher::MoveRenamedFileRecord(const QString& oldName, const QString& newName) {
    if (!FContext)
        return false;
    const qint32 id = FContext->MediaRepository()->FindIDByFileName(oldName);
    if (id <= 0)
        return false;
    const TRecordEventCallback onEvent = [oldName, newName](QObject* owner, qint32 recordID,
                                                            const TChangedFields& fields,
                                                            const TEventValues& values) {
        TEventValues named = values;
        named.FileName = oldName;
        named.NewName = newName;
        CollectionEvents().DoIDEvent(owner, recordID, fields, named);
    };
    return RenameFileAndRecord(FContext, oldName, newName, true, id, onEvent, nullptr);
}

void TUserDirectoriesWatcher::ScanFolder(const QString& folder) {
    const QString key = FolderKey(folder);
    if (FScans->Running.contains(key)) {
        FScans->Again.insert(key);
        return;
    }
    if (!FContext || !PathInCollectionFolders(FContext->FileName(), key, true))
        return;
    FScans->Running.insert(key);
    const std::weak_ptr<TFolderScans> scans = FScans;
    TDatabaseDirectoriesUpdater::Create(FContext, key, FStore, [this, scans, key](const TSyncRunSummary&) {
        // The scans' state lives exactly as long as this watcher, and both on the GUI thread.
        const auto state = scans.lock();
        if (!state)
            return;
        state->Running.remove(key);
        if (state->Again.remove(key))
            ScanFolder(key);
    });
}

void TUserDirectoriesWatcher::DirectoryChanged(TWachDirectoryClass*, const TGUID& watchID, int mode,
                                               const TInfoCallBackDirectoryChangedArray& changes) {
    // A batch of a watch from before the last start.
    if (watchID != FWatchID)
        return;
    const bool addRawFiles = AppSettings().ReadBool(UpdaterSection, QStringLiteral("AddRawFiles"), false);
    const QString skipExtensions =
        AppSettings().ReadString(UpdaterSection, QStringLiteral("SkipExtensions")).toLower();
    const auto passes = [&](const QString& name) {
        return !name.isEmpty() && !IsHiddenName(name) && IsGraphicFile(name) &&
               CanAddFile(name, addRawFiles, skipExtensions);
    };
    TLockFiles& locks = TLockFiles::Instance();
    for (const TInfoCallback& change : changes) {
        // The kernel's queue overflowed: what happened in the watched tree since is unknown.
        if (change.Action == 0) {
            ScanFolder(change.NewName);
            continue;
        }
        // The folder watch reports folders only, whatever their names look like.
        if (mode == 1) {
            FolderChanged(change);
            continue;
        }
        const bool locked = locks.IsFileLocked(change.NewName) ||
                            (!change.OldName.isEmpty() && locks.IsFileLocked(change.OldName));
        if (!passes(change.NewName)) {
            // Renamed away from a picture name: the record's file is gone.
            if (change.Action == 5 && passes(change.OldName))
                Store().AddTask(std::make_unique<TRemoveTask>(FContext, change.OldName),
                                UpdaterPriorityFirst);
            continue;
        }
        switch (change.Action) {
        case 5:
            // Renamed over a recorded picture, as editors save through a temporary file: that record
            // takes the new content; the file renamed away is gone from its old name.
            if (FContext && FContext->MediaRepository()->FindIDByFileName(change.NewName) > 0) {
                if (!locked)
                    Store().AddTask(std::make_unique<TUpdateTask>(FContext, change.NewName, 0),
                                    UpdaterPriorityFirst);
                if (passes(change.OldName))
                    Store().AddTask(std::make_unique<TRemoveTask>(FContext, change.OldName),
                                    UpdaterPriorityFirst);
                break;
            }
            // A recorded picture renamed: its record follows under the same ID, whatever other file
            // holds the same picture.
            if (passes(change.OldName) && MoveRenamedFileRecord(change.OldName, change.NewName))
                break;
            // Otherwise the add rules move the record of a renamed picture.
            [[fallthrough]];
        case 1:
            if (!locked)
                Store().AddTask(std::make_unique<TAddTask>(FContext, change.NewName), UpdaterPriorityFirst);
            break;
        case 2:
            Store().AddTask(std::make_unique<TRemoveTask>(FContext, change.NewName), UpdaterPriorityFirst);
            break;
        case 3:
            // Every new file ends with a write: its queued add task covers it.
            if (!locked && !Store().HasFileInQueue(change.NewName))
                Store().AddTask(std::make_unique<TUpdateTask>(FContext, change.NewName, 0),
                                UpdaterPriorityFirst);
            break;
        default:
            break;
        }
    }
}

void TUserDirectoriesWatcher::TerminateWatcher(TWachDirectoryClass*, const TGUID& watchID,
                                               const QString& folder) {
    // The watched folder itself went (moved away, deleted, unmounted). The next full synchronisation
    // marks its records; meanwhile it is looked for, as it may come back.
    if (watchID != FWatchID)
        return;
    WaitForFolder(FolderKey(folder));
}

void TUserDirectoriesWatcher::WaitForFolder(const QString& folder) {
    FAbsent.insert(folder);
    if (!FAbsentTimer) {
        FAbsentTimer = std::make_unique<QTimer>();
        FAbsentTimer->setInterval(AbsentFolderPollMs);
        QObject::connect(FAbsentTimer.get(), &QTimer::timeout, [this] { LookForAbsentFolders(); });
    }
    if (!FAbsentTimer->isActive())
        FAbsentTimer->start();
}

void TUserDirectoriesWatcher::LookForAbsentFolders() {
    const bool back = std::any_of(FAbsent.cbegin(), FAbsent.cend(),
                                  [](const QString& folder) { return DirectoryExistsSafe(folder); });
    if (!back)
        return;
    // Watched anew as a whole (the folder may hold or lie in another one); the run finds what changed
    // while it was away and takes its pictures back.
    FAbsent.clear();
    FAbsentTimer->stop();
    Restart();
    TDatabaseDirectoriesUpdater::Create(FContext, QString(), FStore);
}
