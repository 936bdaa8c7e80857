/*
 * Draws the waiting signs into memory images and reads single pixels back, so the checks need no
 * screen capture. The free functions come first: a table of intensities gives each ring pixel a
 * weight, and two painters turn weights into pixels, one over a solid bitmap, one into a
 * transparent premultiplied layer. The widget tests then set properties, call for a redraw and
 * inspect the buffer, with sizes, visibility, styles and owner callbacks as the variables. The
 * last test saves a picture of the signs and compares nothing.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.DBLoading.h"
#include "Zarvik.Controls.LoadingSign.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Zarvik;

namespace {

// A thirtieth of a turn, the amount one layered draw adds to the caller's angle. It is a long
// double built from the same constants, so the tests can compare angles for exact equality.
constexpr long double Step = 2 * std::numbers::pi_v<long double> / 30;

// Entry i is √(i/255) × 255, rounded. The curve rises fast at the low end: entry 64, a quarter of
// the way, already holds half the full value.
TEST(LoadingSign, TheIntensityTable) {
    const auto& t = LoadingSignIntensity();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 16);   // √(1/255) × 255 = 15.97
    EXPECT_EQ(t[64], 128); // 127.75
    EXPECT_EQ(t[128], 181);
    EXPECT_EQ(t[255], 255);
}

// A weight is the share of background left in a pixel: 255 leaves it untouched, 0 gives the pure
// sign colour. Both edges are one pixel wide and lie inside their radius, so an inner radius of 10
// fades between 9 and 10 and an outer one of 20 between 19 and 20. In between, V picks the entry:
// T[100] = 160, while past 240 the index drops steeply, V = 250 reading T[80] = 143.
TEST(LoadingSign, TheRingWeightByDistance) {
    struct TCase {
        const char* Name;
        double D;
        int InnerRadius, V;
        int Weight;
    };
    const TCase cases[] = {
        {"the hole", 8.9, 10, 0, 255},
        {"the inner edge, halfway", 9.5, 10, 0, 181}, // T[Round(127.5)] = T[128]
        {"the ring", 12, 10, 100, 160},
        {"the steep return", 12, 10, 250, 143}, // T[240 − 160]
        {"the outer edge, halfway", 19.5, 10, 0, 181},
        {"outside", 20, 10, 0, 255},
        {"a full disc has no hole", 0, 0, 0, 0},
        {"a zero-width ring: its inner edge takes the outer edge's place", 19.5, 20, 0, 181},
        {"a zero-width ring's hole", 18.9, 20, 0, 255},
        // Radii wider than a byte draw the same ring.
        {"a wide ring", 600, 400, 100, 160},
        {"outside a wide ring", 799.5, 400, 0, 181},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The table has no column for the outer radius: rows measured at 600 or more belong to the
        // wide ring of 800, the others to the ring of 20.
        const int outer = c.D >= 600 ? 800 : 20;
        EXPECT_EQ(LoadingSignRingWeight(c.D, c.InnerRadius, outer, c.V), c.Weight);
    }
}

// Each pixel of a white ring over black shows 255 − its weight.
struct TRingPixel {
    const char* Name;
    int Column, Row;
    int Control, Layered; // the pixel's value in each painter at phase 0
};
const TRingPixel RingPixels[] = {
    {"hole", 20, 20, 0, 0},   {"inner edge", 14, 13, 4, 25},     {"head", 5, 21, 232, 165},
    {"tail", 33, 26, 88, 62}, {"steep return", 5, 19, 144, 227}, {"outer edge", 8, 5, 14, 110},
    {"outside", 0, 0, 0, 0},
};

// Both painters draw the same 40-pixel ring at the same phase, yet their values differ, so each
// has its own column of expected numbers.
TEST(LoadingSign, TheRingsPixelsAtPhaseZero) {
    QImage control;
    PaintLoadingSignRing(control, Solid24(40, 40, 0), 10, clWhite, 0);
    QImage layered(40, 40, QImage::Format_ARGB32_Premultiplied);
    layered.fill(Qt::transparent);
    // The layered painter moves the angle on by one Step itself. Starting one step back makes it
    // end at 0, the phase the other painter is given outright.
    long double angle = -Step;
    DrawLoadingSignLayered(0, 0, 10, 40, layered, clWhite, angle, 240);
    EXPECT_EQ(angle, 0);
    for (const TRingPixel& p : RingPixels) {
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(Pixel24(control, p.Column, p.Row), TColor(p.Control) * 0x010101u);
        const QRgb pixel = reinterpret_cast<const QRgb*>(layered.constScanLine(p.Row))[p.Column];
        EXPECT_EQ(qAlpha(pixel), p.Layered);
        // White in a premultiplied pixel stores the alpha in each colour channel, so the head
        // holds 165 in red, where a straight-alpha pixel would hold 255.
        EXPECT_EQ(qRed(pixel), p.Layered) << "premultiplied";
    }
}

TEST(LoadingSign, TheLayeredRingCoversOnlyItsSquare) {
    QImage bitmap(30, 30, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(qRgba(0, 0, 0, 0));
    long double angle = 0;
    // The square covers columns and rows 10 to 25. Pixel (5, 5) lies outside it, and (11, 18) is
    // on the ring's left side at half height.
    DrawLoadingSignLayered(10, 10, 3, 16, bitmap, clWhite, angle, 240);
    EXPECT_EQ(angle, Step);
    EXPECT_EQ(bitmap.pixel(5, 5), qRgba(0, 0, 0, 0));
    EXPECT_GT(qAlpha(bitmap.pixel(11, 18)), 0);
    // A square past the edges is clipped, and another layout is converted first.
    QImage straight(8, 8, QImage::Format_ARGB32);
    straight.fill(Qt::transparent);
    // The square spans columns -20 to 19 and rows 4 to 43, so just rows 4 to 7 of the image can be
    // written. The conversion replaces the caller's own image, whose format is checked afterwards.
    DrawLoadingSignLayered(-20, 4, 3, 40, straight, clWhite, angle, 240);
    EXPECT_EQ(straight.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(LoadingSign, ThePleaseWaitRingsInnerRadius) {
    EXPECT_EQ(LayeredSignInnerRadius(48), 17); // 24 × 0.7 = 16.8
    EXPECT_EQ(LayeredSignInnerRadius(33), 11); // 16 × 0.7 = 11.2
    EXPECT_EQ(LayeredSignInnerRadius(25), 8);  // 12 × 0.7 = 8.4
    EXPECT_EQ(LayeredSignInnerRadius(0), 0);
}

TEST(LoadingSign, FillPercentStopsAtAHundred) {
    struct TCase {
        int Value, Stored;
    };
    for (const TCase c : {TCase{150, 100}, TCase{100, 100}, TCase{40, 40}, TCase{0, 0}, TCase{-5, 0}}) {
        TLoadingSign sign;
        sign.SetFillPercent(c.Value);
        EXPECT_EQ(sign.FillPercent(), c.Stored) << c.Value;
    }
}

// The share of the sign's pixels that are the background colour.
double BackgroundShare(const QImage& buffer, TColor background) {
    int count = 0;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            count += Pixel24(buffer, x, y) == background;
    // The division is done in double, as two ints would give 0 for every share below one. The sign
    // must have been given a size first, since an empty buffer makes this 0/0.
    return double(count) / (buffer.width() * buffer.height());
}

TEST(LoadingSign, FillPercentZeroIsAFullDiscAndAHundredNoRing) {
    for (const int fill : {0, 100}) {
        SCOPED_TRACE(fill);
        TLoadingSign sign;
        sign.SetColor(0x000000);
        sign.SetSignColor(clWhite);
        sign.resize(40, 40);
        sign.SetFillPercent(fill);
        sign.RefreshBuffer();
        const bool centreLit = Pixel24(sign.Buffer(), 20, 20) != 0;
        EXPECT_EQ(centreLit, fill == 0);
        // A disc covers π/4 of the square; a ring of no width nearly nothing.
        const double share = BackgroundShare(sign.Buffer(), 0);
        // The disc leaves about 1 − 0.785 = 0.215 of the square as background, so 0.4 allows for
        // edge pixels and still tells a disc from a ring.
        if (fill == 0)
            EXPECT_LT(share, 0.4);
        else
            EXPECT_GT(share, 0.85);
    }
}

TEST(LoadingSign, UnderAStyleThePanelColoursWin) {
    TActiveStyleScope style(DistinctTestStyle());
    TLoadingSign sign;
    sign.resize(40, 40);
    sign.SetColor(0x123456);
    sign.SetSignColor(0x654321);
    sign.SetFillPercent(0);
    sign.RefreshBuffer();
    // The corner pixel is outside the circle even for a full disc, so it shows the background
    // colour unmixed.
    EXPECT_EQ(Pixel24(sign.Buffer(), 0, 0), DistinctColor(TStyleColor::scPanel)) << "outside the ring";
    sign.SetDisableStyles(true);
    sign.RefreshBuffer();
    EXPECT_EQ(Pixel24(sign.Buffer(), 0, 0), TColor(0x123456));
}

TEST(LoadingSign, DrawsOverAParentNeverShownUnderAStyle) {
    TActiveStyleScope style(DistinctTestStyle());
    // The window owns the parent and the parent owns the sign, so the two plain new calls need no
    // delete.
    QWidget window;
    auto* parent = new QWidget(&window);
    parent->setGeometry(0, 0, 100, 100);
    auto* sign = new TLoadingSign(parent);
    sign->setGeometry(10, 10, 32, 32);
    QImage image(100, 100, QImage::Format_RGB32);
    parent->render(&image); // sends the sign its pending resize, whose redraw renders the parent again
    EXPECT_EQ(sign->Buffer().size(), QSize(32, 32));
}

TEST(LoadingSign, StaysSquare) {
    TLoadingSign sign;
    // Qt holds back the resize event of a hidden widget, so the sign is shown first and corrects
    // its height as soon as resize is called.
    sign.show();
    sign.resize(40, 20);
    EXPECT_EQ(sign.size(), QSize(40, 40));
    EXPECT_EQ(sign.Buffer().size(), QSize(40, 40));
}

// Being active and being animated are separate: hiding leaves Active() true but a tick no longer
// turns the sign. Ticks are called by hand, so no timer or waiting is involved.
TEST(LoadingSign, AHiddenActiveSignIgnoresTicks) {
    TLoadingSign sign;
    sign.resize(20, 20);
    sign.SetActive(true);
    EXPECT_TRUE(sign.Active());
    const long double hidden = sign.Angle();
    sign.AnimationTick();
    EXPECT_EQ(sign.Angle(), hidden);
    sign.show();
    const long double shown = sign.Angle();
    sign.AnimationTick();
    EXPECT_NE(sign.Angle(), shown);
    sign.hide();
    const long double again = sign.Angle();
    sign.AnimationTick();
    EXPECT_EQ(sign.Angle(), again);
    sign.SetActive(false);
    EXPECT_FALSE(sign.Active());
}

TEST(LoadingSign, TheOwnerMayPaintTheBackground) {
    TLoadingSign sign;
    sign.resize(30, 30);
    sign.SetFillPercent(100);
    // At 100 percent the ring has no width, so what the callback fills is what the pixels show. A
    // TColor keeps red in its lowest byte, hence QColor(0x11, 0x22, 0x33) reads back as 0x332211.
    sign.SetGetBackGround([](QObject*, int, int, int width, int height, QImage& bitmap) {
        EXPECT_EQ(QSize(width, height), QSize(30, 30));
        bitmap.fill(QColor(0x11, 0x22, 0x33));
    });
    sign.RefreshBuffer();
    EXPECT_EQ(Pixel24(sign.Buffer(), 15, 15), TColor(0x332211));
    EXPECT_EQ(Pixel24(sign.Buffer(), 0, 0), TColor(0x332211));
}

TEST(LoadingSign, APictureResourceStandsInForTheRing) {
    TLoadingSign sign;
    sign.show();
    sign.SetResourcePNGRCDataImage(QStringLiteral("DBLOADING"));
    EXPECT_EQ(sign.SignPicture().size(), QSize(63, 64));
    // The picture is 63 by 64, but the sign stays square and takes its width as the side.
    EXPECT_EQ(sign.size(), QSize(63, 63));

    // A missing one leaves a picture without coverage: only the background shows.
    TLoadingSign missing;
    missing.resize(20, 20);
    missing.SetColor(0x00FF00);
    missing.SetResourcePNGRCDataImage(QStringLiteral("NO_SUCH_PICTURE"));
    EXPECT_EQ(missing.SignPicture().size(), QSize(20, 20));
    EXPECT_EQ(BackgroundShare(missing.Buffer(), 0x00FF00), 1.0);
}

TEST(DBLoading, KeepsThePicturesSizeAndTurnsItsHands) {
    TDBLoading loading;
    loading.resize(200, 10);
    EXPECT_EQ(loading.size(), QSize(63, 64));
    loading.SetOnDrawBackground([](QObject*, QImage& buffer) { buffer.fill(Qt::white); });
    loading.RenderFrame();
    EXPECT_EQ(loading.Buffer().size(), QSize(63, 64));
    EXPECT_EQ(loading.FrameCounter(), 1);
    // The copy shares its pixels until the next frame is written, when Qt separates the two, so it
    // keeps the old frame.
    const QImage first = loading.Buffer();
    loading.RenderFrame();
    EXPECT_NE(loading.Buffer(), first) << "the hands moved";
    // Two frames are done, and this adds LastFrame − 1 more. That makes LastFrame + 1 in all, the
    // call on which the counter wraps to 0.
    for (int i = 2; i <= TDBLoading::LastFrame; ++i)
        loading.RenderFrame();
    EXPECT_EQ(loading.FrameCounter(), 0) << "restarts after 360";
    loading.SetActive(true);
    EXPECT_TRUE(loading.Active());
}

// The line takes as many steps as its longer side has pixels, k = 4 here, so columns 1 to 4 are
// painted. A level line falls exactly on one row, and the second pixel of each step gets nothing.
TEST(DBLoading, TheAntialiasedLineSplitsEachStepBetweenTwoPixels) {
    QImage image = Solid24(10, 10, 0);
    DrawAntialiasedLine(image, 1, 2, 5, 2, clWhite);
    for (int x = 1; x < 5; ++x)
        EXPECT_EQ(Pixel24(image, x, 2), clWhite) << x;
    EXPECT_EQ(Pixel24(image, 5, 2), TColor(0)) << "k steps, the end not included";
    image = Solid24(10, 10, 0);
    // Half a pixel down over four steps: the lower pixel takes √f of the colour.
    DrawAntialiasedLine(image, 0, 0, 4, 2, clWhite);
    EXPECT_EQ(Pixel24(image, 1, 0), TColor(0x4B4B4B)); // f = 0.5: 1 − √0.5 = 0.293
    EXPECT_EQ(Pixel24(image, 1, 1), TColor(0xB4B4B4)); // √0.5 = 0.707
    QImage untouched = Solid24(4, 4, 0);
    // A line of no length has no steps and paints nothing. The next one stays in rows -50 to -40,
    // so each of its pixels is clipped.
    DrawAntialiasedLine(untouched, 2, 2, 2, 2, clWhite);
    DrawAntialiasedLine(untouched, -50, -50, 50, -40, clWhite);
    EXPECT_EQ(untouched, Solid24(4, 4, 0));
}

TEST(LoadingSign, Screenshot) {
    QImage sheet = Solid24(180, 70, 0xF4EFE8);
    TLoadingSign ring;
    ring.resize(48, 48);
    ring.SetColor(0xF4EFE8);
    ring.SetSignColor(0x8B4513);
    ring.SetFillPercent(60);
    ring.RefreshBuffer();
    TDBLoading clock;
    // QColor lists red first and TColor keeps it last, so this is the same background as the
    // sheet's 0xF4EFE8.
    clock.SetOnDrawBackground([](QObject*, QImage& buffer) { buffer.fill(QColor(0xE8, 0xEF, 0xF4)); });
    for (int i = 0; i < 5; ++i)
        clock.RenderFrame();
    QImage layered(48, 48, QImage::Format_ARGB32_Premultiplied);
    layered.fill(Qt::transparent);
    long double angle = 0;
    DrawLoadingSignLayered(0, 0, LayeredSignInnerRadius(48), 48, layered, 0x8B4513, angle, LayeredSignAlpha);
    QPainter painter(&sheet);
    painter.drawImage(4, 11, ring.Buffer());
    painter.drawImage(58, 3, clock.Buffer());
    painter.drawImage(126, 11, layered);
    painter.end();
    SaveScreenshot(sheet.scaled(360, 140), QStringLiteral("LoadingSigns"));
}

} // namespace
