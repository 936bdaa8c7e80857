#pragma once
// What every fuzz target shares: one start-up per process that gives it a Qt application and a home of
// its own (settings, data and runtime folders in a temporary folder), so no input ever reaches the
// user's files. libFuzzer calls LLVMFuzzerInitialize once, the replay driver does the same.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Called once before the first input; idempotent.
void FuzzStartup();
// The temporary home of this process, without trailing "/".
QString FuzzHome();
// Ends what FuzzStartup made and removes its home; for mains of our own (libFuzzer ends with exit()).
void FuzzShutdown();

inline QByteArray FuzzBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
