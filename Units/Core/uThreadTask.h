#pragma once
// A thread that runs one procedure for a window: the procedure gets the running thread (for its
// guarded calls to the GUI thread) and the task's data. The task works for the state the window
// shows when it is made, frees itself when done and logs whatever the procedure raises.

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
        auto kept = std::make_shared<TData>(std::move(data));
        return Create(owner, [procedure = std::move(procedure), kept](TThreadTask& thread) {
            procedure(thread, *kept);
        });
    }

    // Task procedures hand their results to the GUI thread through this: the thread's guarded call.
    static bool ThreadSynchronizeProc(TThreadTask& thread, const TThreadProcedure& procedure);

protected:
    void Execute() override;

private:
    TThreadTask(IThreadStateOwner* owner, const TGUID& state, TTaskThreadProcedure procedure);

    TTaskThreadProcedure FProcedure;
};
