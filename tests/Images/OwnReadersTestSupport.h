/*
 * Builds complete little picture files in memory, so that what a reader returns can be compared
 * with pixels computed by a known formula. TOut appends numbers in a fixed byte order and carries
 * all the builders; TPsp adds the nested chunks and blocks of one PSP version on top of it. PSP
 * pixels go through Plane, then run-length coding, zlib or no packing, then a channel block, a
 * layer or composite block, and last the file header. Sizes stand ahead of their data, so content
 * is built from the inside out. RlaPixel and PspPixel serve both as the source of the files and as
 * the expected values.
 */
#pragma once
// Small files of our own picture readers' formats (Wavefront RLA, Autodesk Animator, Paint Shop Pro),
// written byte by byte: the readers' tests and the fuzzing seeds share them.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QtEndian>

#include <zlib.h>

#include <functional>
#include <vector>

namespace OwnReaderFiles {

// Writes numbers in one byte order.
class TOut {
public:
    explicit TOut(bool bigEndian) : FBigEndian(bigEndian) {}
    // Keeps the low eight bits only, so callers may pass 0 to 255 without a cast. Returning the
    // object lets a record be written as one chain in file order.
    TOut& U8(int value) {
        FBytes.append(static_cast<char>(value));
        return *this;
    }
    TOut& U16(int value) {
        const quint16 v = static_cast<quint16>(value);
        // The bytes are placed by hand: 0x0102 becomes 01 02 in big-endian order and 02 01 in
        // little-endian order.
        const char bytes[2] = {char(FBigEndian ? v >> 8 : v), char(FBigEndian ? v : v >> 8)};
        return Raw(QByteArray(bytes, 2));
    }
    // Takes 64 bits so that a qsizetype length passes without a cast; only the low 32 bits reach
    // the file.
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
    // Writable access for fields known only later. Pointers into the array don't outlive the next
    // append, which may move the data, so keep offsets instead.
    QByteArray& Bytes() { return FBytes; }

private:
    QByteArray FBytes;
    bool FBigEndian;
};

// ---- RLA -------------------------------------------------------------------------------------------

inline constexpr int RlaWidth = 5;
inline constexpr int RlaHeight = 3;

// Green depends on the row alone, which is what lets RlaFile store it as a run. In the 5 x 3
// picture all values stay within a byte: red up to 42, blue from 172, alpha from 0 to 200.
inline QRgb RlaPixel(int x, int y) {
    return qRgba(10 * x + y, 100 + y, 200 - 7 * x, 50 * x);
}

// Red, blue and the matte as literals, green (the same along a row) as one run; the bottom row first.
inline QByteArray RlaFile(bool matte) {
    TOut out(true);
    // The header starts as zeros and only the fields set below are filled in, so the left and
    // bottom edges of both windows stay 0.
    out.Zeros(740);
    auto put16 = [&](int at, int value) {
        out.Bytes()[at] = char(value >> 8);
        out.Bytes()[at + 1] = char(value);
    };
    for (int base : {0, 8}) {
        // Edges are inclusive: a right edge of 4 with a left edge of 0 makes a width of 5.
        put16(base + 2, RlaWidth - 1);  // right
        put16(base + 6, RlaHeight - 1); // top
    }
    put16(20, 3);
    put16(22, matte ? 1 : 0);
    put16(658, 8);
    put16(662, 8);
    const int offsets = out.Bytes().size();
    // Room for one 32-bit offset per row, at bytes 740 to 751. The entries are filled in as the
    // rows are written, so the first row starts at 752.
    out.Zeros(4 * RlaHeight);
    for (int i = 0; i < RlaHeight; ++i) {
        const int y = RlaHeight - 1 - i;
        const qsizetype offset = out.Bytes().size();
        // The data pointer is fetched anew for each row because the appends in between may have
        // reallocated the array.
        qToBigEndian(quint32(offset), out.Bytes().data() + offsets + 4 * i);
        auto literal = [&](const std::function<int(QRgb)>& channel) {
            // The length counts the control byte and the pixels, here 6. The control byte 251 is
            // -5 as a signed byte, meaning five literal bytes follow.
            out.U16(1 + RlaWidth).U8(256 - RlaWidth);
            for (int x = 0; x < RlaWidth; ++x)
                out.U8(channel(RlaPixel(x, y)));
        };
        literal([](QRgb p) { return qRed(p); });
        // A run is two bytes long: its count is stored less one, so 4 gives five pixels of the
        // same green.
        out.U16(2).U8(RlaWidth - 1).U8(qGreen(RlaPixel(0, y)));
        literal([](QRgb p) { return qBlue(p); });
        if (matte)
            literal([](QRgb p) { return qAlpha(p); });
        out.U16(2).U8(RlaWidth - 1).U8(0x33); // an auxiliary channel, skipped
    }
    return out.Bytes();
}

// ---- Autodesk ----------------------------------------------------------------------------------------

inline QByteArray AutodeskFile(int width, int height) {
    TOut out(false);
    // The header takes 32 bytes. The depth is at byte 10 and the compression at byte 11, which the
    // tests alter by position.
    out.U16(0x9119).U16(width).U16(height).U16(0).U16(0).U8(8).U8(0).U32(width * height).Zeros(16);
    // Palette parts run from 0 to 63, three bytes for each of 256 entries, so pixels start at 32 +
    // 768 = 800.
    for (int i = 0; i < 256; ++i)
        out.U8(i % 64).U8(63).U8(i * 3 % 64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.U8(x + 16 * y);
    return out.Bytes();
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

// Writes PSP structures for one major version. The layout changes between 3 and 4, so every method
// that depends on it compares FMajor with 3.
class TPsp {
public:
    explicit TPsp(int major) : FMajor(major) {}

    // A leading chunk: from version 6 on it carries its own size.
    QByteArray Chunk(const QByteArray& fields) const {
        if (FMajor <= 3)
            return fields;
        // The size includes its own four bytes: a chunk with one 32-bit field says 8.
        return TOut(false).U32(fields.size() + 4).Raw(fields).Bytes();
    }
    // A block whose content starts with the chunk made of `fields`.
    QByteArray Block(int id, const QByteArray& fields, const QByteArray& rest = QByteArray()) const {
        const QByteArray content = Chunk(fields) + rest;
        TOut out(false);
        // The length is given because the marker ends in a zero byte, which a plain C string would
        // drop.
        out.Raw(QByteArray("~BK\0", 4)).U16(id);
        // Up to version 3 the chunk has no size of its own, so the block header holds it, before
        // the total length. That makes the header 14 bytes instead of 10.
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
        // The signature has 27 bytes and is padded to 32; with the two version numbers the first
        // block starts at byte 36.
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
    // Takes data already packed. The packing must match the compression given in the image block
    // or in the composite's attributes, since the channel itself doesn't name it.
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
        // The last two fields belong to the first chunk up to version 3 and form a second chunk
        // afterwards, ahead of the channels.
        if (FMajor <= 3)
            return Block(Layer, f.U16(1).U16(3).Bytes(), channels);
        return Block(Layer, f.Bytes(), Chunk(TOut(false).U16(1).U16(3).Bytes()) + channels);
    }

private:
    int FMajor;
};

// The PSP run-length code: a count above 128 repeats the next byte, any other copies that many.
inline QByteArray PspRle(const QByteArray& plain) {
    QByteArray out;
    for (qsizetype at = 0; at < plain.size();) {
        qsizetype run = 1;
        // A run stops at 127 because 128 + 127 = 255 is the largest count a byte holds.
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

// Lays out one channel row by row, padding each row with zeros to rowBytes. A rowBytes below the
// width, such as the default 0, adds no padding: width 3 with rowBytes 4 gives four bytes a row.
inline QByteArray Plane(int width, int height, const std::function<int(int, int)>& value, int rowBytes = 0) {
    QByteArray plane;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x)
            row.append(char(value(x, y)));
        plane.append(row.leftJustified(std::max<qsizetype>(rowBytes, width), '\0'));
    }
    return plane;
}

inline QRgb PspPixel(int x, int y) {
    return qRgb(40 * x + 1, 60 * y + 2, 255 - x - y);
}

// Makes the red, green and blue channels as types 1 to 3, run-length coded, so the picture using
// them must declare compression 1.
inline QByteArray RgbChannels(const TPsp& psp, int bitmapType, int width, int height,
                              QRgb (*pixel)(int, int)) {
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

inline QRgb Grey(int, int) {
    return qRgb(7, 7, 7);
}

// Version 7 (major 5): a thumbnail and the composite image described first and stored after, and a
// layer of other colours that the composite must win over.
inline QByteArray PspWithComposite() {
    const TPsp psp(5);
    TOut thumbAttributes(false), compositeAttributes(false);
    // Both records have the same fields: size, depth, compression and so on. The last one is 1 for
    // the thumbnail and 0 for the composite.
    thumbAttributes.U32(1).U32(1).U16(24).U16(1).U16(1).U32(1 << 24).U16(1);
    compositeAttributes.U32(3).U32(2).U16(24).U16(1).U16(1).U32(1 << 24).U16(0);
    const QByteArray images = TOut(false).U16(1).U16(3).Bytes();
    // The attributes and the images after them stand in the same order. The thumbnail and the
    // layer are plain grey, so a reader that picks the wrong source gives 7, 7, 7 instead of
    // PspPixel.
    const QByteArray bank = psp.Block(Bank, TOut(false).U32(2).Bytes(),
                                      psp.Block(Attributes, thumbAttributes.Bytes()) +
                                          psp.Block(Attributes, compositeAttributes.Bytes()) +
                                          psp.Block(Composite, images, RgbChannels(psp, 5, 1, 1, Grey)) +
                                          psp.Block(Composite, images, RgbChannels(psp, 8, 3, 2, PspPixel)));
    const QByteArray layers =
        psp.Layers(psp.LayerBlock(1, QRect(0, 0, 3, 2), RgbChannels(psp, 0, 3, 2, Grey)));
    return psp.File(psp.ImageBlock(3, 2, 1, 24) + layers + bank);
}

// Version 6 (major 4), uncompressed rows padded to four bytes: a vector layer, then a raster layer of
// 3 x 2 at 1, 1 on a 4 x 3 canvas with a transparency mask.
inline QByteArray PspWithLayers() {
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
    // The vector layer comes first and has no channels, so a reader must pass over it to find
    // pixels.
    const QByteArray layers = psp.Layers(psp.LayerBlock(3, QRect(0, 0, 4, 3), QByteArray()) +
                                         psp.LayerBlock(1, QRect(1, 1, 3, 2), channels));
    return psp.File(psp.ImageBlock(4, 3, 0, 24) + layers);
}

// Version 5 (major 3): block headers carry the first chunk's length; an 8-bit palette picture, LZ77.
inline QByteArray Psp5Palette() {
    const TPsp psp(3);
    const QByteArray plain = Plane(5, 2, [](int x, int y) { return (x + y) % 3; });
    // compressBound gives the largest size zlib may need; compress then puts the real size in
    // length, and the array is cut to it so no padding enters the channel.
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

} // namespace OwnReaderFiles
