#include "uThreadBridge.h"

#include "uRuntime.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// ApplicationClosing has no notification, so a waiting worker looks at it this often.
constexpr std::chrono::milliseconds ClosingPollInterval{10};
constexpr std::chrono::microseconds SpinBeforeSleep{300};

enum TCallState : int { csPending, csRunning, csDone, csRefused };

struct TCall {
    TCall(const std::function<void()>* call, const QThread* caller) : Call(call), Caller(caller) {}

    // The caller's own function: it blocks until the call is done or refused, and a refused call
    // is never touched again, so the pointer outlives every use.
    const std::function<void()>* Call;
    const QThread* Caller;
    std::atomic<int> State{csPending};
    std::mutex Lock; // guards the hand-back: the state's last change, Error and the wake-up
    std::condition_variable Finished;
    std::exception_ptr Error;
};

using TCallPtr = std::shared_ptr<TCall>;

// Pending -> refused, and wakes the caller. False when the call had already left pending.
bool Refuse(TCall& call) {
    {
        std::lock_guard guard(call.Lock);
        int expected = csPending;
        if (!call.State.compare_exchange_strong(expected, csRefused))
            return false;
    }
    call.Finished.notify_one();
    return true;
}

class TBridge {
public:
    // Queues the call unless calls of that thread are refused now.
    bool Add(const TCallPtr& call) {
        std::lock_guard guard(FLock);
        if (IsRefused(call->Caller))
            return false;
        FPending.push_back(call);
        FPosted.push_back(call);
        return true;
    }

    // GUI thread: the call the next queued event stands for (each added call posts one event). Taken
    // under the lock, so the worker's writes reach this thread in a way the thread checker sees: the
    // hand-over inside Qt's event queue is invisible to it.
    TCallPtr TakePosted() {
        std::lock_guard guard(FLock);
        if (FPosted.empty())
            return nullptr;
        TCallPtr call = std::move(FPosted.front());
        FPosted.pop_front();
        return call;
    }

    void Forget(const TCallPtr& call) {
        std::lock_guard guard(FLock);
        FPending.erase(std::remove(FPending.begin(), FPending.end(), call), FPending.end());
    }

    // GUI thread: pending -> running, unless the call was refused or the program is closing.
    // Under the lock, which also hands the worker's writes to this thread.
    bool BeginRun(TCall& call) {
        std::lock_guard guard(FLock);
        if (ApplicationClosing() || IsRefused(call.Caller)) {
            Refuse(call);
            return false;
        }
        int expected = csPending;
        return call.State.compare_exchange_strong(expected, csRunning);
    }

    void BeginWait(const QThread* worker) {
        std::lock_guard guard(FLock);
        if (worker)
            FRefusedWorkers.push_back(worker);
        else
            ++FRefuseAll;
        for (const TCallPtr& call : FPending)
            if (!worker || call->Caller == worker)
                Refuse(*call);
    }

    void EndWait(const QThread* worker) {
        std::lock_guard guard(FLock);
        if (!worker) {
            --FRefuseAll;
            return;
        }
        const auto it = std::find(FRefusedWorkers.begin(), FRefusedWorkers.end(), worker);
        if (it != FRefusedWorkers.end())
            FRefusedWorkers.erase(it);
    }

    int PendingCount() {
        std::lock_guard guard(FLock);
        return int(std::count_if(FPending.begin(), FPending.end(),
                                 [](const TCallPtr& call) { return call->State.load() == csPending; }));
    }

private:
    bool IsRefused(const QThread* caller) const {
        return FRefuseAll > 0 ||
               std::find(FRefusedWorkers.begin(), FRefusedWorkers.end(), caller) != FRefusedWorkers.end();
    }

    std::mutex FLock;
    std::vector<TCallPtr> FPending;
    std::deque<TCallPtr> FPosted;
    int FRefuseAll = 0;
    std::vector<const QThread*> FRefusedWorkers;
};

TBridge& Bridge() {
    static TBridge bridge;
    return bridge;
}

// GUI thread: the queued half of a worker's call.
void RunQueuedCall(const TCallPtr& call) {
    if (!Bridge().BeginRun(*call))
        return;
    std::exception_ptr error;
    try {
        (*call->Call)();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard guard(call->Lock);
        call->Error = error;
        call->State.store(csDone);
    }
    call->Finished.notify_one();
}

// Worker side: true when the call ran, false when it was refused.
bool WaitForCall(TCall& call) {
    // Most calls are back within a fraction of a millisecond: looking a moment before sleeping
    // spares the caller a sleep and the GUI thread the wake-up.
    const auto finished = [&call] {
        const int state = call.State.load();
        return state == csDone || state == csRefused;
    };
    const auto spinUntil = std::chrono::steady_clock::now() + SpinBeforeSleep;
    while (!finished() && std::chrono::steady_clock::now() < spinUntil)
        std::this_thread::yield();
    if (finished())
        return call.State.load() == csDone;
    std::unique_lock lock(call.Lock);
    while (!call.Finished.wait_for(lock, ClosingPollInterval, finished)) {
        if (!ApplicationClosing())
            continue;
        // A running call is let finish: its caller must not hear "refused" for a call that ran.
        int expected = csPending;
        if (call.State.compare_exchange_strong(expected, csRefused))
            break;
    }
    return call.State.load() == csDone;
}

} // namespace

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool RunInMainThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        call();
        return true;
    }
    if (ApplicationClosing())
        return false;
    auto queued = std::make_shared<TCall>(&call, QThread::currentThread());
    if (!Bridge().Add(queued))
        return false;
    QMetaObject::invokeMethod(
        app,
        [] {
            if (const TCallPtr posted = Bridge().TakePosted())
                RunQueuedCall(posted);
        },
        Qt::QueuedConnection);
    const bool ran = WaitForCall(*queued);
    Bridge().Forget(queued);
    if (ran && queued->Error)
        std::rethrow_exception(queued->Error);
    return ran;
}

void ProcessMessagesAndSync() {
    if (!IsMainThread())
        return;
    QCoreApplication::processEvents();
    CheckSynchronize();
}

void CheckSynchronize() {
    if (IsMainThread())
        QCoreApplication::sendPostedEvents();
}

TMainThreadWaitScope::TMainThreadWaitScope() : TMainThreadWaitScope(nullptr) {}

TMainThreadWaitScope::TMainThreadWaitScope(const QThread* worker) : FActive(IsMainThread()), FWorker(worker) {
    if (FActive)
        Bridge().BeginWait(FWorker);
}

TMainThreadWaitScope::~TMainThreadWaitScope() {
    if (FActive)
        Bridge().EndWait(FWorker);
}

int PendingMainThreadCalls() {
    return Bridge().PendingCount();
}
