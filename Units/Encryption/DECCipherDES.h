#pragma once
// The DES family: DES (FIPS 46-3) on 8-byte blocks, triple DES (EDE) with two or three keys, and our
// triple DES over 16- and 24-byte blocks, which exchanges bytes between the DES blocks of a unit after
// the first and second passes. The DES block function is Crypto++'s, proven byte-equal to the stored
// files' cipher by the tests; its key objects live from Init to Protect. A key shorter than KeySize is
// padded with zero bytes; the keys K1, K2, K3 are its bytes 0..7, 8..15, 16..23.

#include "DECCipher.h"

class TCipher_1DES : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_1DES();
    ~TCipher_1DES() override;
    void Protect() override;

protected:
    explicit TCipher_1DES(TDECCipherClass classType);
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

    // One DES pass with key number `key` (0 = K1) over `count` 8-byte blocks in place.
    void EncryptBlocks(int key, uchar* blocks, int count);
    void DecryptBlocks(int key, uchar* blocks, int count);

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};

// Two-key triple DES: E(K1), D(K2), E(K1).
class TCipher_2DES : public TCipher_1DES {
public:
    static TDECCipherClass Class();
    TCipher_2DES();

protected:
    explicit TCipher_2DES(TDECCipherClass classType);
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// Three-key triple DES: E(K1), D(K2), E(K3).
class TCipher_3DES : public TCipher_1DES {
public:
    static TDECCipherClass Class();
    TCipher_3DES();

protected:
    explicit TCipher_3DES(TDECCipherClass classType);
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// Two-key triple DES over a 16-byte unit; bytes 4..7 and 8..11 change places between the passes.
class TCipher_2DDES final : public TCipher_2DES {
public:
    static TDECCipherClass Class();
    TCipher_2DDES();

protected:
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// Three-key triple DES over a 16-byte unit, exchanged as TCipher_2DDES does.
class TCipher_3DDES final : public TCipher_3DES {
public:
    static TDECCipherClass Class();
    TCipher_3DDES();

protected:
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};

// Three-key triple DES over a 24-byte unit; bytes 4..7 with 8..11 and 12..15 with 16..19 change places
// between the passes.
class TCipher_3TDES final : public TCipher_3DES {
public:
    static TDECCipherClass Class();
    TCipher_3TDES();

protected:
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
};
