#pragma once
// The slide show's cross-fade on whole rows of 32-bit pixels, and the clamps of its settings. Pure;
// safe on any thread.

#include <QImage>

#include <cstdint>

namespace SlideShowBlend {

// Options\SlideShow_SlideDelay limited to 1..100, times 50 ms.
int SlideDelayMs(int setting);
// Options\SlideShow_SlideSteps limited to 1..100.
int SlideSteps(int setting);
// Options\FullScreen_SlideDelay limited to 1..100, times 100 ms.
int FullScreenDelayMs(int setting);
// 255 - Round(255 cos² phase): 0 at phase 0, 255 at pi/2.
uint8_t FadeAlpha(double phase);
// Every pixel's red, green and blue: (outgoing × (255 - a) + incoming × a) shr 8; the fourth byte of
// dest stays 0xFF, as Format_RGB32 has it (written, not read back: one memory stream less). All three
// are Format_RGB32 of one size; dest is made so when it is not.
void Blend(const QImage& outgoing, const QImage& incoming, uint8_t alpha, QImage& dest);

} // namespace SlideShowBlend
