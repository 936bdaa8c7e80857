#pragma once
// Loads that take long enough to run beside the start-up (the visual style, the icon set, the
// person list) run on threads of their own, and the first code that needs a result waits for it
// there, once. The loader threads belong to their subsystems, which install a factory at start-up;
// without one a start starts nothing and a wait returns at once. A loader may also give a step for
// the GUI thread, for what only that thread may do with the result (the loader may end before the
// application object exists). GUI thread only.

#include "uDBThread.h"

#include <functional>

class TLoad {
public:
    static constexpr int DefaultWaitBoundMs = 10000;
    // Makes the loader thread, not started, without owner; it is started to free itself.
    using TLoaderFactory = std::function<TThreadPtr<TDBThread>()>;
    // Runs on the GUI thread once the first wait after a start is over, also when the loader ended
    // long before.
    using TGuiStep = std::function<void()>;

    // The program's loaders, made on first use.
    static TLoad& Instance();
    // A wait for a loader gives up after about `waitBoundMs`.
    explicit TLoad(int waitBoundMs = DefaultWaitBoundMs);

    void SetDBKernelIconsFactory(TLoaderFactory factory, TGuiStep step = {}) {
        Install(FIcons, std::move(factory), std::move(step));
    }
    void SetPersonsFactory(TLoaderFactory factory, TGuiStep step = {}) {
        Install(FPersons, std::move(factory), std::move(step));
    }
    void SetStyleFactory(TLoaderFactory factory, TGuiStep step = {}) {
        Install(FStyle, std::move(factory), std::move(step));
    }

    // Start the loader and keep its identifier.
    void StartDBKernelIconsThread();
    void StartPersonsThread();
    void StartStyleThread();

    // Blocking, processing events: the first call waits for the loader and then runs its GUI step,
    // later calls return at once.
    void RequaredDBKernelIcons();
    void RequaredStyle();

    // Blocking, processing events (a loader that needs the GUI thread can finish): until the
    // thread ends or leaves the thread registry, at most about the bound. At once for a thread
    // the registry does not know.
    void WaitForThread(const TGUID& id);

    // Empty before the start and after the first wait.
    TGUID DBKernelIconsThreadID() const { return FIcons.ID; }
    TGUID PersonsThreadID() const { return FPersons.ID; }
    TGUID StyleThreadID() const { return FStyle.ID; }

private:
    struct TLoader {
        TLoaderFactory Factory;
        TGuiStep GuiStep;
        TGUID ID;
        bool GuiStepPending = false;
    };
    static void Install(TLoader& loader, TLoaderFactory factory, TGuiStep step);
    void Start(TLoader& loader);
    void Requared(TLoader& loader, const QString& traceStep);

    int FWaitBoundMs;
    TLoader FIcons;
    TLoader FPersons;
    TLoader FStyle;
};
