/*
 * Checks that coding a stream in chunks gives the same bytes as one in-memory call, and pins down
 * how size, chunk size, progress reports and errors behave. The fixture's CodeStream runs a keyed
 * cipher between two in-memory buffers, leaving the output in FDest and the final source position
 * in FSourceEnd, while OneCall supplies the reference bytes. The chunk size outlives a single
 * test, so a test that changes it first creates a TChunkSizeGuard.
 */
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "EncryptionTestSupport.h"
#include "uCachedFileStream.h"

#include <QBuffer>
#include <tuple>

namespace {

struct TProgressLog : IDECProgress {
    void Process(qint64 min, qint64 max, qint64 position) override { Calls.emplace_back(min, max, position); }
    std::vector<std::tuple<qint64, qint64, qint64>> Calls;
};

// Puts the chunk size back after a test changed it.
struct TChunkSizeGuard {
    // Read when the guard is created, so the guard has to be declared before the test sets its own
    // size.
    int Saved = CipherStreamChunkSize();
    ~TChunkSizeGuard() { SetCipherStreamChunkSize(Saved); }
};

class TEncryptionStream : public testing::Test {
protected:
    // Codes the source from `position` through a stream, returning what the dest got.
    QByteArray CodeStream(TDECCipherClass cipherClass, const QByteArray& source, qint64 position, qint64 size,
                          bool encode, IDECProgress* progress = nullptr) {
        QByteArray sourceBytes = source;
        QBuffer in(&sourceBytes);
        in.open(QIODevice::ReadOnly);
        in.seek(position);
        // The buffer writes straight into this member, so bytes written before an exception are
        // still there for the test to compare.
        FDest.clear();
        QBuffer out(&FDest);
        out.open(QIODevice::WriteOnly);
        const auto cipher =
            Keyed(cipherClass, TCipherMode::cmCTSx, FKey.left(cipherClass->Context().KeySize));
        // Stays -1 if the coding call raises, because the assignment after it is then skipped.
        FSourceEnd = -1;
        if (encode)
            cipher->EncodeStream(in, out, size, progress);
        else
            cipher->DecodeStream(in, out, size, progress);
        FSourceEnd = in.pos();
        return FDest;
    }

    // Uses a fresh cipher with the same key and mode as CodeStream, so a difference between the
    // two points to the chunking.
    QByteArray OneCall(TDECCipherClass cipherClass, const QByteArray& plain) {
        return Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, FKey.left(cipherClass->Context().KeySize)),
                       plain);
    }

    const QByteArray FKey = Pattern(56, 31);
    QByteArray FDest; // what the last CodeStream wrote, also when it raised
    qint64 FSourceEnd = -1;
};

// Chunks of 8192 bytes are whole units, so only the last one can leave a tail.
TEST_F(TEncryptionStream, ChunksCodeLikeOneCall) {
    const QByteArray plain = Pattern(8192 + 3, 2);
    for (const TDECCipherClass cipherClass : {TCipher_Blowfish::Class(), TCipher_Rijndael::Class()}) {
        const QByteArray coded = CodeStream(cipherClass, plain, 0, plain.size(), true);
        EXPECT_EQ(coded, OneCall(cipherClass, plain)) << cipherClass->Name().toStdString();
        EXPECT_EQ(CodeStream(cipherClass, coded, 0, coded.size(), false), plain);
        EXPECT_EQ(FSourceEnd, plain.size());
    }
}

TEST_F(TEncryptionStream, NegativeSizeCodesToTheEndAndZeroCodesNothing) {
    const QByteArray plain = Pattern(1000, 3);
    TProgressLog progress;
    // Size -1 from position 100 covers the remaining 900 bytes.
    EXPECT_EQ(CodeStream(TCipher_Blowfish::Class(), plain, 100, -1, true, &progress),
              OneCall(TCipher_Blowfish::Class(), plain.mid(100)));
    EXPECT_EQ(FSourceEnd, 1000);

    TProgressLog none;
    EXPECT_EQ(CodeStream(TCipher_Blowfish::Class(), plain, 100, 0, true, &none), QByteArray());
    EXPECT_TRUE(none.Calls.empty());
    EXPECT_EQ(FSourceEnd, 100);
}

TEST_F(TEncryptionStream, ProgressBeforeEachChunkAndAtTheEnd) {
    const TChunkSizeGuard guard;
    SetCipherStreamChunkSize(100); // Rijndael rounds it up to 112
    const QByteArray plain = Pattern(300, 4);
    TProgressLog progress;
    const QByteArray coded = CodeStream(TCipher_Rijndael::Class(), plain, 50, 250, true, &progress);
    EXPECT_EQ(coded, OneCall(TCipher_Rijndael::Class(), plain.mid(50)));
    using T = std::tuple<qint64, qint64, qint64>;
    // From position 50, 250 bytes split into chunks of 112, 112 and 26. The calls therefore report
    // 50, 162 and 274 before the chunks and 300 at the end, while min and max stay at the start
    // and end positions.
    EXPECT_EQ(progress.Calls,
              (std::vector<T>{{50, 300, 50}, {50, 300, 162}, {50, 300, 274}, {50, 300, 300}}));
}

TEST_F(TEncryptionStream, ChunkSizeDefaultsTo8192) {
    const TChunkSizeGuard guard;
    // Zero and negative sizes both select the default.
    SetCipherStreamChunkSize(0);
    EXPECT_EQ(CipherStreamChunkSize(), 8192);
    SetCipherStreamChunkSize(-5);
    EXPECT_EQ(CipherStreamChunkSize(), 8192);
    SetCipherStreamChunkSize(4096);
    EXPECT_EQ(CipherStreamChunkSize(), 4096);
}

// A short source raises the stream's error after what was read has been written, and still reports
// the end.
TEST_F(TEncryptionStream, ShortSourceRaisesStreamError) {
    const TChunkSizeGuard guard;
    SetCipherStreamChunkSize(64);
    const QByteArray plain = Pattern(100, 5);
    TProgressLog progress;
    try {
        CodeStream(TCipher_Blowfish::Class(), plain, 0, 200, true, &progress);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
    // The first chunk of 64 bytes is complete. The second finds only 36 bytes and raises, and none
    // of those 36 reach the dest.
    EXPECT_EQ(FDest, OneCall(TCipher_Blowfish::Class(), plain.left(64)));
    ASSERT_FALSE(progress.Calls.empty());
    // The end reported is the requested 200, although the source holds only 100 bytes.
    EXPECT_EQ(progress.Calls.back(), std::make_tuple(qint64(0), qint64(200), qint64(200)));
}

TEST_F(TEncryptionStream, UnwritableDestRaisesStreamError) {
    QByteArray sourceBytes = Pattern(64, 6);
    QBuffer in(&sourceBytes);
    in.open(QIODevice::ReadOnly);
    QByteArray destBytes;
    QBuffer out(&destBytes);
    // A buffer opened only for reading refuses writes, which is what makes the encoding fail.
    out.open(QIODevice::ReadOnly);
    const auto cipher = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCTSx, FKey);
    try {
        cipher->EncodeStream(in, out, -1);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream write error"));
    }
}

} // namespace
