/*
 * Covers style sheets in two halves: parsing a sheet's text into a style definition, then
 * activating a definition and asking the services for its colours. The parsing tests call
 * ParseStyleSheet directly and look at where each property lands. The service tests share the one
 * object that StyleServices() returns, so they activate a style through a TActiveStyleScope, whose
 * end takes it away again. A style left active would break the test that begins by asserting there
 * is none. The last test draws the widgets behind a control into an image and compares single
 * pixels.
 */
#include "StyleTestSupport.h"
#include "Zarvik.Controls.StyleServices.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// A name has to sit on TStyleInfo and hold more than blanks: two spaces count as no name, and a
// StyleName set on QLabel is ignored. Unreadable text gives no style either.
TEST(StyleSheetParsing, OnlyASheetThatNamesItsStyleIsAStyle) {
    struct TCase {
        const char* Name;
        QString Sheet;
        QString StyleName; // empty: no style
    };
    const TCase cases[] = {
        {"the built-in dark style", BuiltInDarkSheet(), QStringLiteral("LumoriaDark")},
        {"a name alone", QStringLiteral("TStyleInfo { qproperty-StyleName: \"Plain\"; }"),
         QStringLiteral("Plain")},
        {"colours without a name", QStringLiteral("TStyleInfo { qproperty-scPanel: #102030; }"), QString()},
        {"an empty name", QStringLiteral("TStyleInfo { qproperty-StyleName: \"  \"; }"), QString()},
        {"garbage", QStringLiteral("\x01\x02 }}} {{ not a sheet ;;"), QString()},
        {"nothing", QString(), QString()},
        {"a name for another class", QStringLiteral("QLabel { qproperty-StyleName: \"Other\"; }"), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto style = ParseStyleSheet(c.Sheet);
        EXPECT_EQ(style.has_value(), !c.StyleName.isEmpty());
        if (style) {
            EXPECT_EQ(style->Name, c.StyleName);
            // The definition keeps the whole sheet text unchanged beside the parsed roles.
            EXPECT_EQ(style->Sheet, c.Sheet);
        }
    }
}

TEST(StyleSheetParsing, EveryKindOfRoleIsRead) {
    const auto style = ParseStyleSheet(
        QStringLiteral("TStyleInfo { qproperty-StyleName: \"Roles\"; qproperty-scEdit: #102030; "
                       "qproperty-sfWindowTextNormal: #405060; qproperty-PanelEdgeShadow: #708090; "
                       "qproperty-clHighlight: #a0b0c0; }"));
    ASSERT_TRUE(style);
    // A sheet writes red first, while a TColor holds red in its lowest byte, so #102030 is read as
    // 0x302010. The expectations below are swapped in the same way.
    EXPECT_EQ(style->Colors[std::size_t(TStyleColor::scEdit)], TColor(0x302010));
    // A role the sheet does not mention stays empty instead of taking a default; the services rely
    // on that to know when to fall back.
    EXPECT_EQ(style->Colors[std::size_t(TStyleColor::scPanel)], std::nullopt);
    EXPECT_EQ(style->Fonts[std::size_t(TStyleFont::sfWindowTextNormal)], TColor(0x605040));
    EXPECT_EQ(style->Panel[std::size_t(TPanelColor::EdgeShadow)], TColor(0x908070));
    EXPECT_EQ(style->Panel[std::size_t(TPanelColor::Fill)], std::nullopt);
    ASSERT_EQ(style->SystemColors.size(), 1u);
    EXPECT_EQ(style->SystemColors.at(clHighlight), TColor(0xc0b0a0));
}

// Parsing happens here while a complete style is active. If values of that style leaked in, the
// nameless sheet would be accepted and the partial one would report colours it never set.
TEST(StyleSheetParsing, TheActiveStyleLendsAnotherSheetNeitherNameNorRoles) {
    TActiveStyleScope active(DarkTestStyle());
    EXPECT_FALSE(ParseStyleSheet(QStringLiteral("TStyleInfo { qproperty-scPanel: #102030; }")));
    const auto partial = ParseStyleSheet(QStringLiteral("TStyleInfo { qproperty-StyleName: \"Partial\"; }"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->Colors[std::size_t(TStyleColor::scPanel)], std::nullopt);
    EXPECT_TRUE(partial->SystemColors.empty());
}

TEST(StyleServices, WithoutAStyleEveryRoleAnswersItsSystemColour) {
    // Fatal on purpose: with a style active, the comparisons below would test that style instead
    // of the fallbacks.
    ASSERT_FALSE(StyleServices().Enabled());
    for (int i = 0; i < StyleColorCount; ++i) {
        SCOPED_TRACE(StyleColorName(TStyleColor(i)).toStdString());
        EXPECT_EQ(StyleServices().GetStyleColor(TStyleColor(i)), StyleColorFallback(TStyleColor(i)));
        // A fallback is a reference to a system colour, marked by the clSystemColor bits, not a
        // fixed RGB value.
        EXPECT_EQ(StyleColorFallback(TStyleColor(i)) & clSystemColor, clSystemColor);
    }
    for (int i = 0; i < StyleFontCount; ++i) {
        SCOPED_TRACE(StyleFontName(TStyleFont(i)).toStdString());
        EXPECT_EQ(StyleServices().GetStyleFontColor(TStyleFont(i)), StyleFontFallback(TStyleFont(i)));
    }
    // Panel colours have no system colour to fall back on, so they answer clNone, here and also
    // under a style that lacks them.
    for (int i = 0; i < PanelColorCount; ++i)
        EXPECT_EQ(StyleServices().GetPanelColor(TPanelColor(i)), clNone);
    EXPECT_EQ(StyleServices().GetSystemColor(clHighlight), clHighlight);
}

TEST(StyleServices, AStyleAnswersItsRolesAndFallsBackForThoseItLacks) {
    // Sets one entry of each kind by hand, so every other role of this definition is missing and
    // has to fall back.
    TStyleDefinition partial;
    partial.Name = QStringLiteral("Partial");
    partial.Colors[std::size_t(TStyleColor::scPanel)] = 0x010203;
    partial.Fonts[std::size_t(TStyleFont::sfPanelTextNormal)] = 0x040506;
    partial.Panel[std::size_t(TPanelColor::Fill)] = 0x070809;
    partial.SystemColors[clWindow] = 0x0a0b0c;
    TActiveStyleScope scope(partial);
    EXPECT_TRUE(StyleServices().Enabled());
    EXPECT_EQ(StyleServices().GetStyleColor(TStyleColor::scPanel), TColor(0x010203));
    EXPECT_EQ(StyleServices().GetStyleFontColor(TStyleFont::sfPanelTextNormal), TColor(0x040506));
    EXPECT_EQ(StyleServices().GetPanelColor(TPanelColor::Fill), TColor(0x070809));
    EXPECT_EQ(StyleServices().GetPanelColor(TPanelColor::EdgeHighlight), clNone);
    // A missing role takes its system colour, as the style answers it.
    EXPECT_EQ(StyleServices().GetStyleColor(TStyleColor::scEdit), TColor(0x0a0b0c));
    // The system colour behind scEdit is clWindow, which this style defines as 0x0a0b0c. The one
    // behind scEditDisabled is clBtnFace, which it does not define, so the constant itself comes
    // back.
    EXPECT_EQ(StyleServices().GetStyleColor(TStyleColor::scEditDisabled), clBtnFace);
}

TEST(StyleServices, ActivationDressesTheApplicationAndTheSystemLookUndressesIt) {
    const QString ownStyle = QApplication::style()->name();
    int changes = 0;
    // The lambda refers to a local counter while the services outlive this test, so the connection
    // has to be cut before the function returns. It must also last beyond the inner scope, because
    // the second of the two expected changes comes when that scope ends.
    const auto connection =
        QObject::connect(&StyleServices(), &TStyleServices::StyleChanged, [&] { ++changes; });
    {
        TActiveStyleScope scope(DarkTestStyle());
        ASSERT_TRUE(StyleServices().Enabled());
        EXPECT_EQ(StyleServices().ActiveStyle()->Name, QStringLiteral("LumoriaDark"));
        EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QProgressBar::chunk")));
        // Rules for ordinary widgets reach the application's sheet, but the TStyleInfo block is
        // left out of it.
        EXPECT_FALSE(qApp->styleSheet().contains(QStringLiteral("TStyleInfo {")));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x25, 0x25, 0x26));
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x0e, 0x63, 0x9c));
    }
    QObject::disconnect(connection);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(StyleServices().Enabled());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), ownStyle);
}

TEST(StyleServices, TheParentBackgroundHoldsTheParentAndEarlierOverlappingSiblingsOnly) {
    // Each widget fills itself with one plain colour, so a pixel's colour tells which widget was
    // drawn there.
    const auto filled = [](QWidget* parent, const QColor& color, const QRect& bounds) {
        auto* widget = new QWidget(parent);
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
        widget->setGeometry(bounds);
        return widget;
    };
    QWidget window;
    QWidget* parent = filled(&window, Qt::red, QRect(0, 0, 100, 50));
    filled(parent, Qt::green, QRect(0, 0, 30, 50));   // before, overlapping the left part
    filled(parent, Qt::yellow, QRect(80, 0, 20, 50)); // before, not overlapping
    QWidget* control = filled(parent, Qt::black, QRect(20, 10, 40, 20));
    filled(parent, Qt::blue, QRect(40, 0, 20, 50)); // after: above the control, not under it
    // The image has the control's size and its own origin: pixel (x, y) stands for the point (x +
    // 20, y + 10) of the parent.
    QImage image(control->size(), QImage::Format_BGR888);
    // None of the widgets is white, so a pixel that was never drawn would fail the comparisons.
    image.fill(Qt::white);
    StyleServices().DrawParentBackground(*control, image);
    // Green covers the parent's columns 0 to 29, so image column 9 (20 + 9 = 29) is its last and
    // column 10 shows the red parent. Blue covers columns 40 to 59, which would reach image column
    // 39; red there proves that the later sibling was left out.
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(9, 19)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(10, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(39, 19)), QColor(Qt::red));
}

} // namespace
