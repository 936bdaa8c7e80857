#pragma once
// The web host's start-up: what the web engine needs before the application object exists, and the
// map page factory the explorer's map tab makes its page with. Main thread.

// Before the application object: our picture scheme, OpenGL contexts shared between windows, and, only
// when the program runs as root (where the engine refuses its sandbox), the sandbox switched off.
void PrepareWebJSProcess();
// After InitializeUnits: the explorer's map pages and the windows' web pages come from here.
void InstallWebJSUnits();
