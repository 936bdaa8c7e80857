/*
 * Turns slide show settings into delays and step counts, and mixes two pictures of equal size into
 * one frame of a fade. FadeAlpha gives the weight of the incoming picture for a phase, and Blend
 * applies it to each pixel, four at a time where SSE2 is there and singly for the rest.
 */
#include "uSlideShowBlend.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SlideShowBlend {

// Settings outside 1 to 100 are clamped first, so the delay runs from 50 to 5000 ms; a setting of
// 0 gives 50.
int SlideDelayMs(int setting) {
    return std::clamp(setting, 1, 100) * 50;
}

int SlideSteps(int setting) {
    return std::clamp(setting, 1, 100);
}

int FullScreenDelayMs(int setting) {
    return std::clamp(setting, 1, 100) * 100;
}

// Follows the squared sine: phase 0 gives 0, a third of pi gives 255 - 64 = 191, half of pi gives
// 255. Beyond that the weight falls again.
uint8_t FadeAlpha(double phase) {
    const double c = std::cos(phase);
    return uint8_t(std::clamp(255 - int(std::nearbyint(255 * c * c)), 0, 255));
}

void Blend(const QImage& outgoing, const QImage& incoming, uint8_t alpha, QImage& dest) {
    // Null or unequal pictures leave dest as it was.
    if (outgoing.isNull() || incoming.size() != outgoing.size())
        return;
    // A fitting dest is reused, so a caller that keeps it between frames saves the allocation.
    if (dest.size() != outgoing.size() || dest.format() != QImage::Format_RGB32)
        dest = QImage(outgoing.size(), QImage::Format_RGB32);
    const uint32_t a = alpha;
    const uint32_t na = 255 - a;
    const int width = outgoing.width();
    for (int y = 0; y < outgoing.height(); ++y) {
        // Rows are read as 32-bit words, so both sources must have 32 bits per pixel.
        const auto* out = reinterpret_cast<const uint32_t*>(outgoing.constScanLine(y));
        const auto* in = reinterpret_cast<const uint32_t*>(incoming.constScanLine(y));
        auto* target = reinterpret_cast<uint32_t*>(dest.scanLine(y));
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time in 16-bit lanes: the weighted sum never passes 255 x 255.
        const __m128i zero = _mm_setzero_si128();
        const __m128i incomingWeight = _mm_set1_epi16(short(a));
        const __m128i outgoingWeight = _mm_set1_epi16(short(na));
        const __m128i fourthByte = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= width; x += 4) {
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            // Bytes are widened to 16 bits, weighted, added and shifted right by 8. With alpha 55,
            // an outgoing 200 and an incoming 100 give (40000 + 5500) >> 8 = 177. The shift is the
            // unsigned one, as sums can pass 32767.
            const __m128i low =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), outgoingWeight),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(i, zero), incomingWeight)),
                               8);
            const __m128i high =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), outgoingWeight),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(i, zero), incomingWeight)),
                               8);
            const __m128i mixed = _mm_packus_epi16(low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_or_si128(fourthByte, mixed));
        }
#endif
        // Takes what the vector loop left, 2 pixels of a row of 10, or the whole row without SSE2.
        // Its arithmetic must match the vector one, or the last columns would differ.
        for (; x < width; ++x) {
            // Red and blue in one word, green in another: each weighted sum stays below 2^16 because the
            // weights add up to 255, so the lanes never carry into each other.
            const uint32_t o = out[x];
            const uint32_t i = in[x];
            const uint32_t redBlue = ((((o & 0xFF00FFu) * na) + ((i & 0xFF00FFu) * a)) >> 8) & 0xFF00FFu;
            const uint32_t green = ((((o & 0xFF00u) * na) + ((i & 0xFF00u) * a)) >> 8) & 0xFF00u;
            target[x] = 0xFF000000u | redBlue | green;
        }
    }
}

} // namespace SlideShowBlend
