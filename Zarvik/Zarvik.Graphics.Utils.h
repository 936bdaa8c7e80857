#pragma once
// Pixel routines on 24-bit (Format_BGR888) and 32-bit (Format_ARGB32, straight alpha) pictures: shrinking
// by area averaging (also turned by 90, 180 or 270 degrees), nearest-neighbour zoom, and the image
// editor's round brush. Colours are TColor values; system colours are resolved to RGB first.
//
// A routine that writes a target first gives source and target the layout it names ("made 24-bit"
// converts in place) and enlarges the target to at least X + frame width by Y + frame height (never
// shrinks it; new area is zero-filled). Nothing is ever written outside the target: a frame reaching
// past an edge, negative X or Y included, is clipped. A frame of zero width or height draws nothing.
//
// Rounding is to nearest with ties to even. No state; safe on any thread for distinct pictures.

#include "uColor.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

namespace Zarvik {

// Every pixel of a picture that is already 24-bit becomes the colour; any other picture is left alone.
void FillColor24(QImage& bitmap, TColor color);
// Made 24-bit and enlarged; every pixel outside the rectangle (x, y, width, height) becomes the colour.
void FillFrameAround(int x, int y, int width, int height, QImage& bitmap, TColor color);
// The same routine under the name the window units use; one implementation.
inline void FillAroundRect(int x, int y, int width, int height, TColor color, QImage& bitmap) {
    FillFrameAround(x, y, width, height, bitmap, color);
}

// Source shrunk by area averaging into the frame (x, y, width, height), every target pixel outside the
// frame becomes the background colour. Width and height are measured along the source's own axes, so
// for 90 and 270 the frame in the target is `height` wide and `width` tall. Turns are clockwise. Boxes
// left empty (a frame larger than the source along an axis) leave their target pixel unwritten; an
// empty source leaves the whole frame unwritten.
void DrawRotatedImage0(int x, int y, int width, int height, QImage& source, QImage& target,
                       TColor background);
void DrawRotatedImage90(int x, int y, int width, int height, QImage& source, QImage& target,
                        TColor background);
void DrawRotatedImage180(int x, int y, int width, int height, QImage& source, QImage& target,
                         TColor background);
void DrawRotatedImage270(int x, int y, int width, int height, QImage& source, QImage& target,
                         TColor background);

// The part sourceRect (right and bottom exclusive) of source area-averaged into the frame.
void StretchRect24To24(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                       QImage& target);
// The same routine under the name the window units use; one implementation.
inline void ShrinkRectAveraged(int x, int y, int width, QImage& target, QImage& source,
                               const QRect& sourceRect, int height) {
    StretchRect24To24(x, y, width, height, sourceRect, source, target);
}
// Source made 24-bit, target 32-bit; every written pixel gets `alpha`.
void StretchRect24To32(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                       QImage& target, uint8_t alpha);
// Both made 32-bit; averaged over all four channels, then copied with the averaged alpha, or composited
// over the target (its alpha combined through the alpha-sum table).
void DrawAlpha32To32(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                     QImage& target, bool copyAlpha);
// Nearest-neighbour zoom of sourceRect of a 24-bit source into the frame of a 24-bit target; neither is
// converted nor enlarged. Source positions are kept inside the source, which is only read: a shared
// source is not detached.
void StretchRectNearest24(int x, int y, int width, int height, const QRect& sourceRect, const QImage& source,
                          QImage& target);

// The editor's round brush: two planes of 501 x 501 bytes, index row * 501 + column, centre (250, 250).
// Mask is 1 where the brush paints; Alpha the transparency of the paint there (0 at the centre, rising to
// 255 at the rim). Held on the heap by its users and passed by const reference.
constexpr int BrushPlaneSide = 501;
constexpr int BrushCentre = 250;
constexpr int MaxBrushSize = 500;
struct TBrushMask {
    std::array<uint8_t, BrushPlaneSide * BrushPlaneSide> Mask;
    std::array<uint8_t, BrushPlaneSide * BrushPlaneSide> Alpha;
};
static_assert(sizeof(TBrushMask) == 502002);

// Brush blending methods, as in the brush tool's list.
constexpr int BrushMethodNormal = 0;
constexpr int BrushMethodColorReplace = 1;

// Blends the brush layer (32-bit; its fourth byte a transparency, 255 = no paint) into the frame of the
// 24-bit view: the whole layer scaled nearest-neighbour, or the part sourceRect of it (the zoomed view).
// Transparency 0..1; method as above. Neither picture is converted or enlarged.
void DrawBrushMask(int x, int y, int width, int height, QImage& layer, QImage& view, double transparency,
                   int method);
void DrawBrushMaskRect(int x, int y, int width, int height, const QRect& sourceRect, QImage& layer,
                       QImage& view, double transparency, int method);
// Fills the planes for a round brush of `size` (at most MaxBrushSize; larger sizes are taken as it).
void MakeBrushMask(TBrushMask& brush, int size);
// One brush print centred at (x, y) into the 32-bit layer: colour set, transparency only ever lowered.
void StampBrush(const TBrushMask& brush, QImage& layer, int x, int y, uint8_t red, uint8_t green,
                uint8_t blue, int size);
// A stroke with round ends from (x1, y1) to (x2, y2); one print when both points are equal.
void DrawBrushLine(QImage& layer, const TBrushMask& brush, int x1, int y1, int x2, int y2, uint8_t red,
                   uint8_t green, uint8_t blue, int size);

} // namespace Zarvik
