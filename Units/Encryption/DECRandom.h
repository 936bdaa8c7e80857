#pragma once
// The library's random sources: the system's (getrandom), which every salt reads, before InitCiphers as
// after it, and a process-wide SHA-1 pool that can stand in for it when installed. Each draw from the pool
// holds the pool's lock, so draws from several threads never interleave.

#include "DECUtil.h"

// Makes the system's random source the library's; a draw then raises EDECException when the kernel
// refuses, and never falls back. InitCiphers calls it. Returns the source installed before. Any thread.
TRandomFillProc InstallSystemRandomSource();
// Makes the SHA-1 pool the library's random source; returns the source installed before. Any thread.
TRandomFillProc InstallRandomPool();

// Starts the pool again from `size` seed bytes, folded in cyclically; a negative size folds ClockSeed
// into the pool as it stands. Either way the pool is stirred 128 times. Blocks while a draw runs.
void SeedRandomPool(const void* seed, qsizetype size);
// `count` bytes from the library's random source; empty for count <= 0, drawing nothing.
QByteArray MakeRandomBytes(qsizetype count);
inline QByteArray RandomRawByteString(qsizetype count) {
    return MakeRandomBytes(count);
}
// Milliseconds since midnight UTC plus both halves of a nanosecond counter, with the first carry.
quint32 ClockSeed();
