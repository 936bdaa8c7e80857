/*
 * Renders 5 x 5 gradients off screen and compares them pixel by pixel with hand-computed strips,
 * then reads the defaults of a new gradient object.
 */
#include "Zarvik.Controls.ZvGradient.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TEST(ZvGradient, EachStripMovesTowardTheEndColourAndTheLastStaysUnpainted) {
    struct TCase {
        const char* Name;
        TColor From, To;
        bool Horizontal;
        std::vector<QRgb> Strips; // strip 0 …; 0 for unpainted
    };
    const TCase cases[] = {
        // Blue falls by Round(255 / 5 × i) from strip i − 2.
        {"blue to black, down",
         clBlue,
         0,
         false,
         {qRgb(0, 0, 153), qRgb(0, 0, 102), qRgb(0, 0, 51), qRgb(0, 0, 0), 0}},
        {"black to red, across",
         0,
         clRed,
         true,
         {qRgb(102, 0, 0), qRgb(153, 0, 0), qRgb(204, 0, 0), qRgb(255, 0, 0), 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage image = RenderZvGradient(QSize(5, 5), c.From, c.To, c.Horizontal);
        for (int strip = 0; strip < 5; ++strip)
            for (int across = 0; across < 5; ++across) {
                // A strip is a column when the gradient runs across and a row when it runs down,
                // so the two coordinates swap.
                const QRgb pixel = c.Horizontal ? image.pixel(strip, across) : image.pixel(across, strip);
                // Painted black is qRgb(0, 0, 0), which is 0xFF000000 with its opaque alpha, so
                // strip 3 of the first case cannot pass for the unpainted 0 of strip 4.
                EXPECT_EQ(pixel, c.Strips[std::size_t(strip)] == 0 ? 0u : c.Strips[std::size_t(strip)])
                    << "strip " << strip;
            }
    }
}

TEST(ZvGradient, ANewGradientIsBlueToBlackDownward) {
    TZvGradient gradient;
    EXPECT_EQ(gradient.ColorFrom(), clBlue);
    EXPECT_EQ(gradient.ColorTo(), TColor(0));
    EXPECT_FALSE(gradient.OrientarionHorizontal());
    EXPECT_EQ(gradient.size(), QSize(100, 100));
}

} // namespace
