#include "DECCipherGost.h"

#include <cryptopp/gost.h>
#include <cryptopp/secblock.h>

#include <cstring>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (the eight key words), KeepsInitialState.
constexpr TCipherSizes GostSizes{32, 8, 8, 32, false};

} // namespace

// Crypto++ wipes its key objects when they are destroyed. Its GOST takes key and block as little-endian
// words and uses the test parameters' S-boxes, which the published vector and the tests hold it to.
struct TCipher_Gost::TSchedule {
    CryptoPP::GOST::Encryption Encryption;
    CryptoPP::GOST::Decryption Decryption;
};

TDECCipherClass TCipher_Gost::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Gost", TDECCipher::Class(), GostSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Gost>(); });
    return &info;
}

TCipher_Gost::TCipher_Gost() : TDECCipher(Class()) {}

TCipher_Gost::~TCipher_Gost() {
    FSchedule.reset();
}

void TCipher_Gost::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

// Crypto++ takes exactly 32 bytes; the missing key words are zero, as the stored files' cipher has them
// (the published vector's key is 12 bytes).
void TCipher_Gost::InitKey(const void* key, int size) {
    Q_ASSERT(size >= 0 && size <= GostSizes.KeySize);
    CryptoPP::SecByteBlock padded;
    padded.CleanNew(GostSizes.KeySize);
    if (size > 0)
        std::memcpy(padded.data(), key, static_cast<std::size_t>(size));
    auto schedule = std::make_unique<TSchedule>();
    schedule->Encryption.SetKey(padded.data(), padded.size());
    schedule->Decryption.SetKey(padded.data(), padded.size());
    FSchedule = std::move(schedule);
}

void TCipher_Gost::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == GostSizes.BufferSize);
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    FSchedule->Encryption.ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

void TCipher_Gost::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == GostSizes.BufferSize);
    Q_ASSERT(FSchedule);
    FSchedule->Decryption.ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}
