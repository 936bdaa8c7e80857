#include "uSecureMemory.h"

#include <cstring>
#include <string.h>

void SecureFillMemory(void* buffer, std::size_t size, unsigned char value) noexcept {
    if (buffer == nullptr || size == 0)
        return;
    std::memset(buffer, value, size);
    // The empty statement claims to read the memory, so the fill above is not a dead store.
    asm volatile("" : : "r"(buffer) : "memory");
}

void SecureZeroMemory(void* buffer, std::size_t size) noexcept {
    if (buffer == nullptr || size == 0)
        return;
    explicit_bzero(buffer, size);
}
