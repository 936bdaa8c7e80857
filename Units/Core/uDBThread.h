#pragma once
// The base of every worker thread of the program. TDBCustomThread gives a thread an identity in
// the thread registry; TDBThread adds the window it works for (its owner), the guarded calls to
// the GUI thread and translation in the thread's own scope. A worker implements Execute.
//
// Ownership: a thread object is either owned by its maker (TThreadPtr: destroying it asks the
// thread to end and waits) or frees itself once it has ended (StartFreeOnTerminate: deleted on the
// GUI thread). A thread never starts from a constructor: the helpers below start it once the
// most-derived constructor is done.

#include "uGUIDUtils.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using TThreadProcedure = std::function<void()>;

class TDBCustomThread : public QThread {
public:
    ~TDBCustomThread() override;
    // Random, never the empty identifier; the thread registry lists the thread under it.
    const TGUID& UniqID() const { return FUniqID; }
    // Asks the thread to end; it polls Terminated. Unlike QThread::terminate, nothing is killed.
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Once the thread has ended its object is deleted on the GUI thread. Only for threads that
    // nobody owns.
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate.store(value); }
    bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
    // Whether the thread's run has ended; once true, the caller sees everything the thread wrote.
    bool HasRunEnded() const { return FRunEnded.load(std::memory_order_acquire); }

protected:
    TDBCustomThread();
    void SetRunEnded() { FRunEnded.store(true, std::memory_order_release); }

private:
    TGUID FUniqID;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<bool> FRunEnded{false};
};

class TDBThread : public TDBCustomThread {
public:
    ~TDBThread() override;
    // The thread's class name ("TExplorerThread"): the translation scope of its texts.
    virtual QString GetThreadID() const;
    QString Translate(const QString& text) const;
    QString TranslateInScope(const QString& text, const QString& scope) const;
    // "|.jpg|.png|…": the supported extensions, asked of the file associations until they answer,
    // then kept. The thread's own use only.
    QString GetSupportedExt();

protected:
    // The owner is the window the thread works for, nullptr for none; it lists itself in GOM.
    explicit TDBThread(QObject* owner);

    // The worker's job, on the thread. Whatever it raises is logged and ends the thread.
    virtual void Execute() = 0;
    // On the thread after Execute, also when Execute raised.
    virtual void DoTerminate() {}

    // Worker thread, blocking: runs the call on the GUI thread when the thread has no owner or its
    // owner still lives. Otherwise, or when the GUI thread refuses it, the call does not run, the
    // thread is asked to end and the result is false.
    virtual bool SynchronizeEx(const TThreadProcedure& method);
    virtual bool SynchronizeProc(const TThreadProcedure& procedure);

    // Listed in GOM and not destroyed (a new object at the old address does not count). Sure only
    // on the GUI thread, where windows die.
    bool IsOwnerAlive() const;
    QObject* Owner() const { return FOwner; }
    // Any thread, while the thread is idle: the window it works for from now on.
    void SetOwner(QObject* owner, const QPointer<QObject>& guard);
    const QPointer<QObject>& OwnerGuard() const { return FOwnerGuard; }

private:
    void run() final;
    bool Deliver(const TThreadProcedure& call);

    QString FSupportedExt;
    QObject* FOwner;
    QPointer<QObject> FOwnerGuard;
    std::atomic<Qt::HANDLE> FSystemThreadID{nullptr};
};

// Deleter of owned threads: asks the thread to end, waits for it (on the GUI thread processing
// events and refusing its calls meanwhile), then deletes it.
struct TThreadDeleter {
    void operator()(TDBCustomThread* thread) const noexcept;
};
template <class T> using TThreadPtr = std::unique_ptr<T, TThreadDeleter>;

// A thread that has not started yet.
template <class T, class... TArgs> TThreadPtr<T> CreateSuspendedThread(TArgs&&... args) {
    return TThreadPtr<T>(new T(std::forward<TArgs>(args)...));
}

// A running thread that the caller owns.
template <class T, class... TArgs> TThreadPtr<T> CreateThread(TArgs&&... args) {
    TThreadPtr<T> thread = CreateSuspendedThread<T>(std::forward<TArgs>(args)...);
    thread->start();
    return thread;
}

// Starts a thread that frees itself once it has ended. The pointer is good only while GOM lists
// it (keep UniqID to ask about it later).
template <class T> T* StartFreeOnTerminate(TThreadPtr<T> thread) {
    T* running = thread.release();
    running->SetFreeOnTerminate(true);
    running->start();
    return running;
}

// No input-method editor belongs to a thread here: nothing to disable.
inline void DisableThreadIME() {}
