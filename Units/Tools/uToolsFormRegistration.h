#pragma once
// The start-up step that registers the tool windows (batch processing, JPEG options, options, about
// box, data hiding) and installs the print window. GUI thread, once, right after RegisterExplorerFormInterfaces.

#include "uFormInterfaces.h"

void RegisterToolsFormInterfaces(TFormInterfaces& registry = FormInterfaces());
