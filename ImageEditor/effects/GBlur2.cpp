/*
 * Blurs 24-bit pictures by weighted sums along the rows and then along the columns.
 * MakeGaussianKernel builds and trims the weights, TLineBlur handles one row through a padded
 * float copy, and BlurRows runs it over the rows before taking the columns in vertical strips.
 * Both passes go through WeightedSums, which picks the AVX2 or the plain loop; the two must keep
 * the same order of operations to give the same bytes. GBlur and GBlurRows check the format and
 * then hand over to BlurRows, which reports progress and accepts a stop only during the column
 * pass.
 */
#include "GBlur2.h"

#include "uExceptions.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Zarvik;

// The weight at offset j is exp(-(j / radius)^2 / 2), so the radius acts as the standard deviation
// and must not be zero. The weights are scaled to a sum of 1, trimmed at both ends and scaled
// again.
void MakeGaussianKernel(TKernel& kernel, double radius, double maxData, double dataGranularity) {
    auto& w = kernel.Weights;
    for (int j = -MaxKernelSize; j <= MaxKernelSize; ++j) {
        const double t = j / radius;
        w[j + MaxKernelSize] = static_cast<float>(std::exp(-t * t / 2));
    }
    double sum = 0;
    for (float weight : w)
        sum += weight;
    for (float& weight : w)
        weight = static_cast<float>(weight / sum);
    int size = MaxKernelSize;
    const double delta = dataGranularity / (2 * maxData);
    double tails = 0;
    // The test comes before the pair is added, so the pair that crosses delta is dropped too. With
    // radius 2, maxData 255 and granularity 1, delta is about 0.00196; dropping the pair at 7
    // brings the tails to about 0.0010, dropping the pair at 6 to about 0.0055, and the loop ends
    // with size 5. The size never goes below 1.
    while (tails < delta && size > 1) {
        tails = tails + 2 * w[size + MaxKernelSize];
        --size;
    }
    kernel.Size = size;
    // Rescaling the kept weights makes up for the lost tails, which would otherwise darken the
    // picture. Weights beyond the size keep stale values, so readers must stay within -Size..Size.
    sum = 0;
    for (int j = -size; j <= size; ++j)
        sum += w[j + MaxKernelSize];
    for (int j = -size; j <= size; ++j)
        w[j + MaxKernelSize] = static_cast<float>(w[j + MaxKernelSize] / sum);
}

namespace {

constexpr int Block = 16;

// out[i] = the sum over the taps t = 0.. in turn of weights[t] * rows[t][i], in double precision: the
// same operations in the same order for every i, so a block of lanes gives each lane's scalar result.
void WeightedSumsPlain(double* __restrict out, const float* const* rows, const double* weights, int taps,
                       int count) {
    int i = 0;
    for (; i + Block <= count; i += Block) {
        double acc[Block] = {};
        for (int t = 0; t < taps; ++t) {
            const double wt = weights[t];
            const float* s = rows[t] + i;
            for (int l = 0; l < Block; ++l)
                acc[l] += wt * static_cast<double>(s[l]);
        }
        for (int l = 0; l < Block; ++l)
            out[i + l] = acc[l];
    }
    // The rest that does not fill a block: a count of 37 takes two blocks and five single values.
    for (; i < count; ++i) {
        double acc = 0;
        for (int t = 0; t < taps; ++t)
            acc += weights[t] * static_cast<double>(rows[t][i]);
        out[i] = acc;
    }
}

// The same with eight vectors of four sums in flight, so the additions' latency is hidden. Each lane
// still multiplies and adds exactly as the plain loop does.
__attribute__((target("avx2"))) void WeightedSumsAvx2(double* __restrict out, const float* const* rows,
                                                      const double* weights, int taps, int count) {
    int i = 0;
    // A count of 45 takes one round of 32, three rounds of 4 and one scalar value.
    for (; i + 32 <= count; i += 32) {
        __m256d a[8];
        for (__m256d& v : a)
            v = _mm256_setzero_pd();
        for (int t = 0; t < taps; ++t) {
            const __m256d wt = _mm256_set1_pd(weights[t]);
            const float* s = rows[t] + i;
            // Multiplying and adding stay separate; a fused instruction would round once instead
            // of twice and could part from the plain loop's result.
            for (int v = 0; v < 8; ++v)
                a[v] = _mm256_add_pd(a[v], _mm256_mul_pd(wt, _mm256_cvtps_pd(_mm_loadu_ps(s + 4 * v))));
        }
        for (int v = 0; v < 8; ++v)
            _mm256_storeu_pd(out + i + 4 * v, a[v]);
    }
    for (; i + 4 <= count; i += 4) {
        __m256d a = _mm256_setzero_pd();
        for (int t = 0; t < taps; ++t)
            a = _mm256_add_pd(
                a, _mm256_mul_pd(_mm256_set1_pd(weights[t]), _mm256_cvtps_pd(_mm_loadu_ps(rows[t] + i))));
        _mm256_storeu_pd(out + i, a);
    }
    for (; i < count; ++i) {
        double acc = 0;
        for (int t = 0; t < taps; ++t)
            acc += weights[t] * static_cast<double>(rows[t][i]);
        out[i] = acc;
    }
}

// Atomic because blurs may run on other threads while it is switched; relaxed loads suffice, as no
// other data depends on it.
std::atomic<bool> UseVectorUnits{true};

void WeightedSums(double* __restrict out, const float* const* rows, const double* weights, int taps,
                  int count) {
    // The processor is asked once. The AVX2 function must not be reached without this check, since
    // its instructions fault on a processor that lacks them.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && UseVectorUnits.load(std::memory_order_relaxed))
        WeightedSumsAvx2(out, rows, weights, taps, count);
    else
        WeightedSumsPlain(out, rows, weights, taps, count);
}

__attribute__((target_clones("avx2", "default"))) void
StoreTruncated(uint8_t* __restrict to, const double* __restrict sums, int count) {
    // Clamping comes before the casts so that a sum slightly above 255 cannot wrap round to a dark
    // value; the fraction is cut off, so 254.9 is stored as 254.
    for (int i = 0; i < count; ++i)
        to[i] = static_cast<uint8_t>(static_cast<int>(std::clamp(sums[i], 0.0, 255.0)));
}

// The kernel's weights for the offsets k = -n..n in that order.
std::vector<double> TapWeights(const TKernel& kernel) {
    std::vector<double> weights;
    for (int k = -kernel.Size; k <= kernel.Size; ++k)
        weights.push_back(kernel.Weight(k));
    return weights;
}

__attribute__((target_clones("avx2", "default"))) void ToFloats(float* __restrict to,
                                                                const uint8_t* __restrict from, int count) {
    for (int i = 0; i < count; ++i)
        to[i] = from[i];
}

// One row of `count` pixels, padded with its end pixels n places on either side.
class TLineBlur {
public:
    explicit TLineBlur(const TKernel& kernel) : FSize(kernel.Size), FWeights(TapWeights(kernel)) {}

    // Blurs the row of `count` (>= 1) pixels in place.
    void Blur(TRGB* row, int count) {
        // The row is treated as a flat run of 3 * count channel values. Sums read only the padded
        // copy, so the row can be overwritten at the end.
        const int n = FSize;
        FPadded.resize(3 * size_t(count + 2 * n));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
        ToFloats(&FPadded[3 * size_t(n)], bytes, 3 * count);
        for (int p = 0; p < n; ++p)
            for (int c = 0; c < 3; ++c) {
                FPadded[3 * size_t(p) + c] = bytes[c];
                FPadded[3 * size_t(n + count + p) + c] = bytes[3 * size_t(count - 1) + c];
            }
        // Pixel j's offset k reads padded pixel j - k.
        FRows.resize(FWeights.size());
        // Shifting by whole pixels, three floats each, keeps the channels apart. With n = 2,
        // offset -2 starts at padded pixel 4 and offset 2 at padded pixel 0, a copy of the first
        // pixel. The pointers are set anew for each row because the resize may move the buffer.
        for (int k = -n; k <= n; ++k)
            FRows[k + n] = &FPadded[3 * size_t(n - k)];
        FSums.resize(3 * size_t(count));
        WeightedSums(FSums.data(), FRows.data(), FWeights.data(), static_cast<int>(FWeights.size()),
                     3 * count);
        StoreTruncated(reinterpret_cast<uint8_t*>(row), FSums.data(), 3 * count);
    }

    const std::vector<double>& Weights() const { return FWeights; }

private:
    int FSize;
    std::vector<double> FWeights;
    std::vector<float> FPadded;
    std::vector<const float*> FRows;
    std::vector<double> FSums;
};

void BlurRows(const PARGBArray& rows, int width, double radius, int progressBase, double progressScale,
              const TEffectProgressCallback& progress) {
    const int height = static_cast<int>(rows.size());
    if (width <= 0 || height <= 0)
        return;
    TKernel kernel;
    MakeGaussianKernel(kernel, radius, 255, 1);
    TLineBlur line(kernel);
    for (int y = 0; y < height; ++y)
        line.Blur(rows[y], width);
    // Columns a strip at a time: the strips end at the columns that report (column 0, then every step),
    // so a stop leaves the columns after the reporting one as the row pass left them.
    const int n = kernel.Size;
    const int step = std::max(1, width / 50);
    const std::vector<double>& weights = line.Weights();
    std::vector<float> strip;
    std::vector<const float*> taps(weights.size());
    std::vector<double> sums;
    std::vector<uint8_t> bytes;
    int first = 0;
    while (first < width) {
        // With width 200 the step is 4, and the strips are column 0, then 1..4, 5..8 and so on up
        // to 197..199; the last one ends off a multiple of 4 and does not report.
        const int last = first == 0 ? 0 : std::min(width - 1, (first + step - 1) / step * step);
        const int values = 3 * (last - first + 1);
        strip.resize(size_t(values) * size_t(height + 2 * n));
        // The whole strip is copied, with the top and bottom rows repeated n times, before any of
        // its rows is written; otherwise later rows would sum values already blurred.
        for (int p = -n; p < height + n; ++p) {
            const uint8_t* from =
                reinterpret_cast<const uint8_t*>(rows[std::clamp(p, 0, height - 1)] + first);
            ToFloats(&strip[size_t(p + n) * values], from, values);
        }
        sums.resize(values);
        bytes.resize(values);
        for (int y = 0; y < height; ++y) {
            for (int k = -n; k <= n; ++k)
                taps[k + n] = &strip[size_t(y - k + n) * values];
            WeightedSums(sums.data(), taps.data(), weights.data(), static_cast<int>(weights.size()), values);
            StoreTruncated(reinterpret_cast<uint8_t*>(rows[y] + first), sums.data(), values);
        }
        if (progress && last % step == 0) {
            bool stop = false;
            // With base 25, scale 20 and width 200, column 100 reports 10 + 25 = 35.
            progress(RoundToInt(last * progressScale / width) + progressBase, stop);
            if (stop)
                return;
        }
        first = last + 1;
    }
}

} // namespace

void GBlurUseVectorUnits(bool use) {
    UseVectorUnits.store(use);
}

void BlurRow(TRGB* row, int lastIndex, const TKernel& kernel, TRGB* work) {
    if (lastIndex < 0)
        return;
    // The work row also ends up holding the blurred pixels, so it must not overlap the row.
    std::copy(row, row + lastIndex + 1, work);
    TLineBlur line(kernel);
    line.Blur(work, lastIndex + 1);
    std::copy(work, work + lastIndex + 1, row);
}

void GBlur(int progressBase, double progressScale, QImage& bitmap, double radius,
           const TEffectProgressCallback& progress) {
    if (PixelFormatOf(bitmap) != TPixelFormat::pf24bit)
        throw Exception(QStringLiteral("GBlur может работать только с 24-битными изображениями"));
    BlurRows(ScanLines24(bitmap), bitmap.width(), radius, progressBase, progressScale, progress);
}

void GBlurDefault(QImage& bitmap, double radius, const TEffectProgressCallback& progress) {
    GBlur(0, 100, bitmap, radius, progress);
}

void GBlurRows(int progressBase, double progressScale, QImage& bitmap, const PARGBArray& rows, double radius,
               const TEffectProgressCallback& progress) {
    // The picture supplies only the format and the width here; the height is the number of rows
    // handed in.
    if (PixelFormatOf(bitmap) != TPixelFormat::pf24bit)
        throw Exception(QStringLiteral("GBlur can work only with 24-bit images"));
    BlurRows(rows, bitmap.width(), radius, progressBase, progressScale, progress);
}
