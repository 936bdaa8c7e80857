#include "uStretch.h"

#include "uExceptions.h"
#include "uRowBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
// One target pixel's taps, a run of a TContributionTable's entries.
struct TContributionList {
    const TContribution* First = nullptr;
    const TContribution* Last = nullptr;
    const TContribution* begin() const { return First; }
    const TContribution* end() const { return Last; }
    std::size_t size() const { return static_cast<std::size_t>(Last - First); }
    const TContribution& operator[](std::size_t i) const { return First[i]; }
};

// A row of the horizontal pass and its weight in one target row.
struct TRowTap {
    const float* Row;
    float Weight;
};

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

// The lists of every target pixel along one axis in one block, each in a slot with room for the most taps
// a pixel can have: bands fill them without allocating, and every band reads them from one place rather
// than from lists spread over the heaps of the threads that made them.
class TContributionTable {
public:
    TContributionTable(int targetSize, int sourceSize, float support)
        : FScale(Scale(targetSize, sourceSize)), FSourceSize(sourceSize),
          FWidth(FScale >= 1.0f ? support : support / FScale),
          // A list spans from floor(centre - width) to ceil(centre + width): 2 * width + 3 pixels at most.
          FRoom(static_cast<std::size_t>(std::ceil(2.0 * static_cast<double>(FWidth))) + 4),
          FTaps(new TContribution[FRoom * static_cast<std::size_t>(targetSize)]),
          FLists(static_cast<std::size_t>(targetSize)) {}

    const std::vector<TContributionList>& Lists() const { return FLists; }

    // Lists [first, end).
    void Fill(int first, int end, TFilterFunction filter) {
        for (int i = first; i < end; ++i) {
            TContribution* const slot = FTaps.get() + FRoom * static_cast<std::size_t>(i);
            TContribution* next = slot;
            const float center = static_cast<float>(i) / FScale;
            const int left = static_cast<int>(std::floor(center - FWidth));
            const int right = static_cast<int>(std::ceil(center + FWidth));
            if (static_cast<std::size_t>(right - left + 1) > FRoom)
                throw Exception(QStringLiteral("Invalid resampling filter"));
            if (FScale >= 1.0f) {
                for (int j = left; j <= right; ++j) {
                    const float weight = filter(center - static_cast<float>(j));
                    if (weight != 0.0f)
                        *next++ = {Mirror(j, FSourceSize), weight};
                }
            } else {
                const float fscale = 1.0f / FScale;
                for (int j = left; j <= right; ++j) {
                    const float weight = filter((center - static_cast<float>(j)) / fscale) / fscale;
                    if (weight != 0.0f)
                        *next++ = {Mirror(j, FSourceSize), weight};
                }
            }
            FLists[static_cast<std::size_t>(i)] = {slot, next};
        }
    }

private:
    const float FScale;
    const int FSourceSize;
    const float FWidth;
    const std::size_t FRoom;
    std::unique_ptr<TContribution[]> FTaps;
    std::vector<TContributionList> FLists;
};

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
// ClampRound on four lanes, as bytes. The conversion rounds to nearest, ties to even, as the scalar
// addition does in the default mode; sums above 255 are cut to 255 first (min keeps a NaN, which
// converts to the least integer), and the saturating packs turn every value below 0 into 0.
inline __m128i ClampRound4(__m128 sums) {
    const __m128i whole = _mm_cvtps_epi32(_mm_min_ps(_mm_set1_ps(255.0f), sums));
    const __m128i words = _mm_packs_epi32(whole, whole);
    return _mm_packus_epi16(words, words);
}

// The bytes of ClampRound4 as floats (exact).
inline __m128 ClampRoundValues4(__m128 sums) {
    const __m128i whole = _mm_cvtps_epi32(_mm_min_ps(_mm_set1_ps(255.0f), sums));
    return _mm_cvtepi32_ps(_mm_and_si128(whole, _mm_cmpgt_epi32(whole, _mm_setzero_si128())));
}

// Rows are first widened to floats (exact), so each tap is one load, multiply and add. Several rows go
// through the taps together: the additions into one pixel form a chain that must keep its order, and
// independent chains side by side keep the adder busy.
template <int Channels, int Rows>
void HorizontalRowsSse2(const float* const (&from)[Rows], float* const (&to)[Rows],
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
        for (int k = 0; k < Rows; ++k)
            _mm_storeu_ps(to[k] + static_cast<std::ptrdiff_t>(i) * Channels, ClampRoundValues4(sums[k]));
    }
}

#if defined(LUMORIA_STRETCH_AVX2)
bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Eight lanes rounded as ClampRound4 does, before its saturating packs (every caller packs so); written
// only with AVX2 (no FMA is enabled, so the multiplies and adds elsewhere are never fused and round as
// the scalar loop's do).
__attribute__((target("avx2"))) inline __m256i ClampRound8(__m256 sums) {
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_set1_ps(255.0f), sums));
}

// Two rows of four-byte pixels in one register: pixel p of the first row fills lanes 0-3 of the eight
// floats at 8p and the second row's lanes 4-7, so one tap of both rows is one load, multiply and add.
__attribute__((target("avx2"))) void WidenPair(const uchar* first, const uchar* second, int pixels,
                                               float* to) {
    // Two pixels at a time from eight bytes of each row: pixel j's bytes of the first row (bytes 0-7 of
    // the pair) and of the second (bytes 8-15).
    const __m128i picks[2] = {_mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(4, 5, 6, 7, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1)};
    int p = 0;
    for (; p + 2 <= pixels; p += 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + p * 4));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + p * 4));
        const __m128i both = _mm_unpacklo_epi64(a, b);
        for (int j = 0; j < 2; ++j)
            _mm256_storeu_ps(to + static_cast<std::ptrdiff_t>(p + j) * 8,
                             _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, picks[j]))));
    }
    if (p < pixels) {
        float* pixel = to + static_cast<std::ptrdiff_t>(p) * 8;
        for (int c = 0; c < 4; ++c) {
            pixel[c] = static_cast<float>(first[p * 4 + c]);
            pixel[4 + c] = static_cast<float>(second[p * 4 + c]);
        }
    }
}

// Pairs of rows through the taps together; each lane adds its pixel's contributions in order. The
// additions into one register form a chain, so eight pairs keep the adders busy where four wait.
template <int Pairs>
__attribute__((target("avx2"))) void
HorizontalPairsAvx2(const float* const (&pairs)[Pairs], float* const (&to)[2 * Pairs],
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
            // The bytes as floats (exact): below 0 and NaN become 0.
            const __m256 values =
                _mm256_cvtepi32_ps(_mm256_max_epi32(ClampRound8(sums[k]), _mm256_setzero_si256()));
            _mm_storeu_ps(to[2 * k] + static_cast<std::ptrdiff_t>(i) * 4, _mm256_castps256_ps128(values));
            _mm_storeu_ps(to[2 * k + 1] + static_cast<std::ptrdiff_t>(i) * 4,
                          _mm256_extractf128_ps(values, 1));
        }
    }
}

// The span's pixels of rows r .. r + 2 * Pairs - 1 widened in pairs into `widened` and run through the
// taps of `count` columns into out[r] ... Past the last of `rows` rows a pair repeats that row (the
// same values written twice).
template <int Pairs>
__attribute__((target("avx2"))) void
HorizontalBlockAvx2(const uchar* spanBits, qsizetype sourceStride, int span, int rows, float* const* out,
                    int r, float* widened, const TContributionList* columns, int count, int base) {
    const float* from[Pairs];
    float* to[2 * Pairs];
    for (int k = 0; k < Pairs; ++k) {
        const int first = r + 2 * k, second = std::min(first + 1, rows - 1);
        float* pair = widened + std::size_t(span) * 8 * k;
        WidenPair(spanBits + first * sourceStride, spanBits + second * sourceStride, span, pair);
        from[k] = pair;
        to[2 * k] = out[first];
        to[2 * k + 1] = out[second];
    }
    HorizontalPairsAvx2<Pairs>(from, to, columns, count, base);
}

// Rows [0, rows) of four-byte pixels in blocks of sixteen, then the rest in one block of as many pairs as
// it needs; gives the rows done. `widened` holds span * 64 floats.
__attribute__((target("avx2"))) int HorizontalPairRowsAvx2(const uchar* spanBits, qsizetype sourceStride,
                                                           int span, int rows, float* const* out,
                                                           float* widened, const TContributionList* columns,
                                                           int count, int base) {
    int r = 0;
    for (; r + 16 <= rows; r += 16)
        HorizontalBlockAvx2<8>(spanBits, sourceStride, span, rows, out, r, widened, columns, count, base);
    switch ((rows - r + 1) / 2) {
#define LUMORIA_STRETCH_TAIL(pairs)                                                                          \
    case pairs:                                                                                              \
        HorizontalBlockAvx2<pairs>(spanBits, sourceStride, span, rows, out, r, widened, columns, count,      \
                                   base);                                                                    \
        break;
        LUMORIA_STRETCH_TAIL(1)
        LUMORIA_STRETCH_TAIL(2)
        LUMORIA_STRETCH_TAIL(3)
        LUMORIA_STRETCH_TAIL(4)
        LUMORIA_STRETCH_TAIL(5)
        LUMORIA_STRETCH_TAIL(6)
        LUMORIA_STRETCH_TAIL(7)
        LUMORIA_STRETCH_TAIL(8)
#undef LUMORIA_STRETCH_TAIL
    default:
        break;
    }
    return rows;
}

// 24-bit rows eight at a time, a row a lane: value v (channel c of pixel p, v = 3p + c) of the eight
// rows fills the eight floats at 8v, so no lane idles as a pixel's fourth lane would.
__attribute__((target("avx2"))) void WidenOctet(const uchar* const (&lines)[8], int values, float* to) {
    // Copied so the stores below cannot be taken to change them.
    const uchar* rows[8];
    std::copy(lines, lines + 8, rows);
    int v = 0;
    for (; v + 8 <= values; v += 8) {
        // Eight rows read side by side are more streams than the processor's prefetching follows.
        if ((v & 63) == 0)
            for (int k = 0; k < 8; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(rows[k] + v + 256), _MM_HINT_T0);
        __m128i a[8];
        for (int k = 0; k < 8; ++k)
            a[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + v));
        // Eight values of eight rows turned into eight rows of a value each: bytes, words, then doubles.
        const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]), t1 = _mm_unpacklo_epi8(a[2], a[3]);
        const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]), t3 = _mm_unpacklo_epi8(a[6], a[7]);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i pairs[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                                  _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
        for (int j = 0; j < 4; ++j) {
            float* at = to + static_cast<std::ptrdiff_t>(v + 2 * j) * 8;
            _mm256_storeu_ps(at, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pairs[j])));
            _mm256_storeu_ps(at + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(pairs[j], 8))));
        }
    }
    for (; v < values; ++v)
        for (int k = 0; k < 8; ++k)
            to[static_cast<std::ptrdiff_t>(v) * 8 + k] = static_cast<float>(rows[k][v]);
}

// Blocks of eight widened rows through the taps together, each lane adding its row's contributions in
// order; the rounded values land in values[b] as widened. Three channels of two blocks are six chains
// of additions side by side, enough to keep both adders busy.
template <int Blocks>
__attribute__((target("avx2"))) void
HorizontalOctetsAvx2(const float* const (&from)[Blocks], float* const (&values)[Blocks],
                     const TContributionList* columns, int count, int base) {
    for (int i = 0; i < count; ++i) {
        __m256 sums[Blocks][3];
        for (int b = 0; b < Blocks; ++b)
            for (int c = 0; c < 3; ++c)
                sums[b][c] = _mm256_setzero_ps();
        for (const TContribution& contribution : columns[i]) {
            const __m256 weight = _mm256_set1_ps(contribution.Weight);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(contribution.Pixel - base) * 24;
            for (int b = 0; b < Blocks; ++b)
                for (int c = 0; c < 3; ++c)
                    sums[b][c] = _mm256_add_ps(sums[b][c],
                                               _mm256_mul_ps(weight, _mm256_loadu_ps(from[b] + at + 8 * c)));
        }
        for (int b = 0; b < Blocks; ++b)
            for (int c = 0; c < 3; ++c)
                _mm256_storeu_ps(
                    values[b] + (static_cast<std::ptrdiff_t>(i) * 3 + c) * 8,
                    _mm256_cvtepi32_ps(_mm256_max_epi32(ClampRound8(sums[b][c]), _mm256_setzero_si256())));
    }
}

// m[j] holds value j of eight rows; afterwards m[k] holds row k's eight values.
__attribute__((target("avx2"))) inline void Transpose8(__m256 (&m)[8]) {
    __m256 t[8], s[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(m[k], m[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(m[k], m[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        s[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
        s[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xEE);
        s[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
        s[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xEE);
    }
    for (int k = 0; k < 4; ++k) {
        m[k] = _mm256_permute2f128_ps(s[k], s[k + 4], 0x20);
        m[k + 4] = _mm256_permute2f128_ps(s[k], s[k + 4], 0x31);
    }
}

// `count` values of eight rows, laid out as widened, into the first `rows` of out[0] ... out[7].
__attribute__((target("avx2"))) void StoreOctet(const float* values, int count, float* const* out, int rows) {
    __m256 m[8];
    int v = 0;
    for (; v + 8 <= count; v += 8) {
        for (int j = 0; j < 8; ++j)
            m[j] = _mm256_loadu_ps(values + static_cast<std::ptrdiff_t>(v + j) * 8);
        Transpose8(m);
        for (int k = 0; k < rows; ++k)
            _mm256_storeu_ps(out[k] + v, m[k]);
    }
    if (v == count)
        return;
    for (int j = 0; j < 8; ++j)
        m[j] = v + j < count ? _mm256_loadu_ps(values + static_cast<std::ptrdiff_t>(v + j) * 8)
                             : _mm256_setzero_ps();
    Transpose8(m);
    for (int k = 0; k < rows; ++k) {
        alignas(32) float row[8];
        _mm256_store_ps(row, m[k]);
        std::memcpy(out[k] + v, row, static_cast<std::size_t>(count - v) * sizeof(float));
    }
}

// Rows r .. r + 8 * Blocks - 1 of 24-bit pixels through the taps of `count` columns into out[r] ...; past
// the last of `rows` rows a block repeats that row and writes nothing for it.
template <int Blocks>
__attribute__((target("avx2"))) void
HorizontalOctetBlockAvx2(const uchar* spanBits, qsizetype sourceStride, int span, int rows, float* const* out,
                         int r, float* widened, float* values, const TContributionList* columns, int count,
                         int base) {
    const float* from[Blocks];
    float* sums[Blocks];
    for (int b = 0; b < Blocks; ++b) {
        const uchar* lines[8];
        for (int k = 0; k < 8; ++k)
            lines[k] = spanBits + std::min(r + 8 * b + k, rows - 1) * sourceStride;
        float* octet = widened + std::size_t(span) * 24 * b;
        WidenOctet(lines, span * 3, octet);
        from[b] = octet;
        sums[b] = values + std::size_t(count) * 24 * b;
    }
    HorizontalOctetsAvx2<Blocks>(from, sums, columns, count, base);
    for (int b = 0; b < Blocks; ++b)
        StoreOctet(sums[b], count * 3, out + r + 8 * b, std::min(8, rows - r - 8 * b));
}

// Rows [0, rows) of 24-bit pixels, sixteen at a time; gives the rows done. `widened` holds span * 48
// floats, `values` count * 48.
__attribute__((target("avx2"))) int HorizontalOctetRowsAvx2(const uchar* spanBits, qsizetype sourceStride,
                                                            int span, int rows, float* const* out,
                                                            float* widened, float* values,
                                                            const TContributionList* columns, int count,
                                                            int base) {
    for (int r = 0; r < rows; r += 16) {
        if (rows - r > 8)
            HorizontalOctetBlockAvx2<2>(spanBits, sourceStride, span, rows, out, r, widened, values, columns,
                                        count, base);
        else
            HorizontalOctetBlockAvx2<1>(spanBits, sourceStride, span, rows, out, r, widened, values, columns,
                                        count, base);
    }
    return rows;
}

__attribute__((target("avx2"))) inline void StoreBytes8(uchar* at, __m256 sums) {
    const __m256i whole = ClampRound8(sums);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(words, words));
}

// The column pass over `count` bytes of one target row: 32 values are summed in registers over all the
// taps (each in tap order, as the plain loop does) and stored as bytes. Gives the bytes done.
__attribute__((target("avx2"))) std::size_t VerticalRowAvx2(const TRowTap* taps, std::size_t tapCount,
                                                            std::size_t count, uchar* to) {
    const TRowTap* const tapsEnd = taps + tapCount;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (const TRowTap* tap = taps; tap != tapsEnd; ++tap) {
            const float* pixel = tap->Row + i;
            const __m256 weight = _mm256_set1_ps(tap->Weight);
            for (int k = 0; k < 4; ++k)
                sums[k] = _mm256_add_ps(sums[k], _mm256_mul_ps(weight, _mm256_loadu_ps(pixel + 8 * k)));
        }
        for (int k = 0; k < 4; ++k)
            StoreBytes8(to + i + 8 * k, sums[k]);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 sums = _mm256_setzero_ps();
        for (const TRowTap* tap = taps; tap != tapsEnd; ++tap) {
            sums = _mm256_add_ps(sums,
                                 _mm256_mul_ps(_mm256_set1_ps(tap->Weight), _mm256_loadu_ps(tap->Row + i)));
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
    // A buffer for a huge picture is not kept; true when it went.
    bool Trim() {
        if (FCapacity * sizeof(T) <= MaxKeptBytes)
            return false;
        FData.reset();
        FCapacity = 0;
        return true;
    }

private:
    static constexpr std::size_t MaxKeptBytes = std::size_t(8) << 20;
    std::unique_ptr<T[]> FData;
    std::size_t FCapacity = 0;
};

struct TStretchScratch {
    // The ring of horizontally filtered rows.
    TScratch<float> Ring;
    TScratch<float> Widened;
    TScratch<float> Sums;
    TScratch<TRowTap> Taps;
    // Which stretch's rows the ring holds and up to where, so a thread that takes the piece right after
    // its last one goes on with them.
    uint64_t Stretch = 0;
    int NextTargetRow = -1;
    int FilteredEnd = 0;
};

// Numbers the stretches of both kinds together: a ring's rows are known by the number alone.
std::atomic<uint64_t> Stretches{0};

TStretchScratch& Scratch() {
    thread_local TStretchScratch scratch;
    return scratch;
}

// The horizontal pass of `count` target columns for `rows` source rows from `sourceBits` on, into
// out[0], out[1], ... The columns read only the source pixels [base, base + span). Pixels are written
// four values at a time, in column order: each out row has room for a value more.
template <int Channels>
void HorizontalRows(const uchar* sourceBits, qsizetype sourceStride, int rows, float* const* out,
                    const TContributionList* columns, int count, int base, int span,
                    TStretchScratch& scratch) {
#if defined(__SSE2__)
    // The pixel's channels sit in the four lanes of one register: each lane does the scalar loop's
    // multiply and add in the same order, so the bytes are the same.
    const uchar* spanBits = sourceBits + static_cast<std::ptrdiff_t>(base) * Channels;
    int r = 0;
#if defined(LUMORIA_STRETCH_AVX2)
    if (HasAvx2()) {
        if constexpr (Channels == 3) {
            float* widened = scratch.Widened.Get((std::size_t(span) + std::size_t(count)) * 48);
            r = HorizontalOctetRowsAvx2(spanBits, sourceStride, span, rows, out, widened,
                                        widened + std::size_t(span) * 48, columns, count, base);
        } else {
            r = HorizontalPairRowsAvx2(spanBits, sourceStride, span, rows, out,
                                       scratch.Widened.Get(std::size_t(span) * 64), columns, count, base);
        }
    }
#endif
    constexpr int Rows = 4;
    const std::size_t bytes = static_cast<std::size_t>(span) * Channels;
    float* widened = scratch.Widened.Get((bytes + 1) * Rows);
    const float* const from[Rows] = {widened, widened + (bytes + 1), widened + 2 * (bytes + 1),
                                     widened + 3 * (bytes + 1)};
    for (; r + Rows <= rows; r += Rows) {
        for (int k = 0; k < Rows; ++k)
            Widen(spanBits + (r + k) * sourceStride, bytes, widened + k * (bytes + 1));
        float* const to[Rows] = {out[r], out[r + 1], out[r + 2], out[r + 3]};
        HorizontalRowsSse2<Channels, Rows>(from, to, columns, count, base);
    }
    for (; r < rows; ++r) {
        Widen(spanBits + r * sourceStride, bytes, widened);
        const float* const one[1] = {widened};
        float* const to[1] = {out[r]};
        HorizontalRowsSse2<Channels, 1>(one, to, columns, count, base);
    }
#else
    (void)base;
    (void)span;
    (void)scratch;
    for (int r = 0; r < rows; ++r) {
        const uchar* from = sourceBits + r * sourceStride;
        float* to = out[r];
        for (int i = 0; i < count; ++i) {
            float sums[Channels] = {};
            for (const TContribution& contribution : columns[i]) {
                const uchar* pixel = from + static_cast<std::ptrdiff_t>(contribution.Pixel) * Channels;
                for (int c = 0; c < Channels; ++c)
                    sums[c] += contribution.Weight * static_cast<float>(pixel[c]);
            }
            for (int c = 0; c < Channels; ++c)
                to[static_cast<std::ptrdiff_t>(i) * Channels + c] = static_cast<float>(ClampRound(sums[c]));
        }
    }
#endif
}

// One target row of the vertical pass over `count` bytes; each value adds the taps in their order.
void VerticalRow(const TRowTap* taps, std::size_t tapCount, std::size_t count, uchar* to,
                 TStretchScratch& scratch) {
    std::size_t done = 0;
#if defined(LUMORIA_STRETCH_AVX2)
    if (HasAvx2())
        done = VerticalRowAvx2(taps, tapCount, count, to);
#endif
    if (done == count)
        return;
    float* sums = scratch.Sums.Get(count);
    std::fill(sums + done, sums + count, 0.0f);
    for (std::size_t t = 0; t < tapCount; ++t) {
        const float* pixel = taps[t].Row;
        const float weight = taps[t].Weight;
        for (std::size_t i = done; i < count; ++i)
            sums[i] += weight * pixel[i];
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

// Target columns the horizontal pass runs through together, and the source pixels they read: few
// enough that the widened source rows stay in the core's cache.
struct TColumnRun {
    int First, Count, Base, Span;
};

std::vector<TColumnRun> ColumnRuns(const std::vector<TContributionList>& columns) {
    constexpr int MostColumns = 64, MostSpan = 1024;
    std::vector<TColumnRun> runs;
    const int count = static_cast<int>(columns.size());
    for (int first = 0; first < count;) {
        int base = std::numeric_limits<int>::max(), last = -1, end = first;
        for (; end < count && end - first < MostColumns; ++end) {
            int b = base, l = last;
            for (const TContribution& contribution : columns[static_cast<std::size_t>(end)]) {
                b = std::min(b, contribution.Pixel);
                l = std::max(l, contribution.Pixel);
            }
            if (end > first && l >= b && l - b + 1 > MostSpan)
                break;
            base = b;
            last = l;
        }
        if (last < base)
            base = last = 0;
        runs.push_back({first, end - first, base, last - base + 1});
        first = end;
    }
    return runs;
}

// Writes each page of [bits, bits + bytes) with its own value, before anything reads it: a new picture's
// pages are then made once, not first mapped as shared zeros by a read and made again by the drawing (the
// second fault costs most where every band faults pages of the same page table at once).
void TouchForWriting(uchar* bits, std::size_t bytes) {
    constexpr std::uintptr_t Page = 4096;
    uchar* const end = bits + bytes;
    for (uchar* at = bits; at < end;
         at = reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(at) | (Page - 1)) + 1)) {
#if defined(__x86_64__) || defined(__i386__)
        // One instruction that reads and writes, so the first access is a write.
        asm volatile("orb $0, %0" : "+m"(*at));
#else
        __atomic_fetch_or(at, uchar(0), __ATOMIC_RELAXED);
#endif
    }
}

// Target rows a piece: each band gets a few, so a band slowed by the machine's other work holds up
// little, while the source rows two pieces share (filtered by both) stay few beside a piece's own.
int PieceRows(int rows, int bands) {
    constexpr int PiecesPerBand = 2, OneBandRows = 64;
    if (bands <= 1)
        return OneBandRows;
    return std::max(1, (rows + bands * PiecesPerBand - 1) / (bands * PiecesPerBand));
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

    std::unique_ptr<TContributionTable> columnTable, rowTable;
    try {
        columnTable = std::make_unique<TContributionTable>(dw, sw, support);
        rowTable = std::make_unique<TContributionTable>(dh, sh, support);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Not enough memory to stretch a bitmap"));
    }
    RunRowBands(dw + dh, RowBandsFor(int64_t(dw) * dh, dw + dh), [&](int first, int end) {
        if (first < dw)
            columnTable->Fill(first, std::min(end, dw), filter);
        if (end > dw)
            rowTable->Fill(std::max(first, dw) - dw, end - dw, filter);
    });
    const std::vector<TContributionList>& columns = columnTable->Lists();
    const std::vector<TContributionList>& rows = rowTable->Lists();
    const std::vector<TColumnRun> runs = ColumnRuns(columns);

    // Both passes run a piece of target rows at a time: the horizontal pass filters the source rows the
    // piece's vertical taps reach into a small ring, sixteen rows at a time as they are needed, and the
    // vertical pass reads them from there while they are in the cache. Each value is summed as by two
    // passes over whole pictures, in the same order. The source rows a target row reaches are widened to
    // windows that only move down (from: the least row it or a later row reads; to: the most it or an
    // earlier one reads), so rows leave the ring only when no later target row needs them.
    std::vector<int> from(static_cast<std::size_t>(dh)), to(static_cast<std::size_t>(dh));
    int ringRows = 0;
    {
        int most = -1;
        for (int y = 0; y < dh; ++y) {
            for (const TContribution& contribution : rows[static_cast<std::size_t>(y)])
                most = std::max(most, contribution.Pixel);
            to[static_cast<std::size_t>(y)] = most;
        }
        int least = std::numeric_limits<int>::max();
        for (int y = dh - 1; y >= 0; --y) {
            for (const TContribution& contribution : rows[static_cast<std::size_t>(y)])
                least = std::min(least, contribution.Pixel);
            from[static_cast<std::size_t>(y)] = least;
            if (to[static_cast<std::size_t>(y)] >= least)
                ringRows = std::max(ringRows, to[static_cast<std::size_t>(y)] - least + 1);
        }
    }
    constexpr int BlockRows = 16;
    // A block filtered for a row reaches at most BlockRows - 1 rows past the row's window.
    ringRows += BlockRows - 1;
    std::size_t mostTaps = 1;
    for (const TContributionList& list : rows)
        mostTaps = std::max(mostTaps, list.size());

    const uint64_t stretch = ++Stretches;
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const std::size_t rowBytes = static_cast<std::size_t>(dw) * Channels;
    // Values a ring row: the target's bytes as floats, and room for the fourth lane the last 24-bit
    // pixel of a row is written with.
    const std::size_t ringStride = rowBytes + 4;
    auto piece = [&](int first, int end) {
        TStretchScratch& scratch = Scratch();
        float* ring = nullptr;
        TRowTap* taps = nullptr;
        try {
            ring = scratch.Ring.Get(ringStride * static_cast<std::size_t>(ringRows));
            taps = scratch.Taps.Get(mostTaps);
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Not enough memory to stretch a bitmap"));
        }
        const bool goesOn = scratch.Stretch == stretch && scratch.NextTargetRow == first;
        int filteredEnd = goesOn ? scratch.FilteredEnd : from[static_cast<std::size_t>(first)];
        const int lastNeeded = to[static_cast<std::size_t>(end - 1)];
        auto ringRow = [&](int row) { return ring + static_cast<std::size_t>(row % ringRows) * ringStride; };
        for (int y = first; y < end; ++y) {
            while (filteredEnd <= to[static_cast<std::size_t>(y)]) {
                const int blockEnd = std::min(filteredEnd + BlockRows, lastNeeded + 1);
                for (const TColumnRun& run : runs) {
                    float* out[BlockRows];
                    for (int r = filteredEnd; r < blockEnd; ++r)
                        out[r - filteredEnd] = ringRow(r) + static_cast<std::ptrdiff_t>(run.First) * Channels;
                    HorizontalRows<Channels>(sourceBits + filteredEnd * sourceStride, sourceStride,
                                             blockEnd - filteredEnd, out, columns.data() + run.First,
                                             run.Count, run.Base, run.Span, scratch);
                }
                filteredEnd = blockEnd;
            }
            const TContributionList& list = rows[static_cast<std::size_t>(y)];
            for (std::size_t t = 0; t < list.size(); ++t)
                taps[t] = {ringRow(list[t].Pixel), list[t].Weight};
            VerticalRow(taps, list.size(), rowBytes, targetBits + y * targetStride, scratch);
        }
        // A ring given back holds nothing for the next piece.
        scratch.Stretch = scratch.Ring.Trim() ? 0 : stretch;
        scratch.NextTargetRow = end;
        scratch.FilteredEnd = filteredEnd;
        scratch.Widened.Trim();
        scratch.Sums.Trim();
    };
    const int bands = RowBandsFor(int64_t(dw) * dh, dh);
    const int pieceRows = PieceRows(dh, bands);
    if (!progress) {
        RunRowPieces(dh, pieceRows, bands, piece, {});
        return;
    }

    // The reports of two passes over whole pictures: after source rows 0, 50, ... the percent of the
    // rows done, halved; then after target columns 0, 50, ... 50 and that of the columns done, halved.
    // A row's report comes once that share of the target is drawn, the columns' once all is; a stop
    // leaves what those passes would: the target untouched in the first half, else its columns up to
    // the reported one.
    struct TReport {
        int Value;
        int Row, Column; // -1 when not of that pass
    };
    std::vector<TReport> reports;
    for (int r = 0; r < sh; r += 50)
        reports.push_back({Percent(r, sh), r, -1});
    for (int x = 0; x < dw; x += 50)
        reports.push_back({50 + Percent(x, dw), -1, x});
    std::size_t next = 0;
    int stoppedAtColumn = -1;
    auto advance = [&](int drawn) {
        for (; next < reports.size(); ++next) {
            const TReport& report = reports[next];
            if (report.Row >= 0 ? int64_t(drawn) * sh < int64_t(report.Row) * dh : drawn < dh)
                return -1;
            if (Report(progress, report.Value)) {
                next = reports.size();
                if (report.Row >= 0)
                    return 0;
                stoppedAtColumn = report.Column;
                return -1;
            }
        }
        return -1;
    };
    // What the target held before, for the rows or columns a stop gives back. Not filled: only the rows
    // kept are ever touched.
    std::unique_ptr<uchar[]> kept(new uchar[rowBytes * static_cast<std::size_t>(dh)]);
    auto copyRows = [&](int first, int end, std::size_t fromByte, bool back) {
        for (int y = first; y < end; ++y) {
            uchar* bits = targetBits + y * targetStride + fromByte;
            if (!back)
                TouchForWriting(bits, rowBytes - fromByte);
            uchar* copy = kept.get() + y * rowBytes + fromByte;
            std::memcpy(back ? bits : copy, back ? copy : bits, rowBytes - fromByte);
        }
    };
    RunRowPieces(
        dh, pieceRows, bands, piece, advance, [&](int first, int end) { copyRows(first, end, 0, false); },
        [&](int first, int end) { copyRows(first, end, 0, true); });
    if (stoppedAtColumn >= 0)
        copyRows(0, dh, static_cast<std::size_t>(stoppedAtColumn + 1) * Channels, true);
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
