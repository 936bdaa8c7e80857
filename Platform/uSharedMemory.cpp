/*
 * Maps a named object that another process has made, checking it between opening and mapping. Open
 * drops an earlier mapping, validates the name, opens the object, examines it through the handle
 * and maps it whole; each failure leaves the view closed.
 */
#include "uSharedMemory.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QString ErrorText(const QString& name, int error) {
    return name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool IsValidSharedMemoryName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0));
}

bool TSharedMemoryView::Open(const QString& name, QString* error) {
    Close();
    if (!IsValidSharedMemoryName(name)) {
        SetError(error, QStringLiteral("Bad shared memory name: ") + name);
        return false;
    }
    const QByteArray path = QByteArray("/") + name.toUtf8();
    // Without O_CREAT: only an object its maker has prepared is ever written to.
    const int handle = ::shm_open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (handle < 0) {
        SetError(error, ErrorText(name, errno));
        return false;
    }
    struct stat info {};
    bool usable = false;
    // The checks go through the opened handle and not the name, so they describe the very object
    // that gets mapped, even if the name is bound to another one meanwhile.
    if (::fstat(handle, &info) != 0)
        SetError(error, ErrorText(name, errno));
    else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        SetError(error, name + QStringLiteral(": not an object of our user"));
    else if (info.st_size <= 0 || quint64(info.st_size) > quint64(std::numeric_limits<qsizetype>::max()))
        SetError(error, name + QStringLiteral(": no size to map"));
    else
        usable = true;
    if (usable) {
        void* data = ::mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
        if (data == MAP_FAILED) {
            SetError(error, ErrorText(name, errno));
            usable = false;
        } else {
            // Both members are set only after a successful mapping, so Close can rely on FSize
            // being the mapped length.
            FData = static_cast<char*>(data);
            FSize = qsizetype(info.st_size);
        }
    }
    ::close(handle); // the mapping stays valid without it
    return usable;
}

void TSharedMemoryView::Close() {
    if (FData)
        ::munmap(FData, size_t(FSize));
    // Cleared so that a second Close, or the destructor after it, unmaps nothing.
    FData = nullptr;
    FSize = 0;
}
