/*
 * Turns GIF bytes into a logical screen with palette-indexed frames by way of giflib, draws them
 * as Qt images and writes them out as GIF again. Loading walks the records in file order: a
 * graphics control extension waits for the next image, whose pixels are read, clipped to the
 * screen and stored as indices. Drawing looks each index up in the frame's own colour map, or in
 * the global one when it has none. An ordinary picture becomes a single frame: its colours are
 * kept when they fit one map, otherwise FreeImage reduces them and, with FDithering set, the error
 * is diffused.
 */
#include "uGIFImage.h"

#include "Zarvik.Graphics.Types.h"
#include "uBitmap.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <FreeImage.h>
#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

using namespace Zarvik;

namespace {

// All frames together; keeps a file of many frames from asking for gigabytes.
constexpr qint64 MaxTotalPixels = qint64(1) << 30;
// An LZW code of k bits (3 to 12) stands for at most 2^k pixels: no more than 4096 pixels for every
// three bits of a frame's data.
constexpr qint64 MaxLZWPixelsPerByte = 4096 * 8 / 3 + 1;
// Pixels are stored as one-byte indices, so no map can use more entries than this.
constexpr int MaxColors = 256;

// giflib's read cursor, passed to it as UserData. The bytes are borrowed and must outlive the
// decoder; LoadFromBytes also reads Position to learn how much data is left for a frame.
struct TReader {
    const QByteArray* Bytes = nullptr;
    qsizetype Position = 0;
};

// Hands out what is left instead of failing: with 10 bytes left, a request for 13 copies 10 and
// returns 10, and the next one returns 0. giflib takes a short count as a read error, which is how
// a cut file ends the load.
int ReadBytes(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<TReader*>(gif->UserData);
    const qsizetype available = reader->Bytes->size() - reader->Position;
    // Position moves by no more than this count, so it cannot pass the end and `available` cannot
    // turn negative, which the clamp relies on.
    const qsizetype count = std::clamp<qsizetype>(length, 0, available);
    if (count > 0)
        std::memcpy(buffer, reader->Bytes->constData() + reader->Position, static_cast<size_t>(count));
    reader->Position += count;
    return static_cast<int>(count);
}

// UserData is the byte array SaveToBytes returns. Returning the full length tells giflib that the
// write succeeded.
int WriteBytes(GifFileType* gif, const GifByteType* buffer, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(buffer), length);
    return length;
}

// Closes the decoder on each way out of LoadFromBytes. The error is dropped because everything
// needed has been copied out by then.
struct TDecoderCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using TDecoder = std::unique_ptr<GifFileType, TDecoderCloser>;

struct TMapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using TMap = std::unique_ptr<ColorMapObject, TMapFreer>;

// giflib gives null for a code it has no text for; the number is shown then, so the message is
// never blank.
QString GifError(int code) {
    const char* text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(code);
}

// Copies the colours, because giflib owns its maps and frees them with the decoder. A missing map
// gives an empty one, which ColorMapOf reads as "use the global map".
TGIFColorMap ToColorMap(const ColorMapObject* map) {
    TGIFColorMap result;
    if (map == nullptr || map->Colors == nullptr)
        return result;
    const int count = std::clamp(map->ColorCount, 0, MaxColors);
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return result;
}

// giflib takes maps of a power of two entries only; the padding is black.
TMap ToGifMap(const TGIFColorMap& map) {
    // Doubles from the smallest map until all entries fit: 5 colours go 2, 4, 8, which leaves
    // three black entries at the end.
    int count = 2;
    while (count < static_cast<int>(map.size()))
        count *= 2;
    std::vector<GifColorType> colors(static_cast<size_t>(count), GifColorType{0, 0, 0});
    for (size_t i = 0; i < map.size() && i < colors.size(); ++i)
        colors[i] =
            GifColorType{static_cast<GifByteType>(qRed(map[i])), static_cast<GifByteType>(qGreen(map[i])),
                         static_cast<GifByteType>(qBlue(map[i]))};
    // The new map has its own copy of the colours, so the local vector may go.
    return TMap(GifMakeMapObject(count, colors.data()));
}

// A pixel can name an entry its map does not have, since a map may be shorter than 256 entries;
// such pixels come out black. The index must not be negative.
QRgb MapColor(const TGIFColorMap& map, int index) {
    return index < static_cast<int>(map.size()) ? map[static_cast<size_t>(index)] : qRgb(0, 0, 0);
}

// Reads one extension record to its end. A graphics control block replaces `pending`, so of
// several before an image the last one counts; other kinds are passed over.
bool ReadExtension(GifFileType* gif, std::optional<TGIFGraphicControlExtension>& pending) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    GraphicsControlBlock gcb;
    // giflib puts the sub-block's length in the first byte and the data after it; a graphics
    // control block has exactly four data bytes.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4 &&
        DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
        TGIFGraphicControlExtension extension;
        extension.Disposal = gcb.DisposalMode;
        extension.Delay = gcb.DelayTime;
        extension.UserInput = gcb.UserInputFlag;
        extension.Transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
        // giflib's "none" value is not a usable index, so 0 is stored in its place; readers must
        // look at Transparent before using the index.
        extension.TransparentColorIndex = extension.Transparent ? gcb.TransparentColor : 0;
        pending = extension;
    }
    // The remaining sub-blocks have to be consumed even when unwanted, otherwise the next record
    // would be looked for in the middle of this one's data.
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Reads the pixels of the image whose descriptor was just read; rows of an interlaced one come in four
// passes.
bool ReadPixels(GifFileType* gif, TGIFFrame& frame) {
    // An image without area still has compressed data behind its descriptor. It is skipped block
    // by block so that the next record is read from the right place, and Pixels stays empty.
    if (frame.Width <= 0 || frame.Height <= 0) {
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
            return false;
        while (block != nullptr)
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                return false;
        return true;
    }
    // LoadFromBytes has checked the size against the budget and the data left before this
    // allocation. The product is taken in size_t because two large sides could overflow an int.
    frame.Pixels.assign(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height), 0);
    auto readRow = [&](int row) {
        return DGifGetLine(gif,
                           frame.Pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(frame.Width),
                           frame.Width) != GIF_ERROR;
    };
    // The file holds the rows in pass order, so each is decoded straight to its final place. With
    // 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (gif->Image.Interlace) {
        constexpr int Starts[4] = {0, 4, 2, 1};
        constexpr int Steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = Starts[pass]; row < frame.Height; row += Steps[pass])
                if (!readRow(row))
                    return false;
    } else {
        for (int row = 0; row < frame.Height; ++row)
            if (!readRow(row))
                return false;
    }
    return true;
}

// Keeps only the part of the frame on the logical screen, as the format defines; a frame beside the
// screen keeps no pixels.
void ClipToScreen(TGIFFrame& frame, int screenWidth, int screenHeight) {
    // The kept rectangle in screen coordinates. On a screen 100 wide, a frame at 90 with width 20
    // gets left 90 and right 100, so 10 columns stay. The sums below are made in 64 bits so that
    // they cannot overflow before the clamp.
    const int left = std::clamp(frame.Left, 0, screenWidth);
    const int top = std::clamp(frame.Top, 0, screenHeight);
    const int right =
        int(std::clamp<qint64>(qint64(frame.Left) + std::max(frame.Width, 0), left, screenWidth));
    const int bottom =
        int(std::clamp<qint64>(qint64(frame.Top) + std::max(frame.Height, 0), top, screenHeight));
    // The usual case, a frame wholly on the screen, keeps its pixels without a copy.
    if (left == frame.Left && top == frame.Top && right - left == frame.Width && bottom - top == frame.Height)
        return;
    if (right <= left || bottom <= top) {
        // Nothing is left to copy, and offsets into the rows would point outside them.
        frame.Left = left;
        frame.Top = top;
        frame.Width = 0;
        frame.Height = 0;
        frame.Pixels.clear();
        return;
    }
    std::vector<uint8_t> clipped;
    clipped.reserve(static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) {
        // Offsets are relative to the frame's old corner and old width, so its fields must not
        // change until this loop is done.
        const auto row = frame.Pixels.begin() + static_cast<qsizetype>(y - frame.Top) * frame.Width;
        clipped.insert(clipped.end(), row + (left - frame.Left), row + (right - frame.Left));
    }
    frame.Left = left;
    frame.Top = top;
    frame.Width = right - left;
    frame.Height = bottom - top;
    frame.Pixels = std::move(clipped);
}

// A picture as indices into Map: one byte per pixel, top row first, with no padding between rows.
struct TIndexedPixels {
    TGIFColorMap Map;
    std::vector<uint8_t> Pixels;
};

// The colours of a 24-bit picture as they are, when there are no more than 256.
bool ExactColors(const QImage& picture, TIndexedPixels& result) {
    std::unordered_map<uint32_t, uint8_t> indexOf;
    result.Pixels.resize(static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height()));
    size_t at = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* pixel = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, pixel += 3) {
            const uint32_t key = uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                // Checked before the new entry is made, so the index cast to a byte below is at
                // most 255.
                if (result.Map.size() == MaxColors)
                    return false;
                found = indexOf.emplace(key, static_cast<uint8_t>(result.Map.size())).first;
                result.Map.push_back(qRgb(pixel[2], pixel[1], pixel[0]));
            }
            result.Pixels[at++] = found->second;
        }
    }
    return true;
}

struct TDibFreer {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using TDib = std::unique_ptr<FIBITMAP, TDibFreer>;

// Reduces a 24-bit picture to at most 256 colours with Wu's quantizer, and throws when FreeImage
// fails or gives no 8-bit palette bitmap.
TIndexedPixels QuantizedColors(const QImage& picture) {
    // FreeImage's 24-bit rows are blue, green, red like ours; it keeps them bottom-up.
    TDib dib(FreeImage_ConvertFromRawBits(const_cast<BYTE*>(picture.constBits()), picture.width(),
                                          picture.height(), static_cast<int>(picture.bytesPerLine()), 24,
                                          FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
    if (!dib)
        throw Exception(QStringLiteral("The picture's colours could not be reduced for GIF"));
    TDib quantized(FreeImage_ColorQuantize(dib.get(), FIQ_WUQUANT));
    if (!quantized || FreeImage_GetBPP(quantized.get()) != 8 ||
        FreeImage_GetPalette(quantized.get()) == nullptr)
        throw Exception(QStringLiteral("The picture's colours could not be reduced for GIF"));
    TIndexedPixels result;
    const RGBQUAD* palette = FreeImage_GetPalette(quantized.get());
    // At least one entry is taken, so the map is never empty; DiffuseOntoColorMap would answer an
    // empty one with zeros.
    const int count = std::clamp(static_cast<int>(FreeImage_GetColorsUsed(quantized.get())), 1, MaxColors);
    for (int i = 0; i < count; ++i)
        result.Map.push_back(qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    const auto width = static_cast<size_t>(picture.width());
    result.Pixels.resize(width * static_cast<size_t>(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        const BYTE* row = FreeImage_GetScanLine(quantized.get(), picture.height() - 1 - y);
        std::memcpy(result.Pixels.data() + width * static_cast<size_t>(y), row, width);
    }
    return result;
}

} // namespace

// Floyd-Steinberg dithering, left to right on every row: each pixel takes the nearest map colour
// and passes its error on to neighbours not yet visited. The picture must be 24-bit in blue,
// green, red order, and the map at most 256 entries long for the indices to fit. An empty map
// gives all zeros.
std::vector<uint8_t> DiffuseOntoColorMap(const QImage& picture, const TGIFColorMap& map) {
    const int width = picture.width();
    const int height = picture.height();
    std::vector<uint8_t> result(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (map.empty() || width <= 0 || height <= 0)
        return result;
    // The error carried to the current and the next row, per channel (blue, green, red), in 16ths.
    std::vector<int> current(static_cast<size_t>(width + 2) * 3, 0);
    std::vector<int> next(current.size(), 0);
    // Remembers the answer for each colour met, because the search walks the whole map. The
    // channels are clamped to 0..255 before the call, so the packed key is unique.
    std::unordered_map<uint32_t, uint8_t> nearestOf;
    const auto nearest = [&](int r, int g, int b) {
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        if (const auto found = nearestOf.find(key); found != nearestOf.end())
            return found->second;
        int best = 0;
        int bestDistance = INT_MAX;
        for (size_t i = 0; i < map.size(); ++i) {
            const int dr = qRed(map[i]) - r, dg = qGreen(map[i]) - g, db = qBlue(map[i]) - b;
            const int distance = dr * dr + dg * dg + db * db;
            // Strictly less, so of equally near entries the first wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        return nearestOf.emplace(key, static_cast<uint8_t>(best)).first->second;
    };
    for (int y = 0; y < height; ++y) {
        const uchar* pixel = picture.constScanLine(y);
        // After the swap this buffer still holds the errors of the row just finished, which must
        // not be added again.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width; ++x, pixel += 3) {
            // Pixel x uses slot x + 1. The spare slot at each end takes what would fall outside
            // the picture, so the edges need no test: width 4 has 6 slots, and the last pixel
            // writes to slot 5.
            int* error = &current[static_cast<size_t>(x + 1) * 3];
            const int b = std::clamp(pixel[0] + error[0] / 16, 0, 255);
            const int g = std::clamp(pixel[1] + error[1] / 16, 0, 255);
            const int r = std::clamp(pixel[2] + error[2] / 16, 0, 255);
            const uint8_t index = nearest(r, g, b);
            result[static_cast<size_t>(y) * width + x] = index;
            // With 100 wanted and 90 found the error is 10: 70 goes right, 30 below left, 50 below
            // and 10 below right. That sums to 160, ten in 16ths, so nothing is lost until the
            // division when the error is used.
            const int diff[3] = {b - qBlue(map[index]), g - qGreen(map[index]), r - qRed(map[index])};
            for (int c = 0; c < 3; ++c) {
                current[static_cast<size_t>(x + 2) * 3 + c] += diff[c] * 7;
                next[static_cast<size_t>(x) * 3 + c] += diff[c] * 3;
                next[static_cast<size_t>(x + 1) * 3 + c] += diff[c] * 5;
                next[static_cast<size_t>(x + 2) * 3 + c] += diff[c];
            }
        }
        std::swap(current, next);
    }
    return result;
}

TGraphicClass TGIFImage::GraphicClass() {
    return TGraphicClass(QStringLiteral("TGIFImage"), [] { return std::make_unique<TGIFImage>(); });
}

// The reference points into the frame or into this picture, so it holds while neither is changed.
const TGIFColorMap& TGIFImage::ColorMapOf(const TGIFFrame& frame) const {
    return frame.ColorMap.empty() ? FGlobalColorMap : frame.ColorMap;
}

// Black when there is no global map or the index lies beyond it.
QRgb TGIFImage::BackgroundColor() const {
    return MapColor(FGlobalColorMap, FBackgroundColorIndex);
}

QImage TGIFImage::Bitmap() const {
    return Bitmap(FWidth, FHeight);
}

// Draws the first frame over the background colour, with the whole screen scaled to the given
// size. Gives a null image when there is nothing to draw or a side is not positive.
QImage TGIFImage::Bitmap(int width, int height) const {
    if (Empty() || width <= 0 || height <= 0)
        return QImage();
    // Each side is capped on its own, so the picture is never enlarged, but its proportions can
    // change: 500 by 500 asked of a 200 by 600 screen gives 200 by 500.
    width = std::min(width, FWidth);
    height = std::min(height, FHeight);
    QImage bitmap = NewBitmap(TPixelFormat::pf24bit, width, height);
    if (bitmap.isNull())
        return bitmap;
    const QRgb background = BackgroundColor();
    const PARGBArray rows = ScanLines24(bitmap);
    // A screen may be millions of pixels around a small frame: one row is filled, the others copied.
    for (int x = 0; x < width; ++x)
        rows[0][x] = {static_cast<uint8_t>(qBlue(background)), static_cast<uint8_t>(qGreen(background)),
                      static_cast<uint8_t>(qRed(background))};
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(rows[0][0]);
    for (int y = 1; y < height; ++y)
        std::memcpy(rows[y], rows[0], rowBytes);
    const TGIFFrame& frame = FFrames.front();
    if (frame.Empty())
        return bitmap;
    // Each pixel takes the screen's pixel at its centre; at the full size that is its own.
    const auto onScreen = [](int at, int drawn, int screen) {
        // For 3 pixels drawn from a screen of 10 this picks 1, 5 and 8. The product is 64-bit to
        // keep large sizes from overflowing.
        return int((2 * qint64(at) + 1) * screen / (2 * qint64(drawn)));
    };
    const TGIFColorMap& map = ColorMapOf(frame);
    const bool transparent = frame.Transparent();
    // -1 equals no byte value, so an opaque frame skips no pixel.
    const int transparentIndex = transparent ? frame.GraphicControlExtension->TransparentColorIndex : -1;
    const int right = std::min(frame.Left + frame.Width, FWidth);
    const int bottom = std::min(frame.Top + frame.Height, FHeight);
    // The source column of each drawn pixel is the same for all rows, so it is worked out once.
    // Source columns never decrease with x, so those inside the frame form one unbroken run, and
    // entry i belongs to drawn column firstColumn + i.
    std::vector<int> columns;
    int firstColumn = -1;
    for (int x = 0; x < width; ++x) {
        const int column = onScreen(x, width, FWidth);
        if (column < frame.Left || column >= right)
            continue;
        if (firstColumn < 0)
            firstColumn = x;
        columns.push_back(column - frame.Left);
    }
    // When reducing, a narrow frame can fall between the sampled columns; there is then nothing to
    // draw and the background stays.
    for (int y = 0; y < height && !columns.empty(); ++y) {
        const int row = onScreen(y, height, FHeight);
        if (row < frame.Top || row >= bottom)
            continue;
        const uint8_t* index = frame.Pixels.data() + static_cast<size_t>(row - frame.Top) * frame.Width;
        for (size_t i = 0; i < columns.size(); ++i) {
            const int value = index[columns[i]];
            if (value == transparentIndex)
                continue;
            const QRgb color = MapColor(map, value);
            rows[y][firstColumn + int(i)] = {static_cast<uint8_t>(qBlue(color)),
                                             static_cast<uint8_t>(qGreen(color)),
                                             static_cast<uint8_t>(qRed(color))};
        }
    }
    return bitmap;
}

// The frame by itself at its own size, without the screen, the background or other frames.
// Transparent pixels get alpha 0, the others 255. Throws for an index out of range; a frame
// without pixels gives a null image.
QImage TGIFImage::FrameImage(int index) const {
    if (index < 0 || index >= static_cast<int>(FFrames.size()))
        throw std::out_of_range("GIF frame index out of range");
    const TGIFFrame& frame = FFrames[static_cast<size_t>(index)];
    if (frame.Empty())
        return QImage();
    QImage image = NewBitmap(TPixelFormat::pf32bit, frame.Width, frame.Height);
    if (image.isNull())
        return image;
    const TGIFColorMap& map = ColorMapOf(frame);
    const int transparentIndex =
        frame.Transparent() ? frame.GraphicControlExtension->TransparentColorIndex : -1;
    const PARGB32Array rows = ScanLines32(image);
    for (int y = 0; y < frame.Height; ++y) {
        const uint8_t* value = frame.Pixels.data() + static_cast<size_t>(y) * frame.Width;
        for (int x = 0; x < frame.Width; ++x) {
            if (value[x] == transparentIndex) {
                // Colour bytes are zeroed along with alpha, so the pixel reads the same with
                // premultiplied alpha or without.
                rows[y][x] = {0, 0, 0, 0};
                continue;
            }
            const QRgb color = MapColor(map, value[x]);
            rows[y][x] = {static_cast<uint8_t>(qBlue(color)), static_cast<uint8_t>(qGreen(color)),
                          static_cast<uint8_t>(qRed(color)), 255};
        }
    }
    return image;
}

// Empties the picture but leaves FLoadError, FAnimate and FDithering alone, so the settings
// survive a new load.
void TGIFImage::Clear() {
    FWidth = 0;
    FHeight = 0;
    FGlobalColorMap.clear();
    FBackgroundColorIndex = 0;
    FFrames.clear();
}

// The old picture goes first, so a failed load leaves this one empty with the reason in
// FLoadError. Damage after at least one frame with pixels is not a failure: those frames are kept
// and the load returns true.
bool TGIFImage::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    FLoadError.clear();
    TReader reader{&bytes, 0};
    int error = 0;
    // Opening already reads the header, the screen size and the global map. `reader` is declared
    // before the decoder so that it is destroyed after it.
    TDecoder gif(DGifOpen(&reader, ReadBytes, &error));
    if (!gif) {
        // Both GIF signatures, 87a and 89a, start this way; it separates foreign data from a GIF
        // with a broken header.
        FLoadError = !bytes.startsWith("GIF8")
                         ? QStringLiteral("The data is not a GIF picture")
                         : QStringLiteral("The GIF picture is damaged: %1").arg(GifError(error));
        return false;
    }
    FGlobalColorMap = ToColorMap(gif->SColorMap);
    FBackgroundColorIndex = gif->SBackGroundColor;
    // The logical screen is the canvas and no frame grows it.
    const bool hasScreen = gif->SWidth > 0 && gif->SHeight > 0;
    if (hasScreen && !WithinPixelBudget(gif->SWidth, gif->SHeight)) {
        Clear();
        FLoadError = PixelBudgetMessage(gif->SWidth, gif->SHeight);
        return false;
    }
    // Zero means the screen is still unknown; the loop then takes it from a frame.
    int width = hasScreen ? gif->SWidth : 0;
    int height = hasScreen ? gif->SHeight : 0;
    // The control extension read last, waiting for its image. It is handed to one frame and then
    // reset, so later frames without their own do not inherit it.
    std::optional<TGIFGraphicControlExtension> pending;
    qint64 totalPixels = 0;
    QString failure;
    bool done = false;
    // A `break` inside the switch leaves the switch alone; it is the text in `failure` that ends
    // the loop.
    while (!done && failure.isEmpty()) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // A file that lacks its trailer ends here too, because reading past the last byte fails;
        // the frames before that are kept.
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            failure = GifError(gif->Error);
            break;
        }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                failure = GifError(gif->Error);
                break;
            }
            TGIFFrame frame;
            frame.Left = gif->Image.Left;
            frame.Top = gif->Image.Top;
            frame.Width = gif->Image.Width;
            frame.Height = gif->Image.Height;
            frame.ColorMap = ToColorMap(gif->Image.ColorMap);
            frame.GraphicControlExtension = pending;
            pending.reset();
            const qint64 pixels = qint64(std::max(frame.Width, 0)) * std::max(frame.Height, 0);
            // The descriptor is already consumed, so this counts what can still hold pixels. The
            // test comes before any allocation: 1000 bytes left allow 10,923,000 pixels, so a 4000
            // by 4000 frame is refused.
            const qint64 left = bytes.size() - reader.Position;
            if ((pixels > 0 && !WithinPixelBudget(frame.Width, frame.Height)) ||
                totalPixels + pixels > MaxTotalPixels || pixels > left * MaxLZWPixelsPerByte) {
                failure = QStringLiteral("a frame is larger than the picture's data can be");
                break;
            }
            // A frame cut off in the middle of its pixels is dropped whole, since it is stored
            // further down.
            if (!ReadPixels(gif.get(), frame)) {
                failure = GifError(gif->Error);
                break;
            }
            totalPixels += pixels;
            // A frame with a zero side leaves the screen unknown, and the next one is tried.
            if (width <= 0 || height <= 0) {
                // No screen given: the first frame with pixels is the screen, at its corner.
                width = std::max(frame.Width, 0);
                height = std::max(frame.Height, 0);
                frame.Left = 0;
                frame.Top = 0;
            }
            ClipToScreen(frame, width, height);
            FFrames.push_back(std::move(frame));
            break;
        }
        case EXTENSION_RECORD_TYPE:
            if (!ReadExtension(gif.get(), pending))
                failure = GifError(gif->Error);
            break;
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            break;
        }
    }
    if (width > 0 && height > 0 && !WithinPixelBudget(width, height)) {
        Clear();
        FLoadError = PixelBudgetMessage(width, height);
        return false;
    }
    // True for an empty list as well, so this covers a file without images and one whose frames
    // all lie beside the screen.
    if (std::all_of(FFrames.begin(), FFrames.end(), [](const TGIFFrame& frame) { return frame.Empty(); })) {
        Clear();
        FLoadError = failure.isEmpty() ? QStringLiteral("The GIF picture has no frames")
                                       : QStringLiteral("The GIF picture is damaged: %1").arg(failure);
        return false;
    }
    if (!failure.isEmpty())
        // Browsers show what came before a cut; so do we.
        EventLog(QStringLiteral("GIF picture read up to frame %1 only: %2").arg(FFrames.size()).arg(failure));
    // The size is set last, after every way of failing.
    FWidth = width;
    FHeight = height;
    return true;
}

// Writes the screen, then for each frame its control extension, descriptor and rows, in the order
// the format asks for. Rows go out top to bottom, never interlaced. Any failure gives an empty
// array, not a partial file.
QByteArray TGIFImage::SaveToBytes() const {
    QByteArray bytes;
    if (Empty())
        return bytes;
    int error = 0;
    // Held as a plain pointer because the result of closing decides whether the file is good; no
    // return may come between here and that call.
    GifFileType* gif = EGifOpen(&bytes, WriteBytes, &error);
    if (gif == nullptr)
        return QByteArray();
    // Extensions need the 89a header.
    EGifSetGifVersion(gif, true);
    bool written = true;
    {
        // giflib makes its own copy of the map, so ours can be freed at the end of this block.
        const TMap global = FGlobalColorMap.empty() ? nullptr : ToGifMap(FGlobalColorMap);
        written = EGifPutScreenDesc(gif, FWidth, FHeight, 8, std::clamp(FBackgroundColorIndex, 0, 255),
                                    global.get()) == GIF_OK;
    }
    // Frames without pixels have nothing to write and are left out.
    for (const TGIFFrame& frame : FFrames) {
        if (!written)
            break;
        if (frame.Empty())
            continue;
        if (frame.GraphicControlExtension) {
            const TGIFGraphicControlExtension& extension = *frame.GraphicControlExtension;
            GraphicsControlBlock gcb;
            // Values are limited to what their fields can hold. A delay of 70000 becomes 65535;
            // cut to 16 bits it would wrap to 4464.
            gcb.DisposalMode = std::clamp(extension.Disposal, 0, 7);
            gcb.UserInputFlag = extension.UserInput;
            gcb.DelayTime = std::clamp(extension.Delay, 0, 0xFFFF);
            gcb.TransparentColor = extension.Transparent ? std::clamp(extension.TransparentColorIndex, 0, 255)
                                                         : NO_TRANSPARENT_COLOR;
            GifByteType block[4];
            EGifGCBToExtension(&gcb, block);
            written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
        }
        // A frame needs some map; without a global one, black stands in.
        TMap local;
        // With a global map and no map of its own, a frame passes null, which tells readers to use
        // the global one.
        if (!frame.ColorMap.empty())
            local = ToGifMap(frame.ColorMap);
        else if (FGlobalColorMap.empty())
            local = ToGifMap(TGIFColorMap(MaxColors, qRgb(0, 0, 0)));
        // giflib drops the previous frame's local map unfreed when this one has none.
        if (!local && gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        written = written && EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, false,
                                              local.get()) == GIF_OK;
        // EGifPutLine takes a buffer it may write to, while this method is const, so each row goes
        // through a copy.
        std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
        for (int y = 0; written && y < frame.Height; ++y) {
            std::copy_n(frame.Pixels.begin() + static_cast<qsizetype>(y) * frame.Width, frame.Width,
                        row.begin());
            written = EGifPutLine(gif, row.data(), frame.Width) == GIF_OK;
        }
    }
    // Closing writes the trailer and frees the writer in every case.
    if (EGifCloseFile(gif, &error) != GIF_OK || !written)
        return QByteArray();
    return bytes;
}

// Takes another GIF picture with all its frames, or a bitmap as a single frame; for other kinds it
// returns false and changes nothing. From a GIF, FAnimate comes along, while FDithering and
// FLoadError stay as they are here.
bool TGIFImage::Assign(const TGraphic& source) {
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
        if (gif != this) {
            FWidth = gif->FWidth;
            FHeight = gif->FHeight;
            FGlobalColorMap = gif->FGlobalColorMap;
            FBackgroundColorIndex = gif->FBackgroundColorIndex;
            FFrames = gif->FFrames;
            FAnimate = gif->FAnimate;
        }
        return true;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        AssignBitmap(bitmap->Image());
        return true;
    }
    return false;
}

// Makes the bitmap a picture of one frame whose map is the global one. A null bitmap empties the
// picture. Throws when the colours cannot be reduced.
void TGIFImage::AssignBitmap(const QImage& bitmap) {
    if (bitmap.isNull()) {
        Clear();
        return;
    }
    QImage picture = bitmap;
    // Both branches leave 24-bit rows, which the colour routines below step through three bytes at
    // a time.
    if (PixelFormatOf(picture) == TPixelFormat::pfOther)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    else
        SetPixelFormat(picture, TPixelFormat::pf24bit);
    TIndexedPixels indexed;
    if (!ExactColors(picture, indexed)) {
        // The quantizer supplies the map in either case; dithering replaces just the indices. A
        // picture whose colours all fit is never dithered, as it has no error to spread.
        indexed = QuantizedColors(picture);
        if (FDithering)
            indexed.Pixels = DiffuseOntoColorMap(picture, indexed.Map);
    }
    // Cleared after the steps that can throw, so a failed reduction leaves the old picture in
    // place.
    Clear();
    FWidth = picture.width();
    FHeight = picture.height();
    FGlobalColorMap = std::move(indexed.Map);
    TGIFFrame frame;
    frame.Width = FWidth;
    frame.Height = FHeight;
    frame.Pixels = std::move(indexed.Pixels);
    FFrames.push_back(std::move(frame));
}

// Goes through the copy constructor, so it does not depend on the choice of fields made in Assign.
std::unique_ptr<TGraphic> TGIFImage::Clone() const {
    return std::make_unique<TGIFImage>(*this);
}
