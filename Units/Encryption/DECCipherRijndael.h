#pragma once
// Rijndael as AES (FIPS 197): 16-byte blocks; a key is padded with zero bytes to 16, 24 or 32 bytes,
// which sets 10, 12 or 14 rounds. The block function is Crypto++'s, proven byte-equal to the stored
// files' cipher by the tests; the cmCTSx and cmCBCx chains encode on the processor's AES instructions
// where it has them and decode several units per library call. Key objects live from Init to Protect.

#include "DECCipher.h"

class TCipher_Rijndael final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Rijndael();
    ~TCipher_Rijndael() override;
    void Protect() override;

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
    qsizetype EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                 uchar* feedback) override;
    qsizetype DecodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                 uchar* feedback) override;

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};
