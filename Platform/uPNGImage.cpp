/*
 * Decodes PNG bytes through libpng into separate colour and alpha rows, and encodes such rows
 * back. LoadFromBytes checks the signature, lets DecodePng fill a TPngDecoded, reshapes that into
 * the members and walks the raw bytes again for the chunk list. SaveToBytes gathers a TPngEncoding
 * that borrows the members' memory and hands it to EncodePng. Rows are kept at RowBitDepth, which
 * can differ from FBitDepth, with colours in blue, green, red order, while palette entries keep
 * red, green and blue as named fields. A libpng error comes back as false, with its text in
 * TPngIO.
 */
#include "uPNGImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t SignatureSize = 8;
constexpr size_t ChunkFrameSize = 12; // length, name, checksum
// Deflate packs at most 1032 bytes into one, so a header promising more pixels than that share of the
// file is damaged; we say so before allocating them.
constexpr uint64_t MaxInflateRatio = 1032;

const QByteArray IDATName = QByteArrayLiteral("IDAT");
const QByteArray IENDName = QByteArrayLiteral("IEND");

// What libpng's callbacks reach. libpng leaves its calls through longjmp, so the routines it may jump
// out of hold plain data only; the vectors they fill belong to their callers.
struct TPngIO {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    // Never passes Size, so the subtraction in PngRead cannot wrap.
    size_t Position = 0;
    QByteArray* Output = nullptr;
    char Error[256] = {};
};

// One decoded picture, independent of libpng: palette and transparency are copied in, since
// libpng's own arrays go when its structures are destroyed. Rows holds pointers into Pixels, so
// Pixels must not be resized once they are set.
struct TPngDecoded {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int BitDepth = 0;
    int ColorType = 0;
    int Interlace = 0;
    size_t RowBytes = 0;
    std::vector<uint8_t> Pixels;
    std::vector<png_bytep> Rows;
    png_color Palette[256] = {};
    int PaletteCount = 0;
    bool HasTRNS = false;
    png_byte TRNSAlpha[256] = {};
    int TRNSCount = 0;
    png_color_16 TRNSColor = {};
    png_fixed_point Gamma = 0;
};

// What EncodePng writes. The pointers and rows are borrowed, so the memory behind them must
// outlive the call. A null TRNSAlpha and TRNSColor mean no transparency chunk, and a Gamma of 0
// means no gamma chunk.
struct TPngEncoding {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int BitDepth = 0;
    int ColorType = 0;
    const png_color* Palette = nullptr;
    int PaletteCount = 0;
    const png_byte* TRNSAlpha = nullptr;
    int TRNSCount = 0;
    const png_color_16* TRNSColor = nullptr;
    png_fixed_point Gamma = 0;
    std::vector<png_bytep> Rows;
};

// libpng requires that an error handler does not return, so this jumps back to the setjmp of
// DecodePng or EncodePng. The text is copied first, cut to 255 characters, because the message may
// not outlive the jump.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* io = static_cast<TPngIO*>(png_get_error_ptr(png));
    std::snprintf(io->Error, sizeof io->Error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; without a handler libpng would print them to stderr.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
    if (length > io->Size - io->Position)
        png_error(png, "the file ends inside the picture");
    std::memcpy(data, io->Data + io->Position, length);
    io->Position += length;
}

// An exception must not travel through libpng's C frames, so a failed allocation becomes false
// here. PngWrite turns that into a libpng error only after the try block has been left.
bool AppendNoThrow(QByteArray& output, const png_bytep data, size_t length) noexcept {
    try {
        output.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        return true;
    } catch (...) {
        return false;
    }
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
    if (!AppendNoThrow(*io->Output, data, length))
        png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

// Sets one pointer for each row at RowBytes apart, as png_read_image wants them. Like
// AppendNoThrow it reports failure by its result, so that no exception crosses DecodePng while
// libpng's structures are still to be freed.
bool AllocateRows(TPngDecoded& out) noexcept {
    try {
        out.Pixels.assign(out.RowBytes * out.Height, 0);
        out.Rows.resize(out.Height);
        for (png_uint_32 y = 0; y < out.Height; ++y)
            out.Rows[y] = out.Pixels.data() + out.RowBytes * y;
        return true;
    } catch (...) {
        return false;
    }
}

// Samples per pixel. Grey and palette pictures both fall to the default of 1, a palette pixel
// being a single index.
int ChannelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The filtered rows of the header's size must come out of the file's deflate data.
bool PixelsFitData(const TPngDecoded& header, size_t fileSize) {
    // For 8-bit RGB, 10 pixels wide, this gives 24 bits, then (240 + 7) / 8 + 1 = 31 bytes a row,
    // the last one for the filter type. The limit is divided by the height rather than the row
    // multiplied by it, so a huge height cannot overflow the test.
    const uint64_t bitsPerPixel = static_cast<uint64_t>(ChannelsOf(header.ColorType)) * header.BitDepth;
    const uint64_t rowBytes = (header.Width * bitsPerPixel + 7) / 8 + 1;
    const uint64_t limit = static_cast<uint64_t>(fileSize) * MaxInflateRatio;
    return header.Height == 0 || rowBytes <= limit / header.Height;
}

// Order matters here: the header is checked before memory is taken for it, the transforms are set
// before png_read_update_info, and the row size is asked for after it. On false, `io.Error` holds
// libpng's text if its error handler ran, and `out` may be partly filled.
bool DecodePng(TPngIO& io, TPngDecoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A png_error in any later call lands here with a nonzero result. `png` and `info` are set
    // before this point and not changed until the work is done, so their values are still defined
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, PngRead);
    // The embedded profile is read from the chunk list by whoever applies it; libpng's own checks of it
    // would only cost time.
    static const png_byte iCCP[] = "iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, iCCP, 1);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.Width, &out.Height, &out.BitDepth, &out.ColorType, &out.Interlace, nullptr,
                 nullptr);
    if (!PixelsFitData(out, io.Size))
        png_error(png, "the header gives a larger picture than the file can hold");

    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (png_get_PLTE(png, info, &palette, &paletteCount) == PNG_INFO_PLTE) {
        // Clamped to the 256 entries of our array, which the copy fills.
        out.PaletteCount = std::clamp(paletteCount, 0, 256);
        std::copy_n(palette, out.PaletteCount, out.Palette);
    }
    png_bytep trnsAlpha = nullptr;
    int trnsCount = 0;
    png_color_16p trnsColor = nullptr;
    if (png_get_tRNS(png, info, &trnsAlpha, &trnsCount, &trnsColor) == PNG_INFO_tRNS) {
        out.HasTRNS = true;
        // A palette picture has one alpha for each of its first entries, while grey and RGB
        // pictures have a single colour that counts as transparent. Only the matching form is
        // taken.
        if (out.ColorType == PNG_COLOR_TYPE_PALETTE && trnsAlpha) {
            out.TRNSCount = std::clamp(trnsCount, 0, 256);
            std::copy_n(trnsAlpha, out.TRNSCount, out.TRNSAlpha);
        } else if (trnsColor) {
            out.TRNSColor = *trnsColor;
        }
    }
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma) == PNG_INFO_gAMA)
        out.Gamma = gamma;

    // Keeps the high byte of each 16-bit sample, which is why LoadFromBytes shifts the transparent
    // colour down by 8 as well.
    if (out.BitDepth == 16)
        png_set_strip_16(png);
    if (out.ColorType == PNG_COLOR_TYPE_RGB || out.ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the transforms to the row layout, so the size below is the one after them: a 16-bit
    // RGB row of 10 pixels takes 30 bytes, not 60.
    png_read_update_info(png, info);
    out.RowBytes = png_get_rowbytes(png, info);
    if (!AllocateRows(out))
        png_error(png, "out of memory");
    // Runs all passes of an interlaced picture. Reading stops after the pixels, so chunks behind
    // them are seen only by ReadChunkList.
    png_read_image(png, out.Rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The mirror of DecodePng: the header data goes out before the rows, and the same setjmp pattern
// frees the structures on an error. Output written before an error stays in `io.Output`, so the
// caller has to drop it.
bool EncodePng(TPngIO& io, TPngEncoding& in) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &io, PngWrite, PngFlush);
    png_set_IHDR(png, info, in.Width, in.Height, in.BitDepth, in.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (in.Gamma > 0)
        png_set_gAMA_fixed(png, info, in.Gamma);
    if (in.ColorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, in.Palette, in.PaletteCount);
    if (in.TRNSAlpha || in.TRNSColor)
        png_set_tRNS(png, info, in.TRNSAlpha, in.TRNSCount, in.TRNSColor);
    png_write_info(png, info);
    // Our rows hold blue first; libpng swaps them back to the file's red, green, blue while
    // writing.
    if (in.ColorType == PNG_COLOR_TYPE_RGB || in.ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    png_write_image(png, in.Rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Walks the chunks after the signature, up to "IEND", the end of the bytes or a chunk that would pass it.
std::vector<TPNGChunk> ReadChunkList(const QByteArray& bytes) {
    std::vector<TPNGChunk> chunks;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    // The bytes must be at least as long as the signature, or the subtraction in the loop would
    // wrap; LoadFromBytes checks this before it calls.
    size_t position = SignatureSize;
    while (size - position >= ChunkFrameSize) {
        const uint32_t length = BigEndian32(data + position);
        // Compared with what is left after the frame instead of adding to the position, so a huge
        // length cannot overflow. It also guarantees that the checksum and the step to the next
        // chunk stay inside the bytes.
        if (length > size - position - ChunkFrameSize)
            break;
        const uint8_t* name = data + position + 4;
        const uint8_t* chunkData = name + 4;
        TPNGChunk chunk{QByteArray(reinterpret_cast<const char*>(name), 4), QByteArray()};
        // Pixel data is listed by name alone, without its bytes or a checksum test: the entry
        // marks its place among the chunks, and libpng has already read the content.
        if (chunk.Name == IDATName) {
            chunks.push_back(std::move(chunk));
        } else {
            // The checksum covers the name and the data but not the length. A chunk that fails the
            // test is left out, and the walk goes on behind it.
            const uLong checksum = crc32(crc32(0L, name, 4), chunkData, length);
            if (checksum == BigEndian32(chunkData + length)) {
                chunk.Data =
                    QByteArray(reinterpret_cast<const char*>(chunkData), static_cast<qsizetype>(length));
                chunks.push_back(std::move(chunk));
            }
        }
        // A chunk of 13 data bytes moves the position by 25.
        position += ChunkFrameSize + length;
        if (std::memcmp(name, IENDName.constData(), 4) == 0)
            break;
    }
    return chunks;
}

// Samples are packed from the high bits down. For x = 5 at depth 2 the bit is 10, so byte 1 is
// shifted right by 8 - 2 - 2 = 4 and masked with 3. The depth must divide 8, so that no sample
// crosses a byte.
uint8_t PackedSample(const uint8_t* row, size_t x, int depth) {
    const size_t bit = x * depth;
    const int shift = 8 - depth - static_cast<int>(bit % 8);
    return static_cast<uint8_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
}

// Only sets bits, so the row must start zeroed, each sample be written once and the value fit the
// depth. For x = 5 at depth 4 the bit is 20: byte 2, shift 0.
void SetPackedSample(uint8_t* row, size_t x, int depth, uint8_t value) {
    const size_t bit = x * depth;
    const int shift = 8 - depth - static_cast<int>(bit % 8);
    row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (value << shift));
}

// Rounds up to whole bytes with no further padding: 10 pixels of 1 bit take 2 bytes.
size_t RowBytesOf(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
}

// Maps a sample to its value on a display of gamma 2.2. The argument is in hundred-thousandths, as
// in the file, and 0 stands for none and gives the identity. With 100000 the exponent is 1 / 2.2,
// so 64 becomes 136; with 45455 it is very nearly 1 and samples stay as they are.
std::array<uint8_t, 256> GammaTableOf(uint32_t gamma) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        if (gamma == 0) {
            table[i] = static_cast<uint8_t>(i);
            continue;
        }
        const double exponent = 1.0 / (gamma / 100000.0 * 2.2);
        const double value = std::nearbyint(std::pow(i / 255.0, exponent) * 255.0);
        table[i] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    return table;
}

} // namespace

TPNGImage::TPNGImage() {
    Clear();
}

// The depth the rows are really stored at: two-bit samples are widened to 4 and 16-bit ones cut to
// 8, while 1, 4 and 8 stay. Code that reads Scanline must go by this and not by FBitDepth, which
// keeps the file's value after loading.
int TPNGImage::RowBitDepth() const {
    if (FColorType == COLOR_GRAYSCALE || FColorType == COLOR_PALETTE) {
        if (FBitDepth == 2)
            return 4;
        return FBitDepth == 16 ? 8 : FBitDepth;
    }
    return 8;
}

void TPNGImage::Clear() {
    FWidth = FHeight = 0;
    FColorType = FBitDepth = 0;
    FRowBytes = 0;
    FRows.clear();
    FAlpha.clear();
    FPalette.fill(TPNGColor());
    FPaletteCount = 0;
    FHasTRNS = false;
    // Entries the transparency chunk does not cover are opaque, so the loader needs to copy only
    // those it names.
    FPaletteAlpha.fill(255);
    FTRNSCount = 0;
    FTransparentColor = TPNGColor();
    FGamma = 0;
    FGammaTable = GammaTableOf(0);
    FChunks.clear();
    FLoadError.clear();
}

void TPNGImage::CreateBlank(uint8_t colorType, uint8_t bitDepth, int width, int height) {
    // Two-bit grey is refused, since rows are never kept at that depth, and so is a palette
    // picture, as there would be no palette for it. Both checks come before Clear, so a refused
    // call leaves the old picture as it was.
    const bool validDepth =
        colorType == COLOR_GRAYSCALE
            ? bitDepth == 1 || bitDepth == 4 || bitDepth == 8
            : (colorType == COLOR_RGB || colorType == COLOR_GRAYSCALEALPHA || colorType == COLOR_RGBALPHA) &&
                  bitDepth == 8;
    if (!validDepth)
        throw std::invalid_argument("no blank PNG of this colour type and bit depth");
    if (width < 1 || height < 1)
        throw std::invalid_argument("a blank PNG needs a size of at least 1 x 1");
    Clear();
    FColorType = colorType;
    FBitDepth = bitDepth;
    const int samples = colorType == COLOR_RGB || colorType == COLOR_RGBALPHA ? 3 : 1;
    FRowBytes = RowBytesOf(width, samples * bitDepth);
    // Zeroed rows make the picture black, and the zeroed alpha below makes it fully transparent
    // where there is alpha.
    FRows.assign(FRowBytes * height, 0);
    if (colorType == COLOR_GRAYSCALEALPHA || colorType == COLOR_RGBALPHA)
        FAlpha.assign(static_cast<size_t>(width) * height, 0);
    // Set last: if an allocation above throws, width and height are still 0 and Scanline refuses
    // every row.
    FWidth = width;
    FHeight = height;
}

// Shares the const version's range check. Casting const away is allowed because this object is not
// const itself.
uint8_t* TPNGImage::Scanline(int row) {
    return const_cast<uint8_t*>(std::as_const(*this).Scanline(row));
}

// Rows follow each other from the top, FRowBytes apart and without alignment padding; alpha is not
// among them but in AlphaScanline.
const uint8_t* TPNGImage::Scanline(int row) const {
    if (row < 0 || row >= FHeight)
        throw std::out_of_range("the PNG has no such row");
    return FRows.data() + FRowBytes * row;
}

uint8_t* TPNGImage::AlphaScanline(int row) {
    return const_cast<uint8_t*>(std::as_const(*this).AlphaScanline(row));
}

const uint8_t* TPNGImage::AlphaScanline(int row) const {
    if (row < 0 || row >= FHeight)
        throw std::out_of_range("the PNG has no such row");
    // Null when the picture has no alpha channel, which callers must test for. A transparency
    // chunk does not create these rows.
    return FAlpha.empty() ? nullptr : FAlpha.data() + static_cast<size_t>(FWidth) * row;
}

// Alpha channels count as partial without a look at their values. A palette is partial only if
// some entry lies strictly between 0 and 255; a single transparent colour can only be on or off.
TPNGTransparencyMode TPNGImage::TransparencyMode() const {
    switch (FColorType) {
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA:
        return TPNGTransparencyMode::ptmPartial;
    case COLOR_PALETTE:
        if (!FHasTRNS)
            return TPNGTransparencyMode::ptmNone;
        for (int i = 0; i < FTRNSCount; ++i)
            if (FPaletteAlpha[i] != 0 && FPaletteAlpha[i] != 255)
                return TPNGTransparencyMode::ptmPartial;
        return TPNGTransparencyMode::ptmBit;
    default:
        return FHasTRNS ? TPNGTransparencyMode::ptmBit : TPNGTransparencyMode::ptmNone;
    }
}

// Gives the first chunk of that name, or null. The pointer goes into FChunks, so it ends with the
// next load, Clear or assignment.
const TPNGChunk* TPNGImage::FindChunk(const QByteArray& name) const {
    const auto found = std::find_if(FChunks.begin(), FChunks.end(),
                                    [&name](const TPNGChunk& chunk) { return chunk.Name == name; });
    return found == FChunks.end() ? nullptr : &*found;
}

// The old picture goes first, so after a failure the image is empty and FLoadError says why.
// Members are filled step by step, with the size last.
bool TPNGImage::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (static_cast<size_t>(bytes.size()) < SignatureSize || png_sig_cmp(data, 0, SignatureSize) != 0) {
        FLoadError = QStringLiteral("The data is not a PNG picture");
        return false;
    }
    try {
        TPngIO io;
        io.Data = data;
        io.Size = static_cast<size_t>(bytes.size());
        TPngDecoded decoded;
        if (!DecodePng(io, decoded)) {
            FLoadError = QStringLiteral("The PNG picture is damaged: %1").arg(QString::fromUtf8(io.Error));
            return false;
        }
        const int width = static_cast<int>(decoded.Width);
        const int height = static_cast<int>(decoded.Height);
        const size_t pixels = static_cast<size_t>(width) * height;
        // These two must be set before RowBitDepth is asked, as it works from them.
        FColorType = static_cast<uint8_t>(decoded.ColorType);
        FBitDepth = static_cast<uint8_t>(decoded.BitDepth);
        const int rowDepth = RowBitDepth();
        switch (FColorType) {
        case COLOR_GRAYSCALE:
        case COLOR_PALETTE:
            if (FBitDepth == 2) {
                // Two-bit samples are kept at four bits; a grey keeps its level (v * 5 of 15 is v of 3).
                const uint8_t scale = FColorType == COLOR_GRAYSCALE ? 5 : 1;
                FRowBytes = RowBytesOf(width, rowDepth);
                FRows.assign(FRowBytes * height, 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        SetPackedSample(FRows.data() + FRowBytes * y, x, rowDepth,
                                        PackedSample(decoded.Rows[y], x, 2) * scale);
            } else {
                // libpng's rows already have our layout here, so the buffer is moved instead of
                // copied.
                FRowBytes = decoded.RowBytes;
                FRows = std::move(decoded.Pixels);
            }
            break;
        case COLOR_RGB:
            FRowBytes = decoded.RowBytes;
            FRows = std::move(decoded.Pixels);
            break;
        case COLOR_GRAYSCALEALPHA:
        case COLOR_RGBALPHA: {
            // Splits interleaved pixels in two: an RGBA row of 2 pixels, 8 bytes, becomes 6 colour
            // bytes and 2 alpha bytes. Sixteen-bit samples are already down to one byte each.
            const int colours = FColorType == COLOR_RGBALPHA ? 3 : 1;
            FRowBytes = static_cast<size_t>(width) * colours;
            FRows.resize(FRowBytes * height);
            FAlpha.resize(pixels);
            for (int y = 0; y < height; ++y) {
                const uint8_t* source = decoded.Rows[y];
                uint8_t* colour = FRows.data() + FRowBytes * y;
                uint8_t* alpha = FAlpha.data() + static_cast<size_t>(width) * y;
                for (int x = 0; x < width; ++x) {
                    std::copy_n(source, colours, colour);
                    colour += colours;
                    source += colours;
                    *alpha++ = *source++;
                }
            }
            break;
        }
        default:
            // Clear comes before the message, because it empties FLoadError too.
            Clear();
            FLoadError = QStringLiteral("The PNG picture has an unknown colour type");
            return false;
        }
        for (int i = 0; i < decoded.PaletteCount; ++i)
            FPalette[i] = {decoded.Palette[i].red, decoded.Palette[i].green, decoded.Palette[i].blue};
        FPaletteCount = decoded.PaletteCount;
        FHasTRNS = decoded.HasTRNS;
        FTRNSCount = decoded.TRNSCount;
        std::copy_n(decoded.TRNSAlpha, decoded.TRNSCount, FPaletteAlpha.begin());
        if (FHasTRNS && FColorType != COLOR_PALETTE) {
            // At the depth of our rows, as the samples are.
            const auto atRowDepth = [this](png_uint_16 value) {
                if (FBitDepth == 16)
                    return static_cast<uint8_t>(value >> 8);
                return static_cast<uint8_t>(FBitDepth == 2 ? value * 5 : value);
            };
            const png_color_16& colour = decoded.TRNSColor;
            // A grey level is kept in the first field alone; SaveToBytes reads it back from there.
            FTransparentColor =
                FColorType == COLOR_GRAYSCALE
                    ? TPNGColor{atRowDepth(colour.gray), 0, 0}
                    : TPNGColor{atRowDepth(colour.red), atRowDepth(colour.green), atRowDepth(colour.blue)};
        }
        FGamma = decoded.Gamma > 0 ? static_cast<uint32_t>(decoded.Gamma) : 0;
        FGammaTable = GammaTableOf(FGamma);
        FChunks = ReadChunkList(bytes);
        FWidth = width;
        FHeight = height;
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        FLoadError = QStringLiteral("Not enough memory for the PNG picture");
        return false;
    }
}

// Writes at the depth of the rows, so a picture loaded with 16 bits is saved with 8 and one with 2
// bits with 4. Gamma, palette and transparency go along, while the list in FChunks is not written.
// An empty picture or a failed encoding gives empty bytes.
QByteArray TPNGImage::SaveToBytes() const {
    QByteArray result;
    if (Empty())
        return result;
    TPngEncoding out;
    out.Width = static_cast<png_uint_32>(FWidth);
    out.Height = static_cast<png_uint_32>(FHeight);
    out.BitDepth = RowBitDepth();
    out.ColorType = FColorType;
    out.Gamma = static_cast<png_fixed_point>(FGamma);
    // The palette, the transparent colour and the interleaved rows are locals here because `out`
    // only points to them until EncodePng returns.
    png_color palette[256];
    for (int i = 0; i < FPaletteCount; ++i)
        palette[i] = {FPalette[i].Red, FPalette[i].Green, FPalette[i].Blue};
    out.Palette = palette;
    out.PaletteCount = FPaletteCount;
    png_color_16 transparentColour{};
    // The count is tested because a transparency chunk without entries has nothing to say for a
    // palette.
    if (FHasTRNS && FColorType == COLOR_PALETTE && FTRNSCount > 0) {
        out.TRNSAlpha = FPaletteAlpha.data();
        out.TRNSCount = FTRNSCount;
    } else if (FHasTRNS && (FColorType == COLOR_GRAYSCALE || FColorType == COLOR_RGB)) {
        // The level goes into both the grey and the red field; libpng uses the one that fits the
        // colour type.
        transparentColour.gray = FTransparentColor.Red;
        transparentColour.red = FTransparentColor.Red;
        transparentColour.green = FTransparentColor.Green;
        transparentColour.blue = FTransparentColor.Blue;
        out.TRNSColor = &transparentColour;
    }

    // libpng takes colour and alpha interleaved.
    std::vector<uint8_t> interleaved;
    if (!FAlpha.empty()) {
        const int colours = FColorType == COLOR_RGBALPHA ? 3 : 1;
        // Sized once before any row pointer is taken, since growing it later would leave the
        // pointers dangling.
        interleaved.resize(static_cast<size_t>(FWidth) * FHeight * (colours + 1));
        uint8_t* target = interleaved.data();
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* colour = Scanline(y);
            const uint8_t* alpha = AlphaScanline(y);
            for (int x = 0; x < FWidth; ++x) {
                target = std::copy_n(colour, colours, target);
                colour += colours;
                *target++ = alpha[x];
            }
        }
        const size_t stride = static_cast<size_t>(FWidth) * (colours + 1);
        for (int y = 0; y < FHeight; ++y)
            out.Rows.push_back(interleaved.data() + stride * y);
    } else {
        // libpng's row array is not const, but writing only reads the rows: each is copied into
        // libpng's own buffer before the colours are swapped.
        for (int y = 0; y < FHeight; ++y)
            out.Rows.push_back(const_cast<uint8_t*>(Scanline(y)));
    }

    TPngIO io;
    io.Output = &result;
    // A failed encoding may have appended part of a file, which must not reach the caller.
    if (!EncodePng(io, out))
        result.clear();
    return result;
}

// Takes only another TPNGImage; for any other graphic it returns false and changes nothing.
// Assigning the image to itself counts as done.
bool TPNGImage::Assign(const TGraphic& source) {
    const auto* png = dynamic_cast<const TPNGImage*>(&source);
    if (!png)
        return false;
    if (png != this)
        *this = *png;
    return true;
}

std::unique_ptr<TGraphic> TPNGImage::Clone() const {
    return std::make_unique<TPNGImage>(*this);
}
