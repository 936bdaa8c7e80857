/*
 * Checks the picture combo on two levels: tables call the functions that work out the list's
 * height and the edit part's picture, and the other tests drive the control and look at its popup,
 * signals and drawn pixels. TComboUnderTest supplies a combo whose pictures are solid colours, so
 * one pixel tells which picture was drawn. Tests that need focus or an open list call ShowActive
 * first, because keyboard focus goes to the active window.
 */
#include "ControlTestSupport.h"
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.ComboBoxExDB.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uImageListUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// The position in this array is also the picture's index in the image list, so PictureColors[i] is
// the colour expected for image index i.
const QColor PictureColors[] = {Qt::red, Qt::green, Qt::blue};

QImage Solid(int size, const QColor& color) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

struct TPictures {
    TSIImageList List{32, 32};
    TPictures() {
        for (const QColor& color : PictureColors)
            List.Add(Solid(32, color));
    }
};

// The combo is given the address of the picture list, so Pictures is declared before Combo:
// members are destroyed in reverse order and the list outlives its user.
struct TComboUnderTest {
    TPictures Pictures;
    TComboBoxExDB Combo;
    explicit TComboUnderTest(int items = 3) {
        Combo.SetImages(&Pictures.List);
        const char* const captions[] = {"Web page", "", "Mail"};
        // Item i takes caption and picture i % 3: item 0 is "Web page" in red, item 1 has no
        // caption and is green, item 2 is "Mail" in blue. Item 1 is the one the null text tests
        // rely on.
        for (int i = 0; i < items; ++i)
            Combo.AddItem(QLatin1String(captions[i % 3]), i % 3);
        Combo.resize(220, 40);
    }
};

// A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
void ShowActive(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Gives the same opaque QRgb form that QImage::pixel returns, so the two can be compared directly.
QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

TEST(ComboBoxExDB, DropDownHeightFollowsTheItems) {
    struct TCase {
        int Items, DropDownCount, Expected;
    };
    // The height is rows * 32 plus the 40 passed in plus 2. Rows are the items capped at the
    // drop-down count, but at least one: 12 items with a count of 8 give 8 * 32 + 42 = 298, while
    // no items, or a count of 0, give 32 + 42 = 74.
    const TCase cases[] = {
        {3, 8, 3 * 32 + 40 + 2}, {0, 8, 32 + 40 + 2}, {12, 8, 8 * 32 + 40 + 2}, {5, 0, 32 + 40 + 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Items);
        EXPECT_EQ(DropDownHeight(c.Items, c.DropDownCount, 40), c.Expected);
    }
}

// Repeats the height rule on the real popup: 138 for three items and 74 for none, so an empty list
// still opens with room for one row.
TEST(ComboBoxExDB, TheOpenListIsSizedToTheItems) {
    for (const int items : {3, 0}) {
        SCOPED_TRACE(items);
        TComboUnderTest t(items);
        t.Combo.setMaxVisibleItems(8);
        t.Combo.SetNullText(QStringLiteral("(no caption)"));
        t.Combo.SetItemIndex(0);
        ShowActive(t.Combo);
        t.Combo.showPopup();
        const QWidget* popup = t.Combo.view()->window();
        EXPECT_EQ(popup->height(), std::max(items, 1) * 32 + t.Combo.height() + 2);
        EXPECT_EQ(popup->width(), t.Combo.width());
        if (items == 3) {
            SaveScreenshot(t.Combo, QStringLiteral("ComboBoxExDB"));
            SaveScreenshot(*t.Combo.view()->window(), QStringLiteral("ComboBoxExDB-open"));
        }
        t.Combo.hidePopup();
    }
}

TEST(ComboBoxExDB, WithoutShowDropDownMenuTheListKeepsQtsSize) {
    TComboUnderTest t;
    t.Combo.SetShowDropDownMenu(false);
    ShowActive(t.Combo);
    t.Combo.showPopup();
    // 138 is the height the combo would give the list itself, so any other value shows that its
    // sizing was left out.
    EXPECT_NE(t.Combo.view()->window()->height(), 3 * 32 + t.Combo.height() + 2);
    t.Combo.hidePopup();
}

TEST(ComboBoxExDB, AnItemWithoutCaptionShowsTheNullTextGreyed) {
    TComboUnderTest t;
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(16);
    // Without antialiasing the glyph pixels have exactly the text colour, so they can be counted
    // by plain equality.
    font.setStyleStrategy(QFont::NoAntialias);
    t.Combo.setFont(font);
    t.Combo.SetColor(0x00FFFFFF);
    t.Combo.SetFontColor(0x00000080);
    t.Combo.SetNullText(QStringLiteral("(no type)"));
    // The expected grey is the mix of the font colour and the background, so it follows the
    // colours set above instead of being a fixed value.
    const QRgb grey = Rgb(MixColors(0x00000080, 0x00FFFFFF));
    const auto draw = [&](int item) {
        QImage image(220, 32, QImage::Format_RGB32);
        QPainter painter(&image);
        t.Combo.setFont(font);
        painter.setFont(font);
        t.Combo.DrawListItem(painter, image.rect(), item, false);
        return image;
    };
    // Counts from column 48, which is 32 for the picture and 16 for the gaps, so picture pixels
    // never enter the count.
    const auto count = [](const QImage& image, QRgb color) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 32 + 16; x < image.width(); ++x)
                n += image.pixel(x, y) == color;
        return n;
    };
    const QImage empty = draw(1);
    EXPECT_GT(count(empty, grey), 20);
    EXPECT_EQ(empty.pixel(3 + 16, 16), QColor(PictureColors[1]).rgb()) << "the picture at left + 3";
    const QImage named = draw(0);
    EXPECT_EQ(count(named, grey), 0);
    EXPECT_GT(count(named, Rgb(0x00000080)), 20);
}

TEST(ComboBoxExDB, EditPictureIndex) {
    struct TCase {
        const char* Name;
        bool EditPart;
        int Item, ItemPicture, ShowEditIndex, ImageCount, LastBefore;
        int Expected, LastAfter;
    };
    // A forced index applies to the edit part only and leaves the remembered item alone: 2 of 3
    // pictures is used as it is, while 4 is past them and falls back to the remembered 1. With -1
    // the item's own picture is used and the item is remembered. The last row shows that the
    // item's index is stored, not its picture: item 2 with picture 1 returns 1 and leaves 2.
    const TCase cases[] = {
        {"edit part, forced picture", true, 0, 0, 2, 3, 1, 2, 1},
        {"edit part, forced past the pictures", true, 0, 0, 4, 3, 1, 1, 1},
        {"edit part, own picture", true, 2, 2, -1, 3, 0, 2, 2},
        {"list item, forced edit picture", false, 2, 1, 4, 3, 0, 1, 0},
        {"list item remembered", false, 2, 1, -1, 3, 0, 1, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Passed by reference: it is read as the fallback and may be overwritten, so each row
        // starts from its own value.
        int last = c.LastBefore;
        EXPECT_EQ(EditPictureIndex(c.EditPart, c.Item, c.ItemPicture, c.ShowEditIndex, c.ImageCount, last),
                  c.Expected);
        EXPECT_EQ(last, c.LastAfter);
    }
}

TEST(ComboBoxExDB, ShowEditIndexPastThePicturesShowsLastItemIndexsPicture) {
    TComboUnderTest t;
    t.Combo.SetItemIndex(0);
    // Differs from the selected item 0 on purpose: blue can then come only from the remembered
    // index, while red would mean the selection was used.
    t.Combo.SetLastItemIndex(2);
    t.Combo.SetShowEditIndex(4);
    QImage picture = t.Combo.EditPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(16, 16), QColor(PictureColors[2]).rgb());
    t.Combo.SetShowEditIndex(1);
    picture = t.Combo.EditPicture();
    EXPECT_EQ(picture.pixel(16, 16), QColor(PictureColors[1]).rgb());
}

TEST(ComboBoxExDB, TheDefaultIconFillsInForAMissingPicture) {
    TComboUnderTest t;
    t.Combo.AddItem(QStringLiteral("No picture"), -1);
    // Item 3 is the one just added with image index -1, so it has no picture of its own and the
    // result stays null until a default icon is set.
    t.Combo.SetItemIndex(3);
    EXPECT_TRUE(t.Combo.EditPicture().isNull());
    t.Combo.SetDefaultIcon(Solid(16, Qt::yellow));
    // An empty image must not clear the icon: the size and colour checks below still expect the
    // yellow one.
    t.Combo.SetDefaultIcon(QImage());
    QPoint at;
    const QImage picture = t.Combo.EditPicture(&at);
    EXPECT_EQ(at, QPoint(3, 3));
    EXPECT_EQ(picture.size(), QSize(16, 16));
    EXPECT_EQ(picture.pixel(8, 8), QColor(Qt::yellow).rgb());
    t.Combo.SetCanClickIcon(true);
    EXPECT_NE(t.Combo.EditPicture().pixel(8, 8), QColor(Qt::yellow).rgb()) << "faded until hovered";
}

TEST(ComboBoxExDB, EnterFiresOnEnterDownAndTheComboNeverSeesIt) {
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        TComboUnderTest t;
        t.Combo.setEditable(editable);
        int enters = 0;
        QObject::connect(&t.Combo, &TComboBoxExDB::OnEnterDown, [&] { ++enters; });
        ShowActive(t.Combo);
        t.Combo.setFocus();
        if (editable) {
            t.Combo.EditHandle()->clear();
            // "Photo" matches none of the captions, so a Return that reached QComboBox would
            // insert it as a fourth item.
            QTest::keyClicks(t.Combo.EditHandle(), QStringLiteral("Photo"));
            QTest::keyClick(t.Combo.EditHandle(), Qt::Key_Return);
        } else {
            QTest::keyClick(&t.Combo, Qt::Key_Enter);
        }
        EXPECT_EQ(enters, 1);
        EXPECT_EQ(t.Combo.count(), 3) << "an editable combo adds what Enter confirms";
        // Sent to the combo itself, so in the editable round both ways in are covered: through the
        // edit and directly.
        QTest::keyClick(&t.Combo, Qt::Key_Return);
        EXPECT_EQ(enters, 2);
        EXPECT_EQ(t.Combo.count(), 3);
    }
}

TEST(ComboBoxExDB, AReleaseOverTheIconFiresIconClickOnlyWhenItCanBeClicked) {
    struct TCase {
        const char* Name;
        bool CanClickIcon;
        bool Editable;
        QPoint Release;
        int Clicks;
    };
    // The default icon is 16 pixels wide and drawn at (3, 3), so (8, 8) lies on it and (60, 8) is
    // well to its right.
    const TCase cases[] = {
        {"clickable", true, false, QPoint(8, 8), 1},
        {"clickable, in the edit", true, true, QPoint(8, 8), 1},
        {"released beside the icon", true, false, QPoint(60, 8), 0},
        {"not clickable", false, false, QPoint(8, 8), 0},
        {"not clickable, in the edit", false, true, QPoint(8, 8), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TComboUnderTest t;
        t.Combo.setEditable(c.Editable);
        t.Combo.AddItem(QStringLiteral("No picture"), -1);
        t.Combo.SetItemIndex(3);
        t.Combo.SetDefaultIcon(Solid(16, Qt::yellow));
        t.Combo.SetCanClickIcon(c.CanClickIcon);
        ShowActive(t.Combo);
        int clicks = 0;
        QObject::connect(&t.Combo, &TComboBoxExDB::IconClick, [&] { ++clicks; });
        // In an editable combo a child widget covers the icon and receives the mouse there, so the
        // events go to that child, with positions converted from the combo's coordinates to its
        // own.
        QWidget* target = &t.Combo;
        if (c.Editable)
            target = t.Combo.childAt(QPoint(8, 8));
        ASSERT_NE(target, nullptr);
        const auto local = [&](QPoint p) { return target->mapFrom(&t.Combo, p); };
        // Moves without a button first, because hovering is followed separately from pressing and
        // must be on only for a clickable icon.
        SendMouse(*target, QEvent::MouseMove, local(QPoint(8, 8)), Qt::NoButton);
        EXPECT_EQ(t.Combo.IconHovered(), c.CanClickIcon);
        Press(*target, local(QPoint(8, 8)));
        EXPECT_EQ(t.Combo.IconPressed(), c.CanClickIcon);
        if (c.CanClickIcon) {
            EXPECT_FALSE(t.Combo.view()->isVisible()) << "the icon's press does not open the list";
        }
        // The move goes ahead of the release, as with a real mouse, so the row released at (60, 8)
        // is a drag off the icon. The pressed state must end there as well, though no click is
        // fired.
        SendMouse(*target, QEvent::MouseMove, local(c.Release), Qt::NoButton);
        Release(*target, local(c.Release));
        EXPECT_EQ(clicks, c.Clicks);
        EXPECT_FALSE(t.Combo.IconPressed());
        // A press that is not taken by the icon may have opened the list, so it is closed before
        // the combo goes away.
        t.Combo.hidePopup();
    }
}

TEST(ComboBoxExDB, TheStartTextShowsOnlyWhileEmptyAndUnfocused) {
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        QWidget window;
        // Gives the focus somewhere else to go, since the start text depends on the combo not
        // having it.
        auto* other = new QLineEdit(&window);
        auto* combo = new TComboBoxExDB(&window);
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(16);
        font.setStyleStrategy(QFont::NoAntialias);
        combo->setFont(font);
        combo->resize(200, 30);
        combo->move(0, 40);
        combo->setEditable(editable);
        combo->AddItem(QStringLiteral("Web page"));
        combo->SetStartText(QStringLiteral("Choose a type"));
        // QComboBox selects the first item added to an empty list, so the selection has to be
        // removed before the start text can show.
        combo->SetItemIndex(-1);
        if (editable)
            combo->EditHandle()->clear();
        ShowActive(window);
        other->setFocus();
        EXPECT_TRUE(combo->ShowsStartText());
        // When editable, the line edit draws the placeholder, so its palette must carry the colour
        // and not just the combo's.
        const QWidget* target = editable ? static_cast<QWidget*>(combo->EditHandle()) : combo;
        const QColor startColor = ToQColor(WatermarkColor({clWindow, clWindowText}, false));
        EXPECT_EQ(target->palette().color(QPalette::PlaceholderText), startColor);
        const QImage shown = combo->grab().toImage();
        // The palette alone does not prove that anything is drawn, so the grabbed picture must
        // also contain pixels of exactly that colour.
        int startPixels = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                startPixels += shown.pixelColor(x, y) == startColor;
        EXPECT_GT(startPixels, 10);
        combo->setFocus();
        EXPECT_FALSE(combo->ShowsStartText());
        // The placeholder itself has to be emptied, or Qt would go on drawing it in an empty field
        // that has the focus.
        EXPECT_TRUE((editable ? combo->EditHandle()->placeholderText() : combo->placeholderText()).isEmpty());
        other->setFocus();
        // The focus is away again, so only the selected item can be what keeps the start text
        // hidden now.
        combo->SetItemIndex(0);
        EXPECT_FALSE(combo->ShowsStartText());
    }
}

TEST(ComboBoxExDB, OwnersDrawExtraMarksBesideTheText) {
    TComboUnderTest t;
    QImage image(220, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    int index = -1, top = -1, left = -1;
    // The two positions arrive as references, so an owner can move them, as x += 20 does here. The
    // test checks only the values handed in.
    QObject::connect(&t.Combo, &TComboBoxExDB::OnGetAdditionalImage,
                     [&](QObject*, int i, QPainter* p, int& y, int& x) {
                         index = i;
                         top = y;
                         left = x;
                         EXPECT_EQ(p, &painter);
                         x += 20;
                     });
    // The row starts at 64 so that the reported top of 65 is seen to be the row's top plus 1, not
    // a position in the image. The row lies below the 32-row image, so no pixels are checked.
    t.Combo.DrawListItem(painter, QRect(0, 64, 220, 32), 2, false);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(top, 65);
    EXPECT_EQ(left, 32 + 16);
}

TEST(ComboBoxExDB, HiddenItemIconsDrawNoPicture) {
    TComboUnderTest t;
    t.Combo.SetHideItemIcons(true);
    QImage image(220, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    t.Combo.DrawListItem(painter, image.rect(), 0, true);
    // Column 19 is the middle of where item 0's red picture would be; the selection colour there
    // means the picture was left out.
    EXPECT_EQ(image.pixel(3 + 16, 16), ToQColor(clHighlight).rgb());
}

TEST(ComboBoxExDB, UnderAStyleListItemsTakeTheStylesColoursAndIndents) {
    // Declared before the combo, so the style is active when the combo is built and is released
    // only after the combo is destroyed.
    TActiveStyleScope style(DistinctTestStyle());
    TComboUnderTest t;
    t.Combo.AddItem(QStringLiteral("Indented"), 1, 2);
    struct TCase {
        const char* Name;
        int Item;
        bool Selected;
        int PictureLeft;
        TColor Fill;
    };
    // Under a style the picture starts 5 pixels in, and each indent level adds 10: the item added
    // with indent 2 starts at 2 * 10 + 5 = 25. Selection changes the fill but not the position.
    const TCase cases[] = {
        {"plain", 0, false, 5, DistinctColor(TStyleColor::scComboBox)},
        {"indented", 3, false, 2 * 10 + 5, DistinctColor(TStyleColor::scComboBox)},
        {"selected", 0, true, 5, DistinctSystemColor(clHighlight)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(220, 40, QImage::Format_RGB32);
        QPainter painter(&image);
        t.Combo.DrawListItem(painter, image.rect(), c.Item, c.Selected);
        // Ends the painting before the image is read.
        painter.end();
        const QRgb picture =
            QColor(PictureColors[t.Combo.itemData(c.Item, TComboBoxExDB::ImageIndexRole).toInt()]).rgb();
        // Samples both sides of the picture's edges. In a 40-pixel row a 32-pixel picture leaves
        // (40 - 32) / 2 = 4 rows above it, so row 3 is fill, row 4 is its first row and row 35 its
        // last.
        EXPECT_EQ(image.pixel(c.PictureLeft - 1, 20), Rgb(c.Fill));
        EXPECT_EQ(image.pixel(c.PictureLeft, 4), picture) << "centred: 4 rows above it";
        EXPECT_EQ(image.pixel(c.PictureLeft, 3), Rgb(c.Fill));
        EXPECT_EQ(image.pixel(c.PictureLeft + 31, 35), picture);
    }
}

} // namespace
