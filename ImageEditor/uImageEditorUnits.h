#pragma once
// Start-up of the editor: installs the editor manager and window, and each tool's Register…Tool().
// Called once from InitializeUnits, on the GUI thread, before any editor opens.

void RegisterImageEditorUnits();
