#include "uDatabaseDirectoriesUpdater.h"

#include "uCollectionColumns.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBRegistry.h"
#include "uDatabaseDirectories.h"
#include "uDiscMapping.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uMessageBoxService.h"
#include "uPlatformFiles.h"
#include "uRecordUpdate.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSettingsRepository.h"
#include "uStoredFileNames.h"
#include "uSyncFiles.h"
#include "uThreadBridge.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

using namespace ImageTableColumns;

namespace {

const QString StatusScope = QStringLiteral("System");
const QString UpdatingItemsStatus = QStringLiteral("Updating collection items");
const QString DeletedItemsStatus = QStringLiteral("Searching for deleted items");
const QString MissedItemsStatus = QStringLiteral("Searching for missed items");
const QString ScanningStatus = QStringLiteral("Scaning items on hard drive ({0})");
const QString ErrorCaption = QStringLiteral("Error");

const QString UpdaterSection = QStringLiteral("Updater");
const QString SkipExtensionsName = QStringLiteral("SkipExtensions");
const QString AddRawFilesName = QStringLiteral("AddRawFiles");
const QString CheckForDeletedItemsName = QStringLiteral("CheckForDeletedItems");
const QString DeletedCheckPositionName = QStringLiteral("DeletedCheckPosition");

const QString FolderRecordsSQL =
    QStringLiteral("SELECT ID, FileSize, FFileName, Attr FROM $DB$ WHERE FolderCRC = :FolderCRC");
const QString LiveRecordNamesSQL = QStringLiteral("SELECT FFileName FROM $DB$ WHERE Attr <> 1 AND Attr <> 4");
const QString FolderCrcParameter = QStringLiteral("FolderCRC");
// The records below a folder but deleted ones; the prefix is compared exactly.
const QString RecordsBelowSQL = QStringLiteral("SELECT ID, FFileName, Attr FROM $DB$ WHERE Attr <> 4 AND "
                                               "substr(FFileName, 1, length(:Prefix)) = :Prefix");
const QString PrefixParameter = QStringLiteral("Prefix");
const QString AbsentFolderCaption = QStringLiteral("Warning");
const QString AbsentFolderText =
    QStringLiteral("The synchronised folder \"{0}\" is not there (a disk that is not connected, or a folder "
                   "renamed or moved away). Its pictures stay in the collection as missing and are shown "
                   "again once the folder is back.");

constexpr int OutdatedBatchSize = 50;
constexpr int DeletedBatchSize = 100;
constexpr int MissedBatchSize = 500;
constexpr double OutdatedAfterDays = 336.0 / 24.0;
constexpr double PurgeAfterDays = 1.0;
constexpr double MissedCheckEveryDays = 7.0;

constexpr qint32 AttrNormal = 0;
constexpr qint32 AttrMissing = 1;
constexpr qint32 AttrDeleted = 4;

// The newest run's number; a run whose own number differs stops.
std::atomic<quint64> CurrentRun{0};
std::atomic<int> RunningRuns{0};
// The newest run that has not ended yet, 0 when it has. A recheck waits only for the current run: one
// cancelled (a reset usually comes right before the recheck) still counts among the running runs until
// its step ends, and would otherwise swallow the recheck.
std::atomic<quint64> LiveRun{0};

void RunEnded(quint64 run) {
    quint64 expected = run;
    LiveRun.compare_exchange_strong(expected, 0);
}

bool CurrentRunLive() {
    const quint64 live = LiveRun.load();
    return live != 0 && live == CurrentRun.load();
}

// The synchronised folders found absent and already told of, per collection ("file|folder"); one is
// told of again once it was seen back.
std::mutex AbsentLock;
QSet<QString> AbsentTold;

// True the first time the absent folder is met since it was last there.
bool FirstAbsence(const QString& collectionFile, const QString& folder) {
    std::lock_guard guard(AbsentLock);
    const QString key = collectionFile + u'|' + folder;
    if (AbsentTold.contains(key))
        return false;
    AbsentTold.insert(key);
    return true;
}

void FolderPresent(const QString& collectionFile, const QString& folder) {
    std::lock_guard guard(AbsentLock);
    AbsentTold.remove(collectionFile + u'|' + folder);
}

// Says so on the GUI thread without holding the run up until the user answers.
void TellFolderAbsent(const QString& folder) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [folder] {
            if (ApplicationClosing())
                return;
            TMessageBoxRequest request;
            request.Content = FormatEx(TranslateText(AbsentFolderText, StatusScope), {folder});
            request.Title = TranslateText(AbsentFolderCaption, StatusScope);
            request.Icon = TD_ICON_WARNING;
            request.Buttons = TD_BUTTON_OK;
            AskMessageBox(request);
        },
        Qt::QueuedConnection);
}

// The values a run keeps under the collection's own settings key.
class TCollectionSyncSettings {
public:
    explicit TCollectionSyncSettings(const QString& collectionFile)
        : FKey(GetCollectionRegKey(collectionFile)) {}
    TDateTime LastMissedCheck() { return Open(true).ReadDateTime(CheckForDeletedItemsName, 0); }
    void SetLastMissedCheck(TDateTime value) { Open(false).WriteDateTime(CheckForDeletedItemsName, value); }
    qint32 MissedCheckPosition() {
        TBDRegistry registry = Open(true);
        return registry.ValueExists(DeletedCheckPositionName)
                   ? registry.ReadInteger(DeletedCheckPositionName, 0)
                   : 0;
    }
    void SetMissedCheckPosition(qint32 value) { Open(false).WriteInteger(DeletedCheckPositionName, value); }

private:
    TBDRegistry Open(bool readOnly) {
        TBDRegistry registry(RootCurrentUser, readOnly);
        registry.OpenKey(FKey, !readOnly);
        return registry;
    }
    QString FKey;
};

struct TFolderIdentity {
    quint64 Device;
    quint64 Inode;
    bool operator==(const TFolderIdentity&) const = default;
};
size_t qHash(const TFolderIdentity& id, size_t seed = 0) {
    return qHashMulti(seed, id.Device, id.Inode);
}

// True when the folder was not met before in this run.
bool InsertOnce(QSet<TFolderIdentity>& seen, const TFolderIdentity& id) {
    if (seen.contains(id))
        return false;
    seen.insert(id);
    return true;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool IsMarkedGone(qint32 attr) {
    return attr == AttrMissing || attr == AttrDeleted;
}

// Whether the stored name names a file right in the stored folder (which ends with "/").
bool IsDirectlyIn(const QString& storedName, const QString& storedFolder) {
    return storedName.size() > storedFolder.size() && storedName.startsWith(storedFolder) &&
           storedName.indexOf(u'/', storedFolder.size()) < 0;
}

} // namespace

struct TDatabaseDirectoriesUpdater::TState {
    std::shared_ptr<IDBContext> Context;
    QString Folder;
    TUpdaterStorage* Store;
    TSyncRunFinished Finished;
    quint64 Run = 0;
    QString SkipExtensions;
    bool AddRawFiles = false;
    bool Counted = false;
    TCollectionQuery Query;
    TSyncRunSummary Summary;
    // The synchronised folders that are there, each with its closing "/".
    QStringList Roots;
    // Every synchronised folder, stored form with its closing "/".
    QStringList AllRoots;
    // The real paths of Roots (no links), each with its closing "/"; made when first needed.
    QStringList RealRoots;
    // Whether a name with that lower-case extension is a candidate picture: one answer per run.
    QHash<QString, bool> Candidates;
};

TDatabaseDirectoriesUpdater::TDatabaseDirectoriesUpdater(std::shared_ptr<IDBContext> context,
                                                         const QString& folder, TUpdaterStorage* store,
                                                         TSyncRunFinished finished)
    : TDBThread(nullptr), FState(std::make_unique<TState>()) {
    FState->Context = std::move(context);
    FState->Folder = folder;
    FState->Store = store;
    FState->Finished = std::move(finished);
    FState->SkipExtensions = AppSettings().ReadString(UpdaterSection, SkipExtensionsName).toLower();
    FState->AddRawFiles = AppSettings().ReadBool(UpdaterSection, AddRawFilesName, false);
    FState->Summary.Full = folder.isEmpty();
    // Counted from here, not from the body's start, so that a recheck right after this start does
    // not start a second run.
    FState->Run = ++CurrentRun;
    LiveRun.store(FState->Run);
    ++RunningRuns;
    FState->Counted = true;
}

TDatabaseDirectoriesUpdater::~TDatabaseDirectoriesUpdater() {
    if (FState->Counted) {
        --RunningRuns;
        RunEnded(FState->Run);
    }
}

void TDatabaseDirectoriesUpdater::Create(std::shared_ptr<IDBContext> context, const QString& folder,
                                         TUpdaterStorage* store, TSyncRunFinished finished) {
    if (!context)
        return;
    StartFreeOnTerminate(TThreadPtr<TDatabaseDirectoriesUpdater>(
        new TDatabaseDirectoriesUpdater(std::move(context), folder, store, std::move(finished))));
}

bool TDatabaseDirectoriesUpdater::IsActive() const {
    return FState->Run == CurrentRun.load() && !Terminated();
}

void TDatabaseDirectoriesUpdater::Execute() {
    setPriority(QThread::LowPriority);
    try {
        Run();
    } catch (const std::exception& e) {
        EventLogException(e);
        TMessageBoxRequest request;
        request.Content = ExceptionMessage(e);
        request.Title = Translate(ErrorCaption);
        request.Icon = TD_ICON_ERROR;
        request.Buttons = TD_BUTTON_OK;
        AskMessageBox(request);
    }
    FState->Query.reset();
    FState->Summary.Completed = FState->Summary.Completed && IsActive();
    --RunningRuns;
    RunEnded(FState->Run);
    FState->Counted = false;
    if (FState->Finished) {
        const TSyncRunSummary summary = FState->Summary;
        RunInMainThread([this, summary] { FState->Finished(summary); });
    }
}

void TDatabaseDirectoriesUpdater::Report(const QString& status, const QString& argument) {
    FState->Store->NotifyTask(FormatEx(TranslateText(status, StatusScope), {argument}));
}

void TDatabaseDirectoriesUpdater::Run() {
    const bool full = FState->Summary.Full;
    if (!FState->Store)
        FState->Store = &GetUpdaterStorage();
    FState->Query = FState->Context->NewQuery(cmRead);

    if (full) {
        do {
            Report(UpdatingItemsStatus);
        } while (UpdateOutdatedItems());
        if (ApplicationClosing() || !IsActive())
            return;
        do {
            Report(DeletedItemsStatus);
        } while (PurgeDeletedItems());
        if (ApplicationClosing() || !IsActive())
            return;
    }
    // The date stands for a completed check: a single-folder run, which skips the pass, leaves it.
    TCollectionSyncSettings settings(FState->Context->FileName());
    if (full && Now() - settings.LastMissedCheck() > MissedCheckEveryDays) {
        do {
            Report(MissedItemsStatus);
        } while (CheckMissedItems());
        if (!ApplicationClosing() && IsActive())
            settings.SetLastMissedCheck(Now());
    }
    Scan();
}

void TDatabaseDirectoriesUpdater::Scan() {
    const bool full = FState->Summary.Full;
    TUpdaterStorage& store = *FState->Store;
    std::deque<QString> queue;
    TFolderSizeCache cache;
    TFolderNamesCache names;
    QString cacheFile;
    const QString collectionFile = FState->Context->FileName();
    QStringList absent;
    {
        // A synchronised folder that is not there (a disk not connected, a folder renamed away) says
        // nothing about its pictures: it is not walked, and its records wait as missing. One inside
        // another synchronised folder that is there was deleted or moved like any folder in it.
        TDatabaseDirectoryList folders;
        ReadDatabaseSyncDirectories(folders, collectionFile);
        for (const auto& folder : folders) {
            FState->AllRoots.append(ToStoredFileName(WithSlash(folder->Path)));
            if (DirectoryExistsSafe(folder->Path)) {
                FState->Roots.append(WithSlash(folder->Path));
                FolderPresent(collectionFile, WithSlash(folder->Path));
            } else {
                absent.append(WithSlash(folder->Path));
            }
        }
        const auto inPresentRoot = [this](const QString& folder) {
            return std::any_of(FState->Roots.cbegin(), FState->Roots.cend(),
                               [&](const QString& root) { return folder.startsWith(root); });
        };
        if (full) {
            for (const QString& folder : std::as_const(absent))
                if (!inPresentRoot(folder))
                    KeepAbsentFolder(folder);
            ForgetRemovedFolders();
        } else if (!inPresentRoot(WithSlash(FState->Folder))) {
            FState->Summary.Completed = true;
            return;
        }
    }
    if (full) {
        cacheFile = GetFolderCacheFileName(collectionFile);
        LoadFolderCache(cacheFile, cache, &names);
        // The pictures kept as missing are compared again once their folder is back.
        for (auto it = cache.begin(); it != cache.end();)
            it = std::any_of(absent.cbegin(), absent.cend(),
                             [&](const QString& folder) { return it.key().startsWith(folder); })
                     ? cache.erase(it)
                     : std::next(it);
        for (const QString& root : std::as_const(FState->Roots))
            queue.push_back(root);
    } else {
        queue.push_back(FState->Folder);
    }
    const qsizetype roots = static_cast<qsizetype>(queue.size());
    qsizetype taken = 0;
    QSet<TFolderIdentity> seen;

    const auto isCandidate = [this](const QString& name) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
        auto known = FState->Candidates.constFind(extension);
        if (known == FState->Candidates.cend())
            known = FState->Candidates.insert(
                extension,
                IsGraphicFile(name) && CanAddFile(name, FState->AddRawFiles, FState->SkipExtensions));
        return known.value();
    };

    QSet<QString> visited;
    bool stopped = false;
    while (!queue.empty()) {
        if (ApplicationClosing() || !IsActive()) {
            stopped = true;
            break;
        }
        QString folder = queue.front();
        queue.pop_front();
        // The synchronised folders themselves were not met in a listing: a nested one is walked
        // once, as part of the folder that holds it or on its own.
        if (taken++ < roots) {
            TPlatformFileInfo info;
            if (PlatformGetFileInfo(folder, info) && info.IsDirectory &&
                !InsertOnce(seen, TFolderIdentity{info.Device, info.Inode}))
                continue;
        }
        Report(ScanningStatus, folder);
        folder = WithSlash(folder);
        ++FState->Summary.Folders;
        visited.insert(folder);

        QStringList files;
        QList<qint64> sizes;
        qint64 total = 0;
        quint64 fingerprint = 0;
        PlatformListDirectory(
            folder,
            [&](const TPlatformListEntry& entry) {
                if (entry.Name.startsWith(u'.'))
                    return true;
                if (entry.Kind == TPlatformListEntryKind::Directory) {
                    // A link to a folder the synchronised folders hold anyway would give its pictures
                    // a second name, and a second record; they are recorded where they really are.
                    if (entry.IsLink && LinksIntoRoots(folder + entry.Name))
                        return true;
                    if (InsertOnce(seen, TFolderIdentity{entry.Device, entry.Inode}))
                        queue.push_back(folder + entry.Name);
                } else if (entry.Kind == TPlatformListEntryKind::File && isCandidate(entry.Name)) {
                    files.append(folder + entry.Name);
                    sizes.append(entry.Size);
                    total += entry.Size;
                    fingerprint = AddNameToFingerprint(fingerprint, entry.Name);
                }
                return true;
            },
            true);

        if (full) {
            const auto cached = cache.constFind(folder);
            const auto named = names.constFind(folder);
            if (cached != cache.cend() && cached.value() == total && named != names.cend() &&
                named.value() == fingerprint)
                continue;
            store.SkipErrorFiles(files, sizes);
        }
        TDatabaseTaskList updates;
        const bool toQueue = CompareWithCollection(folder, sizes, updates, files);
        // Stopped in the middle: neither queued nor taken as done, so the next run compares it.
        if (ApplicationClosing() || !IsActive()) {
            stopped = true;
            break;
        }
        if (toQueue) {
            TDatabaseTaskList adds;
            for (const QString& file : std::as_const(files))
                adds.push_back(std::make_unique<TAddTask>(FState->Context, file));
            FState->Summary.Queued += static_cast<int>(adds.size() + updates.size());
            store.AddTasks(std::move(adds), UpdaterPriorityFirst);
            store.AddTasks(std::move(updates), UpdaterPriorityFirst);
        } else {
            cache.insert(folder, total);
            names.insert(folder, fingerprint);
        }
    }
    FState->Summary.Completed = !stopped;
    if (full && !stopped)
        ForgetVanishedFolders(cache, visited);
    if (full && (IsActive() || ApplicationClosing()))
        SaveFolderCache(cacheFile, cache, &names);
}

bool TDatabaseDirectoriesUpdater::LinksIntoRoots(const QString& link) {
    if (FState->RealRoots.isEmpty())
        for (const QString& root : std::as_const(FState->Roots)) {
            const QString real = QFileInfo(root).canonicalFilePath();
            if (!real.isEmpty())
                FState->RealRoots.append(WithSlash(real));
        }
    const QString target = QFileInfo(link).canonicalFilePath();
    return !target.isEmpty() &&
           std::any_of(FState->RealRoots.cbegin(), FState->RealRoots.cend(),
                       [&](const QString& root) { return WithSlash(target).startsWith(root); });
}

std::vector<TDatabaseDirectoriesUpdater::TRecordBelow>
TDatabaseDirectoriesUpdater::RecordsBelow(const QString& storedPrefix) {
    std::vector<TRecordBelow> records;
    TSQLiteQuery& query = *FState->Query;
    SetSQL(query, RecordsBelowSQL);
    query.SetParamByName(PrefixParameter, storedPrefix);
    SetForwardOnly(query);
    OpenDataSet(query);
    TField& idField = query.FieldByName(IdColumn);
    TField& nameField = query.FieldByName(FileNameColumn);
    TField& attrField = query.FieldByName(AttrColumn);
    for (; !query.Eof(); query.Next())
        records.push_back({idField.AsInteger(), nameField.AsString(), attrField.AsInteger()});
    query.Close();
    return records;
}

void TDatabaseDirectoriesUpdater::KeepAbsentFolder(const QString& folder) {
    const QString collectionFile = FState->Context->FileName();
    try {
        const std::vector<TRecordBelow> records = RecordsBelow(ToStoredFileName(folder));
        const auto repository = FState->Context->MediaRepository();
        for (const TRecordBelow& record : records) {
            if (ApplicationClosing() || !IsActive())
                return;
            if (record.Attr != AttrMissing)
                repository->UpdateAttr(record.ID, AttrMissing);
        }
        // Said once while it stays away, and only when it held pictures of the collection.
        if (!records.empty() && FirstAbsence(collectionFile, folder))
            TellFolderAbsent(folder.chopped(1));
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Pictures of a folder taken off the synchronised list leave the collection as deleted ones do,
// but for those another synchronised folder holds.
void TDatabaseDirectoriesUpdater::ForgetRemovedFolders() {
    const QString collectionFile = FState->Context->FileName();
    const QStringList removed = ReadRemovedSyncDirectories(collectionFile);
    if (removed.isEmpty())
        return;
    try {
        QList<qint32> ids;
        for (const QString& folder : removed)
            for (const TRecordBelow& record : RecordsBelow(ToStoredFileName(WithSlash(folder))))
                if (std::none_of(FState->AllRoots.cbegin(), FState->AllRoots.cend(),
                                 [&](const QString& root) { return record.StoredName.startsWith(root); }))
                    ids.append(record.ID);
        FState->Context->MediaRepository()->MarkDeletedList(ids);
        ForgetRemovedSyncDirectories(collectionFile, removed);
    } catch (const std::exception& e) {
        // The next run tries again.
        EventLogException(e);
    }
}

// A folder that holds live records and is gone now was deleted or moved away while nobody watched:
// its records go as a watched folder's do. One moved inside the tree was met under its new name and
// its pictures took their records over there.
void TDatabaseDirectoriesUpdater::ForgetVanishedFolders(TFolderSizeCache& cache,
                                                        const QSet<QString>& visited) {
    // Only below a synchronised folder that is there: a drive not mounted takes nothing with it.
    const auto vanished = [&](const QString& folder) {
        return !visited.contains(folder) &&
               std::any_of(
                   FState->Roots.cbegin(), FState->Roots.cend(),
                   [&](const QString& root) { return folder.startsWith(root) && visited.contains(root); }) &&
               !DirectoryExistsSafe(folder);
    };
    QSet<QString> folders;
    TSQLiteQuery& query = *FState->Query;
    try {
        SetSQL(query, LiveRecordNamesSQL);
        SetForwardOnly(query);
        OpenDataSet(query);
        TField& nameField = query.FieldByName(FileNameColumn);
        for (; !query.Eof(); query.Next()) {
            const QString name = FromStoredFileName(nameField.AsString());
            folders.insert(name.left(name.lastIndexOf(u'/') + 1));
        }
        query.Close();
    } catch (const std::exception& e) {
        // The next start looks again.
        EventLogException(e);
        return;
    }
    TDatabaseTaskList removals;
    for (const QString& folder : std::as_const(folders))
        if (!folder.isEmpty() && vanished(folder))
            removals.push_back(std::make_unique<TRemoveDirectoryTask>(FState->Context, folder));
    for (auto it = cache.begin(); it != cache.end();)
        it = vanished(it.key()) ? cache.erase(it) : std::next(it);
    FState->Summary.Queued += static_cast<int>(removals.size());
    FState->Store->AddTasks(std::move(removals), UpdaterPriorityFirst);
}

bool TDatabaseDirectoriesUpdater::CompareWithCollection(const QString& folder, QList<qint64>& sizes,
                                                        TDatabaseTaskList& updateTasks, QStringList& files) {
    // A folder left without pictures is compared too: its records may stand for files deleted since.
    ++FState->Summary.Compared;
    TSQLiteQuery& query = *FState->Query;
    try {
        SetSQL(query, FolderRecordsSQL);
        query.SetParamByName(FolderCrcParameter, FolderPathCRC(folder, false));
        SetForwardOnly(query);
        OpenDataSet(query);
    } catch (const std::exception& e) {
        // Then every file is queued; adding finds the records it already has.
        EventLogException(e);
        return true;
    }
    // Stored names compare exactly: the checksum only narrows the select to folders of that text in
    // any letter case.
    QHash<QString, qsizetype> byStoredName;
    byStoredName.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        byStoredName.insert(ToStoredFileName(files[i]), i);
    std::vector<bool> recorded(static_cast<size_t>(files.size()), false);
    TField& idField = query.FieldByName(IdColumn);
    TField& sizeField = query.FieldByName(FileSizeColumn);
    TField& nameField = query.FieldByName(FileNameColumn);
    TField& attrField = query.FieldByName(AttrColumn);
    const QString storedFolder = ToStoredFileName(folder);
    QStringList gone;
    for (; !query.Eof(); query.Next()) {
        const QString storedName = nameField.AsString();
        const bool markedGone = IsMarkedGone(attrField.AsInteger());
        const auto found = byStoredName.constFind(storedName);
        if (found == byStoredName.cend()) {
            // A file of this very folder (the checksum also selects other letter cases of its name)
            // that went while nobody watched. Files the scan passes over (hidden ones, those on the
            // error list) are still there and stay. One only taken for missing (a restored copy's, or
            // the missed pass's) is gone from a folder that is there: deleted.
            if (attrField.AsInteger() != AttrDeleted && IsDirectlyIn(storedName, storedFolder) &&
                !FileExistsSafe(FromStoredFileName(storedName)))
                gone.append(FromStoredFileName(storedName));
            continue;
        }
        if (recorded[static_cast<size_t>(found.value())])
            continue;
        const qsizetype index = found.value();
        recorded[static_cast<size_t>(index)] = true;
        // A record taken for gone while its file is there, or one whose file changed.
        if (markedGone || sizeField.AsInt64() != sizes[index])
            updateTasks.push_back(
                std::make_unique<TUpdateTask>(FState->Context, files[index], idField.AsInteger()));
    }
    query.Close();
    for (const QString& file : std::as_const(gone))
        updateTasks.push_back(std::make_unique<TRemoveTask>(FState->Context, file));

    QStringList left;
    QList<qint64> leftSizes;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (recorded[static_cast<size_t>(i)])
            continue;
        left.append(files[i]);
        leftSizes.append(sizes[i]);
    }
    files = std::move(left);
    sizes = std::move(leftSizes);
    return !files.isEmpty() || !updateTasks.empty();
}

bool TDatabaseDirectoriesUpdater::UpdateOutdatedItems() {
    const std::unique_ptr<TSettings> settings = FState->Context->SettingsRepository()->Get();
    std::vector<std::unique_ptr<TMediaItem>> items;
    {
        const auto select = FState->Context->NewSelectCommand(ImageTable);
        select->AddValue(std::make_unique<TAllParameter>());
        select->AddCondition(
            std::make_unique<TIntegerParameter>(PreviewSizeColumn, settings->ThumbnailSize, sqlNotEqual));
        select->AddCondition(std::make_unique<TIntegerParameter>(AttrColumn, AttrDeleted, sqlNotEqual));
        select->AddCondition(
            std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now() - OutdatedAfterDays, sqlLess));
        select->OrderBy(DateUpdatedColumn);
        select->OrderByDesc(DateColumn);
        select->TopRecords = OutdatedBatchSize;
        select->Execute();
        for (TSQLiteQuery& rows = select->DataSet(); !rows.Eof(); rows.Next())
            items.push_back(TMediaItem::CreateFromDataSet(rows));
    }
    // A record counts as handled once it is refreshed or stamped; one that can be neither would
    // come back in every batch, so a batch without any ends the pass.
    bool handled = false;
    for (const auto& item : items) {
        if (ApplicationClosing() || !IsActive())
            return false;
        bool done = false;
        try {
            done = UpdateImageRecordEx(FState->Context, nullptr, *item, settings.get());
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        if (!done) {
            try {
                MarkRecordUpdated(FState->Context, item->ID);
                done = true;
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        handled = handled || done;
    }
    return handled && !ApplicationClosing() && IsActive();
}

bool TDatabaseDirectoriesUpdater::PurgeDeletedItems() {
    QList<qint32> ids;
    {
        const auto select = FState->Context->NewSelectCommand(ImageTable);
        select->AddValue(std::make_unique<TCustomFieldParameter>(IdColumn));
        select->AddValue(std::make_unique<TCustomFieldParameter>(AttrColumn));
        select->AddCondition(std::make_unique<TIntegerParameter>(AttrColumn, AttrDeleted));
        select->AddCondition(
            std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now() - PurgeAfterDays, sqlLess));
        select->OrderBy(IdColumn);
        select->TopRecords = DeletedBatchSize;
        select->Execute();
        for (TSQLiteQuery& rows = select->DataSet(); !rows.Eof(); rows.Next()) {
            if (ApplicationClosing() || !IsActive())
                return false;
            ids.append(rows.FieldByName(IdColumn).AsInteger());
        }
    }
    if (ids.isEmpty())
        return false;
    FState->Context->MediaRepository()->MarkDeletedList(ids);
    return true;
}

bool TDatabaseDirectoriesUpdater::CheckMissedItems() {
    TCollectionSyncSettings settings(FState->Context->FileName());
    struct TRow {
        qint32 ID;
        QString StoredName;
        qint32 Attr;
    };
    std::vector<TRow> rows;
    {
        const auto select = FState->Context->NewSelectCommand(ImageTable);
        select->AddValue(std::make_unique<TCustomFieldParameter>(IdColumn));
        select->AddValue(std::make_unique<TCustomFieldParameter>(FileNameColumn));
        select->AddValue(std::make_unique<TCustomFieldParameter>(AttrColumn));
        select->AddCondition(
            std::make_unique<TIntegerParameter>(IdColumn, settings.MissedCheckPosition(), sqlGreater));
        select->OrderBy(IdColumn);
        select->TopRecords = MissedBatchSize;
        select->Execute();
        for (TSQLiteQuery& data = select->DataSet(); !data.Eof(); data.Next())
            rows.push_back({data.FieldByName(IdColumn).AsInteger(),
                            data.FieldByName(FileNameColumn).AsString(),
                            data.FieldByName(AttrColumn).AsInteger()});
    }
    const auto repository = FState->Context->MediaRepository();
    for (const TRow& row : rows) {
        if (ApplicationClosing() || !IsActive())
            return false;
        // A file on a mapped disc that is not in the drive is not missing.
        const bool present =
            !DiscMapping::IsStaticPath(row.StoredName) || FileExistsSafe(FromStoredFileName(row.StoredName));
        const bool markedGone = row.Attr == AttrMissing || row.Attr == AttrDeleted;
        if (present && markedGone)
            repository->UpdateAttr(row.ID, AttrNormal);
        else if (!present && !markedGone)
            repository->UpdateAttr(row.ID, AttrMissing);
    }
    // An empty batch starts the next check from the beginning.
    settings.SetMissedCheckPosition(rows.empty() ? 0 : rows.back().ID);
    return !rows.empty() && !ApplicationClosing() && IsActive();
}

void RecheckUserDirectories(TUpdaterStorage* store) {
    if (CurrentRunLive())
        return;
    RunInMainThread([store] {
        if (CurrentRunLive())
            return;
        if (const auto context = DBManagerInstance().DBContext())
            TDatabaseDirectoriesUpdater::Create(context, QString(), store);
    });
}

void ScanCollectionFolder(const QString& folder) {
    const auto context = CurrentCollectionContext();
    if (context && PathInCollectionFolders(context->FileName(), folder, true))
        TDatabaseDirectoriesUpdater::Create(context, folder);
}

void CancelUpdaterRuns() {
    ++CurrentRun;
}

void ForgetCollectionSyncState(const QString& collectionFile) {
    for (const QString& file :
         {GetFolderCacheFileName(collectionFile), GetErrorsCacheFileName(collectionFile)})
        if (QFile::exists(file) && !QFile::remove(file))
            EventLog(QStringLiteral(":ForgetCollectionSyncState() can't delete ") + file);
    TCollectionSyncSettings(collectionFile).SetLastMissedCheck(0);
}

void ResetCollectionSync(const QString& collectionFile, TUpdaterStorage* store) {
    CancelUpdaterRuns();
    ForgetCollectionSyncState(collectionFile);
    if (TUpdaterStorage* target = store ? store : ExistingUpdaterStorage())
        target->ClearTasks(nullptr);
}

int RunningUpdaterRuns() {
    return RunningRuns.load();
}
