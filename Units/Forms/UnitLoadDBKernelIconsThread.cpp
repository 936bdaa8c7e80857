#include "UnitLoadDBKernelIconsThread.h"

#include "uDBIcons.h"
#include "uStartupLoaders.h"

TLoadDBKernelIconsThread::TLoadDBKernelIconsThread() : TDBThread(nullptr) {}

void TLoadDBKernelIconsThread::Execute() {
    // The start-up loader starts it to free itself; setting that here would fight an owner's deletion.
    Icons().LoadIcons();
}

void InstallDBKernelIconsLoader() {
    TLoad::Instance().SetDBKernelIconsFactory(
        [] { return TThreadPtr<TDBThread>(CreateSuspendedThread<TLoadDBKernelIconsThread>()); });
}
