// Prints the library's first 16 random bytes in hex. With no argument the library is started as the
// program does (InitCiphers) first; with "before-start-up" it draws before that, and with
// "before-start-up-without-getrandom" the kernel also refuses getrandom(2) from then on, so the draw
// must fail rather than come from anywhere else. Exit codes: 0 printed, 1 the draw raised (its text on
// stderr), 77 the kernel's filter could not be set up here.
#include "DECRandom.h"
#include "uStrongCrypt.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned NativeAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned NativeAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned NativeAuditArch = 0;
#endif

// getrandom(2) fails with EPERM; every other call goes through.
bool DenyGetRandom() {
    if (NativeAuditArch == 0)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool beforeStartUp = std::strncmp(mode, "before-start-up", 15) == 0;
    if (std::strcmp(mode, "before-start-up-without-getrandom") == 0 && !DenyGetRandom())
        return 77;
    if (!beforeStartUp)
        InitCiphers();
    try {
        std::printf("%s\n", MakeRandomBytes(16).toHex().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
