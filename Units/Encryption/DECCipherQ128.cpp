/*
 * Mixes a block of four words in a ring: the low ten bits of one word pick a table word, which is
 * added to a round key word and xored into the next. InitKey must run first, since it fills the
 * state area with the round keys that EncodeBlock and DecodeBlock only read. Both work on a local
 * copy of the block, so source and dest may be the same memory.
 */
#include "DECCipherQ128.h"

#include "DECDataQ128.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (16 round keys of four words), KeepsInitialState.
constexpr TCipherSizes Q128Sizes{16, 16, 16, 256, false};
// The round keys fill StateSize exactly (16 × 4 words × 4 bytes = 256), so more rounds need a
// larger area.
constexpr int Rounds = 16;
// Key set-up iterations whose words are not kept as round keys.
constexpr int DroppedKeyIterations = 3;

using TRoundKeys = quint32[Rounds][4];

// The state area is a byte array of the base's work area, which starts every part on a word boundary.
TRoundKeys& KeysOf(uchar* area) {
    Q_ASSERT(reinterpret_cast<quintptr>(area) % alignof(quint32) == 0);
    return *reinterpret_cast<TRoundKeys*>(area);
}

// Only the low ten bits count, so any word is a valid index: 0x12345678 gives entry 0x278 = 632.
// The rotations by 10 bring the other bits into play.
quint32 Q(quint32 index) {
    return Q128Table[index & 1023];
}

void LoadBlock(const void* source, quint32 w[4]) {
    for (int n = 0; n < 4; ++n)
        w[n] = qFromLittleEndian<quint32>(static_cast<const uchar*>(source) + 4 * n);
}

void StoreBlock(const quint32 w[4], void* dest) {
    for (int n = 0; n < 4; ++n)
        qToLittleEndian(w[n], static_cast<uchar*>(dest) + 4 * n);
}

} // namespace

TDECCipherClass TCipher_Q128::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Q128", TDECCipher::Class(), Q128Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Q128>(); });
    return &info;
}

TCipher_Q128::TCipher_Q128() : TDECCipher(Class()) {}

void TCipher_Q128::InitKey(const void* key, int size) {
    uchar padded[16] = {};
    // Key bytes past the 16th are ignored.
    if (size > 0)
        std::memcpy(padded, key, static_cast<std::size_t>(std::min(size, int(sizeof(padded)))));
    quint32 w[4];
    LoadBlock(padded, w);
    TRoundKeys& k = KeysOf(StateArea());
    // 19 passes: n = 3 fills k[0] and n = 18 fills k[15].
    for (int n = 0; n < DroppedKeyIterations + Rounds; ++n) {
        w[1] ^= Q(w[0]);
        w[0] = std::rotr(w[0], 10);
        w[2] ^= Q(w[1]);
        w[1] = std::rotr(w[1], 10);
        w[3] ^= Q(w[2]);
        w[2] = std::rotr(w[2], 10);
        w[0] ^= Q(w[3]);
        w[3] = std::rotr(w[3], 10);
        if (n >= DroppedKeyIterations)
            std::memcpy(k[n - DroppedKeyIterations], w, sizeof(w));
    }
    WipeBuffer(padded, sizeof(padded));
    WipeBuffer(w, sizeof(w));
}

void TCipher_Q128::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Q128Sizes.BufferSize);
    const TRoundKeys& k = KeysOf(StateArea());
    quint32 w[4];
    LoadBlock(source, w);
    for (int r = 0; r < Rounds; ++r) {
        // The unrotated w[0] is still needed as the index for w[1], so its rotated value waits
        // here until the round's last xor.
        const quint32 rotated = std::rotl(w[0], 10);
        w[1] = (Q(w[0]) + k[r][0]) ^ w[1];
        w[2] = (Q(w[1]) + k[r][1]) ^ w[2];
        w[1] = std::rotl(w[1], 10);
        w[3] = (Q(w[2]) + k[r][2]) ^ w[3];
        w[2] = std::rotl(w[2], 10);
        w[0] = (Q(w[3]) + k[r][3]) ^ rotated;
        w[3] = std::rotl(w[3], 10);
    }
    StoreBlock(w, dest);
}

// Each step of a round undone in reverse order, the rounds with their keys from last to first.
void TCipher_Q128::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Q128Sizes.BufferSize);
    const TRoundKeys& k = KeysOf(StateArea());
    quint32 w[4];
    LoadBlock(source, w);
    for (int r = Rounds - 1; r >= 0; --r) {
        w[3] = std::rotr(w[3], 10);
        // w[3] is now the index encoding used, so this restores w[0] to its value before the
        // round, which the last step needs as its index.
        w[0] = std::rotr(w[0] ^ (Q(w[3]) + k[r][3]), 10);
        w[2] = std::rotr(w[2], 10);
        w[3] ^= Q(w[2]) + k[r][2];
        w[1] = std::rotr(w[1], 10);
        w[2] ^= Q(w[1]) + k[r][1];
        w[1] ^= Q(w[0]) + k[r][0];
    }
    StoreBlock(w, dest);
}
