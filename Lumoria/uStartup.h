#pragma once
// The start-up routine: what the units start before the main sequence, in the order the rest
// relies on, and the services the main sequence calls. Called once, on the GUI thread, first
// thing in main.

#include "uMainSequence.h"

void InitializeUnits();
TMainSequenceServices CreateMainSequenceServices();
