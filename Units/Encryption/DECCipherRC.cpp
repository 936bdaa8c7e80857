#include "DECCipherRC.h"

#include <QtEndian>
// RC4 lives in Crypto++'s namespace of weak algorithms.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/rc2.h>
#include <cryptopp/secblock.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace {

// KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState.
constexpr TCipherSizes RC2Sizes{128, 8, 8, 128, false};
constexpr TCipherSizes RC4Sizes{256, 1, 16, 258, true};
constexpr TCipherSizes RC5Sizes{256, 8, 8, 136, false};
constexpr TCipherSizes RC6Sizes{256, 16, 16, 272, false};

constexpr auto EmptyKeyText = "Keymaterial is empty, %1 needs at least one byte";

constexpr int RC5DefaultRounds = 12;
// The state area of 136 bytes holds 2 × Rounds + 3 words.
constexpr int RC5MaxRounds = 15;
constexpr int RC6DefaultRounds = 20;
constexpr int RC6MinRounds = 16;
constexpr int RC6MaxRounds = 24;

// The "magic constants" of RC5 and RC6 for 32-bit words: Odd((e − 2) · 2^32) and Odd((φ − 1) · 2^32),
// as the RC5 paper (Rivest, 1994) defines them.
constexpr quint32 P32 = 0xB7E15163u;
constexpr quint32 Q32 = 0x9E3779B9u;

void RaiseEmptyKey(const char* cipher) {
    throw EDECException(QString::fromLatin1(EmptyKeyText).arg(QLatin1StringView(cipher)));
}

quint32 Load32(const void* p) {
    return qFromLittleEndian<quint32>(p);
}

void Store32(void* p, quint32 value) {
    qToLittleEndian(value, p);
}

quint32 Rol(quint32 value, quint32 count) {
    return std::rotl(value, static_cast<int>(count & 31));
}

quint32 Ror(quint32 value, quint32 count) {
    return std::rotr(value, static_cast<int>(count & 31));
}

// The key schedule RC5 and RC6 share: the key as little-endian words L (at least one, zero for an empty
// key, as both papers say), mixed 3 × max(t, c) times into the t words of S.
void ExpandKey(const uchar* key, int size, quint32* s, int t) {
    const int c = std::max(1, (size + 3) / 4);
    quint32 l[64] = {};
    Q_ASSERT(c <= 64);
    for (int i = size - 1; i >= 0; --i)
        l[i / 4] = (l[i / 4] << 8) + key[i];
    s[0] = P32;
    for (int i = 1; i < t; ++i)
        s[i] = s[i - 1] + Q32;
    quint32 a = 0, b = 0;
    int i = 0, j = 0;
    for (int k = 3 * std::max(t, c); k > 0; --k) {
        a = s[i] = Rol(s[i] + a + b, 3);
        b = l[j] = Rol(l[j] + a + b, a + b);
        i = (i + 1) % t;
        j = (j + 1) % c;
    }
    WipeBuffer(l, sizeof(l));
}

quint32* Words(uchar* state) {
    return reinterpret_cast<quint32*>(state);
}

} // namespace

// ---- RC2 ------------------------------------------------------------------------------------------

// Crypto++ wipes its key objects when they are destroyed.
struct TCipher_RC2::TSchedule {
    CryptoPP::SecByteBlock Key;
    CryptoPP::RC2::Encryption Encryption;
    std::optional<CryptoPP::RC2::Decryption> Decryption; // made on the first decoding

    CryptoPP::RC2::Decryption& Decoder() {
        if (!Decryption)
            Decryption.emplace(Key.data(), Key.size(), static_cast<int>(8 * Key.size()));
        return *Decryption;
    }
};

TDECCipherClass TCipher_RC2::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_RC2", TDECCipher::Class(), RC2Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_RC2>(); });
    return &info;
}

TCipher_RC2::TCipher_RC2() : TDECCipher(Class()) {}

TCipher_RC2::~TCipher_RC2() {
    FSchedule.reset();
}

void TCipher_RC2::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

void TCipher_RC2::InitKey(const void* key, int size) {
    if (size <= 0)
        RaiseEmptyKey("RC2");
    auto schedule = std::make_unique<TSchedule>();
    schedule->Key.Assign(static_cast<const uchar*>(key), static_cast<std::size_t>(size));
    // RFC 2268's T1 = 8 × T: every key bit counts (1024 bits for the system's 128-byte key).
    schedule->Encryption.SetKey(schedule->Key.data(), schedule->Key.size(),
                                CryptoPP::MakeParameters("EffectiveKeyLength", 8 * size));
    FSchedule = std::move(schedule);
}

void TCipher_RC2::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC2Sizes.BufferSize);
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    FSchedule->Encryption.ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

void TCipher_RC2::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC2Sizes.BufferSize);
    Q_ASSERT(FSchedule);
    FSchedule->Decoder().ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

// ---- RC4 ------------------------------------------------------------------------------------------
// State area: the permutation S (256 bytes), then the indices i and j (i is the index of the last byte
// made; the next byte starts by stepping it). Crypto++ makes the schedule and the key stream; the state
// area stays the truth, so the base's saving, restoring and wiping of it keep working: each call loads
// the generator from the area and stores it back.

namespace {

constexpr int RC4PermutationSize = 256;
constexpr int RC4I = 256;
constexpr int RC4J = 257;

} // namespace

class TCipher_RC4::TKeyStream : public CryptoPP::Weak::ARC4 {
public:
    // Crypto++ keeps the index of the next byte (our i + 1).
    void Load(const uchar* area) {
        std::memcpy(m_state.data(), area, RC4PermutationSize);
        m_x = static_cast<CryptoPP::byte>(area[RC4I] + 1);
        m_y = area[RC4J];
    }
    void Store(uchar* area) const {
        std::memcpy(area, m_state.data(), RC4PermutationSize);
        area[RC4I] = static_cast<uchar>(m_x - 1);
        area[RC4J] = m_y;
    }
};

TDECCipherClass TCipher_RC4::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_RC4", TDECCipher::Class(), RC4Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_RC4>(); });
    return &info;
}

TCipher_RC4::TCipher_RC4() : TDECCipher(Class()) {}

// Crypto++ wipes the generator when it is destroyed.
TCipher_RC4::~TCipher_RC4() {
    FStream.reset();
}

void TCipher_RC4::Protect() {
    FStream.reset();
    TDECCipher::Protect();
}

// Crypto++'s schedule repeats the key cyclically over the 256 steps, as stored files need.
void TCipher_RC4::InitKey(const void* key, int size) {
    if (size <= 0)
        RaiseEmptyKey("RC4");
    auto stream = std::make_unique<TKeyStream>();
    stream->SetKey(static_cast<const uchar*>(key), static_cast<std::size_t>(size));
    stream->Store(StateArea());
    FStream = std::move(stream);
}

void TCipher_RC4::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(FStream); // the base codes only between Init and Protect
    FStream->Load(StateArea());
    FStream->ProcessData(static_cast<uchar*>(dest), static_cast<const uchar*>(source),
                         static_cast<std::size_t>(size));
    FStream->Store(StateArea());
}

void TCipher_RC4::DecodeBlock(const void* source, void* dest, int size) {
    EncodeBlock(source, dest, size);
}

// The generator is loaded once for all whole units instead of once per unit. Coding a unit is the same
// xor both ways; only the feedback differs: cmCTSx folds the ciphertext in, cmCBCx takes it.
qsizetype TCipher_RC4::CodeChainedUnits(bool encode, TCipherMode mode, const uchar* source, uchar* dest,
                                        qsizetype size, uchar* feedback) {
    Q_ASSERT(FStream);
    constexpr int b = RC4Sizes.BufferSize;
    uchar unit[b];
    FStream->Load(StateArea());
    qsizetype done = 0;
    for (; size - done >= b; done += b) {
        const uchar* in = source + done;
        uchar* out = dest + done;
        if (encode) {
            XorBytes(in, feedback, b, unit);
            FStream->ProcessData(out, unit, b);
        } else {
            // `in` may be `out`: the ciphertext is kept before it is overwritten.
            std::memcpy(unit, in, b);
            FStream->ProcessData(out, unit, b);
            XorBytes(out, feedback, b, out);
        }
        const uchar* cipherUnit = encode ? out : unit;
        if (mode == TCipherMode::cmCTSx)
            XorBytes(feedback, cipherUnit, b, feedback);
        else
            std::memcpy(feedback, cipherUnit, b);
    }
    FStream->Store(StateArea());
    WipeBuffer(unit, sizeof(unit));
    return done;
}

qsizetype TCipher_RC4::EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                          uchar* feedback) {
    return CodeChainedUnits(true, mode, source, dest, size, feedback);
}

qsizetype TCipher_RC4::DecodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                          uchar* feedback) {
    return CodeChainedUnits(false, mode, source, dest, size, feedback);
}

// ---- RC5-32 ---------------------------------------------------------------------------------------
// State area: S[0 .. 2r + 1] as 32-bit words.

TDECCipherClass TCipher_RC5::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_RC5", TDECCipher::Class(), RC5Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_RC5>(); });
    return &info;
}

TCipher_RC5::TCipher_RC5() : TDECCipher(Class()) {}

void TCipher_RC5::SetRounds(int rounds) {
    if (rounds < 1)
        rounds = RC5DefaultRounds;
    rounds = std::min(rounds, RC5MaxRounds);
    if (rounds == FRounds)
        return;
    FinishMessage();
    FRounds = rounds;
}

void TCipher_RC5::InitKey(const void* key, int size) {
    FKeyRounds = FRounds;
    ExpandKey(static_cast<const uchar*>(key), size, Words(StateArea()), 2 * FKeyRounds + 2);
}

void TCipher_RC5::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC5Sizes.BufferSize);
    const quint32* s = Words(StateArea());
    const auto* in = static_cast<const uchar*>(source);
    quint32 a = Load32(in) + s[0];
    quint32 b = Load32(in + 4) + s[1];
    for (int r = 1; r <= FKeyRounds; ++r) {
        a = Rol(a ^ b, b) + s[2 * r];
        b = Rol(b ^ a, a) + s[2 * r + 1];
    }
    auto* out = static_cast<uchar*>(dest);
    Store32(out, a);
    Store32(out + 4, b);
}

void TCipher_RC5::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC5Sizes.BufferSize);
    const quint32* s = Words(StateArea());
    const auto* in = static_cast<const uchar*>(source);
    quint32 a = Load32(in);
    quint32 b = Load32(in + 4);
    for (int r = FKeyRounds; r >= 1; --r) {
        b = Ror(b - s[2 * r + 1], a) ^ a;
        a = Ror(a - s[2 * r], b) ^ b;
    }
    auto* out = static_cast<uchar*>(dest);
    Store32(out, a - s[0]);
    Store32(out + 4, b - s[1]);
}

// ---- RC6-32 ---------------------------------------------------------------------------------------
// State area: S[0 .. 2r + 3] as 32-bit words.

TDECCipherClass TCipher_RC6::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_RC6", TDECCipher::Class(), RC6Sizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_RC6>(); });
    return &info;
}

TCipher_RC6::TCipher_RC6() : TDECCipher(Class()) {}

void TCipher_RC6::SetRounds(int rounds) {
    rounds = std::clamp(rounds, RC6MinRounds, RC6MaxRounds);
    if (rounds == FRounds)
        return;
    FinishMessage();
    FRounds = rounds;
}

void TCipher_RC6::InitKey(const void* key, int size) {
    FKeyRounds = FRounds;
    ExpandKey(static_cast<const uchar*>(key), size, Words(StateArea()), 2 * FKeyRounds + 4);
}

void TCipher_RC6::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC6Sizes.BufferSize);
    const quint32* s = Words(StateArea());
    const auto* in = static_cast<const uchar*>(source);
    quint32 a = Load32(in);
    quint32 b = Load32(in + 4) + s[0];
    quint32 c = Load32(in + 8);
    quint32 d = Load32(in + 12) + s[1];
    for (int r = 1; r <= FKeyRounds; ++r) {
        const quint32 t = Rol(b * (2 * b + 1), 5);
        const quint32 u = Rol(d * (2 * d + 1), 5);
        a = Rol(a ^ t, u) + s[2 * r];
        c = Rol(c ^ u, t) + s[2 * r + 1];
        const quint32 first = a;
        a = b;
        b = c;
        c = d;
        d = first;
    }
    a += s[2 * FKeyRounds + 2];
    c += s[2 * FKeyRounds + 3];
    auto* out = static_cast<uchar*>(dest);
    Store32(out, a);
    Store32(out + 4, b);
    Store32(out + 8, c);
    Store32(out + 12, d);
}

void TCipher_RC6::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RC6Sizes.BufferSize);
    const quint32* s = Words(StateArea());
    const auto* in = static_cast<const uchar*>(source);
    quint32 a = Load32(in) - s[2 * FKeyRounds + 2];
    quint32 b = Load32(in + 4);
    quint32 c = Load32(in + 8) - s[2 * FKeyRounds + 3];
    quint32 d = Load32(in + 12);
    for (int r = FKeyRounds; r >= 1; --r) {
        const quint32 last = d;
        d = c;
        c = b;
        b = a;
        a = last;
        const quint32 u = Rol(d * (2 * d + 1), 5);
        const quint32 t = Rol(b * (2 * b + 1), 5);
        c = Ror(c - s[2 * r + 1], t) ^ u;
        a = Ror(a - s[2 * r], u) ^ t;
    }
    auto* out = static_cast<uchar*>(dest);
    Store32(out, a);
    Store32(out + 4, b - s[0]);
    Store32(out + 8, c);
    Store32(out + 12, d - s[1]);
}
