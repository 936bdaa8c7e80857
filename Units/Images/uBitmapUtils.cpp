/*
 * Works on the pixels of 24-bit and 32-bit QImages: scales them to fit a box, lays one on another
 * with or without blending, fills, turns, counts and decorates them, and writes text into them.
 * The copying and blending routines take row pointers from both pictures and let Place decide how
 * much fits; the rectangle fills clip with ClipRect, which accepts negative corners. Text and
 * rounded panels are first painted with QPainter on a white scratch mask, which is then read pixel
 * by pixel to decide what changes in the real picture. Several routines convert the caller's own
 * pictures in place, sources included, so an argument can come back in another pixel format.
 */
#include "uBitmapUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uExceptions.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Zarvik;

namespace {

// Channels run r, g, b here, while pixels are written b, g, r; that is why the fills name the
// channels one by one.
struct TRGBBytes {
    uint8_t r, g, b;
};

TRGBBytes RGBOf(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
}

// The weights add up to 256, so a grey keeps its value, and 255 comes out for pure white alone:
// lowering just blue to 254 gives 65252 >> 8 = 254. Pure red gives 19635 >> 8 = 76.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
}

// Mixing with strength s: s = 255 gives the colour.
uint8_t Mix(uint8_t channel, uint8_t color, int strength) {
    // Adding 127 rounds to the nearest value. Channel 200, colour 50 and strength 100 give (31000
    // + 5000 + 127) / 255 = 141; strength 0 returns the channel unchanged. Strength must lie in
    // 0..255, or the result no longer fits a byte.
    return static_cast<uint8_t>(((255 - strength) * channel + strength * color + 127) / 255);
}

// A negative offset reaches rows or columns before the picture's start: the caller's error, reported
// before anything is written.
[[noreturn]] void ThrowNegativeOffset() {
    throw Exception(QStringLiteral("Scan line index out of range"));
}

// A block placed at (x, y) into a picture of destWidth x destHeight, clipped at the right and bottom
// only, as the placing routines do. Empty when nothing is drawn.
struct TPlacement {
    int Columns = 0;
    int Rows = 0;
    bool Empty() const { return Columns <= 0 || Rows <= 0; }
};

// Subtracting in 64 bits keeps a far negative x or y from overflowing. A block 100 wide at x = 250
// in a picture 300 wide gets 50 columns; at x = 400 it gets -100, which counts as empty.
TPlacement Place(int width, int height, int x, int y, int destWidth, int destHeight) {
    TPlacement result;
    if (destWidth <= 0 || destHeight <= 0)
        return result;
    result.Columns = static_cast<int>(std::min<int64_t>(width, int64_t(destWidth) - x));
    result.Rows = static_cast<int>(std::min<int64_t>(height, int64_t(destHeight) - y));
    // The offset is checked after the sizes, so a block that misses the picture at the right or
    // bottom is skipped quietly even if its other offset is negative. A block wholly to the left
    // of the picture still throws, as its columns are not clipped on that side.
    if (!result.Empty() && (x < 0 || y < 0))
        ThrowNegativeOffset();
    return result;
}

// A rectangle clipped to the picture on all four sides.
struct TSpan {
    int Left, Top, Right, Bottom; // right and bottom exclusive
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// The sums are 64-bit so that x + width cannot wrap. With x = -10 and width = 30 the span is
// 0..20; a width of zero or less gives an empty span.
TSpan ClipRect(int x, int y, int width, int height, const QImage& bitmap) {
    return {static_cast<int>(std::max<int64_t>(x, 0)), static_cast<int>(std::max<int64_t>(y, 0)),
            static_cast<int>(std::min<int64_t>(int64_t(x) + width, bitmap.width())),
            static_cast<int>(std::min<int64_t>(int64_t(y) + height, bitmap.height()))};
}

// A rectangle's edges, right and bottom exclusive, without the int overflow of QRect::width() at the
// extremes.
struct TEdges {
    int64_t Left, Top, Right, Bottom;
};

// QRect's right() and bottom() name the last column and row inside, hence the added 1: QRect(10,
// 20, 30, 40) has right() 39 and gives Right 40.
TEdges EdgesOf(const QRect& rect) {
    return {rect.left(), rect.top(), int64_t(rect.right()) + 1, int64_t(rect.bottom()) + 1};
}

// Leaves pixels of 4 or 3 bytes, so that the copying and turning code has just TRGB32 and TRGB to
// choose between.
void Force24Unless32(QImage& bitmap) {
    if (PixelFormatOf(bitmap) != TPixelFormat::pf32bit)
        SetPixelFormat(bitmap, TPixelFormat::pf24bit);
}

// Where a turn or flip reads destination pixel (x, y) of a source of width x height.
struct TTurnMap {
    TTurn Turn;
    int Width, Height;
    // Width and Height are the source's. For a clockwise turn of a picture 3 wide and 2 high,
    // destination (0, 0) reads source (0, 1), the lower left corner, and destination (1, 0) reads
    // (0, 0).
    std::pair<int, int> SourceOf(int x, int y) const {
        switch (Turn) {
        case TTurn::Clockwise90:
            return {y, Height - 1 - x};
        case TTurn::Half180:
            return {Width - 1 - x, Height - 1 - y};
        case TTurn::CounterClockwise270:
            return {Width - 1 - y, x};
        case TTurn::MirrorLeftRight:
            return {Width - 1 - x, y};
        case TTurn::MirrorTopBottom:
            return {x, Height - 1 - y};
        }
        // A value that matches no case copies the picture unturned.
        return {x, y};
    }
    bool Quarter() const { return Turn == TTurn::Clockwise90 || Turn == TTurn::CounterClockwise270; }
};

// Copies the destination rectangle [x0, x1] x [y0, y1] in 64 x 64 tiles, so that a quarter turn reads
// the source's rows from the cache.
template <typename TPixel>
void TurnRect(const uchar* from, qsizetype fromStride, uchar* to, qsizetype toStride, const TTurnMap& map,
              int x0, int x1, int y0, int y1) {
    constexpr int tile = 64;
    for (int ty = y0; ty <= y1; ty += tile)
        for (int tx = x0; tx <= x1; tx += tile) {
            // Tiles at the right and bottom are cut short to stay inside the rectangle, whose ends
            // are inclusive.
            const int yEnd = std::min(ty + tile - 1, y1), xEnd = std::min(tx + tile - 1, x1);
            for (int y = ty; y <= yEnd; ++y) {
                TPixel* out = reinterpret_cast<TPixel*>(to + toStride * y);
                const auto [sx0, sy0] = map.SourceOf(tx, y);
                // This neighbour may lie just outside the source; only its coordinates are used,
                // and its pixel is not read.
                const auto [sx1, sy1] = map.SourceOf(tx + 1, y);
                // Along a destination row the source point moves by a fixed step.
                const qsizetype step =
                    qsizetype(sy1 - sy0) * fromStride + qsizetype(sx1 - sx0) * qsizetype(sizeof(TPixel));
                // Clockwise, the step is minus one source row, so a destination row climbs a
                // source column from below. Mirroring left to right steps back by one pixel,
                // mirroring top to bottom steps forward by one.
                const uchar* in = from + fromStride * sy0 + qsizetype(sx0) * qsizetype(sizeof(TPixel));
                for (int x = tx; x <= xEnd; ++x, in += step)
                    out[x] = *reinterpret_cast<const TPixel*>(in);
            }
        }
}

// Cuts the turn into bands and asks rowDone after each whether to stop. Bands count destination
// rows when byDestinationRows is set; otherwise they count source rows, and the switch finds the
// part of the destination where those rows land. Run to the end, the bands cover every destination
// pixel once; after a stop the rest stays unwritten.
template <typename TPixel>
void TurnBands(QImage& source, QImage& dest, const TTurnMap& map, bool byDestinationRows,
               const std::function<bool(int)>& rowDone) {
    const uchar* from = source.constBits();
    uchar* to = dest.bits();
    const qsizetype fromStride = source.bytesPerLine(), toStride = dest.bytesPerLine();
    const int height = map.Height;
    const int destWidth = dest.width(), destHeight = dest.height();
    const int rows = byDestinationRows ? destHeight : height;
    // Bands end at rows that are multiples of 50, where the caller may stop: row 0, 1..50, 51..100, ...
    for (int first = 0; first < rows;) {
        // With 120 rows the bands are 0, 1..50, 51..100 and 101..119, so the last value rowDone
        // receives is 119 and need not be a multiple of 50.
        const int last = first == 0 ? 0 : std::min(first + 49, rows - 1);
        if (byDestinationRows)
            TurnRect<TPixel>(from, fromStride, to, toStride, map, 0, destWidth - 1, first, last);
        else
            switch (map.Turn) {
            // Source row r becomes destination column height - 1 - r. In a source 100 high, rows
            // 1..50 fill columns 49..98, which is why first and last change places.
            case TTurn::Clockwise90:
                TurnRect<TPixel>(from, fromStride, to, toStride, map, height - 1 - last, height - 1 - first,
                                 0, destHeight - 1);
                break;
            // Here the source row number is the destination column number, so the band's limits
            // carry over unchanged.
            case TTurn::CounterClockwise270:
                TurnRect<TPixel>(from, fromStride, to, toStride, map, first, last, 0, destHeight - 1);
                break;
            // Both cases put source row r into destination row height - 1 - r, so the destination
            // fills from the bottom up.
            case TTurn::Half180:
            case TTurn::MirrorTopBottom:
                TurnRect<TPixel>(from, fromStride, to, toStride, map, 0, destWidth - 1, height - 1 - last,
                                 height - 1 - first);
                break;
            case TTurn::MirrorLeftRight:
                TurnRect<TPixel>(from, fromStride, to, toStride, map, 0, destWidth - 1, first, last);
                break;
            }
        // rowDone may be empty, and the turn then runs through without asking.
        if (rowDone && rowDone(last))
            return;
        first = last + 1;
    }
}

// The shadow's alpha, row by row; its 3 x 3 corners frame the picture.
constexpr uint8_t ShadowTable[7][7] = {
    {8, 14, 22, 26, 22, 14, 8}, {14, 0, 0, 0, 52, 28, 14},    {22, 0, 0, 0, 94, 52, 22},
    {26, 0, 0, 0, 124, 66, 26}, {22, 52, 94, 94, 94, 52, 22}, {14, 28, 52, 66, 52, 28, 14},
    {8, 14, 22, 26, 22, 14, 8},
};

// Takes column before row, although the rows are indexed row first. It replaces the pixel with
// black of the given alpha and blends nothing.
void SetShadow(const PARGB32Array& rows, int x, int y, uint8_t alpha) {
    rows[y][x] = {0, 0, 0, alpha};
}

} // namespace

// Sizing

void ProportionalSizeA(int maxWidth, int maxHeight, int& width, int& height) {
    // Guards the divisions by maxWidth, width and height below. A maxHeight of 0 needs no guard:
    // positive sizes then take the else branch and come out as 0 x 0.
    if (width == 0 || height == 0 || maxWidth == 0) {
        width = 0;
        height = 0;
        return;
    }
    // In doubles, as the sizes were always computed: a thumbnail's size must not move by a pixel.
    if (double(maxHeight) / maxWidth > double(height) / width) {
        // The box is taller in shape than the picture, so width is the limit: 400 x 200 in a 100 x
        // 100 box compares 1 > 0.5 and becomes 100 x 50. Height has to be computed first, because
        // it needs the old width.
        height = RoundToInt(height * (double(maxWidth) / width));
        width = maxWidth;
    } else {
        // Height is the limit here: 200 x 400 in a 100 x 100 box becomes 50 x 100. This function
        // also enlarges a picture smaller than the box; ProportionalSize is the variant that does
        // not.
        width = RoundToInt(width * (double(maxHeight) / height));
        height = maxHeight;
    }
}

// A picture that just touches the box goes on to ProportionalSizeA but keeps its size: 100 x 50 in
// 100 x 100 is scaled by exactly 1.
void ProportionalSize(int maxWidth, int maxHeight, int& width, int& height) {
    if (width < maxWidth && height < maxHeight)
        return;
    ProportionalSizeA(maxWidth, maxHeight, width, height);
}

// Replaces the picture by a reduced copy when either side exceeds its limit. A picture that
// already fits is left untouched, pixel format included.
void KeepProportions(QImage& bitmap, int maxWidth, int maxHeight) {
    if (!(maxWidth < bitmap.width() || maxHeight < bitmap.height()))
        return;
    int width = bitmap.width();
    int height = bitmap.height();
    ProportionalSize(maxWidth, maxHeight, width, height);
    // DoResize preserves alpha only if both pictures are 32-bit, so the destination is created in
    // the matching format beforehand.
    const TPixelFormat format =
        PixelFormatOf(bitmap) == TPixelFormat::pf32bit ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
    QImage resized = NewBitmap(format, width, height);
    DoResize(width, height, bitmap, resized);
    bitmap = resized;
}

// Turns the caller's picture into a square of the given size with the picture opaque in the middle
// and white of alpha 0 around it. Larger pictures are reduced first, smaller ones are not
// enlarged.
void CenterBitmap24To32(QImage& bitmap, int size) {
    QImage centered = NewBitmap(TPixelFormat::pf32bit, size, size);
    FillTransparentColor(centered, clWhite, 0);
    if (bitmap.width() > size || bitmap.height() > size)
        KeepProportions(bitmap, size, size);
    SetPixelFormat(bitmap,
                   TPixelFormat::pf24bit); // the copy reads 24-bit rows; a 32-bit picture would not do

    // By now neither side exceeds size, so the offsets cannot be negative and Place will not
    // throw. Size 100 with a 60 x 41 picture gives 50 - 30 = 20 and 50 - 20 = 30.
    DrawImage24To32(centered, bitmap, size / 2 - bitmap.width() / 2, size / 2 - bitmap.height() / 2, 255);
    bitmap = centered;
}

QRect GetBitmapRect(const QImage& bitmap) {
    return QRect(0, 0, bitmap.width(), bitmap.height());
}

// Copying and placing

void AssignBitmap(QImage& dest, QImage& source) {
    // A null source leaves dest as it was; it does not clear it.
    if (source.isNull())
        return;
    // With one picture in both roles there is nothing to copy, and only the format conversion
    // remains.
    if (&dest == &source) {
        Force24Unless32(dest);
        return;
    }
    Force24Unless32(source);
    const TPixelFormat format = PixelFormatOf(source);
    SetFormatAndSize(dest, format, source.width(), source.height());
    // Counts the pixels without the row padding: QImage aligns rows to 4 bytes, so five 24-bit
    // pixels take 15 bytes of a 16-byte row. Copying row by row lets the two strides differ.
    const int bytes = source.width() * (format == TPixelFormat::pf32bit ? 4 : 3);
    const uchar* from = source.constBits();
    uchar* to = dest.bits();
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(to + dest.bytesPerLine() * y, from + source.bytesPerLine() * y,
                    static_cast<size_t>(bytes));
}

// Takes the source first, the reverse of DrawImage24To24, and converts both pictures, so a 32-bit
// dest loses its alpha.
void DrawImage24At(QImage& source, QImage& dest, int x, int y) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    DrawImage24To24(dest, source, x, y);
}

// Expects both pictures to be 24-bit already, as nothing is converted here. memmove rather than
// memcpy, because a row may overlap itself when source and dest are the same picture.
void DrawImage24To24(QImage& dest, QImage& source, int x, int y) {
    const PARGBArray from = ScanLines24(source);
    const PARGBArray to = ScanLines24(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i)
        std::memmove(to[y + i] + x, from[i], sizeof(TRGB) * static_cast<size_t>(place.Columns));
}

// Overwrites the covered pixels instead of blending; alpha is simply the value stored with each of
// them.
void DrawImage24To32(QImage& dest, QImage& source, int x, int y, uint8_t alpha) {
    const PARGBArray from = ScanLines24(source);
    const PARGB32Array to = ScanLines32(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i)
        for (int j = 0; j < place.Columns; ++j) {
            const TRGB s = from[i][j];
            to[y + i][x + j] = {s.b, s.g, s.r, alpha};
        }
}

// Copies colour and alpha together, so transparent source pixels replace what was there.
// DrawImage32To32Blend is the mixing counterpart.
void DrawImage32To32(QImage& dest, QImage& source, int x, int y) {
    const PARGB32Array from = ScanLines32(source);
    const PARGB32Array to = ScanLines32(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i)
        std::memmove(to[y + i] + x, from[i], sizeof(TRGB32) * static_cast<size_t>(place.Columns));
}

void CopyRect24(QImage& dest, QImage& source, int sourceX, int sourceY, int width, int height, int destX,
                int destY) {
    const PARGBArray from = ScanLines24(source);
    const PARGBArray to = ScanLines24(dest);
    const int64_t rows =
        std::min({int64_t(height), int64_t(dest.height()) - destY, int64_t(source.height()) - sourceY});
    // The smallest of the request, the room in dest and what the source still has wins. A width of
    // 50 at destX 80 of 100 and sourceX 45 of 60 leaves min(50, 20, 15) = 15 columns.
    const int64_t columns =
        std::min({int64_t(width), int64_t(dest.width()) - destX, int64_t(source.width()) - sourceX});
    // The null check is needed on its own: a negative offset makes the room in an empty dest come
    // out positive. As in Place, having nothing to copy comes before the complaint about offsets.
    if (rows <= 0 || columns <= 0 || dest.isNull())
        return;
    if (sourceX < 0 || sourceY < 0 || destX < 0 || destY < 0)
        ThrowNegativeOffset();
    for (int i = 0; i < rows; ++i)
        std::memmove(to[destY + i] + destX, from[sourceY + i] + sourceX,
                     sizeof(TRGB) * static_cast<size_t>(columns));
}

// Blending

void DrawImage32To24(QImage& dest, QImage& source, int x, int y) {
    DrawImage32To24Transparent(dest, source, x, y, 255);
}

void DrawImage32To24Transparent(QImage& dest, QImage& source, int x, int y, uint8_t opacity) {
    const PARGB32Array from = ScanLines32(source);
    const PARGBArray to = ScanLines24(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i)
        for (int j = 0; j < place.Columns; ++j) {
            const TRGB32 s = from[i][j];
            TRGB& d = to[y + i][x + j];
            // Opacity scales the pixel's own alpha and rounds down: opacity 128 with alpha 200
            // gives 25600 / 255 = 100, the strength used for all three channels.
            const int a = opacity * s.l / 255; // 255 leaves the alpha as it is
            d = {Mix(d.b, s.b, a), Mix(d.g, s.g, a), Mix(d.r, s.r, a)};
        }
}

void DrawImage32To32Blend(QImage& dest, QImage& source, int x, int y) {
    const TAlphaSumTable& alphaSum = InitAlphaSumTable();
    const PARGB32Array from = ScanLines32(source);
    const PARGB32Array to = ScanLines32(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i)
        for (int j = 0; j < place.Columns; ++j) {
            const TRGB32 s = from[i][j];
            TRGB32& d = to[y + i][x + j];
            // The colour is mixed by source alpha alone, so the colour stored under a fully
            // transparent destination pixel takes part too. Destination alpha matters just for the
            // table, which has 256 entries per destination value: alphas 2 and 5 read entry 517.
            d = {Mix(d.b, s.b, s.l), Mix(d.g, s.g, s.l), Mix(d.r, s.r, s.l), alphaSum[d.l * 256 + s.l]};
        }
}

void DrawImage24To24Transparent(QImage& dest, QImage& source, int x, int y, uint8_t opacity) {
    const PARGBArray from = ScanLines24(source);
    const PARGBArray to = ScanLines24(dest);
    const TPlacement place = Place(source.width(), source.height(), x, y, dest.width(), dest.height());
    // Rounds down, unlike Mix: opacity 100 over 200 with 51 gives 36100 / 255 = 141, where Mix
    // would give 142. Exchanging the two would shift pixels by one.
    const auto mix = [opacity](uint8_t d, uint8_t s) {
        return static_cast<uint8_t>(((255 - opacity) * d + opacity * s) / 255);
    };
    for (int i = 0; i < place.Rows; ++i)
        for (int j = 0; j < place.Columns; ++j) {
            const TRGB s = from[i][j];
            TRGB& d = to[y + i][x + j];
            d = {mix(d.b, s.b), mix(d.g, s.g), mix(d.r, s.r)};
        }
}

// The mask's darkness is the coverage: black puts the full colour on dest, white nothing, and soft
// or tinted glyph edges count by their luminance. The dest becomes 32-bit, and a mask that is not
// RGB32 becomes 24-bit in the caller's hands.
void DrawColorMaskTo32Bit(QImage& dest, QImage& mask, TColor color, int x, int y) {
    const TRGBBytes c = RGBOf(color);
    SetPixelFormat(dest, TPixelFormat::pf32bit);
    // A painted mask is read as it is: converting it to 24 bits would keep the same colours.
    const bool painted = mask.format() == QImage::Format_RGB32;
    if (!painted)
        SetPixelFormat(mask, TPixelFormat::pf24bit);
    // For an RGB32 mask this array stays empty and must not be indexed; paintedRow is used in its
    // place.
    const PARGBArray from = painted ? PARGBArray() : ScanLines24(mask);
    const PARGB32Array to = ScanLines32(dest);
    const TPlacement place = Place(mask.width(), mask.height(), x, y, dest.width(), dest.height());
    for (int i = 0; i < place.Rows; ++i) {
        const auto* paintedRow = painted ? reinterpret_cast<const QRgb*>(mask.constScanLine(i)) : nullptr;
        const TRGB* row24 = painted ? nullptr : from[i];
        TRGB32* row = to[y + i] + x;
        for (int j = 0; j < place.Columns; ++j) {
            TRGB m;
            // Most of a text mask is bare paper.
            if (paintedRow && (paintedRow[j] & 0xFFFFFF) == 0xFFFFFF)
                continue;
            if (paintedRow)
                m = {uint8_t(qBlue(paintedRow[j])), uint8_t(qGreen(paintedRow[j])),
                     uint8_t(qRed(paintedRow[j]))};
            else
                m = row24[j];
            const int d = Luminance(m.r, m.g, m.b);
            // Nothing covers the pixel: it stays exactly as it is.
            if (d == 255)
                continue;
            // A mask luminance of 55 means a cover of 200, so a channel of 100 under a colour of 0
            // becomes (0 + 5500 + 127) / 255 = 22.
            const int cover = 255 - d;
            TRGB32& p = row[j];
            const auto paint = [d, cover](uint8_t channel, uint8_t colour) {
                return static_cast<uint8_t>((cover * colour + d * channel + 127) / 255);
            };
            // Alpha moves towards 255 by the same cover, which is how text becomes visible on a
            // transparent picture: alpha 0 with cover 200 ends as 200.
            p = {paint(p.b, c.b), paint(p.g, c.g), paint(p.r, c.r),
                 static_cast<uint8_t>((d * p.l + cover * 255 + 127) / 255)};
        }
    }
}

void Bitmap32To24OnColor(QImage& source, QImage& dest, TColor backColor) {
    // Without alpha there is nothing to flatten, so this is a plain copy and backColor goes
    // unused.
    if (PixelFormatOf(source) != TPixelFormat::pf32bit) {
        AssignBitmap(dest, source);
        return;
    }
    const TRGBBytes back = RGBOf(backColor);
    // When both arguments are one picture, this second handle keeps the old pixels alive while
    // dest is reshaped below. It has to be taken before SetFormatAndSize; QImage shares the data,
    // so taking it is cheap.
    QImage aliased;
    QImage& picture = &dest == &source ? (aliased = source) : source;
    SetFormatAndSize(dest, TPixelFormat::pf24bit, picture.width(), picture.height());
    const PARGB32Array from = ScanLines32(picture);
    const PARGBArray to = ScanLines24(dest);
    for (int i = 0; i < picture.height(); ++i)
        for (int j = 0; j < picture.width(); ++j) {
            const TRGB32 s = from[i][j];
            to[i][j] = {Mix(back.b, s.b, s.l), Mix(back.g, s.g, s.l), Mix(back.r, s.r, s.l)};
        }
}

// Filling

void FillBitmapColor(QImage& bitmap, TColor color) {
    const TRGBBytes c = RGBOf(color);
    // Conversion comes before the row pointers are taken, since going from 32 to 24 bits needs a
    // new pixel buffer.
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    for (const PARGB row : ScanLines24(bitmap))
        std::fill(row, row + bitmap.width(), TRGB{c.b, c.g, c.r});
}

void FillTransparentColor(QImage& bitmap, TColor color, uint8_t alpha) {
    FillColorRect32(bitmap, color, 0, 0, bitmap.width(), bitmap.height(), alpha);
}

// Replaces colour and alpha without blending. The conversion precedes the clipping, so the picture
// turns 32-bit even when the rectangle misses it.
void FillColorRect32(QImage& bitmap, TColor color, int x, int y, int width, int height, uint8_t alpha) {
    const TRGBBytes c = RGBOf(color);
    SetPixelFormat(bitmap, TPixelFormat::pf32bit);
    const TSpan span = ClipRect(x, y, width, height, bitmap);
    if (span.Empty())
        return;
    const PARGB32Array rows = ScanLines32(bitmap);
    for (int i = span.Top; i < span.Bottom; ++i)
        std::fill(rows[i] + span.Left, rows[i] + span.Right, TRGB32{c.b, c.g, c.r, alpha});
}

// Colours need no adjusting because alpha is straight, not multiplied into the channels.
void SetBitmapAlpha(QImage& bitmap, uint8_t alpha) {
    SetPixelFormat(bitmap, TPixelFormat::pf32bit);
    for (const PARGB32 row : ScanLines32(bitmap))
        for (int j = 0; j < bitmap.width(); ++j)
            row[j].l = alpha;
}

void FillTransparentColorRect(QImage& bitmap, TColor color, int x, int y, int width, int height,
                              uint8_t strength) {
    const TRGBBytes c = RGBOf(color);
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    const TSpan span = ClipRect(x, y, width, height, bitmap);
    if (span.Empty())
        return;
    // Colour and strength are fixed for the whole call, so the new channel depends on the old one
    // alone. 768 calls of Mix up front replace three for each pixel.
    std::array<uint8_t, 256> mixR{}, mixG{}, mixB{};
    for (int i = 0; i < 256; ++i) {
        mixR[i] = Mix(static_cast<uint8_t>(i), c.r, strength);
        mixG[i] = Mix(static_cast<uint8_t>(i), c.g, strength);
        mixB[i] = Mix(static_cast<uint8_t>(i), c.b, strength);
    }
    const PARGBArray rows = ScanLines24(bitmap);
    for (int i = span.Top; i < span.Bottom; ++i)
        for (int j = span.Left; j < span.Right; ++j) {
            TRGB& p = rows[i][j];
            p = {mixB[p.b], mixG[p.g], mixR[p.r]};
        }
}

void FillGradientTransparentRect(QImage& bitmap, TColor color, int x, int y, int width, int height,
                                 uint8_t startStrength, uint8_t endStrength) {
    const TRGBBytes c = RGBOf(color);
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    const TSpan span = ClipRect(x, y, width, height, bitmap);
    if (span.Empty())
        return;
    // Strength changes from column to column but not from row to row, so it is worked out once per
    // visible column and indexed from span.Left.
    std::vector<uint8_t> strengths;
    for (int j = span.Left; j < span.Right; ++j) {
        // Measured from the unclipped x, so cutting off the left part does not shift the gradient.
        // Squaring makes it start slowly: from 0 to 200 over a width of 100, column 50 gets 50 and
        // the last column 196, just short of endStrength. Width cannot be 0 here, as the span
        // would be empty.
        const double ratio = double(int64_t(j) - x) / width;
        strengths.push_back(static_cast<uint8_t>(
            std::nearbyint(ratio * ratio * (int(endStrength) - int(startStrength)) + startStrength)));
    }
    const PARGBArray rows = ScanLines24(bitmap);
    for (int row = span.Top; row < span.Bottom; ++row)
        for (int j = span.Left; j < span.Right; ++j) {
            const int strength = strengths[static_cast<size_t>(j - span.Left)];
            TRGB& p = rows[row][j];
            p = {Mix(p.b, c.b, strength), Mix(p.g, c.g, strength), Mix(p.r, c.r, strength)};
        }
}

// Unlike the fills above, this does not convert, so the picture has to be 24-bit on entry. A
// rectangle that is empty or lies outside the picture dims all of it.
void DimOutsideRect(QImage& bitmap, uint8_t strength, TColor color, const QRect& rect) {
    const TRGBBytes c = RGBOf(color);
    const PARGBArray rows = ScanLines24(bitmap);
    const auto [left, top, right, bottom] = EdgesOf(rect);
    for (int i = 0; i < bitmap.height(); ++i)
        for (int j = 0; j < bitmap.width(); ++j) {
            if (j >= left && j < right && i >= top && i < bottom)
                continue;
            TRGB& p = rows[i][j];
            p = {Mix(p.b, c.b, strength), Mix(p.g, c.g, strength), Mix(p.r, c.r, strength)};
        }
}

// Greys pass through Luminance unchanged, so a second call alters nothing. The result is 24-bit,
// and alpha is dropped.
void GrayScale(QImage& bitmap) {
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    for (const PARGB row : ScanLines24(bitmap))
        for (int j = 0; j < bitmap.width(); ++j) {
            const uint8_t grey = Luminance(row[j].r, row[j].g, row[j].b);
            row[j] = {grey, grey, grey};
        }
}

// Rotations

void TurnBitmap(QImage& source, QImage& dest, TTurn turn, bool byDestinationRows,
                const std::function<bool(int)>& rowDone) {
    Force24Unless32(source);
    if (source.isNull()) {
        dest = QImage();
        return;
    }
    const TTurnMap map{turn, source.width(), source.height()};
    const TPixelFormat format = PixelFormatOf(source);
    // Dest is reshaped before the source is read, so the two must be different pictures;
    // TurnInPlace sees to that with a local one. Quarter turns swap the sides: 300 x 200 becomes
    // 200 x 300.
    SetFormatAndSize(dest, format, map.Quarter() ? map.Height : map.Width,
                     map.Quarter() ? map.Width : map.Height);
    if (format == TPixelFormat::pf32bit)
        TurnBands<TRGB32>(source, dest, map, byDestinationRows, rowDone);
    else
        TurnBands<TRGB>(source, dest, map, byDestinationRows, rowDone);
}

namespace {

void TurnInPlace(QImage& bitmap, TTurn turn) {
    QImage turned;
    TurnBitmap(bitmap, turned, turn);
    bitmap = turned;
}

} // namespace

void Rotate90(QImage& bitmap) {
    TurnInPlace(bitmap, TTurn::Clockwise90);
}

void Rotate180(QImage& bitmap) {
    TurnInPlace(bitmap, TTurn::Half180);
}

void Rotate270(QImage& bitmap) {
    TurnInPlace(bitmap, TTurn::CounterClockwise270);
}

// Looks at the low three bits and ignores the rest: 11 is 8 + 3 and turns by 270 degrees. The
// remainders 0 and 4 to 7 leave the picture alone.
void ApplyRotate(QImage& bitmap, int rotation) {
    switch (rotation & 7) {
    case 1:
        Rotate90(bitmap);
        break;
    case 2:
        Rotate180(bitmap);
        break;
    case 3:
        Rotate270(bitmap);
        break;
    default:
        break;
    }
}

// Histogram

void FillHistogramData(QImage& bitmap, THistogramData& data) {
    // An unsupported format returns before anything is cleared, so data keeps its former counts
    // and its Loaded value.
    const TPixelFormat format = PixelFormatOf(bitmap);
    if (format == TPixelFormat::pfOther)
        return;
    data.Gray.fill(0);
    data.Red.fill(0);
    data.Green.fill(0);
    data.Blue.fill(0);
    // Each pixel adds one to all four tables, so each table sums to the number of pixels.
    const auto count = [&data](uint8_t r, uint8_t g, uint8_t b) {
        ++data.Gray[Luminance(r, g, b)];
        ++data.Red[r];
        ++data.Green[g];
        ++data.Blue[b];
    };
    if (format == TPixelFormat::pf32bit) {
        for (const PARGB32 row : ScanLines32(bitmap))
            for (int j = 0; j < bitmap.width(); ++j)
                count(row[j].r, row[j].g, row[j].b);
    } else {
        for (const PARGB row : ScanLines24(bitmap))
            for (int j = 0; j < bitmap.width(); ++j)
                count(row[j].r, row[j].g, row[j].b);
    }
    // Set last, once the counts are complete.
    data.Loaded = 1;
}

// Decorations

void DrawShadowToImage(QImage& dest, QImage& source) {
    // With no picture to frame, dest merely becomes 32-bit and gets no shadow.
    if (source.isNull()) {
        SetPixelFormat(dest, TPixelFormat::pf32bit);
        return;
    }
    Force24Unless32(source);
    // Holds the old pixels when source and dest are the same picture, as dest is resized before
    // they are read.
    QImage aliased;
    QImage& picture = &dest == &source ? (aliased = source) : source;
    const int w = picture.width(), h = picture.height();
    // The picture sits at (1, 1): one pixel of frame at the left and top, three at the right and
    // bottom.
    SetFormatAndSize(dest, TPixelFormat::pf32bit, w + 4, h + 4);
    const PARGB32Array rows = ScanLines32(dest);

    // Corners: table rows and columns 0-2 and 4-6 to the frame's outer three.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            SetShadow(rows, j, i, ShadowTable[i][j]);
            SetShadow(rows, w + 1 + j, i, ShadowTable[i][4 + j]);
            SetShadow(rows, j, h + 1 + i, ShadowTable[4 + i][j]);
            SetShadow(rows, w + 1 + j, h + 1 + i, ShadowTable[4 + i][4 + j]);
        }
    constexpr uint8_t Falloff[3] = {94, 52, 22};
    // Fills the edges between the corners. For w = 10 dest is 14 wide: corners take columns 0..2
    // and 11..13, this loop 3..10. At w = 2 the corners already meet.
    if (w > 2)
        for (int j = 3; j <= w; ++j) {
            SetShadow(rows, j, 0, 26);
            for (int k = 0; k < 3; ++k)
                SetShadow(rows, j, h + 1 + k, Falloff[k]);
        }
    if (h > 2)
        for (int i = 3; i <= h; ++i) {
            SetShadow(rows, 0, i, 26);
            for (int k = 0; k < 3; ++k)
                SetShadow(rows, w + 1 + k, i, Falloff[k]);
        }

    // The picture has to come after the frame, because the top left corner block, rows and columns
    // 0 to 2, also writes where the picture's first pixels go.
    if (PixelFormatOf(picture) == TPixelFormat::pf32bit) {
        const PARGB32Array from = ScanLines32(picture);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const TRGB32 s = from[i][j];
                // The colour is darkened by its own alpha, as if laid on black, and the alpha is
                // stored as well: a channel of 200 at alpha 128 becomes 100.
                rows[i + 1][j + 1] = {Mix(0, s.b, s.l), Mix(0, s.g, s.l), Mix(0, s.r, s.l), s.l};
            }
    } else {
        const PARGBArray from = ScanLines24(picture);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const TRGB s = from[i][j];
                rows[i + 1][j + 1] = {s.b, s.g, s.r, 255};
            }
    }
}

// The mask sorts pixels into three kinds: white is outside and stays untouched, black takes the
// vertical gradient, and anything else takes the border colour.
void DrawRoundRectTransparent(QImage& bitmap, const QRect& rect, TColor bottomColor, TColor topColor,
                              TColor borderColor, int radius, uint8_t alpha) {
    const TRGBBytes bottom = RGBOf(bottomColor);
    const TRGBBytes top = RGBOf(topColor);
    TRGBBytes border = RGBOf(borderColor);
    if (border.b == 255)
        border.b = 254; // a white border would read as outside on the mask
    Force24Unless32(bitmap);
    const auto [left, topEdge, right, bottomEdge] = EdgesOf(rect);
    // The gradient divides by the height; an empty rectangle has nothing to fill.
    if (bitmap.isNull() || right <= left || bottomEdge <= topEdge)
        return;

    // As large as the picture, so both share coordinates and QPainter cuts off whatever part of
    // the rectangle lies outside.
    QImage mask(bitmap.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        // The figure covers left..right - 1 and top..bottom - 1 with a one-pixel border; the radius is the
        // corner's diameter. Two fills keep the shape symmetric, which an aliased outline does not.
        QPainter painter(&mask);
        // Antialiasing would produce mixed shades along the edge, and the sorting by channel sum
        // below would take them for border.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        const double width = double(right - left), height = double(bottomEdge - topEdge);
        const double corner = std::max(radius / 2.0, 0.0);
        painter.setBrush(QColor(border.r, border.g, border.b));
        painter.drawRoundedRect(QRectF(double(left), double(topEdge), width, height), corner, corner);
        // The inner fill leaves a ring one pixel wide. A figure no more than 2 pixels wide or high
        // has no inside and is border throughout.
        if (width > 2 && height > 2) {
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(QRectF(double(left) + 1, double(topEdge) + 1, width - 2, height - 2),
                                    std::max(corner - 1, 0.0), std::max(corner - 1, 0.0));
        }
    }

    const bool is32 = PixelFormatOf(bitmap) == TPixelFormat::pf32bit;
    const PARGBArray rows24 = is32 ? PARGBArray() : ScanLines24(bitmap);
    const PARGB32Array rows32 = is32 ? ScanLines32(bitmap) : PARGB32Array();
    const int64_t height = bottomEdge - topEdge;
    // Rows run to the bottom edge inclusive, as the gradient counts them; only those in the picture.
    const int firstRow = static_cast<int>(std::max<int64_t>(topEdge, 0));
    const int lastRow = static_cast<int>(std::min<int64_t>(bottomEdge, bitmap.height() - 1));
    for (int y = firstRow; y <= lastRow; ++y) {
        // The bottom colour's share grows downwards: at height 51 the first row gets 5 and the
        // figure's last row 255, the pure bottom colour. The row at bottomEdge would reach 260,
        // which & 0xFF wraps to 4, but the figure does not extend to it, so its mask is white.
        const int w = static_cast<int>(RoundRatio((y - topEdge + 1) * 255, height) & 0xFF);
        // The parameters are one channel's bottom and top values; b does not stand for blue here.
        const auto blend = [w](uint8_t b, uint8_t t) {
            return static_cast<uint8_t>((w * b + (255 - w) * t + 127) / 255);
        };
        const TRGBBytes fill = {blend(bottom.r, top.r), blend(bottom.g, top.g), blend(bottom.b, top.b)};
        const auto* maskRow = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const int sum = qRed(maskRow[x]) + qGreen(maskRow[x]) + qBlue(maskRow[x]);
            if (sum == 765)
                continue;
            const TRGBBytes& c = sum == 0 ? fill : border;
            if (is32) {
                // The two formats use alpha differently: a 32-bit pixel is replaced and stores it,
                // a 24-bit pixel is mixed with the colour at that strength.
                rows32[y][x] = {c.b, c.g, c.r, alpha};
            } else {
                TRGB& p = rows24[y][x];
                p = {Mix(p.b, c.b, alpha), Mix(p.g, c.g, alpha), Mix(p.r, c.r, alpha)};
            }
        }
    }
}

int TextFormatFlags(uint32_t format) {
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    // Vertical placement applies to a single line only.
    if (singleLine && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if (singleLine && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    // Single line takes precedence over word wrapping when both bits are set.
    if (singleLine)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    // Ampersands mark a mnemonic unless the caller opts out, so plain text containing & needs
    // DT_NOPREFIX.
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QString TextLines(const QString& text) {
    QString result = text;
    // The pair must go first. Replacing single returns beforehand would turn one line end into two
    // breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// Paints the text black on a white mask and lets DrawColorMaskTo32Bit turn the darkness into the
// font's colour and into alpha, so smooth glyph edges also work on a transparent background.
void DrawText32Bit(QImage& bitmap, const QString& text, const TFont& font, const QRect& rect,
                   uint32_t format) {
    SetPixelFormat(bitmap, TPixelFormat::pf32bit);
    const TEdges edges = EdgesOf(rect);
    const int width = static_cast<int>(std::min<int64_t>(edges.Right - edges.Left, INT_MAX));
    const int height = static_cast<int>(std::min<int64_t>(edges.Bottom - edges.Top, INT_MAX));
    if (width <= 0 || height <= 0)
        return;
    // Only the part of the rectangle inside the picture can show; the layout still uses all of it.
    const int maskWidth = static_cast<int>(std::min<int64_t>(width, int64_t(bitmap.width()) - rect.x()));
    const int maskHeight = static_cast<int>(std::min<int64_t>(height, int64_t(bitmap.height()) - rect.y()));
    if (maskWidth <= 0 || maskHeight <= 0)
        return;
    // Thrown before any painting, and after the empty cases, which return quietly whatever the
    // offset.
    if (rect.x() < 0 || rect.y() < 0)
        ThrowNegativeOffset();

    const int flags = TextFormatFlags(format);
    const bool singleLine = (format & DT_SINGLELINE) != 0;

    QImage mask(maskWidth, maskHeight, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QString shown = singleLine ? text : TextLines(text);
    const uint32_t ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    // Wrapped text is not shortened, since eliding measures whole lines that wrapping would break
    // elsewhere.
    if (ellipsis && !(flags & Qt::TextWordWrap)) {
        // Measured for the mask as the paint device, so the widths agree with what the painter
        // draws on it.
        const QFontMetrics metrics(font.Font, &mask);
        const Qt::TextElideMode mode = (ellipsis & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        // Passes on the mnemonic flag so that a hidden & is not counted in the width.
        const int elideFlags = flags & Qt::TextShowMnemonic;
        QStringList lines = singleLine ? QStringList{shown} : shown.split(QLatin1Char('\n'));
        // Lines are fitted to the full width, not to maskWidth, so text does not get shorter when
        // its rectangle crosses the picture's edge.
        for (QString& line : lines)
            line = metrics.elidedText(line, mode, width, elideFlags);
        shown = lines.join(QLatin1Char('\n'));
    }

    {
        QPainter painter(&mask);
        painter.setFont(font.Font);
        painter.setPen(Qt::black);
        // Laid out in the full rectangle, so centred or right-aligned text keeps its place when
        // the mask shows only part of it.
        painter.drawText(QRect(0, 0, width, height), flags, shown);
    }
    // The mask is RGB32 and is therefore read directly, without a conversion to 24 bits.
    DrawColorMaskTo32Bit(bitmap, mask, font.Color, rect.x(), rect.y());
}
