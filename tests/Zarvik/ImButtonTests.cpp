/*
 * Drives TImButton, a button that draws itself from state pictures, with synthetic mouse events
 * and checks its state, click count and rendered frame. Most tests go through TButtonUnderTest,
 * whose one-colour mask makes the expected background of a frame trivial to build. Tests that
 * compare exact frames first set a default TZvImageAnimate, which turns the fades off so that a
 * state change shows at once. Tests about fades call FadeTick by hand, so no event loop or timer
 * decides the result. The last test saves pictures for a person to look at.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.ImButton.h"
#include "uResources.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Zarvik;

namespace {

// TColor keeps red in the lowest byte, so this is red 0x50, green 0xA0, blue 0x30.
constexpr TColor MaskColor = 0x30A050;

// A button on a parent, over a mask bitmap of one colour.
struct TButtonUnderTest {
    // Declared before Button because the constructor passes its address on. As the Qt parent it
    // also owns the button and deletes it, so nothing here frees Button.
    QWidget Parent;
    TImButton* Button;
    int Clicks = 0;
    TButtonUnderTest() : Button(new TImButton(&Parent)) {
        Parent.resize(100, 100);
        Button->move(10, 10);
        // As large as the parent, so the mask covers the button wherever it sits inside it.
        Button->SetMaskBitmap(Solid24(100, 100, MaskColor));
        // The signal hands over the owner of the button, not the button itself, and the handler
        // checks that on every click a test causes.
        QObject::connect(Button, &TImButton::OnClick, [this](QObject* owner) {
            EXPECT_EQ(owner, &Parent);
            ++Clicks;
        });
    }
};

TEST(ImButton, TheGapBetweenPictureAndTextStaysBelowAHundred) {
    struct TCase {
        int Value, Stored;
    };
    // Values outside 0 to 99 end up as 3, while the limits 0 and 99 are stored as given. Each case
    // gets a fresh button, so a value from an earlier case cannot show through.
    for (const TCase c : {TCase{-1, 3}, TCase{100, 3}, TCase{250, 3}, TCase{99, 99}, TCase{0, 0}}) {
        TImButton button;
        button.SetPixelsBetweenPictureAndText(c.Value);
        EXPECT_EQ(button.PixelsBetweenPictureAndText(), c.Stored) << c.Value;
    }
}

TEST(ImButton, EveryViewHasItsPicturesAndSize) {
    struct TCase {
        TZvImageButtonView View;
        QSize Size;
        bool Disabled;
    };
    const TCase cases[] = {
        {TZvImageButtonView::ZvIm_Left, {24, 24}, false},
        {TZvImageButtonView::ZvIm_Right, {24, 24}, true},
        {TZvImageButtonView::ZvIm_Home_Standart, {32, 38}, true},
        {TZvImageButtonView::ZvIm_Minimize, {21, 21}, true},
        {TZvImageButtonView::ZvIm_Maximize, {21, 21}, true},
        {TZvImageButtonView::ZvIm_Normalize, {21, 21}, true},
        {TZvImageButtonView::ZvIm_Close, {21, 21}, true},
        {TZvImageButtonView::ZvIm_Help, {21, 21}, false},
    };
    for (const TCase& c : cases) {
        // The picture table and the button are checked against the same expected row, so a view
        // whose table entry and loaded pictures disagree fails here.
        const TZvImageViewPictures pictures = ZvImageViewPictures(c.View);
        SCOPED_TRACE(pictures.Prefix.toStdString());
        EXPECT_EQ(pictures.Size, c.Size);
        EXPECT_EQ(pictures.HasDisabled, c.Disabled);
        TImButton button;
        button.SetView(c.View);
        EXPECT_EQ(button.size(), c.Size);
        EXPECT_EQ(button.ImageNormal().size(), c.Size);
        EXPECT_EQ(button.ImageEnter().size(), c.Size);
        EXPECT_EQ(button.ImageClick().size(), c.Size);
        // A view without a disabled picture leaves a null image there rather than a copy of
        // another state's picture.
        EXPECT_EQ(button.ImageDisabled().isNull(), !c.Disabled);
        EXPECT_TRUE(button.ImageNormal().hasAlphaChannel());
    }
    TImButton none;
    // QImage shares its data until one side changes and compares by content, so this copy still
    // holds the earlier picture if SetView replaces it.
    const QImage kept = none.ImageNormal();
    none.SetView(TZvImageButtonView::ZvIm_None);
    EXPECT_EQ(none.ImageNormal(), kept) << "no view keeps the pictures";
}

TEST(ImButton, ACtrlClickShowsHoverButFiresNothing) {
    TButtonUnderTest t;
    Enter(*t.Button);
    // The Ctrl press still shows the pressed picture; only the click on release is held back. The
    // pointer has not left, so the release goes back to hover and not to normal.
    Press(*t.Button, {1, 1}, Qt::ControlModifier);
    EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Click);
    Release(*t.Button, {1, 1}, Qt::ControlModifier);
    EXPECT_EQ(t.Clicks, 0);
    EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Enter);
    // A plain click afterwards counts exactly once, which shows that the Ctrl click left no
    // pending press behind.
    Press(*t.Button);
    Release(*t.Button);
    EXPECT_EQ(t.Clicks, 1);
}

TEST(ImButton, APressThatLeavesClicksOnlyWhenItComesBack) {
    struct TCase {
        const char* Name;
        bool ComesBack;
        int Clicks;
        TZvImageState After;
    };
    const TCase cases[] = {
        {"press, leave, re-enter, release", true, 1, TZvImageState::ImSt_Enter},
        {"press, leave, release outside", false, 0, TZvImageState::ImSt_Normal},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TButtonUnderTest t;
        Enter(*t.Button);
        Press(*t.Button);
        // Leaving with the button held shows the normal picture, but the press itself is
        // remembered until the release.
        Leave(*t.Button);
        EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Normal);
        if (c.ComesBack) {
            Enter(*t.Button);
            EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Click) << "shown pressed again";
        }
        // Qt keeps sending mouse events to the widget that was pressed, so the button receives the
        // release even outside its area. The position decides: (1, 1) lies inside and clicks,
        // (300, 300) lies outside and only ends the press.
        Release(*t.Button, c.ComesBack ? QPoint(1, 1) : QPoint(300, 300));
        EXPECT_EQ(t.Clicks, c.Clicks);
        EXPECT_EQ(t.Button->State(), c.After);
        // The remembered press is gone: entering again only hovers.
        Leave(*t.Button);
        Enter(*t.Button);
        EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Enter);
    }
}

TEST(ImButton, ADisabledButtonIgnoresTheMouse) {
    TButtonUnderTest t;
    t.Button->SetEnabled(false);
    EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Disabled);
    // The whole enter, press and release sequence must pass without a trace. Enabling afterwards
    // gives the normal state, not hover, so the enter was not remembered either.
    Enter(*t.Button);
    Press(*t.Button);
    Release(*t.Button);
    EXPECT_EQ(t.Clicks, 0);
    EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Disabled);
    t.Button->SetEnabled(true);
    EXPECT_EQ(t.Button->State(), TZvImageState::ImSt_Normal);
}

// The frame a state shows without a fade: the mask, then the state's picture.
QImage StillFrame(TButtonUnderTest& t, const QImage& picture) {
    // One flat colour can stand for the mask here because the fixture's mask looks the same at
    // every offset. The picture is then blended over it by its alpha.
    QImage frame = Solid24(t.Button->width(), t.Button->height(), MaskColor);
    QPainter painter(&frame);
    painter.drawImage(0, 0, picture);
    return frame;
}

TEST(ImButton, WithoutAnimationsEveryStateSwitchesAtOnce) {
    TButtonUnderTest t;
    t.Button->SetAnimations(TZvImageAnimate());
    Enter(*t.Button);
    EXPECT_FALSE(t.Button->Fading());
    // QImage equality covers size, format and every pixel, so a leftover blend of the two states
    // would fail.
    EXPECT_EQ(t.Button->CurrentFrame(), StillFrame(t, t.Button->ImageEnter()));
    Press(*t.Button);
    EXPECT_FALSE(t.Button->Fading());
    EXPECT_EQ(t.Button->CurrentFrame(), StillFrame(t, t.Button->ImageClick()));
}

TEST(ImButton, AFadeEndsOnTheNewFrameAfterItsSteps) {
    TButtonUnderTest t;
    t.Button->SetAnimations(TZvImageAnimate());
    // Drawn while the fades are still off, so the normal frame is settled before the animations
    // come back and the fade has a known start.
    t.Button->Refresh();
    t.Button->Setallanmations();
    t.Button->SetFadeSteps(4);
    Enter(*t.Button);
    EXPECT_TRUE(t.Button->Fading());
    int ticks = 0;
    // The limit of 10 keeps a fade that never ends from hanging the test.
    while (t.Button->Fading() && ticks < 10) {
        t.Button->FadeTick();
        ++ticks;
    }
    // The starting frame counts as step 1. With 4 steps the ticks reach steps 2, 3 and 4, and the
    // last one lands exactly on the new picture.
    EXPECT_EQ(ticks, 3) << "FadeSteps − 1 ticks";
    EXPECT_EQ(t.Button->CurrentFrame(), StillFrame(t, t.Button->ImageEnter()));
}

TEST(ImButton, AFadeStartedMidFadeStartsFromTheFrameOnScreen) {
    TButtonUnderTest t;
    t.Button->SetAnimations(TZvImageAnimate());
    t.Button->Refresh();
    // Kept as the target of the second fade, which runs back to the normal state.
    const QImage normal = t.Button->CurrentFrame();
    t.Button->Setallanmations();
    Enter(*t.Button);
    for (int i = 0; i < 5; ++i)
        t.Button->FadeTick();
    const QImage onScreen = t.Button->CurrentFrame();
    // If the first fade had not moved the picture, the checks below would hold for any starting
    // frame.
    ASSERT_NE(onScreen, normal);
    Leave(*t.Button);
    EXPECT_EQ(t.Button->CurrentFrame(), onScreen) << "nothing jumps";
    t.Button->FadeTick();
    // Step 2 of 20 from the frame on screen towards the normal frame.
    const QImage now = t.Button->CurrentFrame();
    // Samples every third row and every fifth byte. As 5 shares no factor with the 3 bytes of a
    // pixel, the samples still fall on all three channels.
    for (int y = 0; y < now.height(); y += 3)
        for (int i = 0; i < now.width() * 3; i += 5) {
            const int from = onScreen.constScanLine(y)[i];
            const int to = normal.constScanLine(y)[i];
            // The expected byte is the start minus 2/20 of the distance: from 200 to 100 gives 200
            // - 10 = 190. By default nearbyint rounds halves to the even number, so a distance of
            // 5 (0.5) moves nothing and a distance of 15 (1.5) moves 2.
            ASSERT_EQ(now.constScanLine(y)[i], from - int(std::nearbyint((from - to) * 2 / 20.0)))
                << y << "," << i;
        }
}

TEST(ImButton, LeftHasNoDisabledPictureSoTheBackgroundShows) {
    // These are the two views whose HasDisabled is false in the table test above.
    for (const TZvImageButtonView view : {TZvImageButtonView::ZvIm_Left, TZvImageButtonView::ZvIm_Help}) {
        TButtonUnderTest t;
        t.Button->SetView(view);
        t.Button->SetAnimations(TZvImageAnimate());
        t.Button->SetEnabled(false);
        EXPECT_EQ(t.Button->CurrentFrame(), Solid24(t.Button->width(), t.Button->height(), MaskColor));
    }
}

TEST(ImButton, TheBackgroundComesFromTheMaskImageOrTheColour) {
    QLabel label;
    label.resize(100, 100);
    QPixmap pixmap(100, 100);
    pixmap.fill(QColor(0x10, 0x20, 0x30));
    label.setPixmap(pixmap);
    // The label is both parent and owner, so it deletes this button.
    auto* onLabel = new TImButton(&label);
    EXPECT_EQ(onLabel->MaskImage(), &label) << "an image owner is the mask";
    // A fully transparent picture lets the background through everywhere, so any pixel of the
    // frame shows which background was used.
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    onLabel->SetAnimations(TZvImageAnimate());
    onLabel->SetImageNormal(clear);
    // The pixmap's red 0x10, green 0x20 and blue 0x30 read as 0x302010 because TColor has blue on
    // top.
    EXPECT_EQ(Pixel24(onLabel->CurrentFrame(), 4, 4), TColor(0x302010));

    // Without an owner there is no image to serve as mask, so the button's own colour fills the
    // background; 0x0000FF is red.
    TImButton alone;
    alone.SetAnimations(TZvImageAnimate());
    alone.SetColor(0x0000FF);
    alone.SetImageNormal(clear);
    EXPECT_EQ(Pixel24(alone.CurrentFrame(), 4, 4), TColor(0x0000FF));
}

TEST(ImButton, ATransparentPictureLeavesOutItsBottomLeftColour) {
    QImage picture(8, 8, QImage::Format_BGR888);
    picture.fill(Qt::magenta);
    // A single pixel that differs from the corner colour and so has to survive in both cases.
    picture.setPixelColor(3, 3, Qt::blue);
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        TButtonUnderTest t;
        t.Button->SetAnimations(TZvImageAnimate());
        t.Button->SetTransparent(transparent);
        t.Button->SetImageNormal(picture);
        // Setting a picture directly drops the chosen view and resizes the button to that picture.
        EXPECT_EQ(t.Button->View(), TZvImageButtonView::ZvIm_None);
        EXPECT_EQ(t.Button->size(), QSize(8, 8));
        EXPECT_EQ(Pixel24(t.Button->CurrentFrame(), 3, 3), clBlue);
        // (0, 7) is the bottom left pixel of the 8 x 8 picture, the one whose colour is left out.
        // Transparent, it shows the mask; otherwise the magenta stays.
        EXPECT_EQ(Pixel24(t.Button->CurrentFrame(), 0, 7), transparent ? MaskColor : TColor(0xFF00FF));
    }
}

TEST(ImButton, TheCaptionWidensTheButton) {
    TImButton button;
    button.SetCaption(QStringLiteral("Next"));
    // A caption alone changes nothing; the width grows only once it is shown. If the text measured
    // 30 pixels, the button would become 24 + 30 + 10 = 64 wide.
    EXPECT_EQ(button.width(), 24);
    button.SetShowCaption(true);
    EXPECT_EQ(button.width(),
              24 + QFontMetrics(button.FontNormal()).horizontalAdvance(QStringLiteral("Next")) + 10);
    EXPECT_EQ(button.height(), 24);
}

TEST(ImButton, HidingFadesToTheBackgroundAndShowingFadesIn) {
    TButtonUnderTest t;
    int shown = 0, hidden = 0, begun = 0;
    QObject::connect(t.Button, &TImButton::OnBeginShow, [&] { ++begun; });
    QObject::connect(t.Button, &TImButton::OnEndFadeOnShow, [&] { ++shown; });
    QObject::connect(t.Button, &TImButton::OnEndFadeOnHide, [&] { ++hidden; });
    // A child widget counts as visible only while its parent is shown too, so without this line
    // the isVisible check below would fail.
    t.Parent.show();
    t.Button->Animatedshownow();
    EXPECT_EQ(begun, 2) << "once itself, once through Show";
    EXPECT_TRUE(t.Button->isVisible());
    while (t.Button->Fading())
        t.Button->FadeTick();
    EXPECT_EQ(shown, 1);
    t.Button->Animatedhide();
    // The button is hidden and OnEndFadeOnHide fires by the end of this fade, so the ticks have to
    // run out before either is checked.
    while (t.Button->Fading())
        t.Button->FadeTick();
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(t.Button->isVisible());
    EXPECT_EQ(t.Button->CurrentFrame(), Solid24(24, 24, MaskColor));
}

TEST(ImButton, VirtualDrawRendersIntoTheOwnersBitmap) {
    TButtonUnderTest t;
    t.Button->SetVirtualDraw(true);
    QImage target = Solid24(60, 60, 0);
    // The button's top left pixel lands on (5, 6) of the target, and the pixel just left of it
    // must stay black.
    t.Button->RefreshBackGround(5, 6, target);
    EXPECT_EQ(Pixel24(target, 5, 6), Pixel24(t.Button->CurrentFrame(), 0, 0));
    EXPECT_EQ(Pixel24(target, 4, 6), TColor(0));
    EXPECT_FALSE(t.Button->Fading());
}

TEST(ImButton, TheFilterSeesEveryNewFrame) {
    TButtonUnderTest t;
    t.Button->SetAnimations(TZvImageAnimate());
    // The filter changes the frame in place through its reference, so the red it fills in is what
    // CurrentFrame returns.
    t.Button->SetFilter([](QImage& frame) { frame.fill(Qt::red); });
    Enter(*t.Button);
    EXPECT_EQ(Pixel24(t.Button->CurrentFrame(), 12, 12), clRed);
}

TEST(ImButton, TheGlowSurroundsTheLetters) {
    QImage bitmap = Solid24(80, 30, 0);
    QFont font;
    font.setPixelSize(14);
    DrawGlowText(bitmap, 2, 2, QStringLiteral("Go"), 3, 0x0000FF, font, clWhite);
    int glowing = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const TColor p = Pixel24(bitmap, x, y);
            // Counts pixels with red but no green or blue. White letter pixels have all three
            // channels and are left out, so only the glow is counted.
            glowing += GetRValue(p) > 0 && GetGValue(p) == 0 && GetBValue(p) == 0;
        }
    EXPECT_GT(glowing, 10) << "red glow without white letters";
    EXPECT_EQ(Pixel24(bitmap, 78, 28), TColor(0)) << "far from the text nothing changes";
    // The text starts well outside this small bitmap. No pixel is checked: the test is that the
    // call returns.
    QImage corner = Solid24(10, 10, 0);
    DrawGlowText(corner, -20, -20, QStringLiteral("Clipped"), 3, 0x0000FF, font, clWhite);
}

TEST(ImButton, Screenshot) {
    const TZvImageButtonView views[] = {
        TZvImageButtonView::ZvIm_Left,          TZvImageButtonView::ZvIm_Right,
        TZvImageButtonView::ZvIm_Home_Standart, TZvImageButtonView::ZvIm_Minimize,
        TZvImageButtonView::ZvIm_Maximize,      TZvImageButtonView::ZvIm_Normalize,
        TZvImageButtonView::ZvIm_Close,         TZvImageButtonView::ZvIm_Help};
    // Four state columns of 40 pixels and eight view rows of 44, plus an 8 pixel margin, give 168
    // x 360. The largest picture, 32 x 38, still leaves a gap in its cell.
    QImage sheet = Solid24(4 * 40 + 8, 8 * 44 + 8, 0xF4EFE8);
    QPainter painter(&sheet);
    int row = 0;
    for (const TZvImageButtonView view : views) {
        TButtonUnderTest t;
        t.Button->SetMaskBitmap(Solid24(100, 100, 0xF4EFE8));
        t.Button->SetView(view);
        t.Button->SetAnimations(TZvImageAnimate());
        // Captures row by reference, so each call draws into the current row; only the column is
        // passed in.
        const auto show = [&](int column) {
            painter.drawImage(8 + column * 40, 8 + row * 44, t.Button->CurrentFrame());
        };
        t.Button->Refresh();
        show(0);
        Enter(*t.Button);
        show(1);
        Press(*t.Button);
        show(2);
        Release(*t.Button);
        // The Left and Help rows show bare background in this last column, since they have no
        // disabled picture.
        t.Button->SetEnabled(false);
        show(3);
        ++row;
    }
    // The painter has to finish before the sheet is read and scaled.
    painter.end();
    SaveScreenshot(sheet.scaled(sheet.width() * 2, sheet.height() * 2), QStringLiteral("ImageButtons"));

    TButtonUnderTest captioned;
    // Wider than the fixture's mask and parent, to leave room for a button that grows with its
    // caption.
    captioned.Button->SetMaskBitmap(Solid24(300, 100, 0x202830));
    captioned.Parent.resize(300, 100);
    captioned.Button->SetAnimations(TZvImageAnimate());
    captioned.Button->SetFontNormal(captioned.Button->FontNormal(), clWhite);
    captioned.Button->SetUsecoolfont(true);
    // Read as a TColor this is blue 0xFF, green 0x99 and no red, so the glow is light blue.
    captioned.Button->SetCoolcolor(0xFF9900);
    captioned.Button->SetCaption(QStringLiteral("Next picture"));
    captioned.Button->SetShowCaption(true);
    SaveScreenshot(captioned.Button->CurrentFrame().scaled(captioned.Button->width() * 3, 72),
                   QStringLiteral("ImageButtonGlowCaption"));
}

} // namespace
