#include "DECCipherNewDES.h"

#include "DECDataTables.h"

#include <algorithm>

namespace {

constexpr int KeyBytes = 15;
// Eight rounds of seven key bytes and a closing half round of four.
constexpr int Rounds = 8;
constexpr int ScheduleBytes = 7 * Rounds + 4;

// KeySize, BlockSize, BufferSize, StateSize (the encoding and the decoding schedule), KeepsInitialState.
constexpr TCipherSizes NewDESSizes{KeyBytes, 8, 8, 2 * ScheduleBytes, true};

// Each half round changes only the bytes the other half reads, so running the same rounds with the key
// bytes of the last round first undoes them.
void CodeBlock(const uchar* k, const void* source, void* dest) {
    uchar b[8];
    std::copy_n(static_cast<const uchar*>(source), 8, b);
    const auto f = [](int index) { return NewDESRotor[index & 0xFF]; };
    for (int r = 0; r < Rounds; ++r, k += 7) {
        b[4] ^= f(b[0] ^ k[0]);
        b[5] ^= f(b[1] ^ k[1]);
        b[6] ^= f(b[2] ^ k[2]);
        b[7] ^= f(b[3] ^ k[3]);
        b[1] ^= f(b[4] ^ k[4]);
        b[2] ^= f(b[4] ^ b[5]);
        b[3] ^= f(b[6] ^ k[5]);
        b[0] ^= f(b[7] ^ k[6]);
    }
    b[4] ^= f(b[0] ^ k[0]);
    b[5] ^= f(b[1] ^ k[1]);
    b[6] ^= f(b[2] ^ k[2]);
    b[7] ^= f(b[3] ^ k[3]);
    std::copy_n(b, 8, static_cast<uchar*>(dest));
}

} // namespace

TDECCipherClass TCipher_NewDES::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_NewDES", TDECCipher::Class(), NewDESSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_NewDES>(); });
    return &info;
}

TCipher_NewDES::TCipher_NewDES() : TDECCipher(Class()) {}

void TCipher_NewDES::InitKey(const void* key, int size) {
    uchar padded[KeyBytes] = {};
    if (size > 0)
        std::copy_n(static_cast<const uchar*>(key), std::min(size, KeyBytes), padded);
    uchar* encoding = StateArea();
    uchar* decoding = encoding + ScheduleBytes;
    for (int i = 0; i < ScheduleBytes; ++i)
        encoding[i] = padded[i % KeyBytes];
    // Decoding round r takes the half round of encoding round 8 - r and the mixing of round 7 - r.
    for (int r = 0; r < Rounds; ++r) {
        std::copy_n(encoding + 7 * (Rounds - r), 4, decoding + 7 * r);
        std::copy_n(encoding + 7 * (Rounds - 1 - r) + 4, 3, decoding + 7 * r + 4);
    }
    std::copy_n(encoding, 4, decoding + 7 * Rounds);
    WipeBuffer(padded, sizeof(padded));
}

void TCipher_NewDES::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == NewDESSizes.BufferSize);
    CodeBlock(StateArea(), source, dest);
}

void TCipher_NewDES::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == NewDESSizes.BufferSize);
    CodeBlock(StateArea() + ScheduleBytes, source, dest);
}
