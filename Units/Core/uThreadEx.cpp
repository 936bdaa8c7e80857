#include "uThreadEx.h"

#include "uExceptions.h"
#include "uManagerObjects.h"
#include "uRuntime.h"
#include "uThreadBridge.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

const QString SubThreadIsSelfMessage = QStringLiteral("SubThread and Self are equal");

// Bounds of one wait for sub-threads before GOM is asked again about the ones still listed; the
// GUI thread's is short because it processes events between waits.
constexpr std::chrono::milliseconds WorkerSubThreadWait{1000};
constexpr std::chrono::milliseconds GuiSubThreadWait{10};

QThread::Priority ToQtPriority(TThreadPriority priority) {
    switch (priority) {
    // Qt's idle priority is Linux's SCHED_IDLE, which an unprivileged thread can never leave again: a
    // worker of a window once inactive would stay there after the window is active again. The lowest
    // priority is one it can come back from.
    case TThreadPriority::tpIdle:
    case TThreadPriority::tpLowest:
        return QThread::LowestPriority;
    case TThreadPriority::tpLower:
        return QThread::LowPriority;
    case TThreadPriority::tpNormal:
        return QThread::NormalPriority;
    case TThreadPriority::tpHigher:
        return QThread::HighPriority;
    case TThreadPriority::tpHighest:
        return QThread::HighestPriority;
    case TThreadPriority::tpTimeCritical:
        return QThread::TimeCriticalPriority;
    }
    return QThread::NormalPriority;
}

} // namespace

TThreadEx::TThreadEx(IThreadStateOwner* owner, const TGUID& state)
    : TDBThread(owner ? owner->OwnerObject() : nullptr), FThreadForm(owner), FStateID(state) {}

TThreadEx::~TThreadEx() {
    Terminate();
    WaitForSubThreads();
}

bool TThreadEx::IsTerminated() const {
    return IsVirtualTerminate() ? FVirtualTerminate.load() : Terminated();
}

void TThreadEx::SetTerminated(bool value) {
    if (IsVirtualTerminate())
        FVirtualTerminate.store(value);
    else if (value)
        Terminate();
}

void TThreadEx::TerminateWithSubThreads() {
    {
        std::lock_guard guard(FSubThreadsLock);
        for (TThreadEx* subThread : FSubThreads)
            subThread->SetTerminated(true);
    }
    SetTerminated(true);
}

void TThreadEx::RegisterSubThread(TThreadEx* subThread) {
    if (subThread == this)
        throw Exception(SubThreadIsSelfMessage);
    std::lock_guard guard(FSubThreadsLock);
    subThread->FParentThread.store(this);
    if (std::find(FSubThreads.begin(), FSubThreads.end(), subThread) == FSubThreads.end())
        FSubThreads.push_back(subThread);
}

void TThreadEx::UnRegisterSubThread(TThreadEx* subThread) {
    {
        std::lock_guard guard(FSubThreadsLock);
        // Only our own mark: a worker may already serve another parent.
        TThreadEx* self = this;
        subThread->FParentThread.compare_exchange_strong(self, nullptr);
        FSubThreads.erase(std::remove(FSubThreads.begin(), FSubThreads.end(), subThread), FSubThreads.end());
    }
    FSubThreadLeft.notify_all();
}

bool TThreadEx::HasSubThreadsLeft() {
    // From the end, so that dropping one leaves the indexes still to look at in place.
    for (auto i = FSubThreads.size(); i-- > 0;)
        if (!GOM().IsObj(FSubThreads[i]))
            FSubThreads.erase(FSubThreads.begin() + qsizetype(i));
    return !FSubThreads.empty();
}

void TThreadEx::WaitForSubThreads() {
    const bool onGuiThread = IsMainThread();
    std::optional<TMainThreadWaitScope> refuseWorkerCalls;
    std::unique_lock lock(FSubThreadsLock);
    while (HasSubThreadsLeft()) {
        if (!onGuiThread) {
            FSubThreadLeft.wait_for(lock, WorkerSubThreadWait);
            continue;
        }
        // The GUI thread never talks to the bridge under our lock.
        lock.unlock();
        if (!refuseWorkerCalls)
            refuseWorkerCalls.emplace();
        else
            ProcessMessagesAndSync();
        lock.lock();
        FSubThreadLeft.wait_for(lock, GuiSubThreadWait);
    }
}

void TThreadEx::RegisterWithForm() {
    if (FThreadForm && IsOwnerAlive())
        FThreadForm->RegisterThread(this);
}

bool TThreadEx::CheckForm() {
    if (!FThreadForm || !IsOwnerAlive() || IsTerminated() || ApplicationClosing())
        return false;
    const bool actual = FThreadForm->IsActualState(FStateID);
    CheckThreadPriority();
    return actual;
}

void TThreadEx::CheckThreadPriority() {
    if (!FThreadForm)
        return;
    const TThreadPriority wanted =
        FThreadForm->IsActiveForm() ? TThreadPriority::tpLowest : TThreadPriority::tpIdle;
    if (wanted != ThreadPriority())
        SetThreadPriority(wanted);
}

void TThreadEx::SetThreadPriority(TThreadPriority priority) {
    FPriority.store(priority);
    // Qt sets priorities of running threads only, and an unprivileged process may not raise one
    // again once lowered: what the system refuses is ignored, the value is kept.
    if (isRunning())
        setPriority(ToQtPriority(priority));
}

void TThreadEx::AssignOwner(const TThreadEx& sender) {
    FThreadForm = sender.FThreadForm;
    FStateID = sender.FStateID;
    SetOwner(sender.Owner(), sender.OwnerGuard());
}

bool TThreadEx::SynchronizeEx(const TThreadProcedure& method) {
    return Deliver(method);
}

bool TThreadEx::SynchronizeProc(const TThreadProcedure& procedure) {
    return Deliver(procedure);
}

bool TThreadEx::SynchronizeCheck() {
    return SynchronizeEx([] {});
}

void TThreadEx::DoTerminate() {
    WaitForSubThreads();
}

bool TThreadEx::Deliver(const TThreadProcedure& call) {
    // A stopped thread does not even queue its call.
    if (IsTerminated())
        return false;
    bool delivered = false;
    const bool ran = RunInMainThread([&] {
        delivered = CheckForm();
        if (delivered)
            call();
        else
            SetTerminated(true);
    });
    if (!ran)
        SetTerminated(true);
    return ran && delivered;
}
