#pragma once
// Colour values as the pixel routines and the themes pass them: $00BBGGRR, red in the lowest byte. A value
// with the high bit set names a system colour by its index in the low byte; ColorToRGB resolves it to a
// fixed default, the same on every thread, so worker threads never touch the GUI palette.

#include <cstdint>

using TColor = uint32_t;

// The high-bit form of the system colours: clSystemColor or the index.
constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;

// Markers, not colours: ColorToRGB hands them back unchanged.
constexpr TColor clNone = 0x1FFFFFFFu;
constexpr TColor clDefault = 0x20000000u;

constexpr TColor clRed = 0x000000FFu;
constexpr TColor clLime = 0x0000FF00u;
constexpr TColor clBlue = 0x00FF0000u;
constexpr TColor clYellow = 0x0000FFFFu;
constexpr TColor clWhite = 0x00FFFFFFu;

// A system colour becomes its default RGB value (0 for an index without one); any other value is
// returned as it is.
TColor ColorToRGB(TColor color);

constexpr uint8_t GetRValue(TColor color) {
    return static_cast<uint8_t>(color);
}
constexpr uint8_t GetGValue(TColor color) {
    return static_cast<uint8_t>(color >> 8);
}
constexpr uint8_t GetBValue(TColor color) {
    return static_cast<uint8_t>(color >> 16);
}
