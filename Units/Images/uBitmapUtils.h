#pragma once
// The pixel routines every window applies to bitmaps: fitting sizes, copying and placing, blending,
// filling, grey, rotations, histograms and three decorations drawn into pictures with alpha.
// Pictures are 24-bit (Format_BGR888) or 32-bit (Format_ARGB32, straight alpha); "forces 24 bits"
// converts the picture first. A null picture is an absent one. Colours are TColor values; system colours
// are resolved first. Rectangles are QRects whose right and bottom edges are exclusive: right = x() +
// width(). No state; safe on any thread for distinct pictures.
// Placing routines (an X, Y offset) clip at the right and bottom edges only and throw Exception for a
// negative offset when anything would be drawn; a routine that needs a layout it does not force throws
// Exception for a picture of another one, before writing anything.

#include "uBitmapResample.h"
#include "uColor.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Counts per level of grey (77 r + 151 g + 28 b) shr 8, red, green and blue; stored byte for byte with
// the record, hence the explicit padding.
struct THistogramData {
    std::array<int32_t, 256> Gray{};
    std::array<int32_t, 256> Red{};
    std::array<int32_t, 256> Green{};
    std::array<int32_t, 256> Blue{};
    uint8_t Loaded = 0;
    uint8_t Reserved[7] = {};
};
static_assert(sizeof(THistogramData) == 4104);

// A font as the text routines take it: the face and its colour.
struct TFont {
    QFont Font;
    TColor Color = clWindowText;
};

// The text format flags DrawText32Bit honours.
constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100,
                   DT_NOPREFIX = 0x800, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
                   DT_WORD_ELLIPSIS = 0x40000;

// Sizing.
// Shrinks (never enlarges) width x height into the box keeping proportions, rounding ties to even; a
// zero side or a zero maxWidth gives 0 x 0.
void ProportionalSize(int maxWidth, int maxHeight, int& width, int& height);
// The same, but a smaller size is enlarged to touch the box.
void ProportionalSizeA(int maxWidth, int maxHeight, int& width, int& height);
// Replaces a picture larger than the box by one shrunk into it (DoResize); a 32-bit one stays 32-bit.
void KeepProportions(QImage& bitmap, int maxWidth, int maxHeight);
// Replaces the picture by a 32-bit size x size one, white with alpha 0, holding the picture (taken as
// 24 bits, shrunk to fit) centred with alpha 255.
void CenterBitmap24To32(QImage& bitmap, int size);
QRect GetBitmapRect(const QImage& bitmap);

// Copying and placing, destination first unless named otherwise.
// The fast pixel copy: a 32-bit source gives a 32-bit copy, any other forces both to 24 bits. Nothing
// for a null source.
void AssignBitmap(QImage& dest, QImage& source);
// Forces both to 24 bits and copies source into dest at (x, y).
void DrawImage24At(QImage& source, QImage& dest, int x, int y);
void DrawImage24To24(QImage& dest, QImage& source, int x, int y);
// Every written pixel gets `alpha`.
void DrawImage24To32(QImage& dest, QImage& source, int x, int y, uint8_t alpha);
void DrawImage32To32(QImage& dest, QImage& source, int x, int y);
// A width x height block of 24-bit pixels; rows and columns stop at the first that leaves either picture.
void CopyRect24(QImage& dest, QImage& source, int sourceX, int sourceY, int width, int height, int destX,
                int destY);

// Blending.
// A 32-bit source over a 24-bit destination by the source's alpha.
void DrawImage32To24(QImage& dest, QImage& source, int x, int y);
// The same with the source's alpha scaled by `opacity`.
void DrawImage32To24Transparent(QImage& dest, QImage& source, int x, int y, uint8_t opacity);
// A 32-bit source over a 32-bit destination; the alphas combine through the alpha-sum table.
void DrawImage32To32Blend(QImage& dest, QImage& source, int x, int y);
void DrawImage24To24Transparent(QImage& dest, QImage& source, int x, int y, uint8_t opacity);
// Forces dest to 32 and mask to 24 bits; a black mask pixel paints `color` opaque, white leaves the pixel.
void DrawColorMaskTo32Bit(QImage& dest, QImage& mask, TColor color, int x, int y);
// A 32-bit source composed over backColor into a 24-bit dest of its size; any other is AssignBitmap'ed.
void Bitmap32To24OnColor(QImage& source, QImage& dest, TColor backColor);

// Filling; rectangles are clipped to the picture on all sides.
void FillBitmapColor(QImage& bitmap, TColor color);                     // forces 24 bits
void FillTransparentColor(QImage& bitmap, TColor color, uint8_t alpha); // forces 32 bits
void FillColorRect32(QImage& bitmap, TColor color, int x, int y, int width, int height, uint8_t alpha);
void SetBitmapAlpha(QImage& bitmap, uint8_t alpha); // forces 32 bits, colours kept
// Forces 24 bits and mixes the colour into the rectangle with `strength` (255 = the colour).
void FillTransparentColorRect(QImage& bitmap, TColor color, int x, int y, int width, int height,
                              uint8_t strength);
// As above with a strength running from startStrength over the columns along a square curve.
void FillGradientTransparentRect(QImage& bitmap, TColor color, int x, int y, int width, int height,
                                 uint8_t startStrength, uint8_t endStrength);
// Mixes the colour into every pixel of a 24-bit picture outside `rect`.
void DimOutsideRect(QImage& bitmap, uint8_t strength, TColor color, const QRect& rect);
// Forces 24 bits; each pixel becomes its luminance. The editor's GrayScale(source, dest, progress) is
// another routine, (255 * L) shr 8.
void GrayScale(QImage& bitmap);

// Rotations: a 32-bit picture stays 32-bit, any other becomes 24-bit.
enum class TTurn { Clockwise90, Half180, CounterClockwise270, MirrorLeftRight, MirrorTopBottom };
// Dest (a picture other than source) becomes source turned or mirrored, tiled. After the rows up to
// `row` of the source (or of dest, byDestinationRows) are written, rowDone(row) (may be empty) is asked
// whether to stop, at every row that is a multiple of 50 and at the last; later rows keep what dest held.
void TurnBitmap(QImage& source, QImage& dest, TTurn turn, bool byDestinationRows = false,
                const std::function<bool(int row)>& rowDone = {});
// In place, through TurnBitmap.
void Rotate90(QImage& bitmap); // clockwise
void Rotate180(QImage& bitmap);
void Rotate270(QImage& bitmap); // counter-clockwise
// By a collection rotation code: its low three bits 1, 2, 3 turn 90, 180, 270 degrees; others do nothing.
void ApplyRotate(QImage& bitmap, int rotation);

// Counts a 24- or 32-bit picture into `data` and sets Loaded; any other picture leaves `data` alone.
void FillHistogramData(QImage& bitmap, THistogramData& data);

// Decorations.
// Dest becomes a 32-bit picture 4 pixels larger than source: a soft frame, a shadow to the right and
// below, and the source at (1, 1) with its colours multiplied by alpha. A null source only makes dest
// 32-bit.
void DrawShadowToImage(QImage& dest, QImage& source);
// A rounded rectangle with a vertical gradient from topColor to bottomColor and a border (never pure
// white); on a 32-bit picture its pixels take the colours and `alpha`, on another (forced to 24 bits)
// the colours are mixed in with strength `alpha`. An empty rectangle draws nothing.
void DrawRoundRectTransparent(QImage& bitmap, const QRect& rect, TColor bottomColor, TColor topColor,
                              TColor borderColor, int radius, uint8_t alpha);
// The Qt text flags of the DT_ flags, for every routine that draws text from them.
int TextFormatFlags(uint32_t format);
// Carriage returns, alone or before a line feed, become line feeds.
QString TextLines(const QString& text);
// Forces 32 bits and draws the text into `rect` in the font's colour with smooth alpha edges. `format`
// takes the DT_ flags above.
void DrawText32Bit(QImage& bitmap, const QString& text, const TFont& font, const QRect& rect,
                   uint32_t format);
