/*
 * Checks which colour a watermark gets and when the edit and the memo show it. The colour tests
 * compare computed values; the drawing tests grab a widget and count the pixels that have exactly
 * the watermark's colour. That works because Dress gives the widget an unsmoothed font and known
 * colours, and Focus puts it into an active window before keys are sent. The two controls differ:
 * an empty edit keeps its watermark while focused, whereas the memo hides it as soon as it gets
 * the focus.
 */
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace Zarvik;

namespace {

// These two average to 0x808080, since 0xF0 + 0x10, 0xE0 + 0x20 and 0xD0 + 0x30 are each 0x100.
// The watermark can thus be told from both the background and the typed text.
constexpr TColor Background = 0x00F0E0D0;
constexpr TColor TextColor = 0x00102030;

// Pixels drawn exactly in `color`; the fonts draw without smoothing, so glyphs are solid.
int CountPixels(const QImage& image, TColor color) {
    const QRgb wanted = ToQColor(color).rgb();
    // One known format for whatever the grab delivered; the comparison below masks both sides to
    // 24 bits, so alpha plays no part.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += (rgb.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF);
    return count;
}

QFont SolidFont() {
    QFont font(QStringLiteral("Sans"));
    // A size in pixels, not points, keeps the letters independent of the screen's resolution.
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A template because the edit and the memo both offer these setters.
template <typename TEdit> void Dress(TEdit& edit) {
    edit.setFont(SolidFont());
    edit.SetColor(Background);
    edit.SetFontColor(TextColor);
    edit.SetWatermarkText(QStringLiteral("Search here"));
    edit.resize(220, 60);
}

// Shows the widget in an active window and gives it the focus.
void Focus(QWidget& widget) {
    // The order matters: a widget gets the keyboard focus only inside an active window, so the
    // window is shown and activated first. The ASSERT macros need a function returning void, and
    // they leave only this helper, not the test that called it.
    widget.window()->show();
    QApplication::setActiveWindow(widget.window());
    widget.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.window()));
    ASSERT_TRUE(widget.hasFocus());
}

TEST(WatermarkColour, MixesBackgroundAndTextAndFadesWhenDisabled) {
    struct TCase {
        const char* Name;
        TEditColors Base;
        bool Disabled;
        TColor Expected;
    };
    // Each channel is averaged on its own and rounded down: 0x80 and 0xFF give (128 + 255) / 2 =
    // 191 = 0xBF. Disabled, the background weighs three parts to one: (3 * 128 + 255) / 4 = 159 =
    // 0x9F. The last row passes system colour constants, which have to be turned into real colours
    // before they are mixed.
    const TCase cases[] = {
        {"black on white", {0xFFFFFF, 0x000000}, false, 0x7F7F7F},
        {"disabled: three parts background", {0xFFFFFF, 0x000000}, true, 0xBFBFBF},
        {"per channel", {0x00FF0080, 0x000010FF}, false, 0x007F08BF},
        {"disabled per channel", {0x00FF0080, 0x000010FF}, true, 0x00BF049F},
        {"system colours resolved", {clWindow, clWindowText}, false, 0x7F7F7F},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WatermarkColor(c.Base, c.Disabled), c.Expected);
    }
}

// Only an edit left at clWindow takes the style's pair of edit colours. With a colour of its own
// it keeps both that colour and its font colour, style or not.
TEST(WatermarkColour, TheStylesEditColoursServeOnlyAWindowColouredEdit) {
    const TEditColors styled{DistinctColor(TStyleColor::scEdit),
                             DistinctColor(TStyleFont::sfEditBoxTextNormal)};
    struct TCase {
        const char* Name;
        bool Style;
        TColor Color;
        TEditColors Base;
    };
    const TCase cases[] = {
        {"no style, window colour", false, clWindow, {clWindow, TextColor}},
        {"no style, own colour", false, Background, {Background, TextColor}},
        {"style, window colour", true, clWindow, styled},
        {"style, own colour", true, Background, {Background, TextColor}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Holds a style only for the rows that want one. Declared before the edit, it outlives it,
        // and it is gone before the next row starts.
        std::optional<TActiveStyleScope> style;
        if (c.Style)
            style.emplace(DistinctTestStyle());
        TWatermarkedEdit edit;
        edit.SetColor(c.Color);
        edit.SetFontColor(TextColor);
        EXPECT_EQ(edit.WatermarkColorNow(false), WatermarkColor(c.Base, false));
        EXPECT_EQ(edit.WatermarkColorNow(true), WatermarkColor(c.Base, true));
        // The palette carries both variants, one per colour group, so Qt picks the fainter
        // placeholder by itself when the edit is disabled.
        EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::PlaceholderText),
                  ToQColor(WatermarkColor(c.Base, false)));
        EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::PlaceholderText),
                  ToQColor(WatermarkColor(c.Base, true)));
    }
}

TEST(WatermarkedEdit, TheFirstCharacterHidesTheWatermarkAndDeletingItBringsItBack) {
    TWatermarkedEdit edit;
    Dress(edit);
    const TColor watermark = WatermarkColor({Background, TextColor}, false);
    Focus(edit);
    // More than 20 pixels stands for visible text; the exact number depends on the font installed.
    EXPECT_GT(CountPixels(edit.grab().toImage(), watermark), 20) << "shown while focused and empty";
    QTest::keyClick(&edit, Qt::Key_W);
    // Lower case, because the key is sent without Shift.
    EXPECT_EQ(edit.Text(), QStringLiteral("w"));
    EXPECT_EQ(CountPixels(edit.grab().toImage(), watermark), 0);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_GT(CountPixels(edit.grab().toImage(), watermark), 20);
}

TEST(WatermarkedEdit, ADisabledEditShowsItFainter) {
    TWatermarkedEdit edit;
    Dress(edit);
    edit.setEnabled(false);
    const QImage shown = edit.grab().toImage();
    // Disabled, the mixture is 0xB8B0A8 instead of 0x808080, so the two counts cannot be confused.
    EXPECT_GT(CountPixels(shown, WatermarkColor({Background, TextColor}, true)), 20);
    EXPECT_EQ(CountPixels(shown, WatermarkColor({Background, TextColor}, false)), 0);
}

TEST(WatermarkedEdit, TheWatermarkIsDrawnAtNormalWeightAndTheTextInTheEditsFont) {
    TWatermarkedEdit edit;
    QFont bold = SolidFont();
    bold.setBold(true);
    edit.setFont(bold);
    EXPECT_EQ(edit.font().weight(), QFont::Normal) << "empty: only the watermark shows";
    edit.SetText(QStringLiteral("x"));
    // font() is the one currently drawn with and changes with emptiness. That bold returns here
    // means the font that was set is remembered while the edit is empty.
    EXPECT_EQ(edit.font().weight(), QFont::Bold);
    EXPECT_EQ(edit.TextFont().weight(), QFont::Bold);
    edit.SetText(QString());
    EXPECT_EQ(edit.font().weight(), QFont::Normal);
}

TEST(WatermarkedMemo, ShowsTheWatermarkOnlyWhileEmptyAndUnfocused) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A second widget to hold the focus, so that the memo can be looked at without it in the same
    // active window.
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* memo = new TWatermarkedMemo(&window);
    layout->addWidget(other);
    layout->addWidget(memo);
    Dress(*memo);
    const TColor watermark = WatermarkColor({Background, TextColor}, false);
    Focus(*other);
    EXPECT_TRUE(memo->ShowsWatermark());
    EXPECT_GT(CountPixels(memo->grab().toImage(), watermark), 20);
    memo->setFocus();
    ASSERT_TRUE(memo->hasFocus());
    EXPECT_FALSE(memo->ShowsWatermark());
    EXPECT_EQ(CountPixels(memo->grab().toImage(), watermark), 0) << "focused";
    QTest::keyClick(memo, Qt::Key_A);
    // Now only the typed letter keeps the watermark away, since the focus has moved off again.
    other->setFocus();
    EXPECT_FALSE(memo->ShowsWatermark()) << "not empty";
    EXPECT_EQ(CountPixels(memo->grab().toImage(), watermark), 0);
    // Emptying the unfocused memo is enough; no change of focus is needed to bring the watermark
    // back.
    memo->clear();
    EXPECT_TRUE(memo->ShowsWatermark());
}

TEST(WatermarkedMemo, UnderAStyleTheWatermarkMixesTheStylesEditColours) {
    TActiveStyleScope style(DistinctTestStyle());
    TWatermarkedMemo memo;
    Dress(memo);
    const TEditColors styled{DistinctColor(TStyleColor::scEdit),
                             DistinctColor(TStyleFont::sfEditBoxTextNormal)};
    // Dress has given the memo a colour of its own, yet the style's edit colours win. The edit
    // differs here: in the table above its own colour beats the style.
    EXPECT_EQ(memo.WatermarkColorNow(), WatermarkColor(styled, false));
}

// Compares nothing itself; it pictures the edit empty and filled, enabled and disabled, with a
// memo whose watermark is longer than one line of the window.
TEST(WatermarkedEdit, Screenshots) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const auto add = [&](const QString& text, bool enabled) {
        auto* edit = new TWatermarkedEdit(&window);
        edit->SetWatermarkText(QStringLiteral("Search in the collection"));
        edit->SetText(text);
        edit->setEnabled(enabled);
        layout->addWidget(edit);
    };
    add(QString(), true);
    add(QStringLiteral("sunset"), true);
    add(QString(), false);
    add(QStringLiteral("sunset"), false);
    auto* memo = new TWatermarkedMemo(&window);
    memo->SetWatermarkText(
        QStringLiteral("Comment: what the picture shows, who is on it and where it was taken"));
    layout->addWidget(memo);
    window.resize(300, 260);
    SaveScreenshot(window, QStringLiteral("WatermarkedEdits"));
}

} // namespace
