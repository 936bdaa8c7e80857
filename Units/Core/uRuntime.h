#pragma once
// Process-wide runtime values that every part of the program reads. Written only at start-up
// (and ApplicationClosing once at the end); safe to read from any thread.

#include <QString>

// Instance identifier of an installed program; a portable copy takes its own from its store.
inline const QString DefaultInstanceID = QStringLiteral("{E1446065-CB87-440D-9315-6FA356F921B5}");
// Suffix of the collection file whose presence beside the program makes it a portable copy.
inline const QString FolderViewFileSuffix = QStringLiteral(".lumoria");

// Logical processors the thread pools size themselves from; "/CPU1" sets it to 1.
int ProcessorCount();
void SetProcessorCount(int count);

// Portable mode: a collection file named like the program file plus ".lumoria" lies beside it.
bool FolderView();
// Start-up sets it from the file beside the program; tests set it directly, since a marker file
// beside a shared test program would reach tests running in parallel.
void SetFolderView(bool value);
// Whether that file lies beside this program file (links followed).
bool IsFolderViewProgram(const QString& programFile);

// Set once the program has decided to end; never cleared. Long loops poll it.
bool ApplicationClosing();
// Closes the splash window, then sets ApplicationClosing.
void SetApplicationClosing();
// The splash window installs how it is closed; nullptr when there is none.
using TCloseSplashHandler = void (*)();
void SetCloseSplashHandler(TCloseSplashHandler handler);
// Closes the splash window when one is shown.
void CloseSplashWindow();

// Caption of the hidden form manager and key by which a second start finds this copy.
QString InstanceID();
void SetInstanceID(const QString& id);

// True while the start-up command-line services run.
bool CommandLineProcessing();
void SetCommandLineProcessing(bool value);

// Set once this start has handed its command line to the running copy, which opens its windows.
bool CommandLineHandedOver();
void SetCommandLineHandedOver();
// Set when a command of the line failed: the program then ends with CommandLineFailedExitCode.
inline constexpr int CommandLineFailedExitCode = 1;
bool CommandLineFailed();
void SetCommandLineFailed();

// A quarter turn either way (low three bits 1 or 3), so width and height swap.
bool IsRotatedSideways(int rotation);

// Start-up: records the processor count and whether this is a portable copy.
void InitializeRuntimeValues();
