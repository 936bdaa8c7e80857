#include "uStretch.h"

#include "uExceptions.h"
#include "uRowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define LUMORIA_STRETCH_AVX2 1
#include <immintrin.h>
#endif

namespace {

const QString SourceTooSmallMessage = QStringLiteral("Source bitmap too small");

// No kernel of ours reaches further; a wider one would only build huge contribution lists.
constexpr float MaxSupport = 100.0f;

struct TContribution {
    int Pixel;
    float Weight;
};
using TContributionList = std::vector<TContribution>;

double Sinc(double u) {
    if (u == 0.0)
        return 1.0;
    const double x = std::numbers::pi * u;
    return std::sin(x) / x;
}

// (target - 1) / (source - 1) keeps both end pixels on the end pixels. A single source pixel has no such
// span, nor has a single target pixel (its scale would be 0 and every centre 0 / 0): both use the ratio.
float Scale(int target, int source) {
    if (source == 1 || target == 1)
        return static_cast<float>(target) / static_cast<float>(source);
    return static_cast<float>(target - 1) / static_cast<float>(source - 1);
}

// Indexes past a border are mirrored at it. A kernel wider than a small picture reaches beyond the
// mirror image as well: such indexes stay on the nearest border pixel.
int Mirror(int j, int size) {
    const int mirrored = j < 0 ? -j : (j >= size ? 2 * size - j - 1 : j);
    return std::clamp(mirrored, 0, size - 1);
}

std::vector<TContributionList> Contributions(int targetSize, int sourceSize, TFilterFunction filter,
                                             float support) {
    const float scale = Scale(targetSize, sourceSize);
    std::vector<TContributionList> lists(static_cast<std::size_t>(targetSize));
    for (int i = 0; i < targetSize; ++i) {
        TContributionList& list = lists[static_cast<std::size_t>(i)];
        const float center = static_cast<float>(i) / scale;
        if (scale >= 1.0f) {
            const int left = static_cast<int>(std::floor(center - support));
            const int right = static_cast<int>(std::ceil(center + support));
            list.reserve(static_cast<std::size_t>(right - left + 1));
            for (int j = left; j <= right; ++j) {
                const float weight = filter(center - static_cast<float>(j));
                if (weight != 0.0f)
                    list.push_back({Mirror(j, sourceSize), weight});
            }
        } else {
            const float width = support / scale;
            const float fscale = 1.0f / scale;
            const int left = static_cast<int>(std::floor(center - width));
            const int right = static_cast<int>(std::ceil(center + width));
            list.reserve(static_cast<std::size_t>(right - left + 1));
            for (int j = left; j <= right; ++j) {
                const float weight = filter((center - static_cast<float>(j)) / fscale) / fscale;
                if (weight != 0.0f)
                    list.push_back({Mirror(j, sourceSize), weight});
            }
        }
    }
    return lists;
}

uchar ClampRound(float sum) {
    if (sum > 255.0f)
        return 255;
    // Also a sum a foreign kernel made NaN.
    if (!(sum >= 0.0f))
        return 0;
    // Adding 2^23 leaves no fraction bits, so the addition rounds to nearest, ties to even, as nearbyint
    // does in the default mode, without its library call.
    constexpr float Shift = 8388608.0f;
    return static_cast<uchar>((sum + Shift) - Shift);
}

int Percent(int done, int total) {
    return static_cast<int>(std::nearbyint(static_cast<double>(done) * 50.0 / static_cast<double>(total)));
}

// True when the caller stopped.
bool Report(const TResizeProgress& progress, int percent) {
    bool stop = false;
    progress(percent, stop);
    return stop;
}

void Prepare(QImage& image, QImage::Format format) {
    if (image.format() != format)
        image.convertTo(format);
}

#if defined(__SSE2__)
// ClampRound on four lanes: max first turns NaN into 0, as the scalar test does.
inline __m128i ClampRound4(__m128 sums) {
    const __m128 shift = _mm_set1_ps(8388608.0f);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(sums, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(clamped, shift), shift));
    const __m128i words = _mm_packs_epi32(whole, whole);
    return _mm_packus_epi16(words, words);
}

// Rows are first widened to floats (exact), so each tap is one load, multiply and add. Several rows go
// through the taps together: the additions into one pixel form a chain that must keep its order, and
// independent chains side by side keep the adder busy.
template <int Channels, int Rows>
void HorizontalRowsSse2(const float* const (&from)[Rows], uchar* const (&to)[Rows],
                        const std::vector<TContributionList>& columns) {
    const std::size_t count = columns.size();
    for (std::size_t i = 0; i < count; ++i) {
        __m128 sums[Rows];
        for (int k = 0; k < Rows; ++k)
            sums[k] = _mm_setzero_ps();
        for (const TContribution& contribution : columns[i]) {
            const __m128 weight = _mm_set1_ps(contribution.Weight);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(contribution.Pixel) * Channels;
            for (int k = 0; k < Rows; ++k)
                sums[k] = _mm_add_ps(sums[k], _mm_mul_ps(weight, _mm_loadu_ps(from[k] + at)));
        }
        for (int k = 0; k < Rows; ++k) {
            const int result = _mm_cvtsi128_si32(ClampRound4(sums[k]));
            std::memcpy(to[k] + i * Channels, &result, Channels);
        }
    }
}

#if defined(LUMORIA_STRETCH_AVX2)
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Eight lanes clamped and rounded as ClampRound does; written only with AVX2 (no FMA is enabled, so the
// multiplies and adds elsewhere are never fused and round as the scalar loop's do).
__attribute__((target("avx2"))) inline __m256i ClampRound8(__m256 sums) {
    const __m256 shift = _mm256_set1_ps(8388608.0f);
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(sums, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(clamped, shift), shift));
}

// Two rows in one register: widened pairwise so pixel p of the first row fills lanes 0-3 of the eight
// floats at 8p and the second row's lanes 4-7, one tap of both rows is one load, multiply and add.
// Lanes past a 24-bit pixel's channels are 0.
template <int Channels>
__attribute__((target("avx2"))) void WidenPair(const uchar* first, const uchar* second, int pixels,
                                               float* to) {
    // Two pixels at a time from eight bytes of each row, while those bytes lie inside the rows.
    // Shuffle masks pick pixel j's channels of the first row (bytes 0-7) and the second (bytes 8-15).
    const int bytes = pixels * Channels;
    __m128i picks[2];
    for (int j = 0; j < 2; ++j) {
        alignas(16) char mask[16];
        for (int c = 0; c < 16; ++c)
            mask[c] = -1;
        for (int c = 0; c < Channels; ++c) {
            mask[c] = static_cast<char>(j * Channels + c);
            mask[4 + c] = static_cast<char>(8 + j * Channels + c);
        }
        picks[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
    }
    int p = 0;
    for (; p + 2 <= pixels && p * Channels + 8 <= bytes; p += 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + p * Channels));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + p * Channels));
        const __m128i both = _mm_unpacklo_epi64(a, b);
        for (int j = 0; j < 2; ++j)
            _mm256_storeu_ps(to + static_cast<std::ptrdiff_t>(p + j) * 8,
                             _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, picks[j]))));
    }
    for (; p < pixels; ++p) {
        float* pixel = to + static_cast<std::ptrdiff_t>(p) * 8;
        for (int c = 0; c < 4; ++c) {
            pixel[c] = c < Channels ? static_cast<float>(first[p * Channels + c]) : 0.0f;
            pixel[4 + c] = c < Channels ? static_cast<float>(second[p * Channels + c]) : 0.0f;
        }
    }
}

// Pairs of rows through the taps together; each lane adds its pixel's contributions in order. The
// additions into one register form a chain, so eight pairs keep the adders busy where four wait.
template <int Channels, int Pairs>
__attribute__((target("avx2"))) void HorizontalPairsAvx2(const float* const (&pairs)[Pairs],
                                                         uchar* const (&to)[2 * Pairs],
                                                         const std::vector<TContributionList>& columns) {
    const std::size_t count = columns.size();
    for (std::size_t i = 0; i < count; ++i) {
        __m256 sums[Pairs];
        for (int k = 0; k < Pairs; ++k)
            sums[k] = _mm256_setzero_ps();
        for (const TContribution& contribution : columns[i]) {
            const __m256 weight = _mm256_set1_ps(contribution.Weight);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(contribution.Pixel) * 8;
            for (int k = 0; k < Pairs; ++k)
                sums[k] = _mm256_add_ps(sums[k], _mm256_mul_ps(weight, _mm256_loadu_ps(pairs[k] + at)));
        }
        for (int k = 0; k < Pairs; ++k) {
            const __m256i whole = ClampRound8(sums[k]);
            const __m128i words =
                _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
            const __m128i bytes = _mm_packus_epi16(words, words);
            const int64_t both = _mm_cvtsi128_si64(bytes);
            const int firstRow = static_cast<int>(both);
            const int secondRow = static_cast<int>(both >> 32);
            std::memcpy(to[2 * k] + i * Channels, &firstRow, Channels);
            std::memcpy(to[2 * k + 1] + i * Channels, &secondRow, Channels);
        }
    }
}

// Rows r.. r + 2 * Pairs - 1 widened in pairs into `widened` and run through the taps.
template <int Channels, int Pairs>
__attribute__((target("avx2"))) void HorizontalBlockAvx2(const uchar* sourceBits, qsizetype sourceStride,
                                                         int width, uchar* workRows, qsizetype workStride,
                                                         int r, std::vector<float>& widened,
                                                         const std::vector<TContributionList>& columns) {
    const float* from[Pairs];
    uchar* out[2 * Pairs];
    for (int k = 0; k < Pairs; ++k) {
        float* pair = widened.data() + std::size_t(width) * 8 * k;
        WidenPair<Channels>(sourceBits + (r + 2 * k) * sourceStride,
                            sourceBits + (r + 2 * k + 1) * sourceStride, width, pair);
        from[k] = pair;
        out[2 * k] = workRows + (r + 2 * k) * workStride;
        out[2 * k + 1] = workRows + (r + 2 * k + 1) * workStride;
    }
    HorizontalPairsAvx2<Channels, Pairs>(from, out, columns);
}

// A band's rows in blocks of sixteen, then one of eight; gives the first row left for the narrower loops.
template <int Channels>
__attribute__((target("avx2"))) int
HorizontalRowsAvx2(const uchar* sourceBits, qsizetype sourceStride, int width, uchar* workRows,
                   qsizetype workStride, int first, int end, const std::vector<TContributionList>& columns) {
    std::vector<float> widened(static_cast<std::size_t>(width) * 8 * 8);
    int r = first;
    for (; r + 16 <= end; r += 16)
        HorizontalBlockAvx2<Channels, 8>(sourceBits, sourceStride, width, workRows, workStride, r, widened,
                                         columns);
    for (; r + 8 <= end; r += 8)
        HorizontalBlockAvx2<Channels, 4>(sourceBits, sourceStride, width, workRows, workStride, r, widened,
                                         columns);
    return r;
}

__attribute__((target("avx2"))) inline void StoreBytes8(uchar* at, __m256 sums) {
    const __m256i whole = ClampRound8(sums);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(words, words));
}

// The column pass over `count` bytes of one target row: 32 values are summed in registers over all the
// taps (each in tap order, as the plain loop does) and stored as bytes. Gives the bytes done.
__attribute__((target("avx2"))) std::size_t VerticalRowAvx2(const uchar* workBits, qsizetype workStride,
                                                            std::ptrdiff_t offset, std::size_t count,
                                                            const TContributionList& taps, uchar* to) {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (const TContribution& contribution : taps) {
            const uchar* pixel = workBits + contribution.Pixel * workStride + offset + i;
            const __m256 weight = _mm256_set1_ps(contribution.Weight);
            for (int k = 0; k < 4; ++k) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * k));
                const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
                sums[k] = _mm256_add_ps(sums[k], _mm256_mul_ps(weight, values));
            }
        }
        for (int k = 0; k < 4; ++k)
            StoreBytes8(to + i + 8 * k, sums[k]);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 sums = _mm256_setzero_ps();
        for (const TContribution& contribution : taps) {
            const uchar* pixel = workBits + contribution.Pixel * workStride + offset + i;
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
            sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_set1_ps(contribution.Weight),
                                                     _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes))));
        }
        StoreBytes8(to + i, sums);
    }
    return i;
}
#endif

// One float more than the row, so a 24-bit pixel's four-lane read stays inside.
void Widen(const uchar* from, std::size_t bytes, std::vector<float>& widened) {
    widened.resize(bytes + 1);
    for (std::size_t k = 0; k < bytes; ++k)
        widened[k] = static_cast<float>(from[k]);
}
#endif

template <int Channels>
void StretchChannels(QImage& source, QImage& target, TFilterFunction filter, float support,
                     const TResizeProgress& progress, QImage::Format format) {
    if (source.width() < 1 || source.height() < 1)
        throw Exception(SourceTooSmallMessage);
    if (filter == nullptr || !(support >= 0.0f && support <= MaxSupport))
        throw Exception(QStringLiteral("Invalid resampling filter"));
    const int sw = source.width();
    const int sh = source.height();
    const int dw = target.width();
    const int dh = target.height();
    Prepare(source, format);
    if (dw < 1 || dh < 1)
        return;
    Prepare(target, format);
    if (source.isNull() || target.isNull())
        throw Exception(QStringLiteral("Not enough memory to stretch a bitmap"));

    // The horizontal pass's result: every source row at the target width.
    QImage work(dw, sh, format);
    if (work.isNull())
        throw Exception(QStringLiteral("Not enough memory to stretch a bitmap"));

    // Rows of one pass and columns of the other are independent, so each pass runs in bands; the
    // reports come after the same rows (columns) as in one thread, so a stop leaves the same picture.
    const std::vector<TContributionList> columns = Contributions(dw, sw, filter, support);
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar* workRows = work.bits();
    const qsizetype workStride = work.bytesPerLine();
    auto horizontal = [&](int first, int end) {
#if defined(__SSE2__)
        // The pixel's channels sit in the four lanes of one register: each lane does the scalar loop's
        // multiply and add in the same order, so the bytes are the same.
        constexpr int Rows = 4;
        const std::size_t bytes = static_cast<std::size_t>(sw) * Channels;
        std::vector<float> widened[Rows];
        int r = first;
#if defined(LUMORIA_STRETCH_AVX2)
        if (HasAvx2())
            r = HorizontalRowsAvx2<Channels>(sourceBits, sourceStride, sw, workRows, workStride, first, end,
                                             columns);
#endif
        for (; r + Rows <= end; r += Rows) {
            for (int k = 0; k < Rows; ++k)
                Widen(sourceBits + (r + k) * sourceStride, bytes, widened[k]);
            const float* const rows[Rows] = {widened[0].data(), widened[1].data(), widened[2].data(),
                                             widened[3].data()};
            uchar* const out[Rows] = {workRows + r * workStride, workRows + (r + 1) * workStride,
                                      workRows + (r + 2) * workStride, workRows + (r + 3) * workStride};
            HorizontalRowsSse2<Channels, Rows>(rows, out, columns);
        }
        for (; r < end; ++r) {
            Widen(sourceBits + r * sourceStride, bytes, widened[0]);
            const float* const rows[1] = {widened[0].data()};
            uchar* const out[1] = {workRows + r * workStride};
            HorizontalRowsSse2<Channels, 1>(rows, out, columns);
        }
#else
        for (int r = first; r < end; ++r) {
            const uchar* from = sourceBits + r * sourceStride;
            uchar* to = workRows + r * workStride;
            for (int i = 0; i < dw; ++i) {
                float sums[Channels] = {};
                for (const TContribution& contribution : columns[static_cast<std::size_t>(i)]) {
                    const uchar* pixel = from + static_cast<std::ptrdiff_t>(contribution.Pixel) * Channels;
                    for (int c = 0; c < Channels; ++c)
                        sums[c] += contribution.Weight * static_cast<float>(pixel[c]);
                }
                for (int c = 0; c < Channels; ++c)
                    to[static_cast<std::ptrdiff_t>(i) * Channels + c] = ClampRound(sums[c]);
            }
        }
#endif
    };
    std::function<bool(int)> reportRow, reportColumn;
    if (progress) {
        reportRow = [&](int r) { return Report(progress, Percent(r, sh)); };
        reportColumn = [&](int x) { return Report(progress, 50 + Percent(x, dw)); };
    }
    if (!RunRowWaves(sh, 50, RowBandsFor(int64_t(dw) * sh, sh), horizontal, reportRow))
        return;

    const std::vector<TContributionList> rows = Contributions(dh, sh, filter, support);
    const uchar* workBits = workRows;
    uchar* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    // A band of columns goes down the rows, so every read is a run of bytes; each pixel still adds its
    // contributions in their order, as column by column would.
    auto vertical = [&](int first, int end) {
        const std::size_t count = static_cast<std::size_t>(end - first) * Channels;
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(first) * Channels;
        std::vector<float> sums(count);
#if defined(LUMORIA_STRETCH_AVX2)
        const bool avx2 = HasAvx2();
#endif
        for (int y = 0; y < dh; ++y) {
            uchar* to = targetBits + y * targetStride + offset;
            std::size_t done = 0;
#if defined(LUMORIA_STRETCH_AVX2)
            if (avx2)
                done = VerticalRowAvx2(workBits, workStride, offset, count, rows[static_cast<std::size_t>(y)],
                                       to);
            if (done == count)
                continue;
#endif
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (const TContribution& contribution : rows[static_cast<std::size_t>(y)]) {
                const uchar* pixel = workBits + contribution.Pixel * workStride + offset;
                const float weight = contribution.Weight;
                for (std::size_t i = done; i < count; ++i)
                    sums[i] += weight * static_cast<float>(pixel[i]);
            }
            std::size_t i = done;
#if defined(__SSE2__)
            for (; i + 4 <= count; i += 4) {
                const int result = _mm_cvtsi128_si32(ClampRound4(_mm_loadu_ps(sums.data() + i)));
                std::memcpy(to + i, &result, 4);
            }
#endif
            for (; i < count; ++i)
                to[i] = ClampRound(sums[i]);
        }
    };
    // Bands of columns drawn past a stop are given back from copies of their column runs.
    std::unique_ptr<uchar[]> kept;
    const std::size_t rowBytes = static_cast<std::size_t>(dw) * Channels;
    auto copyColumns = [&](int first, int end, bool back) {
        const std::size_t from = static_cast<std::size_t>(first) * Channels;
        const std::size_t bytes = static_cast<std::size_t>(end - first) * Channels;
        for (int y = 0; y < dh; ++y) {
            uchar* bits = targetBits + y * targetStride + from;
            uchar* copy = kept.get() + y * rowBytes + from;
            std::memcpy(back ? bits : copy, back ? copy : bits, bytes);
        }
    };
    TRowBandBody keep, restore;
    if (progress) {
        // Not filled: only the columns kept are ever touched.
        kept.reset(new uchar[rowBytes * static_cast<std::size_t>(dh)]);
        keep = [&](int first, int end) { copyColumns(first, end, false); };
        restore = [&](int first, int end) { copyColumns(first, end, true); };
    }
    RunRowWaves(dw, 50, RowBandsFor(int64_t(dw) * dh, dw), vertical, reportColumn, keep, restore);
}

} // namespace

float BoxFilter(float x) {
    return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f;
}

float TriangleFilter(float x) {
    const double t = std::abs(static_cast<double>(x));
    return t < 1.0 ? static_cast<float>(1.0 - t) : 0.0f;
}

float HermiteFilter(float x) {
    const double t = std::abs(static_cast<double>(x));
    return t < 1.0 ? static_cast<float>((2.0 * t - 3.0) * t * t + 1.0) : 0.0f;
}

float BellFilter(float x) {
    const double t = std::abs(static_cast<double>(x));
    if (t < 0.5)
        return static_cast<float>(0.75 - t * t);
    if (t < 1.5)
        return static_cast<float>(0.5 * (t - 1.5) * (t - 1.5));
    return 0.0f;
}

float SplineFilter(float x) {
    const double t = std::abs(static_cast<double>(x));
    if (t < 1.0)
        return static_cast<float>(0.5 * t * t * t - t * t + 2.0 / 3.0);
    if (t < 2.0)
        return static_cast<float>((2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0);
    return 0.0f;
}

float Lanczos3Filter(float x) {
    const double t = std::abs(static_cast<double>(x));
    return t < 3.0 ? static_cast<float>(Sinc(t) * Sinc(t / 3.0)) : 0.0f;
}

float MitchellFilter(float x) {
    const double t = std::abs(static_cast<double>(x));
    if (t < 1.0)
        return static_cast<float>((7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0);
    if (t < 2.0)
        return static_cast<float>((-7.0 / 3.0 * t * t * t + 12.0 * t * t - 20.0 * t + 32.0 / 3.0) / 6.0);
    return 0.0f;
}

const std::array<TResampleFilter, 7>& ResampleFilters() {
    static const std::array<TResampleFilter, 7> filters = {{
        {QStringLiteral("Box"), BoxFilter, 0.5f},
        {QStringLiteral("Triangle"), TriangleFilter, 1.0f},
        {QStringLiteral("Hermite"), HermiteFilter, 1.0f},
        {QStringLiteral("Bell"), BellFilter, 1.5f},
        {QStringLiteral("B-Spline"), SplineFilter, 2.0f},
        {QStringLiteral("Lanczos3"), Lanczos3Filter, 3.0f},
        {QStringLiteral("Mitchell"), MitchellFilter, 2.0f},
    }};
    return filters;
}

void Stretch(QImage& source, QImage& target, TFilterFunction filter, float support,
             const TResizeProgress& progress) {
    StretchChannels<3>(source, target, filter, support, progress, QImage::Format_BGR888);
}

void StretchWithAlpha(QImage& source, QImage& target, TFilterFunction filter, float support,
                      const TResizeProgress& progress) {
    StretchChannels<4>(source, target, filter, support, progress, QImage::Format_ARGB32);
}
