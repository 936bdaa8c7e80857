#pragma once
// A window whose content worker threads fill. Its state identifier names what it shows now: a
// worker made for one state delivers only while the window still shows that state, so moving on
// makes every older worker stale without telling it. The window lists the workers that register
// with it and asks them to end when it closes, without waiting for them.

#include "uDBForm.h"
#include "uThreadEx.h"

#include <QMetaObject>

#include <mutex>
#include <vector>

class TThreadForm : public TDBForm, public IThreadStateOwner {
    Q_OBJECT
public:
    // Asks the listed workers to end (TerminateAllThreads).
    ~TThreadForm() override;

    // GUI thread: a new state and sub-state; StateChanged gets the old state.
    void NewFormState();
    // GUI thread: a new sub-state; the state stays, so its workers remain current.
    void NewFormSubState();
    TGUID SubStateID() const { return FSubStateID; }

    // IThreadStateOwner. Both identifiers are all zero until the first NewFormState.
    QObject* OwnerObject() override { return this; }
    bool IsActualState(const TGUID& state) override;
    bool IsActiveForm() override;
    TGUID GetStateID() override { return FStateID; }
    // Any thread: lists the worker; its end reaches this window, queued, only while it lives.
    void RegisterThread(TThreadEx* thread) override;

    // Asks every listed worker and its sub-threads to end and forgets them; does not wait, and
    // their ends no longer reach the window.
    void TerminateAllThreads();
    // Workers listed now.
    int ThreadCount();

protected:
    explicit TThreadForm(QWidget* parent = nullptr);
    // Called by NewFormState once the new identifiers are set.
    virtual void StateChanged(const TGUID& previousState) {}

private:
    struct TListedThread {
        TThreadEx* Thread;
        QMetaObject::Connection OnTerminate;
    };
    // GUI thread, queued from the worker's end.
    void ThreadTerminated(TThreadEx* thread);

    std::mutex FThreadsLock; // before a listed thread's sub-thread lock
    std::vector<TListedThread> FThreads;
    TGUID FStateID;
    TGUID FSubStateID;
};
