#pragma once
// NewDES (1985 version): a 15-byte key used four times over, shorter keys padded with zero bytes; the
// 8-byte block as bytes. Decoding runs the encoding rounds with the key bytes in their decoding order.

#include "DECCipher.h"

class TCipher_NewDES final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_NewDES();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
