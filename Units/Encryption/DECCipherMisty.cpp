/*
 * Codes 8-byte blocks with the eight rounds of MISTY1, using the expanded key that InitKey leaves
 * in the state area. FI is the shared core: InitKey mixes key words with it and FO builds the
 * round function from it. EncodeBlock puts FL layers between pairs of FO rounds; DecodeBlock walks
 * back with FLInverse, but needs no inverse of FO because its result is only xored in.
 */
#include "DECCipherMisty.h"

#include "DECDataTables.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (the 32 words of the expanded key), KeepsInitialState.
constexpr TCipherSizes MistySizes{16, 8, 8, 128, false};

// EK[0..7] the key words, EK[8..15] the FI-mixed words K'; EK[16..31] hold their 9- and 7-bit halves.
using TExpandedKey = quint32[32];

TExpandedKey& KeyOf(uchar* area) {
    Q_ASSERT(reinterpret_cast<quintptr>(area) % alignof(quint32) == 0);
    return *reinterpret_cast<TExpandedKey*>(area);
}

// Splits a 16-bit value into 9 upper and 7 lower bits and returns them with the halves' places
// changed. `in` must stay below 0x10000, or in >> 7 would exceed 511 as a table index.
quint32 FI(quint32 in, quint32 key) {
    quint32 d9 = in >> 7;
    quint32 d7 = in & 0x7F;
    d9 = MistyS9[d9] ^ d7;
    d7 = (MistyS7[d7] ^ d9) & 0x7F;
    d7 ^= key >> 9;
    d9 ^= key & 0x1FF;
    d9 = MistyS9[d9] ^ d7;
    return (d7 << 9) | d9;
}

quint32 FO(const TExpandedKey& ek, quint32 in, int k) {
    quint32 t0 = in >> 16;
    quint32 t1 = in & 0xFFFF;
    // The key indexes wrap within each group of eight: k = 5 takes words 5, 7, 4 and 1 and mixed
    // words 10, 14 and 8.
    t0 = FI(t0 ^ ek[k], ek[(k + 5) % 8 + 8]) ^ t1;
    t1 = FI(t1 ^ ek[(k + 2) % 8], ek[(k + 1) % 8 + 8]) ^ t0;
    t0 = FI(t0 ^ ek[(k + 7) % 8], ek[(k + 3) % 8 + 8]) ^ t1;
    t1 ^= ek[(k + 4) % 8];
    return (t1 << 16) | t0;
}

quint32 FL(const TExpandedKey& ek, quint32 in, int k) {
    quint32 d0 = in >> 16;
    quint32 d1 = in & 0xFFFF;
    // k runs from 0 to 9, so h is 0..4. For k = 9 the words are ek[14] and ek[0].
    const int h = k / 2;
    if (k % 2 == 0) {
        d1 ^= d0 & ek[h];
        d0 ^= d1 | ek[(h + 6) % 8 + 8];
    } else {
        d1 ^= d0 & ek[(h + 2) % 8 + 8];
        d0 ^= d1 | ek[(h + 4) % 8];
    }
    return (d0 << 16) | d1;
}

quint32 FLInverse(const TExpandedKey& ek, quint32 in, int k) {
    quint32 d0 = in >> 16;
    quint32 d1 = in & 0xFFFF;
    const int h = k / 2;
    if (k % 2 == 0) {
        // d0 comes first: FL changed it last, using the final d1, which is still at hand here.
        d0 ^= d1 | ek[(h + 6) % 8 + 8];
        d1 ^= d0 & ek[h];
    } else {
        d0 ^= d1 | ek[(h + 4) % 8];
        d1 ^= d0 & ek[(h + 2) % 8 + 8];
    }
    return (d0 << 16) | d1;
}

} // namespace

TDECCipherClass TCipher_Misty::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Misty", TDECCipher::Class(), MistySizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Misty>(); });
    return &info;
}

TCipher_Misty::TCipher_Misty() : TDECCipher(Class()) {}

void TCipher_Misty::InitKey(const void* key, int size) {
    uchar padded[16] = {};
    if (size > 0)
        std::memcpy(padded, key, static_cast<std::size_t>(std::min(size, int(sizeof(padded)))));
    TExpandedKey& ek = KeyOf(StateArea());
    for (int i = 0; i < 8; ++i)
        ek[i] = qFromBigEndian<quint16>(padded + 2 * i);
    // Needs the eight key words loaded beforehand, as i = 7 wraps round to ek[0].
    for (int i = 0; i < 8; ++i) {
        ek[i + 8] = FI(ek[i], ek[(i + 1) % 8]);
        ek[i + 16] = ek[i + 8] & 0x1FF;
        ek[i + 24] = ek[i + 8] >> 9;
    }
    WipeBuffer(padded, sizeof(padded));
}

void TCipher_Misty::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == MistySizes.BufferSize);
    const TExpandedKey& ek = KeyOf(StateArea());
    const auto* s = static_cast<const uchar*>(source);
    quint32 d0 = qFromLittleEndian<quint32>(s);
    quint32 d1 = qFromLittleEndian<quint32>(s + 4);
    for (int k = 0; k < 8; k += 2) {
        d0 = FL(ek, d0, k);
        d1 = FL(ek, d1, k + 1);
        d1 ^= FO(ek, d0, k);
        // Uses the d1 just changed, so these two lines cannot change places.
        d0 ^= FO(ek, d1, k + 1);
    }
    d0 = FL(ek, d0, 8);
    d1 = FL(ek, d1, 9);
    auto* d = static_cast<uchar*>(dest);
    qToLittleEndian(d1, d);
    qToLittleEndian(d0, d + 4);
}

void TCipher_Misty::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == MistySizes.BufferSize);
    const TExpandedKey& ek = KeyOf(StateArea());
    const auto* s = static_cast<const uchar*>(source);
    quint32 d1 = qFromLittleEndian<quint32>(s);
    quint32 d0 = qFromLittleEndian<quint32>(s + 4);
    d0 = FLInverse(ek, d0, 8);
    d1 = FLInverse(ek, d1, 9);
    for (int k = 6; k >= 0; k -= 2) {
        // Takes back the later round first, while d1 still has the value that round used.
        d0 ^= FO(ek, d1, k + 1);
        d1 ^= FO(ek, d0, k);
        d0 = FLInverse(ek, d0, k);
        d1 = FLInverse(ek, d1, k + 1);
    }
    auto* d = static_cast<uchar*>(dest);
    qToLittleEndian(d0, d);
    qToLittleEndian(d1, d + 4);
}
