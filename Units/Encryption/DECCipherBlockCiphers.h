#pragma once
// Block ciphers whose block function is Crypto++'s, each proven byte-equal to the stored files' cipher by
// the tests through the byte order given beside it. A key shorter than KeySize follows the cipher's own
// padding rule (no caller passes one). Crypto++'s key objects live from Init to Protect.

#include "DECCipher.h"

struct TCryptoppBlockSchedule; // the Crypto++ key objects of one keyed object

// The common ground of the classes below: they differ only in which Crypto++ cipher they key and how a
// short key is padded for it.
class TDECCryptoppBlockCipher : public TDECCipher {
public:
    ~TDECCryptoppBlockCipher() override;
    void Protect() override;

protected:
    using TDECCipher::TDECCipher;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
    void SetSchedule(std::unique_ptr<TCryptoppBlockSchedule> schedule);

private:
    std::unique_ptr<TCryptoppBlockSchedule> FSchedule;
};

// Twofish: 16-byte blocks; a key is padded with zero bytes to 16, 24 or 32 bytes.
class TCipher_Twofish final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_Twofish();

protected:
    void InitKey(const void* key, int size) override;
};

// IDEA: 8-byte blocks, a 16-byte key; a shorter key is padded with zero bytes.
class TCipher_IDEA final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_IDEA();

protected:
    void InitKey(const void* key, int size) override;
};

// CAST-256 (RFC 2612): 16-byte blocks; a key is padded with zero bytes to 32, as the RFC does.
class TCipher_Cast256 final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_Cast256();

protected:
    void InitKey(const void* key, int size) override;
};

// MARS with the revised key set-up of 1999: 16-byte blocks, keys of 0..14 little-endian words (up to 56
// bytes); a key that ends inside a word is padded with zero bytes to the word. The word count enters the
// schedule, so shorter keys are not zero-padded to a longer length.
class TCipher_Mars final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_Mars();

protected:
    void InitKey(const void* key, int size) override;
};

// Square: 16-byte blocks, a 16-byte key; a shorter key is padded with zero bytes.
class TCipher_Square final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_Square();

protected:
    void InitKey(const void* key, int size) override;
};

// 3-Way: 12-byte blocks and a 12-byte key, both three little-endian 32-bit words; a shorter key is padded
// with zero bytes. Crypto++ reads big-endian words, so every word is byte-reversed on the way in and out.
class TCipher_3Way final : public TDECCryptoppBlockCipher {
public:
    static TDECCipherClass Class();
    TCipher_3Way();

protected:
    void InitKey(const void* key, int size) override;
};
