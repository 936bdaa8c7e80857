#include "DECCipherBlowfish.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/secblock.h>

#include <cstring>
#include <optional>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (P-array and S-boxes), KeepsInitialState.
constexpr TCipherSizes BlowfishSizes{56, 8, 8, 4168, false};
// Crypto++ takes keys of 4..56 bytes.
constexpr int ShortestCryptoppKey = 4;

// Blowfish folds the key into its P-array cyclically, so a short key repeated until it reaches
// Crypto++'s shortest gives the same schedule. No key folds nothing in, which zero bytes do too.
CryptoPP::SecByteBlock ScheduleKey(const uchar* key, int size) {
    if (size == 0) {
        CryptoPP::SecByteBlock zeros;
        zeros.CleanNew(ShortestCryptoppKey);
        return zeros;
    }
    const int copies = (ShortestCryptoppKey + size - 1) / size;
    CryptoPP::SecByteBlock result(static_cast<std::size_t>(size * copies));
    for (int i = 0; i < copies; ++i)
        std::memcpy(result.data() + i * size, key, static_cast<std::size_t>(size));
    return result;
}

} // namespace

// Crypto++ wipes its key objects when they are destroyed.
struct TCipher_Blowfish::TSchedule {
    CryptoPP::SecByteBlock Key;
    CryptoPP::Blowfish::Encryption Encryption;
    // Made on the first decoding: encoding alone never needs it.
    std::optional<CryptoPP::Blowfish::Decryption> Decryption;

    CryptoPP::Blowfish::Decryption& Decoder() {
        if (!Decryption) {
            Decryption.emplace();
            Decryption->SetKey(Key.data(), Key.size());
        }
        return *Decryption;
    }
};

TDECCipherClass TCipher_Blowfish::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Blowfish", TDECCipher::Class(), BlowfishSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Blowfish>(); });
    return &info;
}

TCipher_Blowfish::TCipher_Blowfish() : TDECCipher(Class()) {}

TCipher_Blowfish::~TCipher_Blowfish() {
    FSchedule.reset();
}

void TCipher_Blowfish::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

void TCipher_Blowfish::InitKey(const void* key, int size) {
    auto schedule = std::make_unique<TSchedule>();
    schedule->Key = ScheduleKey(static_cast<const uchar*>(key), size);
    schedule->Encryption.SetKey(schedule->Key.data(), schedule->Key.size());
    FSchedule = std::move(schedule);
}

void TCipher_Blowfish::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == BlowfishSizes.BufferSize);
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    FSchedule->Encryption.ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

void TCipher_Blowfish::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == BlowfishSizes.BufferSize);
    Q_ASSERT(FSchedule);
    FSchedule->Decoder().ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

// The chain keeps the feedback in registers instead of the work area and calls the block function without
// the modes' indirection. It moves the unit as the two 32-bit halves the block function reads and writes:
// a wider load of two narrower stores would stall every unit.
qsizetype TCipher_Blowfish::EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest,
                                               qsizetype size, uchar* feedback) {
    Q_ASSERT(FSchedule);
    const bool gather = mode == TCipherMode::cmCTSx;
    quint32 f[2];
    std::memcpy(f, feedback, sizeof(f));
    qsizetype done = 0;
    for (; size - done >= 8; done += 8) {
        uchar* unit = dest + done;
        quint32 half[2];
        std::memcpy(half, source + done, sizeof(half));
        half[0] ^= f[0];
        half[1] ^= f[1];
        std::memcpy(unit, &half[0], 4);
        std::memcpy(unit + 4, &half[1], 4);
        FSchedule->Encryption.ProcessBlock(unit);
        std::memcpy(&half[0], unit, 4);
        std::memcpy(&half[1], unit + 4, 4);
        f[0] = gather ? f[0] ^ half[0] : half[0];
        f[1] = gather ? f[1] ^ half[1] : half[1];
    }
    std::memcpy(feedback, f, sizeof(f));
    return done;
}
