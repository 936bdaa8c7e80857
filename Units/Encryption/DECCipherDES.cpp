/*
 * Codes 8, 16 or 24 bytes at a time by running one or three DES passes in place over dest.
 * TCipher_1DES owns the key schedules: its InitKey cuts the padded key into 8-byte parts and sets
 * both directions for each part. The derived classes add no key handling, only their own sequence
 * of EncryptBlocks and DecryptBlocks calls. The wide units also call ExchangeHalves between passes
 * so that their DES blocks influence each other. InitKey must run before a block is coded, and
 * again after Protect, which drops the schedules.
 */
#include "DECCipherDES.h"

#include <cryptopp/des.h>
#include <cryptopp/secblock.h>

#include <array>
#include <cstring>
#include <utility>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (the DES key schedules of the keys), KeepsInitialState.
constexpr TCipherSizes Des1Sizes{8, 8, 8, 256, false};
// KeySize / 8 is the number of keys InitKey sets, here 16 / 8 = 2.
constexpr TCipherSizes Des2Sizes{16, 8, 8, 512, false};
constexpr TCipherSizes Des3Sizes{24, 8, 8, 768, false};
// BlockSize equals BufferSize here, so cmECBx data must be whole 16-byte units: of 24 bytes the
// first 16 are coded, and the tail of 8 raises EDECException.
constexpr TCipherSizes Des2DSizes{16, 16, 16, 512, false};
constexpr TCipherSizes Des3DSizes{24, 16, 16, 768, false};
constexpr TCipherSizes Des3TSizes{24, 24, 24, 768, false};

constexpr int DesBlock = 8;
// Bounds the schedule arrays, so it must be at least the largest KeySize / DesBlock, which is 24 /
// 8 = 3; InitKey indexes them without a check.
constexpr int MaxKeys = 3;
constexpr int K1 = 0;
constexpr int K2 = 1;
constexpr int K3 = 2;

// The exchange between the passes of the wide units: the second half of each DES block but the last
// changes places with the first half of the block after it. Its own inverse.
void ExchangeHalves(uchar* unit, int blocks) {
    for (int b = 0; b + 1 < blocks; ++b) {
        // For b = 1 this pairs bytes 12..15 with 16..19. The ranges of different b do not overlap,
        // so the order of the swaps does not matter; with a single block nothing moves.
        uchar* a = unit + b * DesBlock + DesBlock / 2;
        uchar* c = unit + (b + 1) * DesBlock;
        for (int i = 0; i < DesBlock / 2; ++i)
            std::swap(a[i], c[i]);
    }
}

} // namespace

// Crypto++ wipes its key objects when they are destroyed.
struct TCipher_1DES::TSchedule {
    // Both directions are kept because encoding in triple DES also decrypts, with K2, and decoding
    // also encrypts. Entries beyond the class's key count stay without a key.
    std::array<CryptoPP::DES::Encryption, MaxKeys> Encryption;
    std::array<CryptoPP::DES::Decryption, MaxKeys> Decryption;
};

TDECCipherClass TCipher_1DES::Class() {
    // Built on the first call and kept for the rest of the program, so the returned pointer stays
    // valid.
    static const TDECCipherClassInfo info(
        "TCipher_1DES", TDECCipher::Class(), Des1Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_1DES>(); });
    return &info;
}

TCipher_1DES::TCipher_1DES() : TDECCipher(Class()) {}

// Lets a derived class pass its own class info down, so that Context() in InitKey gives that
// class's KeySize.
TCipher_1DES::TCipher_1DES(TDECCipherClass classType) : TDECCipher(classType) {}

// Defined here because the unique_ptr can only delete TSchedule where the struct is complete; the
// header merely declares it.
TCipher_1DES::~TCipher_1DES() {
    FSchedule.reset();
}

void TCipher_1DES::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

// DES knows only 8-byte keys, so a shorter key is filled up with zero bytes to KeySize, as the stored
// files' cipher did (the published vectors use keys shorter than KeySize). The parity bits are ignored.
void TCipher_1DES::InitKey(const void* key, int size) {
    // Taken from the object's class and not from `size`, so a short key still sets every key the
    // passes will use.
    const int keySize = Context().KeySize;
    Q_ASSERT(size >= 0 && size <= keySize);
    CryptoPP::SecByteBlock padded;
    // CleanNew zeroes the buffer: a 10-byte key for TCipher_2DES gives a K2 of two key bytes and
    // six zero bytes. The block wipes itself when it is freed.
    padded.CleanNew(static_cast<std::size_t>(keySize));
    if (size > 0)
        std::memcpy(padded.data(), key, static_cast<std::size_t>(size));
    // Filled aside and moved in once complete, so an exception on the way leaves the former
    // schedule in place.
    auto schedule = std::make_unique<TSchedule>();
    for (int k = 0; k < keySize / DesBlock; ++k) {
        schedule->Encryption[k].SetKey(padded.data() + k * DesBlock, DesBlock);
        schedule->Decryption[k].SetKey(padded.data() + k * DesBlock, DesBlock);
    }
    FSchedule = std::move(schedule);
}

void TCipher_1DES::EncryptBlocks(int key, uchar* blocks, int count) {
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    // Catches a pass with a key the class does not have: K2 in TCipher_1DES would be 8 < 8.
    Q_ASSERT(key * DesBlock < Context().KeySize);
    for (int b = 0; b < count; ++b)
        FSchedule->Encryption[key].ProcessBlock(blocks + b * DesBlock);
}

void TCipher_1DES::DecryptBlocks(int key, uchar* blocks, int count) {
    Q_ASSERT(FSchedule);
    Q_ASSERT(key * DesBlock < Context().KeySize);
    for (int b = 0; b < count; ++b)
        FSchedule->Decryption[key].ProcessBlock(blocks + b * DesBlock);
}

void TCipher_1DES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    // memmove, because source and dest may be the same buffer, as when cmCBCx encodes in place.
    // From here on only dest is read.
    std::memmove(unit, source, DesBlock);
    EncryptBlocks(K1, unit, 1);
}

void TCipher_1DES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, DesBlock);
    DecryptBlocks(K1, unit, 1);
}

TDECCipherClass TCipher_2DES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_2DES", TCipher_1DES::Class(), Des2Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_2DES>(); });
    return &info;
}

TCipher_2DES::TCipher_2DES() : TCipher_1DES(Class()) {}

TCipher_2DES::TCipher_2DES(TDECCipherClass classType) : TCipher_1DES(classType) {}

// The middle pass decrypts, so if K1 and K2 are equal the first two passes cancel out and the
// result is that of single DES.
void TCipher_2DES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, DesBlock);
    EncryptBlocks(K1, unit, 1);
    DecryptBlocks(K2, unit, 1);
    EncryptBlocks(K1, unit, 1);
}

// Undoes the passes from last to first, each in the opposite direction; K1 stands at both ends
// because it also did in EncodeBlock.
void TCipher_2DES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, DesBlock);
    DecryptBlocks(K1, unit, 1);
    EncryptBlocks(K2, unit, 1);
    DecryptBlocks(K1, unit, 1);
}

TDECCipherClass TCipher_3DES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_3DES", TCipher_1DES::Class(), Des3Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_3DES>(); });
    return &info;
}

TCipher_3DES::TCipher_3DES() : TCipher_1DES(Class()) {}

TCipher_3DES::TCipher_3DES(TDECCipherClass classType) : TCipher_1DES(classType) {}

// With K3 equal to K1 this gives the same result as TCipher_2DES.
void TCipher_3DES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, DesBlock);
    EncryptBlocks(K1, unit, 1);
    DecryptBlocks(K2, unit, 1);
    EncryptBlocks(K3, unit, 1);
}

// Here the order of keys does turn round: K3 was applied last and has to come off first.
void TCipher_3DES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == DesBlock);
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, DesBlock);
    DecryptBlocks(K3, unit, 1);
    EncryptBlocks(K2, unit, 1);
    DecryptBlocks(K1, unit, 1);
}

TDECCipherClass TCipher_2DDES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_2DDES", TCipher_2DES::Class(), Des2DSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_2DDES>(); });
    return &info;
}

TCipher_2DDES::TCipher_2DDES() : TCipher_2DES(Class()) {}

void TCipher_2DDES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des2DSizes.BufferSize);
    constexpr int blocks = Des2DSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des2DSizes.BufferSize);
    EncryptBlocks(K1, unit, blocks);
    // Without the two exchanges the unit would be two separate TCipher_2DES blocks. With them each
    // block of the second pass holds half of either first-pass block, so a change in one input
    // block reaches both output blocks.
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K1, unit, blocks);
}

void TCipher_2DDES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des2DSizes.BufferSize);
    constexpr int blocks = Des2DSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des2DSizes.BufferSize);
    DecryptBlocks(K1, unit, blocks);
    // ExchangeHalves undoes itself, so decoding uses the same call between the reversed passes.
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K1, unit, blocks);
}

TDECCipherClass TCipher_3DDES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_3DDES", TCipher_3DES::Class(), Des3DSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_3DDES>(); });
    return &info;
}

TCipher_3DDES::TCipher_3DDES() : TCipher_3DES(Class()) {}

// The 16-byte sequence of TCipher_2DDES with K3 in the last pass; BufferSize / DesBlock gives two
// blocks.
void TCipher_3DDES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des3DSizes.BufferSize);
    constexpr int blocks = Des3DSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des3DSizes.BufferSize);
    EncryptBlocks(K1, unit, blocks);
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K3, unit, blocks);
}

void TCipher_3DDES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des3DSizes.BufferSize);
    constexpr int blocks = Des3DSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des3DSizes.BufferSize);
    // Both blocks must be through the K3 pass before the exchange, since it mixes bytes of the
    // two.
    DecryptBlocks(K3, unit, blocks);
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K1, unit, blocks);
}

TDECCipherClass TCipher_3TDES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_3TDES", TCipher_3DES::Class(), Des3TSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_3TDES>(); });
    return &info;
}

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(Class()) {}

// With three blocks one exchange reaches only the neighbouring block. A change in block 0 gets
// into block 1 by the first exchange and, after the K2 pass has spread it, into block 2 by the
// second.
void TCipher_3TDES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des3TSizes.BufferSize);
    constexpr int blocks = Des3TSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des3TSizes.BufferSize);
    EncryptBlocks(K1, unit, blocks);
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K3, unit, blocks);
}

// Reverses the three passes over all 24 bytes, again starting from K3; the exchanges keep their
// places between them.
void TCipher_3TDES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Des3TSizes.BufferSize);
    constexpr int blocks = Des3TSizes.BufferSize / DesBlock;
    auto* unit = static_cast<uchar*>(dest);
    std::memmove(unit, source, Des3TSizes.BufferSize);
    DecryptBlocks(K3, unit, blocks);
    ExchangeHalves(unit, blocks);
    EncryptBlocks(K2, unit, blocks);
    ExchangeHalves(unit, blocks);
    DecryptBlocks(K1, unit, blocks);
}
