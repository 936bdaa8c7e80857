#pragma once
// MISTY1 (RFC 2994): the 16-byte key as big-endian 16-bit words, shorter keys padded with zero bytes. The
// 8-byte block is two little-endian 32-bit words, D0 from bytes 0..3 and D1 from bytes 4..7, and the result
// is written the same way with D1 first: the order the stored files' cipher uses.

#include "DECCipher.h"

class TCipher_Misty final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Misty();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
