#pragma once
// The constant table of the Q128 cipher: 1024 32-bit words, read-only, safe from any thread.

#include <QtGlobal>

extern const quint32 Q128Table[1024];
