/*
 * Asks the kernel for the running program's path and the number of processors open to it.
 */
#include "uProgramInfo.h"

#include <sched.h>
#include <unistd.h>

#include <climits>

QString GetProgramFilePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink truncates silently and writes no terminator, so a full buffer counts as failure and
    // the length is passed on.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof(buffer)))
        return QString();
    return QString::fromLocal8Bit(buffer, static_cast<int>(length));
}

int GetLogicalProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
