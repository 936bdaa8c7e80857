#include "DECCipherStream.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState: both run on, so both keep the state of
// right after key set-up.
constexpr TCipherSizes SCOPSizes{48, 4, 32, 1548, true};
constexpr TCipherSizes SapphireSizes{1024, 1, 32, 1044, true};

constexpr auto SCOPEmptyKeyText = "SCOP needs a key of at least one byte";

// The state area as SCOP keeps it: the 384-word table, then i, j and t3, each in a word of its own.
struct TSCOPState {
    quint32 Table[384];
    quint32 I;
    quint32 J;
    quint32 T3;
};
static_assert(sizeof(TSCOPState) == 1548);

// The state area as Sapphire keeps it; every value is a byte held in a word.
struct TSapphireState {
    quint32 Cards[256];
    quint32 Rotor;
    quint32 Ratchet;
    quint32 Avalanche;
    quint32 LastPlain;
    quint32 LastCipher;
};
static_assert(sizeof(TSapphireState) == 1044);

// The state area is a byte array of the base's work area, which starts every part on a word boundary.
template <typename TState> TState& StateOf(uchar* area) {
    Q_ASSERT(reinterpret_cast<quintptr>(area) % alignof(TState) == 0);
    return *reinterpret_cast<TState*>(area);
}

// One step of SCOP's generator over the key bytes: four output words, and the new generator state written
// back into the last 16 bytes. The four polynomials all read the bytes as they stand before the step, some
// of them state bytes, so nothing is written until all four are done.
void SCOPStep(TSCOPKeyBytes& t, quint32 out[4]) {
    quint32 next[4];
    for (int q = 0; q < 4; ++q) {
        const quint32 x = qFromLittleEndian<quint32>(t.data() + 32 + 4 * q);
        const quint32 a = x >> 16;
        const quint32 b = x & 0xFFFFu;
        const quint8* c = t.data() + 8 * q;
        // Horner's rule: the same sums mod 2^32 as the powers written out.
        const quint32 y1 = (((c[0] * a + c[1]) * a + c[2]) * a + c[3]) * a + 1;
        const quint32 y2 = (((c[4] * b + c[9]) * b + c[14]) * b + c[19]) * b + 1;
        out[q] = (y1 << 16) | (y2 & 0xFFFFu);
        next[q] = (y1 & 0xFFFF0000u) | (y2 >> 16);
    }
    const quint32 x[4] = {(next[0] >> 16) | (next[3] << 16), (next[0] << 16) | (next[1] >> 16),
                          (next[1] << 16) | (next[2] >> 16), (next[2] << 16) | (next[3] >> 16)};
    for (int q = 0; q < 4; ++q)
        qToLittleEndian(x[q], t.data() + 32 + 4 * q);
}

void SCOPCode(TSCOPState& s, const uchar* source, uchar* dest, int size, bool encode) {
    quint32 i = s.I & 0xFF;
    quint32 j = s.J & 0xFF;
    quint32 t3 = s.T3;
    const int words = size / 4;
    for (int n = 0; n < words; ++n) {
        const quint32 w = qFromLittleEndian<quint32>(source + 4 * n);
        const quint32 t1 = s.Table[128 + j];
        j = (j + t3) & 0xFF;
        const quint32 t2 = s.Table[128 + j];
        qToLittleEndian(encode ? w + t1 + t2 : w - t1 - t2, dest + 4 * n);
        t3 = s.Table[i] + t2;
        i = (i + 1) & 0xFF;
        s.Table[128 + j] = t3;
        j = (j + t2) & 0xFF;
    }
    if (source != dest)
        std::memcpy(dest + 4 * words, source + 4 * words, static_cast<std::size_t>(size - 4 * words));
    s.I = i;
    s.J = j;
    s.T3 = t3;
}

// Sapphire's key-driven choice of a card at or below `limit`. The key position and the running sum go on
// from one choice to the next, and the sum names the last cipher byte once the deck is shuffled.
class TSapphireKeyReader {
public:
    TSapphireKeyReader(const uchar* key, int size) : FKey(key), FSize(size) {}

    quint32 Pick(quint32 limit) {
        if (limit == 0)
            return 0;
        quint32 mask = 1;
        while (mask < limit)
            mask += mask | 1;
        int count = 0;
        quint32 u;
        do {
            FSum = (FSum + FKey[FPosition]) & 0xFF;
            if (++FPosition == FSize) {
                FPosition = 0;
                FSum = (FSum + static_cast<quint32>(FSize)) & 0xFF;
            }
            u = mask & 0xFF & FSum;
            if (++count > 11)
                u %= limit;
        } while (u > limit);
        return u;
    }
    quint32 Sum() const { return FSum; }

private:
    const uchar* FKey;
    int FSize;
    int FPosition = 0;
    quint32 FSum = 0;
};

void SapphireCode(TSapphireState& s, const uchar* source, uchar* dest, int size, bool encode) {
    quint32* cards = s.Cards;
    for (int n = 0; n < size; ++n) {
        s.Ratchet = (s.Ratchet + cards[s.Rotor & 0xFF]) & 0xFF;
        s.Rotor = (s.Rotor + 1) & 0xFF;
        const quint32 t = cards[s.LastCipher & 0xFF];
        cards[s.LastCipher & 0xFF] = cards[s.Ratchet];
        cards[s.Ratchet] = cards[s.LastPlain & 0xFF];
        cards[s.LastPlain & 0xFF] = cards[s.Rotor];
        cards[s.Rotor] = t;
        s.Avalanche = (s.Avalanche + cards[t & 0xFF]) & 0xFF;
        const quint32 keyByte =
            cards[(cards[s.Ratchet] + cards[s.Rotor]) & 0xFF] ^
            cards[cards[(cards[s.LastPlain & 0xFF] + cards[s.LastCipher & 0xFF] + cards[s.Avalanche]) &
                        0xFF] &
                  0xFF];
        const quint32 in = source[n];
        const quint32 out = (in ^ keyByte) & 0xFF;
        dest[n] = static_cast<uchar>(out);
        s.LastPlain = encode ? in : out;
        s.LastCipher = encode ? out : in;
    }
}

} // namespace

TSCOPKeyBytes SCOPKeyBytes(const void* key, int size) {
    if (size < 1)
        throw EDECException(QString::fromLatin1(SCOPEmptyKeyText));
    TSCOPKeyBytes t{};
    const int length = std::min(size, int(t.size()));
    std::memcpy(t.data(), key, static_cast<std::size_t>(length));
    // For a 1-byte key the second term is the byte being filled, still zero, so the key byte repeats.
    for (int n = length; n < int(t.size()); ++n)
        t[n] = static_cast<quint8>(t[n - length] + t[n - length + 1]);
    quint8 counter = 1;
    for (int n = 0; n < 32; ++n)
        if (t[n] == 0)
            t[n] = counter++;
    return t;
}

TDECCipherClass TCipher_SCOP::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_SCOP", TDECCipher::Class(), SCOPSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_SCOP>(); });
    return &info;
}

TCipher_SCOP::TCipher_SCOP() : TDECCipher(Class()) {}

void TCipher_SCOP::InitKey(const void* key, int size) {
    TSCOPKeyBytes t = SCOPKeyBytes(key, size);
    TSCOPState& s = StateOf<TSCOPState>(StateArea());
    quint32 out[4];
    for (int n = 0; n < 8; ++n)
        SCOPStep(t, out);
    for (int r = 0; r < 12; ++r) {
        for (int w = 0; w < 8; ++w)
            SCOPStep(t, s.Table + 32 * r + 4 * w);
        SCOPStep(t, out);
    }
    SCOPStep(t, out);
    s.Table[(out[3] & 127) + 3] |= 1;
    s.I = (out[3] >> 24) & 0xFF;
    s.J = (out[3] >> 16) & 0xFF;
    s.T3 = (out[3] >> 8) & 0xFF;
    WipeBuffer(t.data(), qsizetype(t.size()));
    WipeBuffer(out, sizeof(out));
}

void TCipher_SCOP::EncodeBlock(const void* source, void* dest, int size) {
    SCOPCode(StateOf<TSCOPState>(StateArea()), static_cast<const uchar*>(source), static_cast<uchar*>(dest),
             size, true);
}

void TCipher_SCOP::DecodeBlock(const void* source, void* dest, int size) {
    SCOPCode(StateOf<TSCOPState>(StateArea()), static_cast<const uchar*>(source), static_cast<uchar*>(dest),
             size, false);
}

TDECCipherClass TCipher_Sapphire::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Sapphire", TDECCipher::Class(), SapphireSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Sapphire>(); });
    return &info;
}

TCipher_Sapphire::TCipher_Sapphire() : TDECCipher(Class()) {}

void TCipher_Sapphire::InitKey(const void* key, int size) {
    TSapphireState& s = StateOf<TSapphireState>(StateArea());
    if (size <= 0) {
        for (int n = 0; n < 256; ++n)
            s.Cards[n] = quint32(255 - n);
        s.Rotor = 1;
        s.Ratchet = 3;
        s.Avalanche = 5;
        s.LastPlain = 7;
        s.LastCipher = 11;
        return;
    }
    for (int n = 0; n < 256; ++n)
        s.Cards[n] = quint32(n);
    TSapphireKeyReader reader(static_cast<const uchar*>(key), size);
    for (int n = 255; n >= 1; --n)
        std::swap(s.Cards[n], s.Cards[reader.Pick(quint32(n))]);
    s.Rotor = s.Cards[1];
    s.Ratchet = s.Cards[3];
    s.Avalanche = s.Cards[5];
    s.LastPlain = s.Cards[7];
    s.LastCipher = s.Cards[reader.Sum()];
}

void TCipher_Sapphire::EncodeBlock(const void* source, void* dest, int size) {
    SapphireCode(StateOf<TSapphireState>(StateArea()), static_cast<const uchar*>(source),
                 static_cast<uchar*>(dest), size, true);
}

void TCipher_Sapphire::DecodeBlock(const void* source, void* dest, int size) {
    SapphireCode(StateOf<TSapphireState>(StateArea()), static_cast<const uchar*>(source),
                 static_cast<uchar*>(dest), size, false);
}
