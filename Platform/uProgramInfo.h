#pragma once
// Facts about the running program and the machine it runs on.

#include <QString>

// Full path of the running program file, links resolved ("" when the system does not say).
QString GetProgramFilePath();
// Number of logical processors this process may run on; at least 1.
int GetLogicalProcessorCount();
