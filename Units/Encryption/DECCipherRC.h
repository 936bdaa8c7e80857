#pragma once
// Rivest's ciphers. RC2 (RFC 2268) with the effective key length of 8 × the key's length, block function
// from Crypto++; RC4, a byte stream cipher that keeps its state after key set-up, schedule and key stream
// from Crypto++; RC5-32 and RC6-32, ours
// because their key schedule runs over all 256 key bytes the system passes (Crypto++ stops at 255 and 32).
// Rounds are read when the key is set up, so a change counts from the next Init.

#include "DECCipher.h"

class TCipher_RC2 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_RC2();
    ~TCipher_RC2() override;
    void Protect() override;

protected:
    // Raises EDECException for an empty key: RC2 has no schedule without one.
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    struct TSchedule;
    std::unique_ptr<TSchedule> FSchedule;
};

class TCipher_RC4 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_RC4();
    ~TCipher_RC4() override;
    void Protect() override;

protected:
    // Raises EDECException for an empty key: RC4 repeats the key and has nothing to repeat.
    void InitKey(const void* key, int size) override;
    // Any size: xors the next key stream bytes.
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;
    qsizetype EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                 uchar* feedback) override;
    qsizetype DecodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                 uchar* feedback) override;

private:
    class TKeyStream;
    qsizetype CodeChainedUnits(bool encode, TCipherMode mode, const uchar* source, uchar* dest,
                               qsizetype size, uchar* feedback);
    std::unique_ptr<TKeyStream> FStream; // Crypto++'s generator, loaded from the state area per call
};

class TCipher_RC5 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_RC5();

    int Rounds() const { return FRounds; }
    // Below 1 means the default 12; above 15 is held at 15, all the state area has room for. Finishes a
    // message under way (Done).
    void SetRounds(int rounds);

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    int FRounds = 12;
    int FKeyRounds = 12; // the rounds the schedule in the state area was built for
};

class TCipher_RC6 final : public TDECCipher {
public:
    static TDECCipherClass Class();
    TCipher_RC6();

    int Rounds() const { return FRounds; }
    // Held within 16..24 (default 20). Finishes a message under way (Done).
    void SetRounds(int rounds);

protected:
    void InitKey(const void* key, int size) override;
    void EncodeBlock(const void* source, void* dest, int size) override;
    void DecodeBlock(const void* source, void* dest, int size) override;

private:
    int FRounds = 20;
    int FKeyRounds = 20;
};
