#pragma once
// Blowfish (1993): 8-byte blocks, keys of up to 56 bytes used cyclically. The block function is
// Crypto++'s, proven byte-equal to the stored files' cipher by the tests; its key objects live from
// Init to Protect. The cmCTSx and cmCBCx chains encode with the feedback held in a register.

#include "DECCipher.h"

class TCipher_Blowfish final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Blowfish();
    ~TCipher_Blowfish() override;
    void Protect() override;

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
    qsizetype EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                 uchar* feedback) override;

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};
