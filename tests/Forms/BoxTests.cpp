/*
 * Checks how a card panel colours itself and the links on it when it is hovered or selected, and
 * how its bevels, border and inside are painted. The tests activate a style with distinct colours
 * and compare link colours or single pixels of a rendered image with it; one test leaves the style
 * out to see the fallback colours. The last test saves pictures for viewing and compares nothing.
 */
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBox.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TColor Pixel(const QImage& image, int x, int y) {
    return ToTColor(image.pixelColor(x, y));
}

// Box comes first because the other members are built with its address. The widgets made with new
// belong to their Qt parents and are deleted with the box, so the struct needs no destructor.
struct TCardUnderTest {
    TBox Box;
    TWebLink* First = new TWebLink(&Box);
    TWebLink* Second = new TWebLink(&Box);
    QWidget* Inner = new QWidget(&Box);
    TWebLink* Nested = new TWebLink(Inner);
    TCardUnderTest() {
        Box.resize(200, 80);
        First->SetText(QStringLiteral("Album: Summer"));
        First->move(10, 10);
        Second->SetText(QStringLiteral("24 photos"));
        Second->move(10, 40);
        // The nested link sits in an inner widget. Its yellow must survive state changes, which
        // shows that recolouring does not go deeper than the direct children.
        Nested->SetColor(clYellow);
    }
    void ExpectLinks(TColor color, TColor font) const {
        for (const TWebLink* link : {First, Second}) {
            EXPECT_EQ(link->Color(), color);
            EXPECT_EQ(link->FontColor(), font);
        }
        EXPECT_EQ(Nested->Color(), clYellow) << "only direct children";
    }
};

TEST(Box, HoveringRecoloursTheLinksAndASelectedCardKeepsThem) {
    TActiveStyleScope style(DistinctTestStyle());
    const TColor highlight = DistinctSystemColor(clHighlight),
                 highlightText = DistinctSystemColor(clHighlightText);
    const TColor panel = DistinctColor(TStyleColor::scPanel),
                 panelText = DistinctColor(TStyleFont::sfPanelTextNormal);
    TCardUnderTest t;
    t.Box.SetIsHovered(true);
    t.ExpectLinks(highlight, highlightText);
    t.Box.SetIsHovered(false);
    t.ExpectLinks(panel, panelText);
    // Selection and hovering lead to the same colours, so leaving a selected card must not reset
    // its links. They return to the panel colours once it is deselected while not hovered.
    t.Box.SetIsSelected(true);
    t.Box.SetIsHovered(true);
    t.Box.SetIsHovered(false);
    t.ExpectLinks(highlight, highlightText);
    t.Box.SetIsSelected(false);
    t.ExpectLinks(panel, panelText);
}

TEST(Box, PaintsBevelsBorderAndTheInsideByState) {
    TActiveStyleScope style(DistinctTestStyle());
    const TColor fill = DistinctColor(TPanelColor::Fill);
    const TColor light = DistinctColor(TPanelColor::EdgeHighlight),
                 dark = DistinctColor(TPanelColor::EdgeShadow);
    // A colour of 0 means that the pixel is not checked. In the case with the fill, pixel 0 is the
    // raised outer bevel, 1 and 2 are the border, 3 is the lowered inner bevel and 4 is the
    // inside. A raised bevel is light at the top left and dark at the bottom right, a lowered one
    // the other way round.
    struct TCase {
        const char* Name;
        TBevelCut Outer, Inner;
        int BevelWidth, BorderWidth;
        bool ParentBackground, Hovered;
        // Pixels along the diagonal from the top-left corner, then the bottom-right corner.
        std::vector<TColor> Diagonal;
        TColor BottomRight;
    };
    const TColor panel = DistinctColor(TStyleColor::scPanel), highlight = DistinctSystemColor(clHighlight);
    const TCase cases[] = {
        {"raised", TBevelCut::bvRaised, TBevelCut::bvNone, 1, 0, true, false, {light, panel}, dark},
        {"lowered", TBevelCut::bvLowered, TBevelCut::bvNone, 1, 0, true, false, {dark, panel}, light},
        {"hovered", TBevelCut::bvRaised, TBevelCut::bvNone, 1, 0, true, true, {light, highlight}, dark},
        {"wide bevel",
         TBevelCut::bvRaised,
         TBevelCut::bvNone,
         2,
         0,
         true,
         false,
         {light, light, panel},
         dark},
        {"border drawn in the fill",
         TBevelCut::bvRaised,
         TBevelCut::bvLowered,
         1,
         2,
         false,
         false,
         {light, fill, fill, dark, panel},
         dark},
        {"border left to the parent",
         TBevelCut::bvNone,
         TBevelCut::bvNone,
         1,
         2,
         true,
         false,
         {0, 0, panel},
         0},
        {"no bevels", TBevelCut::bvNone, TBevelCut::bvNone, 1, 0, true, false, {panel}, panel},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBox box;
        box.resize(40, 30);
        box.SetBevelOuter(c.Outer);
        box.SetBevelInner(c.Inner);
        box.SetBevelWidth(c.BevelWidth);
        box.SetBorderWidth(c.BorderWidth);
        // With the parent background the border is left unpainted, so its pixels have no fixed
        // colour and stand as 0 in the table.
        box.SetParentBackground(c.ParentBackground);
        box.SetIsHovered(c.Hovered);
        const QImage image = box.Render();
        for (int i = 0; i < int(c.Diagonal.size()); ++i)
            if (c.Diagonal[i] != 0) {
                EXPECT_EQ(Pixel(image, i, i), c.Diagonal[i]) << "at " << i;
            }
        if (c.BottomRight != 0) {
            // Pixel 39, 29 is the last one of a 40 x 30 box, on the outer bevel if there is one.
            EXPECT_EQ(Pixel(image, 39, 29), c.BottomRight);
        }
    }
}

// No style is active here, so system colours draw the bevels and the inside. The box's own colour
// shows in the border alone: pixel 0 is the default raised bevel, pixel 1 the border, and pixel 10
// lies well inside.
TEST(Box, WithoutAStyleThePanelsOwnColoursServe) {
    TBox box;
    box.resize(20, 20);
    box.SetColor(0x00123456);
    box.SetBorderWidth(1);
    const QImage image = box.Render();
    EXPECT_EQ(Pixel(image, 0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(Pixel(image, 19, 19), ColorToRGB(clBtnShadow));
    EXPECT_EQ(Pixel(image, 1, 1), TColor(0x00123456)) << "the border in the fill";
    EXPECT_EQ(Pixel(image, 10, 10), ColorToRGB(clBtnFace));
    box.SetIsSelected(true);
    EXPECT_EQ(Pixel(box.Render(), 10, 10), ColorToRGB(clHighlight));
}

TEST(Box, Screenshots) {
    for (const bool hovered : {false, true}) {
        TBox box;
        box.resize(200, 70);
        auto* album = new TWebLink(&box);
        album->SetText(QStringLiteral("Album: Summer 2026"));
        album->move(10, 10);
        auto* count = new TWebLink(&box);
        count->SetText(QStringLiteral("24 photos"));
        count->move(10, 40);
        box.SetIsHovered(hovered);
        // The links are refreshed after the state is set, so the saved picture shows them in the
        // new colours.
        for (TWebLink* link : {album, count})
            link->ForceRefresh();
        SaveScreenshot(box, hovered ? QStringLiteral("Box-hovered") : QStringLiteral("Box-plain"));
    }
}

} // namespace
