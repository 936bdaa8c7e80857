/*
 * Checks that the theme's colour getters follow the active style and fall back to system colours
 * without one. Each getter is read first with no style and then inside a TActiveStyleScope, so the
 * change has to show on the same theme object. The shade test does the same through a form that
 * exists before the style is set.
 */
#include "FormsTestSupport.h"
#include "StyleTestSupport.h"
#include "uThemesUtils.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TEST(DatabaseTheme, EachGetterAnswersItsStyleRoleOrItsSystemColour) {
    using TGetter = TColor (TDatabaseTheme::*)() const;
    // A row pairs a getter with both of its answers: Styled applies while a style is active,
    // System when there is none.
    struct TCase {
        const char* Name;
        TGetter Getter;
        TColor Styled;
        TColor System;
    };
    // The test style gives its roles distinguishable colours, so a getter that reads the wrong
    // role is noticed. Some getters share a role: menu and window both use scWindow and differ
    // just in their system colours, clMenu and clWindow.
    const TCase cases[] = {
        {"edit", &TDatabaseTheme::GetEditColor, DistinctColor(TStyleColor::scEdit), clWindow},
        {"gradient from", &TDatabaseTheme::GetGradientFromColor,
         DistinctColor(TStyleColor::scGenericGradientBase), clGradientActiveCaption},
        {"gradient to", &TDatabaseTheme::GetGradientToColor, DistinctColor(TStyleColor::scGenericGradientEnd),
         clGradientInactiveCaption},
        {"gradient text", &TDatabaseTheme::GetGradientTextColor,
         DistinctColor(TStyleFont::sfWindowTextNormal), clWindowText},
        {"highlight", &TDatabaseTheme::GetHighlightColor, DistinctSystemColor(clHighlight), clHighlight},
        {"highlight text", &TDatabaseTheme::GetHighlightTextColor, DistinctSystemColor(clHighlightText),
         clHighlightText},
        {"list", &TDatabaseTheme::GetListColor, DistinctColor(TStyleColor::scListBox), clWindow},
        {"list font", &TDatabaseTheme::GetListFontColor, DistinctColor(TStyleFont::sfListItemTextNormal),
         clWindowText},
        {"list selected font", &TDatabaseTheme::GetListSelectedFontColor,
         DistinctColor(TStyleFont::sfListItemTextSelected), clHighlightText},
        {"list selected", &TDatabaseTheme::GetListSelectedColor, DistinctSystemColor(clHighlight),
         clHighlight},
        {"list view", &TDatabaseTheme::GetListViewColor, DistinctColor(TStyleColor::scListView), clWindow},
        {"list view font", &TDatabaseTheme::GetListViewFontColor,
         DistinctColor(TStyleFont::sfListItemTextNormal), clWindowText},
        {"menu", &TDatabaseTheme::GetMenuColor, DistinctColor(TStyleColor::scWindow), clMenu},
        {"panel", &TDatabaseTheme::GetPanelColor, DistinctColor(TStyleColor::scPanel), clBtnFace},
        {"panel font", &TDatabaseTheme::GetPanelFontColor, DistinctColor(TStyleFont::sfPanelTextNormal),
         clWindowText},
        {"window", &TDatabaseTheme::GetWindowColor, DistinctColor(TStyleColor::scWindow), clWindow},
        {"window text", &TDatabaseTheme::GetWindowTextColor, DistinctColor(TStyleFont::sfWindowTextNormal),
         clWindowText},
        {"system window", &TDatabaseTheme::GetSystemWindowColor, DistinctSystemColor(clWindow), clWhite},
    };
    // A row added or removed has to be matched by this number, so a getter cannot drop out of the
    // table unnoticed.
    ASSERT_EQ(std::size(cases), 18u);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Has to come before the scope below. That scope ends with each round, so the next row is
        // again read without a style first.
        EXPECT_EQ((Theme().*c.Getter)(), c.System);
        TActiveStyleScope style(DistinctTestStyle());
        EXPECT_EQ((Theme().*c.Getter)(), c.Styled);
    }
    // Theme() has to give the same object on each call, not a fresh one.
    EXPECT_EQ(&Theme(), &Theme());
}

// Makes ShadeColour callable from the test through a public method.
class TShadeColourForm : public TTestForm {
public:
    QColor Shade() const { return ShadeColour(); }
};

TEST(DatabaseTheme, TheShadeBlendsTowardTheThemesWindowColour) {
    const TFormPtr<TShadeColourForm> form = MakeForm<TShadeColourForm>();
    EXPECT_EQ(form->Shade(), QColor(255, 255, 255));
    TActiveStyleScope style(DarkTestStyle());
    // The form was made before the style became active, so this result shows that the colour is
    // worked out when asked for and not stored at creation.
    EXPECT_EQ(form->Shade(), QColor(0x25, 0x25, 0x26));
}

} // namespace
