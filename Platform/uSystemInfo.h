#pragma once
// Facts about the user this process runs for.

#include <QString>

// Login name of the process's real user from the user database; "" when it has no entry.
// Safe from any thread.
QString GetLoginUserName();
