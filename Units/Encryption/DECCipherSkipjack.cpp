/*
 * Encrypts and decrypts 8-byte blocks with Skipjack. InitKey folds the key into ten lookup tables
 * in the state area, and both directions read the same tables, so it has to run first. A block is
 * held as four 16-bit words that go through 32 steps; each step sends one word through the keyed
 * permutation G and moves the words along by one of two rules. Decoding counts the steps down and
 * uses GInverse.
 */
#include "DECCipherSkipjack.h"

#include "DECDataTables.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr int KeyBytes = 10;
constexpr int Steps = 32;
// KeySize, BlockSize, BufferSize, StateSize (F keyed by each key byte), KeepsInitialState.
constexpr TCipherSizes SkipjackSizes{KeyBytes, 8, 8, KeyBytes * 256, false};

// Table i is F at (x xor key byte i), so a step looks up once per byte.
using TKeyedTables = uchar[KeyBytes][256];

// Reads the state area as ten rows of 256 bytes, the layout InitKey writes: row i starts at byte
// 256 × i.
const TKeyedTables& TablesOf(const uchar* area) {
    return *reinterpret_cast<const TKeyedTables*>(area);
}

// The four-round Feistel permutation G of step k (from 0) and its inverse.
quint16 G(const TKeyedTables& t, int k, quint16 w) {
    // Each step uses four key bytes and wraps after the tenth: step k = 2 starts at 8 and takes
    // bytes 8, 9, 0 and 1.
    const int i = 4 * k;
    uchar g1 = uchar(w >> 8);
    uchar g2 = uchar(w);
    g1 ^= t[i % KeyBytes][g2];
    g2 ^= t[(i + 1) % KeyBytes][g1];
    g1 ^= t[(i + 2) % KeyBytes][g2];
    g2 ^= t[(i + 3) % KeyBytes][g1];
    return quint16((g1 << 8) | g2);
}

quint16 GInverse(const TKeyedTables& t, int k, quint16 w) {
    const int i = 4 * k;
    uchar g1 = uchar(w >> 8);
    uchar g2 = uchar(w);
    // Each line of G changes one half using only the other, so repeating the same xors in reverse
    // order restores both.
    g2 ^= t[(i + 3) % KeyBytes][g1];
    g1 ^= t[(i + 2) % KeyBytes][g2];
    g2 ^= t[(i + 1) % KeyBytes][g1];
    g1 ^= t[i % KeyBytes][g2];
    return quint16((g1 << 8) | g2);
}

// Rule A runs in steps 1-8 and 17-24, rule B in the others.
bool RuleA(int step) {
    return ((step - 1) / 8) % 2 == 0;
}

void LoadWords(const void* source, quint16 w[4]) {
    for (int n = 0; n < 4; ++n)
        w[n] = qFromBigEndian<quint16>(static_cast<const uchar*>(source) + 2 * n);
}

void StoreWords(const quint16 w[4], void* dest) {
    for (int n = 0; n < 4; ++n)
        qToBigEndian(w[n], static_cast<uchar*>(dest) + 2 * n);
}

} // namespace

TDECCipherClass TCipher_Skipjack::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Skipjack", TDECCipher::Class(), SkipjackSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Skipjack>(); });
    return &info;
}

TCipher_Skipjack::TCipher_Skipjack() : TDECCipher(Class()) {}

void TCipher_Skipjack::InitKey(const void* key, int size) {
    uchar padded[KeyBytes] = {};
    // Key bytes past the tenth are ignored.
    if (size > 0)
        std::copy_n(static_cast<const uchar*>(key), std::min(size, KeyBytes), padded);
    uchar* area = StateArea();
    for (int i = 0; i < KeyBytes; ++i)
        for (int x = 0; x < 256; ++x)
            area[256 * i + x] = SkipjackF[x ^ padded[i]];
    WipeBuffer(padded, sizeof(padded));
}

void TCipher_Skipjack::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SkipjackSizes.BufferSize);
    const TKeyedTables& t = TablesOf(StateArea());
    quint16 w[4];
    LoadWords(source, w);
    for (int step = 1; step <= Steps; ++step) {
        // G counts steps from 0 to find its key bytes, while the counter mixed into the words runs
        // from 1 to 32.
        const quint16 g = G(t, step - 1, w[0]);
        const quint16 counter = quint16(step);
        if (RuleA(step)) {
            // The last word is saved because the shift overwrites it before it is needed.
            const quint16 w4 = w[3];
            w[3] = w[2];
            w[2] = w[1];
            w[1] = g;
            w[0] = g ^ w4 ^ counter;
        } else {
            const quint16 w1 = w[0];
            const quint16 w4 = w[3];
            w[3] = w[2];
            w[2] = w1 ^ w[1] ^ counter;
            w[1] = g;
            w[0] = w4;
        }
    }
    StoreWords(w, dest);
}

void TCipher_Skipjack::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == SkipjackSizes.BufferSize);
    const TKeyedTables& t = TablesOf(StateArea());
    quint16 w[4];
    LoadWords(source, w);
    for (int step = Steps; step >= 1; --step) {
        const quint16 counter = quint16(step);
        // Both rules leave G's output in w[1], so the old first word can be recovered before the
        // rule is chosen.
        const quint16 w1 = GInverse(t, step - 1, w[1]);
        if (RuleA(step)) {
            // Encoding made w[0] as g ^ w4 ^ counter and w[1] still holds g, so the xor leaves w4.
            const quint16 w4 = w[0] ^ w[1] ^ counter;
            w[1] = w[2];
            w[2] = w[3];
            w[3] = w4;
            w[0] = w1;
        } else {
            // Here w[2] holds w1 ^ w2 ^ counter; w1 is already known, which frees w2. The old
            // fourth word sits unchanged in w[0].
            const quint16 w2 = w1 ^ w[2] ^ counter;
            w[2] = w[3];
            w[3] = w[0];
            w[1] = w2;
            w[0] = w1;
        }
    }
    StoreWords(w, dest);
}
