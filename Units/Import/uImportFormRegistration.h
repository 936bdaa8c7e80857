#pragma once
// The start-up step that registers the import windows (the import window, made new per request, and
// the source window) and installs the copy and move progress window as the import worker's.
// GUI thread, once, after RegisterExplorerFormInterfaces.

#include "uFormInterfaces.h"

void RegisterImportFormInterfaces(TFormInterfaces& registry = FormInterfaces());
