/*
 * Two ciphers on 64-bit blocks that share one key set-up and differ in the cycle they repeat.
 * InitKey lays the key out as four words and notes the cycle count it was set up with; the block
 * methods read both, so a key has to be set first. Each decoder walks its encoder's steps
 * backwards, starting from the sum the encoder ended on. All word arithmetic wraps modulo 2^32,
 * which is what lets a subtraction undo each addition exactly.
 */
#include "DECCipherTEA.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState (both classes).
constexpr TCipherSizes TEASizes{16, 8, 8, 32, false};
constexpr int DefaultRounds = 16;
constexpr int MaxRounds = 32;
constexpr quint32 Delta = 0x9E3779B9u;

} // namespace

TDECCipherClass TCipher_TEA::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_TEA", TDECCipher::Class(), TEASizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_TEA>(); });
    return &info;
}

TCipher_TEA::TCipher_TEA() : TDECCipher(Class()) {}

TCipher_TEA::TCipher_TEA(TDECCipherClass classType) : TDECCipher(classType) {}

// Out-of-range values are clamped, not refused: 8 becomes 16 and 40 becomes 32. An unchanged count
// returns early, so it leaves a message under way alone.
void TCipher_TEA::SetRounds(int rounds) {
    rounds = std::clamp(rounds, DefaultRounds, MaxRounds);
    if (rounds == FRounds)
        return;
    // The message is finished before the count changes. Blocks go by FKeyRounds, which takes the
    // new value only at the next InitKey, so one key set-up is never coded with two counts.
    FinishMessage();
    FRounds = rounds;
}

// State area: the key as four words in the processor's order (the rest of the area stays unused).
void TCipher_TEA::InitKey(const void* key, int size) {
    // The zeroed copy lets a short key be read as four whole words; bytes past the sixteenth are
    // ignored.
    uchar padded[16] = {};
    std::memcpy(padded, key, static_cast<std::size_t>(std::min(size, 16)));
    auto* k = reinterpret_cast<quint32*>(StateArea());
    for (int i = 0; i < 4; ++i)
        k[i] = qFromLittleEndian<quint32>(padded + 4 * i);
    WipeBuffer(padded, sizeof(padded));
    FKeyRounds = FRounds;
}

// Not the published TEA cycle: the sum is added after the first xor, not xored in.
void TCipher_TEA::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == TEASizes.BufferSize);
    const quint32* k = KeyWords();
    quint32 x = qFromLittleEndian<quint32>(source);
    quint32 y = qFromLittleEndian<quint32>(static_cast<const uchar*>(source) + 4);
    quint32 sum = 0;
    for (int i = 0; i < FKeyRounds; ++i) {
        sum += Delta;
        // x is changed from y, then y from the new x, so decoding has to undo y first. Both words
        // are read before anything is written, so source and dest may be the same block.
        x += ((((y << 4) + k[0]) ^ y) + sum) ^ ((y >> 5) + k[1]);
        y += ((((x << 4) + k[2]) ^ x) + sum) ^ ((x >> 5) + k[3]);
    }
    qToLittleEndian(x, dest);
    qToLittleEndian(y, static_cast<uchar*>(dest) + 4);
}

void TCipher_TEA::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == TEASizes.BufferSize);
    const quint32* k = KeyWords();
    quint32 x = qFromLittleEndian<quint32>(source);
    quint32 y = qFromLittleEndian<quint32>(static_cast<const uchar*>(source) + 4);
    // The encoder's final sum, wrapped to 32 bits: 16 cycles give 0xE3779B90.
    quint32 sum = static_cast<quint32>(FKeyRounds) * Delta;
    for (int i = 0; i < FKeyRounds; ++i) {
        y -= ((((x << 4) + k[2]) ^ x) + sum) ^ ((x >> 5) + k[3]);
        x -= ((((y << 4) + k[0]) ^ y) + sum) ^ ((y >> 5) + k[1]);
        sum -= Delta;
    }
    qToLittleEndian(x, dest);
    qToLittleEndian(y, static_cast<uchar*>(dest) + 4);
}

TDECCipherClass TCipher_TEAN::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_TEAN", TCipher_TEA::Class(), TEASizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_TEAN>(); });
    return &info;
}

TCipher_TEAN::TCipher_TEAN() : TCipher_TEA(Class()) {}

// Not the published extended TEA cycle: y xor sum is added, where XTEA xors sum + key into the shifts.
void TCipher_TEAN::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == TEASizes.BufferSize);
    const quint32* k = KeyWords();
    quint32 x = qFromLittleEndian<quint32>(source);
    quint32 y = qFromLittleEndian<quint32>(static_cast<const uchar*>(source) + 4);
    quint32 sum = 0;
    for (int i = 0; i < KeyRounds(); ++i) {
        // The sum picks the key word. Delta ends in binary 01, so this step takes k[0], k[1],
        // k[2], k[3] in turn; the y step uses bits 11 and 12 of the raised sum, which gives k[3]
        // in the first cycle.
        x += ((y << 4) ^ (y >> 5)) + (y ^ sum) + k[sum & 3];
        sum += Delta;
        y += ((x << 4) ^ (x >> 5)) + (x ^ sum) + k[(sum >> 11) & 3];
    }
    qToLittleEndian(x, dest);
    qToLittleEndian(y, static_cast<uchar*>(dest) + 4);
}

void TCipher_TEAN::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == TEASizes.BufferSize);
    const quint32* k = KeyWords();
    quint32 x = qFromLittleEndian<quint32>(source);
    quint32 y = qFromLittleEndian<quint32>(static_cast<const uchar*>(source) + 4);
    quint32 sum = static_cast<quint32>(KeyRounds()) * Delta;
    for (int i = 0; i < KeyRounds(); ++i) {
        y -= ((x << 4) ^ (x >> 5)) + (x ^ sum) + k[(sum >> 11) & 3];
        // The sum steps back between the two halves because the encoder raised it there; moving
        // this line would pick wrong key words.
        sum -= Delta;
        x -= ((y << 4) ^ (y >> 5)) + (y ^ sum) + k[sum & 3];
    }
    qToLittleEndian(x, dest);
    qToLittleEndian(y, static_cast<uchar*>(dest) + 4);
}
