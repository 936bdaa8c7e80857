/*
 * Collects picture views in a locked queue and lets one worker thread write them to the database.
 * AddView fills the queue; the worker's Execute loop calls WriteNext, which takes its view through
 * ExtractViews. FLock guards the queue, CounterLock the process-wide pointer.
 */
#include "uImageViewCount.h"

#include "uDBContext.h"
#include "uMediaRepository.h"
#include "uRuntime.h"

namespace {

constexpr int PassIntervalMs = 100;

std::mutex CounterLock;
TImageViewCounter* Counter = nullptr;

} // namespace

TImageViewCounter::TImageViewCounter(bool startWorker) {
    if (startWorker)
        FUpdater = CreateThread<TImageViewUpdater>(*this);
}

TImageViewCounter::~TImageViewCounter() {
    if (FUpdater)
        FUpdater->Terminate();
    // Needs the Terminate above first: the worker's loop ends when Terminated or
    // ApplicationClosing holds.
    FUpdater.reset();
}

void TImageViewCounter::AddView(std::shared_ptr<IDBContext> context, qint32 id) {
    if (!context || id == 0)
        return;
    auto info = std::make_unique<TImageViewInfo>();
    info->Context = std::move(context);
    info->ID = id;
    const std::lock_guard lock(FLock);
    FQueue.push_back(std::move(info));
}

// With files A, A, B queued, an empty list and maxCount 5, both A views are moved and B stays at
// the head. Views already in the list count towards maxCount but not towards the file comparison.
void TImageViewCounter::ExtractViews(int maxCount, std::vector<std::unique_ptr<TImageViewInfo>>& list) {
    const std::lock_guard lock(FLock);
    QString fileName;
    bool first = true;
    while (!FQueue.empty() && static_cast<int>(list.size()) < maxCount) {
        const QString headFile = FQueue.front()->Context->FileName();
        if (!first && headFile != fileName)
            break;
        fileName = headFile;
        first = false;
        list.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
    }
}

int TImageViewCounter::Count() {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FQueue.size());
}

bool TImageViewCounter::WriteNext() {
    std::vector<std::unique_ptr<TImageViewInfo>> views;
    // ExtractViews releases FLock on return, so AddView does not wait while the database write
    // runs.
    ExtractViews(1, views);
    for (const auto& view : views) {
        try {
            if (const auto repository = view->Context->MediaRepository())
                repository->IncrementViewCount(view->ID);
        } catch (const std::exception&) {
            // A view that cannot be written is lost; the next ones still go.
        }
    }
    return !views.empty();
}

TImageViewUpdater::TImageViewUpdater(TImageViewCounter& counter) : TDBThread(nullptr), FCounter(counter) {}

void TImageViewUpdater::Execute() {
    while (!Terminated() && !ApplicationClosing()) {
        QThread::msleep(PassIntervalMs);
        if (Terminated() || ApplicationClosing())
            break;
        FCounter.WriteNext();
    }
}

TImageViewCounter& ImageViewCounter() {
    const std::lock_guard lock(CounterLock);
    if (!Counter)
        Counter = new TImageViewCounter(true);
    return *Counter;
}

void ShutdownImageViewCounter() {
    TImageViewCounter* counter = nullptr;
    {
        const std::lock_guard lock(CounterLock);
        // Detached under the lock but deleted outside it, so the wait for the worker does not hold
        // CounterLock.
        counter = Counter;
        Counter = nullptr;
    }
    delete counter;
}
