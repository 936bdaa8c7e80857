#pragma once
// The start-up step that registers the windows of the explorer library, which the window library
// below cannot reach (they embed the explorer's trees), and installs its item menu. GUI thread, once,
// right after RegisterFormInterfaces.

#include "uFormInterfaces.h"

void RegisterExplorerFormInterfaces(TFormInterfaces& registry = FormInterfaces());
