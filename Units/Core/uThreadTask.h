#pragma once
// A thread that runs one procedure for a window: the procedure gets the running thread (for its
// guarded calls to the GUI thread) and the task's data. A task made by Create works for the state
// the window shows when it is made; one made by CreateForWindow works for the window whatever it
// shows later (for work that outlives the window's navigation and drops stale results itself).
// Either frees itself when done and logs whatever the procedure raises.

#include "uThreadEx.h"

#include <memory>
#include <type_traits>

class TThreadTask : public TThreadEx {
public:
    using TTaskThreadProcedure = std::function<void(TThreadTask& thread)>;

    // GUI thread: starts the task for the owner's current state; returns its identifier.
    static TGUID Create(IThreadStateOwner* owner, TTaskThreadProcedure procedure);
    // The same with data for the procedure: an object that dies with the task (a unique_ptr, a
    // value) or an interface (a shared_ptr); it may be empty.
    template <class TData>
    static TGUID Create(IThreadStateOwner* owner,
                        std::type_identity_t<std::function<void(TThreadTask&, TData&)>> procedure,
                        TData data) {
        return Create(owner, BindData(std::move(procedure), std::move(data)));
    }

    // GUI thread: a task bound to the window only. Its calls reach the window while the window
    // lives, the task is not stopped and the program is not closing; a new state of the window
    // does not make it stale.
    static TGUID CreateForWindow(IThreadStateOwner* owner, TTaskThreadProcedure procedure);
    template <class TData>
    static TGUID CreateForWindow(IThreadStateOwner* owner,
                                 std::type_identity_t<std::function<void(TThreadTask&, TData&)>> procedure,
                                 TData data) {
        return CreateForWindow(owner, BindData(std::move(procedure), std::move(data)));
    }

    // Task procedures hand their results to the GUI thread through this: the thread's guarded call.
    static bool ThreadSynchronizeProc(TThreadTask& thread, const TThreadProcedure& procedure);

    // GUI thread: the window lives, the task is not stopped and the program is not closing; a task
    // bound to the window's state also needs that state to be current.
    bool CheckForm() override;

protected:
    void Execute() override;

private:
    TThreadTask(IThreadStateOwner* owner, const TGUID& state, bool checkState,
                TTaskThreadProcedure procedure);
    static TGUID Start(IThreadStateOwner* owner, bool checkState, TTaskThreadProcedure procedure);

    template <class TData>
    static TTaskThreadProcedure BindData(std::function<void(TThreadTask&, TData&)> procedure, TData data) {
        auto kept = std::make_shared<TData>(std::move(data));
        return [procedure = std::move(procedure), kept](TThreadTask& thread) { procedure(thread, *kept); };
    }

    const bool FCheckState;
    TTaskThreadProcedure FProcedure;
};
