#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QProcess>
#include <QtEndian>
#include <cryptopp/sha.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// The pool as its recipe reads, on Crypto++'s SHA-1: 128 bytes and a step counter; each output byte
// hashes the counter (little-endian) and the pool, folds digest byte 0 back and gives digest byte 1.
class TReferencePool {
public:
    explicit TReferencePool(const QByteArray& seed) {
        for (qsizetype n = 0; n < seed.size(); ++n)
            FPool[n % 128] ^= static_cast<uchar>(seed[n]);
        for (int i = 0; i < 128; ++i)
            Step();
        FCounter = 0;
    }
    QByteArray Draw(int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<char>(Step()));
        return bytes;
    }

private:
    uchar Step() {
        CryptoPP::SHA1 sha;
        uchar counter[4];
        qToLittleEndian(FCounter, counter);
        sha.Update(counter, 4);
        sha.Update(FPool, 128);
        uchar digest[20];
        sha.Final(digest);
        FPool[FCounter % 128] ^= digest[0];
        ++FCounter;
        return digest[1];
    }
    uchar FPool[128] = {};
    quint32 FCounter = 0;
};

void Seed(const QByteArray& seed) {
    SeedRandomPool(seed.constData(), seed.size());
}

TEST(EncryptionRandomPool, FollowsItsRecipe) {
    const TRandomSourceGuard pool(InstallRandomPool);
    for (const QByteArray& seed : {QByteArray(), Counting(16), Pattern(300, 8)}) {
        Seed(seed);
        EXPECT_EQ(MakeRandomBytes(40), TReferencePool(seed).Draw(40)) << seed.size() << " seed bytes";
    }
}

TEST(EncryptionRandomPool, RepeatsAfterTheSameSeedAndWrapsLongSeeds) {
    const TRandomSourceGuard pool(InstallRandomPool);
    Seed(Counting(16));
    const QByteArray first = MakeRandomBytes(32);
    Seed(Counting(16));
    EXPECT_EQ(MakeRandomBytes(32), first);

    // Byte 128 of a seed lands on pool byte 0.
    QByteArray longSeed = Pattern(129, 3);
    QByteArray folded = longSeed.left(128);
    folded[0] = static_cast<char>(folded[0] ^ longSeed[128]);
    Seed(longSeed);
    const QByteArray fromLong = MakeRandomBytes(16);
    Seed(folded);
    EXPECT_EQ(MakeRandomBytes(16), fromLong);
    Seed(longSeed.left(128));
    EXPECT_NE(MakeRandomBytes(16), fromLong);
}

TEST(EncryptionRandomPool, EmptyDrawLeavesThePoolAlone) {
    const TRandomSourceGuard pool(InstallRandomPool);
    Seed(Counting(16));
    EXPECT_EQ(MakeRandomBytes(0), QByteArray());
    EXPECT_EQ(MakeRandomBytes(-3), QByteArray());
    EXPECT_EQ(MakeRandomBytes(16), TReferencePool(Counting(16)).Draw(16));
}

// The clock moves between two seedings, so the same pool goes two ways.
TEST(EncryptionRandomPool, ClockSeedingDependsOnTheMoment) {
    const TRandomSourceGuard pool(InstallRandomPool);
    Seed(Counting(16));
    SeedRandomPool(nullptr, -1);
    const QByteArray first = MakeRandomBytes(16);
    Seed(Counting(16));
    SeedRandomPool(nullptr, -1);
    EXPECT_NE(MakeRandomBytes(16), first);
}

// Each draw holds the pool for all its bytes: the threads' draws are whole slices of one sequence.
TEST(EncryptionRandomPool, ConcurrentDrawsTakeDisjointSlices) {
    constexpr int ThreadCount = 8;
    constexpr int DrawSize = 500;
    const TRandomSourceGuard pool(InstallRandomPool);
    const QByteArray sequence = TReferencePool(Counting(16)).Draw(ThreadCount * DrawSize);
    Seed(Counting(16));
    std::vector<QByteArray> draws(ThreadCount);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < ThreadCount)
                std::this_thread::yield();
            draws[t] = MakeRandomBytes(DrawSize);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> slices;
    for (const QByteArray& draw : draws) {
        const qsizetype at = sequence.indexOf(draw);
        ASSERT_GE(at, 0) << "a draw is no slice of the sequence";
        EXPECT_EQ(at % DrawSize, 0);
        slices.push_back(static_cast<int>(at / DrawSize));
    }
    std::sort(slices.begin(), slices.end());
    EXPECT_EQ(slices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// After start-up salts come from the system, not from the pool.
TEST(EncryptionRandomSystem, StartUpInstallsTheSystemSource) {
    InitCiphers();
    Seed(Counting(16));
    const QByteArray first = MakeRandomBytes(16);
    EXPECT_NE(first, MakeRandomBytes(16));
    EXPECT_NE(first, TReferencePool(Counting(16)).Draw(16));
    const TRandomSourceGuard pool(InstallRandomPool);
    EXPECT_EQ(MakeRandomBytes(16), TReferencePool(Counting(16)).Draw(16))
        << "system draws leave the pool alone";
}

struct THelperRun {
    int ExitCode = -1;
    QByteArray Output;
    QByteArray Errors;
};

// The helper draws 16 bytes in a process of its own, so the draw is the first of that process.
THelperRun RunHelper(const QString& mode = {}) {
    QProcess helper;
    helper.start(QStringLiteral(RANDOM_DRAW_HELPER), mode.isEmpty() ? QStringList() : QStringList{mode});
    EXPECT_TRUE(helper.waitForFinished(30000));
    return {helper.exitCode(), helper.readAllStandardOutput().trimmed(), helper.readAllStandardError()};
}

// The first bytes a linear congruential generator from state 0 (x := 134775813 x + 1, top byte out)
// gives: what a process would draw if such a generator stood in before start-up.
QByteArray CongruentialBytes(int count) {
    QByteArray bytes;
    quint32 state = 0;
    for (int i = 0; i < count; ++i) {
        state = state * 134775813u + 1u;
        bytes.append(static_cast<char>(state >> 24));
    }
    return bytes;
}

TEST(EncryptionRandomSystem, TwoRunsDrawDifferentBytes) {
    for (const QString& mode : {QString(), QStringLiteral("before-start-up")}) {
        const THelperRun first = RunHelper(mode);
        const THelperRun second = RunHelper(mode);
        EXPECT_EQ(first.ExitCode, 0) << first.Errors.constData();
        EXPECT_EQ(first.Output.size(), 32) << mode.toStdString();
        EXPECT_EQ(second.Output.size(), 32) << mode.toStdString();
        EXPECT_NE(first.Output, second.Output) << mode.toStdString();
        EXPECT_NE(first.Output, CongruentialBytes(16).toHex()) << mode.toStdString();
    }
}

// Before InitCiphers the draw reads getrandom all the same: with the kernel refusing it, the draw raises
// instead of giving bytes from anywhere else.
TEST(EncryptionRandomSystem, DrawsBeforeStartUpReadTheKernelOrRaise) {
    const THelperRun denied = RunHelper(QStringLiteral("before-start-up-without-getrandom"));
    if (denied.ExitCode == 77)
        GTEST_SKIP() << "no seccomp filter can be set up here";
    EXPECT_EQ(denied.ExitCode, 1) << denied.Output.constData();
    EXPECT_TRUE(denied.Output.isEmpty()) << denied.Output.constData();
    EXPECT_TRUE(denied.Errors.contains("The system's random source failed: getrandom"))
        << denied.Errors.constData();
}

// Without an installed source the library's draws are the system's, in this process as well.
TEST(EncryptionRandomSystem, NoInstalledSourceMeansTheSystems) {
    const TRandomSourceGuard none([] { return SetRandomSource(nullptr); });
    const QByteArray first = MakeRandomBytes(16);
    EXPECT_EQ(first.size(), 16);
    EXPECT_NE(first, MakeRandomBytes(16));
    EXPECT_NE(first, CongruentialBytes(16));
}

} // namespace
