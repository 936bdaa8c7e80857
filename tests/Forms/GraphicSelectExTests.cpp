/*
 * Tests the picture chooser and the routines that recognise, read, scale and frame its gallery
 * pictures. Gallery files are built in memory, in some tests cut or damaged, written to a
 * temporary folder and read back from there. The mouse tests pass points straight to the chooser's
 * handlers, using its layout of 50-pixel cells in five columns, with a column of tabs to the right
 * of them when galleries are shown.
 */
#include "GraphicSelectEx.h"

#include "GalleryTestSupport.h"

#include "ScreenshotSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GraphicSelectExTest : public testing::Test {
protected:
    // Returns the full path. The file is closed when the local QFile is destroyed, so the bytes
    // are on disk before the caller reads them.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(FDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Belongs to one test, as gtest makes a new fixture object for each, and is removed together
    // with its files.
    QTemporaryDir FDir;
};

TEST_F(GraphicSelectExTest, TheSignatureDecides) {
    // The decision rests on six bytes: the length 5 and the letters JPGCT. The rest of the header
    // may be missing, and the right letters after a length of 6 are refused.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Gallery;
    } cases[] = {
        {"signature only, other extension", QByteArrayLiteral("\x05JPGCT"), true},
        {"whole header", GalleryHeader(0, "x"), true},
        {"length byte 6 and one more character", QByteArrayLiteral("\x06JPGCTX") + QByteArray(300, '\0'), false},
        {"too short", QByteArrayLiteral("\x05JPG"), false},
        {"empty", QByteArray(), false},
        {"other letters", QByteArrayLiteral("\x05jpgct") + QByteArray(300, '\0'), false},
    };
    int n = 0;
    for (const TCase& c : cases)
        EXPECT_EQ(IsGalleryFile(Write(QStringLiteral("f%1.bin").arg(n++), c.Bytes)), c.Gallery) << c.Name;
    EXPECT_FALSE(IsGalleryFile(FDir.filePath(QStringLiteral("missing.jpgc"))));
}

TEST_F(GraphicSelectExTest, AFiveByFiveGridReadsTwentyFiveOfThirtyPictures) {
    QList<QByteArray> pictures;
    for (int i = 0; i < 30; ++i)
        pictures.append(GalleryJpeg(20, 20, QColor::fromHsv(i * 12, 255, 255)));
    QByteArray bytes = GalleryFile("Thirty", pictures);
    // The last five blocks are damaged beyond reading: they must never be read.
    const qsizetype tail = qsizetype(pictures[25].size() + 4) * 5;
    bytes.chop(tail);
    bytes += GalleryLe32(0x7FFFFFFF);
    const QString file = Write(QStringLiteral("thirty.jpgc"), bytes);

    // Count is the number given in the header, while Pictures holds no more than the limit passed
    // here, so the two differ for a large gallery.
    const TGalleryContents contents = ReadGalleryFile(file, 25);
    EXPECT_TRUE(contents.Valid);
    EXPECT_EQ(contents.Count, 30);
    EXPECT_EQ(contents.Name, QStringLiteral("Thirty"));
    EXPECT_EQ(contents.Pictures.size(), 25);

    TGraphicSelectEx chooser;
    chooser.SetGaleries({file});
    EXPECT_EQ(chooser.Tiles().size(), 25);
    // Five cells of 50 pixels and 2 more give 252 in both directions; without the tabs nothing is
    // added to the width.
    EXPECT_EQ(chooser.Buffer().size(), QSize(50 * 5 + 2, 50 * 5 + 2));
}

TEST_F(GraphicSelectExTest, AWidePictureFitsItsTileKeepingProportions) {
    // The longer side decides: 100 x 50 is scaled by 48 / 100 to 48 x 24, and the upright picture
    // the other way round.
    EXPECT_EQ(GalleryFitSize(100, 50, 48, 48), QSize(48, 24));
    EXPECT_EQ(GalleryFitSize(50, 100, 48, 48), QSize(24, 48));
    const QString file = Write(QStringLiteral("wide.jpgc"), GalleryFile("Wide", {GalleryJpeg(100, 50, Qt::blue)}));
    TGraphicSelectEx chooser;
    chooser.SetColor(clWhite);
    chooser.SetGaleries({file});
    ASSERT_EQ(chooser.Tiles().size(), 1);
    const QImage& tile = chooser.Tiles()[0];
    EXPECT_EQ(tile.size(), QSize(48, 48));
    // JPEG does not keep colours exactly, so blue is judged by limits and not by equality.
    auto blue = [&](int x, int y) {
        const QColor c = tile.pixelColor(x, y);
        return c.blue() > 200 && c.red() < 60 && c.green() < 60;
    };
    // The picture is 24 rows high and centred in 48, so it covers the rows 12 to 35. Rows 11 and
    // 36 are the first ones of the background on either side.
    EXPECT_TRUE(blue(0, 12));
    EXPECT_TRUE(blue(47, 35));
    EXPECT_FALSE(blue(0, 11));
    EXPECT_FALSE(blue(47, 36));
    EXPECT_EQ(tile.pixelColor(20, 5), QColor(Qt::white));

    // Changing the setting must rebuild the tiles by itself, as the galleries are not set again.
    chooser.SetRealSizes(false);
    ASSERT_EQ(chooser.Tiles().size(), 1);
    EXPECT_GT(chooser.Tiles()[0].pixelColor(0, 0).blue(), 200); // stretched over the whole tile
}

TEST_F(GraphicSelectExTest, DamagedGalleriesStayInBounds) {
    const QByteArray whole = GalleryFile("Cut", {GalleryJpeg(30, 30, Qt::red), GalleryJpeg(30, 30, Qt::green)});
    // The header takes 6 + 1 + 1 + 256 = 264 bytes, so a cut at 266 leaves two of the four bytes
    // of the icon's length. A picture whose bytes run out gives no tile and ends the reading; one
    // that is complete but cannot be decoded still gets its tile.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Tiles;
    } cases[] = {
        {"ends inside the header", whole.left(100), 0},
        {"ends inside the icon's length", whole.left(266), 0},
        {"ends inside the second picture", whole.left(whole.size() - 10), 1},
        {"an over-long first block", GalleryHeader(2, "Long") + GalleryLe32(10) + QByteArray(10, 'x') + GalleryLe32(1 << 30), 0},
        {"a negative block", GalleryHeader(1, "Neg") + GalleryLe32(-5), 0},
        {"a damaged picture", GalleryHeader(1, "Bad") + GalleryLe32(4) + QByteArray(4, 'x') + GalleryLe32(6) + QByteArrayLiteral("\xFF\xD8\xFF\x00\x00\x00"), 1},
    };
    int n = 0;
    for (const TCase& c : cases) {
        TGraphicSelectEx chooser;
        chooser.SetGaleries({Write(QStringLiteral("d%1.jpgc").arg(n++), c.Bytes)});
        EXPECT_EQ(chooser.Tiles().size(), c.Tiles) << c.Name;
    }
}

TEST_F(GraphicSelectExTest, SevenGalleriesScrollFiveTabsAtATime) {
    QStringList files;
    for (int i = 1; i <= 7; ++i)
        files.append(Write(QStringLiteral("g%1.jpgc").arg(i),
                           GalleryFile(QByteArray("G") + QByteArray::number(i), {GalleryJpeg(40, 30, QColor::fromHsv(i * 40, 255, 200))})));
    TGraphicSelectEx chooser;
    chooser.SetShowGaleries(true);
    chooser.SetGaleries(files);
    // The tabs add one more column of 50 pixels: 252 + 50 = 302.
    EXPECT_EQ(chooser.Buffer().width(), 50 * 5 + 2 + 50);
    EXPECT_EQ(chooser.GalleryEntry(), 1);
    const int tabX = 50 * 5 + 2 + 10;
    // y = 210 lies in the fifth row, which is entry 5 while the offset is 0. Choosing the last
    // visible tab moves the tabs on by one, so they now show the entries 2 to 6.
    chooser.MouseDownAt(QPoint(tabX, 4 * 50 + 10), Qt::LeftButton); // tab 5
    EXPECT_EQ(chooser.GalleryEntry(), 5);
    EXPECT_EQ(chooser.TabOffset(), 1);
    chooser.MouseDownAt(QPoint(tabX, 10), Qt::LeftButton); // tab 1, showing entry 2
    EXPECT_EQ(chooser.GalleryEntry(), 2);
    EXPECT_EQ(chooser.TabOffset(), 0);
    // y = 260 would be a sixth row, but five tabs are shown, so the click changes nothing although
    // there are seven galleries.
    chooser.MouseDownAt(QPoint(tabX, 5 * 50 + 10), Qt::LeftButton); // below the tabs
    EXPECT_EQ(chooser.GalleryEntry(), 2);
}

TEST_F(GraphicSelectExTest, AClickHandsThePictureOverAndHides) {
    const QString file = Write(QStringLiteral("pick.jpgc"),
                               GalleryFile("Pick", {GalleryJpeg(48, 48, Qt::red), GalleryJpeg(48, 48, Qt::green)}));
    TGraphicSelectEx chooser;
    chooser.SetGaleries({file});
    int calls = 0;
    QImage chosen;
    chooser.OnImageSelect = [&](TGraphicSelectEx* sender, const QImage& bitmap) {
        EXPECT_EQ(sender, &chooser);
        chosen = bitmap;
        ++calls;
    };
    chooser.RequestPicture(10, 10);
    chooser.MouseMoveAt(QPoint(60, 10));
    // The right button hands nothing over and leaves no window visible. The later clicks still
    // arrive, because the handler is called directly.
    chooser.MouseDownAt(QPoint(60, 10), Qt::RightButton);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(chooser.Window()->isVisible());
    chooser.MouseDownAt(QPoint(120, 10), Qt::LeftButton); // an empty cell
    EXPECT_EQ(calls, 0);
    // x = 60 lies in the second cell (50 to 99), so the green picture must come, not the red one.
    chooser.MouseDownAt(QPoint(60, 10), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(chosen.pixelColor(24, 24).green(), 200);
}

TEST(GalleryRoutinesTest, AveragingResizeAndGlowFrame) {
    QImage source(4, 2, QImage::Format_BGR888);
    source.fill(Qt::black);
    source.setPixelColor(0, 0, QColor(255, 255, 255));
    source.setPixelColor(1, 0, QColor(255, 255, 255));
    // Each new pixel is the mean of a 2 x 2 block. The left block has two white and two black
    // pixels, the right one is all black.
    const QImage half = GalleryResize(source, 2, 1);
    ASSERT_EQ(half.size(), QSize(2, 1));
    EXPECT_EQ(half.pixelColor(0, 0), QColor(128, 128, 128)); // 510 / 4 = 127.5, to even
    EXPECT_EQ(half.pixelColor(1, 0), QColor(0, 0, 0));
    const QImage twice = GalleryResize(source, 8, 4);
    EXPECT_EQ(twice.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(twice.pixelColor(7, 3), QColor(0, 0, 0));

    QImage tile(20, 20, QImage::Format_BGR888);
    tile.fill(Qt::black);
    // The colour has red in its lowest byte, unlike QRgb, where 0xFF would be blue. The strength
    // falls by one for each pixel inwards and is used up before the middle at 10.
    DrawGlowFrame(tile, 7, 0x000000FF); // red
    EXPECT_EQ(tile.pixelColor(0, 10).red(), 255);        // t = 7 at the left edge
    EXPECT_EQ(tile.pixelColor(10, 10), QColor(0, 0, 0)); // the middle is untouched
    EXPECT_EQ(tile.pixelColor(3, 10).red(), 146);        // t = 4: round(4 * 255 / 7)
}

TEST_F(GraphicSelectExTest, ScreenshotOfTheChooser) {
    QStringList files;
    for (int g = 1; g <= 3; ++g) {
        QList<QByteArray> pictures;
        for (int i = 0; i < 18; ++i)
            pictures.append(GalleryJpeg(60 + (i % 3) * 20, 40 + (i % 4) * 15, QColor::fromHsv((i * 20 + g * 50) % 360, 180, 230)));
        files.append(Write(QStringLiteral("s%1.jpgc").arg(g),
                           GalleryFile(QByteArray("Set ") + QByteArray::number(g), pictures, qRgb(g * 70, 120, 200))));
    }
    // The tab's colour is checked further down, which makes sense only if the icon can be decoded
    // at all.
    ASSERT_FALSE(QImage::fromData(GalleryIconFile(qRgb(1, 2, 3)), "ICO").isNull());
    TGraphicSelectEx chooser;
    chooser.SetShowGaleries(true);
    chooser.SetGaleries(files);
    // The first tab's icon at (10, 5) of its tile.
    EXPECT_EQ(chooser.Buffer().pixelColor(50 * 5 + 2 + 12, 2 + 7), QColor(70, 120, 200));
    // The first point is over the second cell of the second row, the next one over the second tab,
    // so the picture is saved after the mouse has moved from the grid to the tabs.
    chooser.MouseMoveAt(QPoint(60, 60));
    chooser.MouseMoveAt(QPoint(50 * 5 + 10, 60));
    SaveScreenshot(chooser.Buffer(), QStringLiteral("PictureChooser"));
}

} // namespace
