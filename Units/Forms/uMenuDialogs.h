#pragma once
// Two windows of later subsystems that item menus open by routine rather than by interface: the
// print window for files and the date and time dialog. Each subsystem installs its routine at
// start-up; until then the routine is empty and menus show the command disabled. GUI thread only.

#include "uDateTime.h"

#include <QStringList>

#include <functional>

// Blocking: the print window for the files (resolved through the disc mapping by the window).
using TPrintFilesRoutine = std::function<void(const QStringList& files)>;
// Blocking: the date and time dialog on the values; true when the user confirmed, and only then are
// they replaced.
using TChangeDateRoutine = std::function<bool(TDateTime& date, bool& isDate, TDateTime& time, bool& isTime)>;

void SetPrintFilesRoutine(TPrintFilesRoutine routine);
const TPrintFilesRoutine& PrintFilesRoutine();
void SetChangeDateRoutine(TChangeDateRoutine routine);
const TChangeDateRoutine& ChangeDateRoutine();
