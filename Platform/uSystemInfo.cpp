/*
 * Looks up the login name of the real user ID in the user database, growing the lookup buffer as
 * needed.
 */
#include "uSystemInfo.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t FallbackBufferSize = 16384;
constexpr size_t MaxBufferSize = 1024 * 1024;

} // namespace

QString GetLoginUserName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : FallbackBufferSize);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // Entries from network directories can outgrow the suggested buffer.
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < MaxBufferSize)
        buffer.resize(buffer.size() * 2);
    // A missing entry is no error to getpwuid_r: it returns 0 and leaves found null, so both are
    // tested.
    if (error != 0 || found == nullptr || entry.pw_name == nullptr)
        return QString();
    return QString::fromLocal8Bit(entry.pw_name);
}
