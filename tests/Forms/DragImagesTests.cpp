/*
 * Tests the pictures shown under the pointer while items are dragged. Solid colour bitmaps go into
 * an image list, the drag image is made from it, from a list view or from a single picture, and
 * the result is judged by its size and a few pixels. Expected sizes are written as sums of the
 * picture size and its margins, or measured with the application font, so the captions hold for
 * whatever font is in use.
 */
#include "UnitBitmapImageList.h"
#include "uDBListView.h"
#include "uDragImages.h"
#include "uListViewDrawing.h"

#include "ScreenshotSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// BGR888 has no alpha channel, so these pictures are opaque throughout.
QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

TFont PlainFont() { return TFont{QApplication::font(), clWindowText}; }

// The widths fit max(50, picture + 10) + 10: a picture 20 or 40 wide gives 60, one 120 wide gives
// 140.
TEST(DragImagesTest, OneItemWithoutCaptionGivesThePlateOnlyAndNoBadge) {
    struct TCase {
        QSize Picture;
        int Width;
    } cases[] = {{{20, 20}, 50 + 10}, {{120, 90}, 120 + 10 + 10}, {{40, 30}, 50 + 10}};
    for (const TCase& c : cases) {
        TBitmapImageList pictures;
        pictures.AddBitmap(Solid(c.Picture.width(), c.Picture.height(), Qt::red), true);
        QImage image;
        CreateDragImageFromList(nullptr, image, pictures, clBlue, clWhite, clRed, PlainFont(), QString());
        EXPECT_EQ(image.width(), c.Width) << c.Picture.width();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        // The picture, with its shadow frame, at (10, 10); no badge over the corner.
        EXPECT_EQ(QColor(image.pixel(12, 12)).rgb(), QColor(Qt::red).rgb());
    }
}

TEST(DragImagesTest, TwelveItemsStackSevenPicturesUnderTheCount) {
    QStandardItemModel model;
    TBitmapImageList pictures;
    // The hues are 30 degrees apart, so the twelve pictures all differ and a single pixel tells
    // which one is on top. LVImageIndexRole links each row to its picture.
    for (int i = 0; i < 12; ++i) {
        auto* item = new QStandardItem(QString::number(i));
        item->setData(i, LVImageIndexRole);
        model.appendRow(item);
        pictures.AddBitmap(Solid(60, 40, QColor::fromHsv(i * 30, 200, 200)), true);
    }
    TDBListView view;
    view.setModel(&model);
    view.resize(900, 600);
    view.SetCellSize(QSize(100, 100));
    SetListViewSelectionOptions(view, true, Qt::LeftButton);
    view.selectAll();
    // NoUpdate moves the focus to item 9 and leaves all twelve selected; the count and the stack
    // both depend on that.
    view.selectionModel()->setCurrentIndex(model.index(9, 0), QItemSelectionModel::NoUpdate);

    QImage image;
    int hotX = 0, hotY = 0;
    // The seven offsets are 7 apart: 10, 17, 24, 31, 38, 45 and 52.
    CreateListViewDragImage(view, image, pictures, QStringLiteral("12 pictures"), QPoint(30, 30), hotX, hotY);
    // Seven pictures at offsets 10..52: the plate is 60 + 52 + 10 wide.
    EXPECT_EQ(image.width(), 60 + 52 + 10);
    // The focused picture lies on top at (52, 52).
    EXPECT_EQ(QColor(image.pixel(52 + 30, 52 + 20)).rgb(), QColor::fromHsv(9 * 30, 200, 200).rgb());
    EXPECT_GE(hotX, 1);
    EXPECT_LE(hotX, 60 + 52 + 10);
    EXPECT_GE(hotY, 1);
    SaveScreenshot(image, QStringLiteral("DragImageTwelveItems"));

    // The badge shows the whole selection's count.
    QImage badge = image.copy(), one = image.copy();
    // Drawing 12 over the finished image must change nothing, which shows that this badge is
    // already there at the same place. Drawing 1 must change it, so the comparison does notice a
    // different number.
    DrawSelectionCount(badge, 12, PlainFont(), 8);
    DrawSelectionCount(one, 1, PlainFont(), 8);
    EXPECT_EQ(badge, image);
    EXPECT_NE(one, image);
}

TEST(DragImagesTest, ALongCaptionGrowsThePlateInHeightOnly) {
    TBitmapImageList pictures;
    pictures.AddBitmap(Solid(60, 40, Qt::darkGreen), true);
    QImage shortImage, longImage;
    CreateDragImageFromList(nullptr, shortImage, pictures, clBlue, clWhite, clRed, PlainFont(), QStringLiteral("a"));
    CreateDragImageFromList(nullptr, longImage, pictures, clBlue, clWhite, clRed, PlainFont(),
                            QStringLiteral("a rather long caption that wraps over several lines of the plate"));
    // The same picture without a caption gives the plate's own width to measure the other two
    // against.
    QImage plain;
    CreateDragImageFromList(nullptr, plain, pictures, clBlue, clWhite, clRed, PlainFont(), QString());
    // Wrapped inside the plate: at most the caption's right edge (the plate's) + 3.
    EXPECT_EQ(shortImage.width(), plain.width());
    EXPECT_LE(longImage.width(), plain.width() + 3);
    // More than one line height taller than the one-letter caption, so the long text really did
    // wrap.
    EXPECT_GT(longImage.height(), shortImage.height() + QFontMetrics(QApplication::font()).height());
    SaveScreenshot(longImage, QStringLiteral("DragImageOneItem"));
}

TEST(DragImagesTest, ASingleItemStackStillShowsTheBadge) {
    TBitmapImageList pictures;
    pictures.AddBitmap(Solid(80, 60, Qt::blue), true);
    QImage stacked;
    CreateMultiselectDragImage(nullptr, stacked, pictures, PlainFont(), 96, 96);
    EXPECT_EQ(stacked.size(), QSize(96, 96));
    QImage bare(96, 96, QImage::Format_ARGB32);
    bare.fill(Qt::transparent);
    // The bare image is fully clear, so a difference at (8, 8) means something was painted in that
    // corner, even for one item.
    EXPECT_NE(stacked.pixel(8, 8), bare.pixel(8, 8));
    // The picture shrinks to fit 96 - 9 across.
    EXPECT_EQ(qAlpha(stacked.pixel(90, 40)), 0);
}

TEST(DragImagesTest, OnePictureIsCaptionedWithTheFileName) {
    QImage image, plain;
    CreateDragImage(Solid(30, 30, Qt::red), image, PlainFont(), QStringLiteral("/photos/2024/beach.jpg"));
    TBitmapImageList pictures;
    pictures.AddBitmap(Solid(30, 30, Qt::red), true);
    CreateDragImageFromList(nullptr, plain, pictures, clBlue, clWhite, clRed, PlainFont(), QString());
    // One word wider than the plate is not broken: the picture grows to hold it.
    const int nameWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("beach.jpg"));
    // Only the last part of the path counts, with 3 pixels on either side. The plate for a picture
    // 30 wide is 60 wide, so a name of 70 pixels gives 76 and one of 40 leaves it at 60.
    EXPECT_EQ(image.width(), std::max(plain.width(), 3 + nameWidth + 3));
    EXPECT_GT(image.height(), plain.height());
}

} // namespace
