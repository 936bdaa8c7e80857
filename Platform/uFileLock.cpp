/*
 * Holds a flock through the descriptor in FHandle, which is -1 whenever no lock is held, so
 * Acquire can start by dropping an earlier lock and Release may be called repeatedly.
 */
#include "uFileLock.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool TFileLock::Acquire(const QString& fileName, QString* error) {
    Release();
    // Reads errno when it runs, so nothing that may change errno can come between the failed call
    // and this one.
    const auto fail = [&](const char* what) {
        if (error)
            *error =
                QStringLiteral("%1 %2: %3").arg(QLatin1StringView(what), fileName, qt_error_string(errno));
        return false;
    };
    if (fileName.isEmpty() || fileName.contains(QChar(u'\0'))) {
        errno = EINVAL;
        return fail("Cannot open the lock file");
    }
    const int handle = ::open(fileName.toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return fail("Cannot open the lock file");
    int result;
    do
        result = ::flock(handle, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close() may overwrite the reason that flock gave.
        const int lockError = errno;
        ::close(handle);
        errno = lockError;
        return fail("Cannot lock");
    }
    FHandle = handle;
    return true;
}

void TFileLock::Release() {
    if (FHandle >= 0) {
        // Closing the last descriptor of the open file drops its lock.
        ::close(FHandle);
        FHandle = -1;
    }
}
