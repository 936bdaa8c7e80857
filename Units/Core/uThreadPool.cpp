#include "uThreadPool.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uThreadBridge.h"
#include "uTimeTraces.h"

#include <algorithm>
#include <chrono>

// Wakes whoever waits for a worker of the pool: a worker became idle or left. A generation count,
// read before looking at the workers, makes sure no such change between the look and the wait is
// lost.
struct TPoolSignal {
    quint64 Current() {
        std::lock_guard guard(Lock);
        return Generation;
    }
    void Notify() {
        {
            std::lock_guard guard(Lock);
            ++Generation;
        }
        Changed.notify_all();
    }
    void WaitForChange(quint64 seen, std::chrono::milliseconds bound) {
        std::unique_lock lock(Lock);
        Changed.wait_for(lock, bound, [&] { return Generation != seen; });
    }

    std::mutex Lock;
    std::condition_variable Changed;
    quint64 Generation = 0;
};

namespace {

const QString ValidationFailedMessage = QStringLiteral("Thread validation failed!");
// The explorer's job routine, whose failures this loop logs.
const QString JobFailedPrefix = QStringLiteral("TExplorerThread.ProcessThreadImages");

// A pool waits this long for a busy worker before it looks again: short until the first wait is
// over (new workers report idle without a signal), long after.
constexpr std::chrono::milliseconds ColdWait{10};
constexpr std::chrono::milliseconds WarmWait{1000};
constexpr std::chrono::milliseconds CloseWait{10};
// The most busy workers a wait looks at; a pool keeps no more.
constexpr std::size_t MaxWaitedWorkers = 4;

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
        // Whatever ends the loop, the pool hears that this worker is gone.
        ~TLeave() {
            Worker.FBusy.store(false);
            Worker.ReportIdle();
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
        ReportIdle();
        if (stop)
            return;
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

void TMultiCPUThread::ReportIdle() {
    std::shared_ptr<TPoolSignal> signal;
    {
        std::lock_guard guard(FWakeLock);
        signal = FPoolSignal;
    }
    if (signal)
        signal->Notify();
}

TThreadPoolCustom::TThreadPoolCustom() : FSignal(std::make_shared<TPoolSignal>()) {
    auto& list = PoolList();
    std::lock_guard guard(list.Lock);
    list.Items.append(this);
}

TThreadPoolCustom::~TThreadPoolCustom() {
    auto& list = PoolList();
    std::lock_guard guard(list.Lock);
    list.Items.removeOne(this);
}

void TThreadPoolCustom::AddNewThread(TMultiCPUThread* worker) {
    {
        // The worker may be running already: it reads the signal under its own lock.
        std::lock_guard guard(worker->FWakeLock);
        worker->FPoolSignal = FSignal;
    }
    std::lock_guard guard(FLock);
    FBusyThreads.push_back(worker);
    worker->FWorkerNumber.store(int(FAvailableThreads.size() + FBusyThreads.size()));
    worker->FValid.store(true);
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
        TMultiCPUThread* worker = FAvailableThreads.front();
        worker->CheckValid();
        worker->FBusy.store(true);
        FAvailableThreads.erase(FAvailableThreads.begin());
        FBusyThreads.push_back(worker);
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
        std::lock_guard guard(FLock);
        AddThreads(caller);
    }
    while (!FClosing.load()) {
        const quint64 seen = FSignal->Current();
        {
            std::lock_guard guard(FLock);
            CheckBusyThreads();
            if (!FAvailableThreads.empty())
                break;
            const std::size_t waited = std::min(FBusyThreads.size(), MaxWaitedWorkers);
            for (std::size_t i = 0; i < waited; ++i)
                FBusyThreads[i]->CheckValid();
            Trace([&] {
                QString text = QStringLiteral("WaitForMultipleObjects: %1 - ").arg(waited);
                for (std::size_t i = 0; i < waited; ++i)
                    text += u',' + FBusyThreads[i]->FEventName;
                return text;
            });
        }
        FSignal->WaitForChange(seen, FWarmed.load() ? WarmWait : ColdWait);
        Trace([] { return QStringLiteral("WaitForMultipleObjects END"); });
    }
    FWarmed.store(true);
}

void TThreadPoolCustom::CheckBusyThreads() {
    std::lock_guard guard(FLock);
    for (auto i = FBusyThreads.size(); i-- > 0;) {
        TMultiCPUThread* worker = FBusyThreads[i];
        // GOM first: a worker that has left it may be freed memory.
        if (!GOM().IsObj(worker)) {
            FBusyThreads.erase(FBusyThreads.begin() + qsizetype(i));
            continue;
        }
        worker->CheckValid();
        if (!worker->IsBusy()) {
            FAvailableThreads.push_back(worker);
            FBusyThreads.erase(FBusyThreads.begin() + qsizetype(i));
        }
    }
}

void TThreadPoolCustom::CloseAndWaitForAllThreads() {
    FClosing.store(true);
    const TMainThreadWaitScope refuseWorkerCalls;
    std::vector<TMultiCPUThread*> stopping;
    while (true) {
        FSignal->WaitForChange(FSignal->Current(), CloseWait);
        ProcessMessagesAndSync();
        std::vector<TMultiCPUThread*> taken;
        {
            std::lock_guard guard(FLock);
            if (FAvailableThreads.empty() && FBusyThreads.empty() && stopping.empty())
                break;
            CheckBusyThreads();
            for (TMultiCPUThread* worker : FAvailableThreads) {
                if (!GOM().IsObj(worker))
                    continue;
                worker->SetMode(0);
                worker->SetThreadPriority(TThreadPriority::tpTimeCritical);
                taken.push_back(worker);
            }
            FAvailableThreads.clear();
        }
        // An idle worker cannot end before it is woken, so the ones taken are still alive here.
        for (TMultiCPUThread* worker : taken) {
            worker->Wake();
            stopping.push_back(worker);
        }
        const auto gone = std::find_if(stopping.begin(), stopping.end(),
                                       [](TMultiCPUThread* worker) { return !GOM().IsObj(worker); });
        if (gone != stopping.end())
            stopping.erase(gone);
    }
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
