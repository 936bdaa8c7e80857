#pragma once
// Q128: 16-byte blocks as four little-endian words, 16 rounds over a fixed table of 1024 words; keys of
// up to 16 bytes, padded with zero bytes.

#include "DECCipher.h"

class TCipher_Q128 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Q128();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
