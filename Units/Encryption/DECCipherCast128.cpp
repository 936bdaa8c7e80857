#include "DECCipherCast128.h"

#include <QtEndian>
#include <cryptopp/cast.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (16 masking and 16 rotation subkeys), KeepsInitialState.
constexpr TCipherSizes Cast128Sizes{16, 8, 8, 128, false};
constexpr int MaxRounds = 16;
constexpr int ShortKeyRounds = 12;
// RFC 2144: keys of up to 80 bits run 12 rounds.
constexpr int ShortKeyBytes = 10;
// Crypto++ takes keys of 5..16 bytes; RFC 2144 pads shorter ones with zero bytes to 16, so padding to 5
// gives the same schedule.
constexpr int ShortestCryptoppKey = 5;

// Crypto++'s key schedule and its copy of the eight S-boxes of RFC 2144's appendix A, reached through
// the protected members of its encryption object.
class TCastSchedule final : public CryptoPP::CAST128::Encryption {
public:
    // Masking subkeys Km1..Km16, then rotation subkeys Kr1..Kr16.
    const CryptoPP::word32* Subkeys() const { return K.data(); }
    static const CryptoPP::word32 (&Boxes())[8][256] { return S; }
};

// The three round functions of RFC 2144, by round number 0, 1, 2, 0, ...
quint32 F(int round, quint32 d, quint32 km, quint32 kr) {
    const auto& s = TCastSchedule::Boxes();
    quint32 i;
    switch (round % 3) {
    case 0:
        i = std::rotl(km + d, static_cast<int>(kr & 31));
        return ((s[0][i >> 24] ^ s[1][(i >> 16) & 0xFF]) - s[2][(i >> 8) & 0xFF]) + s[3][i & 0xFF];
    case 1:
        i = std::rotl(km ^ d, static_cast<int>(kr & 31));
        return ((s[0][i >> 24] - s[1][(i >> 16) & 0xFF]) + s[2][(i >> 8) & 0xFF]) ^ s[3][i & 0xFF];
    default:
        i = std::rotl(km - d, static_cast<int>(kr & 31));
        return ((s[0][i >> 24] + s[1][(i >> 16) & 0xFF]) ^ s[2][(i >> 8) & 0xFF]) - s[3][i & 0xFF];
    }
}

} // namespace

TDECCipherClass TCipher_Cast128::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Cast128", TDECCipher::Class(), Cast128Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Cast128>(); });
    return &info;
}

TCipher_Cast128::TCipher_Cast128() : TDECCipher(Class()) {}

void TCipher_Cast128::SetRounds(int rounds) {
    rounds = std::clamp(rounds, 0, MaxRounds);
    if (rounds == FRounds)
        return;
    FinishMessage();
    FRounds = rounds;
}

// State area: Km1..Km16 and Kr1..Kr16 as 32-bit words.
void TCipher_Cast128::InitKey(const void* key, int size) {
    uchar padded[16] = {};
    std::memcpy(padded, key, static_cast<std::size_t>(std::min(size, 16)));
    {
        // The schedule object wipes its subkeys when it goes.
        TCastSchedule schedule;
        schedule.SetKey(padded, static_cast<std::size_t>(std::max(size, ShortestCryptoppKey)));
        std::memcpy(StateArea(), schedule.Subkeys(), Cast128Sizes.StateSize);
    }
    WipeBuffer(padded, sizeof(padded));
    FKeyRounds = FRounds != 0 ? FRounds : size <= ShortKeyBytes ? ShortKeyRounds : MaxRounds;
}

void TCipher_Cast128::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Cast128Sizes.BufferSize);
    const auto* k = reinterpret_cast<const quint32*>(StateArea());
    quint32 l = qFromBigEndian<quint32>(source);
    quint32 r = qFromBigEndian<quint32>(static_cast<const uchar*>(source) + 4);
    for (int i = 0; i < FKeyRounds; ++i) {
        const quint32 t = r;
        r = l ^ F(i, r, k[i], k[16 + i]);
        l = t;
    }
    qToBigEndian(r, dest);
    qToBigEndian(l, static_cast<uchar*>(dest) + 4);
}

void TCipher_Cast128::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Cast128Sizes.BufferSize);
    const auto* k = reinterpret_cast<const quint32*>(StateArea());
    quint32 r = qFromBigEndian<quint32>(source);
    quint32 l = qFromBigEndian<quint32>(static_cast<const uchar*>(source) + 4);
    for (int i = FKeyRounds - 1; i >= 0; --i) {
        const quint32 t = l;
        l = r ^ F(i, l, k[i], k[16 + i]);
        r = t;
    }
    qToBigEndian(l, dest);
    qToBigEndian(r, static_cast<uchar*>(dest) + 4);
}
