#pragma once
// The hash side of the cipher library: the incremental hash base, SHA-0 (ours: no library has it) and
// SHA-1 (Crypto++'s), the default hash class and the key derivation that turns a password and a salt
// into a cipher key. Every stored file depends on the derivation's bytes. One object serves one thread
// at a time.

#include "DECFmt.h"

#include <memory>

class TDECHash;
class TDECHashClassInfo;
using TDECHashClass = const TDECHashClassInfo*;

class TDECHashClassInfo : public TDECClassInfo {
public:
    using TFactory = std::unique_ptr<TDECHash> (*)();
    // A null parent makes a family root, below TDECObject; a null factory an abstract class.
    TDECHashClassInfo(const char* name, TDECHashClass parent, int digestSize, int blockSize,
                      TFactory factory);

    int DigestSize() const { return FDigestSize; }
    int BlockSize() const { return FBlockSize; }
    // Raises for an abstract class.
    std::unique_ptr<TDECHash> Create() const;

private:
    int FDigestSize;
    int FBlockSize;
    TFactory FFactory;
};

class TDECHash : public TDECObject {
public:
    static TDECHashClass Class();
    ~TDECHash() override;

    TDECHashClass HashClass() const { return static_cast<TDECHashClass>(ClassType()); }
    int DigestSize() const { return HashClass()->DigestSize(); }
    int BlockSize() const { return HashClass()->BlockSize(); }

    // Starts a message.
    void Init();
    // Feeds bytes (none for size <= 0); raises "Hash must be initialized" outside a message.
    void Calc(const void* data, qsizetype size);
    // Ends the message; the digest stays readable until the next Init. Raises outside a message.
    void Done();
    // DigestSize bytes.
    virtual const uchar* Digest() const = 0;
    // The digest through the format (nullptr: the raw bytes).
    QByteArray DigestString(TDECFormatClass format = nullptr) const;

    // keySize bytes; byte i is the xor of the digest of (i, bytes 0..i-1, index, seed size, seed,
    // data size, data), numbers as 4 big-endian bytes. Passed through the format's Encode.
    static QByteArray DeriveKey(TDECHashClass hashClass, const void* data, qsizetype dataSize,
                                const void* seed, qsizetype seedSize, int keySize,
                                TDECFormatClass format = nullptr, quint32 index = 1);
    static QByteArray DeriveKey(TDECHashClass hashClass, const QByteArray& data, const QByteArray& seed,
                                int keySize, TDECFormatClass format = nullptr, quint32 index = 1);

protected:
    explicit TDECHash(TDECHashClass classType);

    // Compresses one BlockSize block.
    virtual void Transform(const uchar* block) = 0;
    virtual void InitState() = 0;
    // Pads and compresses the last block, leaving the digest.
    virtual void Finish() = 0;

    // For Finish: the input block, the bytes waiting in it, and the message length in bits as eight
    // 32-bit words, least significant first.
    uchar* InputBuffer() const { return FInput.get(); }
    int InputSize() const { return FInputSize; }
    int FBufferPosition = 0;
    quint32 FCount[8] = {};
    uchar FPaddingByte = 0;

    [[noreturn]] static void RaiseTooManyBits();
    // Raises when the message has 2^64 bits or more, which no SHA can pad.
    void CheckShaMessageLength() const;

private:
    std::unique_ptr<uchar[]> FInput; // null outside a message
    int FInputSize = 0;
};

// The digest area, its starting values and the 64-byte block of the MD4 family.
class THashBaseMD4 : public TDECHash {
public:
    static TDECHashClass Class();
    ~THashBaseMD4() override;
    const uchar* Digest() const override { return reinterpret_cast<const uchar*>(FDigest); }

protected:
    explicit THashBaseMD4(TDECHashClass classType) : TDECHash(classType) {}
    void InitState() override;

    quint32 FDigest[10] = {};
};

// The first SHA of FIPS 180 (SHA-0): SHA-1 without the rotation in the message schedule.
class THash_SHA : public THashBaseMD4 {
public:
    static TDECHashClass Class();
    THash_SHA() : THash_SHA(Class()) {}

protected:
    explicit THash_SHA(TDECHashClass classType) : THashBaseMD4(classType) {}
    void Transform(const uchar* block) override;
    void Finish() override;
};

// SHA-1 of FIPS 180-1, compression and padding by Crypto++; the base still counts the bits and buffers
// partial blocks, so the library's errors stay as they were. Crypto++'s copy of the message is wiped
// when each message ends.
class THash_SHA1 : public THash_SHA {
public:
    static TDECHashClass Class();
    THash_SHA1();
    ~THash_SHA1() override;

protected:
    void InitState() override;
    void Transform(const uchar* block) override;
    void Finish() override;

private:
    struct TEngine;
    std::unique_ptr<TEngine> FEngine;
};

// `hashClass`, or the default for nullptr; raises "No default hash are registered".
TDECHashClass HashClassOrDefault(TDECHashClass hashClass);
// Registers the class (when given) and makes it the default. Any thread.
void ChangeDefaultHash(TDECHashClass hashClass);
