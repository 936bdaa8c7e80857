#pragma once
// TEA and the extended TEA with this program's own round functions, which differ from the published
// ones (and so from Crypto++'s TEA and XTEA): stored files depend on the rounds as written here. Key and
// block are little-endian 32-bit words; a key shorter than 16 bytes is padded with zero bytes.

#include "DECCipher.h"

class TCipher_TEA : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_TEA();

    // Cycles: 16 by default, held within 16..32. Finishes a message under way (Done); counts from the
    // next Init.
    int Rounds() const { return FRounds; }
    void SetRounds(int rounds);

protected:
    explicit TCipher_TEA(TDECCipherClass classType);
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
    int KeyRounds() const { return FKeyRounds; }
    // The four key words, from the state area.
    const quint32* KeyWords() const { return reinterpret_cast<const quint32*>(StateArea()); }

private:
    int FRounds = 16;
    int FKeyRounds = 16;
};

// TEA's sizes, key set-up and Rounds; only the cycle differs.
class TCipher_TEAN final : public TCipher_TEA {
public:
    static TDECCipherClass Class();
    TCipher_TEAN();

protected:
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
