/*
 * Checks which colour TBaseWinControl paints behind itself and how its colour settings interact.
 * The first test builds one control per row of a table, under a parent of the kind the row asks
 * for and with or without an active style, then paints its background into a small image and
 * compares the centre pixel. The second test puts a control into a TWebLinkList and checks that it
 * takes the list's colour until it is given one again.
 */
#include "ControlTestSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.Base.h"
#include "Zarvik.Controls.WebLinkList.h"

#include <QGroupBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Zarvik;

namespace {

// TColor keeps red in the lowest byte, so this is red 0x99, green 0x66, blue 0x33. ParentColor is
// 0x55, 0xAA, 0x00: every channel differs by far more than the tolerance of 4 used below, so the
// two can't be mistaken for each other.
constexpr TColor OwnColor = 0x336699;
constexpr TColor ParentColor = 0x00AA55;

// A palette colour alone does not make a plain widget paint; autoFillBackground is what fills it
// with the Window colour, so that there are parent pixels to show through.
void SetWindowColor(QWidget& widget, TColor color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The canvas starts in a colour that no case expects, so a control that paints nothing fails the
// comparison. The centre pixel is read to stay clear of borders; the control needs a size before
// this is called.
TColor BackgroundOf(TBaseWinControl& control) {
    QImage canvas = Solid24(control.width(), control.height(), 0x010203);
    control.DoPaintBackground(canvas);
    return Pixel24(canvas, control.width() / 2, control.height() / 2);
}

TEST(ControlBase, TheBackgroundFollowsTheLookAndTheParent) {
    struct TCase {
        const char* Name;
        bool Styled;
        bool DisableStyles;
        bool ParentBackground;
        const char* Parent; // "none", "plain", "group", "tab", "window"
        TColor Expected;
    };
    const TColor styleFace = DistinctSystemColor(clBtnFace);
    const TCase cases[] = {
        {"no parent: its own colour", false, false, true, "none", OwnColor},
        {"a plain parent: its own colour", false, false, true, "plain", OwnColor},
        {"a group box shows through", false, false, true, "group", ParentColor},
        {"a tab page shows through", false, false, true, "tab", ParentColor},
        {"without ParentBackground a group box does not", false, false, false, "group", OwnColor},
        {"a style over a window: the style's button face", true, false, false, "window", styleFace},
        {"a style over another parent: the parent's pixels", true, false, false, "plain", ParentColor},
        {"styles disabled: its own colour", true, true, true, "plain", OwnColor},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the widgets, so it is destroyed after them: the style stays active for
        // the whole life of the control and its parent.
        std::unique_ptr<TActiveStyleScope> style;
        if (c.Styled)
            style = std::make_unique<TActiveStyleScope>(DistinctTestStyle());
        std::unique_ptr<QWidget> top;
        QWidget* parent = nullptr;
        const std::string kind = c.Parent;
        if (kind == "group") {
            top = std::make_unique<QGroupBox>();
            parent = top.get();
        } else if (kind == "tab") {
            auto tabs = std::make_unique<QTabWidget>();
            // addTab gives the page to the tab widget, so top owns it and the raw pointer needs no
            // delete.
            parent = new QWidget;
            tabs->addTab(parent, QStringLiteral("page"));
            top = std::move(tabs);
        } else if (kind == "plain") {
            top = std::make_unique<QWidget>();
            // Here the parent is itself a child of top, while in the "window" case it is the
            // top-level widget. That difference alone separates the two styled cases that expect
            // different colours.
            parent = new QWidget(top.get());
        } else if (kind == "window") {
            top = std::make_unique<QWidget>();
            parent = top.get();
        }
        if (parent) {
            parent->resize(100, 100);
            SetWindowColor(*parent, ParentColor);
        }
        auto* control = new TBaseWinControl(parent);
        // With a parent, Qt deletes the control along with it; without one, this pointer must.
        // Holding it in both cases would be harmless only while the control dies before its
        // parent.
        std::unique_ptr<TBaseWinControl> orphan(parent ? nullptr : control);
        control->setGeometry(10, 10, 20, 20);
        control->SetColor(OwnColor);
        control->SetParentBackground(c.ParentBackground);
        control->SetDisableStyles(c.DisableStyles);
        EXPECT_EQ(control->UseStyleColors(), c.Styled && !c.DisableStyles);
        // The parent's own painting may shade its colour a little (a group box's panel).
        const TColor shown = BackgroundOf(*control);
        EXPECT_NEAR(GetRValue(shown), GetRValue(c.Expected), 4);
        EXPECT_NEAR(GetGValue(shown), GetGValue(c.Expected), 4);
        EXPECT_NEAR(GetBValue(shown), GetBValue(c.Expected), 4);
    }
}

TEST(ControlBase, AnElementOfALinkListTakesTheListsColour) {
    TWebLinkList list;
    list.resize(200, 100);
    list.SetColor(0x123456);
    auto* element = new TBaseWinControl;
    list.AddControl(element, false);
    // A colour of its own comes first, so the list's colour read below can only come from
    // SetParentColor.
    element->SetColor(OwnColor);
    element->SetParentColor(true);
    EXPECT_EQ(element->Color(), TColor(0x123456));
    element->SetParentBackground(true);
    element->resize(10, 10);
    // Without a style the list's content shows through.
    EXPECT_EQ(BackgroundOf(*element), TColor(0x123456));
    // Setting a colour explicitly also switches ParentColor off; otherwise the list's colour would
    // win again.
    element->SetColor(OwnColor);
    EXPECT_FALSE(element->ParentColor());
    EXPECT_EQ(element->Color(), OwnColor);
}

} // namespace
