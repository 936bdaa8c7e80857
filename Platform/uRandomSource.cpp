#include "uRandomSource.h"

#include <cerrno>
#include <sys/random.h>

bool ReadSystemRandom(void* buffer, std::size_t size, QString* error) {
    auto* next = static_cast<unsigned char*>(buffer);
    // A large request comes back in parts, and a signal can cut any call short.
    while (size > 0) {
        const ssize_t count = ::getrandom(next, size, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = QStringLiteral("getrandom: %1").arg(qt_error_string(errno));
            return false;
        }
        if (count == 0) {
            // Never seen from a kernel; looping on it would spin for ever.
            if (error)
                *error = QStringLiteral("getrandom: no bytes returned");
            return false;
        }
        next += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}
