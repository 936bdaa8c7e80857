/*
 * Checks how a list view's items are painted, hit-tested and selected, by running the drawing
 * helpers on offscreen images and on a real view. Most expectations sit in tables whose rows
 * become one case each; the painting tests compare against a second, plainer composition of the
 * same picture or against single pixels. TListFixture supplies a laid-out view, and a test then
 * adds pictures in row order before it draws. Some cases are drawn twice on purpose, because the
 * drawing code may keep composed pictures between calls. The program's icons and the collection of
 * processed files are shared by the whole process, so a test that changes the latter has to undo
 * it.
 */
#include "UnitBitmapImageList.h"
#include "uBitmapUtils.h"
#include "uDBClasses.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uListViewDrawing.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uProcessedFiles.h"
#include "uThemesUtils.h"

#include "ScreenshotSupport.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace {

// Loads the shared icons on the first call and does nothing afterwards, so a test may call it
// without knowing which tests ran before it in the process.
void LoadProgramIcons() {
    static bool loaded = false;
    if (!loaded)
        Icons().LoadIcons();
    loaded = true;
}

// The format is 24-bit, so a thumbnail made from it gets the shadow that ComposedThumbnail gives
// to pictures that are not ARGB32.
QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

// A list of `count` items over pictures 0..count-1 of its image list.
struct TListFixture {
    // Pictures stays empty here: item i only carries the index i, so a test has to add its bitmaps
    // in row order before drawing.
    explicit TListFixture(int count, QSize cell = QSize(220, 200)) {
        LoadProgramIcons();
        for (int i = 0; i < count; ++i) {
            auto* item = new QStandardItem(QStringLiteral("Item %1").arg(i));
            item->setData(i, LVImageIndexRole);
            Model.appendRow(item);
        }
        View.setModel(&Model);
        // With the default cell this gives 700 x 410, enough for three columns and two rows, so
        // six items fit without scrolling.
        View.resize(cell.width() * 3 + 40, cell.height() * 2 + 10);
        View.SetCellSize(cell);
        SetListViewSelectionOptions(View, true, Qt::LeftButton);
        // The layout runs last, once model, size and cell size are set, because visualRect()
        // answers from it.
        View.doItemsLayout();
    }
    QModelIndex Item(int row) { return Model.index(row, 0); }
    bool Selected(int row) { return View.selectionModel()->isSelected(Item(row)); }

    // The model is declared before the view, so it is destroyed after the view that shows it.
    QStandardItemModel Model;
    TDBListView View;
    TBitmapImageList Pictures;
};

// A record that exists, is included and has no marks of its own; a test then changes just the
// fields its case is about. An id of 0 stands for an item that is not in the collection yet.
std::unique_ptr<TMediaItem> Item(qint32 id, qint32 rating = 0) {
    auto item = std::make_unique<TMediaItem>();
    item->ID = id;
    item->Rating = rating;
    item->Exists = 1;
    item->Include = true;
    return item;
}

// The largest channel difference of two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

QImage Canvas(QSize size) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    return canvas;
}

TEST(ListViewDrawingTest, PicturesStandOnTheBottomEdgeOfTheirRectangle) {
    // A picture is shrunk to fit but not enlarged. The height limit is four pixels more than the
    // rectangle's 150, so 300 x 600 becomes 77 x 154, while 4000 x 3000 is held by the width of
    // 200 and becomes 200 x 150.
    struct TCase {
        QSize Picture;
        QSize Drawn;
    } cases[] = {{{4000, 3000}, {200, 150}}, {{100, 50}, {100, 50}}, {{300, 600}, {77, 154}}};
    for (const TCase& c : cases) {
        TListFixture list(1);
        list.Pictures.AddBitmap(Solid(c.Picture.width(), c.Picture.height(), Qt::red), true);
        const QRect rect(10, 20, 200, 150);
        QImage canvas = Canvas(QSize(300, 300));
        // No case expects -1, so a call that leaves the value unset fails. The expected tops are
        // 20, 120 and 16, the last one above the rectangle's own top of 20.
        int imageTop = -1;
        {
            QPainter painter(&canvas);
            DrawListViewItemThumbnail(list.View, painter, list.Item(0), rect, list.Pictures, imageTop, false,
                                      nullptr, false, QString(), 0);
        }
        EXPECT_EQ(imageTop, rect.y() + rect.height() - c.Drawn.height()) << c.Picture.width();
        // The picture is centred across the rectangle with whole-number halves: for a drawn width
        // of 77 the left edge is 10 + 100 - 38 = 72.
        const int left = rect.left() + 100 - c.Drawn.width() / 2;
        // Red from the picture's top-left (inside its one-pixel frame) down to the rectangle's bottom.
        EXPECT_EQ(QColor(canvas.pixel(left + 2, imageTop + 2)), QColor(Qt::red)) << c.Picture.width();
        EXPECT_EQ(QColor(canvas.pixel(left + c.Drawn.width() - 1, rect.y() + rect.height() - 1)),
                  QColor(Qt::red));
        // One row above the picture nothing may be painted, which catches a picture drawn too tall
        // or too high.
        EXPECT_EQ(QColor(canvas.pixel(left + c.Drawn.width() / 2, imageTop - 1)), QColor(Qt::white));
    }
}

// A picture with something in every pixel, so a box or text that took a wrong pixel shows.
QImage Noisy(int width, int height, QImage::Format format, bool translucent) {
    QImage image(width, height, format);
    // The seed is fixed, so equal arguments give the same picture on each call and the comparisons
    // are repeatable.
    quint32 state = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The multiplication is meant to wrap at 32 bits, which is defined for an unsigned
            // type. The top bits are used below: a shift by 29 adds 0 to 7, by 27 adds 0 to 31, by
            // 24 gives an alpha of 0 to 255.
            state = state * 1664525u + 1013904223u;
            const int alpha = translucent ? int(state >> 24) : 255;
            image.setPixelColor(x, y,
                                QColor((x * 7 + int(state >> 29)) % 256, (y * 11) % 256,
                                       (x * y + int(state >> 27)) % 256, alpha));
        }
    return image;
}

// The thumbnail as it is composed step by step: shadowed when 24-bit, the caption box and the caption
// drawn into the picture, the picture drawn premultiplied at its place.
QImage ComposedThumbnail(TDBListView& view, const QImage& source, const QRect& rect, const QString& caption,
                         qreal opacity) {
    int w = source.width(), h = source.height();
    // Only w and h change, and they serve just to place the picture and its caption; the pixels
    // are not resized. The composition therefore holds only for sources that already fit into the
    // rectangle, as the ones in the table below do.
    ProportionalSize(rect.width(), rect.height() + 4, w, h);
    QImage picture = source;
    if (picture.format() != QImage::Format_ARGB32) {
        QImage shadowed;
        DrawShadowToImage(shadowed, picture);
        picture = shadowed;
    } else
        picture = picture.copy();
    if (!caption.isEmpty()) {
        const uint32_t format = DT_WORDBREAK | DT_NOPREFIX;
        // For a 160 x 120 picture this is x 6, y 98, 154 wide. For one of 12 x 9 the y becomes
        // -13, the case in which the text is left out further down.
        const QRect box(6, h - 22, qMax(0, w - 6), 19);
        // Measured with a height of 1000 so that a wrapping caption gets its full height instead
        // of that of the 19-pixel box.
        QRect text =
            QFontMetrics(view.ListFont)
                .boundingRect(QRect(box.x(), box.y(), box.width(), 1000), TextFormatFlags(format), caption);
        // Keeps the measured size but returns to the box's corner. A caption of several lines
        // therefore grows downwards, past the picture's bottom edge, where it is cut off.
        text = QRect(box.x(), box.y(), qMax(0, text.width()), text.height());
        const TListViewPaintInfo& info = view.PaintInfo;
        // The box has to be drawn before the text, because it would otherwise cover the caption.
        DrawRoundRectTransparent(picture, text.adjusted(-3, -3, 3, 3), info.GradientColorBottom,
                                 info.GradientColorTop, info.SelectionColor, 5, 220);
        // In a tiny picture the text would start above it: only the box is drawn.
        if (text.y() >= 0)
            DrawText32Bit(picture, caption, TFont{view.ListFont, Theme().GetListViewFontColor()}, text,
                          format);
    }
    // Must have the same size, format and white ground as the canvas of the test, as the two
    // images are compared whole.
    QImage canvas = Canvas(QSize(220, 200));
    QPainter painter(&canvas);
    painter.setOpacity(opacity);
    painter.drawImage(rect.left() + rect.width() / 2 - w / 2, rect.y() + rect.height() - h,
                      picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return canvas;
}

TEST(ListViewDrawingTest, ThumbnailsWithCaptionsEqualTheirStepByStepComposition) {
    // The first two rows share size and caption length but differ in pixels and in one digit, so a
    // picture kept under too coarse a key would show up as the wrong one.
    struct TCase {
        const char* Name;
        QImage Picture;
        QString Caption;
        int Options;
    } cases[] = {
        {"24-bit, short caption", Noisy(160, 120, QImage::Format_BGR888, false),
         QStringLiteral("IMG_000123.jpg"), 0},
        {"24-bit, another caption of the same size", Noisy(160, 120, QImage::Format_BGR888, false).mirrored(),
         QStringLiteral("IMG_000124.jpg"), 0},
        {"24-bit, no caption", Noisy(160, 120, QImage::Format_BGR888, false), QString(), 0},
        {"24-bit, caption wrapping below the picture", Noisy(150, 100, QImage::Format_BGR888, false),
         QStringLiteral("a long caption of several words that wraps"), 0},
        {"24-bit, caption wider than the picture", Noisy(60, 40, QImage::Format_BGR888, false),
         QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"), 0},
        {"24-bit, tiny picture", Noisy(12, 9, QImage::Format_BGR888, false), QStringLiteral("tiny.png"), 0},
        {"32-bit with alpha", Noisy(140, 110, QImage::Format_ARGB32, true), QStringLiteral("Glass 2.png"), 0},
        {"half transparent", Noisy(160, 120, QImage::Format_BGR888, false), QStringLiteral("IMG_9.jpg"),
         LV_DRAW_HALF_TRANSPARENT},
    };
    // One list for all: what it keeps from one caption to the next must not show in the next.
    TListFixture list(int(std::size(cases)));
    // Added in table order, so that item i finds the picture of case i.
    for (const TCase& c : cases)
        list.Pictures.AddBitmap(c.Picture, true);
    const QRect rect(10, 20, 200, 150);
    // Twice: the second time from what the first one kept, and by a painter that smooths pictures, as
    // a list's does (unscaled pictures look the same either way).
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const TCase& c = cases[i];
            QImage canvas = Canvas(QSize(220, 200));
            {
                QPainter painter(&canvas);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, pass == 1);
                int imageTop = 0;
                DrawListViewItemThumbnail(list.View, painter, list.Item(i), rect, list.Pictures, imageTop,
                                          false, nullptr, false, c.Caption, c.Options);
            }
            // The painter's opacity in the expected picture, about 0.498. The comparison below has
            // no tolerance, so a slightly different value such as 0.5 could already fail it.
            const qreal opacity = (c.Options & LV_DRAW_HALF_TRANSPARENT) ? 127 / 255.0 : 1.0;
            EXPECT_EQ(canvas, ComposedThumbnail(list.View, c.Picture, rect, c.Caption, opacity))
                << c.Name << ", pass " << pass;
        }
}

TEST(ListViewDrawingTest, AttributeIconsAsATable) {
    LoadProgramIcons();
    // An existing but empty directory, so that a file name inside it is certain to be missing. It
    // is declared before the table because a lambda there refers to it.
    QTemporaryDir dir;
    struct TCase {
        const char* Name;
        std::function<void(TMediaItem&)> Setup;
        int Options;
        // Compared as a list, so the order counts as well as the content: the rating at 80 comes
        // before the private mark at 40. The number is the icon's x offset in the row, the flag
        // says whether it is grey.
        QList<TAttributeIcon> Icons;
    } cases[] = {
        {"new item turned by its file",
         [](TMediaItem& i) {
             i.ID = 0;
             // The lower bits choose the turn, 1 for 90 and 3 for 270 degrees. The bit of value 8
             // makes the icon grey on this new item, while the next case sets it on a collection
             // item and expects colour.
             i.Rotation = 8 | 1;
         },
         0,
         {{DB_IC_TH_NEW, 0, false}, {DB_IC_ROTATE_90, 60, true}}},
        {"collection item turned",
         [](TMediaItem& i) { i.Rotation = 8 | 3; },
         0,
         {{DB_IC_ROTATE_270, 60, false}}},
        {"new item that is no picture", [](TMediaItem& i) { i.ID = 0; }, LV_DRAW_NOT_PICTURE, {}},
        {"exif in the collection",
         [](TMediaItem& i) { i.HasExif = true; },
         LV_DRAW_SHOW_EXIF,
         {{DB_IC_EXIF, 0, false}}},
        {"exif of a new item",
         [](TMediaItem& i) {
             // The mark of a new item occupies offset 0, so its exif icon moves to 20.
             i.ID = 0;
             i.HasExif = true;
         },
         LV_DRAW_SHOW_EXIF,
         {{DB_IC_TH_NEW, 0, false}, {DB_IC_EXIF, 20, false}}},
        {"exif not asked for", [](TMediaItem& i) { i.HasExif = true; }, 0, {}},
        {"encrypted, rated 4, private",
         [](TMediaItem& i) {
             i.Encrypted = true;
             i.Rating = 4;
             i.Access = 1;
         },
         0,
         {{DB_IC_KEY, 20, false}, {DB_IC_TRATING_4, 80, false}, {DB_IC_PRIVATE, 40, false}}},
        {"grey rating 2 and grey private",
         [](TMediaItem& i) {
             // Negative multiples of ten stand for the grey form: -20 is a grey rating of 2 and
             // -10 a grey private mark. The empty star has its own code, -1.
             i.Rating = -20;
             i.Access = -10;
         },
         0,
         {{DB_IC_TRATING_2, 80, true}, {DB_IC_PRIVATE, 40, true}}},
        {"empty star", [](TMediaItem& i) { i.Rating = -1; }, 0, {{DB_IC_RATING_STAR, 80, false}}},
        {"unknown codes",
         [](TMediaItem& i) {
             // Values without a meaning give no icon instead of a wrong one. A rotation of 4 has
             // none of the lower two bits set, so it counts as no turn.
             i.Rating = -7;
             i.Access = 2;
             i.Rotation = 4;
         },
         0,
         {}},
        {"missing file on removable media",
         [](TMediaItem& i) {
             i.Exists = 0;
             // The leading "::" decides between the disc icon here and the deletion icon in the
             // next case.
             i.FileName = "::/nowhere/a.jpg";
         },
         0,
         {{DB_IC_CD_IMAGE, 0, false}}},
        {"missing file",
         [&](TMediaItem& i) {
             i.Exists = 0;
             i.FileName = dir.filePath("gone.jpg");
         },
         0,
         {{DB_IC_DELETE_INFO, 0, false}}},
    };
    for (const TCase& c : cases) {
        // The id 5 makes it a collection item unless the case sets it to 0.
        auto item = Item(5);
        c.Setup(*item);
        EXPECT_EQ(AttributeIcons(*item, c.Options), c.Icons) << c.Name;
    }
}

TEST(ListViewDrawingTest, AttributeRowsLayTheirIconsPixelForPixel) {
    LoadProgramIcons();
    struct TCase {
        const char* Name;
        std::function<void(TMediaItem&)> Setup;
        int Options;
    } cases[] = {
        {"one icon", [](TMediaItem& i) { i.Rating = 3; }, 0},
        {"several, grey among them",
         [](TMediaItem& i) {
             i.ID = 0;
             i.Rotation = 8 | 2;
             i.HasExif = true;
         },
         LV_DRAW_SHOW_EXIF},
        {"every place taken",
         [](TMediaItem& i) {
             // Together these fill the offsets 0, 20, 40, 60 and 80, so an icon that shifts or is
             // skipped leaves a visible gap or overlap.
             i.HasExif = true;
             i.Encrypted = true;
             i.Access = 1;
             i.Rotation = 1;
             i.Rating = -30;
         },
         LV_DRAW_SHOW_EXIF},
        // Exif and key of a new item share a place.
        {"overlapping icons",
         [](TMediaItem& i) {
             i.ID = 0;
             i.HasExif = true;
             i.Encrypted = true;
         },
         LV_DRAW_SHOW_EXIF},
    };
    const QImage background =
        Noisy(140, 40, QImage::Format_ARGB32, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const TCase& c : cases) {
        auto item = Item(5);
        c.Setup(*item);
        // The images share pixels until a painter opens on one of them; it then gets its own copy,
        // so the background stays untouched for the next case and pass.
        QImage expected = background;
        {
            QPainter painter(&expected);
            // Draws the icons one by one in list order. The order matters where two share a place,
            // since the later one is blended over the earlier. Which icons belong in the list is
            // checked by the table test before this one.
            for (const TAttributeIcon& icon : AttributeIcons(*item, c.Options)) {
                const QImage image =
                    icon.Gray ? Icons().GrayImageList().Image(icon.Icon) : Icons().GetIconByIndex(icon.Icon);
                painter.drawImage(QRect(13 + icon.X, 11, ATTR_ICON_SIZE, ATTR_ICON_SIZE),
                                  image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            }
        }
        // Twice: the second time from what the first one kept, by a painter that smooths pictures.
        for (int pass = 0; pass < 2; ++pass) {
            QImage drawn = background;
            {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, pass == 1);
                DrawAttributesToDC(painter, 13, 11, *item, c.Options);
            }
            EXPECT_EQ(drawn, expected) << c.Name << ", pass " << pass;
        }
    }
}

// Compares three drawings of the same item: not hovered, hovered with the star allowed, and
// hovered with it switched off.
TEST(ListViewDrawingTest, HoveringAnUnratedCollectionItemDrawsTheEmptyStarOnlyWhileHovered) {
    TListFixture list(1);
    list.Pictures.AddBitmap(Solid(120, 90, Qt::darkGreen), true);
    auto item = Item(12, 0);
    const QRect rect(0, 20, 200, 150);
    auto draw = [&](bool hot, bool ratingStar = true) {
        // An invalid index clears the hot item, so one draw leaves no hover behind for the next.
        list.View.SetHotItem(hot ? list.Item(0) : QModelIndex());
        QImage canvas = Canvas(QSize(220, 200));
        QPainter painter(&canvas);
        int imageTop = 0;
        DrawListViewItemThumbnail(list.View, painter, list.Item(0), rect, list.Pictures, imageTop, true,
                                  item.get(), ratingStar, QString(), 0);
        return canvas;
    };
    const QImage plain = draw(false);
    const QImage hovered = draw(true);
    // The star is only shown: drawing must not write a rating into the record.
    EXPECT_EQ(item->Rating, 0);
    // The star's square: x = right - 100 + 80, y = the picture's top - 16.
    const QRect star(rect.right() + 1 - 100 + 80, rect.bottom() + 1 - 90 - 16, 16, 16);
    // The hover background with the star over it.
    QImage expected = draw(true, false).copy(star);
    {
        QPainter painter(&expected);
        painter.drawImage(
            0, 0,
            Icons().GetIconByIndex(DB_IC_RATING_STAR).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Says that hovering changes this square; the next check says that what appears there is the
    // star.
    EXPECT_NE(plain.copy(star), hovered.copy(star));
    // One step per channel is allowed, as blending in a different order may round differently.
    EXPECT_LE(MaxDifference(hovered.copy(star), expected), 1);
    SaveScreenshot(hovered, QStringLiteral("ListViewHoveredItem"));
}

TEST(ListViewDrawingTest, SelectionRulesAsATable) {
    // Each row is a press followed by a release. AfterDown is checked between the two, because
    // some changes wait for the release so that a drag can still take the whole selection along.
    struct TCase {
        const char* Name;
        QList<int> Before; // selected rows
        int Focused;
        int Row;
        Qt::KeyboardModifiers Keys;
        bool Dragged;
        QList<int> AfterDown, AfterUp;
    } cases[] = {
        {"plain click on an unselected item", {1, 2}, 1, 3, Qt::NoModifier, false, {3}, {3}},
        {"plain click on a selected item keeps the rest until the button is up",
         {1, 2},
         1,
         2,
         Qt::NoModifier,
         false,
         {1, 2},
         {2}},
        {"plain click on a selected item that starts a drag",
         {1, 2},
         1,
         2,
         Qt::NoModifier,
         true,
         {1, 2},
         {1, 2}},
        {"ctrl adds", {1}, 1, 3, Qt::ControlModifier, false, {1, 3}, {1, 3}},
        {"ctrl on a selected item removes it on release",
         {1, 3},
         1,
         3,
         Qt::ControlModifier,
         false,
         {1, 3},
         {1}},
        {"shift selects the range from the focused item",
         {1},
         1,
         4,
         Qt::ShiftModifier,
         false,
         {1, 2, 3, 4},
         {1, 2, 3, 4}},
    };
    for (const TCase& c : cases) {
        TListFixture list(6);
        for (int row : c.Before)
            list.View.selectionModel()->select(list.Item(row), QItemSelectionModel::Select);
        // NoUpdate moves the focus without touching the selection made above. The shift case needs
        // it, as its range starts at the focused row: 1 to 4.
        list.View.selectionModel()->setCurrentIndex(list.Item(c.Focused), QItemSelectionModel::NoUpdate);
        // The press fills in both flags and the release reads them, which is how the release knows
        // whether the item was selected beforehand.
        bool newlySelected = false, wasSelected = false;
        const QPoint point = list.View.visualRect(list.Item(c.Row)).center();
        SelectItemOnMouseDown(list.View, list.Item(c.Row), c.Keys, point, newlySelected, wasSelected);
        // Walks the rows in ascending order, so the result compares directly with the table
        // however the selection model orders its ranges.
        auto selected = [&] {
            QList<int> rows;
            for (int row = 0; row < 6; ++row)
                if (list.Selected(row))
                    rows.append(row);
            return rows;
        };
        EXPECT_EQ(selected(), c.AfterDown) << c.Name;
        EXPECT_EQ(list.View.selectionModel()->currentIndex(), list.Item(c.Row)) << c.Name;
        // The two flags are passed in the opposite order from the press call. Both are bool, so
        // the compiler would not notice if they were exchanged.
        UpdateSelectionOnMouseUp(list.View, c.Dragged, c.Keys, list.Item(c.Row), wasSelected, newlySelected);
        EXPECT_EQ(selected(), c.AfterUp) << c.Name;
    }
}

TEST(ListViewDrawingTest, AMouseDownOutsideTheItemChangesNothing) {
    TListFixture list(3);
    // Starts as true so that a write of false would be noticed: a press outside the item has to
    // return before it touches the flags.
    bool newlySelected = true, wasSelected = false;
    SelectItemOnMouseDown(list.View, list.Item(1), Qt::NoModifier, QPoint(-50, -50), newlySelected,
                          wasSelected);
    EXPECT_FALSE(list.Selected(1));
    EXPECT_TRUE(newlySelected);
}

TEST(ListViewDrawingTest, RectsOverlapByCorners) {
    // The rule is about corners and differs from QRect::intersects(). The cross in the last row
    // shares the area from (10, 10) to (14, 14), yet counts as no overlap because neither
    // rectangle has a corner inside the other.
    struct TCase {
        QRect A, B;
        bool Overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false}, // touching edges: the right edge is outside
        {{0, 0, 100, 100}, {20, 20, 10, 10}, true},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false},
        {{0, 10, 100, 5}, {10, 0, 5, 100}, false}, // a cross: no corner inside
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RectsOverlap(c.A, c.B), c.Overlap) << c.A.x() << "," << c.B.x();
}

TEST(ListViewDrawingTest, RatingHitTestFindsTheSpotAboveThePicture) {
    const QRect image(0, 0, 200, 150);
    // The misses lie one pixel beyond the right, upper and lower edge, and (165, 30) is the first
    // pixel that hits. For the 4000 x 3000 picture the formula would give a top of 150 - 150 - 20
    // = -20, so the spot is held at 0 and y 5 hits.
    struct TCase {
        QPoint Point;
        QSize Picture;
        bool Hit;
    } cases[] = {
        {{170, 40}, {200, 100}, true}, // top = 150 - 100 - 20 = 30, spot 165..186 x 30..47
        {{165, 30}, {200, 100}, true},  {{187, 30}, {200, 100}, false}, {{170, 29}, {200, 100}, false},
        {{170, 48}, {200, 100}, false}, {{170, 5}, {4000, 3000}, true}, // the picture fills the rectangle:
                                                                        // the spot starts at its top
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RatingHitTest(c.Point, image, c.Picture, 200), c.Hit) << c.Point.x() << "," << c.Point.y();
}

TEST(ListViewDrawingTest, ANarrowListStillHasOneColumn) {
    TListFixture list(3);
    // Far narrower than a thumbnail of 150. The column count must not drop to zero here, so the
    // cell shrinks to the list instead.
    list.View.resize(40, 300);
    SetListViewThumbnailSize(list.View, 150);
    EXPECT_GE(list.View.CellSize().width(), 1);
    EXPECT_LE(list.View.CellSize().width(), 40);
    list.View.resize(800, 300);
    SetListViewThumbnailSize(list.View, 150);
    const int columns = 800 / list.View.CellSize().width();
    // Four columns in 800 pixels mean that a cell may be at most 200 wide; at 201 the division
    // would give 3.
    EXPECT_GE(columns, 4);
    EXPECT_EQ(list.View.Selection.RoundRectRadius, 10);
}

TEST(ListViewDrawingTest, ItemSelectionColours) {
    TLVDataObject data;
    EXPECT_EQ(GetItemSelectionColor(&data), LV_DATA_OBJECT_COLOR);
    data.Include = true;
    EXPECT_EQ(GetItemSelectionColor(&data), clHighlight);
    // Each channel is averaged and rounded down: (255 + 0) / 2 = 127, which is 0x7F.
    EXPECT_EQ(MixColors(0x00FF0000, 0x00000000), 0x007F0000u);
}

TEST(ListViewDrawingTest, AListOfEveryMarkWithHoverAndSelection) {
    TListFixture list(6);
    const QColor colours[] = {Qt::red, Qt::darkCyan, Qt::blue, Qt::darkYellow, Qt::magenta, Qt::gray};
    // The widths fall from 160 to 110 and the heights alternate between 120 and 90, so each
    // picture has a size of its own and an item drawn with its neighbour's picture is noticed.
    for (int i = 0; i < 6; ++i)
        list.Pictures.AddBitmap(Solid(160 - i * 10, 120 - (i % 2) * 30, colours[i]), true);
    std::vector<std::unique_ptr<TMediaItem>> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(Item(i == 0 ? 0 : i, 0));
    items[0]->Rotation = 8 | 1;
    items[1]->Rating = 5;
    items[1]->Access = 1;
    items[2]->Encrypted = true;
    items[2]->Rating = -30;
    items[3]->HasExif = true;
    items[3]->Rotation = 2;
    items[4]->Exists = -1;
    items[4]->FileName = QStringLiteral("::disc/photo.jpg");
    // Nothing but Exists and Include is set on this item, so the mark that the loop below demands
    // of each row has to come from them.
    items[5]->Exists = -1;
    items[5]->Include = false;
    // Has to be registered before the grab for the reloading mark to show, and under the same path
    // as the item's file name.
    ProcessedFilesCollection().AddFile(QStringLiteral("/in/work.jpg"));
    items[1]->FileName = QStringLiteral("/in/work.jpg");
    // Where each item was painted, as its paint laid it out.
    struct TPainted {
        TItemRects Rects;
        int ImageTop = -1;
    };
    std::map<int, TPainted> painted;
    // The callback holds references to the list, the records and the map, so it may run only while
    // these live. It notes the rectangles it used, which lets the checks look where the item
    // really was painted.
    list.View.SetItemPaint(
        [&](QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            TItemRects rects;
            ComputeItemRects(list.View, index, painter.fontMetrics().height(), rects, false);
            int imageTop = 0;
            DrawListViewItemThumbnail(list.View, painter, index, rects.Image, list.Pictures, imageTop, true,
                                      items[size_t(index.row())].get(), true, index.data().toString(),
                                      LV_DRAW_SHOW_EXIF);
            SetItemFontColor(painter, option.state & QStyle::State_Selected, true);
            painter.drawText(rects.Text, Qt::AlignCenter, index.data().toString());
            painted[index.row()] = {rects, imageTop};
        });
    list.View.selectionModel()->select(list.Item(1), QItemSelectionModel::Select);
    list.View.selectionModel()->select(list.Item(5), QItemSelectionModel::Select);
    // The hovered row is a rated one. On an unrated row hovering adds the empty star, a mark that
    // AttributeIcons does not list.
    list.View.SetHotItem(list.Item(2));
    list.View.ensurePolished();
    const QImage shown = list.View.grab().toImage();
    SaveScreenshot(shown, QStringLiteral("ListViewThumbnails"));
    // Taken out only after the grab has painted the items. Left in, the entry would stay for the
    // rest of the process.
    ProcessedFilesCollection().RemoveFile(QStringLiteral("/in/work.jpg"));

    // The grab covers the whole widget with its frame, while item rectangles count from the
    // viewport, so this offset is added to each point looked up.
    const QPoint viewport = list.View.viewport()->mapTo(&list.View, QPoint(0, 0));
    const auto at = [&](QPoint point) { return QColor(shown.pixel(viewport + point)); };
    const auto showsIcon = [&](QPoint topLeft, const QImage& icon) {
        return ShowsOpaquePixels(shown, viewport + topLeft, icon);
    };
    // A point of the cell that neither the picture, the marks nor the caption cover: the cell's own
    // background, or its selection.
    const auto cellColour = [&](int row) {
        return at(list.View.visualRect(list.Item(row)).topLeft() + QPoint(15, 15));
    };
    // True as soon as one channel is off by more than the limit: with a limit of 2, a difference
    // of exactly 2 still passes as equal.
    const auto differs = [](QColor a, QColor b, int by) {
        return std::abs(a.red() - b.red()) > by || std::abs(a.green() - b.green()) > by ||
               std::abs(a.blue() - b.blue()) > by;
    };
    const QImage reloading = Icons().GetIconByIndex(DB_IC_RELOADING);
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(testing::Message() << "item " << row);
        // The map has one entry per row however often it is painted, so this means painted at all.
        // It is an ASSERT because the lookup below would otherwise create an empty entry and check
        // that.
        ASSERT_EQ(painted.count(row), 1u) << "painted";
        const TPainted& item = painted[row];
        const QRect image = item.Rects.Image;
        // The picture stands centred on the bottom of its rectangle, in its own colour.
        const QSize size = list.Pictures.GetBitmapByIndex(row)->GetGraphic().size();
        const QPoint centre(image.left() + image.width() / 2, item.ImageTop + size.height() / 2);
        // Uses the bitmap's own height, which is right only because these pictures are small
        // enough to be drawn unscaled.
        EXPECT_EQ(item.ImageTop, image.y() + image.height() - size.height());
        EXPECT_FALSE(differs(at(centre), colours[row], 2)) << "the picture";
        // The marks of its record at the right of the row above the picture; of marks in one place the
        // last one shows.
        const QList<TAttributeIcon> marks = AttributeIcons(*items[size_t(row)], LV_DRAW_SHOW_EXIF);
        EXPECT_FALSE(marks.isEmpty());
        // The row is flush with the rectangle's right edge and one icon high above the picture. If
        // the picture leaves no room there, the row is held inside the rectangle and covers the
        // picture's top.
        const QPoint rowLeft(std::max(image.left(), image.x() + image.width() - ATTR_ROW_WIDTH),
                             std::max(image.top(), item.ImageTop - ATTR_ICON_SIZE));
        for (int i = 0; i < marks.size(); ++i) {
            const TAttributeIcon& mark = marks[i];
            if (std::any_of(marks.begin() + i + 1, marks.end(),
                            [&](const TAttributeIcon& later) { return later.X == mark.X; }))
                continue;
            const QImage icon =
                mark.Gray ? Icons().GrayImageList().Image(mark.Icon) : Icons().GetIconByIndex(mark.Icon);
            EXPECT_TRUE(showsIcon(rowLeft + QPoint(mark.X, 0), icon))
                << "the mark " << DBIconNames()[size_t(mark.Icon)].toStdString();
        }
        // The file in work, and only it, carries the reloading mark at the picture's bottom left.
        const QPoint reloadingAt(image.left() + image.width() / 2 - size.width() / 2 + 2,
                                 image.y() + image.height() - 20);
        // The comparison with row 1 also makes the other five rows fail if they show the mark.
        EXPECT_EQ(bool(showsIcon(reloadingAt, reloading)), row == 1) << "the reloading mark";
        // The caption under the picture.
        EXPECT_GT(StrokesIn(shown, item.Rects.Text.translated(viewport)), 20) << "the caption";
    }
    // Cells left alone show the list's background; the selected ones, the hot one and the selected one
    // left out of the collection (in light yellow) show otherwise.
    const QColor plain = cellColour(0);
    EXPECT_EQ(cellColour(3), plain);
    EXPECT_EQ(cellColour(4), plain);
    EXPECT_TRUE(differs(cellColour(1), plain, 10)) << "the selection";
    EXPECT_TRUE(differs(cellColour(2), plain, 2)) << "the hot item";
    EXPECT_TRUE(differs(cellColour(2), cellColour(1), 10)) << "hot is not selected";
    const QColor excluded = cellColour(5);
    EXPECT_TRUE(differs(excluded, cellColour(1), 10)) << "the left-out item's selection";
    // Yellow is tested as red and green both well above blue, which does not tie the check to an
    // exact shade.
    EXPECT_GT(excluded.red(), excluded.blue() + 40);
    EXPECT_GT(excluded.green(), excluded.blue() + 40);
}

} // namespace
