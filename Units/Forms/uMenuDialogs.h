#pragma once
// The date and time dialog, which item menus open by routine rather than by interface. Its subsystem
// installs the routine at start-up; until then the routine is empty and menus show the command
// disabled. GUI thread only. (The print window is reached through uPrintWindows.h.)

#include "uDateTime.h"

#include <functional>

// Blocking: the date and time dialog on the values; true when the user confirmed, and only then are
// they replaced.
using TChangeDateRoutine = std::function<bool(TDateTime& date, bool& isDate, TDateTime& time, bool& isTime)>;

void SetChangeDateRoutine(TChangeDateRoutine routine);
const TChangeDateRoutine& ChangeDateRoutine();
