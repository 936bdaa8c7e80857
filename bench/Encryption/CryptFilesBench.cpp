// A 20 MB file encrypted as a picture (through memory, CryptGraphicFileV3) and decrypted in place
// (DecryptGraphicFile), each against the default cipher in cmCTSx, keyed once, coding the same bytes
// in memory. Goal: a ratio of at least 0.8 for both. The in-place encryption of the same file named as
// a video (which also overwrites the old file once) is shown without a goal. The file and the
// settings live in a temporary folder; sizes divide by LUMORIA_BENCH_SCALE_DOWN (1 by default).
#include "uCryptFiles.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uRegistryStore.h"
#include "uSettings.h"
#include "uStrongCrypt.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

const QString Password = QStringLiteral("correct horse battery staple");
const QByteArray Salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

qint64 DataSize() {
    bool ok = false;
    const int divisor = qEnvironmentVariableIntValue("LUMORIA_BENCH_SCALE_DOWN", &ok);
    return 20 * 1024 * 1024 / (ok && divisor > 0 ? divisor : 1);
}

QByteArray Data(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 1;
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Settings of its own, so the counters and the cipher choice never touch the user's.
class TBenchFolder {
public:
    TBenchFolder() {
        TRegistryStore::SetRootFiles(FDir.filePath(QStringLiteral("user.reg")),
                                     FDir.filePath(QStringLiteral("machine.reg")));
        AppSettings().ClearCache();
        InitCiphers();
        SetFileAssociations(TFileAssociations::SharedInstance());
    }
    QString PathOf(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

// On the disk before it is timed, as a user's photo is: QSaveFile waits for the disk on commit.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

template <class TCall> double Seconds(TCall&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CryptFilesAgainstMemory(benchmark::State& state) {
    static TBenchFolder folder;
    const qint64 size = DataSize();
    const QByteArray plain = Data(size);
    const QString picture = folder.PathOf(QStringLiteral("bench.jpg"));
    const QString video = folder.PathOf(QStringLiteral("bench.mp4"));

    const TDECCipherClass cipherClass = DefaultCryptCipherClass();
    const QByteArray key = TDECHash::DeriveKey(HashClassOrDefault(nullptr), Password.toUtf8(), Salt,
                                               cipherClass->Context().KeySize);
    const auto cipher = cipherClass->Create();
    cipher->SetMode(TCipherMode::cmCTSx);
    cipher->Init(key);
    QByteArray coded(size, '\0');
    QByteArray decoded(size, '\0');

    double encrypt = 0, decrypt = 0, memoryEncode = 0, memoryDecode = 0, videoEncrypt = 0;
    for (auto _ : state) {
        if (!WriteFile(picture, plain) || !WriteFile(video, plain)) {
            state.SkipWithError("cannot write the file");
            break;
        }
        int encrypted = 0, decrypted = 0, videoEncrypted = 0;
        const double encryptSeconds = Seconds([&] { encrypted = CryptGraphicFileV3(picture, Password, 0); });
        const double decryptSeconds = Seconds([&] { decrypted = DecryptGraphicFile(picture, Password); });
        const double encodeSeconds = Seconds([&] {
            cipher->Done();
            cipher->Encode(plain.constData(), coded.data(), size);
        });
        const double decodeSeconds = Seconds([&] {
            cipher->Done();
            cipher->Decode(coded.constData(), decoded.data(), size);
        });
        videoEncrypt += Seconds([&] { videoEncrypted = CryptGraphicFileV3(video, Password, 0); });
        benchmark::DoNotOptimize(decoded.data());
        if (encrypted != CryptResultOk || decrypted != CryptResultOk || videoEncrypted != CryptResultOk ||
            decoded != plain) {
            state.SkipWithError("a file operation failed");
            break;
        }
        encrypt += encryptSeconds;
        decrypt += decryptSeconds;
        memoryEncode += encodeSeconds;
        memoryDecode += decodeSeconds;
        state.SetIterationTime(encryptSeconds + decryptSeconds);
        QFile::remove(video);
    }
    const double megabytes = double(size) * double(state.iterations()) / (1024.0 * 1024.0);
    const auto rate = [&](double seconds) {
        return benchmark::Counter(seconds > 0 ? megabytes / seconds : 0);
    };
    state.counters["enc_file_MBps"] = rate(encrypt);
    state.counters["dec_file_MBps"] = rate(decrypt);
    state.counters["enc_memory_MBps"] = rate(memoryEncode);
    state.counters["dec_memory_MBps"] = rate(memoryDecode);
    state.counters["enc_ratio"] = benchmark::Counter(encrypt > 0 ? memoryEncode / encrypt : 0);
    state.counters["dec_ratio"] = benchmark::Counter(decrypt > 0 ? memoryDecode / decrypt : 0);
    state.counters["video_enc_MBps"] = rate(videoEncrypt);
}

} // namespace

BENCHMARK(CryptFilesAgainstMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
