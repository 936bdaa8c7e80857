#include "EffectsTestPictures.h"
#include "EffectsText.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The box of every pixel that is not white.
QRect InkBox(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!(At(picture, x, y) == TRGB{255, 255, 255}))
                box |= QRect(x, y, 1, 1);
    return box;
}

QFont TestFont() {
    QFont font;
    font.setPixelSize(20);
    return font;
}

TEST(Text, RotatedTextLiesInsideItsRectangleAndTurnsWithIt) {
    // A 160 x 50 box on the screen for orientation 0 and 180, 50 x 160 for 90 and 270, each drawn as the
    // outline's mask draws it: the local rectangle and the origin that put it back on the box.
    const struct {
        double Angle;
        int W, H, OriginX, OriginY;
        bool Tall;
    } cases[] = {{0, 160, 50, 0, 0, false},
                 {90, 50, 160, 50, 0, true},
                 {180, 160, 50, 160, 50, false},
                 {270, 50, 160, 0, 160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Angle);
        QImage picture = Flat(c.W, c.H, 255, 255, 255);
        {
            QPainter painter(&picture);
            painter.setPen(Qt::black);
            const QRect local = c.Tall ? QRect(0, 0, c.H, c.W) : QRect(0, 0, c.W, c.H);
            DrawRotatedText(c.OriginX, c.OriginY, local, painter, TestFont(), QStringLiteral("WWWWW"),
                            c.Angle, DT_CENTER);
            EXPECT_TRUE(painter.transform().isIdentity()); // the painter's transform is restored
        }
        const QRect ink = InkBox(picture);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(QRect(0, 0, c.W, c.H).contains(ink));
        EXPECT_EQ(ink.height() > ink.width(), c.Tall) << ink.width() << " x " << ink.height();
    }
}

TEST(Text, GlowOfOnePixelGivesItsShareToTheNeighbours) {
    QImage mask = Flat(7, 7, 255, 255, 255);
    reinterpret_cast<TRGB*>(mask.scanLine(3))[3] = {0, 0, 0};
    const QImage once = OutlineGlow(mask, 1);
    EXPECT_EQ(At(once, 3, 3), (TRGB{0, 0, 0}));    // no lit neighbour
    EXPECT_EQ(At(once, 2, 2), (TRGB{28, 28, 28})); // 255 / (10 - 1)
    EXPECT_EQ(At(once, 4, 3), (TRGB{28, 28, 28}));
    EXPECT_EQ(At(once, 1, 1), (TRGB{0, 0, 0}));
    const QImage twice = OutlineGlow(mask, 2);
    EXPECT_EQ(At(twice, 3, 3), (TRGB{112, 112, 112}));                         // 8 * 28 / (10 - 8)
    EXPECT_EQ(At(twice, 2, 2), (TRGB{28 + 56 / 8, 28 + 56 / 8, 28 + 56 / 8})); // (2, 3) and (3, 2) lit
    EXPECT_EQ(At(twice, 1, 1), (TRGB{28 / 9, 28 / 9, 28 / 9}));
    EXPECT_EQ(At(twice, 0, 0), (TRGB{0, 0, 0})); // the outer ring is never written
    EXPECT_TRUE(SamePixels(OutlineGlow(mask, 0), Flat(7, 7, 0, 0, 0)));
}

TEST(Text, BlendMixesTheOutlineColourByTheGlow) {
    QImage target = Flat(4, 3, 100, 100, 100);
    QImage glow = Flat(2, 2, 0, 0, 0);
    reinterpret_cast<TRGB*>(glow.scanLine(0))[0] = {28, 255, 0};
    BlendOutline(target, glow, QRect(1, 1, 2, 2), 0x0000FF); // red
    // Blue: round(0 * 28 / 255) + round((1 - 28 / 255) * 100) = 89; green takes all of the colour's 0;
    // red, glow 0, keeps 100.
    EXPECT_EQ(At(target, 1, 1), (TRGB{89, 0, 100}));
    EXPECT_EQ(At(target, 2, 1), (TRGB{100, 100, 100}));
    EXPECT_EQ(At(target, 0, 0), (TRGB{100, 100, 100}));
}

TEST(Text, OutlinedTextStaysInsideItsRectangle) {
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        QImage target = Flat(220, 220, 255, 255, 255);
        const QRect rect = orientation % 2 ? QRect(30, 20, 60, 180) : QRect(20, 30, 180, 60);
        TFont font{TestFont(), clBlue};
        DrawTextWithOutline(target, QStringLiteral("Wave"), font, 3, 0x00FF00, rect, orientation, DT_CENTER);
        const QRect ink = InkBox(target);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(rect.contains(ink));
        EXPECT_EQ(ink.height() > ink.width(), orientation % 2 == 1);
    }
}

} // namespace
