/*
 * Works off a queue of metadata write-backs on one background worker. AddPatchInfo appends an item
 * and starts a worker if none is counted; the worker's Execute takes items through ExtractFirst,
 * writes each with ExifPatch and reports back through ItemDone. When the worker ends, DoTerminate
 * calls EndWork, which counts it off and starts a successor if items are waiting. The queue, the
 * counts and the refused names are shared under FLock, which is not recursive, so
 * StartWorkerLocked expects its caller to hold it already.
 */
#include "uExifPatchThread.h"

#include "uDBContext.h"
#include "uLockFiles.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPlatformFiles.h"
#include "uRuntime.h"
#include "uStoredFileNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>
#include <utility>

namespace {

// How long the manager's end waits for its worker's current item.
constexpr int StopWaitMilliseconds = 30000;

} // namespace

TExifPatchManager::TExifPatchManager() : FClosing(&ApplicationClosing) {}

TExifPatchManager::~TExifPatchManager() {
    {
        const std::lock_guard lock(FLock);
        // Set under the lock, this keeps EndWork from starting a successor, so the worker count
        // can fall to 0.
        FStopping = true;
        FItems.clear();
    }
    QElapsedTimer waited;
    waited.start();
    // The ending worker needs FLock to count itself off, so the wait holds it only for each look
    // at the count.
    while (WorkerCount() > 0 && waited.elapsed() < StopWaitMilliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TExifPatchManager::AddPatchInfo(std::shared_ptr<IDBContext> context, qint32 id,
                                     const TChangedFields& params, const TEventValues& value) {
    const std::lock_guard lock(FLock);
    FItems.push_back(std::make_unique<TExifPatchInfo>(std::move(context), id, params, value));
    StartWorkerLocked();
}

std::unique_ptr<TExifPatchInfo> TExifPatchManager::ExtractFirst() {
    const std::lock_guard lock(FLock);
    if (FItems.empty())
        return nullptr;
    std::unique_ptr<TExifPatchInfo> item = std::move(FItems.front());
    FItems.pop_front();
    // Counted in the same locked step that removes the item, so TakeRefusedFiles cannot take an
    // empty queue for finished work while a write is still running.
    ++FInWork;
    return item;
}

void TExifPatchManager::ItemDone(const QString& refusedFile) {
    const std::lock_guard lock(FLock);
    if (FInWork > 0)
        --FInWork;
    if (!refusedFile.isEmpty() && !FRefused.contains(refusedFile))
        FRefused.append(refusedFile);
}

QStringList TExifPatchManager::TakeRefusedFiles() {
    const std::lock_guard lock(FLock);
    if (!FItems.empty() || FInWork > 0)
        return {};
    // The exchange empties the list as it hands it over, so a refusal is told once.
    return std::exchange(FRefused, {});
}

void TExifPatchManager::StartWorkerIfNeeded() {
    const std::lock_guard lock(FLock);
    StartWorkerLocked();
}

void TExifPatchManager::EndWork() {
    const std::lock_guard lock(FLock);
    // Must come before the start, which does nothing while a worker is counted. An item queued
    // after the worker's last look at the queue started no thread and is picked up here.
    --FWorkerCount;
    StartWorkerLocked();
}

void TExifPatchManager::StartWorkerLocked() {
    // FClosing is called with FLock held here, so the check must not call back into the manager.
    if (FWorkerCount > 0 || FItems.empty() || FStopping || (FClosing && FClosing()))
        return;
    TThreadPtr<TExifPatchThread> thread = CreateSuspendedThread<TExifPatchThread>(*this);
    // A worker that ends starts the next one: its object must still be freed on the GUI thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        if (thread->thread() != application->thread())
            thread->moveToThread(application->thread());
    // Counted from now, so that no second worker starts before this one runs.
    ++FWorkerCount;
    ++FStartedWorkerCount;
    StartFreeOnTerminate(std::move(thread));
}

void TExifPatchManager::SetTimings(const TExifPatchTimings& timings) {
    const std::lock_guard lock(FLock);
    FTimings = timings;
}

TExifPatchTimings TExifPatchManager::Timings() const {
    const std::lock_guard lock(FLock);
    return FTimings;
}

void TExifPatchManager::SetClosingCheck(std::function<bool()> closing) {
    const std::lock_guard lock(FLock);
    FClosing = std::move(closing);
}

bool TExifPatchManager::Closing() const {
    std::function<bool()> closing;
    {
        const std::lock_guard lock(FLock);
        if (FStopping)
            return true;
        // Copied so that the check runs after the lock is released.
        closing = FClosing;
    }
    return closing && closing();
}

void TExifPatchManager::SetPatchedHook(TPatchedHook hook) {
    // FLock does not guard the hook, and the worker reads it without locking, so it has to be set
    // before a worker runs.
    FPatchedHook = std::move(hook);
}

int TExifPatchManager::QueuedCount() const {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FItems.size());
}

int TExifPatchManager::WorkerCount() const {
    const std::lock_guard lock(FLock);
    return FWorkerCount;
}

int TExifPatchManager::StartedWorkerCount() const {
    const std::lock_guard lock(FLock);
    return FStartedWorkerCount;
}

TExifPatchManager& ExifPatchManager() {
    static TExifPatchManager manager;
    return manager;
}

TExifPatchThread::TExifPatchThread(TExifPatchManager& manager) : TDBThread(nullptr), FManager(manager) {}

QString TExifPatchThread::CurrentFileName(const TExifPatchInfo& info) const {
    const QString fileName = info.Values.FileName;
    if (PlatformFileExists(fileName) || !info.Context)
        return fileName;
    // The record may have been moved or renamed since the change was queued.
    const QString stored = info.Context->MediaRepository()->FindFileNameByID(info.ID);
    // A record that is not found keeps the queued name; ExifPatch then returns false for the
    // missing file without giving a refusal.
    return stored.isEmpty() ? fileName : FromStoredFileName(stored);
}

void TExifPatchThread::Execute() {
    // Read once per worker: timings set later apply to the next worker.
    const TExifPatchTimings timings = FManager.Timings();
    QElapsedTimer sinceLastItem;
    sinceLastItem.start();
    for (;;) {
        std::unique_ptr<TExifPatchInfo> item = FManager.ExtractFirst();
        if (item) {
            // Idle time counts from taking the item, not from the end of its write. With 10000 ms
            // allowed, a write of 12 s leaves nothing over, and the worker ends at the next empty
            // look.
            sinceLastItem.restart();
            QString fileName;
            QString refusal;
            bool written = false;
            try {
                fileName = CurrentFileName(*item);
                // The watchers ignore the file while it is written and while the new one takes its name;
                // a slow write outlasts the first lock, hence the second.
                TLockFiles::Instance().AddLockedFile(fileName, timings.LockMilliseconds);
                written = ExifPatch(fileName, *item, &refusal);
                TLockFiles::Instance().AddLockedFile(fileName, timings.LockMilliseconds);
            } catch (const std::exception& e) {
                // A file that refuses the write (read-only, gone, damaged) is told once.
                EventLogFileFailure(fileName.isEmpty() ? item->Values.FileName : fileName, e);
            }
            // The hook also runs for a failed write, and before ItemDone, so the item still counts
            // as in work while it runs.
            if (FManager.PatchedHook())
                FManager.PatchedHook()(fileName, *item, written);
            FManager.ItemDone(refusal.isEmpty() ? QString() : fileName);
        }
        if (FManager.Closing() || Terminated())
            break;
        if (!item && sinceLastItem.elapsed() > timings.IdleMilliseconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(timings.PollMilliseconds));
    }
}

void TExifPatchThread::DoTerminate() {
    FManager.EndWork();
}
