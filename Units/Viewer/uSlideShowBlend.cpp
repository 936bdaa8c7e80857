#include "uSlideShowBlend.h"

#include <algorithm>
#include <cmath>

namespace SlideShowBlend {

int SlideDelayMs(int setting) {
    return std::clamp(setting, 1, 100) * 50;
}

int SlideSteps(int setting) {
    return std::clamp(setting, 1, 100);
}

int FullScreenDelayMs(int setting) {
    return std::clamp(setting, 1, 100) * 100;
}

uint8_t FadeAlpha(double phase) {
    const double c = std::cos(phase);
    return uint8_t(std::clamp(255 - int(std::lround(255 * c * c)), 0, 255));
}

void Blend(const QImage& outgoing, const QImage& incoming, uint8_t alpha, QImage& dest) {
    if (outgoing.isNull() || incoming.size() != outgoing.size())
        return;
    if (dest.size() != outgoing.size() || dest.format() != QImage::Format_RGB32)
        dest = QImage(outgoing.size(), QImage::Format_RGB32);
    const uint32_t a = alpha;
    const uint32_t na = 255 - a;
    const int width = outgoing.width();
    for (int y = 0; y < outgoing.height(); ++y) {
        const auto* out = reinterpret_cast<const uint32_t*>(outgoing.constScanLine(y));
        const auto* in = reinterpret_cast<const uint32_t*>(incoming.constScanLine(y));
        auto* target = reinterpret_cast<uint32_t*>(dest.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red and blue in one word, green in another: each weighted sum stays below 2^16 because the
            // weights add up to 255, so the lanes never carry into each other.
            const uint32_t o = out[x];
            const uint32_t i = in[x];
            const uint32_t redBlue = ((((o & 0xFF00FFu) * na) + ((i & 0xFF00FFu) * a)) >> 8) & 0xFF00FFu;
            const uint32_t green = ((((o & 0xFF00u) * na) + ((i & 0xFF00u) * a)) >> 8) & 0xFF00u;
            target[x] = (target[x] & 0xFF000000u) | redBlue | green;
        }
    }
}

} // namespace SlideShowBlend
