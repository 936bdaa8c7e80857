#pragma once
// The start-up step that registers every window unit's interface with the registry. Window units
// add their line here as they arrive (not from static initialisers, whose order is unknown).
// GUI thread, once, before the first window is asked for.

#include "uFormInterfaces.h"

void RegisterFormInterfaces(TFormInterfaces& registry = FormInterfaces());
