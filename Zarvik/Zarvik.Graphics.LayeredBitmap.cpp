/*
 * Draws a 32-bit picture onto 24-bit targets by handing a per-pixel lambda to one of two loops.
 * DrawEach pairs target and source pixels one to one, while StretchEach first averages the source
 * box behind each target pixel. The lambdas may grey or brighten the colour or scale the alpha,
 * and Put then blends by that alpha or copies, as FIsLayered says. Of the loaders, LoadFromHIcon
 * turns FIsLayered on, LoadFromLayeredBitmap takes it from its source and LoadFromBitmap leaves it
 * as it was.
 */
#include "Zarvik.Graphics.LayeredBitmap.h"

#include "Zarvik.Graphics.Types.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zarvik {

namespace {

// An icon drawn at its own default size when none is asked for.
constexpr int DefaultIconSize = 16;

uint8_t Luminance(const TRGB32& pixel) {
    // The weights add up to 256, so the shift keeps white at 255 and leaves a pixel that is
    // already grey unchanged.
    return static_cast<uint8_t>((77 * pixel.r + 151 * pixel.g + 28 * pixel.b) >> 8);
}

uint8_t Blend(int alpha, uint8_t top, uint8_t below) {
    // Adding 127 rounds to nearest: alpha 128 with 255 over 0 gives 32767 / 255 = 128. Alpha 0
    // returns `below` exactly and alpha 255 returns `top`.
    return static_cast<uint8_t>(((255 - alpha) * below + top * alpha + 127) / 255);
}

// A layered image blends its colour in by `alpha`; another one is copied.
void Put(TRGB& pixel, bool layered, int alpha, uint8_t b, uint8_t g, uint8_t r) {
    pixel = layered ? TRGB{Blend(alpha, b, pixel.b), Blend(alpha, g, pixel.g), Blend(alpha, r, pixel.r)}
                    : TRGB{b, g, r};
}

// The target columns and rows a frame of width x height at (x, y) touches.
struct TClip {
    int Left, Top, Right, Bottom; // right and bottom exclusive
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

TClip ClipFrame(int x, int y, int width, int height, const QImage& target) {
    // The sums are made in 64 bits so that a large x plus width cannot overflow. A frame wholly
    // outside collapses onto one edge: x = -5 with width 3 gives 0 to 0, which Empty() reports.
    auto clamp = [](int64_t value, int limit) {
        return static_cast<int>(std::clamp<int64_t>(value, 0, limit));
    };
    return TClip{clamp(x, target.width()), clamp(y, target.height()),
                 clamp(int64_t(x) + width, target.width()), clamp(int64_t(y) + height, target.height())};
}

// Calls draw(targetPixel, sourcePixel) for every pixel the image covers at (x, y) inside the target.
template <typename TDraw> void DrawEach(const QImage& image, int x, int y, QImage& target, TDraw&& draw) {
    // The target is converted before the checks, so it becomes 24-bit even when nothing is drawn.
    SetPixelFormat(target, TPixelFormat::pf24bit);
    if (PixelFormatOf(image) != TPixelFormat::pf32bit || target.isNull())
        return;
    const TClip clip = ClipFrame(x, y, image.width(), image.height(), target);
    if (clip.Empty())
        return;
    PARGBArray out = ScanLines24(target);
    for (int ty = clip.Top; ty < clip.Bottom; ++ty) {
        const auto* in = reinterpret_cast<const TRGB32*>(image.constScanLine(ty - y));
        for (int tx = clip.Left; tx < clip.Right; ++tx)
            draw(out[static_cast<size_t>(ty)][tx], in[tx - x]);
    }
}

// Source boxes of the target columns (or rows) from `first` to `last` of a stretch to `size`.
std::vector<std::pair<int, int>> StretchBoxes(int origin, int first, int last, int sourceSize, int size) {
    const double scale = static_cast<double>(size) / sourceSize;
    // When reducing or at equal size the end bound belongs to the next box, so 1 is taken off: 4
    // to 2 gives boxes 0-1 and 2-3. When enlarging, the end bound is kept, as both bounds often
    // round to the same pixel: 2 to 4 gives 0-0, 0-1, 1-1 and 1-1.
    const int endCorrection = scale > 1 ? 0 : 1;
    std::vector<std::pair<int, int>> boxes;
    for (int t = first; t < last; ++t) {
        const int64_t offset = int64_t(t) - origin;
        // Held inside the image: at the last pixel of an enlargement the start rounds (ties to even) one
        // past the end, which would leave that pixel undrawn.
        boxes.emplace_back(std::min(sourceSize - 1, RoundToInt(offset / scale)),
                           std::min(sourceSize - 1, RoundToInt((offset + 1) / scale) - endCorrection));
    }
    return boxes;
}

// Calls draw(targetPixel, averages) with the box averages b, g, r, a of every target pixel of the stretch.
template <typename TDraw>
void StretchEach(const QImage& image, int x, int y, int width, int height, QImage& target, TDraw&& draw) {
    SetPixelFormat(target, TPixelFormat::pf24bit);
    if (PixelFormatOf(image) != TPixelFormat::pf32bit || target.isNull() || width <= 0 || height <= 0)
        return;
    const TClip clip = ClipFrame(x, y, width, height, target);
    if (clip.Empty())
        return;
    const auto cols = StretchBoxes(x, clip.Left, clip.Right, image.width(), width);
    const auto rows = StretchBoxes(y, clip.Top, clip.Bottom, image.height(), height);
    PARGBArray out = ScanLines24(target);
    for (int ty = clip.Top; ty < clip.Bottom; ++ty) {
        const auto [rowFirst, rowLast] = rows[static_cast<size_t>(ty - clip.Top)];
        for (int tx = clip.Left; tx < clip.Right; ++tx) {
            const auto [colFirst, colLast] = cols[static_cast<size_t>(tx - clip.Left)];
            // An empty box leaves the target pixel as it was; going on would make n zero and
            // divide by it.
            if (rowLast < rowFirst || colLast < colFirst)
                continue;
            uint32_t sum[4] = {};
            for (int sy = rowFirst; sy <= rowLast; ++sy) {
                const auto* in = reinterpret_cast<const TRGB32*>(image.constScanLine(sy));
                for (int sx = colFirst; sx <= colLast; ++sx) {
                    sum[0] += in[sx].b;
                    sum[1] += in[sx].g;
                    sum[2] += in[sx].r;
                    sum[3] += in[sx].l;
                }
            }
            // The box is inclusive at both ends, hence the + 1. Each channel is averaged on its
            // own, with the fraction cut off.
            const uint32_t n = uint32_t(rowLast - rowFirst + 1) * uint32_t(colLast - colFirst + 1);
            const TRGB32 average{uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n),
                                 uint8_t(sum[3] / n)};
            draw(out[static_cast<size_t>(ty)][tx], average);
        }
    }
}

} // namespace

TLayeredBitmap::TLayeredBitmap() {
    SetPixelFormat(TPixelFormat::pf32bit);
    // The exponent below 1 lifts the middle: 128 becomes 147, while 0 and 255 map to themselves.
    for (int i = 0; i < 256; ++i)
        FHighlightTable[static_cast<size_t>(i)] =
            static_cast<uint8_t>(RoundToInt(std::pow(i / 255.0, 0.8) * 255));
}

void TLayeredBitmap::DoDraw(int x, int y, QImage& target, bool highlighted) const {
    DrawEach(Image(), x, y, target, [&](TRGB& pixel, const TRGB32& source) {
        if (highlighted)
            Put(pixel, FIsLayered, source.l, FHighlightTable[source.b], FHighlightTable[source.g],
                FHighlightTable[source.r]);
        else
            Put(pixel, FIsLayered, source.l, source.b, source.g, source.r);
    });
}

void TLayeredBitmap::DoDrawGrayscale(int x, int y, QImage& target) const {
    DrawEach(Image(), x, y, target, [&](TRGB& pixel, const TRGB32& source) {
        const uint8_t grey = Luminance(source);
        Put(pixel, FIsLayered, source.l, grey, grey, grey);
    });
}

void TLayeredBitmap::DoDrawTransparent(int x, int y, uint8_t transparency, QImage& target) const {
    DrawEach(Image(), x, y, target, [&](TRGB& pixel, const TRGB32& source) {
        // Two half values multiply: transparency 128 on alpha 128 gives 16384 / 255 = 64. Without
        // FIsLayered, Put ignores the alpha, so transparency has no effect and the copy is opaque.
        Put(pixel, FIsLayered, transparency * source.l / 255, source.b, source.g, source.r);
    });
}

void TLayeredBitmap::DoStretchDraw(int x, int y, int width, int height, QImage& target) const {
    // At its own size the picture needs no averaging, and DoDraw gives the same pixels with less
    // work.
    if (width == Width() && height == Height()) {
        DoDraw(x, y, target, false);
        return;
    }
    StretchEach(Image(), x, y, width, height, target, [&](TRGB& pixel, const TRGB32& average) {
        Put(pixel, FIsLayered, average.l, average.b, average.g, average.r);
    });
}

void TLayeredBitmap::DoStretchDrawGrayscale(int x, int y, int width, int height, QImage& target) const {
    if (width == Width() && height == Height()) {
        DoDrawGrayscale(x, y, target);
        return;
    }
    StretchEach(Image(), x, y, width, height, target, [&](TRGB& pixel, const TRGB32& average) {
        // The grey is taken from the averaged colour, once per target pixel, not from each source
        // pixel.
        const uint8_t grey = Luminance(average);
        Put(pixel, FIsLayered, average.l, grey, grey, grey);
    });
}

void TLayeredBitmap::GrayScale() {
    // ScanLines32 throws for another layout, so this check turns that case into doing nothing.
    if (PixelFormat() != TPixelFormat::pf32bit || Empty())
        return;
    for (PARGB32 row : ScanLines32(Image()))
        for (int x = 0; x < Width(); ++x) {
            const uint8_t grey = Luminance(row[x]);
            row[x].b = row[x].g = row[x].r = grey;
        }
}

void TLayeredBitmap::LoadFromLayeredBitmap(const TLayeredBitmap* source) {
    if (!source)
        return;
    SetImage(source->Image());
    FIsLayered = source->FIsLayered;
}

void TLayeredBitmap::LoadFromBitmap(const QImage& bitmap) {
    const TPixelFormat format = PixelFormatOf(bitmap);
    if (format == TPixelFormat::pfOther)
        return;
    // QImage shares its pixels until one side writes; ScanLines32 detaches the copy, so the
    // caller's picture is not changed by the alpha fill.
    QImage copy = bitmap;
    // The call below needs its :: because the SetPixelFormat member used in the constructor hides
    // the global function. With alpha 255 everywhere, the picture draws the same whether
    // FIsLayered is set or not.
    if (format == TPixelFormat::pf24bit) {
        ::SetPixelFormat(copy, TPixelFormat::pf32bit);
        for (PARGB32 row : ScanLines32(copy))
            for (int x = 0; x < copy.width(); ++x)
                row[x].l = 255;
    }
    SetImage(std::move(copy));
}

void TLayeredBitmap::LoadFromHIcon(const QImage& icon, int width, int height, TColor background) {
    FIsLayered = true;
    // A zero height alone asks for the default, whatever the width: 32 x 0 becomes 16 x 16. A zero
    // width with a real height goes on to the blank bitmap below.
    if (height == 0)
        width = height = DefaultIconSize;
    if (width <= 0 || height <= 0 || icon.isNull()) {
        SetImage(NewBitmap(TPixelFormat::pf32bit, std::max(width, 0), std::max(height, 0)));
        return;
    }
    if (icon.width() == width && icon.height() == height) {
        SetImage(icon.convertToFormat(QImage::Format_ARGB32));
        return;
    }
    const TColor rgb = ColorToRGB(background);
    auto drawnOn = [&](QColor colour) {
        QImage canvas(width, height, QImage::Format_RGB32);
        canvas.fill(colour);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), icon);
        // The painter has to finish before the canvas it draws on is handed back.
        painter.end();
        return canvas;
    };
    // The result's colours come from this canvas, so half-transparent edges already hold some of
    // the background colour.
    const QImage coloured = drawnOn(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    const QImage white = drawnOn(Qt::white);
    const QImage black = drawnOn(Qt::black);
    QImage result = NewBitmap(TPixelFormat::pf32bit, width, height);
    for (int y = 0; y < height; ++y) {
        const QRgb* c = reinterpret_cast<const QRgb*>(coloured.constScanLine(y));
        const QRgb* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        PARGB32 out = ScanLine32(result, y);
        for (int x = 0; x < width; ++x) {
            // Over white a pixel is brighter than over black by 255 minus its alpha, so the last
            // byte of the result is 255 - (onWhite - onBlack), wrapped to 8 bits. Opaque: equal
            // values give -1, which is 255. Fully transparent: 0 - 255 - 1 = -256, which is 0. A
            // difference of 127 gives 128.
            const int onWhite = (qRed(w[x]) + qGreen(w[x]) + qBlue(w[x])) / 3;
            const int onBlack = (qRed(b[x]) + qGreen(b[x]) + qBlue(b[x])) / 3;
            out[x] = TRGB32{uint8_t(qBlue(c[x])), uint8_t(qGreen(c[x])), uint8_t(qRed(c[x])),
                            uint8_t((onBlack - onWhite - 1) & 0xFF)};
        }
    }
    SetImage(std::move(result));
}

} // namespace Zarvik
