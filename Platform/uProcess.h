#pragma once
// Processes of the system: our own id, and waiting for another process to end.

#include <QtGlobal>

// How a wait for another process went.
enum class TProcessWait {
    NotOpened, // no such process (or pid <= 0): nothing was waited for
    Ended,     // the process has ended; a zombie not yet reaped counts as ended
    TimedOut   // still running when the time was up
};

qint64 GetCurrentProcessId();

// Blocks the calling thread until process `pid` ends, at most `timeoutMs` (negative counts as 0).
// Works for any process, not only our children, and never reaps one.
TProcessWait WaitForProcessExit(qint64 pid, int timeoutMs);

// The same wait by looking at /proc every 20 ms: WaitForProcessExit falls back to it where the kernel
// has no pidfd_open. Callers use WaitForProcessExit; this one is public so that the fallback stays tested.
TProcessWait WaitForProcessExitByPolling(qint64 pid, int timeoutMs);
