#include "DECCipherRijndael.h"

#include "DECAesNI.h"
#include "uSecureMemory.h"

#include <cryptopp/aes.h>
#include <cryptopp/secblock.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// KeySize, BlockSize, BufferSize, StateSize (encryption and decryption round keys), KeepsInitialState.
constexpr TCipherSizes RijndaelSizes{32, 16, 16, 480, false};
constexpr int UnitSize = 16;
// Units decoded per library call: enough for the library to keep several in flight.
constexpr int DecodeBatchUnits = 64;

// Zero bytes up to the next AES key length; longer keys never get here (KeySize is 32).
CryptoPP::SecByteBlock ScheduleKey(const uchar* key, int size) {
    const int length = size <= 16 ? 16 : size <= 24 ? 24 : 32;
    CryptoPP::SecByteBlock result;
    result.CleanNew(static_cast<std::size_t>(length));
    if (size > 0)
        std::memcpy(result.data(), key, static_cast<std::size_t>(size));
    return result;
}

} // namespace

// Crypto++ wipes its key objects when they are destroyed, and so do the instructions' round keys.
struct TCipher_Rijndael::TSchedule {
    CryptoPP::SecByteBlock Key;
    CryptoPP::AES::Encryption Encryption;
    // Made on the first decoding: encoding alone never needs it.
    std::optional<CryptoPP::AES::Decryption> Decryption;
    std::unique_ptr<TAesNIKeys> NIKeys; // only where the processor has the AES instructions

    CryptoPP::AES::Decryption& Decoder() {
        if (!Decryption) {
            Decryption.emplace();
            Decryption->SetKey(Key.data(), Key.size());
        }
        return *Decryption;
    }
};

TDECCipherClass TCipher_Rijndael::Class() {
    static const TDECCipherClassInfo info(
        "TCipher_Rijndael", TDECCipher::Class(), RijndaelSizes,
        []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TCipher_Rijndael>(); });
    return &info;
}

TCipher_Rijndael::TCipher_Rijndael() : TDECCipher(Class()) {}

TCipher_Rijndael::~TCipher_Rijndael() {
    FSchedule.reset();
}

void TCipher_Rijndael::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

void TCipher_Rijndael::InitKey(const void* key, int size) {
    auto schedule = std::make_unique<TSchedule>();
    schedule->Key = ScheduleKey(static_cast<const uchar*>(key), size);
    schedule->Encryption.SetKey(schedule->Key.data(), schedule->Key.size());
    if (AesNIAvailable()) {
        schedule->NIKeys = std::make_unique<TAesNIKeys>();
        ExpandAesNIKeys(schedule->Key.data(), static_cast<int>(schedule->Key.size()), *schedule->NIKeys);
    }
    FSchedule = std::move(schedule);
}

void TCipher_Rijndael::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RijndaelSizes.BufferSize);
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    FSchedule->Encryption.ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

void TCipher_Rijndael::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == RijndaelSizes.BufferSize);
    Q_ASSERT(FSchedule);
    FSchedule->Decoder().ProcessBlock(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

qsizetype TCipher_Rijndael::EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest,
                                               qsizetype size, uchar* feedback) {
    Q_ASSERT(FSchedule);
    if (!FSchedule->NIKeys)
        return 0;
    return AesNIEncodeChain(*FSchedule->NIKeys, mode == TCipherMode::cmCTSx, source, dest, size, feedback);
}

// Each unit decodes on its own; only the xor after it needs the chain, which the ciphertext alone gives.
// So the feedback of a batch of units is worked out first and the library decodes the batch at once.
qsizetype TCipher_Rijndael::DecodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest,
                                               qsizetype size, uchar* feedback) {
    Q_ASSERT(FSchedule);
    CryptoPP::AES::Decryption& decoder = FSchedule->Decoder();
    alignas(16) uchar chain[DecodeBatchUnits * UnitSize];
    qsizetype done = 0;
    while (size - done >= UnitSize) {
        const auto units = static_cast<int>(std::min<qsizetype>(DecodeBatchUnits, (size - done) / UnitSize));
        for (int u = 0; u < units; ++u) {
            uchar* unitFeedback = chain + u * UnitSize;
            const uchar* cipherUnit = source + done + u * UnitSize;
            std::memcpy(unitFeedback, feedback, UnitSize);
            if (mode == TCipherMode::cmCTSx)
                XorBytes(feedback, cipherUnit, UnitSize, feedback);
            else
                std::memcpy(feedback, cipherUnit, UnitSize);
        }
        const auto length = static_cast<std::size_t>(units) * UnitSize;
        decoder.AdvancedProcessBlocks(source + done, chain, dest + done, length,
                                      CryptoPP::BlockTransformation::BT_AllowParallel);
        done += static_cast<qsizetype>(length);
    }
    SecureZeroMemory(chain, sizeof(chain));
    return done;
}
