#include "uStretch.h"

#include "uExceptions.h"
#include "uRowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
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

// Lists [first, end) of the targetSize lists along one axis.
void Contributions(std::vector<TContributionList>& lists, int first, int end, int sourceSize,
                   TFilterFunction filter, float support) {
    const float scale = Scale(static_cast<int>(lists.size()), sourceSize);
    for (int i = first; i < end; ++i) {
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
                        const TContributionList* columns, int count, int base) {
    for (int i = 0; i < count; ++i) {
        __m128 sums[Rows];
        for (int k = 0; k < Rows; ++k)
            sums[k] = _mm_setzero_ps();
        for (const TContribution& contribution : columns[i]) {
            const __m128 weight = _mm_set1_ps(contribution.Weight);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(contribution.Pixel - base) * Channels;
            for (int k = 0; k < Rows; ++k)
                sums[k] = _mm_add_ps(sums[k], _mm_mul_ps(weight, _mm_loadu_ps(from[k] + at)));
        }
        for (int k = 0; k < Rows; ++k) {
            const int result = _mm_cvtsi128_si32(ClampRound4(sums[k]));
            std::memcpy(to[k] + static_cast<std::ptrdiff_t>(i) * Channels, &result, Channels);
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
__attribute__((target("avx2"))) void
HorizontalPairsAvx2(const float* const (&pairs)[Pairs], uchar* const (&to)[2 * Pairs],
                    const TContributionList* columns, int count, int base) {
    for (int i = 0; i < count; ++i) {
        __m256 sums[Pairs];
        for (int k = 0; k < Pairs; ++k)
            sums[k] = _mm256_setzero_ps();
        for (const TContribution& contribution : columns[i]) {
            const __m256 weight = _mm256_set1_ps(contribution.Weight);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(contribution.Pixel - base) * 8;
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
            std::memcpy(to[2 * k] + static_cast<std::ptrdiff_t>(i) * Channels, &firstRow, Channels);
            std::memcpy(to[2 * k + 1] + static_cast<std::ptrdiff_t>(i) * Channels, &secondRow, Channels);
        }
    }
}

// The span's pixels of rows r .. r + 2 * Pairs - 1 widened in pairs into `widened` and run through the
// taps of `count` columns.
template <int Channels, int Pairs>
__attribute__((target("avx2"))) void HorizontalBlockAvx2(const uchar* spanBits, qsizetype sourceStride,
                                                         int span, uchar* tile, qsizetype tileStride, int r,
                                                         float* widened, const TContributionList* columns,
                                                         int count, int base) {
    const float* from[Pairs];
    uchar* out[2 * Pairs];
    for (int k = 0; k < Pairs; ++k) {
        float* pair = widened + std::size_t(span) * 8 * k;
        WidenPair<Channels>(spanBits + (r + 2 * k) * sourceStride, spanBits + (r + 2 * k + 1) * sourceStride,
                            span, pair);
        from[k] = pair;
        out[2 * k] = tile + (r + 2 * k) * tileStride;
        out[2 * k + 1] = tile + (r + 2 * k + 1) * tileStride;
    }
    HorizontalPairsAvx2<Channels, Pairs>(from, out, columns, count, base);
}

// Rows [0, rows) in blocks of sixteen, then one of eight; gives the first row left for the narrower loops.
// `widened` holds span * 64 floats.
template <int Channels>
__attribute__((target("avx2"))) int HorizontalRowsAvx2(const uchar* spanBits, qsizetype sourceStride,
                                                       int span, int rows, uchar* tile, qsizetype tileStride,
                                                       float* widened, const TContributionList* columns,
                                                       int count, int base) {
    // A piece reads short runs of rows far apart, which the processor does not fetch ahead by itself:
    // the next block's runs are asked for while this block is summed.
    const std::size_t runBytes = static_cast<std::size_t>(span) * Channels;
    int r = 0;
    for (; r + 16 <= rows; r += 16) {
        for (int k = 16; k < 32 && r + k < rows; ++k) {
            const uchar* run = spanBits + (r + k) * sourceStride;
            for (std::size_t at = 0; at < runBytes; at += 64)
                _mm_prefetch(reinterpret_cast<const char*>(run + at), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(run + runBytes - 1), _MM_HINT_T0);
        }
        HorizontalBlockAvx2<Channels, 8>(spanBits, sourceStride, span, tile, tileStride, r, widened, columns,
                                         count, base);
    }
    for (; r + 8 <= rows; r += 8)
        HorizontalBlockAvx2<Channels, 4>(spanBits, sourceStride, span, tile, tileStride, r, widened, columns,
                                         count, base);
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

// One float more than the bytes, so a 24-bit pixel's four-lane read stays inside.
void Widen(const uchar* from, std::size_t bytes, float* widened) {
    for (std::size_t k = 0; k < bytes; ++k)
        widened[k] = static_cast<float>(from[k]);
    widened[bytes] = 0.0f;
}
#endif

// Memory a thread keeps from one piece to the next, so the pieces' buffers are neither allocated nor
// cleared each time.
template <class T> class TScratch {
public:
    T* Get(std::size_t count) {
        if (count > FCapacity) {
            FData.reset();
            FData.reset(new T[count]);
            FCapacity = count;
        }
        return FData.get();
    }
    // A buffer for a huge picture is not kept.
    void Trim() {
        if (FCapacity * sizeof(T) > MaxKeptBytes) {
            FData.reset();
            FCapacity = 0;
        }
    }

private:
    static constexpr std::size_t MaxKeptBytes = std::size_t(8) << 20;
    std::unique_ptr<T[]> FData;
    std::size_t FCapacity = 0;
};

struct TStretchScratch {
    TScratch<uchar> Tile;
    TScratch<float> Floats;
};

TStretchScratch& Scratch() {
    thread_local TStretchScratch scratch;
    return scratch;
}

// The horizontal pass of `count` target columns for every source row into `tile` (a row of count pixels
// for each source row). The columns read only the source pixels [base, base + span).
template <int Channels>
void HorizontalTile(const uchar* sourceBits, qsizetype sourceStride, int rows,
                    const TContributionList* columns, int count, int base, int span, uchar* tile,
                    qsizetype tileStride, TStretchScratch& scratch) {
#if defined(__SSE2__)
    // The pixel's channels sit in the four lanes of one register: each lane does the scalar loop's
    // multiply and add in the same order, so the bytes are the same.
    const uchar* spanBits = sourceBits + static_cast<std::ptrdiff_t>(base) * Channels;
    int r = 0;
#if defined(LUMORIA_STRETCH_AVX2)
    if (HasAvx2())
        r = HorizontalRowsAvx2<Channels>(spanBits, sourceStride, span, rows, tile, tileStride,
                                         scratch.Floats.Get(std::size_t(span) * 64), columns, count, base);
#endif
    constexpr int Rows = 4;
    const std::size_t bytes = static_cast<std::size_t>(span) * Channels;
    float* widened = scratch.Floats.Get((bytes + 1) * Rows);
    const float* const from[Rows] = {widened, widened + (bytes + 1), widened + 2 * (bytes + 1),
                                     widened + 3 * (bytes + 1)};
    for (; r + Rows <= rows; r += Rows) {
        for (int k = 0; k < Rows; ++k)
            Widen(spanBits + (r + k) * sourceStride, bytes, widened + k * (bytes + 1));
        uchar* const out[Rows] = {tile + r * tileStride, tile + (r + 1) * tileStride,
                                  tile + (r + 2) * tileStride, tile + (r + 3) * tileStride};
        HorizontalRowsSse2<Channels, Rows>(from, out, columns, count, base);
    }
    for (; r < rows; ++r) {
        Widen(spanBits + r * sourceStride, bytes, widened);
        const float* const one[1] = {widened};
        uchar* const out[1] = {tile + r * tileStride};
        HorizontalRowsSse2<Channels, 1>(one, out, columns, count, base);
    }
#else
    (void)base;
    (void)span;
    (void)scratch;
    for (int r = 0; r < rows; ++r) {
        const uchar* from = sourceBits + r * sourceStride;
        uchar* to = tile + r * tileStride;
        for (int i = 0; i < count; ++i) {
            float sums[Channels] = {};
            for (const TContribution& contribution : columns[i]) {
                const uchar* pixel = from + static_cast<std::ptrdiff_t>(contribution.Pixel) * Channels;
                for (int c = 0; c < Channels; ++c)
                    sums[c] += contribution.Weight * static_cast<float>(pixel[c]);
            }
            for (int c = 0; c < Channels; ++c)
                to[static_cast<std::ptrdiff_t>(i) * Channels + c] = ClampRound(sums[c]);
        }
    }
#endif
}

// The vertical pass down a tile of `count` bytes a row into the target's same columns (`to` is their
// first row). Each pixel adds its contributions in their order, as column by column would.
void VerticalTile(const uchar* tile, qsizetype tileStride, std::size_t count,
                  const std::vector<TContributionList>& rows, uchar* to, qsizetype targetStride,
                  TStretchScratch& scratch) {
#if defined(LUMORIA_STRETCH_AVX2)
    const bool avx2 = HasAvx2();
#endif
    float* sums = nullptr;
    for (const TContributionList& taps : rows) {
        std::size_t done = 0;
#if defined(LUMORIA_STRETCH_AVX2)
        if (avx2)
            done = VerticalRowAvx2(tile, tileStride, 0, count, taps, to);
#endif
        if (done < count) {
            if (sums == nullptr)
                sums = scratch.Floats.Get(count);
            std::fill(sums + done, sums + count, 0.0f);
            for (const TContribution& contribution : taps) {
                const uchar* pixel = tile + contribution.Pixel * tileStride;
                const float weight = contribution.Weight;
                for (std::size_t i = done; i < count; ++i)
                    sums[i] += weight * static_cast<float>(pixel[i]);
            }
            std::size_t i = done;
#if defined(__SSE2__)
            for (; i + 4 <= count; i += 4) {
                const int result = _mm_cvtsi128_si32(ClampRound4(_mm_loadu_ps(sums + i)));
                std::memcpy(to + i, &result, 4);
            }
#endif
            for (; i < count; ++i)
                to[i] = ClampRound(sums[i]);
        }
        to += targetStride;
    }
}

// Target columns a piece: narrow enough that every band gets several (a band slowed by the machine's
// other work holds up little) and its tile stays in the core's cache, a multiple of 32 so the column
// pass's rows are whole runs of 32 bytes of 24-bit pixels.
int PieceColumns(int columns, int bands) {
    constexpr int Smallest = 32, Largest = 128;
    const int wanted = columns / (bands * 4);
    return std::clamp((wanted + Smallest - 1) / Smallest * Smallest, Smallest, Largest);
}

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

    std::vector<TContributionList> columns(static_cast<std::size_t>(dw));
    std::vector<TContributionList> rows(static_cast<std::size_t>(dh));
    RunRowBands(dw + dh, RowBandsFor(int64_t(dw) * dh, dw + dh), [&](int first, int end) {
        if (first < dw)
            Contributions(columns, first, std::min(end, dw), sw, filter, support);
        if (end > dw)
            Contributions(rows, std::max(first, dw) - dw, end - dw, sh, filter, support);
    });

    // Both passes run a piece of target columns at a time: the horizontal pass fills a tile with those
    // columns of every source row, which the vertical pass reads while it is still in the cache. Each
    // pixel's sums are the ones the two passes over whole pictures would make, in the same order.
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    auto piece = [&](int first, int end) {
        TStretchScratch& scratch = Scratch();
        int base = sw, last = -1;
        for (int i = first; i < end; ++i)
            for (const TContribution& contribution : columns[static_cast<std::size_t>(i)]) {
                base = std::min(base, contribution.Pixel);
                last = std::max(last, contribution.Pixel);
            }
        if (last < base)
            base = last = 0;
        const int count = end - first;
        const qsizetype tileStride = qsizetype(count) * Channels;
        uchar* tile = nullptr;
        try {
            tile = scratch.Tile.Get(static_cast<std::size_t>(tileStride) * static_cast<std::size_t>(sh));
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Not enough memory to stretch a bitmap"));
        }
        HorizontalTile<Channels>(sourceBits, sourceStride, sh, columns.data() + first, count, base,
                                 last - base + 1, tile, tileStride, scratch);
        VerticalTile(tile, tileStride, static_cast<std::size_t>(tileStride), rows,
                     targetBits + static_cast<std::ptrdiff_t>(first) * Channels, targetStride, scratch);
        scratch.Tile.Trim();
        scratch.Floats.Trim();
    };
    const int bands = RowBandsFor(int64_t(dw) * dh, dw);
    const int pieceColumns = PieceColumns(dw, bands);
    if (!progress) {
        RunRowPieces(dw, pieceColumns, bands, piece, {});
        return;
    }

    // The reports of the two passes over whole pictures: after source rows 0, 50, ... the percent of the
    // rows done halved, then after target columns 0, 50, ... 50 and that of the columns done. Each comes
    // once that share of the target is drawn (a column's report once the column is), and a stop leaves
    // what those passes would: the target untouched in the first half, else its columns up to the
    // reported one.
    struct TReport {
        int Value;
        int Column; // -1 in the first half
    };
    std::vector<TReport> reports;
    for (int r = 0; r < sh; r += 50)
        reports.push_back({Percent(r, sh), -1});
    for (int x = 0; x < dw; x += 50)
        reports.push_back({50 + Percent(x, dw), x});
    std::size_t next = 0;
    auto advance = [&](int drawn) {
        for (; next < reports.size(); ++next) {
            const TReport& report = reports[next];
            if (int64_t(drawn) * 100 < int64_t(report.Value) * dw || drawn <= report.Column)
                return -1;
            if (Report(progress, report.Value))
                return report.Column + 1;
        }
        return -1;
    };
    // Columns drawn past a stop are given back from copies of their runs.
    const std::size_t rowBytes = static_cast<std::size_t>(dw) * Channels;
    // Not filled: only the columns kept are ever touched.
    std::unique_ptr<uchar[]> kept(new uchar[rowBytes * static_cast<std::size_t>(dh)]);
    auto copyColumns = [&](int first, int end, bool back) {
        const std::size_t from = static_cast<std::size_t>(first) * Channels;
        const std::size_t bytes = static_cast<std::size_t>(end - first) * Channels;
        for (int y = 0; y < dh; ++y) {
            uchar* bits = targetBits + y * targetStride + from;
            uchar* copy = kept.get() + y * rowBytes + from;
            std::memcpy(back ? bits : copy, back ? copy : bits, bytes);
        }
    };
    RunRowPieces(
        dw, pieceColumns, bands, piece, advance, [&](int first, int end) { copyColumns(first, end, false); },
        [&](int first, int end) { copyColumns(first, end, true); });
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
