#include "uStartupLoaders.h"

#include "uDBThreadManager.h"
#include "uLogger.h"
#include "uThreadBridge.h"
#include "uTimeTraces.h"

#include <QDeadlineTimer>

#include <utility>

namespace {

// One wait on the loader before the GUI thread processes events again.
constexpr int WaitStepMs = 10;

} // namespace

TLoad& TLoad::Instance() {
    static TLoad load;
    return load;
}

TLoad::TLoad(int waitBoundMs) : FWaitBoundMs(waitBoundMs) {}

void TLoad::StartDBKernelIconsThread() {
    Start(FIcons);
}

void TLoad::StartPersonsThread() {
    Start(FPersons);
}

void TLoad::StartStyleThread() {
    Start(FStyle);
}

void TLoad::RequaredDBKernelIcons() {
    Requared(FIcons, QStringLiteral("TLoad.RequaredDBKernelIcons"));
}

void TLoad::RequaredStyle() {
    Requared(FStyle, QStringLiteral("TLoad.RequaredStyle"));
}

void TLoad::Install(TLoader& loader, TLoaderFactory factory, TGuiStep step) {
    loader.Factory = std::move(factory);
    loader.GuiStep = std::move(step);
    loader.GuiStepPending = false;
}

void TLoad::Start(TLoader& loader) {
    if (!loader.Factory)
        return;
    TThreadPtr<TDBThread> thread = loader.Factory();
    if (!thread)
        return;
    // Taken before the start: a quick loader may be gone by the time start returns.
    loader.ID = thread->UniqID();
    loader.GuiStepPending = bool(loader.GuiStep);
    StartFreeOnTerminate(std::move(thread));
}

void TLoad::Requared(TLoader& loader, const QString& traceStep) {
    TW::Current().Mark(traceStep);
    if (!loader.ID.isNull())
        WaitForThread(loader.ID);
    loader.ID = GetEmptyGUID();
    if (!std::exchange(loader.GuiStepPending, false))
        return;
    // Kept apart from the loader: the step may itself install another one.
    const TGuiStep step = loader.GuiStep;
    try {
        step();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void TLoad::WaitForThread(const TGUID& id) {
    QThread* handle = DBThreadManager().GetThreadHandle(id);
    if (!handle)
        return;
    TW::Current().Mark(QStringLiteral("WaitForSingleObject: ") + GUIDToString(id));
    // The loader frees itself on this thread, inside the event processing below; once the
    // registry still knows it afterwards, the handle is still good.
    for (int elapsed = 0; elapsed <= FWaitBoundMs; elapsed += WaitStepMs) {
        if (handle->wait(QDeadlineTimer(WaitStepMs)))
            break;
        ProcessMessagesAndSync();
        if (!DBThreadManager().IsThread(id))
            break;
    }
}
