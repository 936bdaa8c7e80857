/*
 * Decodes Wavefront RLA/RPF, Autodesk Animator and Paint Shop Pro pictures from bytes in memory
 * into a QImage. LoadFromBytes calls the class's Decode, keeps the picture, and turns an exception
 * into a load error with an empty picture. Each Decode reads through TBytes and tests the claimed
 * size before it makes a canvas and fills in the pixels. The first two formats need one function
 * each; Paint Shop Pro uses TPSPReader, which walks nested blocks and prefers a stored composite
 * to a single layer. RegisterOwnPictureFormats ties these classes, and the GIF class, to file
 * extensions.
 */
#include "uOwnPictureReaders.h"

#include "Zarvik.Graphics.Types.h"
#include "uExceptions.h"
#include "uGIFImage.h"
#include "uGraphicClass.h"
#include "uJPEGImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

using namespace Zarvik;

namespace {

// The most one unpacked Paint Shop Pro channel may take, 1 GiB, tested before its buffer is
// allocated.
constexpr qint64 MaxChannelBytes = qint64(1) << 30;

// Bounds-checked reads of a file's bytes in one byte order; every read outside the file raises the
// format's "damaged" error.
class TBytes {
public:
    // Keeps only a pointer into the caller's bytes, so the QByteArray must outlive this object and
    // stay unchanged. The byte order given here applies to all the multi-byte reads.
    TBytes(const QByteArray& bytes, bool bigEndian, const char* format)
        : FData(reinterpret_cast<const uint8_t*>(bytes.constData())), FSize(bytes.size()),
          FBigEndian(bigEndian), FFormat(QString::fromLatin1(format)) {}

    qsizetype Size() const { return FSize; }
    [[noreturn]] void Fail(const QString& why) const {
        throw Exception(QStringLiteral("The %1 picture cannot be read: %2").arg(FFormat, why));
    }
    // Compares without adding at and count, so huge values cannot overflow. In a file of 100
    // bytes, 4 bytes at 96 pass and 4 bytes at 97 fail; offset 100 passes only with count 0.
    void Need(qint64 at, qint64 count) const {
        if (at < 0 || count < 0 || at > FSize || count > FSize - at)
            Fail(QStringLiteral("the data is damaged or cut short"));
    }
    // The pointer is good for count bytes and no more. Loops that index it depend on having asked
    // for their full range here.
    const uint8_t* Data(qint64 at, qint64 count) const {
        Need(at, count);
        return FData + at;
    }
    uint8_t U8(qint64 at) const { return *Data(at, 1); }
    uint16_t U16(qint64 at) const {
        const uint8_t* p = Data(at, 2);
        return FBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t U32(qint64 at) const {
        const uint8_t* p = Data(at, 4);
        return FBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The same bytes taken as two's complement, so 0xFFFF reads as -1. Window edges and layer
    // corners can be negative.
    int16_t I16(qint64 at) const { return static_cast<int16_t>(U16(at)); }
    int32_t I32(qint64 at) const { return static_cast<int32_t>(U32(at)); }

private:
    const uint8_t* FData;
    qsizetype FSize;
    bool FBigEndian;
    QString FFormat;
};

// Has to run before a size is narrowed to int or used for an allocation: it refuses sides of 0 or
// less, then holds the picture to the pixel budget.
void CheckSize(const TBytes& bytes, qint64 width, qint64 height) {
    if (width <= 0 || height <= 0)
        bytes.Fail(QStringLiteral("the picture has no size"));
    if (!WithinPixelBudget(width, height))
        throw Exception(PixelBudgetMessage(width, height));
}

// Pixels no file of `size` bytes can describe: every code these readers know (deflate's best is 1032
// to one) times eight pixels a byte at one bit a pixel. A damaged header claiming more is refused before
// any canvas is made.
void CheckSizeFitsData(const TBytes& bytes, qint64 width, qint64 height) {
    // That is 8256 pixels a byte, so a file of 1000 bytes may claim at most 8256000 pixels.
    constexpr qint64 MaxPixelsPerByte = 1032 * 8;
    if (width * height > bytes.Size() * MaxPixelsPerByte)
        bytes.Fail(QStringLiteral("the picture is larger than its data can be"));
}

// Turns a bitmap that could not be made into a load error, so callers can write to its scan lines
// without a null test.
QImage NewPicture(const TBytes& bytes, TPixelFormat format, int width, int height) {
    QImage picture = NewBitmap(format, width, height);
    if (picture.isNull())
        bytes.Fail(QStringLiteral("the picture is too large"));
    return picture;
}

// ---- Wavefront RLA / RPF -------------------------------------------------------------------------

constexpr qint64 RLAHeaderSize = 740;
// Byte offsets in the header of the 16-bit fields that Decode reads.
constexpr qint64 RLAActiveLeft = 8;
constexpr qint64 RLAActiveRight = 10;
constexpr qint64 RLAActiveBottom = 12;
constexpr qint64 RLAActiveTop = 14;
constexpr qint64 RLAColorChannels = 20;
constexpr qint64 RLAMatteChannels = 22;
constexpr qint64 RLABitsPerChannel = 658;
constexpr qint64 RLAMatteBits = 662;

// One channel of a scan line: a count byte below 128 repeats the next byte count + 1 times, one of 128
// or more copies the 256 - count bytes that follow.
void DecodeRLAChannel(const TBytes& bytes, qint64 at, qint64 length, std::vector<uint8_t>& out) {
    // Tests the whole packed range once, so the loop only has to compare pos with length. Packed
    // bytes left over when the line is full are ignored.
    const uint8_t* data = bytes.Data(at, length);
    size_t produced = 0;
    qint64 pos = 0;
    while (produced < out.size()) {
        if (pos >= length)
            bytes.Fail(QStringLiteral("a scan line is cut short"));
        // Read as a signed byte: 2 followed by 255 gives three bytes of 255, while 0xFE is -2 and
        // copies the next two bytes.
        const int count = static_cast<int8_t>(data[pos++]);
        if (count >= 0) {
            if (pos >= length)
                bytes.Fail(QStringLiteral("a scan line is cut short"));
            const uint8_t value = data[pos++];
            for (int i = 0; i <= count && produced < out.size(); ++i)
                out[produced++] = value;
        } else {
            if (-count > length - pos)
                bytes.Fail(QStringLiteral("a scan line is cut short"));
            // A literal run may be longer than the rest of the line; the surplus is passed over
            // and not written behind the buffer.
            for (int i = 0; i < -count; ++i, ++pos)
                if (produced < out.size())
                    out[produced++] = data[pos];
        }
    }
}

// ---- Autodesk Animator PIC / CEL -----------------------------------------------------------------

constexpr uint16_t AutodeskMagic = 0x9119;
constexpr qint64 AutodeskHeaderSize = 32;
// 256 colours of three bytes each, between the header and the pixels.
constexpr qint64 AutodeskPaletteSize = 768;

// ---- Paint Shop Pro --------------------------------------------------------------------------------

constexpr char PSPSignature[] = "Paint Shop Pro Image File\n\x1a";
// The room the signature takes, though only its 27 characters are compared. The version follows at
// 32 and the first block at 36.
constexpr qint64 PSPSignatureSize = 32;
constexpr qint64 PSPFirstBlock = 36;
// The closing zero belongs to the mark, so it is compared as four bytes and not as a string.
constexpr char PSPBlockMark[4] = {'~', 'B', 'K', '\0'};
// Paint Shop Pro 5 files: their block headers carry the length of the first chunk.
constexpr int PSPVersion5 = 3;

// Blocks with other ids are stepped over by their length, so a file may hold kinds that are not
// listed here.
enum : int {
    PSPImageBlock = 0,
    PSPColorBlock = 2,
    PSPLayerStartBlock = 3,
    PSPLayerBlock = 4,
    PSPChannelBlock = 5,
    PSPCompositeImageBlock = 9,
    PSPCompositeBankBlock = 16,
    PSPCompositeAttributesBlock = 17,
    PSPJPEGBlock = 18,
};
// Channels can be unpacked from the first three. A JPEG composite has a block type of its own, and
// a channel that names JPEG compression is refused as unsupported.
enum : int { PSPCompNone = 0, PSPCompRLE = 1, PSPCompLZ77 = 2, PSPCompJPEG = 3 };
// Bitmap types of a channel: the pixels, and the transparency that goes with them.
bool IsPSPImageBitmap(int type) {
    return type == 0 || type == 5 || type == 8;
}
// A channel of such a type supplies the alpha byte and makes the assembled picture 32-bit.
bool IsPSPTransparencyBitmap(int type) {
    return type == 1 || type == 6 || type == 9;
}
// Pictures of up to 8 bits keep their palette indices or grey levels in the composite channel;
// 24-bit ones need all three colour channels.
enum : int { PSPChannelComposite = 0, PSPChannelRed = 1, PSPChannelGreen = 2, PSPChannelBlue = 3 };
// Raster layer types: "normal" of version 5 files, "raster" of later ones.
constexpr int PSP5NormalLayer = 0;
constexpr int PSPRasterLayer = 1;

// Start and End are positions in the whole file, not in the parent block, so nested blocks are
// walked by the same code. End is exclusive.
struct TPSPBlock {
    int Id = 0;
    qint64 Start = 0; // content, after the header
    qint64 End = 0;
    qint64 InitialChunk = -1; // version 5 only
};

// A block's leading chunk: from version 6 on it starts with its own length; version 5 gives the length
// in the block header.
struct TPSPChunk {
    // The first byte after the chunk's own length, where it has one. Whatever follows the chunk
    // begins at End, even if the chunk has more fields than are read.
    qint64 Fields = 0;
    qint64 End = 0;
};

// Describes one set of pixels to decode: the whole image, a composite, or a layer, which takes the
// image's values with its own sides. In the queue of ReadCompositeBank a width of 0 marks a
// picture to skip.
struct TPSPAttributes {
    int Width = 0;
    int Height = 0;
    int BitDepth = 0;
    int Compression = 0;
    bool Greyscale = false;
};

// ReadChannel leaves Data as rows without padding, top row first, and Assemble computes its
// positions from that.
struct TPSPChannel {
    int BitmapType = 0;
    int ChannelType = 0;
    std::vector<uint8_t> Data;
};

class TPSPReader {
public:
    TPSPReader(const QByteArray& data) : FBytes(data, false, "PSP") {}

    // Returns the first picture it finds: a composite from a bank, else the first raster layer.
    // Layers are not merged, so without a composite the result shows a single layer.
    QImage Read() {
        for (qint64 i = 0; i < qint64(sizeof(PSPSignature) - 1); ++i)
            if (FBytes.Size() < PSPSignatureSize || FBytes.U8(i) != uint8_t(PSPSignature[i]))
                FBytes.Fail(QStringLiteral("the data is not a Paint Shop Pro picture"));
        FMajor = FBytes.U16(PSPSignatureSize);
        // Needs FMajor, which decides how long a block header is.
        const std::vector<TPSPBlock> blocks = Blocks(PSPFirstBlock, FBytes.Size());
        const auto image = std::find_if(blocks.begin(), blocks.end(),
                                        [](const TPSPBlock& block) { return block.Id == PSPImageBlock; });
        if (image == blocks.end())
            FBytes.Fail(QStringLiteral("the image attributes are missing"));
        // Layers take depth and compression from these attributes and the canvas takes its size,
        // so they are read before any pixels, wherever the block stands in the file.
        ReadImageAttributes(*image);
        for (const TPSPBlock& block : blocks)
            if (block.Id == PSPColorBlock)
                FPalette = ReadPalette(block);
        // An empty result means that the bank holds no usable composite, and the search goes on to
        // the layers. A damaged composite raises instead, and the layers are not tried.
        for (const TPSPBlock& block : blocks)
            if (block.Id == PSPCompositeBankBlock)
                if (std::optional<QImage> composite = ReadCompositeBank(block))
                    return *composite;
        for (const TPSPBlock& block : blocks)
            if (block.Id == PSPLayerStartBlock)
                for (const TPSPBlock& layer : Blocks(block.Start, block.End))
                    if (layer.Id == PSPLayerBlock)
                        if (std::optional<QImage> picture = ReadRasterLayer(layer))
                            return *picture;
        FBytes.Fail(QStringLiteral("the file holds neither a composite image nor a raster layer"));
    }

private:
    // Lists the blocks between start and end without going into them; callers call it again for a
    // block's content. Every round moves pos on by at least the header size, so blocks of length 0
    // cannot keep the loop running.
    std::vector<TPSPBlock> Blocks(qint64 start, qint64 end) const {
        std::vector<TPSPBlock> blocks;
        const qint64 headerSize = FMajor <= PSPVersion5 ? 14 : 10;
        qint64 pos = start;
        while (pos < end) {
            if (end - pos < headerSize || std::memcmp(FBytes.Data(pos, 4), PSPBlockMark, 4) != 0)
                FBytes.Fail(QStringLiteral("a block is damaged or cut short"));
            TPSPBlock block;
            block.Id = FBytes.U16(pos + 4);
            if (FMajor <= PSPVersion5)
                block.InitialChunk = FBytes.U32(pos + 6);
            // The length is the last header field in both layouts: at offset 6 of 10 bytes, or at
            // 10 of 14, where the chunk length stands before it. It counts the content without the
            // header.
            const qint64 length = FBytes.U32(pos + headerSize - 4);
            block.Start = pos + headerSize;
            // Measured against the room left in the enclosing range, so a nested block cannot
            // reach out of its parent.
            if (length > end - block.Start)
                FBytes.Fail(QStringLiteral("a block is damaged or cut short"));
            block.End = block.Start + length;
            blocks.push_back(block);
            pos = block.End;
        }
        return blocks;
    }

    TPSPChunk Chunk(const TPSPBlock& block, qint64 at) const {
        TPSPChunk chunk;
        // The length from a version 5 header covers only the chunk at the very start of the block.
        // Any other chunk brings its own length, which includes its own 4 bytes: size 46 at
        // position 100 gives fields from 104 and an end at 146.
        if (block.InitialChunk >= 0 && at == block.Start) {
            chunk.Fields = at;
            chunk.End = at + block.InitialChunk;
        } else {
            const qint64 size = FBytes.U32(at);
            chunk.Fields = at + 4;
            chunk.End = at + size;
            // A smaller length would put the end before the fields, and what follows would be read
            // from inside the length itself.
            if (size < 4)
                FBytes.Fail(QStringLiteral("a chunk is damaged"));
        }
        if (chunk.End > block.End)
            FBytes.Fail(QStringLiteral("a chunk is damaged or cut short"));
        return chunk;
    }

    void ReadImageAttributes(const TPSPBlock& block) {
        const TPSPChunk chunk = Chunk(block, block.Start);
        const qint64 f = chunk.Fields;
        FBytes.Need(f, 38);
        FImage.Width = FBytes.I32(f);
        FImage.Height = FBytes.I32(f + 4);
        FImage.Compression = FBytes.U16(f + 17);
        FImage.BitDepth = FBytes.U16(f + 19);
        FImage.Greyscale = FBytes.U8(f + 27) != 0;
        // Tested here because ReadRasterLayer makes a canvas of this size even when the layer
        // itself is small.
        CheckSize(FBytes, FImage.Width, FImage.Height);
        CheckSizeFitsData(FBytes, FImage.Width, FImage.Height);
        CheckDepth(FImage.BitDepth);
    }

    // Sample treats every depth other than 8 and 4 as one bit a pixel, so an unknown depth has to
    // be stopped before it gets there.
    void CheckDepth(int depth) const {
        if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
            FBytes.Fail(QStringLiteral("bit depth %1 is not supported").arg(depth));
    }

    // Palette entries are blue, green, red and a spare byte.
    std::vector<QRgb> ReadPalette(const TPSPBlock& block) const {
        const TPSPChunk chunk = Chunk(block, block.Start);
        const qint64 count = FBytes.U32(chunk.Fields);
        // The entries start at the end of the chunk, not right behind the count. The limit of 256
        // also keeps the multiplication small.
        if (count > 256 || count * 4 > block.End - chunk.End)
            FBytes.Fail(QStringLiteral("the palette is damaged"));
        std::vector<QRgb> palette;
        for (qint64 i = 0; i < count; ++i) {
            const uint8_t* entry = FBytes.Data(chunk.End + 4 * i, 4);
            palette.push_back(qRgb(entry[2], entry[1], entry[0]));
        }
        return palette;
    }

    std::optional<QImage> ReadCompositeBank(const TPSPBlock& bank) const {
        const TPSPChunk info = Chunk(bank, bank.Start);
        // Attributes come before the pictures they describe, either each followed by its picture or all
        // of them first; a queue pairs them either way.
        std::deque<TPSPAttributes> pending;
        for (const TPSPBlock& block : Blocks(info.End, bank.End)) {
            if (block.Id == PSPCompositeAttributesBlock) {
                const TPSPChunk chunk = Chunk(block, block.Start);
                const qint64 f = chunk.Fields;
                FBytes.Need(f, 20);
                TPSPAttributes attributes;
                attributes.Width = FBytes.I32(f);
                attributes.Height = FBytes.I32(f + 4);
                attributes.BitDepth = FBytes.U16(f + 8);
                attributes.Compression = FBytes.U16(f + 10);
                attributes.Greyscale = FImage.Greyscale;
                // Zero marks the composite; pictures of other kinds in the bank are not decoded.
                const bool composite = FBytes.U16(f + 18) == 0;
                // A picture nested in its own attributes block is decoded at once and does not go
                // through the queue.
                for (const TPSPBlock& inner : Blocks(chunk.End, block.End))
                    if (composite && (inner.Id == PSPCompositeImageBlock || inner.Id == PSPJPEGBlock))
                        return ReadComposite(inner, attributes);
                // Other pictures get an entry of width 0, so that the later ones keep their
                // pairing. With attributes for another picture, attributes for the composite, and
                // then two picture blocks, the first block takes the empty entry and is skipped,
                // and the second is decoded.
                pending.push_back(composite ? attributes : TPSPAttributes());
            } else if (block.Id == PSPCompositeImageBlock || block.Id == PSPJPEGBlock) {
                // Without attributes neither the size nor the depth of the picture is known, so it
                // is passed over.
                if (pending.empty())
                    continue;
                const TPSPAttributes attributes = pending.front();
                pending.pop_front();
                if (attributes.Width > 0)
                    return ReadComposite(block, attributes);
            }
        }
        return std::nullopt;
    }

    QImage ReadComposite(const TPSPBlock& block, const TPSPAttributes& attributes) const {
        CheckSize(FBytes, attributes.Width, attributes.Height);
        CheckSizeFitsData(FBytes, attributes.Width, attributes.Height);
        const TPSPChunk chunk = Chunk(block, block.Start);
        if (block.Id == PSPJPEGBlock) {
            const qint64 length = FBytes.U32(chunk.Fields);
            // This proves only that the bytes lie in the file; the test after it keeps them inside
            // the block.
            const uint8_t* data = FBytes.Data(chunk.End, length);
            if (chunk.End + length > block.End)
                FBytes.Fail(QStringLiteral("the JPEG composite is cut short"));
            TJPEGImage jpeg(QByteArray(reinterpret_cast<const char*>(data), length));
            // The composite is no larger than the picture it stands for; a damaged JPEG header
            // claiming more would decode gigabytes of nothing.
            if (qint64(jpeg.Width()) * jpeg.Height() > qint64(attributes.Width) * attributes.Height)
                FBytes.Fail(QStringLiteral("the JPEG composite is larger than the picture"));
            if (jpeg.Empty() || jpeg.Decode() == TJPEGDecodeResult::Failed || jpeg.Bitmap().isNull())
                FBytes.Fail(QStringLiteral("the JPEG composite is damaged"));
            // A deep copy, so the result shares no pixels with the local JPEG object.
            return jpeg.Bitmap().copy();
        }
        CheckDepth(attributes.BitDepth);
        // The file's palette holds unless the composite brings its own. Palette and channels are
        // collected first and joined at the end, so their order within the block does not matter.
        std::vector<QRgb> palette = FPalette;
        std::vector<TPSPChannel> channels;
        for (const TPSPBlock& inner : Blocks(chunk.End, block.End)) {
            if (inner.Id == PSPColorBlock)
                palette = ReadPalette(inner);
            else if (inner.Id == PSPChannelBlock)
                channels.push_back(ReadChannel(inner, attributes));
        }
        return Assemble(attributes, palette, channels);
    }

    // Gives nothing for a layer of another type, and Read then tries the next one. A raster layer,
    // even one without pixels, gives a picture of the full image size with the layer at its place.
    std::optional<QImage> ReadRasterLayer(const TPSPBlock& layer) const {
        const TPSPChunk info = Chunk(layer, layer.Start);
        // Moves over the name to the type byte. From version 6 on the name has a 2-byte length in
        // front, so a name of 5 bytes moves f by 7.
        qint64 f = info.Fields;
        if (FMajor <= PSPVersion5)
            f += 256; // a fixed name field
        else
            f += 2 + FBytes.U16(f);
        const int type = FBytes.U8(f);
        if (type != (FMajor <= PSPVersion5 ? PSP5NormalLayer : PSPRasterLayer))
            return std::nullopt;
        // The rectangle the stored pixels cover: left, top, right, bottom (exclusive).
        const qint64 saved = f + 1 + 16;
        const qint64 left = FBytes.I32(saved);
        const qint64 top = FBytes.I32(saved + 4);
        const qint64 right = FBytes.I32(saved + 8);
        const qint64 bottom = FBytes.I32(saved + 12);
        if (info.End < saved + 16)
            FBytes.Fail(QStringLiteral("a layer is damaged"));
        TPSPAttributes attributes = FImage;
        // The corners can be any 32-bit values, so the difference is taken in 64 bits and then
        // limited. A reversed rectangle becomes 0, which means that no channels are read.
        attributes.Width = static_cast<int>(std::clamp<qint64>(right - left, 0, INT32_MAX));
        attributes.Height = static_cast<int>(std::clamp<qint64>(bottom - top, 0, INT32_MAX));
        // From version 6 on a chunk with the bitmap and channel counts follows the layer's information.
        const qint64 channelsStart = FMajor <= PSPVersion5 ? info.End : Chunk(layer, info.End).End;
        std::vector<TPSPChannel> channels;
        if (attributes.Width > 0 && attributes.Height > 0) {
            // A layer may be larger than the image, so its size is tested on its own. ReadChannel
            // then holds it against the length of the stored data.
            CheckSize(FBytes, attributes.Width, attributes.Height);
            for (const TPSPBlock& inner : Blocks(channelsStart, layer.End))
                if (inner.Id == PSPChannelBlock)
                    channels.push_back(ReadChannel(inner, attributes));
        }
        // Only a layer that matches the image exactly and has no mask can be returned directly, as
        // 24-bit. Any other is copied to a 32-bit canvas.
        const bool covers = left <= 0 && top <= 0 && right >= FImage.Width && bottom >= FImage.Height;
        const bool hasAlpha = std::any_of(channels.begin(), channels.end(), [](const TPSPChannel& channel) {
            return IsPSPTransparencyBitmap(channel.BitmapType);
        });
        if (covers && !hasAlpha && attributes.Width == FImage.Width && attributes.Height == FImage.Height)
            return Assemble(attributes, FPalette, channels);
        // The layer on a transparent canvas.
        QImage canvas = NewPicture(FBytes, TPixelFormat::pf32bit, FImage.Width, FImage.Height);
        if (attributes.Width <= 0 || attributes.Height <= 0)
            return canvas;
        QImage pixels = Assemble(attributes, FPalette, channels);
        SetPixelFormat(pixels, TPixelFormat::pf32bit);
        // Without a mask the whole area of the layer is opaque, so its alpha is set before the
        // pixels are copied next to the untouched canvas.
        if (!hasAlpha)
            for (int y = 0; y < pixels.height(); ++y) {
                PARGB32 row = ScanLine32(pixels, y);
                for (int x = 0; x < pixels.width(); ++x)
                    row[x].l = 255;
            }
        // Copies only what lies inside the image: with top -10 the copy starts at layer row 10 and
        // writes canvas row 0, and with top 5 layer row 0 goes to canvas row 5. Columns are cut
        // the same way. Pixels replace the canvas and are not blended.
        for (qint64 y = std::max<qint64>(0, -qint64(top)); y < pixels.height() && top + y < FImage.Height;
             ++y) {
            const PARGB32 from = ScanLine32(pixels, static_cast<int>(y));
            const PARGB32 to = ScanLine32(canvas, static_cast<int>(top + y));
            for (qint64 x = std::max<qint64>(0, -qint64(left)); x < pixels.width() && left + x < FImage.Width;
                 ++x)
                to[left + x] = from[x];
        }
        return canvas;
    }

    // Rounds a partly used byte up: 10 pixels at 1 bit take 2 bytes, and 5 pixels at 4 bits take
    // 3. Other depths count as one byte a pixel, so callers pass 8 for a channel of a 24-bit
    // picture.
    static qint64 RowBytes(int width, int depth) {
        return depth == 1 ? (qint64(width) + 7) / 8 : depth == 4 ? (qint64(width) + 1) / 2 : width;
    }

    // Unpacks one channel into tightly packed rows. The sizes stated in the file are tested
    // against the block, the picture and the compression before the buffer is allocated.
    TPSPChannel ReadChannel(const TPSPBlock& block, const TPSPAttributes& attributes) const {
        const TPSPChunk chunk = Chunk(block, block.Start);
        const qint64 f = chunk.Fields;
        FBytes.Need(f, 12);
        const qint64 compressed = FBytes.U32(f);
        const qint64 uncompressed = FBytes.U32(f + 4);
        TPSPChannel channel;
        channel.BitmapType = FBytes.U16(f + 8);
        channel.ChannelType = FBytes.U16(f + 10);
        if (compressed > block.End - chunk.End)
            FBytes.Fail(QStringLiteral("a channel is cut short"));
        const int depth = attributes.BitDepth == 24 ? 8 : attributes.BitDepth;
        // A transparency mask is 8 bits a pixel whatever the picture's depth.
        const int channelDepth = IsPSPTransparencyBitmap(channel.BitmapType) ? 8 : depth;
        const qint64 rowBytes = RowBytes(attributes.Width, channelDepth);
        // The stated size may exceed the rows, as it does with padding, but it may not fall short
        // of them, because Assemble reads every row in full.
        if (uncompressed < rowBytes * attributes.Height || uncompressed > MaxChannelBytes)
            FBytes.Fail(QStringLiteral("a channel has the wrong size"));
        // No code expands further than this, so a damaged size cannot ask for more memory than that.
        const qint64 maxExpansion = attributes.Compression == PSPCompNone  ? 1
                                    : attributes.Compression == PSPCompRLE ? 64
                                                                           : 1032;
        // An RLE pair of bytes gives at most 127 bytes, just under 64 for each stored one, so 1000
        // stored bytes may claim no more than 64000.
        if (uncompressed > compressed * maxExpansion)
            FBytes.Fail(QStringLiteral("a channel is cut short"));
        const uint8_t* data = FBytes.Data(chunk.End, compressed);
        channel.Data.resize(static_cast<size_t>(uncompressed));
        switch (attributes.Compression) {
        case PSPCompNone:
            if (compressed < uncompressed)
                FBytes.Fail(QStringLiteral("a channel is cut short"));
            std::memcpy(channel.Data.data(), data, channel.Data.size());
            break;
        case PSPCompRLE:
            DecodeRLE(data, compressed, channel.Data);
            break;
        case PSPCompLZ77: {
            // Passes in the room of the buffer and comes back as the number of bytes written. A
            // stream that ends early is caught by comparing the two.
            uLongf length = static_cast<uLongf>(uncompressed);
            if (uncompress(channel.Data.data(), &length, data, static_cast<uLong>(compressed)) != Z_OK ||
                length != static_cast<uLongf>(uncompressed))
                FBytes.Fail(QStringLiteral("a channel is damaged"));
            break;
        }
        default:
            FBytes.Fail(QStringLiteral("compression %1 is not supported").arg(attributes.Compression));
        }
        // Rows are padded to four bytes where the channel is long enough to hold them so.
        const qint64 padded = (rowBytes + 3) / 4 * 4;
        // With 10 bytes a row and 4 rows, 48 bytes or more mean a stride of 12, while 40 to 47
        // mean rows without padding.
        const qint64 stride = uncompressed >= padded * attributes.Height ? padded : rowBytes;
        if (stride != rowBytes) {
            // Closes the gaps in place. A row's old and new positions can overlap, hence memmove;
            // going from the top down, no row is overwritten before it has been moved.
            for (int y = 0; y < attributes.Height; ++y)
                std::memmove(channel.Data.data() + y * rowBytes, channel.Data.data() + y * stride,
                             static_cast<size_t>(rowBytes));
        }
        channel.Data.resize(static_cast<size_t>(rowBytes * attributes.Height));
        return channel;
    }

    // A count byte above 128 repeats the next byte count - 128 times; any other copies count bytes.
    void DecodeRLE(const uint8_t* data, qint64 length, std::vector<uint8_t>& out) const {
        size_t produced = 0;
        qint64 pos = 0;
        while (produced < out.size()) {
            if (pos >= length)
                FBytes.Fail(QStringLiteral("a channel is cut short"));
            int count = data[pos++];
            // 131 followed by 7 gives three sevens, and 3 copies the next three bytes. 128 still
            // copies, and 0 copies nothing but uses up its own byte, so the loop moves on.
            if (count > 128) {
                count -= 128;
                if (pos >= length)
                    FBytes.Fail(QStringLiteral("a channel is cut short"));
                const uint8_t value = data[pos++];
                for (int i = 0; i < count && produced < out.size(); ++i)
                    out[produced++] = value;
            } else {
                if (count > length - pos)
                    FBytes.Fail(QStringLiteral("a channel is cut short"));
                for (int i = 0; i < count; ++i, ++pos)
                    if (produced < out.size())
                        out[produced++] = data[pos];
            }
        }
    }

    // The leftmost pixel sits in the highest bits: at 4 bits x = 3 is the low half of byte 1, and
    // at 1 bit x = 10 is byte 1 shifted right by 5.
    static uint8_t Sample(const std::vector<uint8_t>& row, qint64 rowStart, int x, int depth) {
        if (depth == 8)
            return row[static_cast<size_t>(rowStart + x)];
        if (depth == 4) {
            const uint8_t byte = row[static_cast<size_t>(rowStart + x / 2)];
            return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
        }
        const uint8_t byte = row[static_cast<size_t>(rowStart + x / 8)];
        return (byte >> (7 - x % 8)) & 1;
    }

    QImage Assemble(const TPSPAttributes& attributes, const std::vector<QRgb>& palette,
                    const std::vector<TPSPChannel>& channels) const {
        // Gives the first match or nullptr. The pointers lead into channels, which must stay
        // unchanged while they are in use.
        auto find = [&](auto test) -> const TPSPChannel* {
            const auto found = std::find_if(channels.begin(), channels.end(), test);
            return found == channels.end() ? nullptr : &*found;
        };
        auto image = [&](int channelType) {
            return find([channelType](const TPSPChannel& channel) {
                return IsPSPImageBitmap(channel.BitmapType) && channel.ChannelType == channelType;
            });
        };
        const TPSPChannel* alpha =
            find([](const TPSPChannel& channel) { return IsPSPTransparencyBitmap(channel.BitmapType); });
        const int width = attributes.Width;
        const int height = attributes.Height;
        QImage picture =
            NewPicture(FBytes, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit, width, height);
        const TPSPChannel* red = image(PSPChannelRed);
        const TPSPChannel* green = image(PSPChannelGreen);
        const TPSPChannel* blue = image(PSPChannelBlue);
        const TPSPChannel* index = image(PSPChannelComposite);
        const int depth = attributes.BitDepth == 24 ? 8 : attributes.BitDepth;
        // Tested before the loop, which uses these pointers without looking at them again.
        if (attributes.BitDepth == 24 ? !(red && green && blue) : index == nullptr)
            FBytes.Fail(QStringLiteral("colour channels are missing"));
        const qint64 rowBytes = RowBytes(width, depth);
        for (int y = 0; y < height; ++y) {
            uchar* row = picture.scanLine(y);
            // Has to agree with the pixel format chosen above: 4 bytes with a mask, 3 without.
            const int step = alpha ? 4 : 3;
            for (int x = 0; x < width; ++x) {
                uchar* pixel = row + qint64(x) * step;
                if (attributes.BitDepth == 24) {
                    // Each channel of a 24-bit picture has one byte a pixel, so the three share
                    // this position.
                    const qint64 at = qint64(y) * width + x;
                    pixel[0] = blue->Data[static_cast<size_t>(at)];
                    pixel[1] = green->Data[static_cast<size_t>(at)];
                    pixel[2] = red->Data[static_cast<size_t>(at)];
                } else {
                    // Packed rows begin on a whole byte, so the row start comes from rowBytes and
                    // not from y * width.
                    const int value = Sample(index->Data, y * rowBytes, x, depth);
                    QRgb color;
                    // An index beyond the end of a short palette is also taken as a grey level. At
                    // 4 bits index 7 gives 7 * 255 / 15 = 119, and 15 gives 255.
                    if (value < static_cast<int>(palette.size()))
                        color = palette[static_cast<size_t>(value)];
                    else {
                        // Without a palette the indices are grey levels.
                        const int grey = value * 255 / ((1 << depth) - 1);
                        color = qRgb(grey, grey, grey);
                    }
                    pixel[0] = static_cast<uchar>(qBlue(color));
                    pixel[1] = static_cast<uchar>(qGreen(color));
                    pixel[2] = static_cast<uchar>(qRed(color));
                }
                // The mask has one byte a pixel whatever the depth of the colours, so it is not
                // read through Sample.
                if (alpha)
                    pixel[3] = alpha->Data[static_cast<size_t>(qint64(y) * width + x)];
            }
        }
        return picture;
    }

    TBytes FBytes;
    int FMajor = 0;
    TPSPAttributes FImage;
    std::vector<QRgb> FPalette;
};

} // namespace

bool TOwnReaderGraphic::LoadFromBytes(const QByteArray& bytes) {
    // An object can be loaded again: the old error is cleared first, and a failure replaces the
    // former picture with an empty one.
    FLoadError.clear();
    try {
        SetImage(Decode(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        // Caught ahead of the general case, since std::bad_alloc is a std::exception too and would
        // end up there otherwise.
        FLoadError = QStringLiteral("The picture is too large to be read");
    } catch (const std::exception& e) {
        FLoadError = ExceptionMessage(e);
    }
    SetImage(QImage());
    return false;
}

QImage TRLAGraphic::Decode(const QByteArray& data) const {
    const TBytes bytes(data, true, "RLA");
    bytes.Need(0, RLAHeaderSize);
    // Both edges belong to the picture, so left 0 and right 639 give a width of 640. The top is
    // the larger of the vertical edges, as lines are counted upwards.
    const qint64 width = qint64(bytes.I16(RLAActiveRight)) - bytes.I16(RLAActiveLeft) + 1;
    const qint64 height = qint64(bytes.I16(RLAActiveTop)) - bytes.I16(RLAActiveBottom) + 1;
    CheckSize(bytes, width, height);
    const int colors = bytes.I16(RLAColorChannels);
    const int mattes = bytes.I16(RLAMatteChannels);
    if ((colors != 1 && colors != 3) || mattes < 0)
        bytes.Fail(QStringLiteral("%1 colour channels are not supported").arg(colors));
    // Old files leave the bit fields 0: they are 8 bits.
    const int bits = bytes.I16(RLABitsPerChannel);
    const int matteBits = bytes.I16(RLAMatteBits);
    if ((bits != 0 && bits != 8) || (mattes > 0 && matteBits != 0 && matteBits != 8))
        bytes.Fail(QStringLiteral("only 8 bits a channel are supported"));
    // Only the first matte is decoded, as alpha. Further ones can stay unread, because each line
    // is found by its own offset.
    const int channels = colors + (mattes > 0 ? 1 : 0);
    // Scan line offsets follow the header, the bottom line first. A run of two bytes gives at most 128
    // pixels, which bounds the size a file of this length can hold.
    bytes.Need(RLAHeaderSize, height * 4);
    // Each channel of a line needs its 2-byte length and one pair per 128 pixels. For 640 x 480 in
    // three colours that is 480 * 3 * (2 + 2 * 5) = 17280 bytes at least.
    if (height * channels * (2 + 2 * ((width + 127) / 128)) > bytes.Size())
        bytes.Fail(QStringLiteral("the data is damaged or cut short"));
    QImage picture = NewPicture(bytes, mattes > 0 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit,
                                static_cast<int>(width), static_cast<int>(height));
    const int step = mattes > 0 ? 4 : 3;
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (qint64 i = 0; i < height; ++i) {
        qint64 at = bytes.U32(RLAHeaderSize + i * 4);
        // Offset 0 belongs to the bottom line while QImage rows start at the top, so with 480
        // lines i = 0 fills row 479.
        uchar* row = picture.scanLine(static_cast<int>(height - 1 - i));
        for (int channel = 0; channel < channels; ++channel) {
            // Each channel starts with the length of its packed data, and stepping over both leads
            // to the next channel. A wrong offset or length raises in the checked reads.
            const qint64 length = bytes.U16(at);
            DecodeRLAChannel(bytes, at + 2, length, line);
            at += 2 + length;
            for (qint64 x = 0; x < width; ++x) {
                uchar* pixel = row + x * step;
                // The channel after the colours is the matte; it exists only when the canvas has 4
                // bytes a pixel.
                if (channel == colors)
                    pixel[3] = line[static_cast<size_t>(x)];
                else if (colors == 1)
                    pixel[0] = pixel[1] = pixel[2] = line[static_cast<size_t>(x)];
                else
                    pixel[2 - channel] = line[static_cast<size_t>(x)]; // red, green, blue
            }
        }
    }
    return picture;
}

QImage TAutodeskGraphic::Decode(const QByteArray& data) const {
    const TBytes bytes(data, false, "Autodesk");
    bytes.Need(0, AutodeskHeaderSize);
    if (bytes.U16(0) != AutodeskMagic)
        bytes.Fail(QStringLiteral("the data is not an Animator picture"));
    const int width = bytes.U16(2);
    const int height = bytes.U16(4);
    CheckSize(bytes, width, height);
    if (bytes.U8(10) != 8 || bytes.U8(11) != 0)
        bytes.Fail(QStringLiteral("only uncompressed 8-bit pictures are supported"));
    const uint8_t* palette = bytes.Data(AutodeskHeaderSize, AutodeskPaletteSize);
    // Asks for all pixels at once, from offset 800 on, so the loops below can index them without
    // tests. It also proves that the file is long enough for the claimed size before the canvas is
    // made.
    const uint8_t* pixels = bytes.Data(AutodeskHeaderSize + AutodeskPaletteSize, qint64(width) * height);
    // VGA palette values run from 0 to 63.
    std::array<TRGB, 256> colors;
    for (int i = 0; i < 256; ++i) {
        // The mask drops the two upper bits so that the result fits a byte: 63 gives 255, and 32
        // gives 129.
        auto scale = [](uint8_t value) { return static_cast<uint8_t>((value & 63) * 255 / 63); };
        // The three palette bytes are taken in reverse, from the last to the first, to suit the
        // order of the 24-bit pixels.
        colors[static_cast<size_t>(i)] = {scale(palette[3 * i + 2]), scale(palette[3 * i + 1]),
                                          scale(palette[3 * i])};
    }
    QImage picture = NewPicture(bytes, TPixelFormat::pf24bit, width, height);
    const PARGBArray rows = ScanLines24(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = colors[pixels[qint64(y) * width + x]];
    return picture;
}

QImage TPSPGraphic::Decode(const QByteArray& data) const {
    // A new reader for each call, because version, attributes and palette are kept in it. It reads
    // straight from data, which outlives it here.
    TPSPReader reader(data);
    return reader.Read();
}

TGraphicClass TRLAGraphic::GraphicClass() {
    return TGraphicClass(QStringLiteral("TRLAGraphic"), [] { return std::make_unique<TRLAGraphic>(); });
}

TGraphicClass TAutodeskGraphic::GraphicClass() {
    return TGraphicClass(QStringLiteral("TAutodeskGraphic"),
                         [] { return std::make_unique<TAutodeskGraphic>(); });
}

TGraphicClass TPSPGraphic::GraphicClass() {
    return TGraphicClass(QStringLiteral("TPSPGraphic"), [] { return std::make_unique<TPSPGraphic>(); });
}

void RegisterOwnPictureFormats() {
    TPictureFormats& formats = TPictureFormats::Instance();
    const TGraphicClass gif = TGIFImage::GraphicClass();
    const TGraphicClass rla = TRLAGraphic::GraphicClass();
    const TGraphicClass autodesk = TAutodeskGraphic::GraphicClass();
    const TGraphicClass psp = TPSPGraphic::GraphicClass();
    // The extension alone selects the class, and Decode then judges the content. The pairs rla and
    // rpf, and pic and cel, share one class each, so a change to a decoder affects both
    // extensions.
    formats.RegisterFileFormat(QStringLiteral("gif"), QStringLiteral("Animated images"), gif);
    formats.RegisterFileFormat(QStringLiteral("rla"), QStringLiteral("SGI Wavefront images"), rla);
    formats.RegisterFileFormat(QStringLiteral("rpf"), QStringLiteral("SGI Wavefront images"), rla);
    formats.RegisterFileFormat(QStringLiteral("pic"), QStringLiteral("Autodesk images files"), autodesk);
    formats.RegisterFileFormat(QStringLiteral("cel"), QStringLiteral("Autodesk images files"), autodesk);
    formats.RegisterFileFormat(QStringLiteral("psp"), QStringLiteral("Paintshop Pro images"), psp);
}
