#pragma once
// The two stream ciphers of the library, SCOP and Sapphire II. Both change their state as they code and
// keep the state of right after key set-up, so Done and Init start a message again from it; each codes
// whatever length the modes hand it.

#include "DECCipher.h"

#include <array>

// The 48 key bytes SCOP's generator runs on: the key, extended by adding neighbouring bytes, then every
// zero byte among the first 32 replaced by 1, 2, 3, ... in turn. Raises EDECException for an empty key.
using TSCOPKeyBytes = std::array<quint8, 48>;
TSCOPKeyBytes SCOPKeyBytes(const void* key, int size);

// SCOP: 32-bit words of the data shifted by a table the key's polynomial generator fills; keys of 1 to 48
// bytes (an empty key raises EDECException). Bytes past the last whole word pass unchanged.
class TCipher_SCOP final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_SCOP();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// Sapphire II: a shuffled deck of 256 cards driven by the coded bytes; keys of up to 1024 bytes, an empty
// key giving the cipher's fixed starting deck.
class TCipher_Sapphire final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_Sapphire();

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
