#include "uStretch.h"

#include "uExceptions.h"
#include "uRowBands.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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
        for (int y = 0; y < dh; ++y) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (const TContribution& contribution : rows[static_cast<std::size_t>(y)]) {
                const uchar* pixel = workBits + contribution.Pixel * workStride + offset;
                const float weight = contribution.Weight;
                for (std::size_t i = 0; i < count; ++i)
                    sums[i] += weight * static_cast<float>(pixel[i]);
            }
            uchar* to = targetBits + y * targetStride + offset;
            for (std::size_t i = 0; i < count; ++i)
                to[i] = ClampRound(sums[i]);
        }
    };
    RunRowWaves(dw, 50, RowBandsFor(int64_t(dw) * dh, dw), vertical, reportColumn);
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
