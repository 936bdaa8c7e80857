#pragma once
// The start-up routine: what the units start before the main sequence, in the order the rest
// relies on, and the services the main sequence calls. Called once, on the GUI thread, first
// thing in main.

#include "uMainSequence.h"

void InitializeUnits();
TMainSequenceServices CreateMainSequenceServices();

// The program's whole run as main makes it: the web host's process settings, the units, the web host's
// loader, then the main sequence; returns the exit code. `adjust` sees the services once the units are
// in place, before the sequence runs (the scenario tests start their driver there); main passes none.
int RunProgramMain(const QStringList& params, const std::function<void(TMainSequenceServices&)>& adjust = {});
