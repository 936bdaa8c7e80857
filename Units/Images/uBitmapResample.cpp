#include "uBitmapResample.h"

#include "Zarvik.Graphics.Types.h"
#include "uExceptions.h"
#include "uMath.h"
#include "uPixelFormat.h"
#include "uRowBands.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define LUMORIA_RESAMPLE_AVX2 1
#include <immintrin.h>
#endif
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using TRows = std::vector<uint8_t*>;

constexpr int ProgressRowStep = 50;
// Box sums stay in 32 bits while a sum of this many bytes cannot pass 2^32 - 1.
constexpr uint64_t MaxBoxFor32BitSums = UINT32_MAX / 255;

// The rows of a 24- or 32-bit picture as bytes; none for a null picture.
TRows RowsOf(QImage& bitmap) {
    TRows rows;
    if (PixelFormatOf(bitmap) == TPixelFormat::pf32bit) {
        for (Zarvik::PARGB32 row : Zarvik::ScanLines32(bitmap))
            rows.push_back(reinterpret_cast<uint8_t*>(row));
    } else if (!bitmap.isNull()) {
        for (Zarvik::PARGB row : Zarvik::ScanLines24(bitmap))
            rows.push_back(reinterpret_cast<uint8_t*>(row));
    }
    return rows;
}

// 32 bits stay only when both pictures have them; anything else makes both 24-bit. Gives the format.
TPixelFormat MatchFormats(QImage& source, QImage& dest) {
    if (PixelFormatOf(source) == TPixelFormat::pf32bit && PixelFormatOf(dest) == TPixelFormat::pf32bit)
        return TPixelFormat::pf32bit;
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    return TPixelFormat::pf24bit;
}

// Round for values well inside ±2^51 without a library call: adding 1.5 * 2^52 leaves no fraction bits,
// so the addition itself rounds to nearest, ties to even, exactly as nearbyint does in the default mode.
inline double RoundSmall(double x) {
    constexpr double Shift = 6755399441055744.0;
    return (x + Shift) - Shift;
}

int Trunc(double x) {
    return ToIntSaturated(std::trunc(x));
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// a * b / c rounded to nearest, halves up (the arguments here are positive); in 64 bits, so it cannot fail.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const int64_t product = a * b;
    return (product + c / 2) / c;
}

void CheckedToInt(int64_t value) {
    if (value < INT_MIN || value > INT_MAX)
        throw Exception(QStringLiteral("Integer overflow"));
}

// True when the caller asked to stop after this row, which is one of every 50th.
bool ReportAfter(const TResizeProgress& progress, int row, int height) {
    bool cancel = false;
    progress(RoundToInt(row * 100.0 / height), cancel);
    return cancel;
}

// True when the caller asked to stop. Called after every row; reports only every 50th.
bool ReportRow(const TResizeProgress& progress, int row, int height) {
    return progress && row % ProgressRowStep == 0 && ReportAfter(progress, row, height);
}

// The report of RunRowWaves for a progress callback; none without one.
std::function<bool(int)> RowReporter(const TResizeProgress* progress, int height) {
    if (progress == nullptr || !*progress)
        return {};
    return [progress, height](int row) { return ReportAfter(*progress, row, height); };
}

// Row i of a routine with progress draws destination row offset + i: kept so a stop can give back the
// rows drawn past it. Copies nothing without a progress callback.
TKeptRows KeptDestRows(const TResizeProgress* progress, const TRows& destRows, int64_t offset, int count,
                       std::size_t bytes) {
    return TKeptRows(progress != nullptr && *progress, count, bytes, [&destRows, offset](int i) {
        const int64_t row = offset + i;
        return row >= 0 && row < static_cast<int64_t>(destRows.size()) ? destRows[static_cast<size_t>(row)]
                                                                       : nullptr;
    });
}

// SetBitmapSize, except that a picture whose new size cannot be allocated stays as it is (the callers
// then find it too small and draw nothing). Allocating without filling only reserves the memory.
void SetSize(QImage& bitmap, int width, int height, TPixelFormat format) {
    if (!bitmap.isNull() && width > 0 && height > 0 && QSize(width, height) != bitmap.size() &&
        QImage(width, height, bitmap.format()).isNull())
        return;
    SetBitmapSize(bitmap, width, height, format);
}

// Grows a picture to at least the given size, keeping its pixels.
void GrowTo(QImage& bitmap, int64_t width, int64_t height, TPixelFormat format) {
    const int newWidth = ClampToInt(std::max<int64_t>(bitmap.width(), width));
    const int newHeight = ClampToInt(std::max<int64_t>(bitmap.height(), height));
    if (newWidth > bitmap.width() || newHeight > bitmap.height())
        SetSize(bitmap, newWidth, newHeight, format);
}

// --- Box averages ---------------------------------------------------------------------------------------

// Inclusive range of source columns or rows; empty when first > last.
struct TSpan {
    int First = 0;
    int Last = -1;
    int Count() const { return Last >= First ? Last - First + 1 : 0; }
};

// What a box's channel sum becomes.
enum class TBoxDivide { Plain, Sharp };

// One destination row of box averages: the column sums over the row span are built first (a loop over
// contiguous bytes), then each destination column adds its span of them. Destination column j is written
// at byte (x + j) * Ch of `out`, for j in [jFirst, jEnd); columns with an empty box stay as they are.
template <int Ch, typename TColumnSum>
void BoxAverageRow(const TRows& source, int sourceWidth, TSpan rows, const std::vector<TSpan>& cols,
                   TSpan colRange, int jFirst, int jEnd, int x, uint8_t* out, TBoxDivide divide,
                   std::vector<TColumnSum>& columnSums) {
    const int rowCount = rows.Count();
    if (rowCount == 0 || colRange.Count() == 0)
        return;
    const size_t from = static_cast<size_t>(colRange.First) * Ch;
    const size_t to = static_cast<size_t>(colRange.Last + 1) * Ch;
    columnSums.resize(static_cast<size_t>(sourceWidth) * Ch);
    TColumnSum* sums = columnSums.data();
    {
        const uint8_t* row = source[static_cast<size_t>(rows.First)];
        for (size_t i = from; i < to; ++i)
            sums[i] = row[i];
    }
    for (int r = rows.First + 1; r <= rows.Last; ++r) {
        const uint8_t* row = source[static_cast<size_t>(r)];
        for (size_t i = from; i < to; ++i)
            sums[i] += row[i];
    }
    for (int j = jFirst; j < jEnd; ++j) {
        const TSpan span = cols[static_cast<size_t>(j)];
        const int colCount = span.Count();
        if (colCount == 0)
            continue;
        const uint64_t n = static_cast<uint64_t>(colCount) * static_cast<uint64_t>(rowCount);
        uint8_t* pixel = out + static_cast<size_t>(x + j) * Ch;
        const TColumnSum* first = sums + static_cast<size_t>(span.First) * Ch;
        if (n <= MaxBoxFor32BitSums && divide == TBoxDivide::Plain) {
            uint32_t total[Ch] = {};
            for (int c = 0; c < colCount; ++c)
                for (int k = 0; k < Ch; ++k)
                    total[k] += static_cast<uint32_t>(first[c * Ch + k]);
            const uint32_t n32 = static_cast<uint32_t>(n);
            for (int k = 0; k < Ch; ++k)
                pixel[k] = static_cast<uint8_t>(total[k] / n32);
            continue;
        }
        uint64_t total[Ch] = {};
        for (int c = 0; c < colCount; ++c)
            for (int k = 0; k < Ch; ++k)
                total[k] += static_cast<uint64_t>(first[c * Ch + k]);
        for (int k = 0; k < Ch; ++k) {
            if (divide == TBoxDivide::Plain) {
                pixel[k] = static_cast<uint8_t>(total[k] / n);
            } else {
                // The sum was a checked 32-bit integer; 65535 div n is 0 for boxes above 65535 pixels.
                if (total[k] > static_cast<uint64_t>(INT32_MAX))
                    throw Exception(QStringLiteral("Integer overflow"));
                pixel[k] = static_cast<uint8_t>((total[k] * (65535 / n)) >> 16);
            }
        }
    }
}

// A whole box resize: destination row Y + y averages the source rows Rows[y], destination column X + j
// the source columns Cols[j]. Spans lie inside the source.
struct TBoxJob {
    std::vector<TSpan> Cols;
    std::vector<TSpan> Rows;
    int X = 0;
    int Y = 0;
    TBoxDivide Divide = TBoxDivide::Plain;
    const TResizeProgress* Progress = nullptr;
};

template <int Ch, typename TColumnSum> bool RunBoxJobAs(const TBoxJob& job, QImage& source, QImage& dest) {
    const TRows sourceRows = RowsOf(source);
    const TRows destRows = RowsOf(dest);
    const int sourceWidth = source.width();
    const int width = static_cast<int>(job.Cols.size());
    const int height = static_cast<int>(job.Rows.size());
    const int jFirst = static_cast<int>(std::clamp<int64_t>(-int64_t(job.X), 0, width));
    const int jEnd = static_cast<int>(std::clamp<int64_t>(int64_t(dest.width()) - job.X, jFirst, width));
    TSpan colRange{INT_MAX, INT_MIN};
    for (int j = jFirst; j < jEnd; ++j) {
        const TSpan span = job.Cols[static_cast<size_t>(j)];
        if (span.Count() == 0)
            continue;
        colRange.First = std::min(colRange.First, span.First);
        colRange.Last = std::max(colRange.Last, span.Last);
    }
    // Every destination row sums its own source rows: bands share nothing but the pictures.
    auto rows = [&](int first, int end) {
        std::vector<TColumnSum> columnSums;
        for (int y = first; y < end; ++y) {
            const int64_t destY = int64_t(job.Y) + y;
            if (destY >= 0 && destY < static_cast<int64_t>(destRows.size()) && colRange.Count() > 0)
                BoxAverageRow<Ch>(sourceRows, sourceWidth, job.Rows[static_cast<size_t>(y)], job.Cols,
                                  colRange, jFirst, jEnd, job.X, destRows[static_cast<size_t>(destY)],
                                  job.Divide, columnSums);
        }
    };
    // The work follows the source pixels read as much as the pixels written.
    const int64_t pixels = int64_t(sourceWidth) * source.height() + int64_t(jEnd - jFirst) * height;
    const TKeptRows kept = KeptDestRows(job.Progress, destRows, job.Y, height, size_t(dest.width()) * Ch);
    return RunRowWaves(height, ProgressRowStep, RowBandsFor(pixels, height), rows,
                       RowReporter(job.Progress, height), kept.Keep(), kept.Restore());
}

// Leaves out rows and columns outside the destination. False when the progress callback cancelled.
bool RunBoxJob(const TBoxJob& job, QImage& source, QImage& dest) {
    if (!source.isNull() && PixelFormatOf(source) != PixelFormatOf(dest))
        return true; // the destination could not take the source's format
    int longestRowSpan = 0;
    for (const TSpan& span : job.Rows)
        longestRowSpan = std::max(longestRowSpan, span.Count());
    const bool wide = static_cast<uint64_t>(longestRowSpan) > MaxBoxFor32BitSums;
    if (PixelFormatOf(dest) == TPixelFormat::pf32bit)
        return wide ? RunBoxJobAs<4, uint64_t>(job, source, dest)
                    : RunBoxJobAs<4, uint32_t>(job, source, dest);
    return wide ? RunBoxJobAs<3, uint64_t>(job, source, dest) : RunBoxJobAs<3, uint32_t>(job, source, dest);
}

TSpan ClipSpan(int64_t first, int64_t last, int size) {
    return TSpan{ClampToInt(std::max<int64_t>(first, 0)), ClampToInt(std::min<int64_t>(last, size - 1))};
}

// --- Interpolation ---------------------------------------------------------------------------------------

// Single-precision scale factor: the quotient is formed in extended precision, so its one rounding to
// single is the exact one.
float ScaleFactor(int size, int64_t sourceSpan) {
    if (sourceSpan == 0)
        return std::numeric_limits<float>::infinity(); // callers pass a size above 0
    return static_cast<float>(static_cast<long double>(size) / static_cast<long double>(sourceSpan));
}

// The drawn columns of a stretch, a contiguous run because source columns move one way only.
struct TColumnTable {
    int JFirst = 0;
    int JEnd = 0;
    std::vector<int> Offset;     // byte offset of the left source pixel, per drawn column
    std::vector<int> NextOffset; // of the right one, the left one again at the source's edge
    std::vector<int> Fraction;
};

template <int Ch> void InterpolateRow(const uint8_t* row, const TColumnTable& table, int16_t* out) {
    const int count = table.JEnd - table.JFirst;
    const int* offset = table.Offset.data();
    const int* next = table.NextOffset.data();
    const int* fraction = table.Fraction.data();
    for (int k = 0; k < count; ++k) {
        const uint8_t* left = row + offset[k];
        const uint8_t* right = row + next[k];
        const int fx = fraction[k];
        for (int c = 0; c < Ch; ++c)
            out[k * Ch + c] = static_cast<int16_t>(left[c] + fx * (right[c] - left[c]) / 1024);
    }
}

// A destination row of StretchInterpolate between two rows interpolated across; integer arithmetic, so
// the wider registers give the same bytes.
__attribute__((target_clones("avx2", "default"))) void BlendRows(const int16_t* __restrict top,
                                                                 const int16_t* __restrict bottom, int fy,
                                                                 uint8_t* __restrict out, int count) {
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>(top[k] + fy * (bottom[k] - top[k]) / 1024);
}

template <int Ch>
void StretchInterpolateRows(int x, int y, int width, int height, int64_t left, int64_t top, float sx,
                            float sy, QImage& source, QImage& dest) {
    const TRows sourceRows = RowsOf(source);
    const TRows destRows = RowsOf(dest);
    const int sourceWidth = source.width();
    const int sourceHeight = static_cast<int>(sourceRows.size());
    // Position 0 decides whether anything is drawn; after that, rectangle columns (rows) left of (above)
    // the destination are only skipped.
    if (left >= sourceWidth || top >= sourceHeight)
        return;
    TColumnTable table;
    bool started = false;
    for (int j = static_cast<int>(std::clamp<int64_t>(-int64_t(x), 0, width)); j < width; ++j) {
        const double position = j / static_cast<double>(sx);
        const int ix = FastTrunc(position);
        const int fx = FastTrunc((position - ix) * 1024);
        const int64_t column = left + ix;
        if (column >= sourceWidth)
            break;
        const int64_t destX = int64_t(x) + j;
        if (destX >= dest.width())
            break;
        if (column < 0 || destX < 0) {
            if (started)
                break;
            continue;
        }
        if (!started) {
            table.JFirst = j;
            started = true;
        }
        table.JEnd = j + 1;
        table.Offset.push_back(static_cast<int>(column) * Ch);
        table.NextOffset.push_back(static_cast<int>(std::min<int64_t>(column + 1, sourceWidth - 1)) * Ch);
        table.Fraction.push_back(fx);
    }
    const int count = table.JEnd - table.JFirst;
    if (count <= 0)
        return;
    const size_t outFirst = static_cast<size_t>(int64_t(x) + table.JFirst) * Ch;
    // Source row and destination row only grow with i, so a row past either end ends the band.
    auto rows = [&](int first, int end) {
        // Rows interpolated across once and kept while the next destination rows still use them; each
        // band starts with an empty cache.
        std::vector<int16_t> buffers[2] = {std::vector<int16_t>(static_cast<size_t>(count) * Ch),
                                           std::vector<int16_t>(static_cast<size_t>(count) * Ch)};
        int held[2] = {-1, -1};
        auto rowAcross = [&](int sourceRow, int keep) -> const int16_t* {
            for (int slot = 0; slot < 2; ++slot)
                if (held[slot] == sourceRow)
                    return buffers[slot].data();
            const int slot = held[0] == keep ? 1 : 0;
            InterpolateRow<Ch>(sourceRows[static_cast<size_t>(sourceRow)], table, buffers[slot].data());
            held[slot] = sourceRow;
            return buffers[slot].data();
        };
        for (int i = first; i < end; ++i) {
            const int iy = FastTrunc(i / static_cast<double>(sy));
            const int fy = FastTrunc(static_cast<double>(int64_t(i) * 1024) / sy) - 1024 * iy;
            const int64_t row = top + iy;
            if (row >= sourceHeight)
                break;
            const int64_t destY = int64_t(y) + i;
            if (destY >= static_cast<int64_t>(destRows.size()))
                break;
            if (row < 0 || destY < 0)
                continue;
            const int upper = static_cast<int>(row);
            const int lower = std::min(upper + 1, sourceHeight - 1);
            const int16_t* topRow = rowAcross(upper, lower);
            const int16_t* bottomRow = rowAcross(lower, upper);
            uint8_t* out = destRows[static_cast<size_t>(destY)] + outFirst;
            BlendRows(topRow, bottomRow, fy, out, count * Ch);
        }
    };
    const int iFirst = static_cast<int>(std::clamp<int64_t>(-int64_t(y), 0, height));
    RunRowBands(height - iFirst, RowBandsFor(int64_t(count) * (height - iFirst), height - iFirst),
                [&](int first, int end) { rows(iFirst + first, iFirst + end); });
}

// --- Bilinear 16.16 -----------------------------------------------------------------------------------

// Destination row i of the 16.16 walk: its upper source row and the weights of the lower and upper.
struct TBilinearRow {
    int64_t SourceRow;
    uint32_t Fy;
    uint32_t Gy;
};
TBilinearRow BilinearRowAt(int i, int64_t yStep, int sourceHeight, int height) {
    const int64_t sy = i * yStep;
    int64_t iy = sy >> 16;
    if (iy >= sourceHeight - 1 || i == height - 1)
        iy = sourceHeight - 2;
    return {iy, static_cast<uint32_t>(sy & 0xFFFF) + 1, 65536 - static_cast<uint32_t>(sy & 0xFFFF)};
}

#if defined(LUMORIA_RESAMPLE_AVX2)
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target("avx2"))) inline __m256i EightBytes(const uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// One destination row of the 16.16 walk from its source pixels gathered into four runs of bytes (top
// left, top right, bottom left, bottom right of each value), eight values at a time in the scalar
// loop's 32-bit arithmetic; `fx` holds each value's column fraction. Gives the values done.
__attribute__((target("avx2"))) int BilinearValuesAvx2(const uint8_t* const (&corners)[4], const uint32_t* fx,
                                                       uint32_t fy, uint32_t gy, uint8_t* out, int count) {
    const __m256i fyv = _mm256_set1_epi32(static_cast<int>(fy));
    const __m256i gyv = _mm256_set1_epi32(static_cast<int>(gy));
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx + k));
        const __m256i bottomRight = _mm256_srli_epi32(_mm256_mullo_epi32(f, fyv), 16);
        const __m256i topRight = _mm256_srli_epi32(_mm256_mullo_epi32(f, gyv), 16);
        __m256i sum = _mm256_mullo_epi32(EightBytes(corners[0] + k), _mm256_sub_epi32(gyv, topRight));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(EightBytes(corners[1] + k), topRight));
        sum = _mm256_add_epi32(
            sum, _mm256_mullo_epi32(EightBytes(corners[2] + k), _mm256_sub_epi32(fyv, bottomRight)));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(EightBytes(corners[3] + k), bottomRight));
        sum = _mm256_srli_epi32(sum, 16);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
    return k;
}

// A row of StretchInterpolateProgress from the horizontal values of its source rows, eight at a time,
// with the operations of its plain loop in their order. Gives the values done.
__attribute__((target("avx2"))) std::size_t InterpolateValuesAvx2(const double* upper, const double* lower,
                                                                  double vertical, uint8_t* out,
                                                                  std::size_t count) {
    const __m256d shift = _mm256_set1_pd(6755399441055744.0);
    const __m256d low = _mm256_setzero_pd();
    const __m256d high = _mm256_set1_pd(255.0);
    const __m256d weight = _mm256_set1_pd(vertical);
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m128i whole[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d a = _mm256_loadu_pd(upper + k + 4 * h);
            const __m256d b = _mm256_loadu_pd(lower + k + 4 * h);
            __m256d v = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), weight));
            v = _mm256_sub_pd(_mm256_add_pd(v, shift), shift);
            whole[h] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, low), high));
        }
        const __m128i words = _mm_packs_epi32(whole[0], whole[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
    return k;
}
#endif

// An enlargement reads each pair of source rows for several destination rows: the pair's four corner
// bytes of every value are gathered once into runs, and the rows are then worked eight values at a time.
// False when the processor cannot.
template <int Ch>
bool StretchBilinearGathered(int first, int end, int width, int sourceHeight, int height, int64_t yStep,
                             const TRows& sourceRows, const TRows& destRows, const std::vector<int>& offset,
                             const std::vector<uint32_t>& fraction) {
#if defined(LUMORIA_RESAMPLE_AVX2)
    if (!HasAvx2())
        return false;
    const int count = width * Ch;
    std::vector<uint32_t> fx(static_cast<size_t>(count));
    std::vector<int> at(static_cast<size_t>(count));
    for (int j = 0; j < width; ++j)
        for (int c = 0; c < Ch; ++c) {
            fx[static_cast<size_t>(j * Ch + c)] = fraction[static_cast<size_t>(j)];
            at[static_cast<size_t>(j * Ch + c)] = offset[static_cast<size_t>(j)] + c;
        }
    std::vector<uint8_t> gathered(static_cast<size_t>(count) * 4 + 8);
    const uint8_t* const corners[4] = {gathered.data(), gathered.data() + count, gathered.data() + 2 * count,
                                       gathered.data() + 3 * count};
    int64_t held = -1;
    for (int i = first; i < end; ++i) {
        const auto [iy, fy, gy] = BilinearRowAt(i, yStep, sourceHeight, height);
        const uint8_t* upper = sourceRows[static_cast<size_t>(iy)];
        const uint8_t* lower = sourceRows[static_cast<size_t>(iy + 1)];
        if (iy != held) {
            uint8_t* g = gathered.data();
            for (int k = 0; k < count; ++k) {
                const int a = at[static_cast<size_t>(k)];
                g[k] = upper[a];
                g[count + k] = upper[a + Ch];
                g[2 * count + k] = lower[a];
                g[3 * count + k] = lower[a + Ch];
            }
            held = iy;
        }
        uint8_t* out = destRows[static_cast<size_t>(i)];
        for (int k = BilinearValuesAvx2(corners, fx.data(), fy, gy, out, count); k < count; ++k) {
            const uint32_t f = fx[static_cast<size_t>(k)];
            const uint32_t bottomRight = (f * fy) >> 16;
            const uint32_t topRight = (f * gy) >> 16;
            out[k] =
                static_cast<uint8_t>((corners[0][k] * (gy - topRight) + corners[1][k] * topRight +
                                      corners[2][k] * (fy - bottomRight) + corners[3][k] * bottomRight) >>
                                     16);
        }
    }
    return true;
#else
    return false;
#endif
}

template <int Ch>
void StretchBilinearRows(int width, int height, QImage& source, QImage& dest,
                         const TResizeProgress& progress) {
    const TRows sourceRows = RowsOf(source);
    const TRows destRows = RowsOf(dest);
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    if (static_cast<int>(destRows.size()) < height || dest.width() < width)
        return; // the destination could not be made
    const int64_t xStep = MulDiv(sourceWidth, 65536, width);
    const int64_t yStep = MulDiv(sourceHeight, 65536, height);
    std::vector<int> offset(static_cast<size_t>(width));
    std::vector<uint32_t> fraction(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j) {
        const int64_t sx = j * xStep;
        int64_t ix = sx >> 16;
        if (ix >= sourceWidth - 1 || j == width - 1)
            ix = sourceWidth - 2;
        offset[static_cast<size_t>(j)] = static_cast<int>(ix) * Ch;
        fraction[static_cast<size_t>(j)] = static_cast<uint32_t>(sx & 0xFFFF);
    }
    // Only an enlargement down reads each pair of rows more than once.
    const bool gather = yStep < 65536;
    auto rows = [&](int first, int end) {
        if (gather && StretchBilinearGathered<Ch>(first, end, width, sourceHeight, height, yStep, sourceRows,
                                                  destRows, offset, fraction))
            return;
        // Locals, not the captures: every byte stored could otherwise alias them, and the loops would
        // load them again at each value.
        const int count = width;
        const int* const at = offset.data();
        const uint32_t* const fractions = fraction.data();
        const uint8_t* const* const from = sourceRows.data();
        std::vector<uint32_t> weights(static_cast<size_t>(count) * 4);
        for (int i = first; i < end; ++i) {
            const auto [iy, fy, gy] = BilinearRowAt(i, yStep, sourceHeight, height);
            uint32_t* w = weights.data();
            for (int j = 0; j < count; ++j) {
                const uint32_t fx = fractions[j];
                const uint32_t bottomRight = (fx * fy) >> 16;
                const uint32_t topRight = (fx * gy) >> 16;
                w[4 * j] = gy - topRight;
                w[4 * j + 1] = topRight;
                w[4 * j + 2] = fy - bottomRight;
                w[4 * j + 3] = bottomRight;
            }
            const uint8_t* upper = from[iy];
            const uint8_t* lower = from[iy + 1];
            uint8_t* out = destRows[static_cast<size_t>(i)];
            for (int j = 0; j < count; ++j) {
                const uint8_t* tl = upper + at[j];
                const uint8_t* bl = lower + at[j];
                const uint32_t* wj = w + 4 * j;
                for (int c = 0; c < Ch; ++c)
                    out[j * Ch + c] = static_cast<uint8_t>(
                        (tl[c] * wj[0] + tl[c + Ch] * wj[1] + bl[c] * wj[2] + bl[c + Ch] * wj[3]) >> 16);
            }
        }
    };
    const TKeptRows kept = KeptDestRows(&progress, destRows, 0, height, size_t(dest.width()) * Ch);
    RunRowWaves(height, ProgressRowStep, RowBandsFor(int64_t(width) * height, height), rows,
                RowReporter(&progress, height), kept.Keep(), kept.Restore());
}

} // namespace

TResizeMethod ChooseResizeMethod(int newWidth, int newHeight, int sourceWidth, int sourceHeight) {
    if (newWidth <= 0 || newHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return TResizeMethod::None;
    if (newWidth > sourceWidth || newHeight > sourceHeight)
        return sourceWidth > 2 && sourceHeight > 2 ? TResizeMethod::StretchInterpolate
                                                   : TResizeMethod::SmoothResize;
    if ((sourceWidth / newWidth >= 8 || sourceHeight / newHeight >= 8) && sourceWidth > 2 && sourceHeight > 2)
        return TResizeMethod::QuickReduce;
    // Bilinear reads a pair of rows and a pair of columns.
    if (static_cast<double>(newWidth) / sourceWidth > 0.4 && sourceWidth > 1 && sourceHeight > 1)
        return TResizeMethod::StretchBilinear;
    return TResizeMethod::SmoothResize;
}

void DoResize(int newWidth, int newHeight, QImage& source, QImage& dest) {
    switch (ChooseResizeMethod(newWidth, newHeight, source.width(), source.height())) {
    case TResizeMethod::None:
        return;
    case TResizeMethod::StretchInterpolate:
        StretchInterpolate(0, 0, newWidth, newHeight, QRect(0, 0, source.width(), source.height()), source,
                           dest);
        return;
    case TResizeMethod::QuickReduce:
        QuickReduce(newWidth, newHeight, source, dest);
        return;
    case TResizeMethod::StretchBilinear:
        StretchBilinear(newWidth, newHeight, source, dest);
        return;
    case TResizeMethod::SmoothResize:
        SmoothResize(newWidth, newHeight, source, dest);
        return;
    }
}

void StretchInterpolate(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                        QImage& dest) {
    const TPixelFormat format = MatchFormats(source, dest);
    GrowTo(dest, int64_t(x) + width, int64_t(y) + height, format);
    if (width <= 0 || height <= 0)
        return;
    // Spans of the rectangle less one: the last source column and row are reached exactly.
    const float sx = ScaleFactor(width, int64_t(sourceRect.right()) - sourceRect.left());
    const float sy = ScaleFactor(height, int64_t(sourceRect.bottom()) - sourceRect.top());
    if (sx < 1 && sy < 1)
        return;
    if (format == TPixelFormat::pf32bit)
        StretchInterpolateRows<4>(x, y, width, height, sourceRect.left(), sourceRect.top(), sx, sy, source,
                                  dest);
    else
        StretchInterpolateRows<3>(x, y, width, height, sourceRect.left(), sourceRect.top(), sx, sy, source,
                                  dest);
}

void StretchInterpolateProgress(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                                QImage& dest, const TResizeProgress& progress) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    const int64_t spanX = int64_t(sourceRect.right()) - sourceRect.left();
    const int64_t spanY = int64_t(sourceRect.bottom()) - sourceRect.top();
    CheckedToInt(int64_t(x) + width);
    CheckedToInt(int64_t(y) + height);
    CheckedToInt(spanX);
    CheckedToInt(spanY);
    GrowTo(dest, int64_t(x) + width, int64_t(y) + height, TPixelFormat::pf24bit);
    if (width <= 0 || height <= 0)
        return;
    const float sx = ScaleFactor(width, spanX);
    const float sy = ScaleFactor(height, spanY);
    if (!(sx >= 1 && sy >= 1))
        return;
    const TRows sourceRows = RowsOf(source);
    const TRows destRows = RowsOf(dest);
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int visibleWidth = static_cast<int>(std::clamp<int64_t>(int64_t(dest.width()) - x, 0, width));
    const int visibleHeight = static_cast<int>(std::clamp<int64_t>(int64_t(dest.height()) - y, 0, height));
    // A one-pixel span divides by zero: every position then lies on the first column (row).
    auto fractionOf = [](int i, int whole, float scale) {
        return std::isfinite(scale) ? (i - whole * static_cast<double>(scale)) / scale : 0.0;
    };
    struct TColumn {
        int DestX;
        int Column;
        double Fraction;
    };
    std::vector<TColumn> columns;
    for (int j = static_cast<int>(std::clamp<int64_t>(-int64_t(x), 0, width)); j < visibleWidth; ++j) {
        const int ix = Trunc(j / static_cast<double>(sx));
        const int64_t column = int64_t(sourceRect.left()) + ix;
        CheckedToInt(column);
        const int64_t destX = int64_t(x) + j;
        if (destX < 0 || column < 0 || column + 1 >= sourceWidth)
            continue;
        columns.push_back(TColumn{static_cast<int>(destX), static_cast<int>(column), fractionOf(j, ix, sx)});
    }
    // The rows drawn end at the first whose source row has no row below it, or raise at the first whose
    // source row is no integer; both only grow with i, so they are found before any row is drawn.
    int drawn = 0;
    bool overflows = false;
    for (; drawn < visibleHeight; ++drawn) {
        const int64_t row = int64_t(sourceRect.top()) + Trunc(drawn / static_cast<double>(sy));
        overflows = row < INT_MIN || row > INT_MAX;
        if (overflows || row + 1 >= sourceHeight)
            break;
    }
    // The columns drawn are one run (only leading and trailing ones drop out). Neighbouring rows of an
    // enlargement read the same pair of source rows, so each band keeps that pair's horizontal values.
    const int firstX = columns.empty() ? 0 : columns.front().DestX;
    const std::size_t values = columns.size() * 3;
    auto rows = [&](int first, int end) {
        std::vector<double> top(values), bottom(values);
        int64_t cachedRow = -1;
#if defined(LUMORIA_RESAMPLE_AVX2)
        const bool avx2 = HasAvx2();
#endif
        for (int i = first; i < end; ++i) {
            const int iy = Trunc(i / static_cast<double>(sy));
            const int64_t row = int64_t(sourceRect.top()) + iy;
            const int64_t destY = int64_t(y) + i;
            if (row < 0 || destY < 0)
                continue;
            if (row != cachedRow) {
                auto across = [&](const uint8_t* from, std::vector<double>& to) {
                    for (std::size_t k = 0; k < columns.size(); ++k) {
                        const uint8_t* left = from + columns[k].Column * 3;
                        const double fraction = columns[k].Fraction;
                        for (int c = 0; c < 3; ++c)
                            to[3 * k + c] = left[c] + (left[c + 3] - left[c]) * fraction;
                    }
                };
                // The next pair's upper row is this pair's lower one.
                if (cachedRow >= 0 && row == cachedRow + 1)
                    std::swap(top, bottom);
                else
                    across(sourceRows[static_cast<size_t>(row)], top);
                across(sourceRows[static_cast<size_t>(row + 1)], bottom);
                cachedRow = row;
            }
            const double vertical = fractionOf(i, iy, sy);
            // Local pointers: stores through a byte pointer would otherwise reload every captured value.
            uint8_t* __restrict out = destRows[static_cast<size_t>(destY)] + firstX * 3;
            const double* __restrict upperValues = top.data();
            const double* __restrict lowerValues = bottom.data();
            const std::size_t count = values;
            std::size_t k = 0;
#if defined(LUMORIA_RESAMPLE_AVX2)
            if (avx2)
                k = InterpolateValuesAvx2(upperValues, lowerValues, vertical, out, count);
#endif
#if defined(__SSE2__)
            // Four values at a time, with the same operations in the same order as the loop below.
            const __m128d shift = _mm_set1_pd(6755399441055744.0);
            const __m128d low = _mm_setzero_pd();
            const __m128d high = _mm_set1_pd(255.0);
            const __m128d weight = _mm_set1_pd(vertical);
            auto two = [&](std::size_t at) {
                const __m128d a = _mm_loadu_pd(upperValues + at);
                const __m128d b = _mm_loadu_pd(lowerValues + at);
                __m128d v = _mm_add_pd(a, _mm_mul_pd(_mm_sub_pd(b, a), weight));
                v = _mm_sub_pd(_mm_add_pd(v, shift), shift);
                return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, low), high));
            };
            for (; k + 4 <= count; k += 4) {
                const __m128i words = _mm_unpacklo_epi64(two(k), two(k + 2));
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
                const int packed = _mm_cvtsi128_si32(bytes);
                std::memcpy(out + k, &packed, 4);
            }
#endif
            for (; k < count; ++k) {
                const double value =
                    RoundSmall(upperValues[k] + (lowerValues[k] - upperValues[k]) * vertical);
                out[k] = static_cast<uint8_t>(static_cast<int>(std::clamp(value, 0.0, 255.0)));
            }
        }
    };
    const TKeptRows kept = KeptDestRows(&progress, destRows, y, drawn, size_t(dest.width()) * 3);
    if (!RunRowWaves(drawn, ProgressRowStep, RowBandsFor(int64_t(columns.size()) * drawn, drawn), rows,
                     RowReporter(&progress, height), kept.Keep(), kept.Restore()))
        return;
    if (overflows)
        throw Exception(QStringLiteral("Integer overflow"));
}

void QuickReduce(int width, int height, QImage& source, QImage& dest) {
    const TPixelFormat format = MatchFormats(source, dest);
    SetSize(dest, width, height, format);
    if (width <= 0 || height <= 0 || dest.width() != width || dest.height() != height)
        return;
    // Each box ends at e(k) and starts at the previous box's end, so neighbours share a column (row).
    auto boxes = [](int count, int sourceSize) {
        std::vector<TSpan> spans(static_cast<size_t>(count));
        int64_t start = 0;
        for (int k = 0; k < count; ++k) {
            const int64_t end = std::min<int64_t>((int64_t(k) + 1) * sourceSize / count - 1, sourceSize - 1);
            spans[static_cast<size_t>(k)] = ClipSpan(start, end, sourceSize);
            start = end;
        }
        return spans;
    };
    TBoxJob job;
    job.Cols = boxes(width, source.width());
    job.Rows = boxes(height, source.height());
    RunBoxJob(job, source, dest);
}

void SmoothResize(int width, int height, QImage& source, QImage& dest) {
    if (int64_t(width) + height == 0)
        return;
    if (PixelFormatOf(source) == TPixelFormat::pf32bit) {
        SetPixelFormat(dest, TPixelFormat::pf32bit);
    } else {
        SetPixelFormat(source, TPixelFormat::pf24bit);
        SetPixelFormat(dest, TPixelFormat::pf24bit);
    }
    SetSize(dest, width, height,
            PixelFormatOf(source) == TPixelFormat::pf32bit ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    if (width <= 0 || height <= 0 || dest.width() != width || dest.height() != height)
        return;
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const double cx = static_cast<double>(sourceWidth) / width;
    const double cy = static_cast<double>(sourceHeight) / height;
    TBoxJob job;
    job.Cols.resize(static_cast<size_t>(width));
    for (int k = 0; k < width; ++k)
        job.Cols[static_cast<size_t>(k)] =
            ClipSpan(FastCeil(k * cx), int64_t(FastCeil((k + 1) * cx)) - 1, sourceWidth);
    job.Rows.resize(static_cast<size_t>(height));
    for (int k = 0; k < height; ++k)
        job.Rows[static_cast<size_t>(k)] =
            ClipSpan(RoundToInt(k * cy), int64_t(FastCeil((k + 1) * cy)) - 1, sourceHeight);
    RunBoxJob(job, source, dest);
}

void SmoothResizeOrReduce(int width, int height, QImage& source, QImage& dest) {
    if (width <= 0 || height <= 0)
        return;
    if ((source.width() / width >= 8 || source.height() / height >= 8) && source.width() >= 3 &&
        source.height() >= 3)
        QuickReduce(width, height, source, dest);
    else
        SmoothResize(width, height, source, dest);
}

void StretchBilinear(int width, int height, QImage& source, QImage& dest, const TResizeProgress& progress) {
    const TPixelFormat format = MatchFormats(source, dest);
    SetSize(dest, width, height, format);
    if (width <= 0 || height <= 0 || (source.width() == width && source.height() == height)) {
        dest = source;
        return;
    }
    // The 16.16 walk needs a pair of rows and of columns.
    if (source.width() < 2 || source.height() < 2) {
        SmoothResize(width, height, source, dest);
        return;
    }
    if (format == TPixelFormat::pf32bit)
        StretchBilinearRows<4>(width, height, source, dest, progress);
    else
        StretchBilinearRows<3>(width, height, source, dest, progress);
}

void BaseResize(int width, int height, QImage& source, QImage& dest, const TResizeProgress& progress) {
    if (width <= 0 || height <= 0)
        return;
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    SetSize(dest, width, height, TPixelFormat::pf24bit);
    if (dest.width() != width || dest.height() != height)
        return;
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const double rx = static_cast<double>(sourceWidth) / width;
    const double ry = static_cast<double>(sourceHeight) / height;
    TBoxJob job;
    job.Cols.resize(static_cast<size_t>(width));
    for (int k = 0; k < width; ++k)
        job.Cols[static_cast<size_t>(k)] =
            ClipSpan(RoundToInt(k * rx), int64_t(RoundToInt((k + 1) * rx)) - 1, sourceWidth);
    job.Rows.resize(static_cast<size_t>(height));
    for (int k = 0; k < height; ++k)
        job.Rows[static_cast<size_t>(k)] =
            ClipSpan(RoundToInt(k * ry), int64_t(RoundToInt((k + 1) * ry)) - 1, sourceHeight);
    job.Progress = &progress;
    RunBoxJob(job, source, dest);
}

void SharpResize(int width, int height, QImage& source, QImage& dest, const TResizeProgress& progress) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    SetSize(dest, width, height, TPixelFormat::pf24bit);
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    if (width >= sourceWidth && height >= sourceHeight) {
        dest = source;
        return;
    }
    if (width <= 0 || height <= 0 || dest.width() != width || dest.height() != height)
        return;
    // Boxes follow each other from 0; an axis that grows has empty boxes, whose pixels stay unwritten.
    auto boxes = [](int count, int sourceSize) {
        const double step = static_cast<double>(sourceSize) / count;
        std::vector<TSpan> spans(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            spans[static_cast<size_t>(k)] =
                ClipSpan(Trunc(k * step), int64_t(Trunc((k + 1) * step)) - 1, sourceSize);
        return spans;
    };
    TBoxJob job;
    job.Cols = boxes(width, sourceWidth);
    job.Rows = boxes(height, sourceHeight);
    job.Divide = TBoxDivide::Sharp;
    RunBoxJob(job, source, dest);
    if (height < 3)
        return;
    // In place, top to bottom: the row above is already sharpened, the row below is not.
    const TRows rows = RowsOf(dest);
    const int n = (width - 2) * 3;
    for (int y = 1; y <= height - 2; ++y) {
        const uint8_t* above = rows[static_cast<size_t>(y - 1)];
        const uint8_t* below = rows[static_cast<size_t>(y + 1)];
        uint8_t* row = rows[static_cast<size_t>(y)];
        for (int i = 3; i < n + 3; ++i) {
            const int v = (12 * row[i] - (above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3])) / 8;
            row[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        if (ReportRow(progress, y, height))
            return;
    }
}

void StretchFastAt(int x, int y, int width, int height, QImage& source, QImage& dest) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    GrowTo(dest, int64_t(x) + width, int64_t(y) + height, TPixelFormat::pf24bit);
    if (width <= 0 || height <= 0)
        return;
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const double rx = static_cast<double>(sourceWidth) / width;
    const double ry = static_cast<double>(sourceHeight) / height;
    // Tables only for the part of the rectangle inside the destination.
    const int jFirst = static_cast<int>(std::clamp<int64_t>(-int64_t(x), 0, width));
    const int jEnd = static_cast<int>(std::clamp<int64_t>(int64_t(dest.width()) - x, jFirst, width));
    const int iFirst = static_cast<int>(std::clamp<int64_t>(-int64_t(y), 0, height));
    const int iEnd = static_cast<int>(std::clamp<int64_t>(int64_t(dest.height()) - y, iFirst, height));
    auto edge = [&](int j) { return std::min(RoundToInt(rx * j), sourceWidth); };
    TBoxJob job;
    job.X = x + jFirst;
    job.Y = y + iFirst;
    for (int j = jFirst; j < jEnd; ++j)
        job.Cols.push_back(ClipSpan(edge(j), int64_t(edge(j + 1)) - 1, sourceWidth));
    for (int k = iFirst; k < iEnd; ++k)
        job.Rows.push_back(ClipSpan(RoundToInt(ry * k), int64_t(RoundToInt(ry * (k + 1))) - 1, sourceHeight));
    RunBoxJob(job, source, dest);
}
