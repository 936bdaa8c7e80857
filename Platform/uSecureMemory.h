#pragma once
// Fills of memory that held key material. The optimiser drops a plain memset on memory that is never
// read again; these stores stay. Safe from any thread; never throw.

#include <cstddef>

// Fills `size` bytes with `value`, kept even when nothing reads the memory afterwards.
void SecureFillMemory(void* buffer, std::size_t size, unsigned char value) noexcept;
// Zeroes `size` bytes with explicit_bzero.
void SecureZeroMemory(void* buffer, std::size_t size) noexcept;
