#pragma once
// CAST-128 (RFC 2144): 8-byte big-endian blocks, keys of up to 16 bytes padded with zero bytes. The key
// schedule is Crypto++'s, read out once per Init and proven by the tests; the rounds are ours so that
// Rounds may differ from the 12 or 16 the key length gives. No Crypto++ object outlives InitKey.

#include "DECCipher.h"

class TCipher_Cast128 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Cast128();

    // 0 (the default): 12 rounds for keys of up to 10 bytes, 16 for longer ones. Otherwise held within
    // 1..16, the subkeys the schedule makes. Finishes a message under way (Done); counts from the next Init.
    int Rounds() const { return FRounds; }
    void SetRounds(int rounds);

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    int FRounds = 0;
    int FKeyRounds = 16;
};
