/*
 * Checks the readers for RLA, Autodesk and PSP pictures against files built in memory. Good files
 * are loaded and compared pixel by pixel, then cut, altered or enlarged in their claims to see
 * that loading fails with an error and an empty picture. The last tests look the classes up by
 * extension and feed the readers randomly damaged copies. PixelAt reads the raw bytes of the
 * result, so colours under a zero alpha are compared too.
 */
#include "uOwnPictureReaders.h"

#include "OwnReadersTestSupport.h"

#include "uGIFImage.h"
#include "uGraphicClass.h"
#include "uJPEGImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <QElapsedTimer>

#include <QtEndian>

#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace OwnReaderFiles;

// 24- or 32-bit pixel at (x, y) as 0xAARRGGBB (alpha 255 for 24 bits).
QRgb PixelAt(const QImage& bitmap, int x, int y) {
    const bool alpha = PixelFormatOf(bitmap) == TPixelFormat::pf32bit;
    // Bytes lie in the order blue, green, red and, with 32 bits, alpha. Any format other than
    // pf32bit is taken as three bytes a pixel, and x and y must be inside the picture.
    const uchar* p = bitmap.constScanLine(y) + (alpha ? 4 : 3) * x;
    return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
}

// Every cut of a good file must fail with our message and leave the picture empty.
void ExpectCutsFail(TOwnReaderGraphic& graphic, const QByteArray& whole, const std::vector<qsizetype>& cuts,
                    const char* format) {
    for (qsizetype cut : cuts) {
        // A cut at or past the end would give the whole file and test nothing. The assertion
        // leaves only this helper, not the calling test.
        ASSERT_LT(cut, whole.size());
        EXPECT_FALSE(graphic.LoadFromBytes(whole.left(cut))) << format << " cut at " << cut;
        EXPECT_TRUE(graphic.Empty()) << cut;
        EXPECT_TRUE(graphic.LoadError().contains(QLatin1String(format))) << graphic.LoadError().toStdString();
    }
    EXPECT_TRUE(graphic.LoadFromBytes(whole)) << graphic.LoadError().toStdString();
    // A good load must also clear the message left by the last failed cut.
    EXPECT_TRUE(graphic.LoadError().isEmpty());
}

TEST(OwnReaders, RlaGivesTheActiveWindowBottomRowLast) {
    for (bool matte : {true, false}) {
        TRLAGraphic rla;
        ASSERT_TRUE(rla.LoadFromBytes(RlaFile(matte))) << rla.LoadError().toStdString();
        ASSERT_EQ(rla.PixelFormat(), matte ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        ASSERT_EQ(QSize(rla.Width(), rla.Height()), QSize(RlaWidth, RlaHeight));
        for (int y = 0; y < RlaHeight; ++y)
            for (int x = 0; x < RlaWidth; ++x) {
                const QRgb expected = RlaPixel(x, y);
                // Without a matte PixelAt reports alpha 255, so the expected alpha is forced to
                // that. With one, column 0 has alpha 0 but must still keep its red, green and
                // blue.
                EXPECT_EQ(PixelAt(rla.Image(), x, y), matte ? expected : (expected | 0xFF000000u))
                    << matte << " " << x << "," << y;
            }
    }
}

TEST(OwnReaders, RlaCutShortOrOfOtherDepthsFails) {
    TRLAGraphic rla;
    const QByteArray whole = RlaFile(true);
    // 739 is one byte short of the header and 751 one byte short of the offset table. The last
    // four bytes are the auxiliary run that is skipped, so the final cut goes five back to take
    // one byte from the matte.
    ExpectCutsFail(rla, whole, {0, 100, 739, 740 + 4 * RlaHeight - 1, whole.size() / 2, whole.size() - 5},
                   "RLA");
    QByteArray sixteen = whole;
    // Byte 659 is the low half of the big-endian depth at 658, so the depth turns from 8 into 16.
    sixteen[659] = 16;
    EXPECT_FALSE(rla.LoadFromBytes(sixteen));
    QByteArray badOffset = whole;
    // Replaces the first row offset, right after the 740-byte header. The value lies far past the
    // end, and adding just 16 to it would overflow a signed 32-bit sum.
    qToBigEndian(quint32(0x7FFFFFF0), badOffset.data() + 740);
    EXPECT_FALSE(rla.LoadFromBytes(badOffset));
}

TEST(OwnReaders, AutodeskScalesTheVgaPalette) {
    TAutodeskGraphic pic;
    ASSERT_TRUE(pic.LoadFromBytes(AutodeskFile(4, 3))) << pic.LoadError().toStdString();
    ASSERT_EQ(pic.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(QSize(pic.Width(), pic.Height()), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const int i = x + 16 * y;
            // Six-bit parts are scaled by 255 / 63, rounding down: at x = 1, y = 1 the index is
            // 17, so red is 17 * 255 / 63 = 68 and blue is 51 * 255 / 63 = 206.
            EXPECT_EQ(PixelAt(pic.Image(), x, y), qRgb(i % 64 * 255 / 63, 255, i * 3 % 64 * 255 / 63))
                << x << y;
        }
}

TEST(OwnReaders, AutodeskCutShortOrForeignFails) {
    TAutodeskGraphic pic;
    const QByteArray whole = AutodeskFile(4, 3);
    // The cuts fall inside the signature, one byte before the end of the 32-byte header, one
    // before the end of the palette at 800, and one before the last pixel.
    ExpectCutsFail(pic, whole, {0, 1, 31, 32 + 767, whole.size() - 1}, "Autodesk");
    QByteArray foreign = whole;
    // Byte 0 is the low half of the little-endian signature.
    foreign[0] = 0x20;
    EXPECT_FALSE(pic.LoadFromBytes(foreign));
    QByteArray compressed = whole;
    // Byte 11 is the compression field, which is 0 in the good file.
    compressed[11] = 1;
    EXPECT_FALSE(pic.LoadFromBytes(compressed));
}

TEST(OwnReaders, PspTakesTheCompositeImage) {
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(PspWithComposite())) << picture.LoadError().toStdString();
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(picture.Image(), x, y), PspPixel(x, y)) << x << "," << y;
}

// Small damaged files once claimed canvases of a gigabyte and ran for half a minute.
TEST(OwnReaders, PspCanvasesLargerThanTheirDataFailAtOnce) {
    const TPsp psp(4);
    // One layer of a single pixel serves all the canvases below; only the size claimed by the
    // image block changes.
    const QByteArray layer =
        psp.Layers(psp.LayerBlock(1, QRect(0, 0, 1, 1), RgbChannels(psp, 0, 1, 1, Grey)));
    struct TCase {
        const char* Name;
        int Width, Height;
        QString Error;
    };
    const TCase cases[] = {
        {"over the pixel budget", 20000, 20000, PixelBudgetMessage(20000, 20000)},
        {"within the budget, beyond the data", 10000, 10000,
         QStringLiteral("The PSP picture cannot be read: the picture is larger than its data can be")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPSPGraphic picture;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(picture.LoadFromBytes(psp.File(psp.ImageBlock(c.Width, c.Height, 1, 24) + layer)));
        EXPECT_EQ(picture.LoadError(), c.Error);
        // A refusal needs no work on the canvas, so a second is ample even on a slow machine.
        EXPECT_LT(timer.elapsed(), 1000);
    }
    TPSPGraphic picture;
    // The limit must not refuse honest files: a layer smaller than its canvas is valid, here 1
    // pixel on 16.
    EXPECT_TRUE(picture.LoadFromBytes(psp.File(psp.ImageBlock(4, 4, 1, 24) + layer)))
        << picture.LoadError().toStdString();
}

TEST(OwnReaders, PspWithoutCompositeTakesTheFirstRasterLayerOnItsCanvas) {
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(PspWithLayers())) << picture.LoadError().toStdString();
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inLayer = x >= 1 && y >= 1;
            // The layer starts at 1, 1, hence the shift: canvas pixel 2, 1 is PspPixel(1, 0), or
            // 41, 2, 254, with alpha 200. Column 1 is the mask's zero column and keeps its colour;
            // pixels outside the layer are zero in all four channels.
            const QRgb expected = !inLayer
                                      ? qRgba(0, 0, 0, 0)
                                      : (PspPixel(x - 1, y - 1) & 0x00FFFFFFu) | (x == 1 ? 0u : 200u << 24);
            EXPECT_EQ(PixelAt(picture.Image(), x, y), expected) << x << "," << y;
        }
}

TEST(OwnReaders, PspFiveLayersWithPaletteAndLz77) {
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(Psp5Palette())) << picture.LoadError().toStdString();
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    // The same three colours, in the same order, as the palette in Psp5Palette; change both
    // together.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(picture.Image(), x, y), colours[(x + y) % 3]) << x << "," << y;
}

TEST(OwnReaders, PspJpegComposite) {
    const TPsp psp(5);
    QImage photo = NewBitmap(TPixelFormat::pf24bit, 16, 8);
    photo.fill(QColor(30, 140, 220));
    TJPEGImage jpeg;
    ASSERT_TRUE(jpeg.Assign(TBitmap(photo)));
    TOut attributes(false);
    // Compression is 3 here, where the run-length composites have 1. The image block says 0, so
    // the composite's own attributes must decide.
    attributes.U32(16).U32(8).U16(24).U16(3).U16(1).U32(1 << 24).U16(0);
    const QByteArray bank =
        psp.Block(Bank, TOut(false).U32(1).Bytes(),
                  psp.Block(Attributes, attributes.Bytes()) +
                      psp.Block(Jpeg, TOut(false).U32(jpeg.Bytes().size()).U32(16 * 8 * 3).U16(0).Bytes(),
                                jpeg.Bytes()));
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(psp.File(psp.ImageBlock(16, 8, 0, 24) + bank)))
        << picture.LoadError().toStdString();
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), QSize(16, 8));
    const QRgb centre = PixelAt(picture.Image(), 8, 4);
    // JPEG is lossy, so even one flat colour may come back slightly changed; a tolerance of 6
    // allows for it.
    EXPECT_NEAR(qRed(centre), 30, 6);
    EXPECT_NEAR(qGreen(centre), 140, 6);
    EXPECT_NEAR(qBlue(centre), 220, 6);
}

TEST(OwnReaders, PspCutShortOrForeignFails) {
    TPSPGraphic picture;
    for (const QByteArray& whole : {PspWithComposite(), PspWithLayers(), Psp5Palette()})
        ExpectCutsFail(picture, whole, {0, 20, 35, 41, whole.size() / 2, whole.size() - 1}, "PSP");
    QByteArray foreign = PspWithLayers();
    // A single letter in the wrong case is enough to make the signature foreign.
    foreign[0] = 'p';
    EXPECT_FALSE(picture.LoadFromBytes(foreign));
    // No composite and no raster layer.
    const TPsp psp(5);
    EXPECT_FALSE(picture.LoadFromBytes(psp.File(psp.ImageBlock(2, 2, 0, 24))));
}

TEST(OwnReaders, AreRegisteredByExtensionAndCloneTheirClass) {
    // Must run before the lookups, which go through the shared TPictureFormats instance.
    RegisterOwnPictureFormats();
    struct TCase {
        const char* Extension;
        const char* Class;
    };
    // The upper-case RPF checks that the lookup ignores case. Two extensions may share a class, as
    // rla with RPF and pic with cel.
    const TCase cases[] = {{"gif", "TGIFImage"},        {"rla", "TRLAGraphic"},      {"RPF", "TRLAGraphic"},
                           {"pic", "TAutodeskGraphic"}, {"cel", "TAutodeskGraphic"}, {"psp", "TPSPGraphic"}};
    for (const TCase& c : cases) {
        const TGraphicClass graphicClass =
            TPictureFormats::Instance().ClassByExtension(QString::fromLatin1(c.Extension));
        EXPECT_EQ(graphicClass.Name(), QLatin1String(c.Class)) << c.Extension;
        EXPECT_NE(graphicClass.Create(), nullptr) << c.Extension;
    }
    std::unique_ptr<TGraphic> made =
        TPictureFormats::Instance().ClassByExtension(QStringLiteral("psp")).Create();
    ASSERT_TRUE(made->LoadFromBytes(PspWithLayers()));
    const std::unique_ptr<TGraphic> clone = made->Clone();
    ASSERT_NE(dynamic_cast<TPSPGraphic*>(clone.get()), nullptr);
    EXPECT_EQ(clone->Width(), 4);
    // These formats are read only: even a loaded picture gives no bytes to save.
    EXPECT_TRUE(clone->SaveToBytes().isEmpty());
    // The created object is a temporary that lives until the end of the full expression, long
    // enough for the cast and the comparison.
    EXPECT_NE(dynamic_cast<TGIFImage*>(
                  TPictureFormats::Instance().ClassByExtension(QStringLiteral("gif")).Create().get()),
              nullptr);
}

} // namespace

namespace {

// Flipped bytes and cuts anywhere give a picture or our error, never a crash (the test build runs under
// the address and undefined-behaviour sanitizers).
TEST(OwnReaders, DamagedBytesGiveAPictureOrOurError) {
    struct TSample {
        // A factory instead of an object, so that each round starts with a fresh reader and its
        // result depends on nothing but its bytes.
        std::function<std::unique_ptr<TOwnReaderGraphic>()> Make;
        QByteArray Bytes;
    };
    const TSample samples[] = {
        {[] { return std::make_unique<TRLAGraphic>(); }, RlaFile(true)},
        {[] { return std::make_unique<TAutodeskGraphic>(); }, AutodeskFile(4, 3)},
        {[] { return std::make_unique<TPSPGraphic>(); }, PspWithComposite()},
        {[] { return std::make_unique<TPSPGraphic>(); }, PspWithLayers()},
        {[] { return std::make_unique<TPSPGraphic>(); }, Psp5Palette()},
    };
    // A fixed seed gives the same damage in every run, so a failure can be repeated. Adding a
    // sample or a draw shifts the damage for all that follow.
    quint32 state = 12345;
    auto next = [&state](quint32 range) {
        state = state * 1664525u + 1013904223u;
        // The high bits are used because the lowest bits of such a generator repeat after a few
        // steps. The range must not be 0.
        return (state >> 8) % range;
    };
    for (const TSample& sample : samples)
        for (int round = 0; round < 300; ++round) {
            // The copy shares its data until the first write, which detaches it, so the sample
            // stays whole for the next round.
            QByteArray bytes = sample.Bytes;
            // One to four bytes are overwritten. A new value may equal the old one, so a round can
            // leave the file as it was; that is why success is accepted too.
            for (int flips = 1 + int(next(4)); flips > 0; --flips)
                bytes[next(quint32(bytes.size()))] = char(next(256));
            // About a quarter of the rounds are also cut. The new length is below the old one and
            // may be 0.
            if (next(4) == 0)
                bytes.truncate(next(quint32(bytes.size())));
            const std::unique_ptr<TOwnReaderGraphic> graphic = sample.Make();
            // Either result is right as long as it is consistent: success means a picture is
            // there, failure means a message is.
            if (graphic->LoadFromBytes(bytes))
                EXPECT_FALSE(graphic->Empty());
            else
                EXPECT_FALSE(graphic->LoadError().isEmpty());
        }
}

} // namespace
