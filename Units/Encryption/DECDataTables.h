#pragma once
// The constant tables of MISTY1, NewDES, Skipjack and SHARK, generated at build time from the data files
// in DECData (the build stops when a file is missing or damaged); read-only, safe from any thread.

#include <QtGlobal>

extern const quint8 MistyS7[128];
extern const quint16 MistyS9[512];
extern const quint8 NewDESRotor[256];
extern const quint8 SkipjackF[256];
// SHARK's S-box and its inverse; G and its inverse I over GF(2^8), row by row.
extern const quint8 SharkSE[256];
extern const quint8 SharkSD[256];
extern const quint8 SharkG[8][8];
extern const quint8 SharkI[8][8];
// A middle round's S-box and diffusion in one: table t maps byte t of the state (byte 0 in bits 63..56)
// to its share of the next state. SharkCD does the same for decoding.
extern const quint64 SharkCE[8][256];
extern const quint64 SharkCD[8][256];
