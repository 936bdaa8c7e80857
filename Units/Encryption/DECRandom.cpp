#include "DECRandom.h"

#include "DECHash.h"
#include "uSecureMemory.h"

#include <QtEndian>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

constexpr int PoolSize = 128;
constexpr qint64 MillisecondsPerDay = 86400000;

// Each output byte is one SHA-1 message over the step counter and the whole pool; the digest's first
// byte is folded back into the pool, its second is the output.
class TRandomPool {
public:
    // As the program starts: 128 zero bytes stirred 128 times.
    TRandomPool() { Seed(nullptr, 0); }
    ~TRandomPool() {
        FHash.reset();
        SecureZeroMemory(FPool, sizeof(FPool));
        FCounter = 0;
    }

    void Fill(uchar* bytes, qsizetype size) {
        const std::lock_guard lock(FLock);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = Step();
    }

    void Seed(const void* seed, qsizetype size) {
        Q_ASSERT(seed != nullptr || size <= 0);
        const std::lock_guard lock(FLock);
        if (size >= 0) {
            std::memset(FPool, 0, sizeof(FPool));
            FCounter = 0;
            const auto* bytes = static_cast<const uchar*>(seed);
            for (qsizetype n = 0; n < size; ++n)
                FPool[n % PoolSize] ^= bytes[n];
        } else {
            quint32 clock = ClockSeed();
            for (uchar& byte : FPool) {
                byte ^= static_cast<uchar>(clock);
                clock = (clock << 1) | (clock >> 31);
            }
        }
        for (int i = 0; i < PoolSize; ++i)
            Step();
        FCounter = 0;
    }

private:
    uchar Step() {
        if (!FHash)
            FHash = std::make_unique<THash_SHA1>();
        uchar counter[4];
        qToLittleEndian(FCounter, counter);
        FHash->Init();
        FHash->Calc(counter, sizeof(counter));
        FHash->Calc(FPool, sizeof(FPool));
        FHash->Done();
        const uchar* digest = FHash->Digest();
        FPool[FCounter % PoolSize] ^= digest[0];
        ++FCounter;
        return digest[1];
    }

    std::mutex FLock;
    uchar FPool[PoolSize] = {};
    quint32 FCounter = 0;
    std::unique_ptr<THash_SHA1> FHash;
};

// Made on first use and wiped when the program ends.
TRandomPool& Pool() {
    static TRandomPool pool;
    return pool;
}

void PoolFill(void* buffer, qsizetype size) {
    Pool().Fill(static_cast<uchar*>(buffer), size);
}

} // namespace

TRandomFillProc InstallSystemRandomSource() {
    return SetRandomSource(FillSystemRandom);
}

TRandomFillProc InstallRandomPool() {
    return SetRandomSource(PoolFill);
}

void SeedRandomPool(const void* seed, qsizetype size) {
    Pool().Seed(seed, size);
}

QByteArray MakeRandomBytes(qsizetype count) {
    if (count <= 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    FillRandomBuffer(bytes.data(), count);
    return bytes;
}

quint32 ClockSeed() {
    using namespace std::chrono;
    const qint64 milliseconds =
        duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto timeOfDay =
        static_cast<quint32>((milliseconds % MillisecondsPerDay + MillisecondsPerDay) % MillisecondsPerDay);
    const auto counter =
        static_cast<quint64>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
    // The time plus the counter's high half, then its low half with the carry of the first sum.
    const quint64 first = quint64(timeOfDay) + (counter >> 32);
    return static_cast<quint32>(first) + static_cast<quint32>(counter) + static_cast<quint32>(first >> 32);
}
