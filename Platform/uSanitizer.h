#pragma once
// LUMORIA_ASAN is 1 in builds under AddressSanitizer, 0 otherwise. GCC defines __SANITIZE_ADDRESS__
// for it; clang only answers __has_feature(address_sanitizer), so both are asked.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORIA_ASAN 1
#endif
#endif
#if !defined(LUMORIA_ASAN) && defined(__SANITIZE_ADDRESS__)
#define LUMORIA_ASAN 1
#endif
#if !defined(LUMORIA_ASAN)
#define LUMORIA_ASAN 0
#endif
