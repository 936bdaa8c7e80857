#pragma once
// GOST 28147-89 with the S-boxes of the GOST R 34.11-94 test parameters: key and block as little-endian
// 32-bit words, 24 rounds with the subkeys in order, then 8 in reverse order. A key shorter than 32 bytes
// is padded with zero bytes. The block function is Crypto++'s, proven byte-equal to the stored files'
// cipher by the tests; its key objects live from Init to Protect.

#include "DECCipher.h"

class TCipher_Gost final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Gost();
    ~TCipher_Gost() override;
    void Protect() override;

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};
