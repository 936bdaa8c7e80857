#pragma once
// The icon thread of the start-up: loads the program's icon set beside the start, so that the first
// window finds it ready after TLoad::RequaredDBKernelIcons.

#include "uDBThread.h"

class TLoadDBKernelIconsThread : public TDBThread {
public:
    TLoadDBKernelIconsThread();

protected:
    // Runs Icons().LoadIcons().
    void Execute() override;
};

// Gives the start-up loader its icon thread; part of the start-up routine, GUI thread.
void InstallDBKernelIconsLoader();
