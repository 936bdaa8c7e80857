#pragma once
// The kernel's random source (getrandom(2)): the only source of salts and keys.

#include <QString>
#include <cstddef>

// Fills `size` bytes; blocks only while the kernel's pool is not yet initialised after boot. False,
// with the system's text in `error`, when the kernel refuses: the caller must not fall back to
// anything weaker. Safe from any thread.
bool ReadSystemRandom(void* buffer, std::size_t size, QString* error = nullptr);
