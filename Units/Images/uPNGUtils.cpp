/*
 * Converts between PNG images and QImage bitmaps of 24 or 32 bits, and applies an embedded ICC
 * profile to the PNG's own pixels. AssignPNG picks a loader by colour type; each loader creates
 * the bitmap anew and fills it row by row, blue byte first. The profile step works on the
 * TPNGImage, so it affects a bitmap only when it runs before the loading. The reverse path builds
 * an RGB with alpha PNG from a 32-bit bitmap, and the background path loads first and then
 * flattens the result onto a colour.
 */
#include "uPNGUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uBitmapUtils.h"
#include "uExceptions.h"
#include "uICCProfiles.h"
#include "uLogger.h"
#include "uPixelFormat.h"

#include <zlib.h>

#include <array>

using namespace Zarvik;

namespace {

const QByteArray ICCPChunkName = QByteArrayLiteral("iCCP");
// No real profile comes near this; a stream that inflates further is damaged or hostile.
constexpr qsizetype MaxProfileSize = 16 * 1024 * 1024;

// False for a damaged or truncated stream and for one that inflates beyond MaxProfileSize.
bool InflateProfile(const char* data, qsizetype size, QByteArray& profile) {
    // The zeroed structure matters: null allocator fields make zlib use its own memory functions,
    // and inflateInit reads them.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    // The cast only satisfies zlib's non-const field; inflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    std::array<char, 16384> buffer;
    int result = Z_OK;
    // Each round empties one buffer into the profile. Cut input cannot loop forever: once inflate
    // can make no progress it returns Z_BUF_ERROR, which ends the loop and gives false.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(buffer.size() - stream.avail_out);
        // Tested before the append, so the profile never grows past the limit. The break still
        // reaches inflateEnd, which frees zlib's state.
        if (profile.size() + produced > MaxProfileSize) {
            result = Z_DATA_ERROR;
            break;
        }
        profile.append(buffer.data(), produced);
    }
    inflateEnd(&stream);
    // Z_STREAM_END comes only after the whole stream is read and its checksum matches.
    return result == Z_STREAM_END;
}

// Reads one packed sample without scaling it; the leftmost pixel sits in the highest bits. At
// depth 4, x = 3 takes the low half of byte 1; at depth 1, x = 10 takes bit 5 of byte 1. Other
// depths read one byte per pixel.
uint8_t Sample(const uint8_t* row, int x, int depth) {
    switch (depth) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
        return row[x];
    }
}

} // namespace

void ExtractPngIccProfile(TPNGImage& png, const QString& displayProfileName) {
    // Grey and palette pictures keep their values even when they carry a profile.
    if (png.ColorType() != COLOR_RGB && png.ColorType() != COLOR_RGBALPHA)
        return;
    const TPNGChunk* chunk = png.FindChunk(ICCPChunkName);
    if (!chunk)
        return;
    // The profile's name ends with a zero byte, and compression method 0 follows it.
    const QByteArray& data = chunk->Data;
    qsizetype start = -1;
    // For a name of four letters the zeros are at 4 and 5, so the stream starts at 6. The bound
    // keeps i + 1 inside the data, and a chunk of under two bytes leaves start at -1.
    for (qsizetype i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0) {
            start = i + 2;
            break;
        }
    if (start < 0)
        return;
    // A failed conversion is logged and goes no further, so a bad profile does not stop the caller
    // from using the picture.
    try {
        QByteArray profile;
        if (!InflateProfile(data.constData() + start, data.size() - start, profile)) {
            EventLog(QStringLiteral("The colour profile of a PNG picture is damaged"));
            return;
        }
        ConvertPngToDisplayProfile(png, profile, displayProfileName);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void AssignPNG(QImage& bitmap, const TPNGImage& png) {
    switch (png.ColorType()) {
    case COLOR_GRAYSCALE:
        LoadPNGImageGray(png, bitmap);
        break;
    case COLOR_RGB:
        LoadPNGImageRGB(png, bitmap);
        break;
    case COLOR_PALETTE:
        LoadPNGImagePalette(png, bitmap);
        break;
    case COLOR_GRAYSCALEALPHA:
        LoadPNGImageGrayAlpha(png, bitmap);
        break;
    case COLOR_RGBALPHA:
        LoadPNGImage32bit(png, bitmap);
        break;
    default:
        // Only an empty PNG has no colour type of these.
        bitmap = QImage();
        break;
    }
}

void LoadPNGImageGray(const TPNGImage& png, QImage& bitmap) {
    bitmap = NewBitmap(TPixelFormat::pf24bit, png.Width(), png.Height());
    const int depth = png.RowBitDepth();
    // Stretches samples to the full 0..255 range: 1 * 255 = 255 and 15 * 17 = 255, so a 4-bit 9
    // becomes 153.
    const int factor = depth == 1 ? 255 : depth == 4 ? 17 : 1;
    const PARGBArray rows = ScanLines24(bitmap);
    for (int y = 0; y < png.Height(); ++y) {
        const uint8_t* source = png.Scanline(y);
        for (int x = 0; x < png.Width(); ++x) {
            const auto grey = static_cast<uint8_t>(Sample(source, x, depth) * factor);
            rows[y][x] = {grey, grey, grey};
        }
    }
}

void LoadPNGImageRGB(const TPNGImage& png, QImage& bitmap) {
    bitmap = NewBitmap(TPixelFormat::pf24bit, png.Width(), png.Height());
    const PARGBArray rows = ScanLines24(bitmap);
    for (int y = 0; y < png.Height(); ++y) {
        const uint8_t* source = png.Scanline(y);
        for (int x = 0; x < png.Width(); ++x, source += 3)
            rows[y][x] = {source[0], source[1], source[2]};
    }
}

void LoadPNGImagePalette(const TPNGImage& png, QImage& bitmap) {
    const bool withAlpha = png.HasTRNS();
    bitmap = NewBitmap(withAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit, png.Width(), png.Height());
    const int depth = png.RowBitDepth();
    const auto& gamma = png.GammaTable();
    const auto& palette = png.Palette();
    const auto& alphas = png.PaletteAlpha();
    // Only the array matching the bitmap's format is filled; the other stays empty and must not be
    // indexed.
    const PARGBArray rows24 = withAlpha ? PARGBArray() : ScanLines24(bitmap);
    const PARGB32Array rows32 = withAlpha ? ScanLines32(bitmap) : PARGB32Array();
    for (int y = 0; y < png.Height(); ++y) {
        const uint8_t* source = png.Scanline(y);
        for (int x = 0; x < png.Width(); ++x) {
            const uint8_t index = Sample(source, x, depth);
            // Damaged pixels may hold an index past the palette; they get the default colour
            // instead of reading beyond the entries.
            const TPNGColor colour = index < png.PaletteCount() ? palette[index] : TPNGColor();
            // The gamma table is applied here, to colours but not to alpha; the other loaders copy
            // their samples without it.
            const uint8_t b = gamma[colour.Blue], g = gamma[colour.Green], r = gamma[colour.Red];
            if (withAlpha)
                rows32[y][x] = {b, g, r, alphas[index]};
            else
                rows24[y][x] = {b, g, r};
        }
    }
}

void LoadPNGImageGrayAlpha(const TPNGImage& png, QImage& bitmap) {
    bitmap = NewBitmap(TPixelFormat::pf32bit, png.Width(), png.Height());
    const PARGB32Array rows = ScanLines32(bitmap);
    for (int y = 0; y < png.Height(); ++y) {
        const uint8_t* source = png.Scanline(y);
        const uint8_t* alpha = png.AlphaScanline(y);
        for (int x = 0; x < png.Width(); ++x)
            rows[y][x] = {source[x], source[x], source[x], alpha[x]};
    }
}

// Fully transparent pixels lose their hidden colour: 10, 20, 30 with alpha 0 becomes all zero,
// while alpha 1 keeps the three values. LoadPNGImageGrayAlpha keeps the grey in that case.
void LoadPNGImage32bit(const TPNGImage& png, QImage& bitmap) {
    bitmap = NewBitmap(TPixelFormat::pf32bit, png.Width(), png.Height());
    const PARGB32Array rows = ScanLines32(bitmap);
    for (int y = 0; y < png.Height(); ++y) {
        const uint8_t* source = png.Scanline(y);
        const uint8_t* alpha = png.AlphaScanline(y);
        for (int x = 0; x < png.Width(); ++x, source += 3)
            rows[y][x] =
                alpha[x] == 0 ? TRGB32{0, 0, 0, 0} : TRGB32{source[0], source[1], source[2], alpha[x]};
    }
}

void AssignBitmapToPNG32(TPNGImage& png, const QImage& bitmap) {
    if (bitmap.isNull()) {
        png.Clear();
        return;
    }
    // The rows are read below as four-byte TRGB32 pixels, so another format would be misread.
    // Throwing before CreateBlank leaves the PNG as it was.
    if (PixelFormatOf(bitmap) != TPixelFormat::pf32bit)
        throw Exception(QStringLiteral("A PNG with alpha is made from 32-bit pictures only"));
    png.CreateBlank(COLOR_RGBALPHA, 8, bitmap.width(), bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto* source = reinterpret_cast<const TRGB32*>(bitmap.constScanLine(y));
        // Colour and alpha lie in separate rows of the PNG, so colour advances three bytes per
        // pixel while alpha is indexed by x.
        uint8_t* colour = png.Scanline(y);
        uint8_t* alpha = png.AlphaScanline(y);
        for (int x = 0; x < bitmap.width(); ++x, colour += 3) {
            colour[0] = source[x].b;
            colour[1] = source[x].g;
            colour[2] = source[x].r;
            alpha[x] = source[x].l;
        }
    }
}

void LoadPNGImageWithBackground(const TPNGImage& png, QImage& bitmap, TColor color) {
    // For RGB with alpha this gives what composing straight from the PNG's rows gives: a pixel made all
    // zero by the conversion has alpha 0 and so shows the colour alone.
    QImage converted;
    AssignPNG(converted, png);
    // An empty PNG gives a null bitmap, not one filled with the colour.
    if (converted.isNull()) {
        bitmap = QImage();
        return;
    }
    Bitmap32To24OnColor(converted, bitmap, color);
}
