#pragma once
// Skipjack: the 10-byte key and the 8-byte block (four big-endian 16-bit words) in the published order,
// which is the order of the stored files' cipher; shorter keys are padded with zero bytes.

#include "DECCipher.h"

class TCipher_Skipjack final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Skipjack();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
