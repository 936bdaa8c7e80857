/*
 * Checks a JPEG holder that keeps the encoded bytes and, after decoding, a bitmap made from them.
 * The helpers build the input: pictures encoded by Qt, one CMYK picture encoded by TurboJPEG, and
 * hand-made or damaged byte runs. The tests then follow the two halves of the object's state: the
 * bytes give the size, decoding adds the bitmap, and changing the scale, speed or bytes drops a
 * bitmap that no longer fits. Failures are checked as closely as successes, with their result,
 * message and unchanged bytes.
 */
#include "uJPEGImage.h"

#include "uBitmap.h"
#include "uPixelFormat.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace {

// Takes ints so that values such as 0xFF can be listed without a cast each, which a list of signed
// chars would not allow.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// A frame header of the marker with the given height and width.
QByteArray Frame(int marker, int height, int width) {
    // Height comes before width, each with its high byte first: 480 is written as 0x01 0xE0 and
    // 640 as 0x02 0x80. FrameSizeAt relies on the height starting five bytes after the 0xFF.
    return Bytes({0xFF, marker, 0x00, 0x0B, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01,
                  0x01, 0x11, 0x00});
}

const QByteArray Start = Bytes({0xFF, 0xD8});
const QByteArray App0 = Bytes({0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
const QByteArray Huffman = Bytes({0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00});

// Fixtures for decoding are written by Qt's own JPEG writer, so the decoder is not checked against
// itself.
QByteArray QtJpeg(const QImage& picture, int quality = 95, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failed write the caller gets whatever bytes there are.
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes;
}

// Red, green, blue and white quarters: a swapped channel or a wrong quarter shows at once.
QImage Quarters(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With integer halves a 66 x 50 picture changes colour at x = 33 and y = 25.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            picture.setPixel(x, y, bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000));
        }
    return picture;
}

// Gradients under noise of the given strength (up to 255): the entropy-coded data outweighs the tables,
// and fast and accurate decoding differ.
QImage Noise(int width, int height, int strength = 255) {
    QImage picture(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, so results that depend on the noise, such
    // as where a cut falls, can be repeated.
    quint32 state = 7;
    // Moves the base up or down by about half the strength. With strength 40 a byte of 0 gives
    // base - 20 and a byte of 255 gives base + 20, so a base of 128 ends between 108 and 148. The
    // clamp matters near black and white, where qRgb would otherwise keep only the low eight bits.
    const auto noisy = [&](int base, int shift) {
        return std::clamp(base + static_cast<int>((state >> shift) & 0xFF) * strength / 255 - strength / 2, 0,
                          255);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The unsigned overflow is wanted: it is the modulus of this generator. Each channel
            // below takes another byte of the state; the lowest byte, which repeats soonest, is
            // left out.
            state = state * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgb(noisy(x * 4 % 256, 24), noisy(y * 3 % 256, 16), noisy(128, 8)));
        }
    return picture;
}

void ExpectNear(const QColor& actual, const QColor& expected, int tolerance, const char* name) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << name;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << name;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << name;
}

int Byte(const QByteArray& bytes, qsizetype at) {
    // Where char is signed, a byte of 0xFF would otherwise read as -1 and not equal the marker
    // values it is compared with.
    return static_cast<unsigned char>(bytes[at]);
}

// The byte offset of the first frame header's height field.
qsizetype FrameSizeAt(const QByteArray& bytes) {
    // Starts behind the two bytes of the start marker and looks for a baseline (0xC0) or
    // progressive (0xC2) frame. The height follows the marker, a two-byte length and one more
    // byte, hence the 5. It scans byte by byte without following segment lengths, which is enough
    // for the files Qt writes here. Callers must check for -1 before they use the offset.
    for (qsizetype at = 2; at + 1 < bytes.size(); ++at)
        if (Byte(bytes, at) == 0xFF && (Byte(bytes, at + 1) == 0xC0 || Byte(bytes, at + 1) == 0xC2))
            return at + 5;
    return -1;
}

TEST(JPEGImage, DecodesAtEachScaleIntoBGRRows) {
    struct TCase {
        TJPEGScale Scale;
        int Width;
        int Height;
    };
    // Sizes divided and rounded up, as libjpeg scales.
    const TCase cases[] = {{TJPEGScale::jsFullSize, 66, 50},
                           {TJPEGScale::jsHalf, 33, 25},
                           {TJPEGScale::jsQuarter, 17, 13},
                           {TJPEGScale::jsEighth, 9, 7}};
    for (const TCase& c : cases) {
        // The bytes are loaded anew for each scale, so that no bitmap of an earlier scale can be
        // mistaken for the result. For a quarter, 66 / 4 = 16.5 gives 17 and 50 / 4 = 12.5 gives
        // 13.
        TJPEGImage image(QtJpeg(Quarters(66, 50)));
        image.SetScale(c.Scale);
        const std::string name = std::to_string(c.Width);
        ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole) << name;
        const QImage& bitmap = image.Bitmap();
        EXPECT_EQ(bitmap.format(), QImage::Format_BGR888) << name;
        EXPECT_EQ(bitmap.size(), QSize(c.Width, c.Height)) << name;
        // The width stays that of the encoded picture at any scale; only the bitmap shrinks.
        EXPECT_EQ(image.Width(), 66) << name;
        // One point is taken inside each coloured quarter, away from the borders where JPEG blurs
        // the colours together. For the 9 x 7 bitmap that is (2, 1) and its mirror images. The
        // tolerance allows for the losses of encoding.
        const int x = c.Width / 4, y = c.Height / 4;
        ExpectNear(bitmap.pixelColor(x, y), Qt::red, 24, name.c_str());
        ExpectNear(bitmap.pixelColor(c.Width - 1 - x, y), Qt::green, 24, name.c_str());
        ExpectNear(bitmap.pixelColor(x, c.Height - 1 - y), Qt::blue, 24, name.c_str());
        ExpectNear(bitmap.pixelColor(c.Width - 1 - x, c.Height - 1 - y), Qt::white, 24, name.c_str());
        EXPECT_TRUE(image.LastError().isEmpty()) << name;
    }
}

TEST(JPEGImage, BestSpeedDecodesAlmostAlikeAndAChangeDropsTheBitmap) {
    TJPEGImage image(QtJpeg(Noise(64, 64, 40)));
    ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole);
    const QImage accurate = image.Bitmap();
    image.SetPerformance(TJPEGPerformance::jpBestSpeed);
    // The bitmap was decoded with the other setting, so it must go at once; the caller has to call
    // Decode again before using it.
    EXPECT_TRUE(image.Bitmap().isNull());
    ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole);
    const QImage fast = image.Bitmap();
    // Fast chroma upsampling differs most on noise, but only by a few levels on average.
    qint64 differences = 0, total = 0;
    // Compares single bytes, three for each pixel, because both bitmaps are in the BGR888 format.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            total += std::abs(fast.constScanLine(y)[x] - accurate.constScanLine(y)[x]), differences += 1;
    // Without any difference the speed setting would have had no effect, and the limit on the
    // average below would prove nothing.
    EXPECT_GT(total, 0);
    EXPECT_LT(total / differences, 3) << total / double(differences);
    image.SetScale(TJPEGScale::jsHalf);
    EXPECT_TRUE(image.Bitmap().isNull());
    // Setting the scale it already has, with no bitmap held, must not get in the way of the next
    // decode; set again after the decode it must not throw the new bitmap away.
    image.SetScale(TJPEGScale::jsHalf);
    ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole);
    image.SetScale(TJPEGScale::jsHalf);
    EXPECT_FALSE(image.Bitmap().isNull()) << "the same scale again keeps the bitmap";
}

TEST(JPEGImage, DamagedBytesGiveWhatCouldBeReadOrNothing) {
    const QByteArray whole = QtJpeg(Noise(96, 96));
    TJPEGImage reference(whole);
    ASSERT_EQ(reference.Decode(), TJPEGDecodeResult::Whole);

    // Keeps 60 percent of the bytes, which ends inside the picture data. The headers are complete,
    // so the bitmap has its full size, and only its lower rows lack their real content.
    TJPEGImage cut(whole.left(whole.size() * 6 / 10));
    EXPECT_EQ(cut.Decode(), TJPEGDecodeResult::Partial);
    EXPECT_FALSE(cut.LastError().isEmpty());
    ASSERT_EQ(cut.Bitmap().size(), QSize(96, 96));
    EXPECT_EQ(0, std::memcmp(cut.Bitmap().constScanLine(0), reference.Bitmap().constScanLine(0), 96 * 3))
        << "rows before the cut are decoded";
    // The last row lies behind the cut and must differ; if it were equal, the cut would not have
    // removed any picture data and the test would show nothing.
    EXPECT_NE(0, std::memcmp(cut.Bitmap().constScanLine(95), reference.Bitmap().constScanLine(95), 96 * 3));

    QByteArray huge = whole;
    const qsizetype at = FrameSizeAt(huge);
    ASSERT_GT(at, 0);
    // Writes 0xEA 0x60 twice, over the height and then the width; 0xEA60 is 60000. The rest of the
    // file stays as it was, so it is the size alone that makes decoding fail.
    for (int k = 0; k < 4; ++k)
        huge[at + k] = static_cast<char>(k % 2 == 0 ? 0xEA : 0x60); // 60000 x 60000
    QByteArray garbage = Start;
    quint32 state = 1;
    for (int k = 0; k < 500; ++k) {
        state = state * 1664525u + 1013904223u;
        garbage.append(static_cast<char>(state >> 24));
    }
    // Makes the third byte look like the beginning of a marker, so the bytes open as a JPEG does
    // and the failure has to come from decoding them.
    garbage[2] = static_cast<char>(0xFF);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase failures[] = {
        {"garbage after the start marker", garbage},
        {"cut before the first scan", whole.left(FrameSizeAt(whole) + 8)},
        {"a size no photo has", huge},
        {"nothing", QByteArray()},
    };
    for (const TCase& c : failures) {
        TJPEGImage image(c.Bytes);
        EXPECT_EQ(image.Decode(), TJPEGDecodeResult::Failed) << c.Name;
        EXPECT_TRUE(image.Bitmap().isNull()) << c.Name;
        EXPECT_FALSE(image.LastError().isEmpty()) << c.Name;
        // A picture that cannot be decoded cannot be encoded again either, and the failed attempt
        // must leave the held bytes as they were; the next check depends on that.
        EXPECT_FALSE(image.Compress()) << c.Name;
        EXPECT_EQ(image.Bytes(), c.Bytes) << c.Name;
    }
}

TEST(JPEGImage, UncommonChromaSamplingStillDecodes) {
    // Qt writes 4:2:0 (Y 2x2, Cb and Cr 1x1). Claiming Cr at 1x2 gives a layout TurboJPEG's header call
    // refuses to name; the data no longer fits it, but the decoder still gives a picture of the size.
    QByteArray bytes = QtJpeg(Quarters(32, 32));
    // Counted from the height field, the number of components is at 4 and three bytes for each
    // component follow from 5, so the sampling byte of the third one is at 5 + 2 * 3 + 1 = 12.
    const qsizetype at = FrameSizeAt(bytes);
    // Both checks make sure that the file has the expected layout before a byte is patched; with
    // another layout the patch would damage something else.
    ASSERT_EQ(Byte(bytes, at + 4), 3) << "three components";
    ASSERT_EQ(Byte(bytes, at + 12), 0x11) << "Cr sampling";
    bytes[at + 12] = 0x12;
    TJPEGImage image(bytes);
    // Whole and Partial are both accepted, because the patched header no longer describes the data
    // that follows it.
    EXPECT_NE(image.Decode(), TJPEGDecodeResult::Failed) << image.LastError().toStdString();
    EXPECT_EQ(image.Bitmap().size(), QSize(32, 32));
}

TEST(JPEGImage, CMYKPicturesDecodeToColours) {
    // As Adobe stores it: 255 is no ink. Cyan-free, full magenta and yellow, no black: red.
    const int width = 16, height = 16;
    // Encoded directly with TurboJPEG because the picture needs four channels, while the QtJpeg
    // helper is given RGB pictures.
    std::vector<unsigned char> cmyk;
    for (int k = 0; k < width * height; ++k)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    tjhandle handle = tjInitCompress();
    // Starting from a null buffer lets TurboJPEG allocate the output itself. That memory has to be
    // released with tjFree, which is why the bytes are copied into a QByteArray first.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, cmyk.data(), width, width * 4, height, TJPF_CMYK, &buffer, &size,
                          TJSAMP_444, 95, 0),
              0);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    tjFree(buffer);
    tjDestroy(handle);
    TJPEGImage image(bytes);
    ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole) << image.LastError().toStdString();
    ExpectNear(image.Bitmap().pixelColor(8, 8), Qt::red, 8, "CMYK");
}

TEST(JPEGImage, CompressEncodesTheFullSizePixelsAgain) {
    const QByteArray original = QtJpeg(Noise(64, 48), 95);
    TJPEGImage image(original);
    EXPECT_EQ(image.CompressionQuality(), 90);
    // The small scale is set on purpose: Compress has to decode the bytes at full size for itself,
    // since encoding the 8 x 6 bitmap held here would shrink the picture for good.
    image.SetScale(TJPEGScale::jsEighth);
    ASSERT_EQ(image.Decode(), TJPEGDecodeResult::Whole);
    image.SetCompressionQuality(20);
    image.SetProgressiveEncoding(true);
    ASSERT_TRUE(image.Compress()) << image.LastError().toStdString();
    EXPECT_LT(image.Bytes().size(), original.size() / 2);
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 48);
    EXPECT_TRUE(image.Bitmap().isNull()) << "the eighth-size bitmap was of the old bytes";
    // Inside the coded picture data a 0xFF is followed by a zero byte or a restart marker, so this
    // pair does not turn up there by chance.
    EXPECT_TRUE(image.Bytes().contains(QByteArray("\xFF\xC2", 2))) << "progressive frame";

    // No bitmap is held at this point, so the second Compress begins by decoding the bytes that
    // the first one wrote. At full scale the pixels it worked on fit the chosen scale and are
    // kept.
    image.SetScale(TJPEGScale::jsFullSize);
    image.SetProgressiveEncoding(false);
    ASSERT_TRUE(image.Compress());
    EXPECT_FALSE(image.Bytes().contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_TRUE(image.Bytes().contains(QByteArray("\xFF\xC0", 2))) << "baseline frame";
    EXPECT_EQ(image.Bitmap().size(), QSize(64, 48)) << "full-size pixels stay held";

    // The quality is brought into the range 1 to 100 when it is set: 0 and -5 become 1, 101 and
    // 255 become 100, and 55 stays.
    const std::pair<int, int> qualities[] = {{0, 1}, {-5, 1}, {101, 100}, {255, 100}, {55, 55}};
    for (const auto& [given, kept] : qualities) {
        image.SetCompressionQuality(given);
        EXPECT_EQ(image.CompressionQuality(), kept) << given;
    }
}

TEST(JPEGImage, TakesTheColoursOfABitmap) {
    QImage pixels = NewBitmap(TPixelFormat::pf32bit, 24, 16);
    pixels.fill(QColor(10, 200, 30, 0)); // alpha is dropped, the colours stay
    TJPEGImage image;
    image.SetCompressionQuality(100);
    ASSERT_TRUE(image.Assign(TBitmap(pixels)));
    EXPECT_EQ(image.Width(), 24);
    EXPECT_EQ(image.Height(), 16);
    EXPECT_EQ(image.Bitmap().format(), QImage::Format_BGR888);
    // Exact equality holds because the bitmap kept after Assign has the assigned pixels, not
    // pixels decoded from the new bytes. Reading those bytes back, as done below, can be off by a
    // few levels even at quality 100.
    EXPECT_EQ(image.Bitmap().pixelColor(5, 5), QColor(10, 200, 30));
    TJPEGImage decoded(image.Bytes());
    ASSERT_EQ(decoded.Decode(), TJPEGDecodeResult::Whole);
    ExpectNear(decoded.Bitmap().pixelColor(5, 5), QColor(10, 200, 30), 4, "read back");

    // Assigning an empty bitmap counts as a success and clears the image, including the bytes and
    // pixels of the picture assigned before.
    EXPECT_TRUE(image.Assign(TBitmap()));
    EXPECT_TRUE(image.Empty());
    EXPECT_TRUE(image.Bitmap().isNull());
}

// The size is what libjpeg reads of the headers up to the first scan: a header it cannot read gives no
// size, and decoding such bytes fails with TurboJPEG's message, exactly as a decode always did.
TEST(JPEGImage, SizeAndDamagedHeadersAsLibjpegReadsThem) {
    const QByteArray whole = QtJpeg(Quarters(40, 24));
    // Steps back from the height field to the start of the marker. A result above 2 also means
    // that other segments stand before the frame, so the pieces inserted below land between
    // complete segments.
    const qsizetype frame = FrameSizeAt(whole) - 5; // the frame marker's 0xFF
    ASSERT_GT(frame, 2);
    const QByteArray noisy = QtJpeg(Noise(96, 64));
    QByteArray noWidth = whole;
    // The width takes the seventh and eighth byte after the marker's 0xFF; with both set to zero
    // the frame has a height but no width.
    noWidth[frame + 7] = noWidth[frame + 8] = '\0';
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Width;
        int Height;
        TJPEGDecodeResult Result;
    };
    // The cut at frame + 13 leaves the size complete but no scan, and the cut at frame + 6 ends
    // between the two bytes of the height. The segment that runs past the end claims 0x7FFF =
    // 32767 bytes and has one. In each of these the size must read as 0 x 0, even where the size
    // bytes are present.
    const TCase cases[] = {
        {"whole", whole, 40, 24, TJPEGDecodeResult::Whole},
        {"progressive", QtJpeg(Quarters(32, 16), 95, true), 32, 16, TJPEGDecodeResult::Whole},
        {"fill bytes before the frame", whole.left(frame) + Bytes({0xFF, 0xFF}) + whole.mid(frame), 40, 24,
         TJPEGDecodeResult::Whole},
        {"an unknown segment before the frame",
         whole.left(frame) + Bytes({0xFF, 0xE9, 0x00, 0x04, 0xAB, 0xCD}) + whole.mid(frame), 40, 24,
         TJPEGDecodeResult::Whole},
        {"cut inside the scan", noisy.left(noisy.size() * 6 / 10), 96, 64, TJPEGDecodeResult::Partial},
        {"cut before the first scan", whole.left(frame + 13), 0, 0, TJPEGDecodeResult::Failed},
        {"cut inside the frame header", whole.left(frame + 6), 0, 0, TJPEGDecodeResult::Failed},
        {"a segment running past the end", Start + App0 + Bytes({0xFF, 0xE1, 0x7F, 0xFF, 0x00}), 0, 0,
         TJPEGDecodeResult::Failed},
        {"the scan before any frame", Start + Bytes({0xFF, 0xDA, 0x00, 0x02}) + whole.mid(frame), 0, 0,
         TJPEGDecodeResult::Failed},
        {"a frame without width", noWidth, 0, 0, TJPEGDecodeResult::Failed},
        {"a frame header alone", Start + App0 + Frame(0xC0, 480, 640), 0, 0, TJPEGDecodeResult::Failed},
        {"a Huffman table where the frame should be", Start + Huffman + Frame(0xC4, 2, 3), 0, 0,
         TJPEGDecodeResult::Failed},
    };
    for (const TCase& c : cases) {
        TJPEGImage image(c.Bytes);
        // Bytes with an unreadable header are still held, so Empty and a width of 0 are different
        // things. Code that needs the dimensions has to check them and not just Empty.
        EXPECT_FALSE(image.Empty()) << c.Name;
        // The size is asked for before Decode, so it has to come from the headers alone.
        EXPECT_EQ(image.Width(), c.Width) << c.Name;
        EXPECT_EQ(image.Height(), c.Height) << c.Name;
        EXPECT_EQ(image.SaveToBytes(), c.Bytes) << c.Name;
        EXPECT_EQ(image.Decode(), c.Result) << c.Name << ": " << image.LastError().toStdString();
        // The message is empty exactly when the result is Whole. A partial picture therefore comes
        // with both a bitmap and a message.
        EXPECT_EQ(image.LastError().isEmpty(), c.Result == TJPEGDecodeResult::Whole) << c.Name;
        EXPECT_EQ(image.Bitmap().isNull(), c.Result == TJPEGDecodeResult::Failed) << c.Name;
        if (c.Result != TJPEGDecodeResult::Failed) {
            EXPECT_EQ(image.Bitmap().size(), QSize(c.Width, c.Height)) << c.Name;
        }
    }
}

TEST(JPEGImage, OtherBytesLeaveItEmpty) {
    // Begins with other bytes, so a refused load has to drop what was there before and not just
    // decline the new bytes. The last input is the start marker alone, which is not enough to
    // count as a JPEG.
    TJPEGImage image(Start + Frame(0xC0, 1, 2));
    for (const QByteArray& bytes : {QByteArray(), QByteArray("GIF89a"), Bytes({0xFF, 0xD8})}) {
        EXPECT_FALSE(image.LoadFromBytes(bytes));
        EXPECT_TRUE(image.Empty());
        EXPECT_EQ(image.Width(), 0);
    }
}

TEST(JPEGImage, CopiesAreWholeAndIndependent) {
    TJPEGImage image(QtJpeg(Quarters(20, 10)));
    const auto clone = image.Clone();
    TJPEGImage assigned;
    EXPECT_TRUE(assigned.Assign(*clone));
    // Clearing the original after both copies were made shows that they do not depend on it. The
    // second copy was taken from the clone, so copying a copy is covered as well.
    image.Clear();
    EXPECT_EQ(clone->Width(), 20);
    EXPECT_EQ(assigned.Height(), 10);
    EXPECT_EQ(assigned.Bytes(), clone->SaveToBytes());
}

} // namespace
