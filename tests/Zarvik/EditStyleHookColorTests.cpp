/*
 * Tests how an edit field's own colours are combined with those of the active style.
 * ChooseEditColors is checked first as a plain function of its arguments; then a hook attached to
 * a real QLineEdit is followed through a style being switched on, the edit being disabled and
 * enabled, new own colours and the style going away. The last test lays out a few controls under a
 * dark style and saves a picture of them.
 */
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "uEditStyleHookColor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TEST(EditColours, AnEditKeepsItsOwnColourAndTakesTheStylesOtherwise) {
    const TEditColors normal{0x111111, 0x222222};
    const TEditColors disabled{0x333333, 0x444444};
    struct TCase {
        const char* Name;
        bool Enabled;
        TColor Color;
        TEditColors Expected;
    };
    // The background decides for the pair: clWindow, clWhite and clBtnFace count as no choice and
    // give way to the style, font included, while yellow keeps its own red text. A disabled edit
    // takes the disabled pair whatever its colour.
    const TCase cases[] = {
        {"yellow is kept", true, clYellow, {clYellow, clRed}},
        {"window takes the style's", true, clWindow, normal},
        {"white takes the style's", true, clWhite, normal},
        {"button face takes the style's", true, clBtnFace, normal},
        {"disabled yellow", false, clYellow, disabled},
        {"disabled window", false, clWindow, disabled},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChooseEditColors(c.Enabled, {c.Color, clRed}, normal, disabled), c.Expected);
    }
}

TEST(EditStyleHookColor, TheEditIsRedressedOnEnableAndOnStyleChanges) {
    QLineEdit edit;
    TEditStyleHookColor* hook = TEditStyleHookColor::Attach(&edit, {clWindow, clWindowText});
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->Chosen(), TEditColors{});
    EXPECT_TRUE(edit.styleSheet().isEmpty()) << "the system's colours need no sheet";
    {
        // Nothing is called on the hook after this: it has to notice the style itself. The block
        // ends the style's life, so the check after it sees the edit without one.
        TActiveStyleScope style(DistinctTestStyle());
        const TEditColors normal{DistinctColor(TStyleColor::scEdit),
                                 DistinctColor(TStyleFont::sfEditBoxTextNormal)};
        const TEditColors disabled{DistinctColor(TStyleColor::scEditDisabled),
                                   DistinctColor(TStyleFont::sfEditBoxTextDisabled)};
        EXPECT_EQ(hook->Chosen(), normal);
        EXPECT_TRUE(edit.styleSheet().contains(ToQColor(normal.Background).name()));
        // Only the enabled state changes here, and the hook must follow it in both directions.
        edit.setEnabled(false);
        EXPECT_EQ(hook->Chosen(), disabled);
        edit.setEnabled(true);
        EXPECT_EQ(hook->Chosen(), normal);
        // The new colours apply at once, without a further style or enabled change. Yellow is a
        // real choice, so it beats the style's normal pair.
        hook->SetOwnColors({clYellow, clBlue});
        EXPECT_EQ(hook->Chosen(), (TEditColors{clYellow, clBlue}));
    }
    EXPECT_EQ(hook->Chosen(), (TEditColors{clYellow, clBlue})) << "its own colour without a style too";
    // A QLabel is not an edit, so no hook is made. The label is a child of the edit and is deleted
    // with it.
    EXPECT_EQ(TEditStyleHookColor::Attach(new QLabel(&edit)), nullptr);
}

// Nothing is asserted about the colours; the result is the saved picture. The layout hands each
// added widget to the window, which deletes them.
TEST(StyledControls, AFewControlsUnderTheDarkStyle) {
    TActiveStyleScope style(DarkTestStyle());
    QWidget window;
    window.resize(260, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Collection")));
    auto* plain = new QLineEdit(QStringLiteral("Window-coloured edit"));
    TEditStyleHookColor::Attach(plain, {clWindow, clWindowText});
    layout->addWidget(plain);
    auto* yellow = new QLineEdit(QStringLiteral("Its own yellow"));
    TEditStyleHookColor::Attach(yellow, {clYellow, 0});
    layout->addWidget(yellow);
    auto* disabled = new QPlainTextEdit(QStringLiteral("Disabled memo"));
    TEditStyleHookColor::Attach(disabled, {clWindow, clWindowText});
    // Disabled after attaching, so the picture shows the hook's reaction to the change and not
    // just its starting state.
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    auto* bar = new QProgressBar;
    bar->setValue(40);
    layout->addWidget(bar);
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    SaveScreenshot(window, QStringLiteral("Controls-LumoriaDark"));
}

} // namespace
