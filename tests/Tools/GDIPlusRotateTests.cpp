/*
 * Checks lossless JPEG rotation on files and on streams by comparing its output byte for byte with
 * what jpegtran makes of the same picture. The fixture encodes a small sample into a temporary
 * folder, and each test turns it onto itself, onto another file or into a buffer. Failure is
 * covered as well: an error must surface as an exception and an existing target must keep its old
 * content.
 */
#include "GDIPlusRotate.h"
#include "JpegToolSupport.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

using namespace JpegToolSupport;

namespace {

class GDIPlusRotateTest : public testing::Test {
protected:
    // With 2x2 sampling a JPEG is coded in blocks of 16 by 16 pixels. A picture of 32 by 16 is
    // exactly two such blocks, so it can be turned without loss and without partial blocks at an
    // edge.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Jpeg = EncodeWithCjpeg(Folder.path(), 32, 16, {QStringLiteral("-sample"), QStringLiteral("2x2")});
        ASSERT_FALSE(Jpeg.isEmpty());
        Source = Folder.filePath(QStringLiteral("s.jpg"));
        ASSERT_TRUE(WriteFile(Source, Jpeg));
    }
    // Hidden files are included so that a leftover temporary cannot escape notice, and the order
    // by name makes two listings comparable.
    QStringList Files() const {
        return QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir Folder;
    QByteArray Jpeg;
    QString Source;
};

} // namespace

TEST_F(GDIPlusRotateTest, TurningAFileOntoItselfLeavesNoTemporary) {
    // The expected bytes must be made first, because the rotation overwrites its own source. The
    // listing is taken after that, so anything the helper leaves in the folder is not blamed on
    // the rotation.
    const QByteArray expected = JpegtranRotate(Source, 180);
    const QStringList before = Files();
    RotateGDIPlusJPEGFile(Source, EncoderValueTransformRotate180, Source);
    EXPECT_EQ(ReadFile(Source), expected);
    EXPECT_EQ(Files(), before);
}

TEST_F(GDIPlusRotateTest, AnExistingTargetIsReplacedAndOtherValuesCopy) {
    const QString target = Folder.filePath(QStringLiteral("t.jpg"));
    ASSERT_TRUE(WriteFile(target, "old"));
    RotateGDIPlusJPEGFile(Source, EncoderValueTransformRotate90, target);
    EXPECT_EQ(ReadFile(target), JpegtranRotate(Source, 90));
    // Zero is none of the rotation values, and the target then receives the source bytes
    // unchanged. It also replaces the turned picture written just before.
    RotateGDIPlusJPEGFile(Source, 0, target);
    EXPECT_EQ(ReadFile(target), Jpeg);
}

TEST_F(GDIPlusRotateTest, FailuresRaiseAndLeaveTheTarget) {
    // Neither 17 nor 9 is a multiple of 16, so the edge blocks are partial and cannot be turned
    // without loss. The call has to refuse, and "old" must survive in the target.
    const QString odd = Folder.filePath(QStringLiteral("odd.jpg"));
    ASSERT_TRUE(WriteFile(
        odd, EncodeWithCjpeg(Folder.path(), 17, 9, {QStringLiteral("-sample"), QStringLiteral("2x2")})));
    const QString target = Folder.filePath(QStringLiteral("t.jpg"));
    ASSERT_TRUE(WriteFile(target, "old"));
    try {
        RotateGDIPlusJPEGFile(odd, EncoderValueTransformRotate90, target);
        ADD_FAILURE() << "an imperfect turn was written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't write to file %1!").arg(target));
    }
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
    // Source is a regular file, so no path below it can be created and the write must fail.
    EXPECT_THROW(
        RotateGDIPlusJPEGFile(Source, EncoderValueTransformRotate90, Source + QStringLiteral("/below")),
        Exception);
}

TEST_F(GDIPlusRotateTest, StreamsTurnFromTheirStart) {
    QByteArray bytes = Jpeg;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    // The read position is moved away from the start on purpose. The output must still match a
    // turn of the whole picture, so the function may not rely on where the caller left the stream.
    source.seek(10);
    QByteArray turned;
    QBuffer target(&turned);
    target.open(QIODevice::WriteOnly);
    EXPECT_EQ(RotateGDIPlusJPEGStream(source, target, EncoderValueTransformRotate270),
              TJPEGTransformResult::Done);
    EXPECT_EQ(turned, JpegtranRotate(Source, 270));
}
