/*
 * Checks a link that renders its icon and text into a buffer and copies that buffer when painted.
 * The tests drive it with grab() and synthetic mouse events, then read RenderCount(), Buffer() and
 * the size. Before the first paint nothing is rendered; afterwards a new image index or a change
 * of hover shows in the buffer at once, unless the refresh is deferred. All links share one
 * manager that counts the live ones and releases the oldest when there are too many. Each test
 * must therefore destroy its links, or the counting test would start from a wrong number.
 */
#include "ControlTestSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uImageListUtils.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Zarvik;

namespace {

constexpr TColor Background = 0x202020;

QImage SolidIcon(int side, QColor color) {
    QImage icon(side, side, QImage::Format_ARGB32);
    icon.fill(color);
    return icon;
}

// The known background lets a test recognise pixels where nothing was drawn, and the unique_ptr
// takes the link off the manager's count when the test ends.
std::unique_ptr<TWebLink> NewLink() {
    auto link = std::make_unique<TWebLink>();
    link->SetColor(Background);
    return link;
}

// The first paint, as the window system would ask for it.
void Paint(TWebLink& link) {
    // grab() runs the paint code even for a hidden widget. Its picture is dropped, since the tests
    // look at the link's own buffer.
    link.grab();
}

// The lambdas capture this, so a counter object must stay where it was built for as long as its
// link can emit.
struct TSignals {
    int Clicks = 0, Enters = 0, Leaves = 0, Downs = 0;
    explicit TSignals(TWebLink& link) {
        QObject::connect(&link, &TWebLink::OnClick, [this] { ++Clicks; });
        QObject::connect(&link, &TWebLink::OnMouseEnter, [this] { ++Enters; });
        QObject::connect(&link, &TWebLink::OnMouseLeave, [this] { ++Leaves; });
        QObject::connect(&link, &TWebLink::OnMouseDown, [this] { ++Downs; });
    }
};

TEST(WebLink, RendersNothingBeforeItsFirstPaintAndOnceAtIt) {
    auto link = NewLink();
    // A size that no measuring of icon and text would produce, so finding it unchanged below
    // proves that none took place.
    link->resize(5, 5);
    link->SetText(QStringLiteral("Open the folder"));
    link->LoadFromHIcon(SolidIcon(16, Qt::red));
    link->SetImageIndex(-1);
    link->RefreshBuffer(false);
    EXPECT_EQ(link->RenderCount(), 0);
    EXPECT_EQ(link->size(), QSize(5, 5)) << "not even measured";

    Paint(*link);
    EXPECT_EQ(link->RenderCount(), 1);
    const QFontMetrics metrics(link->font());
    // The icon box is 16 wide and followed by a gap of 5; the height is the larger of icon and
    // text line.
    EXPECT_EQ(link->width(), 16 + 5 + metrics.horizontalAdvance(link->Text()));
    EXPECT_EQ(link->height(), std::max(16, metrics.height()));
    Paint(*link);
    EXPECT_EQ(link->RenderCount(), 1) << "a later paint copies the buffer";

    // After the first paint a setter would render at once. Deferring leaves the work to the next
    // paint, which then renders exactly once more.
    link->DeferRefresh();
    link->SetText(QStringLiteral("Waits"));
    EXPECT_EQ(link->RenderCount(), 1);
    Paint(*link);
    EXPECT_EQ(link->RenderCount(), 2);
}

TEST(WebLink, AShownLinkRendersOnceWhenItFirstPaints) {
    QWidget window;
    window.resize(300, 100);
    auto* link = new TWebLink(&window);
    link->move(100, 50); // away from where the offscreen pointer rests, so nothing hovers it
    link->SetText(QStringLiteral("Shown"));
    link->LoadFromResource(QStringLiteral("TRATING_1"));
    window.show();
    // Showing a window can post further events while the first ones are handled, so several rounds
    // are run before repaint() forces whatever painting is left.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    window.repaint();
    EXPECT_EQ(link->RenderCount(), 1);
    EXPECT_EQ(link->width(), 16 + 5 + QFontMetrics(link->font()).horizontalAdvance(QStringLiteral("Shown")));
}

TEST(WebLink, AForcedRefreshBeforeTheFirstPaintOnlyMeasures) {
    auto link = NewLink();
    // Without an icon the gap disappears as well, so the width expected below is that of the text
    // alone.
    link->SetIconWidth(0);
    link->SetText(QStringLiteral("Measured"));
    link->ForceRefresh();
    EXPECT_EQ(link->RenderCount(), 0);
    EXPECT_EQ(link->width(), QFontMetrics(link->font()).horizontalAdvance(QStringLiteral("Measured")));
}

TEST(WebLink, WithoutCanClickThereIsNoHoverAndNoClickButStillTheLeave) {
    auto link = NewLink();
    link->SetCanClick(false);
    TSignals events(*link);
    Enter(*link);
    EXPECT_FALSE(link->Hovered());
    Press(*link);
    Release(*link);
    Leave(*link);
    EXPECT_EQ(events.Enters, 0);
    EXPECT_EQ(events.Clicks, 0);
    // The press itself is still reported; only its meaning as a click is withheld.
    EXPECT_EQ(events.Downs, 1);
    EXPECT_EQ(events.Leaves, 1);
}

TEST(WebLink, TheClickFiresOnThePress) {
    auto link = NewLink();
    TSignals events(*link);
    Enter(*link);
    EXPECT_TRUE(link->Hovered());
    EXPECT_EQ(events.Enters, 1);
    Press(*link);
    EXPECT_EQ(events.Clicks, 1);
    Release(*link);
    EXPECT_EQ(events.Clicks, 1) << "none on release";
    // The pointer is still over the link, so the button is the only difference from the press that
    // clicked.
    SendMouse(*link, QEvent::MouseButtonPress, {1, 1}, Qt::RightButton);
    EXPECT_EQ(events.Clicks, 1) << "only the left button clicks";
    link->setEnabled(false);
    Press(*link);
    EXPECT_EQ(events.Clicks, 1) << "a disabled link does not click";
}

TEST(WebLink, ImageIndexChoosesBetweenTheGlyphAndTheIcon) {
    TSIImageList glyphs(16, 16);
    glyphs.Add(SolidIcon(16, Qt::red));
    auto link = NewLink();
    link->SetImageList(&glyphs);
    link->LoadIcon(SolidIcon(16, Qt::blue), 16, 16);
    Paint(*link);
    // The index starts at 0, so once an image list is set its first glyph wins, even over an icon
    // loaded later.
    EXPECT_EQ(link->ImageIndex(), 0);
    const int y = link->height() / 2;
    EXPECT_EQ(Pixel24(link->Buffer(), 8, y), clRed) << "glyph 0";
    // No paint in between: the setter has to render the buffer again itself. Column 8 is the
    // middle of the 16 pixel icon box in both checks.
    link->SetImageIndex(-1);
    EXPECT_EQ(Pixel24(link->Buffer(), 8, y), clBlue) << "the icon";
}

TEST(WebLink, APlacesPictureLoadsAsIconOrDrawnImage) {
    const int y = 8;
    auto iconLink = NewLink();
    // The picture is a temporary that dies at the end of this statement, before the first paint,
    // so the link must have taken what it needs by then.
    iconLink->LoadFromPathImage(TPathImage::CreateFromIcon(SolidIcon(16, Qt::blue)).get());
    Paint(*iconLink);
    EXPECT_EQ(Pixel24(iconLink->Buffer(), 8, y), clBlue);

    auto bitmapLink = NewLink();
    bitmapLink->LoadFromPathImage(TPathImage::CreateFromBitmap(SolidIcon(16, Qt::red)).get());
    Paint(*bitmapLink);
    EXPECT_EQ(Pixel24(bitmapLink->Buffer(), 8, y), clRed);

    // Neither a missing nor an empty picture replaces the one shown.
    bitmapLink->LoadFromPathImage(nullptr);
    bitmapLink->LoadFromPathImage(TPathImage::CreateFromIcon(QImage()).get());
    // Forces a new rendering from the picture the link now holds; otherwise the old buffer could
    // still show red after the picture was lost.
    bitmapLink->RefreshBuffer(true);
    EXPECT_EQ(Pixel24(bitmapLink->Buffer(), 8, y), clRed);
}

TEST(WebLink, AnEllipsisKeepsTheWidthElseTheLinkFitsItsText) {
    // Long enough to need cutting at 60 pixels, whatever font the link starts with.
    const QString text = QStringLiteral("A rather long caption that cannot fit in sixty pixels");
    auto fitted = NewLink();
    fitted->SetText(text);
    Paint(*fitted);
    EXPECT_EQ(fitted->width(), 16 + 5 + QFontMetrics(fitted->font()).horizontalAdvance(text));

    auto cut = NewLink();
    cut->SetUseEndEllipsis(true);
    // With the ellipsis on, the width set here is a limit that the link keeps instead of growing
    // to its text.
    cut->resize(60, 20);
    cut->SetText(text);
    Paint(*cut);
    EXPECT_EQ(cut->width(), 60);

    // A link already showing the cut text draws the same pixels: the long text ends in "…".
    const QString shown = QFontMetrics(cut->font()).elidedText(text, Qt::ElideRight, 60 - 21);
    // Guards the comparison below: if the text fitted uncut, both links would be given the same
    // words and equal buffers would prove nothing.
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
    auto same = NewLink();
    same->SetUseEndEllipsis(true);
    same->resize(60, 20);
    same->SetText(shown);
    Paint(*same);
    EXPECT_EQ(cut->Buffer(), same->Buffer());
}

TEST(WebLink, ADisabledLinkDrawsItsImageGreyWhateverStretchImageSays) {
    struct TCase {
        const char* Name;
        bool Stretch;
        int IconSide; // the drawn image's size
    };
    const TCase cases[] = {
        {"stretched, at the box's size", true, 16},
        {"unstretched, at the box's size", false, 16},
        {"stretched, larger than the box", true, 32},
        {"unstretched, larger than the box", false, 32},
    };
    // Red's weight in the luminance is 77 of 256, so 77 * 255 = 19635, shifted right by 8, gives
    // 76 or 0x4C.
    const uint8_t grey = uint8_t((77 * 255) >> 8); // luminance of pure red
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto link = NewLink();
        link->SetStretchImage(c.Stretch);
        // An icon loaded before the first paint is rebuilt at the box's size then; a bitmap keeps its own.
        if (c.IconSide == 16)
            link->LoadIcon(SolidIcon(c.IconSide, Qt::red), c.IconSide, c.IconSide);
        else
            link->LoadBitmap(SolidIcon(c.IconSide, Qt::red));
        link->setEnabled(false);
        Paint(*link);
        // The multiplication copies the grey into all three channels: 0x4C becomes 0x4C4C4C.
        const TColor expected = TColor(grey) * 0x010101u;
        // Placed by the drawn image's own height, so a larger one sits higher: row 2 is in both.
        EXPECT_EQ(Pixel24(link->Buffer(), 8, 2), expected);
        // Column 15 is the last of the icon box and must be covered. Column 17, checked next, lies
        // in the gap behind it, where a 32 pixel image drawn at its own size would still show.
        EXPECT_EQ(Pixel24(link->Buffer(), 15, 2), expected);
        EXPECT_EQ(Pixel24(link->Buffer(), 17, 2), Background) << "scaled to the box";
    }
}

TEST(WebLink, TheHoverLookAndTheHighlight) {
    auto link = NewLink();
    link->SetText(QStringLiteral("Hover"));
    link->SetStretchImage(false);
    link->SetHightliteImage(true);
    // A middle grey, 100 or 0x64 in each channel, leaves room for brightening; white could not get
    // any lighter.
    link->LoadIcon(SolidIcon(16, QColor(100, 100, 100)), 16, 16);
    Paint(*link);
    const int y = link->height() / 2;
    EXPECT_EQ(Pixel24(link->Buffer(), 8, y), TColor(0x646464));
    Enter(*link);
    EXPECT_GT(GetRValue(Pixel24(link->Buffer(), 8, y)), 100) << "brightened while hovered";
    Leave(*link);
    // Exactly the old value again, so the brightening belongs to the rendering and is not stored
    // in the icon.
    EXPECT_EQ(Pixel24(link->Buffer(), 8, y), TColor(0x646464));
}

// Whether the buffer holds a pixel of exactly that colour (the letters' solid middle).
bool Shows(const QImage& buffer, TColor color) {
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (Pixel24(buffer, x, y) == color)
                return true;
    return false;
}

TEST(WebLink, TheTextColourFollowsTheHoverAndTheStyle) {
    struct TCase {
        const char* Name;
        bool Styled;
        bool UseEnterColor;
        TColor Normal, Hovered;
    };
    const TColor styleNormal = DistinctColor(TStyleFont::sfCheckBoxTextNormal);
    const TColor styleHot = DistinctColor(TStyleFont::sfCheckBoxTextHot);
    // The first row shows that hovering changes nothing unless the enter colour is switched on. In
    // the last row it is switched on too, yet the style's hot colour is expected instead of
    // 0x00C000.
    const TCase cases[] = {
        {"the font colour, unchanged on hover", false, false, 0x0000C0, 0x0000C0},
        {"the enter colour on hover", false, true, 0x0000C0, 0x00C000},
        {"the style's check box text colours", true, true, styleNormal, styleHot},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the link, so the style is still active while the link is destroyed and
        // ends with the row.
        std::unique_ptr<TActiveStyleScope> style;
        if (c.Styled)
            style = std::make_unique<TActiveStyleScope>(DistinctTestStyle());
        auto link = NewLink();
        QFont font = link->font();
        // Large bold letters have strokes thick enough to contain pixels of the pure text colour;
        // in small smoothed text every pixel might be blended with the background.
        font.setPixelSize(40);
        font.setBold(true);
        link->setFont(font);
        link->SetFontColor(0x0000C0);
        link->SetUseEnterColor(c.UseEnterColor);
        link->SetEnterColor(0x00C000);
        link->SetIconWidth(0);
        link->SetText(QStringLiteral("WM"));
        Paint(*link);
        EXPECT_TRUE(Shows(link->Buffer(), c.Normal));
        Enter(*link);
        EXPECT_TRUE(Shows(link->Buffer(), c.Hovered));
        Leave(*link);
        EXPECT_TRUE(Shows(link->Buffer(), c.Normal));
    }
}

TEST(WebLink, TheTwoHundredAndFirstLiveLinkReleasesTheTwentyOldest) {
    // Links left over from elsewhere would use up the limit early and shift which ones are
    // released below.
    ASSERT_EQ(WebLinkManager().Count(), 0) << "no link is left from another test";
    std::vector<std::unique_ptr<TWebLink>> links;
    for (int i = 0; i < TWebLinkManager::MaxLiveLinks; ++i)
        links.push_back(NewLink());
    // Reaching the limit releases nothing; it takes one link more.
    for (const auto& link : links)
        EXPECT_FALSE(link->ResourcesReleased());
    // This link is the 201st. Twenty are released in one go, so 201 - 20 = 181 remain counted, and
    // the next release is some way off.
    links.push_back(NewLink());
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(links[std::size_t(i)]->ResourcesReleased()) << i;
    // Index 20 is the first link that was spared, which fixes the number released at exactly
    // twenty and the order at oldest first.
    EXPECT_FALSE(links[20]->ResourcesReleased());
    EXPECT_EQ(WebLinkManager().Count(), 181);

    // Hovering a released link brings its resources back and enters it in the manager again.
    Enter(*links[0]);
    EXPECT_FALSE(links[0]->ResourcesReleased()) << "hovering restores it";
    EXPECT_TRUE(WebLinkManager().Contains(links[0].get()));
    links.clear();
    EXPECT_EQ(WebLinkManager().Count(), 0);
}

TEST(WebLink, AReleasedLinkPaintsAsBefore) {
    auto link = NewLink();
    link->SetText(QStringLiteral("Kept"));
    link->LoadIcon(SolidIcon(16, Qt::green), 16, 16);
    Paint(*link);
    const QImage before = link->Buffer();
    // Drops the buffer, but the text and the icon must survive in some form, because the next
    // paint has to produce identical pixels from them.
    link->FreeResources();
    EXPECT_TRUE(link->Buffer().isNull());
    Paint(*link);
    EXPECT_FALSE(link->ResourcesReleased());
    EXPECT_EQ(link->Buffer(), before);
}

TEST(WebLink, AMissingIconResourceLeavesTheLinkAsItWas) {
    auto link = NewLink();
    link->LoadIcon(SolidIcon(16, Qt::green), 16, 16);
    link->LoadFromResource(QStringLiteral("NO_SUCH_ICON"));
    EXPECT_EQ(link->Icon().pixelColor(0, 0), QColor(Qt::green));
    // An existing name does replace the icon, which shows that the green icon stayed above because
    // of the unknown name and not because loading had no effect.
    link->LoadFromResource(QStringLiteral("TRATING_DEL"));
    EXPECT_EQ(link->Icon().size(), QSize(16, 16));
    EXPECT_NE(link->Icon().pixelColor(8, 8), QColor(Qt::green));
}

} // namespace
