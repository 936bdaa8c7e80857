#include "uThreadPool.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uThreadBridge.h"
#include "uTimeTraces.h"

#include <algorithm>
#include <chrono>

namespace {

const QString ValidationFailedMessage = QStringLiteral("Thread validation failed!");
// The explorer's job routine, whose failures this loop logs.
const QString JobFailedPrefix = QStringLiteral("TExplorerThread.ProcessThreadImages");

// A requester waits this long for a busy worker before it looks again: short until its first wait
// is over, long after.
constexpr std::chrono::milliseconds ColdWait{10};
constexpr std::chrono::milliseconds WarmWait{1000};
// The GUI thread processes events this often while it waits for a closing pool's workers.
constexpr std::chrono::milliseconds GuiCloseSlice{10};
// The most workers a pool keeps; a wait looks at no more busy ones.
constexpr std::size_t MaxWorkers = 4;

// Traces are built only when tracing is on: the stopwatch's switch is fixed at build time.
template <class TMakeText> void Trace(const TMakeText& makeText) {
    static const bool tracing = TW::Current().Tracing();
    if (tracing)
        TW::Current().Mark(makeText());
}

struct TPoolList {
    std::mutex Lock;
    QList<TThreadPoolCustom*> Items;
};

TPoolList& PoolList() {
    static TPoolList list;
    return list;
}

} // namespace

TMultiCPUThread::TMultiCPUThread(IThreadStateOwner* owner, const TGUID& state)
    : TThreadEx(owner, state), FEventName(GUIDToEventName(GetGUID())) {}

void TMultiCPUThread::CheckValid() const {
    if (!FValid.load())
        throw Exception(ValidationFailedMessage);
}

void TMultiCPUThread::CheckThreadPriority() {
    if (!ThreadForm())
        return;
    if (!ThreadForm()->IsActiveForm())
        SetThreadPriority(TThreadPriority::tpIdle);
    else
        SetThreadPriority(WorkerNumber() == 1 ? TThreadPriority::tpNormal : TThreadPriority::tpLowest);
}

void TMultiCPUThread::StartMultiThreadWork() {
    SetThreadPriority(TThreadPriority::tpIdle);
    Trace([&] { return QStringLiteral("CreateEvent: ") + FEventName; });
    struct TLeave {
        TMultiCPUThread& Worker;
        // Whatever ends the loop, the pool hears that this worker takes no more jobs.
        ~TLeave() {
            // Left before idle: whoever sees it idle sees that it has left.
            Worker.FLeft.store(true);
            Worker.FBusy.store(false);
            if (Worker.FPool)
                Worker.FPool->WorkerChanged();
        }
    } leave{*this};
    WorkLoop();
}

void TMultiCPUThread::WorkLoop() {
    while (true) {
        SetTerminated(false);
        try {
            DoWork();
        } catch (const std::exception& e) {
            EventLog(JobFailedPrefix + ExceptionMessage(e));
        } catch (...) {
            EventLog(JobFailedPrefix + QStringLiteral("not a standard exception"));
        }
        // Also after a failed job: the parent waits for its sub-threads to leave.
        Trace([&] { return QStringLiteral("UnRegisterSubThread: ") + FEventName; });
        if (TThreadEx* parent = ParentThread(); parent && GOM().IsObj(parent))
            parent->UnRegisterSubThread(this);
        FValid.store(true);
        const bool stop = Mode() == 0;
        Trace([&] { return QStringLiteral("SetEvent: ") + FEventName; });
        FBusy.store(false);
        if (stop)
            return; // leaving tells the pool
        if (FPool)
            FPool->WorkerChanged();
        Trace([&] { return QStringLiteral("Suspended: ") + FEventName; });
        WaitForWake();
        Trace([&] { return QStringLiteral("Resumed: ") + FEventName; });
        FBusy.store(true);
    }
}

void TMultiCPUThread::Wake() {
    {
        std::lock_guard guard(FWakeLock);
        FWakeRequested = true;
    }
    FWakeCondition.notify_one();
}

void TMultiCPUThread::WaitForWake() {
    std::unique_lock lock(FWakeLock);
    FWakeCondition.wait(lock, [&] { return FWakeRequested; });
    FWakeRequested = false;
}

TThreadPoolCustom::TThreadPoolCustom() {
    auto& list = PoolList();
    std::lock_guard guard(list.Lock);
    list.Items.append(this);
}

TThreadPoolCustom::~TThreadPoolCustom() {
    {
        auto& list = PoolList();
        std::lock_guard guard(list.Lock);
        list.Items.removeOne(this);
    }
    CloseAndWaitForAllThreads();
}

TMultiCPUThread* TThreadPoolCustom::AddNewThread(TThreadPtr<TMultiCPUThread> worker) {
    if (!worker)
        return nullptr;
    TMultiCPUThread* adopted = worker.get();
    {
        std::lock_guard guard(FLock);
        if (!FClosing.load()) {
            // Before the start, which hands it to the worker's thread.
            adopted->FPool = this;
            FBusyThreads.push_back(std::move(worker));
            adopted->FWorkerNumber.store(int(FAvailableThreads.size() + FBusyThreads.size()));
            adopted->FValid.store(true);
            // Under the lock, so that a close sees the worker either not yet listed or running.
            adopted->start();
            return adopted;
        }
    }
    return nullptr; // closing: the worker, never started, goes here, outside the lock
}

int TThreadPoolCustom::AvailableThreadsCount() const {
    std::lock_guard guard(FLock);
    return int(FAvailableThreads.size());
}

int TThreadPoolCustom::BusyThreadsCount() const {
    std::lock_guard guard(FLock);
    return int(FBusyThreads.size());
}

TMultiCPUThread* TThreadPoolCustom::AcquireThread(TThreadEx* caller) {
    while (!FClosing.load()) {
        CheckThreads(caller);
        std::lock_guard guard(FLock);
        if (FClosing.load() || FAvailableThreads.empty())
            continue;
        TMultiCPUThread* worker = FAvailableThreads.front().get();
        worker->CheckValid();
        worker->FBusy.store(true);
        FBusyThreads.push_back(std::move(FAvailableThreads.front()));
        FAvailableThreads.erase(FAvailableThreads.begin());
        return worker;
    }
    return nullptr;
}

void TThreadPoolCustom::StartThread(TThreadEx* caller, TMultiCPUThread* worker) {
    worker->CheckValid();
    worker->FBusy.store(true);
    if (caller)
        caller->RegisterSubThread(worker);
    Trace([&] { return QStringLiteral("Resume thread:") + GUIDToString(worker->UniqID()); });
    worker->Wake();
    worker->CheckValid();
}

void TThreadPoolCustom::CheckThreads(TThreadEx* caller) {
    {
        const std::lock_guard grow(FGrowLock);
        if (!FClosing.load()) {
            for (int wanted = AddThreads(caller); wanted > 0; --wanted) {
                if (AvailableThreadsCount() + BusyThreadsCount() >= int(MaxWorkers) ||
                    !AddNewThread(CreateWorker()))
                    break;
            }
        }
    }
    std::unique_lock lock(FLock);
    while (!FClosing.load()) {
        TWorkers left;
        CheckBusyThreads(left);
        if (!left.empty()) {
            lock.unlock();
            left.clear(); // waits for their threads' ends
            lock.lock();
            break; // the requester asks again, and the subclass may replace them
        }
        if (!FAvailableThreads.empty())
            break;
        const std::size_t waited = std::min(FBusyThreads.size(), MaxWorkers);
        for (std::size_t i = 0; i < waited; ++i)
            FBusyThreads[i]->CheckValid();
        Trace([&] {
            QString text = QStringLiteral("WaitForMultipleObjects: %1 - ").arg(waited);
            for (std::size_t i = 0; i < waited; ++i)
                text += u',' + FBusyThreads[i]->FEventName;
            return text;
        });
        const quint64 seen = FGeneration;
        FChanged.wait_for(lock, FWarmed.load() ? WarmWait : ColdWait,
                          [&] { return FGeneration != seen || FClosing.load(); });
        Trace([] { return QStringLiteral("WaitForMultipleObjects END"); });
    }
    FWarmed.store(true);
}

void TThreadPoolCustom::CheckBusyThreads(TWorkers& left) {
    for (auto i = FBusyThreads.size(); i-- > 0;) {
        TMultiCPUThread* worker = FBusyThreads[i].get();
        Q_ASSERT(GOM().IsObj(worker)); // the pool owns it: it cannot have gone
        worker->CheckValid();
        const bool busy = worker->IsBusy(); // first: a leaving worker is marked left before idle
        const bool gone = worker->HasLeft();
        if (busy && !gone)
            continue;
        (gone ? left : FAvailableThreads).push_back(std::move(FBusyThreads[i]));
        FBusyThreads.erase(FBusyThreads.begin() + qsizetype(i));
    }
}

bool TThreadPoolCustom::AllWorkersParked() const {
    // Available workers sleep until woken; a busy-list one is parked once it is idle or has left.
    return std::all_of(FBusyThreads.begin(), FBusyThreads.end(), [](const auto& worker) {
        return !worker->IsBusy() || worker->HasLeft() || !worker->isRunning();
    });
}

void TThreadPoolCustom::WorkerChanged() {
    {
        std::lock_guard guard(FLock);
        ++FGeneration;
    }
    FChanged.notify_all();
}

void TThreadPoolCustom::CloseAndWaitForAllThreads() {
    const TMainThreadWaitScope refuseWorkerCalls;
    const bool onGuiThread = IsMainThread();
    TWorkers stopping;
    {
        std::unique_lock lock(FLock);
        FClosing.store(true);
        FChanged.notify_all(); // requesters waiting for a worker give up
        while (!AllWorkersParked()) {
            if (!onGuiThread) {
                FChanged.wait(lock, [&] { return AllWorkersParked(); });
                break;
            }
            // Busy workers may be waiting for the GUI thread: keep its events going.
            lock.unlock();
            ProcessMessagesAndSync();
            lock.lock();
            FChanged.wait_for(lock, GuiCloseSlice, [&] { return AllWorkersParked(); });
        }
        stopping = std::move(FAvailableThreads);
        std::move(FBusyThreads.begin(), FBusyThreads.end(), std::back_inserter(stopping));
        FAvailableThreads.clear();
        FBusyThreads.clear();
    }
    // Every worker sleeps now or has left: woken with mode 0, each runs its last pass and ends.
    for (const auto& worker : stopping) {
        worker->SetMode(0);
        worker->SetThreadPriority(TThreadPriority::tpTimeCritical);
        worker->Wake();
    }
    stopping.clear(); // waits for each thread's end, then frees it
}

QString GUIDToEventName(const TGUID& id) {
    QString name = QString::number(qint32(id.data1)) + QString::number(id.data2) + QString::number(id.data3);
    for (const uchar byte : id.data4)
        name += QString::number(byte);
    return name;
}

void CreateThreadPoolsList() {
    PoolList();
}

QList<TThreadPoolCustom*> ThreadPools() {
    auto& list = PoolList();
    std::lock_guard guard(list.Lock);
    return list.Items;
}

void CloseAndWaitForAllPools() {
    for (TThreadPoolCustom* pool : ThreadPools()) {
        // Events run while a pool closes: a pool destroyed meanwhile has left the list.
        if (ThreadPools().contains(pool))
            pool->CloseAndWaitForAllThreads();
    }
}
