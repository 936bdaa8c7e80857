// The password stream encryption over 64 MiB in memory against Crypto++'s own CBC encryption of the same
// data with the same cipher and key length (the goal: at least 0.8 of its speed), and decoding as the
// encrypted-file reader does it: 32 KiB chunks, each with a fresh Init. Also shown, without a goal: the
// key derivation for Blowfish's 56-byte and Sapphire's 1024-byte keys (one SHA-1 message per byte) and
// RC4 through the password stream encryption and decryption.
#include "DECCipherBlowfish.h"
#include "DECCipherRC.h"
#include "DECCipherRijndael.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>

namespace {

constexpr qint64 DataSize = 64 * 1024 * 1024;
constexpr qint64 FileChunkSize = 32 * 1024;

const QByteArray& Data() {
    static const QByteArray data = [] {
        QByteArray bytes(DataSize, Qt::Uninitialized);
        quint32 seed = 1;
        for (char& byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<char>(seed >> 16);
        }
        return bytes;
    }();
    return data;
}

const QByteArray Salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QString Password = QStringLiteral("correct horse battery staple");

// 0 Blowfish, 1 AES-256, 2 RC4.
TDECCipherClass CipherOf(const benchmark::State& state) {
    const TDECCipherClass classes[] = {TCipher_Blowfish::Class(), TCipher_Rijndael::Class(),
                                       TCipher_RC4::Class()};
    return classes[state.range(0)];
}

void NameCipher(benchmark::State& state) {
    const char* names[] = {"Blowfish", "AES-256", "RC4"};
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(state.iterations() * DataSize);
}

// Source and dest are memory streams: unbuffered, as a memory stream has no second buffer to copy
// through, and the dest's bytes are written over in place, so no run allocates.
void EncryptStreamWithPasswordBench(benchmark::State& state) {
    InitCiphers();
    QByteArray source = Data();
    QByteArray destBytes(DataSize, '\0');
    for (auto _ : state) {
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QBuffer out(&destBytes);
        out.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        EncryptStreamWithPassword(in, out, Password, Salt, 0, CipherOf(state));
        benchmark::DoNotOptimize(destBytes.data());
    }
    NameCipher(state);
}
BENCHMARK(EncryptStreamWithPasswordBench)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

template <class TCipher> void CbcEncrypt(const QByteArray& key, const QByteArray& source, QByteArray& dest) {
    typename CryptoPP::CBC_Mode<TCipher>::Encryption cbc;
    const QByteArray iv(TCipher::BLOCKSIZE, '\xFF');
    cbc.SetKeyWithIV(reinterpret_cast<const uchar*>(key.constData()), static_cast<std::size_t>(key.size()),
                     reinterpret_cast<const uchar*>(iv.constData()));
    cbc.ProcessData(reinterpret_cast<uchar*>(dest.data()), reinterpret_cast<const uchar*>(source.constData()),
                    static_cast<std::size_t>(source.size()));
}

// The same key lengths as the stream encryption derives: 56 bytes for Blowfish, 32 for AES.
void CryptoppCbcBench(benchmark::State& state) {
    const QByteArray& source = Data();
    QByteArray dest(DataSize, '\0');
    const QByteArray key(state.range(0) == 0 ? 56 : 32, '\x42');
    for (auto _ : state) {
        if (state.range(0) == 0)
            CbcEncrypt<CryptoPP::Blowfish>(key, source, dest);
        else
            CbcEncrypt<CryptoPP::AES>(key, source, dest);
        benchmark::DoNotOptimize(dest.data());
    }
    NameCipher(state);
}
BENCHMARK(CryptoppCbcBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DecryptStreamWithPasswordBench(benchmark::State& state) {
    InitCiphers();
    QByteArray source = Data();
    QByteArray destBytes(DataSize, '\0');
    for (auto _ : state) {
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QBuffer out(&destBytes);
        out.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        DecryptStreamWithPassword(in, out, Password, Salt, -1, CipherOf(state));
        benchmark::DoNotOptimize(destBytes.data());
    }
    NameCipher(state);
}
BENCHMARK(DecryptStreamWithPasswordBench)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// As the file reader does: the key derived once, then per 32 KiB chunk a fresh Init and a stream decode.
void DecodeFileChunksBench(benchmark::State& state) {
    InitCiphers();
    const TDECCipherClass cipherClass = CipherOf(state);
    const QByteArray key =
        TDECHash::DeriveKey(THash_SHA1::Class(), Password.toUtf8(), Salt, cipherClass->Context().KeySize);
    QByteArray source = Data();
    QByteArray destBytes(DataSize, '\0');
    for (auto _ : state) {
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QBuffer out(&destBytes);
        out.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        const auto cipher = cipherClass->Create();
        for (qint64 done = 0; done < DataSize; done += FileChunkSize) {
            cipher->Init(key);
            cipher->DecodeStream(in, out, std::min(FileChunkSize, DataSize - done));
        }
        benchmark::DoNotOptimize(destBytes.data());
    }
    NameCipher(state);
}
BENCHMARK(DecodeFileChunksBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DeriveKeyBench(benchmark::State& state) {
    const QByteArray password = Password.toUtf8();
    const auto keySize = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TDECHash::DeriveKey(THash_SHA1::Class(), password, Salt, keySize));
    state.SetLabel(std::to_string(keySize) + "-byte key");
}
BENCHMARK(DeriveKeyBench)->Arg(56)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace
