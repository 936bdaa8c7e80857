#pragma once
// How the import windows run their modal dialogs (settings, pattern editor, source window): shown
// modally, or through a runner the tests install, which answers the dialog without blocking. GUI thread.

#include <functional>

class TDBForm;

// Returns the dialog's modal result.
using TImportModalRun = std::function<int(TDBForm& dialog)>;
// Installs the runner (empty: show modally) and returns the one before.
TImportModalRun SetImportModalRun(TImportModalRun run);
int RunImportModal(TDBForm& dialog);
