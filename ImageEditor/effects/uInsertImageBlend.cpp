/*
 * Blends one picture into another from their shared top left corner, over the area both cover.
 * Each method computes a mixed value per channel, which is then weighted against the old target
 * pixel by a and q. An unknown method or a null picture leaves the target untouched.
 */
#include "uInsertImageBlend.h"

#include "uEffectPixels.h"
#include "uMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

using Zarvik::PARGBArray;
using Zarvik::TRGB;

namespace {

// round(sqrt(i * t)) for every pair of bytes, made once.
const std::array<uint8_t, 256 * 256>& SquareRoots() {
    // A function-local static is initialised once even when several threads arrive together.
    static const std::unique_ptr<std::array<uint8_t, 256 * 256>> table = [] {
        auto t = std::make_unique<std::array<uint8_t, 256 * 256>>();
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                (*t)[i * 256 + j] = uint8_t(RoundToInt(std::sqrt(double(i * j))));
        return t;
    }();
    return *table;
}

} // namespace

void BlendInsertImage(QImage& picture, QImage& target, int method, int transparency) {
    if (method < 0 || method >= InsertImageMethodCount || picture.isNull() || target.isNull())
        return;
    const PARGBArray source = EffectPixels::Rows24(picture);
    const PARGBArray dest = EffectPixels::Rows24(target);
    const int width = std::min(picture.width(), target.width());
    const int height = std::min(picture.height(), target.height());
    // a runs from 3 to 255, so q is 257 - a, from 2 to 254. As the weights add up to 257, mixing
    // two equal values v gives 257 * v >> 8 = v.
    const int a = RoundToInt(std::clamp(transparency, 1, 100) * 255.0 / 100);
    // The image's weight as the byte 1 - A: 257 - A, kept as the tool has always mixed.
    const int q = uint8_t(1 - a);
    const std::array<uint8_t, 256 * 256>& roots = SquareRoots();
    for (int y = 0; y < height; ++y) {
        const TRGB* in = source[y];
        TRGB* out = dest[y];
        for (int x = 0; x < width; ++x) {
            const TRGB pi = in[x];
            TRGB& pt = out[x];
            const int li = EffectPixels::Luminance(pi);
            // Taken before any channel is written, so all three channels use the old pixel's
            // lightness.
            const int lt = EffectPixels::Luminance(pt);
            const int k = 255 - li;
            // Nearly white image pixels are skipped, which also keeps k from being zero in the
            // division below.
            if (method == iimChangeColor && k < 5)
                continue;
            const int ic[3] = {pi.b, pi.g, pi.r};
            uint8_t* tc[3] = {&pt.b, &pt.g, &pt.r};
            for (int c = 0; c < 3; ++c) {
                const int i = ic[c];
                const int t = *tc[c];
                int v = 0;
                switch (method) {
                case iimOverlay:
                    v = (a * i + q * t) >> 8;
                    break;
                case iimSum:
                    v = (a * roots[i * 256 + t] + q * t) >> 8;
                    break;
                case iimDark:
                    v = (a * ((t * i) / 256) + q * t) >> 8;
                    break;
                case iimLight:
                    v = (a * (((255 - li) * t + li * i) >> 8) + q * t) >> 8;
                    break;
                case iimLuminosity:
                    v = (a * (((255 - li) * t + li * lt) >> 8) + q * t) >> 8;
                    break;
                case iimInverseLuminosity:
                    v = (a * (((255 - k) * t + k * lt) >> 8) + q * t) >> 8;
                    break;
                case iimChangeColor:
                    // The quotient can far exceed a byte, so it is capped before the cast: i =
                    // 255, lt = 255, k = 5 gives 13005.
                    v = std::min(255, ((((i * lt) / k) * a + q * t) >> 8));
                    break;
                case iimDifference:
                    // With a = 255, q = 2, t = 50 and i = 200 the sum is -38150, and its absolute
                    // value shifted gives 149.
                    v = std::abs(a * (t - i) + q * t) >> 8;
                    break;
                }
                *tc[c] = uint8_t(v);
            }
        }
    }
}
