#pragma once
// The platform layers report diagnostics through a hook that the program installs at start-up;
// they never call upward themselves.

#include <QString>

using TPlatformLogHook = void (*)(const QString& text);

// Installs the hook (nullptr: diagnostics are dropped). Safe from any thread.
void SetPlatformLogHook(TPlatformLogHook hook);
// Passes one diagnostic text to the installed hook, if any. Never throws.
void PlatformLog(const QString& text) noexcept;
