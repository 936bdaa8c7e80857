#include "uDatabaseTasks.h"

#include "uCollectionEvents.h"
#include "uDatabaseUpdateManager.h"
#include "uDiscMapping.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uMediaInfo.h"
#include "uMediaRepository.h"
#include "uPlatformFiles.h"
#include "uRecordUpdate.h"
#include "uStoredFileNames.h"
#include "uThreadBridge.h"

#include <QDateTime>
#include <QSet>

namespace {

const QString NullTaskMessage = QStringLiteral("Can't create task for null task!");

// Where the system cannot tell about writers, a file untouched this long is taken as finished.
constexpr qint64 QuietWriteMs = 2000;

constexpr qint32 AttrMissing = 1;
constexpr qint32 AttrDuplicate = 2;
constexpr qint32 AttrDeleted = 4;

bool IsMissingOrDeleted(qint32 attr) {
    return attr == AttrMissing || attr == AttrDeleted;
}

// A stored name that stands for a real path (not a disc's) whose file is gone.
bool RecordFileVanished(const QString& storedFileName) {
    return DiscMapping::IsStaticPath(storedFileName) && !FileExistsSafe(FromStoredFileName(storedFileName));
}

// The item as a record of the collection now, with its file's new name and the batch's thumbnail.
void AnnounceItem(const TMediaItem& item, const TMediaInfo& info) {
    TEventValues values;
    item.ToEventValues(values);
    values.NewName = item.FileName;
    values.JPEGImage = info.Thumbnail.get();
    const qint32 id = item.ID;
    RunInMainThread([id, &values] {
        CollectionEvents().DoIDEvent(nullptr, id, {cfName, cfFullRecord}, values);
    });
}

// A file the updater would not add: those waiting for it (a save of its information) stop waiting.
void AnnounceRefused(const QString& fileName) {
    TEventValues values;
    values.FileName = fileName;
    RunInMainThread([&values] { CollectionEvents().DoIDEvent(nullptr, 0, {cfAddResult}, values); });
}

// The same-picture record that already stands for this very file; 0 when none does.
qint32 OwnSamePictureRecord(const TMediaItem& item, const TMediaInfo& info) {
    const QString storedName = ToStoredFileName(item.FileName);
    for (int i = 0; i < info.SameIDs.size(); ++i)
        if (info.SameFileNames.value(i) == storedName)
            return info.SameIDs[i];
    return 0;
}

// The same-picture record whose file is gone, which a picture renamed or moved while nobody watched
// takes over with its ID; 0 when there is none. A record taken earlier in the batch is not. The
// picture's own record, live until its file went, comes before one found missing and that before a
// deleted twin's; among those alike, one of the same file name comes first, then the earlier one.
qint32 VanishedSamePictureRecord(const TMediaItem& item, const TMediaInfo& info, const QSet<qint32>& taken) {
    const QString name = ToStoredFileName(item.FileName).section(u'/', -1);
    qint32 best = 0;
    int bestRank = 0;
    for (int i = 0; i < info.SameIDs.size(); ++i) {
        const qint32 id = info.SameIDs[i];
        const qint32 attr = info.SameAttr.value(i);
        const QString storedName = info.SameFileNames.value(i);
        if (taken.contains(id) || !(IsMissingOrDeleted(attr) || RecordFileVanished(storedName)))
            continue;
        const int rank = (attr == AttrDeleted   ? 4
                          : attr == AttrMissing ? 2
                                                : 0) +
                         (storedName.section(u'/', -1) == name ? 0 : 1);
        if (best == 0 || rank < bestRank) {
            best = id;
            bestRank = rank;
        }
    }
    return best;
}

// Whether a record other than `id` of the same picture stands for a file that is there.
bool OtherSamePictureLives(const TMediaInfo& info, qint32 id, const QSet<qint32>& taken) {
    for (int i = 0; i < info.SameIDs.size(); ++i)
        if (info.SameIDs[i] != id &&
            (taken.contains(info.SameIDs[i]) || (!IsMissingOrDeleted(info.SameAttr.value(i)) &&
                                                 !RecordFileVanished(info.SameFileNames.value(i)))))
            return true;
    return false;
}

// One item of a batch with its information and thumbnail; false when it goes to the error list.
// A file keeps one record: a second add of it (queued again by a scan or a watch that met it before
// its first add landed) refreshes the record it has instead of inserting another.
bool AddBatchItem(const std::shared_ptr<IDBContext>& context, TMediaItem& item, TMediaInfo& info,
                  QSet<qint32>& taken) {
    const qint32 own = OwnSamePictureRecord(item, info);
    if (own != 0 && info.SameCount > 1) {
        context->MediaRepository()->MoveRecordToPath(own, item.FileName);
        item.ID = own;
        return true;
    }
    if (const qint32 existing = own != 0 ? 0 : context->MediaRepository()->FindIDByFileName(item.FileName);
        existing != 0) {
        if (!UpdateImageRecord(context, nullptr, item.FileName, existing))
            return false;
        item.ID = existing;
        return true;
    }
    if (info.SameCount == 0)
        return DatabaseUpdateManager::AddFile(context, item, info);
    // The record of a picture whose file is gone takes the new file over, also where another file
    // holds the same picture: its ID, and what hangs on it, stay. The merge reports false by its
    // contract.
    if (const qint32 id = VanishedSamePictureRecord(item, info, taken); id != 0) {
        DatabaseUpdateManager::MergeWithExistedInfo(context, id, true, item);
        // The file may have been changed as well as moved (and a restored record is older than the
        // file): its rating, keywords and the rest are read from it as for a changed file.
        UpdateImageRecord(context, nullptr, item.FileName, id);
        taken.insert(id);
        item.ID = id;
        if (OtherSamePictureLives(info, id, taken))
            context->MediaRepository()->UpdateAttr(id, AttrDuplicate);
        return true;
    }
    if (info.SameCount == 1) {
        const qint32 id = info.SameIDs.value(0);
        const QString storedName = info.SameFileNames.value(0);
        if (storedName == ToStoredFileName(item.FileName)) {
            context->MediaRepository()->MoveRecordToPath(id, item.FileName);
            item.ID = id;
            return true;
        }
    }
    return DatabaseUpdateManager::AddDuplicateFile(context, item, info);
}

} // namespace

TDatabaseTask::TDatabaseTask(std::shared_ptr<IDBContext> context, const QString& fileName)
    : FContext(std::move(context)), FFileName(fileName) {}

bool TDatabaseTask::IsReady() const {
    switch (PlatformFileWriteState(FFileName)) {
    case TPlatformWriteState::NotWritten:
        return true;
    case TPlatformWriteState::Written:
        return false;
    case TPlatformWriteState::Unknown:
        break;
    }
    TPlatformFileInfo info;
    if (!PlatformGetFileInfo(FFileName, info))
        return true; // gone or unreachable: the existence check decides its fate
    return QDateTime::currentMSecsSinceEpoch() - info.ModifiedMSecs >= QuietWriteMs;
}

bool TDatabaseTask::FileStillExists() const {
    return FileExistsSafe(FFileName);
}

TAddTask::TAddTask(std::shared_ptr<IDBContext> context, const TMediaItem* item)
    : TDatabaseTask(std::move(context), item ? item->FileName : QString()) {
    if (!item)
        throw Exception(NullTaskMessage);
    FItem = item->Copy();
}

TAddTask::TAddTask(std::shared_ptr<IDBContext> context, const QString& fileName)
    : TDatabaseTask(std::move(context), fileName), FItem(TMediaItem::CreateFromFile(fileName)) {
    FItem->Include = true;
}

void TAddTask::Execute(IUpdaterErrorList& errors) {
    ExecuteBatch({this}, errors);
}

void TAddTask::ExecuteBatch(const std::vector<TAddTask*>& tasks, IUpdaterErrorList& errors) {
    if (tasks.empty())
        return;
    try {
        const std::shared_ptr<IDBContext> context = tasks.front()->Context();
        TMediaItemCollection items;
        for (const TAddTask* task : tasks)
            items.Add(task->Item().Copy());
        TMediaInfoArray infos;
        GetMediaInfoForFiles(*context, items, infos);
        QSet<qint32> taken;
        for (int i = 0; i < items.Count() && i < static_cast<int>(infos.size()); ++i) {
            TMediaItem& item = items.Items(i);
            TMediaInfo& info = infos[static_cast<size_t>(i)];
            if (!info.Thumbnail || info.Thumbnail->Empty()) {
                errors.AddErrorFile(item.FileName);
                AnnounceRefused(item.FileName);
                continue;
            }
            info.Thumbnail->Decode();
            errors.RemoveErrorFile(item.FileName);
            if (AddBatchItem(context, item, info, taken)) {
                AnnounceItem(item, info);
            } else {
                errors.AddErrorFile(item.FileName);
                AnnounceRefused(item.FileName);
            }
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        throw;
    }
}

TUpdateTask::TUpdateTask(std::shared_ptr<IDBContext> context, const QString& fileName, qint32 id)
    : TDatabaseTask(std::move(context), fileName), FID(id) {}

void TUpdateTask::Execute(IUpdaterErrorList& errors) {
    try {
        const qint32 id = FID != 0 ? FID : Context()->MediaRepository()->FindIDByFileName(FileName());
        if (!UpdateImageRecord(Context(), nullptr, FileName(), id))
            errors.AddErrorFile(FileName());
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

TRemoveTask::TRemoveTask(std::shared_ptr<IDBContext> context, const QString& fileName)
    : TDatabaseTask(std::move(context), fileName) {}

void TRemoveTask::Execute(IUpdaterErrorList&) {
    try {
        const auto repository = Context()->MediaRepository();
        const qint32 id = repository->FindIDByFileName(FileName());
        if (id <= 0)
            return;
        // A file under that name again: saved by renaming the original away and writing a new one,
        // as metadata tools do. The record stays and takes the new content.
        // One still being written is left to the task its last write queues.
        if (FileExistsSafe(FileName())) {
            if (TDatabaseTask::IsReady())
                UpdateImageRecord(Context(), nullptr, FileName(), id);
            return;
        }
        repository->MarkDeleted(FileName(), id);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

TRemoveDirectoryTask::TRemoveDirectoryTask(std::shared_ptr<IDBContext> context, const QString& folder)
    : TDatabaseTask(std::move(context), folder) {}

void TRemoveDirectoryTask::Execute(IUpdaterErrorList&) {
    try {
        Context()->MediaRepository()->MarkFolderDeleted(FileName());
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

TUpdateAttributeTask::TUpdateAttributeTask(std::shared_ptr<IDBContext> context, const TMediaItem& item,
                                           qint32 attr)
    : TDatabaseTask(std::move(context), item.FileName), FItem(item.Copy()), FAttr(attr) {
    FItem->Attr = attr;
}

void TUpdateAttributeTask::Execute(IUpdaterErrorList&) {
    Context()->MediaRepository()->UpdateAttr(FItem->ID, FAttr);
}
