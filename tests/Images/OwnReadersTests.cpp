#include "uOwnPictureReaders.h"

#include "uGIFImage.h"
#include "uGraphicClass.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QtEndian>

#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Writes numbers in one byte order.
class TOut {
public:
    explicit TOut(bool bigEndian) : FBigEndian(bigEndian) {}
    TOut& U8(int value) {
        FBytes.append(static_cast<char>(value));
        return *this;
    }
    TOut& U16(int value) {
        const quint16 v = static_cast<quint16>(value);
        const char bytes[2] = {char(FBigEndian ? v >> 8 : v), char(FBigEndian ? v : v >> 8)};
        return Raw(QByteArray(bytes, 2));
    }
    TOut& U32(qint64 value) {
        const quint32 v = static_cast<quint32>(value);
        char bytes[4];
        if (FBigEndian)
            qToBigEndian(v, bytes);
        else
            qToLittleEndian(v, bytes);
        return Raw(QByteArray(bytes, 4));
    }
    TOut& Raw(const QByteArray& bytes) {
        FBytes.append(bytes);
        return *this;
    }
    TOut& Zeros(int count) { return Raw(QByteArray(count, '\0')); }
    const QByteArray& Bytes() const { return FBytes; }
    QByteArray& Bytes() { return FBytes; }

private:
    QByteArray FBytes;
    bool FBigEndian;
};

// 24- or 32-bit pixel at (x, y) as 0xAARRGGBB (alpha 255 for 24 bits).
QRgb PixelAt(const QImage& bitmap, int x, int y) {
    const bool alpha = PixelFormatOf(bitmap) == TPixelFormat::pf32bit;
    const uchar* p = bitmap.constScanLine(y) + (alpha ? 4 : 3) * x;
    return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
}

// Every cut of a good file must fail with our message and leave the picture empty.
void ExpectCutsFail(TOwnReaderGraphic& graphic, const QByteArray& whole, const std::vector<qsizetype>& cuts,
                    const char* format) {
    for (qsizetype cut : cuts) {
        ASSERT_LT(cut, whole.size());
        EXPECT_FALSE(graphic.LoadFromBytes(whole.left(cut))) << format << " cut at " << cut;
        EXPECT_TRUE(graphic.Empty()) << cut;
        EXPECT_TRUE(graphic.LoadError().contains(QLatin1String(format))) << graphic.LoadError().toStdString();
    }
    EXPECT_TRUE(graphic.LoadFromBytes(whole)) << graphic.LoadError().toStdString();
    EXPECT_TRUE(graphic.LoadError().isEmpty());
}

// ---- RLA -------------------------------------------------------------------------------------------

constexpr int RlaWidth = 5;
constexpr int RlaHeight = 3;

QRgb RlaPixel(int x, int y) {
    return qRgba(10 * x + y, 100 + y, 200 - 7 * x, 50 * x);
}

// Red, blue and the matte as literals, green (the same along a row) as one run; the bottom row first.
QByteArray RlaFile(bool matte) {
    TOut out(true);
    out.Zeros(740);
    auto put16 = [&](int at, int value) {
        out.Bytes()[at] = char(value >> 8);
        out.Bytes()[at + 1] = char(value);
    };
    for (int base : {0, 8}) {
        put16(base + 2, RlaWidth - 1);  // right
        put16(base + 6, RlaHeight - 1); // top
    }
    put16(20, 3);
    put16(22, matte ? 1 : 0);
    put16(658, 8);
    put16(662, 8);
    const int offsets = out.Bytes().size();
    out.Zeros(4 * RlaHeight);
    for (int i = 0; i < RlaHeight; ++i) {
        const int y = RlaHeight - 1 - i;
        const qsizetype offset = out.Bytes().size();
        qToBigEndian(quint32(offset), out.Bytes().data() + offsets + 4 * i);
        auto literal = [&](const std::function<int(QRgb)>& channel) {
            out.U16(1 + RlaWidth).U8(256 - RlaWidth);
            for (int x = 0; x < RlaWidth; ++x)
                out.U8(channel(RlaPixel(x, y)));
        };
        literal([](QRgb p) { return qRed(p); });
        out.U16(2).U8(RlaWidth - 1).U8(qGreen(RlaPixel(0, y)));
        literal([](QRgb p) { return qBlue(p); });
        if (matte)
            literal([](QRgb p) { return qAlpha(p); });
        out.U16(2).U8(RlaWidth - 1).U8(0x33); // an auxiliary channel, skipped
    }
    return out.Bytes();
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
                EXPECT_EQ(PixelAt(rla.Image(), x, y), matte ? expected : (expected | 0xFF000000u))
                    << matte << " " << x << "," << y;
            }
    }
}

TEST(OwnReaders, RlaCutShortOrOfOtherDepthsFails) {
    TRLAGraphic rla;
    const QByteArray whole = RlaFile(true);
    ExpectCutsFail(rla, whole, {0, 100, 739, 740 + 4 * RlaHeight - 1, whole.size() / 2, whole.size() - 5},
                   "RLA");
    QByteArray sixteen = whole;
    sixteen[659] = 16;
    EXPECT_FALSE(rla.LoadFromBytes(sixteen));
    QByteArray badOffset = whole;
    qToBigEndian(quint32(0x7FFFFFF0), badOffset.data() + 740);
    EXPECT_FALSE(rla.LoadFromBytes(badOffset));
}

// ---- Autodesk ----------------------------------------------------------------------------------------

QByteArray AutodeskFile(int width, int height) {
    TOut out(false);
    out.U16(0x9119).U16(width).U16(height).U16(0).U16(0).U8(8).U8(0).U32(width * height).Zeros(16);
    for (int i = 0; i < 256; ++i)
        out.U8(i % 64).U8(63).U8(i * 3 % 64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.U8(x + 16 * y);
    return out.Bytes();
}

TEST(OwnReaders, AutodeskScalesTheVgaPalette) {
    TAutodeskGraphic pic;
    ASSERT_TRUE(pic.LoadFromBytes(AutodeskFile(4, 3))) << pic.LoadError().toStdString();
    ASSERT_EQ(pic.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(QSize(pic.Width(), pic.Height()), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const int i = x + 16 * y;
            EXPECT_EQ(PixelAt(pic.Image(), x, y), qRgb(i % 64 * 255 / 63, 255, i * 3 % 64 * 255 / 63))
                << x << y;
        }
}

TEST(OwnReaders, AutodeskCutShortOrForeignFails) {
    TAutodeskGraphic pic;
    const QByteArray whole = AutodeskFile(4, 3);
    ExpectCutsFail(pic, whole, {0, 1, 31, 32 + 767, whole.size() - 1}, "Autodesk");
    QByteArray foreign = whole;
    foreign[0] = 0x20;
    EXPECT_FALSE(pic.LoadFromBytes(foreign));
    QByteArray compressed = whole;
    compressed[11] = 1;
    EXPECT_FALSE(pic.LoadFromBytes(compressed));
}

// ---- Paint Shop Pro ----------------------------------------------------------------------------------

enum {
    Image = 0,
    Color = 2,
    LayerStart = 3,
    Layer = 4,
    Channel = 5,
    Composite = 9,
    Bank = 16,
    Attributes = 17,
    Jpeg = 18
};

class TPsp {
public:
    explicit TPsp(int major) : FMajor(major) {}

    // A leading chunk: from version 6 on it carries its own size.
    QByteArray Chunk(const QByteArray& fields) const {
        if (FMajor <= 3)
            return fields;
        return TOut(false).U32(fields.size() + 4).Raw(fields).Bytes();
    }
    // A block whose content starts with the chunk made of `fields`.
    QByteArray Block(int id, const QByteArray& fields, const QByteArray& rest = QByteArray()) const {
        const QByteArray content = Chunk(fields) + rest;
        TOut out(false);
        out.Raw(QByteArray("~BK\0", 4)).U16(id);
        if (FMajor <= 3)
            out.U32(fields.size());
        out.U32(content.size()).Raw(content);
        return out.Bytes();
    }
    // The layer bank holds its layers and nothing else.
    QByteArray Layers(const QByteArray& layers) const {
        TOut out(false);
        out.Raw(QByteArray("~BK\0", 4)).U16(LayerStart);
        if (FMajor <= 3)
            out.U32(0);
        out.U32(layers.size()).Raw(layers);
        return out.Bytes();
    }
    QByteArray File(const QByteArray& blocks) const {
        TOut out(false);
        out.Raw(QByteArray("Paint Shop Pro Image File\n\x1a")).Zeros(5).U16(FMajor).U16(0).Raw(blocks);
        return out.Bytes();
    }
    QByteArray ImageBlock(int width, int height, int compression, int depth) const {
        TOut f(false);
        f.U32(width)
            .U32(height)
            .Zeros(8)
            .U8(0)
            .U16(compression)
            .U16(depth)
            .U16(1)
            .U32(1 << std::min(depth, 24));
        f.U8(0).U32(0).U32(0).U16(1);
        if (FMajor > 3)
            f.U32(0); // graphic contents
        return Block(Image, f.Bytes());
    }
    QByteArray ChannelBlock(int bitmapType, int channelType, const QByteArray& data, int uncompressed) const {
        return Block(Channel,
                     TOut(false).U32(data.size()).U32(uncompressed).U16(bitmapType).U16(channelType).Bytes(),
                     data);
    }
    QByteArray PaletteBlock(const std::vector<QRgb>& colours) const {
        TOut entries(false);
        for (QRgb c : colours)
            entries.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c)).U8(0);
        return Block(Color, TOut(false).U32(int(colours.size())).Bytes(), entries.Bytes());
    }
    QByteArray LayerBlock(int type, QRect saved, const QByteArray& channels) const {
        TOut f(false);
        if (FMajor <= 3)
            f.Raw(QByteArray("Background").leftJustified(256, '\0'));
        else
            f.U16(10).Raw("Background");
        f.U8(type);
        for (const QRect& r : {saved, saved})
            f.U32(r.left()).U32(r.top()).U32(r.right() + 1).U32(r.bottom() + 1);
        f.U8(255).U8(0).U8(1).U8(0).U8(0).Zeros(32).U8(0).U8(0).U8(0).U16(0);
        if (FMajor <= 3)
            return Block(Layer, f.U16(1).U16(3).Bytes(), channels);
        return Block(Layer, f.Bytes(), Chunk(TOut(false).U16(1).U16(3).Bytes()) + channels);
    }

private:
    int FMajor;
};

// The PSP run-length code: a count above 128 repeats the next byte, any other copies that many.
QByteArray PspRle(const QByteArray& plain) {
    QByteArray out;
    for (qsizetype at = 0; at < plain.size();) {
        qsizetype run = 1;
        while (at + run < plain.size() && plain[at + run] == plain[at] && run < 127)
            ++run;
        if (run >= 2) {
            out.append(char(128 + run)).append(plain[at]);
            at += run;
        } else {
            out.append(char(1)).append(plain[at]);
            ++at;
        }
    }
    return out;
}

QByteArray Plane(int width, int height, const std::function<int(int, int)>& value, int rowBytes = 0) {
    QByteArray plane;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x)
            row.append(char(value(x, y)));
        plane.append(row.leftJustified(std::max<qsizetype>(rowBytes, width), '\0'));
    }
    return plane;
}

QRgb PspPixel(int x, int y) {
    return qRgb(40 * x + 1, 60 * y + 2, 255 - x - y);
}

QByteArray RgbChannels(const TPsp& psp, int bitmapType, int width, int height, QRgb (*pixel)(int, int)) {
    QByteArray channels;
    for (int channel = 1; channel <= 3; ++channel) {
        const QByteArray plain = Plane(width, height, [&](int x, int y) {
            const QRgb p = pixel(x, y);
            return channel == 1 ? qRed(p) : channel == 2 ? qGreen(p) : qBlue(p);
        });
        channels += psp.ChannelBlock(bitmapType, channel, PspRle(plain), int(plain.size()));
    }
    return channels;
}

QRgb Grey(int, int) {
    return qRgb(7, 7, 7);
}

// Version 7 (major 5): a thumbnail and the composite image described first and stored after, and a
// layer of other colours that the composite must win over.
QByteArray PspWithComposite() {
    const TPsp psp(5);
    TOut thumbAttributes(false), compositeAttributes(false);
    thumbAttributes.U32(1).U32(1).U16(24).U16(1).U16(1).U32(1 << 24).U16(1);
    compositeAttributes.U32(3).U32(2).U16(24).U16(1).U16(1).U32(1 << 24).U16(0);
    const QByteArray images = TOut(false).U16(1).U16(3).Bytes();
    const QByteArray bank = psp.Block(Bank, TOut(false).U32(2).Bytes(),
                                      psp.Block(Attributes, thumbAttributes.Bytes()) +
                                          psp.Block(Attributes, compositeAttributes.Bytes()) +
                                          psp.Block(Composite, images, RgbChannels(psp, 5, 1, 1, Grey)) +
                                          psp.Block(Composite, images, RgbChannels(psp, 8, 3, 2, PspPixel)));
    const QByteArray layers =
        psp.Layers(psp.LayerBlock(1, QRect(0, 0, 3, 2), RgbChannels(psp, 0, 3, 2, Grey)));
    return psp.File(psp.ImageBlock(3, 2, 1, 24) + layers + bank);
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

// Version 6 (major 4), uncompressed rows padded to four bytes: a vector layer, then a raster layer of
// 3 x 2 at 1, 1 on a 4 x 3 canvas with a transparency mask.
QByteArray PspWithLayers() {
    const TPsp psp(4);
    QByteArray channels;
    for (int channel = 1; channel <= 3; ++channel) {
        const QByteArray plane = Plane(
            3, 2,
            [&](int x, int y) {
                const QRgb p = PspPixel(x, y);
                return channel == 1 ? qRed(p) : channel == 2 ? qGreen(p) : qBlue(p);
            },
            4);
        channels += psp.ChannelBlock(0, channel, plane, int(plane.size()));
    }
    const QByteArray mask = Plane(
        3, 2, [](int x, int) { return x == 0 ? 0 : 200; }, 4);
    channels += psp.ChannelBlock(1, 0, mask, int(mask.size()));
    const QByteArray layers = psp.Layers(psp.LayerBlock(3, QRect(0, 0, 4, 3), QByteArray()) +
                                         psp.LayerBlock(1, QRect(1, 1, 3, 2), channels));
    return psp.File(psp.ImageBlock(4, 3, 0, 24) + layers);
}

TEST(OwnReaders, PspWithoutCompositeTakesTheFirstRasterLayerOnItsCanvas) {
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(PspWithLayers())) << picture.LoadError().toStdString();
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inLayer = x >= 1 && y >= 1;
            const QRgb expected = !inLayer
                                      ? qRgba(0, 0, 0, 0)
                                      : (PspPixel(x - 1, y - 1) & 0x00FFFFFFu) | (x == 1 ? 0u : 200u << 24);
            EXPECT_EQ(PixelAt(picture.Image(), x, y), expected) << x << "," << y;
        }
}

// Version 5 (major 3): block headers carry the first chunk's length; an 8-bit palette picture, LZ77.
QByteArray Psp5Palette() {
    const TPsp psp(3);
    const QByteArray plain = Plane(5, 2, [](int x, int y) { return (x + y) % 3; });
    QByteArray packed(int(compressBound(uLong(plain.size()))), '\0');
    uLongf length = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(plain.data()),
             uLong(plain.size()));
    packed.resize(qsizetype(length));
    const QByteArray layers =
        psp.Layers(psp.LayerBlock(0, QRect(0, 0, 5, 2), psp.ChannelBlock(0, 0, packed, int(plain.size()))));
    return psp.File(psp.ImageBlock(5, 2, 2, 8) +
                    psp.PaletteBlock({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}) + layers);
}

TEST(OwnReaders, PspFiveLayersWithPaletteAndLz77) {
    TPSPGraphic picture;
    ASSERT_TRUE(picture.LoadFromBytes(Psp5Palette())) << picture.LoadError().toStdString();
    ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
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
    EXPECT_NEAR(qRed(centre), 30, 6);
    EXPECT_NEAR(qGreen(centre), 140, 6);
    EXPECT_NEAR(qBlue(centre), 220, 6);
}

TEST(OwnReaders, PspCutShortOrForeignFails) {
    TPSPGraphic picture;
    for (const QByteArray& whole : {PspWithComposite(), PspWithLayers(), Psp5Palette()})
        ExpectCutsFail(picture, whole, {0, 20, 35, 41, whole.size() / 2, whole.size() - 1}, "PSP");
    QByteArray foreign = PspWithLayers();
    foreign[0] = 'p';
    EXPECT_FALSE(picture.LoadFromBytes(foreign));
    // No composite and no raster layer.
    const TPsp psp(5);
    EXPECT_FALSE(picture.LoadFromBytes(psp.File(psp.ImageBlock(2, 2, 0, 24))));
}

TEST(OwnReaders, AreRegisteredByExtensionAndCloneTheirClass) {
    RegisterOwnPictureFormats();
    struct TCase {
        const char* Extension;
        const char* Class;
    };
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
    EXPECT_TRUE(clone->SaveToBytes().isEmpty());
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
    quint32 state = 12345;
    auto next = [&state](quint32 range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    for (const TSample& sample : samples)
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = sample.Bytes;
            for (int flips = 1 + int(next(4)); flips > 0; --flips)
                bytes[next(quint32(bytes.size()))] = char(next(256));
            if (next(4) == 0)
                bytes.truncate(next(quint32(bytes.size())));
            const std::unique_ptr<TOwnReaderGraphic> graphic = sample.Make();
            if (graphic->LoadFromBytes(bytes))
                EXPECT_FALSE(graphic->Empty());
            else
                EXPECT_FALSE(graphic->LoadError().isEmpty());
        }
}

} // namespace
