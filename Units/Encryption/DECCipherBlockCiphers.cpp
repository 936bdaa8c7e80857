#include "DECCipherBlockCiphers.h"

#include "uSecureMemory.h"

#include <cryptopp/3way.h>
#include <cryptopp/algparam.h>
#include <cryptopp/cast.h>
#include <cryptopp/idea.h>
#include <cryptopp/mars.h>
#include <cryptopp/secblock.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <algorithm>
#include <cstring>
#include <optional>

// One keyed Crypto++ cipher, coding one block at a time.
struct TCryptoppBlockSchedule {
    virtual ~TCryptoppBlockSchedule() = default;
    virtual void Encode(const uchar* source, uchar* dest) = 0;
    virtual void Decode(const uchar* source, uchar* dest) = 0;
};

namespace {

// KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState. The StateSize is the one stored files
// and the cipher chooser know; the key objects themselves are Crypto++'s.
constexpr TCipherSizes TwofishSizes{32, 16, 16, 4256, false};
constexpr TCipherSizes IDEASizes{16, 8, 8, 208, false};
constexpr TCipherSizes Cast256Sizes{32, 16, 16, 384, false};
constexpr TCipherSizes MarsSizes{56, 16, 16, 160, false};
constexpr TCipherSizes SquareSizes{16, 16, 16, 288, false};
constexpr TCipherSizes ThreeWaySizes{12, 12, 12, 120, false};

// The key followed by zero bytes up to `length`; never longer than KeySize, so never cut.
CryptoPP::SecByteBlock ZeroPaddedKey(const void* key, int size, int length) {
    Q_ASSERT(size <= length);
    CryptoPP::SecByteBlock result;
    result.CleanNew(static_cast<std::size_t>(length));
    if (size > 0)
        std::memcpy(result.data(), key, static_cast<std::size_t>(size));
    return result;
}

// Keys the object through Crypto++'s length check.
struct TCheckedKeying {
    template <class TObject> static void SetKey(TObject& object, const CryptoPP::SecByteBlock& key) {
        object.SetKey(key.data(), key.size());
    }
};

// MARS's revised key set-up takes any number of words up to 14 and folds that number into the schedule,
// while Crypto++'s check only lets through multiples of two words; its key set-up itself takes any count.
struct TWordCountKeying {
    template <class TObject> static void SetKey(TObject& object, const CryptoPP::SecByteBlock& key) {
        // No key is no words; the library still gets a real address.
        static const CryptoPP::byte none = 0;
        object.UncheckedSetKey(key.empty() ? &none : key.data(), static_cast<unsigned int>(key.size()),
                               CryptoPP::g_nullNameValuePairs);
    }
};

// Crypto++ wipes its key objects when they are destroyed.
template <class TCipher, class TKeying = TCheckedKeying>
class TStandardSchedule : public TCryptoppBlockSchedule {
public:
    explicit TStandardSchedule(CryptoPP::SecByteBlock key) : FKey(std::move(key)) {
        TKeying::SetKey(FEncryption, FKey);
    }
    void Encode(const uchar* source, uchar* dest) override { FEncryption.ProcessBlock(source, dest); }
    void Decode(const uchar* source, uchar* dest) override {
        // Made on the first decoding: encoding alone never needs it.
        if (!FDecryption) {
            FDecryption.emplace();
            TKeying::SetKey(*FDecryption, FKey);
        }
        FDecryption->ProcessBlock(source, dest);
    }

private:
    CryptoPP::SecByteBlock FKey;
    typename TCipher::Encryption FEncryption;
    std::optional<typename TCipher::Decryption> FDecryption;
};

// Reverses the bytes of each `word`-byte group.
void ReverseGroups(uchar* bytes, int size, int word) {
    for (int i = 0; i + word <= size; i += word)
        std::reverse(bytes + i, bytes + i + word);
}

// A Crypto++ cipher that reads key and block in the other byte order from ours: the bytes of each key
// group and each block group are reversed on the way in, and of each block group on the way out.
template <class TCipher, int KeyGroup, int BlockGroup>
class TReversedSchedule : public TCryptoppBlockSchedule {
public:
    explicit TReversedSchedule(CryptoPP::SecByteBlock key) {
        ReverseGroups(key.data(), static_cast<int>(key.size()), KeyGroup);
        FInner.emplace(std::move(key));
    }
    void Encode(const uchar* source, uchar* dest) override { Code(source, dest, true); }
    void Decode(const uchar* source, uchar* dest) override { Code(source, dest, false); }

private:
    static constexpr int BlockSize = static_cast<int>(TCipher::BLOCKSIZE);
    void Code(const uchar* source, uchar* dest, bool encode) {
        uchar block[BlockSize];
        std::memcpy(block, source, sizeof(block));
        ReverseGroups(block, BlockSize, BlockGroup);
        if (encode)
            FInner->Encode(block, block);
        else
            FInner->Decode(block, block);
        ReverseGroups(block, BlockSize, BlockGroup);
        std::memcpy(dest, block, sizeof(block));
        SecureZeroMemory(block, sizeof(block));
    }
    std::optional<TStandardSchedule<TCipher>> FInner;
};

template <class TClass> std::unique_ptr<TDECCipher> Make() {
    return std::make_unique<TClass>();
}

} // namespace

TDECCryptoppBlockCipher::~TDECCryptoppBlockCipher() {
    FSchedule.reset();
}

void TDECCryptoppBlockCipher::Protect() {
    FSchedule.reset();
    TDECCipher::Protect();
}

void TDECCryptoppBlockCipher::SetSchedule(std::unique_ptr<TCryptoppBlockSchedule> schedule) {
    FSchedule = std::move(schedule);
}

void TDECCryptoppBlockCipher::EncodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Context().BufferSize);
    Q_ASSERT(FSchedule); // the base codes only between Init and Protect
    FSchedule->Encode(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

void TDECCryptoppBlockCipher::DecodeBlock(const void* source, void* dest, int size) {
    Q_ASSERT(size == Context().BufferSize);
    Q_ASSERT(FSchedule);
    FSchedule->Decode(static_cast<const uchar*>(source), static_cast<uchar*>(dest));
}

TDECCipherClass TCipher_Twofish::Class() {
    static const TDECCipherClassInfo info("TCipher_Twofish", TDECCipher::Class(), TwofishSizes,
                                          &Make<TCipher_Twofish>);
    return &info;
}

TCipher_Twofish::TCipher_Twofish() : TDECCryptoppBlockCipher(Class()) {}

void TCipher_Twofish::InitKey(const void* key, int size) {
    const int length = size <= 16 ? 16 : size <= 24 ? 24 : 32;
    SetSchedule(std::make_unique<TStandardSchedule<CryptoPP::Twofish>>(ZeroPaddedKey(key, size, length)));
}

TDECCipherClass TCipher_IDEA::Class() {
    static const TDECCipherClassInfo info("TCipher_IDEA", TDECCipher::Class(), IDEASizes,
                                          &Make<TCipher_IDEA>);
    return &info;
}

TCipher_IDEA::TCipher_IDEA() : TDECCryptoppBlockCipher(Class()) {}

void TCipher_IDEA::InitKey(const void* key, int size) {
    SetSchedule(
        std::make_unique<TStandardSchedule<CryptoPP::IDEA>>(ZeroPaddedKey(key, size, IDEASizes.KeySize)));
}

TDECCipherClass TCipher_Cast256::Class() {
    static const TDECCipherClassInfo info("TCipher_Cast256", TDECCipher::Class(), Cast256Sizes,
                                          &Make<TCipher_Cast256>);
    return &info;
}

TCipher_Cast256::TCipher_Cast256() : TDECCryptoppBlockCipher(Class()) {}

// RFC 2612 pads every key with zeros to 256 bits, so padding it here changes nothing.
void TCipher_Cast256::InitKey(const void* key, int size) {
    SetSchedule(std::make_unique<TStandardSchedule<CryptoPP::CAST256>>(
        ZeroPaddedKey(key, size, Cast256Sizes.KeySize)));
}

TDECCipherClass TCipher_Mars::Class() {
    static const TDECCipherClassInfo info("TCipher_Mars", TDECCipher::Class(), MarsSizes,
                                          &Make<TCipher_Mars>);
    return &info;
}

TCipher_Mars::TCipher_Mars() : TDECCryptoppBlockCipher(Class()) {}

// MARS keys are whole words: a partial last word is filled with zero bytes, and the word count, not the
// byte count, goes into the schedule.
void TCipher_Mars::InitKey(const void* key, int size) {
    const int length = (size + 3) / 4 * 4;
    SetSchedule(std::make_unique<TStandardSchedule<CryptoPP::MARS, TWordCountKeying>>(
        ZeroPaddedKey(key, size, length)));
}

TDECCipherClass TCipher_Square::Class() {
    static const TDECCipherClassInfo info("TCipher_Square", TDECCipher::Class(), SquareSizes,
                                          &Make<TCipher_Square>);
    return &info;
}

TCipher_Square::TCipher_Square() : TDECCryptoppBlockCipher(Class()) {}

void TCipher_Square::InitKey(const void* key, int size) {
    SetSchedule(
        std::make_unique<TStandardSchedule<CryptoPP::Square>>(ZeroPaddedKey(key, size, SquareSizes.KeySize)));
}

TDECCipherClass TCipher_3Way::Class() {
    static const TDECCipherClassInfo info("TCipher_3Way", TDECCipher::Class(), ThreeWaySizes,
                                          &Make<TCipher_3Way>);
    return &info;
}

TCipher_3Way::TCipher_3Way() : TDECCryptoppBlockCipher(Class()) {}

void TCipher_3Way::InitKey(const void* key, int size) {
    // 3-Way's words are little-endian in our files and big-endian in Crypto++.
    SetSchedule(std::make_unique<TReversedSchedule<CryptoPP::ThreeWay, 4, 4>>(
        ZeroPaddedKey(key, size, ThreeWaySizes.KeySize)));
}
