/*
 * Runs a caller's procedure on a thread of its own. Both creators meet in Start, which notes the
 * owner's state, builds the thread and launches it; the flag they pass decides later which test
 * CheckForm applies before work is done for the window.
 */
#include "uThreadTask.h"

#include "uRuntime.h"

TThreadTask::TThreadTask(IThreadStateOwner* owner, const TGUID& state, bool checkState,
                         TTaskThreadProcedure procedure)
    : TThreadEx(owner, state), FCheckState(checkState), FProcedure(std::move(procedure)) {}

TGUID TThreadTask::Start(IThreadStateOwner* owner, bool checkState, TTaskThreadProcedure procedure) {
    const TGUID state = owner ? owner->GetStateID() : GetEmptyGUID();
    // The constructor is private: a task always frees itself, nobody may own one.
    TThreadPtr<TThreadTask> task(new TThreadTask(owner, state, checkState, std::move(procedure)));
    // Read before the move: afterwards `task` no longer holds the thread, which may finish and
    // free itself before Start returns.
    const TGUID id = task->UniqID();
    StartFreeOnTerminate(std::move(task));
    return id;
}

TGUID TThreadTask::Create(IThreadStateOwner* owner, TTaskThreadProcedure procedure) {
    return Start(owner, true, std::move(procedure));
}

TGUID TThreadTask::CreateForWindow(IThreadStateOwner* owner, TTaskThreadProcedure procedure) {
    return Start(owner, false, std::move(procedure));
}

bool TThreadTask::CheckForm() {
    if (FCheckState)
        return TThreadEx::CheckForm();
    // Reached only by tasks from CreateForWindow: the owner's state is not compared here.
    if (!ThreadForm() || !IsOwnerAlive() || IsTerminated() || ApplicationClosing())
        return false;
    CheckThreadPriority();
    return true;
}

bool TThreadTask::ThreadSynchronizeProc(TThreadTask& thread, const TThreadProcedure& procedure) {
    return thread.SynchronizeProc(procedure);
}

void TThreadTask::Execute() {
    // The run around Execute logs what the procedure raises, and the thread ends quietly.
    if (FProcedure)
        FProcedure(*this);
}
