#pragma once
// Helpers of the thread tests: a window stand-in that owns workers, scripted worker threads, a
// gate that holds a worker back, a log capture that workers may write to, and bounded waits that
// keep the GUI thread (the test's main thread) serving events.

#include "TextTestSupport.h"
#include "WaitSupport.h"
#include "uDBThread.h"
#include "uDBThreadManager.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uRuntime.h"
#include "uThreadBridge.h"
#include "uThreadEx.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A window that owns workers: listed in GOM while it lives, with a state the test moves on.
class TFakeOwner : public QObject, public IThreadStateOwner {
public:
    TFakeOwner() : FState(GetGUID()) { GOM().AddObj(static_cast<QObject*>(this)); }
    ~TFakeOwner() override { GOM().RemoveObj(static_cast<QObject*>(this)); }

    void NewFormState() { FState = GetGUID(); }
    void SetActive(bool active) { FActive = active; }
    int RegisteredThreads() const { return FRegistered.load(); }

    QObject* OwnerObject() override { return this; }
    bool IsActualState(const TGUID& state) override { return state == FState; }
    bool IsActiveForm() override { return FActive; }
    TGUID GetStateID() override { return FState; }
    void RegisterThread(TThreadEx*) override { ++FRegistered; }

private:
    TGUID FState;
    bool FActive = false;
    std::atomic<int> FRegistered{0};
};

// Holds workers back until opened.
class TGate {
public:
    void Open() {
        {
            std::lock_guard guard(FLock);
            FOpen = true;
        }
        FOpened.notify_all();
    }
    bool Wait(int timeoutMs = HangTimeoutMs) {
        std::unique_lock lock(FLock);
        return FOpened.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FOpen; });
    }

private:
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// Captures what reaches EventLog, from any thread, while it lives.
class TThreadLogCapture {
public:
    TThreadLogCapture() {
        FPrevious = SetEventLogSink([this](const QString& text) {
            std::lock_guard guard(FLock);
            FLines << text;
        });
    }
    ~TThreadLogCapture() { SetEventLogSink(FPrevious); }
    QStringList Lines() {
        std::lock_guard guard(FLock);
        return FLines;
    }
    bool Contains(const QString& part) { return !Lines().filter(part).isEmpty(); }

private:
    std::mutex FLock;
    QStringList FLines;
    TEventLogSink FPrevious;
};

// A program thread whose Execute runs the test's script; its guarded calls are public.
class TScriptThread : public TDBThread {
public:
    using TScript = std::function<void(TScriptThread&)>;
    TScriptThread(QObject* owner, TScript script) : TDBThread(owner), FScript(std::move(script)) {}
    bool Sync(const TThreadProcedure& call) { return SynchronizeEx(call); }
    bool SyncProc(const TThreadProcedure& call) { return SynchronizeProc(call); }

protected:
    void Execute() override { FScript(*this); }

private:
    TScript FScript;
};

// The same for a window-bound thread; `reusable` makes it stop by its own flag like a pool worker.
class TScriptThreadEx : public TThreadEx {
public:
    using TScript = std::function<void(TScriptThreadEx&)>;
    TScriptThreadEx(IThreadStateOwner* owner, TScript script, bool reusable = false)
        : TThreadEx(owner, owner ? owner->GetStateID() : GetEmptyGUID()), FScript(std::move(script)),
          FReusable(reusable) {}
    bool IsVirtualTerminate() const override { return FReusable; }
    bool Sync(const TThreadProcedure& call) { return SynchronizeEx(call); }
    bool Check() { return SynchronizeCheck(); }

protected:
    void Execute() override {
        if (FScript)
            FScript(*this);
    }

private:
    TScript FScript;
    bool FReusable;
};

// The registry wait serves events for the length of a test, as the start-up makes it do.
class TScopedIdleCallback {
public:
    explicit TScopedIdleCallback(std::function<void()> callback) {
        DBThreadManager().SetIdleCallback(std::move(callback));
    }
    ~TScopedIdleCallback() { DBThreadManager().SetIdleCallback({}); }
    TScopedIdleCallback(const TScopedIdleCallback&) = delete;
    TScopedIdleCallback& operator=(const TScopedIdleCallback&) = delete;
};
