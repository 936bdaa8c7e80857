/*
 * Stretches, turns and fills pictures, and paints brush strokes on a 32-bit layer that is then
 * blended into a 24-bit view. The stretch and rotation routines share one path: PlanArea finds the
 * source box of each frame column and row, AreaAverage walks those boxes, and a callback places
 * the averages. For the brush, MakeBrushMask has to fill the tables before StampBrush or
 * DrawBrushLine uses them with the same size. Those two lower the layer's alpha where they paint,
 * and BlendBrushLayer reads it that way round: 255 is untouched, 0 is full paint.
 */
#include "Zarvik.Graphics.Utils.h"

#include "Zarvik.Graphics.Types.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Zarvik {

namespace {

// Frame edges are summed in 64 bits and brought back here, so an extreme position saturates
// instead of wrapping.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Gives the picture the layout and at least the size; new area is zero-filled. A size that cannot be
// allocated leaves the picture as it was: the writers clip to whatever it is.
void PrepareTarget(QImage& bitmap, TPixelFormat format, int64_t right, int64_t bottom) {
    SetPixelFormat(bitmap, format);
    // The picture only grows: 100 wide with a frame from 80 to 130 becomes 130 wide, while a frame
    // ending at 60 leaves it at 100.
    const int width = ClampToInt(std::max<int64_t>(bitmap.width(), right));
    const int height = ClampToInt(std::max<int64_t>(bitmap.height(), bottom));
    if (width > bitmap.width() || height > bitmap.height())
        SetBitmapSize(bitmap, std::max(width, bitmap.width()), std::max(height, bitmap.height()), format);
}

// Takes 64-bit coordinates, so callers can test a position before narrowing it to an index.
bool Inside(const QImage& bitmap, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height();
}

// Lets the averaging code step by channel count over 24-bit and 32-bit rows alike; the pointers
// still refer to the picture's own buffer.
template <typename TRow> std::vector<uint8_t*> ByteRows(const std::vector<TRow*>& rows) {
    std::vector<uint8_t*> bytes(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        bytes[i] = reinterpret_cast<uint8_t*>(rows[i]);
    return bytes;
}

// --- Area averaging ------------------------------------------------------------------------------------

// Inclusive range of source columns or rows; empty when Last < First.
struct TSpan {
    int First = 0;
    int Last = -1;
    int Count() const { return Last >= First ? Last - First + 1 : 0; }
};

// The source box of every frame column and row, computed once per call.
struct TAreaPlan {
    std::vector<TSpan> Cols;
    std::vector<TSpan> Rows;
    // The tallest source box, from which AreaAverage picks the width of its column sums.
    int MaxRowCount = 0;
};

// Bounds round(step * i) from `origin`, the last one held to the picture's edge; a box starting before the
// picture is cut at 0.
std::vector<TSpan> AreaSpans(int origin, int sourceSize, int pictureSize, int count) {
    std::vector<TSpan> spans(static_cast<size_t>(count));
    // Neighbouring boxes share a bound, so they neither overlap nor leave a gap: 10 columns into 4
    // have step 2.5, bounds 0, 2, 5, 8, 10 and boxes 0-1, 2-4, 5-7, 8-9. When enlarging, two
    // bounds can round to the same value; that box is empty and its frame pixels are not written.
    const double step = static_cast<double>(sourceSize) / count;
    int bound = 0;
    for (int i = 0; i < count; ++i) {
        const int next = RoundToInt(step * (i + 1));
        const int64_t first = int64_t(origin) + bound;
        // This is the smaller of the box's own end and the picture's last index, written relative
        // to origin. A box wholly past the picture then has Last below First, and one wholly
        // before it has a negative Last, so both count as empty.
        const int64_t last =
            int64_t(origin) + std::min<int64_t>(int64_t(next) - 1, int64_t(pictureSize) - 1 - origin);
        spans[static_cast<size_t>(i)] = TSpan{ClampToInt(std::max<int64_t>(first, 0)), ClampToInt(last)};
        bound = next;
    }
    return spans;
}

TAreaPlan PlanArea(const QRect& sourceRect, const QImage& source, int width, int height) {
    TAreaPlan plan;
    plan.Cols = AreaSpans(sourceRect.x(), sourceRect.width(), source.width(), width);
    plan.Rows = AreaSpans(sourceRect.y(), sourceRect.height(), source.height(), height);
    for (const TSpan& span : plan.Rows)
        plan.MaxRowCount = std::max(plan.MaxRowCount, span.Count());
    return plan;
}

// Calls put(j, k, averages) for every frame pixel whose box is not empty. Per frame row, the column sums
// over its source rows are built first (contiguous bytes), then each frame column adds its span of them.
template <int Ch, typename TSum, typename TPut>
void AreaAverageAs(const std::vector<uint8_t*>& rows, const TAreaPlan& plan, TPut&& put) {
    // Finds the source columns that are used at all, so that the sums cover just that stretch of
    // each row.
    int colFirst = INT_MAX, colLast = INT_MIN;
    for (const TSpan& span : plan.Cols)
        if (span.Count() > 0) {
            colFirst = std::min(colFirst, span.First);
            colLast = std::max(colLast, span.Last);
        }
    // No column has a box, so the starting extremes were never replaced and there is nothing to
    // average.
    if (colFirst > colLast)
        return;
    const size_t from = static_cast<size_t>(colFirst) * Ch;
    const size_t count = static_cast<size_t>(colLast - colFirst + 1) * Ch;
    // One sum per channel byte, reused for each frame row.
    std::vector<TSum> sums(count);
    TSum* const s = sums.data();
    const int frameWidth = static_cast<int>(plan.Cols.size());
    for (int k = 0; k < static_cast<int>(plan.Rows.size()); ++k) {
        const TSpan rowSpan = plan.Rows[static_cast<size_t>(k)];
        const int rowCount = rowSpan.Count();
        if (rowCount == 0)
            continue;
        {
            // The first row is assigned, not added, which also clears the sums left from the frame
            // row before.
            const uint8_t* row = rows[static_cast<size_t>(rowSpan.First)] + from;
            for (size_t i = 0; i < count; ++i)
                s[i] = row[i];
        }
        for (int r = rowSpan.First + 1; r <= rowSpan.Last; ++r) {
            const uint8_t* row = rows[static_cast<size_t>(r)] + from;
            // The cast is needed because a 16-bit sum is promoted to int for the addition;
            // AreaAverage has chosen TSum so that the value fits.
            for (size_t i = 0; i < count; ++i)
                s[i] = static_cast<TSum>(s[i] + row[i]);
        }
        for (int j = 0; j < frameWidth; ++j) {
            const TSpan colSpan = plan.Cols[static_cast<size_t>(j)];
            const int colCount = colSpan.Count();
            if (colCount == 0)
                continue;
            // Wider than the column sums, since a box can span many columns that are each near the
            // limit of TSum.
            uint64_t total[Ch] = {};
            // The sums start at colFirst, not at column 0, so the box is found relative to it.
            const TSum* first = s + static_cast<size_t>(colSpan.First - colFirst) * Ch;
            for (int c = 0; c < colCount; ++c)
                for (int ch = 0; ch < Ch; ++ch)
                    total[ch] += first[c * Ch + ch];
            // The division cuts off the fraction: a box holding 10 and 13 averages to 11.
            const uint64_t n = uint64_t(colCount) * uint64_t(rowCount);
            uint8_t average[Ch];
            for (int ch = 0; ch < Ch; ++ch)
                average[ch] = static_cast<uint8_t>(total[ch] / n);
            put(j, k, average);
        }
    }
}

// The narrowest column sum that cannot overflow for the plan's tallest box.
template <int Ch, typename TPut>
void AreaAverage(const std::vector<uint8_t*>& rows, const TAreaPlan& plan, TPut&& put) {
    // 257 rows of 255 make 65535, the largest 16-bit value, and 16843009 rows of 255 make
    // 4294967295, the largest 32-bit one. One row more could overflow, so the limits must follow
    // the sum types.
    if (plan.MaxRowCount <= 257)
        AreaAverageAs<Ch, uint16_t>(rows, plan, put);
    else if (plan.MaxRowCount <= 16843009)
        AreaAverageAs<Ch, uint32_t>(rows, plan, put);
    else
        AreaAverageAs<Ch, uint64_t>(rows, plan, put);
}

bool EmptyFrame(int width, int height, const QRect& sourceRect, const QImage& source) {
    return width <= 0 || height <= 0 || source.isNull() || sourceRect.width() <= 0 ||
           sourceRect.height() <= 0;
}

// The three stretch routines: the source (Ch bytes a pixel) made 24- or 32-bit, the target given its
// layout and grown, then put(targetPixelBytes, averages) for every frame pixel inside the target.
template <int Ch, typename TPut>
void AreaIntoFrame(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                   QImage& target, TPixelFormat targetFormat, TPut&& put) {
    // The conversion is done on the caller's own picture, so a source in another layout stays
    // converted afterwards.
    SetPixelFormat(source, Ch == 4 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    // This comes before the empty check, so even an empty frame sets the target's layout. It must
    // also come before the rows are taken, as growing the picture replaces its buffer.
    PrepareTarget(target, targetFormat, int64_t(x) + std::max(width, 0), int64_t(y) + std::max(height, 0));
    if (EmptyFrame(width, height, sourceRect, source))
        return;
    const std::vector<uint8_t*> rows =
        Ch == 4 ? ByteRows(ScanLines32(source)) : ByteRows(ScanLines24(source));
    const std::vector<uint8_t*> out =
        targetFormat == TPixelFormat::pf32bit ? ByteRows(ScanLines32(target)) : ByteRows(ScanLines24(target));
    const int bytes = targetFormat == TPixelFormat::pf32bit ? 4 : 3;
    AreaAverage<Ch>(rows, PlanArea(sourceRect, source, width, height),
                    [&](int j, int k, const uint8_t* average) {
                        const int64_t tx = int64_t(x) + j, ty = int64_t(y) + k;
                        // Frames may start at a negative position, and growing may have failed, so
                        // each pixel is tested against the size the target really has.
                        if (Inside(target, tx, ty))
                            put(out[static_cast<size_t>(ty)] + tx * bytes, average);
                    });
}

// Turns are clockwise: Right is 90 degrees, Half is 180 and Left is 270.
enum class TTurn { None, Right, Half, Left };

void DrawRotatedImage(TTurn turn, int x, int y, int width, int height, QImage& source, QImage& target,
                      TColor background) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Width and height describe the frame before turning, so a quarter turn swaps them in the
    // target: a 30 x 20 frame covers 20 x 30.
    const bool across = turn == TTurn::Right || turn == TTurn::Left;
    // Also makes the target 24-bit and large enough, so it has to run before the target's rows are
    // taken. It comes before the empty check too: with a width or height of 0 the whole target
    // gets the background.
    FillFrameAround(x, y, across ? height : width, across ? width : height, target, background);
    const QRect whole = source.rect();
    if (EmptyFrame(width, height, whole, source))
        return;
    const TAreaPlan plan = PlanArea(whole, source, width, height);
    const std::vector<uint8_t*> rows = ByteRows(ScanLines24(source));
    PARGBArray out = ScanLines24(target);
    const int64_t w = width, h = height;
    auto put = [&](int j, int k, const uint8_t* average) {
        int64_t tx = 0, ty = 0;
        switch (turn) {
        case TTurn::None:
            tx = int64_t(x) + j, ty = int64_t(y) + k;
            break;
        case TTurn::Right:
            // The top row of the frame becomes the right-hand column: with h = 2, pixel (0, 0)
            // lands at (x + 1, y) and pixel (0, 1) at (x, y).
            tx = x + h - 1 - k, ty = int64_t(y) + j;
            break;
        case TTurn::Half:
            tx = x + w - 1 - j, ty = y + h - 1 - k;
            break;
        case TTurn::Left:
            // The top row becomes the left-hand column, read upwards: with w = 3, pixel (0, 0)
            // lands at (x, y + 2).
            tx = int64_t(x) + k, ty = y + w - 1 - j;
            break;
        }
        if (Inside(target, tx, ty))
            out[static_cast<size_t>(ty)][tx] = TRGB{average[0], average[1], average[2]};
    };
    AreaAverage<3>(rows, plan, put);
}

// --- Brush ---------------------------------------------------------------------------------------------

size_t BrushIndex(int dx, int dy) {
    // The tables are one plane stored row by row, with the brush's middle at (BrushCentre,
    // BrushCentre), so offsets may be negative.
    return static_cast<size_t>((BrushCentre + dy) * BrushPlaneSide + BrushCentre + dx);
}

int BrushRadius(int size) {
    // The size is limited first, which bounds the offsets passed to BrushIndex. Halving drops the
    // odd pixel: sizes 6 and 7 both give radius 3.
    return std::clamp(size, 0, MaxBrushSize) / 2;
}

int Luminance(int red, int green, int blue) {
    return (77 * red + 151 * green + 28 * blue) >> 8;
}

// Shared by the two view routines; `source(j, k)` gives the layer pixel of frame pixel (j, k).
template <typename TSource>
void BlendBrushLayer(int x, int y, int width, int height, QImage& layer, QImage& view, double transparency,
                     int method, bool roundedShift, TSource&& source) {
    // Unlike the stretch routines this converts nothing: a layer or view of another layout is left
    // alone.
    if (width <= 0 || height <= 0 || PixelFormatOf(layer) != TPixelFormat::pf32bit ||
        PixelFormatOf(view) != TPixelFormat::pf24bit)
        return;
    transparency = std::clamp(transparency, 0.0, 1.0);
    const int l = RoundToInt(transparency * 255);
    const int nl = 255 - l;
    // The weight is the share of the view that is kept, out of 255. Layer alpha 255 always gives
    // 255, and alpha 0 at transparency 1 gives 0. So a higher transparency shows more paint, and
    // at 0 every weight is 255 and the view does not change.
    std::array<int, 256> weights{};
    for (int i = 0; i < 256; ++i)
        weights[static_cast<size_t>(i)] = RoundToInt(255 - transparency * (255 - i));
    const PARGB32Array layerRows = ScanLines32(layer);
    PARGBArray viewRows = ScanLines24(view);
    for (int k = 0; k < height; ++k) {
        const int64_t vy = int64_t(y) + k;
        if (vy < 0 || vy >= view.height())
            continue;
        for (int j = 0; j < width; ++j) {
            const int64_t vx = int64_t(x) + j;
            if (vx < 0 || vx >= view.width())
                continue;
            const QPoint at = source(j, k);
            const TRGB32 paint = layerRows[static_cast<size_t>(at.y())][at.x()];
            TRGB& pixel = viewRows[static_cast<size_t>(vy)][vx];
            const int w = weights[paint.l];
            if (method == BrushMethodColorReplace) {
                const int ls = Luminance(paint.r, paint.g, paint.b);
                // The luminance is a divisor below, so paint that is black or nearly black is
                // skipped, as are pixels without paint.
                if (ls < 2 || w == 255)
                    continue;
                // Read before the first replace call, because each call changes a channel that
                // this luminance depends on.
                const int lv = Luminance(pixel.r, pixel.g, pixel.b);
                auto replace = [&](uint8_t layerChannel, uint8_t& viewChannel) {
                    // Scales the paint to the brightness of the view pixel, then mixes in the old
                    // channel by nl. Dark paint can overshoot: pure blue has luminance 27, and on
                    // a white pixel at full strength its blue comes to 2398, hence the cap at 255.
                    const int d = std::min(255, (layerChannel * (l * lv) / ls + viewChannel * nl) >> 8);
                    // The two forms can differ by one level: with w = 0 and d = 200 the shift
                    // gives 51127 >> 8 = 199, the division 200.
                    viewChannel =
                        static_cast<uint8_t>(roundedShift ? ((255 - w) * d + viewChannel * w + 127) >> 8
                                                          : ((255 - w) * d + viewChannel * w) / 255);
                };
                replace(paint.b, pixel.b);
                replace(paint.g, pixel.g);
                replace(paint.r, pixel.r);
            } else {
                // Where nothing was painted the picture stays as it is (the blend's shift would darken
                // every untouched pixel by one level).
                if (w == 255)
                    continue;
                // The weights add up to 255 but the shift divides by 256, so full white paint ends
                // at 254.
                pixel.b = static_cast<uint8_t>((paint.b * (255 - w) + pixel.b * w) >> 8);
                pixel.g = static_cast<uint8_t>((paint.g * (255 - w) + pixel.g * w) >> 8);
                pixel.r = static_cast<uint8_t>((paint.r * (255 - w) + pixel.r * w) >> 8);
            }
        }
    }
}

void Paint(TRGB32& pixel, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    pixel.r = red;
    pixel.g = green;
    pixel.b = blue;
    // Lower alpha means stronger paint, so overlapping strokes keep the stronger of the two and do
    // not add up. The colour is simply replaced by the latest stroke.
    pixel.l = std::min(pixel.l, alpha);
}

} // namespace

void FillColor24(QImage& bitmap, TColor color) {
    // Another layout is ignored, not converted; FillFrameAround is the one that converts.
    if (PixelFormatOf(bitmap) != TPixelFormat::pf24bit)
        return;
    const TColor rgb = ColorToRGB(color);
    const TRGB fill{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
    for (PARGB row : ScanLines24(bitmap))
        std::fill(row, row + bitmap.width(), fill);
}

void FillFrameAround(int x, int y, int width, int height, QImage& bitmap, TColor color) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    PrepareTarget(bitmap, TPixelFormat::pf24bit, int64_t(x) + width, int64_t(y) + height);
    const TColor rgb = ColorToRGB(color);
    const TRGB fill{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
    const int bitmapWidth = bitmap.width();
    const int left = std::clamp(x, 0, bitmapWidth);
    // Held to at least `left`, so the two fills never overlap: on a 10 pixel row, x = 3 and width
    // 4 fill 0-2 and 7-9. A frame wholly to the left gives 0 and 0, and the second fill then
    // covers the row.
    const int right = ClampToInt(std::clamp<int64_t>(int64_t(x) + width, left, bitmapWidth));
    PARGBArray rows = ScanLines24(bitmap);
    for (int row = 0; row < bitmap.height(); ++row) {
        PARGB line = rows[static_cast<size_t>(row)];
        // Rows above or below the frame are filled from edge to edge; the others only beside it,
        // so the frame's own pixels keep their old content.
        if (row < y || int64_t(row) >= int64_t(y) + height) {
            std::fill(line, line + bitmapWidth, fill);
        } else {
            std::fill(line, line + left, fill);
            std::fill(line + right, line + bitmapWidth, fill);
        }
    }
}

void DrawRotatedImage0(int x, int y, int width, int height, QImage& source, QImage& target,
                       TColor background) {
    DrawRotatedImage(TTurn::None, x, y, width, height, source, target, background);
}

void DrawRotatedImage90(int x, int y, int width, int height, QImage& source, QImage& target,
                        TColor background) {
    DrawRotatedImage(TTurn::Right, x, y, width, height, source, target, background);
}

void DrawRotatedImage180(int x, int y, int width, int height, QImage& source, QImage& target,
                         TColor background) {
    DrawRotatedImage(TTurn::Half, x, y, width, height, source, target, background);
}

void DrawRotatedImage270(int x, int y, int width, int height, QImage& source, QImage& target,
                         TColor background) {
    DrawRotatedImage(TTurn::Left, x, y, width, height, source, target, background);
}

void StretchRect24To24(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                       QImage& target) {
    AreaIntoFrame<3>(x, y, width, height, sourceRect, source, target, TPixelFormat::pf24bit,
                     [&](uint8_t* pixel, const uint8_t* average) { std::copy_n(average, 3, pixel); });
}

void StretchRect24To32(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                       QImage& target, uint8_t alpha) {
    AreaIntoFrame<3>(x, y, width, height, sourceRect, source, target, TPixelFormat::pf32bit,
                     [&](uint8_t* pixel, const uint8_t* average) {
                         std::copy_n(average, 3, pixel);
                         // Only pixels written here get this alpha; area added while growing stays
                         // zero-filled outside the frame.
                         pixel[3] = alpha;
                     });
}

void DrawAlpha32To32(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                     QImage& target, bool copyAlpha) {
    const TAlphaSumTable& alphaSum = InitAlphaSumTable();
    AreaIntoFrame<4>(x, y, width, height, sourceRect, source, target, TPixelFormat::pf32bit,
                     [&](uint8_t* pixel, const uint8_t* average) {
                         const int a = average[3];
                         // Replaces all four bytes, so transparent source pixels overwrite the
                         // target as well.
                         if (copyAlpha) {
                             std::copy_n(average, 4, pixel);
                             return;
                         }
                         // The colour is mixed by the source alpha alone, rounded to nearest: 200
                         // over 100 at alpha 128 gives 38427 / 255 = 150.
                         for (int c = 0; c < 3; ++c)
                             pixel[c] =
                                 static_cast<uint8_t>((average[c] * a + pixel[c] * (255 - a) + 127) / 255);
                         // The loop above touched only the colours, so this still reads the old
                         // alpha. The target's alpha picks the table row: 128 with 128 gives 192.
                         pixel[3] = alphaSum[static_cast<size_t>(pixel[3] * 256 + a)];
                     });
}

void StretchRectNearest24(int x, int y, int width, int height, const QRect& sourceRect, const QImage& source,
                          QImage& target) {
    // Neither picture is converted or grown here; a wrong layout on either side means nothing is
    // drawn.
    if (width <= 0 || height <= 0 || PixelFormatOf(source) != TPixelFormat::pf24bit ||
        PixelFormatOf(target) != TPixelFormat::pf24bit)
        return;
    PARGBArray out = ScanLines24(target);
    // The column mapping is the same for each row, so it is worked out once. Doubling a picture 2
    // wide to 4 gives 0, 0, 1 and 2, and the clamp holds the last to column 1.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j)
        columns[static_cast<size_t>(j)] =
            std::clamp(RoundToInt(static_cast<double>(j) * sourceRect.width() / width) + sourceRect.x(), 0,
                       source.width() - 1);
    for (int k = 0; k < height; ++k) {
        const int64_t ty = int64_t(y) + k;
        if (ty < 0 || ty >= target.height())
            continue;
        const int sy =
            std::clamp(RoundToInt(static_cast<double>(k) * sourceRect.height() / height) + sourceRect.y(), 0,
                       source.height() - 1);
        const auto* in = reinterpret_cast<const TRGB*>(source.constScanLine(sy));
        for (int j = 0; j < width; ++j) {
            const int64_t tx = int64_t(x) + j;
            if (tx >= 0 && tx < target.width())
                out[static_cast<size_t>(ty)][tx] = in[columns[static_cast<size_t>(j)]];
        }
    }
}

void DrawBrushMask(int x, int y, int width, int height, QImage& layer, QImage& view, double transparency,
                   int method) {
    const int sourceWidth = layer.width(), sourceHeight = layer.height();
    // `true` picks the rounded shift for colour replacement, where DrawBrushMaskRect divides by
    // 255. The whole layer is spread over the frame.
    BlendBrushLayer(x, y, width, height, layer, view, transparency, method, true, [&](int j, int k) {
        return QPoint(
            std::clamp(RoundToInt(static_cast<double>(j) * sourceWidth / width), 0, sourceWidth - 1),
            std::clamp(RoundToInt(static_cast<double>(k) * sourceHeight / height), 0, sourceHeight - 1));
    });
}

void DrawBrushMaskRect(int x, int y, int width, int height, const QRect& sourceRect, QImage& layer,
                       QImage& view, double transparency, int method) {
    const int layerWidth = layer.width(), layerHeight = layer.height();
    BlendBrushLayer(x, y, width, height, layer, view, transparency, method, false, [&](int j, int k) {
        const int sx = RoundToInt(static_cast<double>(j) * sourceRect.width() / width) + sourceRect.x();
        const int sy =
            RoundToInt(static_cast<double>(k) * sourceRect.height() / height - 0.5) + sourceRect.y();
        // The rectangle may reach outside the layer; positions beyond it repeat the edge pixels
        // instead of reading past a row.
        return QPoint(std::clamp(sx, 0, layerWidth - 1), std::clamp(sy, 0, layerHeight - 1));
    });
}

void MakeBrushMask(TBrushMask& brush, int size) {
    const int r = BrushRadius(size);
    // Radius 0 would make the scale 0 and the ratio 0 / 0; with 1 the brush is a single pixel at
    // full strength.
    const int q = std::max(r * r, 1);
    const double scale = q / std::sqrt(255.0);
    // Only the square of this radius is written. Entries further out keep what a larger brush left
    // there, which is why the painting calls must use this size.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int d2 = dx * dx + dy * dy;
            const size_t at = BrushIndex(dx, dy);
            if (d2 > q) {
                // Alpha is not reset here, so it means something only where Mask is 1.
                brush.Mask[at] = 0;
            } else {
                brush.Mask[at] = 1;
                // Squaring the ratio gives 255 * (d2 / q)^2, paint that is strong in the middle
                // and fades late. With radius 10, the centre gets 0, distance 5 gets 16 and the
                // rim at distance 10 gets 255, which is no paint.
                const double ratio = d2 / scale;
                brush.Alpha[at] = static_cast<uint8_t>(std::min(RoundToInt(ratio * ratio), 255));
            }
        }
}

void StampBrush(const TBrushMask& brush, QImage& layer, int x, int y, uint8_t red, uint8_t green,
                uint8_t blue, int size) {
    if (PixelFormatOf(layer) != TPixelFormat::pf32bit)
        return;
    const int h = BrushRadius(size);
    PARGB32Array rows = ScanLines32(layer);
    for (int dy = -h; dy <= h; ++dy) {
        const int64_t py = int64_t(y) + dy;
        if (py < 0 || py >= layer.height())
            continue;
        for (int dx = -h; dx <= h; ++dx) {
            const int64_t px = int64_t(x) + dx;
            const size_t at = BrushIndex(dx, dy);
            // The mask is tested before Alpha is used, as the corners of the square may hold old
            // values.
            if (px >= 0 && px < layer.width() && brush.Mask[at] == 1)
                Paint(rows[static_cast<size_t>(py)][px], red, green, blue, brush.Alpha[at]);
        }
    }
}

void DrawBrushLine(QImage& layer, const TBrushMask& brush, int x1, int y1, int x2, int y2, uint8_t red,
                   uint8_t green, uint8_t blue, int size) {
    // Without a direction there is no line to measure from, so a single click becomes one round
    // stamp.
    if (x1 == x2 && y1 == y2) {
        StampBrush(brush, layer, x1, y1, red, green, blue, size);
        return;
    }
    if (PixelFormatOf(layer) != TPixelFormat::pf32bit)
        return;
    const int r = BrushRadius(size);
    // The box around both ends, widened by the radius and cut to the layer. It is computed in 64
    // bits so that the widening cannot overflow, and a line wholly outside gives an empty loop.
    const int64_t left = std::max<int64_t>(int64_t(std::min(x1, x2)) - r, 0);
    const int64_t right = std::min<int64_t>(int64_t(std::max(x1, x2)) + r, layer.width() - 1);
    const int64_t top = std::max<int64_t>(int64_t(std::min(y1, y2)) - r, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(std::max(y1, y2)) + r, layer.height() - 1);
    const double ux = double(x2) - x1, uy = double(y2) - y1;
    const double length = std::hypot(ux, uy);
    // The constant term of the line's equation, worked out once for the perpendicular distance
    // below.
    const double cross = double(x1) * y2 - double(x2) * y1;
    PARGB32Array rows = ScanLines32(layer);
    for (int64_t py = top; py <= bottom; ++py)
        for (int64_t px = left; px <= right; ++px) {
            // Projects the pixel onto the line from either end. Opposite signs mean it lies beside
            // the segment; otherwise it lies past an end, which gives round caps.
            const double t1 = (px - x1) * ux + (py - y1) * uy;
            const double t2 = (px - x2) * ux + (py - y2) * uy;
            int d = 0;
            // For a line from (0, 0) to (10, 0), pixel (13, 4) has 130 and 30, so its distance is
            // to the nearer end, 5. Pixel (5, 3) has 50 and -50 and takes the perpendicular
            // distance, 30 / 10 = 3.
            if (t1 * t2 >= 0)
                d = RoundToInt(std::min(std::hypot(double(px - x1), double(py - y1)),
                                        std::hypot(double(px - x2), double(py - y2))));
            else
                d = std::abs(RoundToInt((cross + (double(y1) - y2) * px + ux * py) / length));
            // The mask's middle row serves as a table of strength by distance. Each pixel is
            // painted once, by its distance to the segment, so the stroke is even along its length
            // without a row of stamps.
            if (d < r)
                Paint(rows[static_cast<size_t>(py)][px], red, green, blue, brush.Alpha[BrushIndex(d, 0)]);
        }
}

} // namespace Zarvik
