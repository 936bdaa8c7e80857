/*
 * Checks TJNGImage, whose stream is a grey PNG with the alpha channel followed directly by a JPEG
 * with the colours. The helpers build small pictures, save them and find where one half ends and
 * the other begins, so a test can decode, cut or swap each half. Alpha has to survive exactly
 * because PNG is lossless, while colours are compared within a tolerance. The last test reads the
 * built-in resource pictures through the same class and compares them with their source drawings.
 */
#include "Zarvik.Imaging.JngImage.h"

#include "Zarvik.Graphics.Types.h"
#include "uResources.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Zarvik;

namespace {

// A 32-bit picture with smooth colours (so the JPEG loses little) and the alpha `alphaOf` gives.
template <typename TAlpha> QImage Picture(int width, int height, TAlpha alphaOf) {
    QImage picture = NewBitmap(TPixelFormat::pf32bit, width, height);
    // The fields run blue, green, red, alpha. Blue is 40 + 4x and passes 255 from x = 54 on, so a
    // wider picture would wrap around and lose the smoothness that keeps the JPEG loss small.
    PARGB32Array rows = ScanLines32(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = TRGB32{static_cast<uint8_t>(40 + 4 * x), static_cast<uint8_t>(200 - 3 * y),
                                static_cast<uint8_t>(100 + x + y), alphaOf(x, y)};
    return picture;
}

QImage Opaque(int width, int height) {
    return Picture(width, height, [](int, int) { return uint8_t{255}; });
}

int Byte(const QByteArray& bytes, qsizetype at) {
    // Plain char may be signed, in which case a byte such as 0x89 would come back negative and
    // match no constant.
    return static_cast<unsigned char>(bytes[at]);
}

// Where the PNG half ends: just after the CRC of its IEND chunk; -1 when the bytes have none.
qsizetype PngEnd(const QByteArray& bytes) {
    // Skips the 8 byte PNG signature; the first chunk starts right after it.
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC. An IHDR with 13 data
        // bytes at offset 8 therefore moves on to 8 + 12 + 13 = 33. A length that points past the
        // end stops the loop and gives -1.
        at += 12 + static_cast<qsizetype>(length);
        if (type == "IEND")
            return at <= bytes.size() ? at : -1;
    }
    return -1;
}

// The frame markers of a JPEG up to its first scan.
QList<int> FrameMarkers(const QByteArray& jpeg) {
    QList<int> frames;
    // Skips the two bytes of the start marker, FF D8, which has no length field.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && Byte(jpeg, at) == 0xFF) {
        const int marker = Byte(jpeg, at + 1);
        // Compressed data follows the scan header, and it cannot be walked segment by segment.
        if (marker == 0xDA)
            break;
        // C0 to CF are frame headers except for three: C4 defines Huffman tables, C8 is reserved
        // and CC sets up arithmetic coding.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frames.append(marker);
        // The big-endian length counts its own two bytes but not the marker, hence the extra 2: a
        // segment of length 16 takes 18 bytes.
        at += 2 + ((Byte(jpeg, at + 2) << 8) | Byte(jpeg, at + 3));
    }
    return frames;
}

QByteArray SaveJng(const QImage& picture) {
    TJNGImage jng;
    jng.SetImage(picture);
    return jng.SaveToBytes();
}

} // namespace

TEST(JngImage, StreamIsAGreyPngOfTheAlphaThenABaselineJpeg) {
    const QByteArray bytes = SaveJng(Opaque(20, 10));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1A\n"));
    const qsizetype end = PngEnd(bytes);
    ASSERT_GT(end, 0);
    // The signature (8), the IHDR length and type (8) and the width and height (8) put the bit
    // depth at offset 24 and the colour type at 25.
    EXPECT_EQ(Byte(bytes, 24), 8); // bit depth
    EXPECT_EQ(Byte(bytes, 25), 0); // colour type: grey

    // Only the first half is decoded, so the alpha is judged as a picture of its own.
    const QImage alpha = QImage::fromData(bytes.left(end), "PNG");
    ASSERT_EQ(alpha.size(), QSize(20, 10));
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            ASSERT_EQ(qGray(alpha.pixel(x, y)), 255) << x << "," << y;

    const QByteArray jpeg = bytes.mid(end);
    ASSERT_GE(jpeg.size(), 4);
    EXPECT_EQ(Byte(jpeg, 0), 0xFF);
    EXPECT_EQ(Byte(jpeg, 1), 0xD8);
    // Exactly one frame header, of the baseline kind; a progressive JPEG would have 0xC2 here.
    EXPECT_EQ(FrameMarkers(jpeg), QList<int>{0xC0});
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(20, 10));
}

TEST(JngImage, OpaquePictureComesBackOpaqueWithinTheJpegLoss) {
    const QImage original = Opaque(24, 16);
    QImage from24 = original;
    SetPixelFormat(from24, TPixelFormat::pf24bit); // a picture without alpha is written opaque too
    // Both are compared with the same original, because the 24-bit copy differs from it only in
    // having no alpha.
    for (const QImage& saved : {original, from24}) {
        TJNGImage loaded;
        ASSERT_TRUE(loaded.LoadFromBytes(SaveJng(saved)));
        ASSERT_EQ(loaded.PixelFormat(), TPixelFormat::pf32bit);
        ASSERT_EQ(loaded.Width(), 24);
        ASSERT_EQ(loaded.Height(), 16);
        QImage picture = loaded.Image();
        PARGB32Array got = ScanLines32(picture);
        QImage expected = original;
        PARGB32Array want = ScanLines32(expected);
        int worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                ASSERT_EQ(got[y][x].l, 255);
                worst =
                    std::max({worst, std::abs(got[y][x].b - want[y][x].b),
                              std::abs(got[y][x].g - want[y][x].g), std::abs(got[y][x].r - want[y][x].r)});
            }
        // The largest error of any single channel in any pixel, not an average.
        EXPECT_LE(worst, 8);
    }
}

TEST(JngImage, AlphaComesBackExactly) {
    // Spreads the alpha over the whole byte range with jumps between neighbours, for example 0 at
    // (0, 0), 242 at (1, 3) and 8 at (16, 8). The size is no multiple of 8, so the JPEG half also
    // has incomplete blocks at its edges.
    QImage original =
        Picture(17, 9, [](int x, int y) { return static_cast<uint8_t>((x * 29 + y * 71) % 256); });
    TJNGImage loaded;
    ASSERT_TRUE(loaded.LoadFromBytes(SaveJng(original)));
    QImage picture = loaded.Image();
    PARGB32Array got = ScanLines32(picture);
    PARGB32Array want = ScanLines32(original);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(got[y][x].l, want[y][x].l) << x << "," << y;
}

TEST(JngImage, ReadsAndWritesAtTheStreamPosition) {
    TJNGImage jng;
    jng.SetImage(Opaque(8, 8));
    QByteArray bytes = "lead";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // Saving has to begin here and leave the four lead bytes alone; loading has to start from the
    // same place and not from the front.
    buffer.seek(4);
    ASSERT_TRUE(jng.SaveToStream(buffer));
    EXPECT_TRUE(bytes.startsWith("lead\x89PNG"));
    ASSERT_TRUE(buffer.seek(4));
    TJNGImage loaded;
    ASSERT_TRUE(loaded.LoadFromStream(buffer));
    EXPECT_EQ(loaded.Width(), 8);
    // Loading uses up both halves and leaves the position just behind the JPEG.
    EXPECT_TRUE(buffer.atEnd());
}

TEST(JngImage, QualityIsUsedAndStartsAt85) {
    EXPECT_EQ(TJNGImage().Quality(), 85);
    EXPECT_EQ(TJNGImage().PixelFormat(), TPixelFormat::pf32bit);
    QImage noisy = Picture(32, 32, [](int, int) { return uint8_t{255}; });
    // Overwrites the green byte of every pixel with jumpy values (0, 138, 25, ...). Smooth colours
    // would compress well at any quality and hide the difference in size.
    for (int i = 0; i < 32 * 32; ++i)
        noisy.bits()[4 * i + 1] = static_cast<uchar>((i * 7919) % 251);
    TJNGImage jng;
    jng.SetImage(noisy);
    jng.SetQuality(20);
    const qsizetype low = jng.SaveToBytes().size();
    jng.SetQuality(95);
    // Both streams carry the same alpha, so the difference in size comes from the JPEG half.
    EXPECT_LT(low, jng.SaveToBytes().size());
}

TEST(JngImage, DamagedStreamsFailAndLeaveThePictureEmpty) {
    const QByteArray good = SaveJng(Opaque(16, 16));
    const qsizetype pngEnd = PngEnd(good);
    ASSERT_GT(pngEnd, 0);
    QByteArray badCrc = good;
    // Counting back from the end come 12 bytes of IEND and 4 of the IDAT checksum, so 20 bytes
    // back is still compressed data.
    badCrc[pngEnd - 20] = static_cast<char>(badCrc[pngEnd - 20] ^ 0x55); // inside IDAT
    const QByteArray otherSize = SaveJng(Opaque(16, 8));
    QByteArray colourPng;
    QBuffer colourBuffer(&colourPng);
    colourBuffer.open(QIODevice::WriteOnly);
    // A valid PNG of the right size, wrong only in being colour where the alpha half must be grey.
    ASSERT_TRUE(Opaque(16, 16).convertToFormat(QImage::Format_RGB32).save(&colourBuffer, "PNG"));
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"empty", QByteArray()},
        {"not a PNG", QByteArray(64, 'x')},
        {"cut inside the PNG", good.left(pngEnd / 2)},
        {"PNG only", good.left(pngEnd)},
        {"cut inside the JPEG header", good.left(pngEnd + (good.size() - pngEnd) / 2)},
        {"cut inside the JPEG scan", good.left(good.size() - 6)},
        {"damaged PNG data", badCrc},
        {"JPEG replaced by other bytes", good.left(pngEnd) + QByteArray(200, '\x11')},
        {"halves of two sizes", good.left(pngEnd) + otherSize.mid(PngEnd(otherSize))},
        {"colour PNG first", colourPng + good.mid(pngEnd)},
    };
    for (const TCase& c : cases) {
        TJNGImage jng;
        // Starts with a picture loaded, so that an empty result proves the failed load cleared the
        // old one.
        jng.SetImage(Opaque(3, 3));
        EXPECT_FALSE(jng.LoadFromBytes(c.Bytes)) << c.Name;
        EXPECT_TRUE(jng.Empty()) << c.Name;
        EXPECT_EQ(jng.PixelFormat(), TPixelFormat::pf32bit) << c.Name;
    }

    TJNGImage empty;
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    // With no picture, saving reports failure and must not leave even a signature in the stream.
    EXPECT_FALSE(empty.SaveToStream(buffer));
    EXPECT_TRUE(written.isEmpty());
}

TEST(JngImage, CloneAndAssignKeepPixelsAndQuality) {
    TJNGImage jng;
    jng.SetImage(Opaque(5, 4));
    jng.SetQuality(60);
    const std::unique_ptr<TGraphic> copy = jng.Clone();
    // Clone returns the base type; the cast shows that the copy is still a TJNGImage and so has a
    // quality to keep.
    const auto* clone = dynamic_cast<const TJNGImage*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Quality(), 60);
    // Exact equality, so a copy made by way of the lossy JPEG would not pass.
    EXPECT_EQ(clone->Image(), jng.Image());
    TJNGImage assigned;
    ASSERT_TRUE(assigned.Assign(TBitmap(Opaque(2, 2))));
    EXPECT_EQ(assigned.Width(), 2);
}

// The built-in pictures are this format, made from the drawings under scripts/art: the alpha as drawn,
// the colour within the JPEG's loss (compared as shown, so a colour under no alpha does not count).
TEST(JngImage, TheSplashAndLogoPicturesAreReadThroughThisClass) {
    // Clears the reader in use and keeps it, so that the end of the test can put it back for the
    // tests that follow.
    const TJngReader before = SetJngReader(nullptr);
    InstallJngResourceReader();
    const struct {
        const char* Resource;
        QImage (*Accessor)();
        bool Transparent; // as drawn: the splash's sign lets the desktop through, the logo is opaque
    } cases[] = {{"LOADING", GetLoadingImage, true}, {"LOGO", GetLogoImage, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Resource);
        const auto stream = GetRCDATAResourceStream(QString::fromLatin1(c.Resource));
        ASSERT_NE(stream, nullptr);
        // Read as a plain picture, the stream shows only its grey alpha half.
        EXPECT_EQ(QImage::fromData(stream->data()).format(), QImage::Format_Grayscale8);

        const QImage drawn = QImage(QStringLiteral(LUMORIA_ART_DIR "/%1.png").arg(QLatin1String(c.Resource)))
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull());
        const QImage loaded = c.Accessor();
        ASSERT_EQ(loaded.format(), QImage::Format_ARGB32);
        ASSERT_EQ(loaded.size(), drawn.size());
        // Premultiplying scales each colour by its alpha, so a pixel with alpha 0 becomes all zero
        // and its hidden colour adds nothing to the difference.
        const QImage shown = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawnShown = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        qint64 difference = 0;
        bool someTransparent = false;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                ASSERT_EQ(qAlpha(loaded.pixel(x, y)), qAlpha(drawn.pixel(x, y))) << x << "," << y;
                someTransparent = someTransparent || qAlpha(drawn.pixel(x, y)) < 255;
                const QRgb got = shown.pixel(x, y);
                const QRgb want = drawnShown.pixel(x, y);
                difference += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                              std::abs(qBlue(got) - qBlue(want));
            }
        // The mean error per channel. The integer division drops the fraction, so for 100 x 100
        // pixels, or 30000 values, a sum of 119999 still gives 3.
        EXPECT_LE(difference / (3 * qint64{drawn.width()} * drawn.height()), 3);
        EXPECT_EQ(someTransparent, c.Transparent);
    }
    SetJngReader(before);
}
