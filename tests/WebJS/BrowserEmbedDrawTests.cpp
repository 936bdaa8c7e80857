// The map popup's picture and the rules of what the map page may load.
#include "uBrowserEmbedDraw.h"
#include "uWebNullContainer.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The format matters as much as the colour: DrawMapThumbnail shrinks a 24-bit picture but leaves a
// 32-bit one at its size.
QImage Solid(int width, int height, QImage::Format format, QColor color) {
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

bool IsWhite(const QImage& image, int x, int y) {
    return image.pixelColor(x, y) == QColor(Qt::white);
}

TEST(BrowserEmbedDraw, NothingIsDrawnWithoutAPicture) {
    EXPECT_TRUE(DrawMapThumbnail(TMapThumbnail{}, 204, 204).isNull());
    // A box without width gives a null image as well, even when there is a picture to draw.
    EXPECT_TRUE(DrawMapThumbnail({Solid(10, 10, QImage::Format_BGR888, Qt::red), false}, 0, 204).isNull());
}

TEST(BrowserEmbedDraw, AnIconIsCentredAsItIs) {
    const QImage drawn = DrawMapThumbnail({Solid(32, 32, QImage::Format_ARGB32, Qt::blue), true}, 204, 204);
    ASSERT_EQ(drawn.size(), QSize(204, 204));
    // The source has an alpha channel, the result has none. The area around the icon must
    // therefore be painted, and it is white.
    EXPECT_EQ(drawn.format(), QImage::Format_BGR888);
    // 102 - 16 = 86 .. 117
    EXPECT_EQ(drawn.pixelColor(86, 86), QColor(Qt::blue));
    EXPECT_EQ(drawn.pixelColor(117, 117), QColor(Qt::blue));
    EXPECT_TRUE(IsWhite(drawn, 85, 102));
    EXPECT_TRUE(IsWhite(drawn, 118, 102));
    EXPECT_TRUE(IsWhite(drawn, 0, 0));
}

TEST(BrowserEmbedDraw, APictureIsShrunkIntoTheBoxWithItsShadow) {
    // The longer side decides: 400 becomes 200, so 200 becomes 100. The box is 204 wide, which
    // leaves four pixels beside the picture for the frame.
    const QImage drawn = DrawMapThumbnail({Solid(400, 200, QImage::Format_BGR888, Qt::red), false}, 204, 204);
    ASSERT_EQ(drawn.size(), QSize(204, 204));
    // Shrunk to 200 x 100, framed to 204 x 104 and centred at y = 50.
    EXPECT_EQ(drawn.pixelColor(102, 102), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(2, 60), QColor(Qt::red));
    EXPECT_TRUE(IsWhite(drawn, 102, 20)) << "above the picture";
    EXPECT_TRUE(IsWhite(drawn, 102, 185)) << "below the picture";
    // The last column belongs to the frame and not to the picture: it is neither white nor the
    // picture's red. Row 120 lies within the framed rows 50 to 153.
    EXPECT_FALSE(IsWhite(drawn, 203, 120)) << "the shadow right of it";
    EXPECT_NE(drawn.pixelColor(203, 120), QColor(Qt::red));
}

TEST(BrowserEmbedDraw, A32BitPictureIsNotShrunk) {
    // The picture is wider than the box, so 48 columns are cut off on each side (150 - 102).
    const QImage drawn =
        DrawMapThumbnail({Solid(300, 60, QImage::Format_ARGB32, Qt::green), false}, 204, 204);
    ASSERT_EQ(drawn.size(), QSize(204, 204));
    // Centred at x = 102 - 150: it covers the whole width, 60 rows from 72.
    EXPECT_EQ(drawn.pixelColor(0, 72), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(203, 131), QColor(Qt::green));
    EXPECT_TRUE(IsWhite(drawn, 102, 71));
    EXPECT_TRUE(IsWhite(drawn, 102, 132));
}

TEST(MapRequests, OnlyOurResourcesAndTheServicesHostsLoad) {
    // Keeps the host of each address in the order given, without scheme, port or path. Text that
    // is no address is left out instead of giving an empty host.
    const QStringList hosts = MapHostTemplates(
        {QStringLiteral("https://{s}.tile.example.org/{z}/{x}/{y}.png"),
         QStringLiteral("https://geo.example.org/search"),
         QStringLiteral("http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png"), QStringLiteral("not an address")});
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("{s}.tile.example.org"), QStringLiteral("geo.example.org"),
                                  QStringLiteral("127.0.0.1")}));
    struct TCase {
        const char* Url;
        bool Allowed;
    };
    const TCase cases[] = {
        {"qrc:/map/geolocation.html", true},
        {"qrc:///qtwebchannel/qwebchannel.js", true},
        {"lumoria-thumb:3?w=204&h=204&n=1", true},
        {"about:blank", true},
        {"https://a.tile.example.org/1/0/0.png", true},
        {"https://A.TILE.example.org/1/0/0.png", true},
        {"https://a.b.tile.example.org/1/0/0.png", false},
        {"https://tile.example.org.evil.test/1/0/0.png", false},
        {"http://a.tile.example.org/1/0/0.png", false},
        {"https://geo.example.org/search?q=x", true},
        {"https://evil.test/x.js", false},
        {"http://127.0.0.1:8080/search", true},
        {"http://127.0.0.1:9999/other", true},
        {"http://localhost/x", false},
        {"file:///etc/passwd", false},
        {"ftp://geo.example.org/x", false},
        {"javascript:alert(1)", false},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(MapRequestAllowed(QUrl(QString::fromUtf8(test.Url)), hosts), test.Allowed) << test.Url;
}

} // namespace
