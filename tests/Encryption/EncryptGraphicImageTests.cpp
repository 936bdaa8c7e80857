/*
 * Encrypts a small generated JPEG into a memory buffer and reads it back to check the stream
 * format, the cipher identity in its header and the recovered bytes. Both tests share one path:
 * build the picture, encrypt it at a chosen buffer position, then split off the preamble and
 * decrypt the rest. Comparisons use the JPEG's encoded bytes, not its pixels, so lossy compression
 * plays no part. The ciphers are initialised once, before the first test runs.
 */
#include "EncryptionTestSupport.h"
#include "SettingsTestSupport.h"
#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uEncryptGraphicImage.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"
#include "uSettings.h"
#include "uStrongCrypt.h"

#include <QBuffer>

namespace {

const QString Password = QStringLiteral("Thumb 7");
constexpr quint32 BlowfishIdentity = 0x16319959;
constexpr quint32 RijndaelIdentity = 0x88C55CCF;

TJPEGImage Picture() {
    QImage pixels = NewBitmap(TPixelFormat::pf24bit, 48, 32);
    // Red peaks at 47 * 5 = 235 and green at 31 * 7 = 217, so both fit a byte; x * y reaches 1457
    // and needs the mask.
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) & 0xFF));
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(pixels)));
    return jpeg;
}

QByteArray Encrypted(const TJPEGImage& jpeg, const QByteArray& before = {}) {
    QByteArray bytes = before;
    QBuffer out(&bytes);
    out.open(QIODevice::ReadWrite);
    // A freshly opened buffer stands at 0, so without this the stream would overwrite the prefix.
    out.seek(before.size());
    EncryptGraphicImage(jpeg, Password, out);
    return bytes;
}

// The preamble is read first, leaving the device just past it for the header reader. Clearing the
// output drops an earlier call's result, so a caller can check that a failed call wrote nothing.
bool Decrypt(const QByteArray& stream, const QString& password, QByteArray& plain) {
    QByteArray bytes = stream;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const QByteArray preamble = in.read(CryptPreambleSize);
    plain.clear();
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    return DecryptStreamByHeader(in, preamble, password, out);
}

class EncryptGraphicImageTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitCiphers(); }
    TScopedSettingsFiles FSettings;
};

TEST_F(EncryptGraphicImageTest, WritesAVersion3StreamOfTheJpegWithTheDefaultCipher) {
    const TJPEGImage jpeg = Picture();
    ASSERT_FALSE(jpeg.Empty());
    struct TCase {
        const char* Name;
        quint32 Chosen; // 0: none chosen
        quint32 Identity;
    } cases[] = {{"default", 0, BlowfishIdentity},
                 {"chosen in the options", RijndaelIdentity, RijndaelIdentity}};
    // The default case must come first, because the setting written by the other stays in force
    // afterwards.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The Rijndael identity exceeds the signed range and is stored as -2000331569, with the
        // same 32 bits.
        if (c.Chosen != 0)
            AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("DefaultCryptClass"),
                                       qint32(c.Chosen));
        const QByteArray stream = Encrypted(jpeg);
        EXPECT_TRUE(IsEncryptedBlob(stream));
        EXPECT_EQ(CryptPreambleVersion(stream.left(CryptPreambleSize)), 3);
        EXPECT_FALSE(stream.contains(jpeg.Bytes().mid(100, 32))) << "no plain JPEG bytes";

        QByteArray copy = stream;
        QBuffer header(&copy);
        header.open(QIODevice::ReadOnly);
        header.seek(CryptPreambleSize);
        const TCryptHeaderV3 fields = ReadCryptHeaderV3(header);
        EXPECT_EQ(fields.CipherIdentity, c.Identity);
        EXPECT_EQ(fields.PlainSize, jpeg.Bytes().size());

        QByteArray plain;
        ASSERT_TRUE(Decrypt(stream, Password, plain));
        EXPECT_EQ(plain, jpeg.Bytes());
        // Only the case of the first letter differs.
        EXPECT_FALSE(Decrypt(stream, QStringLiteral("thumb 7"), plain));
        EXPECT_TRUE(plain.isEmpty());
    }
}

TEST_F(EncryptGraphicImageTest, WritesAtTheStreamsPosition) {
    const TJPEGImage jpeg = Picture();
    const QByteArray before("kept");
    const QByteArray stream = Encrypted(jpeg, before);
    ASSERT_TRUE(stream.startsWith(before));
    QByteArray plain;
    ASSERT_TRUE(Decrypt(stream.mid(before.size()), Password, plain));
    EXPECT_EQ(plain, jpeg.Bytes());
}

} // namespace
