#pragma once
// SHARK with 6 rounds over GF(2^8) modulo 0x1F5, keys of up to 16 bytes padded with zero bytes. The block
// is one little-endian 64-bit number whose most significant byte is byte 0 of the rounds, and round-key
// word r takes key bytes (8r + 1) .. (8r + 8) modulo 16: the order the stored files' cipher uses.

#include "DECCipher.h"

class TCipher_Shark final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Shark();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// The key schedule's transform: the 64-bit word's bytes (byte 0 in bits 63..56) times the matrix I, where a
// zero byte counts as 1 in its products (the logarithm of 0 taken as 0).
quint64 SharkTransform(quint64 word);
