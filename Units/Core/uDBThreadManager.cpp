/*
 * Keeps a mutex-guarded list of thread objects and lets the GUI thread wait until none of them
 * runs. Threads are entered and taken out by pointer, yet program threads are matched by their
 * identifier. The wait reads the same list and a stored callback under the lock, then sleeps and
 * calls out without it. Listed objects must stay alive, because the wait dereferences the pointers
 * it finds.
 */
#include "uDBThreadManager.h"

#include "uDBThread.h"
#include "uThreadBridge.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds WaitPassSleep{1};

} // namespace

void TDBThreadManager::AddThread(QThread* thread) {
    const auto* own = dynamic_cast<const TDBCustomThread*>(thread);
    const TThreadInfo info{thread, own ? own->UniqID() : GetEmptyGUID()};
    std::lock_guard guard(FLock);
    FThreads.push_back(info);
}

void TDBThreadManager::RemoveThread(QThread* thread) {
    const auto* own = dynamic_cast<const TDBCustomThread*>(thread);
    std::lock_guard guard(FLock);
    // A later thread object can reuse an address, whereas the identifier stays with one object.
    const auto it = std::find_if(FThreads.begin(), FThreads.end(), [&](const TThreadInfo& info) {
        return own ? IsEqualGUIDs(info.ID, own->UniqID()) : info.Thread == thread;
    });
    if (it != FThreads.end())
        FThreads.erase(it);
}

bool TDBThreadManager::IsThread(const TGUID& id) const {
    return GetThreadHandle(id) != nullptr;
}

QThread* TDBThreadManager::GetThreadHandle(const TGUID& id) const {
    std::lock_guard guard(FLock);
    const auto it = std::find_if(FThreads.begin(), FThreads.end(),
                                 [&](const TThreadInfo& info) { return IsEqualGUIDs(info.ID, id); });
    return it != FThreads.end() ? it->Thread : nullptr;
}

int TDBThreadManager::ThreadCount() const {
    std::lock_guard guard(FLock);
    return int(FThreads.size());
}

void TDBThreadManager::WaitForAllThreads(int milliseconds) {
    TMainThreadWaitScope refuseWorkerCalls;
    QElapsedTimer elapsed;
    elapsed.start();
    int count;
    do {
        std::function<void()> idle;
        {
            std::lock_guard guard(FLock);
            // A thread that frees itself is freed by the GUI thread's events, which this wait does not
            // serve: one whose run has ended is done. Its object goes once the message loop runs.
            count = int(std::count_if(FThreads.begin(), FThreads.end(),
                                      [](const TThreadInfo& info) { return info.Thread->isRunning(); }));
            // std::mutex is not recursive: the callback is copied here and run after the unlock,
            // so that it may use the registry itself.
            idle = FIdleCallback;
        }
        std::this_thread::sleep_for(WaitPassSleep);
        if (idle)
            idle();
        // Runs in the pass that counted 0 as well, since that count dates from before the sleep.
        CheckSynchronize();
    } while (count != 0 && elapsed.elapsed() <= milliseconds);
}

void TDBThreadManager::SetIdleCallback(std::function<void()> callback) {
    std::lock_guard guard(FLock);
    FIdleCallback = std::move(callback);
}

TDBThreadManager& DBThreadManager() {
    static TDBThreadManager registry;
    return registry;
}
