/*
 * Hashes messages piece by piece and derives cipher keys from the digests. A message runs Init,
 * any number of Calc calls, then Done: the base counts bits and cuts the input into blocks, and
 * the subclass supplies InitState, Transform and Finish. The input buffer exists only during a
 * message, so its presence is also the test for being inside one. SHA-0 is computed here, while
 * SHA-1 passes the same blocks to Crypto++. Buffers that held message bytes are wiped, since those
 * may be passwords.
 */
#include "DECHash.h"

#include "uSecureMemory.h"

#include <QtEndian>
#include <cryptopp/sha.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace {

constexpr auto NotInitializedText = "Hash must be initialized";
constexpr auto TooManyBitsText = "Hash function have to many bits processed";
constexpr auto NoDefaultHashText = "No default hash are registered";

constexpr int MD4BlockSize = 64;
constexpr int MD4DigestSize = 16;
constexpr int SHADigestSize = 20;
// The MD4 family's starting values; SHA uses the first five.
constexpr quint32 MD4StartValues[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                        0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};

// Atomic because threads may read the default while another changes it.
std::atomic<TDECHashClass> DefaultHash{nullptr};

// bits must be 1 to 31; with 0 or 32 one of the shifts would be by the full word width, which is
// undefined.
inline quint32 RotateLeft(quint32 value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

std::array<uchar, 4> BigEndianBytes(quint32 value) {
    std::array<uchar, 4> bytes{};
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

TDECHashClassInfo::TDECHashClassInfo(const char* name, TDECHashClass parent, int digestSize, int blockSize,
                                     TFactory factory)
    : TDECClassInfo(name, parent != nullptr ? static_cast<TDECClass>(parent) : TDECObject::Class()),
      FDigestSize(digestSize), FBlockSize(blockSize), FFactory(factory) {}

std::unique_ptr<TDECHash> TDECHashClassInfo::Create() const {
    if (FFactory == nullptr)
        RaiseAbstractError();
    return FFactory();
}

TDECHashClass TDECHash::Class() {
    static const TDECHashClassInfo info("TDECHash", nullptr, 0, 0, nullptr);
    return &info;
}

TDECHash::TDECHash(TDECHashClass classType) : TDECObject(classType) {}

TDECHash::~TDECHash() {
    // Covers a message dropped before Done; after Done the pointer is null and the size 0.
    WipeBuffer(FInput.get(), FInputSize);
}

void TDECHash::RaiseTooManyBits() {
    throw EDECException(QString::fromLatin1(TooManyBitsText));
}

void TDECHash::Init() {
    // Init may interrupt a message, so the old block is wiped while its pointer and size still
    // match, before both are replaced.
    WipeBuffer(FInput.get(), FInputSize);
    FBufferPosition = 0;
    FInputSize = BlockSize();
    FInput = std::make_unique<uchar[]>(static_cast<std::size_t>(FInputSize));
    std::memset(FCount, 0, sizeof(FCount));
    InitState();
}

void TDECHash::Calc(const void* data, qsizetype size) {
    // Tested before the buffer, so an empty piece is accepted even outside a message.
    if (size <= 0)
        return;
    if (!FInput)
        throw EDECException(QString::fromLatin1(NotInitializedText));
    // Adds the length in bits to a 256-bit counter, word by word. A piece of 0x20000000 bytes is
    // 2^32 bits: word 0 stays as it is and word 1 grows by one. A carry left after the eighth word
    // means the counter has overflowed.
    quint64 carry = quint64(size) << 3;
    for (int i = 0; i < 8 && carry != 0; ++i) {
        const quint64 sum = quint64(FCount[i]) + (carry & 0xFFFFFFFFu);
        FCount[i] = static_cast<quint32>(sum);
        carry = (carry >> 32) + (sum >> 32);
    }
    if (carry != 0)
        RaiseTooManyBits();

    const auto* bytes = static_cast<const uchar*>(data);
    // Tops up a partly filled block first. With 60 bytes waiting and 10 arriving, 4 complete the
    // block, it is compressed, and the other 6 end up in the buffer. An exact fit is compressed at
    // once, so fewer than a block's bytes wait between calls.
    if (FBufferPosition > 0) {
        const int room = FInputSize - FBufferPosition;
        if (size < room) {
            std::memcpy(FInput.get() + FBufferPosition, bytes, static_cast<std::size_t>(size));
            FBufferPosition += static_cast<int>(size);
            return;
        }
        std::memcpy(FInput.get() + FBufferPosition, bytes, static_cast<std::size_t>(room));
        Transform(FInput.get());
        bytes += room;
        size -= room;
    }
    // Whole blocks straight from the caller's memory.
    for (; size >= FInputSize; size -= FInputSize, bytes += FInputSize)
        Transform(bytes);
    std::memcpy(FInput.get(), bytes, static_cast<std::size_t>(size));
    FBufferPosition = static_cast<int>(size);
}

void TDECHash::Done() {
    if (!FInput)
        throw EDECException(QString::fromLatin1(NotInitializedText));
    // Finish pads inside the input buffer, so it must run before the wipe. Dropping the buffer
    // afterwards makes a further Calc with data, or a second Done, raise.
    Finish();
    WipeBuffer(FInput.get(), FInputSize);
    FInputSize = 0;
    FInput.reset();
}

QByteArray TDECHash::DigestString(TDECFormatClass format) const {
    return FormatClassOrCopy(format)->Encode(Digest(), DigestSize());
}

QByteArray TDECHash::DeriveKey(TDECHashClass hashClass, const void* data, qsizetype dataSize,
                               const void* seed, qsizetype seedSize, int keySize, TDECFormatClass format,
                               quint32 index) {
    Q_ASSERT(keySize >= 0 && dataSize >= 0 && seedSize >= 0 && hashClass->DigestSize() >= 0);
    // The sizes go in as 32-bit numbers; passwords and salts are far smaller.
    Q_ASSERT(dataSize <= 0x7FFFFFFF && seedSize <= 0x7FFFFFFF);
    // Grows by one byte per pass, so a 16-byte key costs 16 digests. keySize itself is not hashed:
    // before formatting, a longer key begins with the bytes of a shorter one made from the same
    // input.
    QByteArray key(qMax(keySize, 0), '\0');
    const auto hash = hashClass->Create();
    const auto indexBytes = BigEndianBytes(index);
    const auto seedSizeBytes = BigEndianBytes(static_cast<quint32>(seedSize));
    const auto dataSizeBytes = BigEndianBytes(static_cast<quint32>(dataSize));
    for (int i = 0; i < key.size(); ++i) {
        hash->Init();
        const auto counterBytes = BigEndianBytes(static_cast<quint32>(i));
        hash->Calc(counterBytes.data(), 4);
        // Feeds the key bytes found so far, none in the first pass. Each byte thus depends on all
        // earlier ones, and the passes can't be reordered or run in parallel.
        hash->Calc(key.constData(), i);
        hash->Calc(indexBytes.data(), 4);
        // The sizes go in ahead of the bytes so that the border between seed and data counts: "ab"
        // with "c" hashes differently from "a" with "bc".
        hash->Calc(seedSizeBytes.data(), 4);
        hash->Calc(seed, seedSize);
        hash->Calc(dataSizeBytes.data(), 4);
        hash->Calc(data, dataSize);
        hash->Done();
        uchar folded = 0;
        const uchar* digest = hash->Digest();
        for (int k = 0; k < hash->DigestSize(); ++k)
            folded ^= digest[k];
        key[i] = static_cast<char>(folded);
    }
    QByteArray result = FormatClassOrCopy(format)->Encode(key.constData(), key.size());
    // Wiped only after encoding has read it. The returned bytes are key material too, and wiping
    // them is left to the caller.
    WipeByteString(key);
    return result;
}

QByteArray TDECHash::DeriveKey(TDECHashClass hashClass, const QByteArray& data, const QByteArray& seed,
                               int keySize, TDECFormatClass format, quint32 index) {
    return DeriveKey(hashClass, data.constData(), data.size(), seed.constData(), seed.size(), keySize, format,
                     index);
}

TDECHashClass THashBaseMD4::Class() {
    static const TDECHashClassInfo info("THashBaseMD4", TDECHash::Class(), MD4DigestSize, MD4BlockSize,
                                        nullptr);
    return &info;
}

THashBaseMD4::~THashBaseMD4() {
    WipeBuffer(FDigest, sizeof(FDigest));
}

void THashBaseMD4::InitState() {
    // Needed for every message, because the digest area still holds the previous digest.
    std::memcpy(FDigest, MD4StartValues, sizeof(FDigest));
}

TDECHashClass THash_SHA::Class() {
    static const TDECHashClassInfo info(
        "THash_SHA", THashBaseMD4::Class(), SHADigestSize, MD4BlockSize,
        []() -> std::unique_ptr<TDECHash> { return std::make_unique<THash_SHA>(); });
    return &info;
}

void THash_SHA::Transform(const uchar* block) {
    quint32 w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = qFromBigEndian<quint32>(block + 4 * i);
    // SHA-1 rotates each of these words left by one; SHA-0 does not.
    for (int i = 16; i < 80; ++i)
        w[i] = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
    quint32 a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3], e = FDigest[4];
    // One round: the new word enters at a, the others move down one place, and b is rotated by 30
    // on its way to c. The four loops below differ only in the mixing function and the constant.
    const auto step = [&](quint32 f, quint32 k, quint32 word) {
        const quint32 t = RotateLeft(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i)
        step((b & c) | (~b & d), 0x5A827999, w[i]);
    for (int i = 20; i < 40; ++i)
        step(b ^ c ^ d, 0x6ED9EBA1, w[i]);
    for (int i = 40; i < 60; ++i)
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
    for (int i = 60; i < 80; ++i)
        step(b ^ c ^ d, 0xCA62C1D6, w[i]);
    // Adding the block's result to the previous state chains the blocks, so their order matters.
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
    FDigest[4] += e;
    // The schedule holds the message: passwords, while keys are derived.
    SecureZeroMemory(w, sizeof(w));
}

void TDECHash::CheckShaMessageLength() const {
    // The padding has 8 bytes for the length, which hold words 0 and 1; a bit in any higher word
    // could not be stored.
    for (int i = 2; i < 8; ++i)
        if (FCount[i] != 0)
            RaiseTooManyBits();
}

void THash_SHA::Finish() {
    CheckShaMessageLength();
    uchar* buffer = InputBuffer();
    const int size = InputSize();
    // Zero means not chosen yet; a value already set is kept.
    if (FPaddingByte == 0)
        FPaddingByte = 0x80;
    // There is always room for this byte, as Calc never leaves a full block waiting. With 55 bytes
    // waiting the position becomes 56 and the length just fits; with 56 it becomes 57 and a second
    // block is needed.
    buffer[FBufferPosition++] = FPaddingByte;
    // No room left for the length: it goes into a block of its own.
    if (FBufferPosition > size - 8) {
        std::memset(buffer + FBufferPosition, 0, static_cast<std::size_t>(size - FBufferPosition));
        Transform(buffer);
        FBufferPosition = 0;
    }
    std::memset(buffer + FBufferPosition, 0, static_cast<std::size_t>(size - FBufferPosition));
    // The high word goes first, making one 64-bit big-endian number of the two.
    qToBigEndian(FCount[1], buffer + size - 8);
    qToBigEndian(FCount[0], buffer + size - 4);
    Transform(buffer);
    // The digest area's bytes become the big-endian words H0, H1, ...
    for (quint32& word : FDigest)
        word = qToBigEndian(word);
}

TDECHashClass THash_SHA1::Class() {
    static const TDECHashClassInfo info(
        "THash_SHA1", THash_SHA::Class(), SHADigestSize, MD4BlockSize,
        []() -> std::unique_ptr<TDECHash> { return std::make_unique<THash_SHA1>(); });
    return &info;
}

// Made afresh for each message and destroyed at its end: Crypto++ wipes its state and block buffer
// only when they are destroyed, and they hold the message (passwords, while keys are derived).
struct THash_SHA1::TEngine {
    std::optional<CryptoPP::SHA1> Sha;
};

THash_SHA1::THash_SHA1() : THash_SHA(Class()), FEngine(std::make_unique<TEngine>()) {}

// Defined here, where TEngine is complete, because unique_ptr needs the full type to delete it.
THash_SHA1::~THash_SHA1() = default;

void THash_SHA1::InitState() {
    THash_SHA::InitState();
    // emplace destroys an engine left over from an unfinished message before making the new one.
    FEngine->Sha.emplace();
}

// The base hands over whole blocks only, so Crypto++ compresses them straight away.
void THash_SHA1::Transform(const uchar* block) {
    Q_ASSERT(FEngine->Sha);
    FEngine->Sha->Update(block, MD4BlockSize);
}

void THash_SHA1::Finish() {
    CheckShaMessageLength();
    Q_ASSERT(FEngine->Sha);
    FPaddingByte = 0x80;
    // Whole blocks went through Transform already, so only the waiting tail is added; Final does
    // the padding. It writes the digest as bytes in their final order, so the words need no swap
    // as in THash_SHA::Finish.
    FEngine->Sha->Update(InputBuffer(), static_cast<std::size_t>(FBufferPosition));
    FEngine->Sha->Final(reinterpret_cast<uchar*>(FDigest));
    FEngine->Sha.reset();
}

TDECHashClass HashClassOrDefault(TDECHashClass hashClass) {
    if (hashClass != nullptr)
        return hashClass;
    // Loaded once, so the pointer tested is the one returned even if another thread changes the
    // default meanwhile.
    const TDECHashClass current = DefaultHash.load();
    if (current == nullptr)
        throw EDECException(QString::fromLatin1(NoDefaultHashText));
    return current;
}

void ChangeDefaultHash(TDECHashClass hashClass) {
    // Registered before it is stored, so a thread that picks up the new default finds it
    // registered. Passing nullptr clears the default, and HashClassOrDefault then raises when
    // given no class.
    if (hashClass != nullptr)
        hashClass->Register();
    DefaultHash.store(hashClass);
}
