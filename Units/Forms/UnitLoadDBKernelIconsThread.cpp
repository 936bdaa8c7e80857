#include "UnitLoadDBKernelIconsThread.h"

#include "uDBIcons.h"
#include "uStartupLoaders.h"

TLoadDBKernelIconsThread::TLoadDBKernelIconsThread() : TDBThread(nullptr) {}

void TLoadDBKernelIconsThread::Execute() {
    SetFreeOnTerminate(true);
    Icons().LoadIcons();
}

void InstallDBKernelIconsLoader() {
    TLoad::Instance().SetDBKernelIconsFactory(
        [] { return TThreadPtr<TDBThread>(CreateSuspendedThread<TLoadDBKernelIconsThread>()); });
}
