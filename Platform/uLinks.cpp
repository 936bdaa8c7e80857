#include "uLinks.h"
#include "uNativePath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

struct TMallocFree {
    void operator()(char* text) const { std::free(text); }
};

} // namespace

int PlatformSymbolicLinkTarget(const QString& path, QString& target) {
    QByteArray native;
    if (!ToNativePath(path, native))
        return ENOENT;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno;
    if (!S_ISLNK(info.st_mode))
        return EINVAL;
    // The system resolves every step itself, so a relative target or a link inside a linked folder
    // lands where the kernel would open it.
    const std::unique_ptr<char, TMallocFree> resolved(::realpath(native.constData(), nullptr));
    if (!resolved)
        return errno;
    target = QString::fromUtf8(resolved.get());
    return 0;
}
