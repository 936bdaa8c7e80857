#include "uThreadForm.h"

#include "uManagerObjects.h"

#include <QPointer>

#include <algorithm>

TThreadForm::TThreadForm(QWidget* parent)
    : TDBForm(parent), FStateID(GetEmptyGUID()), FSubStateID(GetEmptyGUID()) {}

TThreadForm::~TThreadForm() {
    TerminateAllThreads();
}

void TThreadForm::NewFormState() {
    const TGUID previous = FStateID;
    FStateID = GetGUID();
    NewFormSubState();
    StateChanged(previous);
}

void TThreadForm::NewFormSubState() {
    FSubStateID = GetGUID();
}

bool TThreadForm::IsActualState(const TGUID& state) {
    return state == FStateID || state == FSubStateID;
}

bool TThreadForm::IsActiveForm() {
    return isActiveWindow();
}

void TThreadForm::RegisterThread(TThreadEx* thread) {
    std::lock_guard guard(FThreadsLock);
    // Queued to this window: a closed window drops the call, and the guard keeps a window that is
    // going from being entered.
    const QMetaObject::Connection onTerminate = connect(
        thread, &QThread::finished, this,
        [form = QPointer<TThreadForm>(this), thread] {
            if (form)
                form->ThreadTerminated(thread);
        },
        Qt::QueuedConnection);
    FThreads.push_back({thread, onTerminate});
}

void TThreadForm::ThreadTerminated(TThreadEx* thread) {
    // The thread may be freed by now: it is compared, never followed.
    std::lock_guard guard(FThreadsLock);
    const auto it = std::find_if(FThreads.begin(), FThreads.end(),
                                 [thread](const TListedThread& listed) { return listed.Thread == thread; });
    if (it != FThreads.end())
        FThreads.erase(it);
}

void TThreadForm::TerminateAllThreads() {
    std::lock_guard guard(FThreadsLock);
    for (const TListedThread& listed : FThreads) {
        disconnect(listed.OnTerminate);
        // A worker whose owner freed it without its end reaching us yet is not followed.
        if (GOM().IsObj(static_cast<const TDBThread*>(listed.Thread)))
            listed.Thread->TerminateWithSubThreads();
    }
    // Their ends no longer report here, so they would stay listed for ever.
    FThreads.clear();
}

int TThreadForm::ThreadCount() {
    std::lock_guard guard(FThreadsLock);
    return int(FThreads.size());
}
