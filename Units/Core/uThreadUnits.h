#pragma once
// The start-up steps of the thread units. GUI thread, once, in the start-up routine after the
// language loader has started and the subsystems have installed their loader factories.

// In this order: the thread registry's wait processes events and queued calls on each pass; the
// style loader starts; the list of all pools is made.
void InitializeThreadUnits();
