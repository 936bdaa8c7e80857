#include "uThreadTask.h"

TThreadTask::TThreadTask(IThreadStateOwner* owner, const TGUID& state, TTaskThreadProcedure procedure)
    : TThreadEx(owner, state), FProcedure(std::move(procedure)) {}

TGUID TThreadTask::Create(IThreadStateOwner* owner, TTaskThreadProcedure procedure) {
    const TGUID state = owner ? owner->GetStateID() : GetEmptyGUID();
    // The constructor is private: a task always frees itself, nobody may own one.
    TThreadPtr<TThreadTask> task(new TThreadTask(owner, state, std::move(procedure)));
    const TGUID id = task->UniqID();
    StartFreeOnTerminate(std::move(task));
    return id;
}

bool TThreadTask::ThreadSynchronizeProc(TThreadTask& thread, const TThreadProcedure& procedure) {
    return thread.SynchronizeProc(procedure);
}

void TThreadTask::Execute() {
    // The run around Execute logs what the procedure raises, and the thread ends quietly.
    if (FProcedure)
        FProcedure(*this);
}
