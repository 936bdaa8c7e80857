// Reading the pairs of an action string, as every tool's replay does.

#include "ToolsUnit.h"

#include <gtest/gtest.h>

namespace {

// The doubled braces are right: the action string puts one pair around an ID that brings its own.
const QString RotateAction =
    QStringLiteral("{{747B3EAF-6219-4A96-B974-ABEB1405914B}}[Angle=90;Action=7;BkColor=0;]");

// The value runs from the first match of the name after the opening bracket. Without that bracket,
// or without the closing ";]", the result is empty. Names are not matched whole: looking for Width
// finds the tail of CustomWidth and returns 300. A tool must therefore not write a name that ends
// in another one ahead of it.
TEST(ToolProperty, ValuesAreFoundByPlainSearchUpToTheClosingPair) {
    const struct {
        const char* Case;
        QString Action;
        QString Name;
        QString Expected;
    } cases[] = {
        {"first pair", RotateAction, QStringLiteral("Angle"), QStringLiteral("90")},
        {"middle pair", RotateAction, QStringLiteral("Action"), QStringLiteral("7")},
        {"last pair", RotateAction, QStringLiteral("BkColor"), QStringLiteral("0")},
        {"missing name", RotateAction, QStringLiteral("Width"), QString()},
        {"tail of an earlier name", QStringLiteral("{x}[CustomWidth=300;Width=5;]"), QStringLiteral("Width"),
         QStringLiteral("300")},
        {"no closing pair", QStringLiteral("{x}[Angle=90]"), QStringLiteral("Angle"), QString()},
        {"no bracket", QStringLiteral("Angle=90;]"), QStringLiteral("Angle"), QString()},
        {"empty value", QStringLiteral("{x}[A=;B=2;]"), QStringLiteral("A"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TToolsPanelClass::GetProperty(c.Action, c.Name), c.Expected) << c.Case;
}

TEST(ToolProperty, IntegersFallBackToTheDefaultWhenEmptyOrNotDecimal) {
    // The default of 9 matches none of the stored values, so a fallback cannot be mistaken for a
    // value that was read.
    const QString action = QStringLiteral("{x}[A=12;B=abc;C=;D=-4;E=1.5;]");
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("A"), 9), 12);
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("B"), 9), 9);
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("C"), 9), 9);
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("D"), 9), -4);
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("E"), 9), 9);
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("Z"), 9), 9);
}

// Each default is the opposite of the expected result, so the answer must come from the text. A
// present value such as "1" or "yes" is false even when the default is true; the default counts
// only when the name is missing.
TEST(ToolProperty, BooleansAreTrueOnlyForTrueInAnyCase) {
    const QString action = QStringLiteral("{x}[a=true;b=True;c=TRUE;d=1;e=false;f=yes;]");
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(TToolsPanelClass::GetBoolProperty(action, QString::fromLatin1(name), false)) << name;
    }
    for (const char* name : {"d", "e", "f"}) {
        EXPECT_FALSE(TToolsPanelClass::GetBoolProperty(action, QString::fromLatin1(name), true)) << name;
    }
    EXPECT_TRUE(TToolsPanelClass::GetBoolProperty(action, QStringLiteral("missing"), true));
    EXPECT_FALSE(TToolsPanelClass::GetBoolProperty(action, QStringLiteral("missing"), false));
}

} // namespace
