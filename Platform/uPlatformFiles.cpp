#include "uPlatformFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A NUL inside the text would cut the name short and reach another file, so such a path names nothing.
bool ToNativePath(const QString& path, QByteArray& native) {
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    native = path.toUtf8();
    return true;
}

} // namespace

bool PlatformFileExists(const QString& path) {
    QByteArray native;
    struct stat info;
    return ToNativePath(path, native) && ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PlatformDeleteFile(const QString& path) {
    QByteArray native;
    return ToNativePath(path, native) && ::unlink(native.constData()) == 0;
}

bool PlatformRemoveEmptyDirectory(const QString& path) {
    QByteArray native;
    return ToNativePath(path, native) && ::rmdir(native.constData()) == 0;
}
