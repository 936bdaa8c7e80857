#include "uStartup.h"

#include "uLogger.h"
#include "uRuntime.h"
#include "uTimeTraces.h"

void InitializeUnits() {
    InstallPlatformLogHook();
    // Processor count and portable mode come first: everything after may read them.
    InitializeRuntimeValues();
    TW::Current().Start(QStringLiteral("initialization"));
}

TMainSequenceServices CreateMainSequenceServices() {
    return TMainSequenceServices();
}
