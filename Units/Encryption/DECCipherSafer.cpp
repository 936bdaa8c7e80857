/*
 * Encrypts and decrypts single 8-byte blocks with SAFER, in the version and round count the caller
 * picks. InitKey stretches the user key into subkeys in the state area and notes in FKeyRounds how
 * many rounds they serve. EncodeBlock walks those subkeys upwards and DecodeBlock walks them
 * downwards, undoing each step in reverse order, so a key must be set up before either runs. Both
 * share the exponent and logarithm tables, which the key schedule also uses to make its constants.
 */
#include "DECCipherSafer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState.
constexpr TCipherSizes SaferSizes{16, 8, 8, 768, false};
constexpr int MinRounds = 4;
constexpr int MaxRounds = 13;
constexpr int BlockBytes = 8;
// The 40-bit versions extend their 5 key bytes to 9 with these constants.
constexpr uchar Extension40[4] = {0x81, 0x42, 0x24, 0x18};

// exp(x) = 45^x mod 257 (256 stands for 0) and its inverse, as SAFER defines them; computed rather than
// kept as a table.
struct TSaferTables {
    std::array<uchar, 256> Exp{};
    std::array<uchar, 256> Log{};
    TSaferTables() {
        // The 256 powers of 45 modulo 257 are all different, so the loop fills every entry of both
        // tables. At x = 128 the power is 256, which the mask stores as 0: Exp[128] = 0 and Log[0]
        // = 128.
        unsigned value = 1;
        for (int x = 0; x < 256; ++x) {
            Exp[x] = static_cast<uchar>(value & 0xFF);
            Log[value & 0xFF] = static_cast<uchar>(x);
            value = value * 45 % 257;
        }
    }
};

// Built on the first call and only read afterwards, so all cipher objects share one copy.
const TSaferTables& Tables() {
    static const TSaferTables tables;
    return tables;
}

int DefaultRounds(TSAFERVersion version) {
    switch (version) {
    case TSAFERVersion::svSK128:
    case TSAFERVersion::svK128:
        return 10;
    case TSAFERVersion::svSK64:
    case TSAFERVersion::svK64:
        return 6;
    case TSAFERVersion::svSK40:
    case TSAFERVersion::svK40:
        break;
    }
    return 5;
}

bool Strengthened(TSAFERVersion version) {
    return version == TSAFERVersion::svSK128 || version == TSAFERVersion::svSK64 ||
           version == TSAFERVersion::svSK40;
}

// The shift works on an int, so the bits pushed past bit 7 survive until the cast drops them; the
// right shift brings them in at the bottom. Count must lie in 1..7.
uchar Rol8(uchar value, int count) {
    return static_cast<uchar>((value << count) | (value >> (8 - count)));
}

// The 2-point pseudo-Hadamard transform and its inverse.
void Pht(uchar& x, uchar& y) {
    // The second line reads the y just changed, so the pair becomes (2x + y, x + y) modulo 256: 3
    // and 5 give y = 8, then x = 11.
    y = static_cast<uchar>(y + x);
    x = static_cast<uchar>(x + y);
}

void InversePht(uchar& x, uchar& y) {
    // Subtracts in the opposite order to Pht: from 11 and 8, x = 11 - 8 = 3, then y = 8 - 3 = 5.
    x = static_cast<uchar>(x - y);
    y = static_cast<uchar>(y - x);
}

// Subkey mixing: bytes 0, 3, 4, 7 by xor, the others by addition ("odd" keys) or the other way round.
void MixOddKey(uchar* b, const uchar* k) {
    for (int i = 0; i < BlockBytes; ++i)
        b[i] = (i == 0 || i == 3 || i == 4 || i == 7) ? b[i] ^ k[i] : static_cast<uchar>(b[i] + k[i]);
}

// Xor undoes itself; the added bytes need a subtraction modulo 256.
void UnmixOddKey(uchar* b, const uchar* k) {
    for (int i = 0; i < BlockBytes; ++i)
        b[i] = (i == 0 || i == 3 || i == 4 || i == 7) ? b[i] ^ k[i] : static_cast<uchar>(b[i] - k[i]);
}

// True where a round applies Exp and then adds the second subkey; the other bytes take Log and
// then xor. These are the positions MixOddKey xors, so in a round each byte meets one subkey by
// xor and the other by addition.
bool ExpPosition(int i) {
    return i == 0 || i == 3 || i == 4 || i == 7;
}

} // namespace

TDECCipherClass TCipher_SAFER::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_SAFER", TDECCipher::Class(), SaferSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_SAFER>(); });
    return &info;
}

TCipher_SAFER::TCipher_SAFER() : TDECCipher(Class()) {}

void TCipher_SAFER::SetVersion(TSAFERVersion version) {
    // Setting the same version again keeps a round count chosen with SetRounds. A real change
    // overwrites it, so set the version first and the rounds after it.
    if (version == FVersion)
        return;
    FinishMessage();
    FVersion = version;
    FRounds = DefaultRounds(version);
}

void TCipher_SAFER::SetRounds(int rounds) {
    // The default is put in before the comparison, so an out-of-range value changes nothing when
    // the default is already in force.
    if (rounds < MinRounds || rounds > MaxRounds)
        rounds = DefaultRounds(FVersion);
    if (rounds == FRounds)
        return;
    FinishMessage();
    FRounds = rounds;
}

// State area: the 2 × rounds + 1 subkeys of 8 bytes. Two 9-byte registers: ka from the first key half
// (rotated left by 5) and kb from the second (the same key for the 64- and 40-bit versions); their ninth
// byte is the xor of the other eight, or, for 40-bit keys, the last byte of the extension.
void TCipher_SAFER::InitKey(const void* key, int size) {
    const auto* userKey = static_cast<const uchar*>(key);
    const auto& t = Tables();
    const int rounds = FRounds;
    uchar material[16] = {};
    // Key bytes past the sixteenth are ignored. The 64-bit versions go on to use only the first 8
    // bytes and the 40-bit versions only the first 5.
    std::memcpy(material, userKey, static_cast<std::size_t>(std::min(size, 16)));
    uchar ka[9] = {};
    uchar kb[9] = {};
    switch (FVersion) {
    case TSAFERVersion::svSK128:
    case TSAFERVersion::svK128:
        std::memcpy(ka, material, BlockBytes);
        std::memcpy(kb, material + BlockBytes, BlockBytes);
        break;
    case TSAFERVersion::svSK64:
    case TSAFERVersion::svK64:
        std::memcpy(ka, material, BlockBytes);
        std::memcpy(kb, material, BlockBytes);
        break;
    case TSAFERVersion::svSK40:
    case TSAFERVersion::svK40: {
        uchar* k = ka; // k1..k5 are the key, k6..k9 the extension
        std::memcpy(k, material, 5);
        std::memset(k + 5, 0, 4);
        // Indices count from 0, so k[5] is k6. Key bytes 1, 2, 3, 4, 5 give 0x83, 0x42, 0x20 and
        // 0x1E here.
        k[5] = k[0] ^ k[2] ^ Extension40[0];
        k[6] = k[0] ^ k[3] ^ k[4] ^ Extension40[1];
        k[7] = k[1] ^ k[2] ^ k[4] ^ Extension40[2];
        k[8] = k[1] ^ k[3] ^ Extension40[3];
        std::memcpy(kb, ka, 9);
        break;
    }
    }
    const bool is40 = FVersion == TSAFERVersion::svSK40 || FVersion == TSAFERVersion::svK40;
    // The 40-bit versions already hold their ninth byte, which this xor would overwrite.
    if (!is40) {
        ka[8] = kb[8] = 0;
        for (int j = 0; j < BlockBytes; ++j) {
            ka[8] ^= ka[j];
            kb[8] ^= kb[j];
        }
    }
    for (uchar& b : ka)
        b = Rol8(b, 5);
    const bool strengthened = Strengthened(FVersion);
    uchar* out = StateArea();
    // The first subkey is the second register before any rotation, so this copy has to come before
    // the loop.
    std::memcpy(out, kb, BlockBytes);
    out += BlockBytes;
    for (int i = 1; i <= rounds; ++i) {
        for (int j = 0; j < 9; ++j) {
            ka[j] = Rol8(ka[j], 6);
            kb[j] = Rol8(kb[j], 6);
        }
        for (int j = 0; j < BlockBytes; ++j) {
            // The strengthened schedule starts two bytes further on in each round and wraps over
            // all nine: in round 1 this subkey reads ka[1]..ka[8] and the next one kb[2]..kb[8],
            // then kb[0]. The original schedule always reads bytes 0..7, so the ninth never
            // reaches a subkey. The table index peaks at 18 × 13 + 7 + 10 = 251, below the mask's
            // limit.
            const uchar k = strengthened ? ka[(j + 2 * i - 1) % 9] : ka[j];
            *out++ = static_cast<uchar>(k + t.Exp[t.Exp[(18 * i + j + 1) & 0xFF]]);
        }
        for (int j = 0; j < BlockBytes; ++j) {
            const uchar k = strengthened ? kb[(j + 2 * i) % 9] : kb[j];
            *out++ = static_cast<uchar>(k + t.Exp[t.Exp[(18 * i + j + 10) & 0xFF]]);
        }
    }
    WipeBuffer(material, sizeof(material));
    WipeBuffer(ka, sizeof(ka));
    WipeBuffer(kb, sizeof(kb));
    // The block functions go by this count rather than FRounds, so a later SetRounds cannot send
    // them to subkeys that were not made.
    FKeyRounds = rounds;
}

void TCipher_SAFER::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SaferSizes.BufferSize);
    const auto& t = Tables();
    const uchar* k = StateArea();
    uchar b[BlockBytes];
    // Working on a copy lets source and dest be the same buffer.
    std::memcpy(b, source, BlockBytes);
    for (int r = 0; r < FKeyRounds; ++r, k += 2 * BlockBytes) {
        MixOddKey(b, k);
        for (int i = 0; i < BlockBytes; ++i)
            b[i] = ExpPosition(i) ? static_cast<uchar>(t.Exp[b[i]] + k[BlockBytes + i])
                                  : static_cast<uchar>(t.Log[b[i]] ^ k[BlockBytes + i]);
        // Three layers of transforms, on neighbours, then two apart, then four apart, let every
        // input byte of the layers reach every output byte.
        Pht(b[0], b[1]);
        Pht(b[2], b[3]);
        Pht(b[4], b[5]);
        Pht(b[6], b[7]);
        Pht(b[0], b[2]);
        Pht(b[4], b[6]);
        Pht(b[1], b[3]);
        Pht(b[5], b[7]);
        Pht(b[0], b[4]);
        Pht(b[1], b[5]);
        Pht(b[2], b[6]);
        Pht(b[3], b[7]);
        // The byte shuffle that ends a round, so the next layers of transforms mix other pairs.
        const uchar c1 = b[1], c2 = b[2], c3 = b[3], c4 = b[4], c5 = b[5], c6 = b[6];
        b[1] = c4;
        b[2] = c1;
        b[3] = c5;
        b[4] = c2;
        b[5] = c6;
        b[6] = c3;
    }
    // The loop has left k at the one remaining subkey, the last of the 2 × rounds + 1.
    MixOddKey(b, k);
    std::memcpy(dest, b, BlockBytes);
    WipeBuffer(b, sizeof(b));
}

void TCipher_SAFER::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SaferSizes.BufferSize);
    const auto& t = Tables();
    // Points at that last subkey: with 10 rounds it starts at byte 160.
    const uchar* k = StateArea() + 2 * BlockBytes * FKeyRounds;
    uchar b[BlockBytes];
    std::memcpy(b, source, BlockBytes);
    UnmixOddKey(b, k);
    for (int r = 0; r < FKeyRounds; ++r) {
        k -= 2 * BlockBytes;
        // Undoes the shuffle first, since it ended the round. The copies are needed because the
        // bytes move in cycles (1 to 2 to 4 to 1, and 3 to 6 to 5 to 3).
        const uchar c1 = b[1], c2 = b[2], c3 = b[3], c4 = b[4], c5 = b[5], c6 = b[6];
        b[4] = c1;
        b[1] = c2;
        b[5] = c3;
        b[2] = c4;
        b[6] = c5;
        b[3] = c6;
        InversePht(b[0], b[4]);
        InversePht(b[1], b[5]);
        InversePht(b[2], b[6]);
        InversePht(b[3], b[7]);
        InversePht(b[0], b[2]);
        InversePht(b[4], b[6]);
        InversePht(b[1], b[3]);
        InversePht(b[5], b[7]);
        InversePht(b[0], b[1]);
        InversePht(b[2], b[3]);
        InversePht(b[4], b[5]);
        InversePht(b[6], b[7]);
        // The second subkey comes off before the table lookup, as it went on after it; Log then
        // reverses Exp and Exp reverses Log.
        for (int i = 0; i < BlockBytes; ++i)
            b[i] = ExpPosition(i) ? t.Log[static_cast<uchar>(b[i] - k[BlockBytes + i])]
                                  : t.Exp[static_cast<uchar>(b[i] ^ k[BlockBytes + i])];
        UnmixOddKey(b, k);
    }
    std::memcpy(dest, b, BlockBytes);
    WipeBuffer(b, sizeof(b));
}
