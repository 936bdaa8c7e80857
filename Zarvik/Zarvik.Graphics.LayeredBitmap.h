#pragma once
// A 32-bit picture with straight alpha that draws itself onto 24-bit pictures: normally, brightened
// (hover), grey (disabled), faded or stretched. Icons and small glyphs are turned into one once and then
// drawn without going through the icon drawing again.
//
// Every drawing operation makes the target 24-bit and draws the whole image with its top-left corner at
// (x, y), clipped to the target. When IsLayered is false the pixels are drawn as an opaque copy. Not
// shared: an object belongs to one thread at a time.

#include "uBitmap.h"
#include "uColor.h"

#include <QImage>

#include <array>
#include <cstdint>

namespace Zarvik {

class TLayeredBitmap : public TBitmap {
public:
    // Empty, 32-bit, not layered.
    TLayeredBitmap();

    bool IsLayered() const { return FIsLayered; }
    void SetIsLayered(bool value) { FIsLayered = value; }
    // round((i / 255)^0.8 * 255): brightens mid-tones, keeps 0 and 255.
    const std::array<uint8_t, 256>& HighlightTable() const { return FHighlightTable; }

    void DoDraw(int x, int y, QImage& target, bool highlighted = false) const;
    // Luminance (77 r + 151 g + 28 b) shr 8 in every channel.
    void DoDrawGrayscale(int x, int y, QImage& target) const;
    // The alpha scaled by transparency / 255 (255 draws as DoDraw).
    void DoDrawTransparent(int x, int y, uint8_t transparency, QImage& target) const;
    // Scaled to width x height by box averages; at the image's own size the same as DoDraw (and
    // DoDrawGrayscale).
    void DoStretchDraw(int x, int y, int width, int height, QImage& target) const;
    void DoStretchDrawGrayscale(int x, int y, int width, int height, QImage& target) const;

    // The colour channels become their luminance; alpha kept.
    void GrayScale();
    // Size, pixels and IsLayered of the source; nothing for none.
    void LoadFromLayeredBitmap(const TLayeredBitmap* source);
    // A 24-bit picture is copied with alpha 255, a 32-bit one byte for byte; others and null are ignored.
    // IsLayered unchanged.
    void LoadFromBitmap(const QImage& bitmap);
    // An icon (any picture; 0 x 0 asks for 16 x 16): at its own size copied with its alpha; at another
    // size drawn scaled onto the background colour, onto white and onto black, the alpha derived from the
    // difference of the last two. Sets IsLayered.
    void LoadFromHIcon(const QImage& icon, int width, int height, TColor background);

private:
    bool FIsLayered = false;
    std::array<uint8_t, 256> FHighlightTable{};
};

} // namespace Zarvik
