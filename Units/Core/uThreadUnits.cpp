/*
 * Installs the registry's idle callback before the style thread and the pool list are made.
 */
#include "uThreadUnits.h"

#include "uDBThreadManager.h"
#include "uStartupLoaders.h"
#include "uThreadBridge.h"
#include "uThreadPool.h"

void InitializeThreadUnits() {
    DBThreadManager().SetIdleCallback(ProcessMessagesAndSync);
    TLoad::Instance().StartStyleThread();
    CreateThreadPoolsList();
}
