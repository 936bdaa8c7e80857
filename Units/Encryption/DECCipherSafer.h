#pragma once
// SAFER K and SAFER SK (Massey) on 8-byte blocks in six versions: 128-, 64- and 40-bit keys, each with
// the original or the strengthened key schedule. Ours, so that the 40-bit versions and the versions
// Crypto++ has share one schedule; the 64- and 128-bit versions are proven equal to Crypto++'s by the
// tests. Keys shorter than the version's length are padded with zero bytes.

#include "DECCipher.h"

enum class TSAFERVersion : quint8 { svSK128, svSK64, svSK40, svK128, svK64, svK40 };

class TCipher_SAFER final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_SAFER();

    // svSK128 by default. A change resets Rounds to the version's default and finishes a message under
    // way (Done); counts from the next Init.
    TSAFERVersion Version() const { return FVersion; }
    void SetVersion(TSAFERVersion version);
    // 4..13; any other value means the version's default (10 for 128-bit, 6 for 64-bit, 5 for 40-bit
    // keys). Finishes a message under way (Done); counts from the next Init.
    int Rounds() const { return FRounds; }
    void SetRounds(int rounds);

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    TSAFERVersion FVersion = TSAFERVersion::svSK128;
    int FRounds = 10;
    int FKeyRounds = 10;
};
