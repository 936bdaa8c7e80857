/*
 * Checks the arithmetic that fades one slide into the next and the building of the frames that are
 * faded. A steps setting is clamped to a step count, each step advances a phase from 0 towards
 * pi/2, the phase gives an alpha from 0 to 255, and that alpha weighs the incoming frame against
 * the outgoing one. The frame tests use flat coloured pictures and measure where the non-black
 * pixels land, so they need no reference images. The tests share no state.
 */
#include "ScreenshotSupport.h"
#include "UnitDirectXSlideShowCreator.h"
#include "uSlideShowBlend.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// QImage leaves the pixels of a new image uninitialised, so the fill is what makes the result
// predictable.
QImage Plain(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The rectangle of pixels that are not black.
QRect PictureRect(const QImage& frame) {
    // Starts as a null rectangle, which the first pixel found replaces, so an all-black frame
    // returns an empty one. The mask drops the alpha byte, which QImage reports as 0xFF for RGB32
    // and which would make black pixels count too.
    QRect rect;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((frame.pixel(x, y) & 0xFFFFFF) != 0)
                rect |= QRect(x, y, 1, 1);
    return rect;
}

} // namespace

TEST(SlideShowBlend, SettingsAreClamped) {
    struct Case {
        const char* Name;
        int (*Clamp)(int);
        int Setting;
        int Expected;
    };
    // Both delays count in units of 50 ms, so 40 gives 2000. The slide delay is held to 50 to 5000
    // ms, which cuts 500 * 50 = 25000 down to 5000; the full screen delay has a higher floor of
    // 100 ms and still allows 10 s. Steps stay within 1 to 100, which also keeps the division by
    // the step count below away from zero.
    const Case cases[] = {
        {"delay 0 is 50 ms", SlideShowBlend::SlideDelayMs, 0, 50},
        {"delay default 40 is 2 s", SlideShowBlend::SlideDelayMs, 40, 2000},
        {"delay 500 is 5 s", SlideShowBlend::SlideDelayMs, 500, 5000},
        {"steps 0 is one", SlideShowBlend::SlideSteps, 0, 1},
        {"steps 1000 is 100", SlideShowBlend::SlideSteps, 1000, 100},
        {"steps default 25", SlideShowBlend::SlideSteps, 25, 25},
        {"full screen delay 0 is 100 ms", SlideShowBlend::FullScreenDelayMs, 0, 100},
        {"full screen delay -5 is 100 ms", SlideShowBlend::FullScreenDelayMs, -5, 100},
        {"full screen delay 200 is 10 s", SlideShowBlend::FullScreenDelayMs, 200, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Clamp(c.Setting), c.Expected) << c.Name;
}

TEST(SlideShowBlend, AlphaFollowsTheSquaredCosineOverTheDefaultSteps) {
    EXPECT_EQ(SlideShowBlend::FadeAlpha(0), 0);
    EXPECT_EQ(SlideShowBlend::FadeAlpha(M_PI / 2), 255);
    EXPECT_EQ(SlideShowBlend::FadeAlpha(M_PI / 4), 127); // 255 - Round(127.5), ties to the even 128
    // The default 25 steps rise without a step back and end fully in.
    const int steps = SlideShowBlend::SlideSteps(25);
    double phase = 0;
    int last = 0;
    int count = 0;
    while (true) {
        phase += (M_PI / 2) / steps;
        // Adding pi/50 25 times may land a rounding error above pi/2. Without the small tolerance
        // the final, fully faded step could be lost.
        if (phase > M_PI / 2 + 1e-9)
            break;
        const int alpha = SlideShowBlend::FadeAlpha(phase);
        EXPECT_GE(alpha, last);
        last = alpha;
        ++count;
    }
    EXPECT_GE(count, 24);
    EXPECT_GE(last, 254);
}

TEST(SlideShowBlend, EachComponentIsWeightedAndTheFourthByteStays) {
    struct Case {
        const char* Name;
        uint8_t Alpha;
        QRgb Expected;
    };
    // Seven pixels a row: four at a time and three one by one.
    const QImage outgoing = Plain(7, 2, QColor(200, 100, 0));
    const QImage incoming = Plain(7, 2, QColor(0, 50, 255));
    // Each component is (outgoing * (255 - a) + incoming * a) >> 8. The shift divides by 256, not
    // 255, so even a full weight darkens slightly: 255 * 255 >> 8 is 254. Halfway, green is (12700
    // + 6400) >> 8 = 74.
    const Case cases[] = {
        {"a = 0 is the outgoing frame shr 8", 0, qRgb(200 * 255 >> 8, 100 * 255 >> 8, 0)},
        {"a = 255 is the incoming frame shr 8", 255, qRgb(0, 50 * 255 >> 8, 255 * 255 >> 8)},
        {"halfway", 128, qRgb((200 * 127) >> 8, (100 * 127 + 50 * 128) >> 8, (255 * 128) >> 8)},
    };
    for (const Case& c : cases) {
        QImage dest = Plain(7, 2, Qt::black);
        SlideShowBlend::Blend(outgoing, incoming, c.Alpha, dest);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(dest.pixel(x, y), c.Expected) << c.Name;
    }
}

TEST(SlideShowBlend, HalfwayThroughAFadeOfTwoColoursIsTheirBlend) {
    const QImage red = Plain(320, 200, Qt::red);
    const QImage blue = Plain(320, 200, Qt::blue);
    const uint8_t alpha = SlideShowBlend::FadeAlpha(M_PI / 4);
    // Left null on purpose of the check: Blend has to give the destination its size before the
    // pixel below can be read. With alpha 127 the expected colour is red 127, blue 126.
    QImage dest;
    SlideShowBlend::Blend(red, blue, alpha, dest);
    SaveScreenshot(dest, QStringLiteral("slideshow-fade"));
    EXPECT_EQ(dest.pixel(160, 100), qRgb((255 * (255 - alpha)) >> 8, 0, (255 * alpha) >> 8));
}

TEST(SlideShowFrame, PicturesAreFittedTurnedAndCentredOnBlack) {
    struct Case {
        const char* Name;
        QSize Picture;
        int Rotation;
        QRect Expected; // the picture's place in a 400 x 300 frame
    };
    // Rotation counts quarter turns. A 400 x 300 picture turned once is 300 x 400, scaled by 300 /
    // 400 to 225 x 300, and centred at (400 - 225) / 2 = 87.5, written as 88.
    const Case cases[] = {
        {"landscape turned by 90 fits H x W with bars left and right", {400, 300}, 1, QRect(88, 0, 225, 300)},
        {"landscape turned by 270 likewise", {400, 300}, 3, QRect(88, 0, 225, 300)},
        {"small picture is not enlarged", {100, 50}, 0, QRect(150, 125, 100, 50)},
        {"turned by 180 keeps its shape", {200, 100}, 2, QRect(100, 100, 200, 100)},
        {"twice the frame is halved", {800, 600}, 0, QRect(0, 0, 400, 300)},
        {"four times the frame is quartered", {1600, 1200}, 0, QRect(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        QImage picture = Plain(c.Picture.width(), c.Picture.height(), Qt::white);
        const QImage frame = MakeSlideFrame(picture, c.Rotation, 400, 300);
        EXPECT_EQ(frame.size(), QSize(400, 300)) << c.Name;
        EXPECT_EQ(frame.format(), QImage::Format_RGB32) << c.Name;
        const QRect rect = PictureRect(frame);
        // One pixel of slack for the halves of odd sizes.
        EXPECT_LE(std::abs(rect.left() - c.Expected.left()), 1) << c.Name;
        EXPECT_LE(std::abs(rect.width() - c.Expected.width()), 1) << c.Name;
        EXPECT_LE(std::abs(rect.top() - c.Expected.top()), 1) << c.Name;
        EXPECT_LE(std::abs(rect.height() - c.Expected.height()), 1) << c.Name;
    }
}

TEST(SlideShowFrame, TurningByNinetyPutsTheTopLeftCornerAtTheTopRight) {
    QImage picture = Plain(400, 300, Qt::white);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    // The turned picture is scaled by 0.75 and starts near x = 88, so the 40 x 30 red corner
    // covers about x 290 to 312 and y 0 to 30. The point (305, 5) falls inside it, while (95, 5)
    // is still in the white part.
    const QImage frame = MakeSlideFrame(picture, 1, 400, 300);
    // Clockwise: the red corner lies at the right end of the top row of the turned picture.
    EXPECT_GT(qRed(frame.pixel(305, 5)), 200);
    // White has full red as well, so only the low green tells the corner from the rest. The loose
    // limits allow for smoothing.
    EXPECT_LT(qGreen(frame.pixel(305, 5)), 60);
    EXPECT_GT(qGreen(frame.pixel(95, 5)), 200);
}

TEST(SlideShowFrame, AQuarterIsShrunkWhileDrawnAndAHalfResampled) {
    EXPECT_TRUE(SlideFrameShrinksWhileDrawing(1600, 1200, 400, 300));
    EXPECT_FALSE(SlideFrameShrinksWhileDrawing(800, 600, 400, 300));
    EXPECT_FALSE(SlideFrameShrinksWhileDrawing(100, 50, 400, 300));
    // An empty picture must give a plain no instead of upsetting the size comparison.
    EXPECT_FALSE(SlideFrameShrinksWhileDrawing(0, 0, 400, 300));
}

TEST(SlideShowFrame, AFailureIsItsMessageWhiteOnBlack) {
    const QImage frame = MakeSlideErrorFrame(QStringLiteral("Can't display file (x.xyz)"), 400, 300);
    EXPECT_EQ(frame.size(), QSize(400, 300));
    const QRect text = PictureRect(frame);
    // Stops here when nothing was drawn, as the edges of an empty rectangle would make the
    // position checks meaningless.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LT(text.top(), 20);
    EXPECT_LE(std::abs((text.left() + text.right()) / 2 - 200), 4);
    EXPECT_EQ(frame.pixel(200, 250), qRgb(0, 0, 0));
    // Smoothed glyph edges may be grey, so one pure white pixel anywhere in the text is enough.
    bool white = false;
    for (int y = text.top(); y <= text.bottom() && !white; ++y)
        for (int x = text.left(); x <= text.right() && !white; ++x)
            white = frame.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}
