#include "DECCipherShark.h"

#include "DECDataTables.h"

#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

constexpr int Rounds = 6;
constexpr int RoundKeys = Rounds + 1;
constexpr int KeyBytes = 16;
// KeySize, BlockSize, BufferSize, StateSize (encoding and decoding round keys), KeepsInitialState.
constexpr TCipherSizes SharkSizes{KeyBytes, 8, 8, 2 * RoundKeys * 8, false};

using TRoundKeys = quint64[RoundKeys];
struct TSchedule {
    TRoundKeys Encoding;
    TRoundKeys Decoding;
};

TSchedule& ScheduleOf(uchar* area) {
    Q_ASSERT(reinterpret_cast<quintptr>(area) % alignof(quint64) == 0);
    return *reinterpret_cast<TSchedule*>(area);
}

// Logarithms and antilogarithms to the generator x modulo 0x1F5.
struct TFieldTables {
    std::array<quint8, 256> Log{};
    std::array<quint8, 255> Antilog{};
};

constexpr TFieldTables MakeFieldTables() {
    TFieldTables t;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t.Antilog[i] = quint8(x);
        t.Log[x] = quint8(i);
        x <<= 1;
        if (x & 0x100)
            x ^= 0x1F5;
    }
    return t;
}

constexpr TFieldTables Field = MakeFieldTables();

// Through the tables alone, with the logarithm of 0 taken as 0 as the stored files' cipher has it: a zero
// factor counts as 1. This is what the key schedule's transform multiplies with.
quint8 KeyScheduleProduct(quint8 a, quint8 b) {
    return Field.Antilog[(Field.Log[a] + Field.Log[b]) % 255];
}

// The field's own product, which keeps the transform linear.
quint8 FieldProduct(quint8 a, quint8 b) {
    return a == 0 || b == 0 ? 0 : KeyScheduleProduct(a, b);
}

quint8 ByteOf(quint64 word, int t) {
    return quint8(word >> (56 - 8 * t));
}

quint64 TimesI(quint64 word, quint8 (*multiply)(quint8, quint8)) {
    quint64 result = 0;
    for (int i = 0; i < 8; ++i) {
        quint8 sum = 0;
        for (int t = 0; t < 8; ++t)
            sum ^= multiply(SharkI[i][t], ByteOf(word, t));
        result = (result << 8) | sum;
    }
    return result;
}

// A middle round after its key: S-box and diffusion through the combined tables.
quint64 Round(const quint64 (&tables)[8][256], quint64 d) {
    quint64 result = 0;
    for (int t = 0; t < 8; ++t)
        result ^= tables[t][ByteOf(d, t)];
    return result;
}

quint64 Substituted(const quint8 (&sbox)[256], quint64 d) {
    quint64 result = 0;
    for (int t = 0; t < 8; ++t)
        result = (result << 8) | sbox[ByteOf(d, t)];
    return result;
}

// Rounds 1-5 with diffusion, the last without it; the last key has been through the transform, which
// stands for the final diffusion and its undoing.
quint64 Code(const TRoundKeys& keys, const quint64 (&tables)[8][256], const quint8 (&sbox)[256], quint64 d) {
    for (int r = 0; r < Rounds - 1; ++r)
        d = Round(tables, d ^ keys[r]);
    return Substituted(sbox, d ^ keys[Rounds - 1]) ^ keys[Rounds];
}

} // namespace

quint64 SharkTransform(quint64 word) {
    return TimesI(word, KeyScheduleProduct);
}

TDECCipherClass TCipher_Shark::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Shark", TDECCipher::Class(), SharkSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Shark>(); });
    return &info;
}

TCipher_Shark::TCipher_Shark() : TDECCipher(Class()) {}

// The key words are encoded in CFB mode from a zero vector, under round keys made of the first words of
// the first combined table.
void TCipher_Shark::InitKey(const void* key, int size) {
    uchar padded[KeyBytes] = {};
    if (size > 0)
        std::copy_n(static_cast<const uchar*>(key), std::min(size, KeyBytes), padded);
    TRoundKeys initial;
    std::copy_n(SharkCE[0], RoundKeys, initial);
    initial[Rounds] = SharkTransform(initial[Rounds]);

    TSchedule& s = ScheduleOf(StateArea());
    quint64 chain = 0;
    quint64 word = 0;
    for (int r = 0; r < RoundKeys; ++r) {
        word = 0;
        for (int j = 0; j < 8; ++j)
            word = (word << 8) | padded[(8 * r + j + 1) % KeyBytes];
        chain = Code(initial, SharkCE, SharkSE, chain) ^ word;
        s.Encoding[r] = chain;
    }
    s.Encoding[Rounds] = SharkTransform(s.Encoding[Rounds]);

    // Decoding runs the same rounds backwards; the undoing of the diffusion moves in front of each middle
    // key, so those keys go through the true inverse of G. The key schedule's transform would not do:
    // with a zero byte in a key it is not linear, and such keys could not decode what they encoded.
    s.Decoding[0] = s.Encoding[Rounds];
    for (int r = 1; r < Rounds; ++r)
        s.Decoding[r] = TimesI(s.Encoding[Rounds - r], FieldProduct);
    s.Decoding[Rounds] = s.Encoding[0];
    WipeBuffer(padded, sizeof(padded));
    WipeBuffer(initial, sizeof(initial));
    WipeBuffer(&chain, sizeof(chain));
    WipeBuffer(&word, sizeof(word));
}

void TCipher_Shark::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SharkSizes.BufferSize);
    const TSchedule& s = ScheduleOf(StateArea());
    qToLittleEndian(Code(s.Encoding, SharkCE, SharkSE, qFromLittleEndian<quint64>(source)), dest);
}

void TCipher_Shark::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SharkSizes.BufferSize);
    const TSchedule& s = ScheduleOf(StateArea());
    qToLittleEndian(Code(s.Decoding, SharkCD, SharkSD, qFromLittleEndian<quint64>(source)), dest);
}
