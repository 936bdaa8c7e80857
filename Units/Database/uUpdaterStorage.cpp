/*
 * Queues collection updates, hands them out in batches by kind, and keeps the list of files that
 * failed. FLock guards the queue, its counters, the error list, the context and the state text,
 * while file checks and the reading and writing of the error file happen outside it. Every change
 * to the queue goes through IndexAdd or IndexRemove, so that the counters answer lookups without a
 * scan. The functions at the end create, find and free the one process-wide store, whose
 * background thread is started with it and stopped by its destructor.
 */
#include "uUpdaterStorage.h"

#include "uCollectionEvents.h"
#include "uCollectionManager.h"
#include "uDBManager.h"
#include "uDBThreadManager.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseUpdater.h"
#include "uLogger.h"
#include "uSettings.h"
#include "uSyncFiles.h"
#include "uThreadBridge.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <unordered_set>

namespace {

const QString UpdaterSection = QStringLiteral("Updater");
const QString AddRawFilesName = QStringLiteral("AddRawFiles");
const QString SkipExtensionsName = QStringLiteral("SkipExtensions");

constexpr int WaitSliceMs = 10;
constexpr qint32 AttrNormal = 0;
constexpr qint32 AttrMissing = 1;

int KindIndex(TDatabaseTaskKind kind) {
    return static_cast<int>(kind);
}

// A context stands for one collection file: a context made anew for the same file is the same one.
bool SameCollection(const std::shared_ptr<IDBContext>& a, const std::shared_ptr<IDBContext>& b) {
    return a == b || (a && b && a->FileName() == b->FileName());
}

QString WithoutTrailingSlash(QString folder) {
    // The size test keeps the root "/" from becoming an empty path.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// Errors are logged; the list is left to the caller unchanged then. nullopt: nothing was read.
std::optional<QStringList> ReadErrorList(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists())
        return std::nullopt; // nothing saved for that collection yet
    if (!file.open(QIODevice::ReadOnly)) {
        EventLog(QStringLiteral(":TUpdaterStorage::LoadErrors() can't read ") + fileName +
                 QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    QStringList list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        QString path = QString::fromUtf8(line);
        // Accepts lists saved with CRLF line ends; the empty piece after the final line feed is
        // dropped by the next test.
        if (path.endsWith(u'\r'))
            path.chop(1);
        if (!path.isEmpty())
            list.append(path);
    }
    return list;
}

void WriteErrorList(const QString& fileName, const QStringList& list) {
    QDir().mkpath(QFileInfo(fileName).path());
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        for (const QString& path : list)
            file.write(path.toUtf8() + '\n');
        // The old list is replaced only here, so a failed open or write leaves it as it was.
        ok = file.commit();
    }
    if (!ok)
        EventLog(QStringLiteral(":TUpdaterStorage::SaveErrors() can't write ") + fileName +
                 QStringLiteral(": ") + file.errorString());
    else
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

TUpdaterStorage::TUpdaterStorage(std::shared_ptr<IDBContext> context, bool startThread) {
    // Context and error list are in place before the thread starts, so the updater never sees the
    // store without them.
    LoadErrors(context);
    if (startThread) {
        FThread = StartFreeOnTerminate(CreateSuspendedThread<TDatabaseUpdater>(*this));
        FThreadID = FThread->UniqID();
    }
}

TUpdaterStorage::~TUpdaterStorage() {
    if (!FThread)
        return;
    // Only the GUI thread deletes the ended thread: while the registry lists it, it lives.
    if (!DBThreadManager().IsThread(FThreadID))
        return;
    FThread->Terminate();
    if (!IsMainThread()) {
        FThread->wait();
        return;
    }
    const TMainThreadWaitScope refuseItsCalls(FThread);
    // The ending thread may be waiting for a call on this thread, so the wait is cut into slices
    // with messages and calls served between them. IsThread comes first in each round because
    // serving messages may delete the ended thread, after which FThread must not be touched.
    while (DBThreadManager().IsThread(FThreadID) && !FThread->wait(QDeadlineTimer(WaitSliceMs)))
        ProcessMessagesAndSync();
}

// Call with FLock held. The entries are counts, not flags, because AppendAttributeTask can queue
// the same kind and file more than once.
void TUpdaterStorage::IndexAdd(const TDatabaseTask& task) {
    ++FQueued[TKey(KindIndex(task.Kind()), task.FileName())];
    ++FQueuedFiles[task.FileName()];
    ++FKindCounts[static_cast<size_t>(KindIndex(task.Kind()))];
}

void TUpdaterStorage::IndexRemove(const TDatabaseTask& task) {
    const TKey key(KindIndex(task.Kind()), task.FileName());
    // An entry is erased when its count reaches 0, so that contains() alone tells whether
    // something is queued.
    if (auto it = FQueued.find(key); it != FQueued.end() && --it.value() <= 0)
        FQueued.erase(it);
    if (auto it = FQueuedFiles.find(task.FileName()); it != FQueuedFiles.end() && --it.value() <= 0)
        FQueuedFiles.erase(it);
    --FKindCounts[static_cast<size_t>(KindIndex(task.Kind()))];
}

bool TUpdaterStorage::IsDuplicateTask(const TDatabaseTask& task) const {
    return FQueued.contains(TKey(KindIndex(task.Kind()), task.FileName()));
}

// Call with FLock held. Any priority but UpdaterPriorityLast puts the tasks in front as a block in
// their own order: a, b added to a queue of c, d gives a, b, c, d.
void TUpdaterStorage::QueueLocked(TDatabaseTaskList tasks, int priority) {
    for (const auto& task : tasks)
        IndexAdd(*task);
    if (priority == UpdaterPriorityLast)
        std::move(tasks.begin(), tasks.end(), std::back_inserter(FTasks));
    else
        FTasks.insert(FTasks.begin(), std::make_move_iterator(tasks.begin()),
                      std::make_move_iterator(tasks.end()));
}

void TUpdaterStorage::AddTask(std::unique_ptr<TDatabaseTask> task, int priority) {
    if (!task)
        return;
    TDatabaseTaskList tasks;
    tasks.push_back(std::move(task));
    AddTasks(std::move(tasks), priority);
}

void TUpdaterStorage::AddTasks(TDatabaseTaskList tasks, int priority) {
    // The duplicate test and the queuing share one hold of the lock; otherwise two threads could
    // both find a task absent and both add it.
    std::lock_guard guard(FLock);
    TDatabaseTaskList kept;
    for (auto& task : tasks)
        if (task && !IsDuplicateTask(*task))
            kept.push_back(std::move(task));
    QueueLocked(std::move(kept), priority);
}

void TUpdaterStorage::AddFile(const TMediaItem* item, int priority) {
    if (!item)
        return;
    // Files added with UpdaterPriorityUser skip the RAW and extension rules. For the others the
    // skip list is lower-cased here, as CanAddFile expects.
    if (priority != UpdaterPriorityUser) {
        const bool addRawFiles = AppSettings().ReadBool(UpdaterSection, AddRawFilesName, false);
        const QString skipExtensions = AppSettings().ReadString(UpdaterSection, SkipExtensionsName).toLower();
        if (!CanAddFile(item->FileName, addRawFiles, skipExtensions))
            return;
    }
    AddTask(std::make_unique<TAddTask>(Context(), item), priority);
}

void TUpdaterStorage::AddFileByName(const QString& fileName, int priority) {
    const auto item = TMediaItem::CreateFromFile(fileName);
    item->Include = true;
    AddFile(item.get(), priority);
}

void TUpdaterStorage::AddDirectory(const QString& folder) {
    const auto context = Context();
    if (!context)
        return;
    const QString collectionFile = context->FileName();
    // A folder the collection already covers is not added a second time.
    if (PathInCollectionFolders(collectionFile, folder, true))
        return;
    const QString path = WithoutTrailingSlash(folder);
    TDatabaseDirectoryList list;
    ReadDatabaseSyncDirectories(list, collectionFile);
    // The last path component becomes the entry's name: "/home/a/Pics/" is stored as
    // "/home/a/Pics" with the name "Pics".
    list.push_back(std::make_unique<TDatabaseDirectory>(path, 0, path.mid(path.lastIndexOf(u'/') + 1)));
    SaveDatabaseSyncDirectories(list, collectionFile);
    if (const auto manager = CollectionManager())
        manager->RecheckUserDirectories();
}

void TUpdaterStorage::AppendAttributeTask(const TMediaItem& item, qint32 attr) {
    // Built before the lock is taken, because Context() takes FLock itself. There is no duplicate
    // test: its key holds only kind and file name, so with "missing" still queued a later "found"
    // for the same file would be lost.
    auto task = std::make_unique<TUpdateAttributeTask>(Context(), item, attr);
    std::lock_guard guard(FLock);
    IndexAdd(*task);
    FTasks.push_back(std::move(task));
}

void TUpdaterStorage::MarkFileMissing(const TMediaItem& item) {
    AppendAttributeTask(item, AttrMissing);
}

void TUpdaterStorage::MarkFileFound(const TMediaItem& item) {
    AppendAttributeTask(item, AttrNormal);
}

void TUpdaterStorage::AddErrorFile(const QString& fileName) {
    std::lock_guard guard(FLock);
    // FErrorIndex answers lookups and FErrorFiles keeps the order for saving; both must change
    // together under the lock.
    if (!FErrorIndex.contains(fileName)) {
        FErrorIndex.insert(fileName);
        FErrorFiles.append(fileName);
    }
}

void TUpdaterStorage::RemoveErrorFile(const QString& fileName) {
    std::lock_guard guard(FLock);
    if (FErrorIndex.remove(fileName))
        FErrorFiles.removeOne(fileName);
}

void TUpdaterStorage::SkipErrorFiles(QStringList& files, QList<qint64>& sizes) {
    std::lock_guard guard(FLock);
    if (FErrorIndex.isEmpty())
        return;
    QStringList keptFiles;
    QList<qint64> keptSizes;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (FErrorIndex.contains(files[i]))
            continue;
        keptFiles.append(files[i]);
        // Sizes run parallel to files but may be fewer. With files a, b, c, sizes 1, 2, 3 and b in
        // the error list, a, c and 1, 3 remain.
        if (i < sizes.size())
            keptSizes.append(sizes[i]);
    }
    files = std::move(keptFiles);
    sizes = std::move(keptSizes);
}

void TUpdaterStorage::ClearTasks(const std::shared_ptr<IDBContext>& context) {
    std::vector<std::unique_ptr<TDatabaseTask>> dropped; // freed after the lock
    std::lock_guard guard(FLock);
    for (auto it = FTasks.begin(); it != FTasks.end();) {
        // Tasks of the given collection stay; a null context drops every task.
        if (context && SameCollection((*it)->Context(), context)) {
            ++it;
            continue;
        }
        IndexRemove(**it);
        dropped.push_back(std::move(*it));
        it = FTasks.erase(it);
    }
    // The error list is emptied even when tasks are kept, so SaveErrors must run earlier if its
    // entries are to reach the disk.
    FErrorFiles.clear();
    FErrorIndex.clear();
}

void TUpdaterStorage::LoadErrors(const std::shared_ptr<IDBContext>& context) {
    {
        std::lock_guard guard(FLock);
        // The new context is set even when it is null; in that case the error list stays as it is.
        FContext = context;
    }
    if (!context)
        return;
    std::optional<QStringList> loaded = ReadErrorList(GetErrorsCacheFileName(context->FileName()));
    std::lock_guard guard(FLock);
    if (loaded) {
        FErrorFiles = std::move(*loaded);
        // RemoveErrorFile takes out a single occurrence, so a path listed twice would stay in the
        // list after leaving the index.
        FErrorFiles.removeDuplicates();
        FErrorIndex = QSet<QString>(FErrorFiles.cbegin(), FErrorFiles.cend());
    }
    FErrorFiles.sort();
}

void TUpdaterStorage::SaveErrors() {
    QStringList list;
    std::shared_ptr<IDBContext> context;
    {
        std::lock_guard guard(FLock);
        // The list is moved out, so memory holds no errors after this until new ones come or
        // LoadErrors reads them back. Without a context the entries are dropped unsaved.
        list = std::move(FErrorFiles);
        FErrorFiles.clear();
        FErrorIndex.clear();
        context = FContext;
    }
    if (context)
        WriteErrorList(GetErrorsCacheFileName(context->FileName()), list);
}

int TUpdaterStorage::TaskCount() const {
    std::lock_guard guard(FLock);
    return static_cast<int>(FTasks.size());
}

bool TUpdaterStorage::HasFileInQueue(const QString& fileName) const {
    std::lock_guard guard(FLock);
    return FQueuedFiles.contains(fileName);
}

void TUpdaterStorage::SetCurrentState(const QString& text) {
    std::lock_guard guard(FLock);
    FCurrentState = text;
}

QString TUpdaterStorage::GetCurrentState() const {
    std::lock_guard guard(FLock);
    return FCurrentState;
}

std::shared_ptr<IDBContext> TUpdaterStorage::Context() const {
    std::lock_guard guard(FLock);
    // The returned copy keeps the context alive for the caller even if LoadErrors switches to
    // another one meanwhile.
    return FContext;
}

// Takes up to count tasks of one kind in queue order, working in rounds so that the file and
// readiness checks run without the lock. Say count is 2 and the queue holds A (file gone), B (not
// ready), C and D. Round one moves A and B, frees A and puts B back; round two passes over B and
// returns C and D.
TDatabaseTaskList TUpdaterStorage::TakeTasks(TDatabaseTaskKind kind, int count) {
    TDatabaseTaskList result;
    std::unordered_set<const TDatabaseTask*> putBackEarlier;
    const auto kindIndex = static_cast<size_t>(KindIndex(kind));
    while (static_cast<int>(result.size()) < count) {
        TDatabaseTaskList moved;
        {
            std::lock_guard guard(FLock);
            // When no more tasks of this kind are queued than were put back earlier, there is
            // nothing new to try and the scan is spared.
            if (FKindCounts[kindIndex] <= static_cast<int>(putBackEarlier.size()))
                break;
            const size_t wanted = static_cast<size_t>(count) - result.size();
            for (auto it = FTasks.begin(); it != FTasks.end() && moved.size() < wanted;) {
                if ((*it)->Kind() != kind || putBackEarlier.contains(it->get())) {
                    ++it;
                    continue;
                }
                IndexRemove(**it);
                moved.push_back(std::move(*it));
                it = FTasks.erase(it);
            }
        }
        if (moved.empty())
            break;
        TDatabaseTaskList putBack;
        for (auto& task : moved) {
            if (!task->FileStillExists())
                continue; // freed with `moved`
            if (!task->IsReady())
                putBack.push_back(std::move(task));
            else
                result.push_back(std::move(task));
        }
        if (putBack.empty())
            continue;
        for (const auto& task : putBack)
            putBackEarlier.insert(task.get());
        std::lock_guard guard(FLock);
        // Goes through QueueLocked so that the counts IndexRemove took off are restored, and goes
        // in front so that the tasks do not lose their turn.
        QueueLocked(std::move(putBack), UpdaterPriorityFirst);
    }
    return result;
}

void TUpdaterStorage::NotifyTask(const QString& text) {
    // SetCurrentState takes FLock on the main thread, so a caller must not hold that lock here.
    RunInMainThread([this, text] { SetCurrentState(text); });
}

namespace {

struct TStorageHolder {
    std::mutex Lock;
    std::unique_ptr<TUpdaterStorage> Storage;
};

TStorageHolder& Holder() {
    // Made first, so they outlive the store and its thread at exit.
    DBThreadManager();
    CollectionEvents();
    static TStorageHolder holder;
    return holder;
}

} // namespace

TUpdaterStorage& GetUpdaterStorage() {
    TStorageHolder& holder = Holder();
    {
        std::lock_guard guard(holder.Lock);
        if (holder.Storage)
            return *holder.Storage;
    }
    // Not under the lock: a worker waits here for the GUI thread, which may ask for the store too.
    std::shared_ptr<IDBContext> context;
    RunInMainThread([&context] { context = DBManagerInstance().DBContext(); });
    std::lock_guard guard(holder.Lock);
    // Tested again because another thread may have made the store while this one was fetching the
    // context.
    if (!holder.Storage)
        holder.Storage = std::make_unique<TUpdaterStorage>(context, true);
    return *holder.Storage;
}

// Never creates the store, so the result may be null; the holder keeps ownership, and the pointer
// is dead after FreeUpdaterStorage.
TUpdaterStorage* ExistingUpdaterStorage() {
    TStorageHolder& holder = Holder();
    std::lock_guard guard(holder.Lock);
    return holder.Storage.get();
}

void FreeUpdaterStorage() {
    std::unique_ptr<TUpdaterStorage> storage;
    {
        TStorageHolder& holder = Holder();
        std::lock_guard guard(holder.Lock);
        // The holder is left empty at once, so ExistingUpdaterStorage returns null while the old
        // store is still stopping.
        storage = std::move(holder.Storage);
    }
    // Outside the lock: stopping the thread serves its calls on this thread.
    storage.reset();
}
