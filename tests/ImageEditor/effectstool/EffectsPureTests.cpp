// The pure rules of the effects: reading properties, the caption formats, the configuration name
// rule, the dialog's alpha and zoom steps, Sharpen's alpha, and the registry's order and names.
#include "EffectsToolUnit.h"
#include "ExEffectFormUnit.h"
#include "ExEffects.h"
#include "ExEffectsUnit.h"
#include "uCustomMatrixEffect.h"
#include "uEffectsManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Broken framing and an absent key both come back as an empty string, so a caller cannot tell the
// two apart. The value runs up to the next semicolon.
TEST(EffectProperties, ReadPropertyTakesTheFramedPairs) {
    struct {
        const char* Name;
        const char* Text;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"plain", "[EffectSize=10;]", "EffectSize", "10"},
        {"second pair", "[A=1;B=22;]", "B", "22"},
        {"no opening bracket", "EffectSize=10;]", "EffectSize", ""},
        {"no closing ;]", "[EffectSize=10;", "EffectSize", ""},
        {"key absent", "[A=1;]", "B", ""},
        {"a key that is another's tail finds the earlier pair", "[CustomWidth=7;Width=3;]", "Width", "7"},
        {"after the first ;] nothing counts", "[A=1;][B=2;]", "B", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TExEffect::ReadProperty(QString::fromLatin1(c.Text), QString::fromLatin1(c.Key)),
                  QString::fromLatin1(c.Expected))
            << c.Name;
}

TEST(EffectProperties, IntegersAndBooleansFallBackToTheirDefaults) {
    EXPECT_EQ(TExEffect::ReadIntProperty(QStringLiteral("[V=42;]"), QStringLiteral("V"), 1), 42);
    EXPECT_EQ(TExEffect::ReadIntProperty(QStringLiteral("[V=x;]"), QStringLiteral("V"), 1), 1);
    EXPECT_EQ(TExEffect::ReadIntProperty(QStringLiteral("[]"), QStringLiteral("V"), 7), 7);
    // The default counts when the key is absent. A key that is present with something other than
    // the word true, in small or capital letters, reads as false, so H=1 gives false even with the
    // default true. Integers differ: the unreadable x above falls back to the default.
    struct {
        const char* Text;
        bool Default;
        bool Expected;
    } cases[] = {{"[H=true;]", false, true},
                 {"[H=TRUE;]", false, true},
                 {"[H=1;]", true, false},
                 {"[X=TRUE;]", true, true},
                 {"[X=TRUE;]", false, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TExEffect::ReadBoolProperty(QString::fromLatin1(c.Text), QStringLiteral("H"), c.Default),
                  c.Expected)
            << c.Text;
}

TEST(EffectTexts, CaptionsTakeTheirNumberAndConfigurationNamesOneLevel) {
    EXPECT_EQ(FormatEffectInt(QStringLiteral("Width [%d]"), 4), QStringLiteral("Width [4]"));
    EXPECT_EQ(FormatEffectFloat(QStringLiteral("Radius: [%2.1f]"), 0.0), QStringLiteral("Radius: [0.0]"));
    EXPECT_EQ(FormatEffectFloat(QStringLiteral("Effect size: [%2.1f]"), 2.5),
              QStringLiteral("Effect size: [2.5]"));
    // A translation with another format cannot reach the number's formatting.
    EXPECT_EQ(FormatEffectInt(QStringLiteral("Width [%s]"), 4), QStringLiteral("Width [%s]"));
    // Slash, colon, semicolon and backslash each become one underscore, so different names can end
    // up the same: a/b and a:b both turn into a_b. Dots are kept, even when the name is nothing
    // else.
    struct {
        const char* Text;
        const char* Expected;
    } names[] = {{"a/b:c", "a_b_c"}, {"x;y\\z", "x_y_z"}, {"plain", "plain"}, {"..", ".."}};
    for (const auto& n : names)
        EXPECT_EQ(TCustomMatrixEffect::ConfigurationName(QString::fromLatin1(n.Text)),
                  QString::fromLatin1(n.Expected));
}

TEST(EffectDialogRules, AlphaAndZoomSteps) {
    // The three values fit 255 * (20 - n) / 20 cut to a whole number: 2 gives 229.5 and so 229, 10
    // gives 127.5 and so 127, and 20 gives 0.
    EXPECT_EQ(TExEffectForm::AlphaOf(2), 229);
    EXPECT_EQ(TExEffectForm::AlphaOf(20), 0);
    EXPECT_EQ(TExEffectForm::AlphaOf(10), 127);
    double zoom = 100;
    // A step out divides by 1.2, and 100 / 1.728 is 57.87 after three of them. The zoom is not
    // rounded between steps.
    for (int i = 0; i < 3; ++i)
        zoom = TExEffectForm::ZoomStep(zoom, false);
    EXPECT_NEAR(zoom, 57.87, 0.01);
    zoom = 100;
    // Forty steps in go past the upper limit, so the exact 1600 shows that the step itself holds
    // the zoom there.
    for (int i = 0; i < 40; ++i)
        zoom = TExEffectForm::ZoomStep(zoom, true);
    EXPECT_EQ(zoom, 1600);
    // Dividing by 1.2, it takes 41 steps to bring 1600 down to the lower limit. The remaining 19
    // must leave the zoom at exactly 1.
    for (int i = 0; i < 60; ++i)
        zoom = TExEffectForm::ZoomStep(zoom, false);
    EXPECT_EQ(zoom, 1);
}

TEST(EffectDialogRules, SharpenAlphaRunsFromTwoToFive) {
    // The values fit 2 + position / 10, so position 10 gives 3 and position 30 gives 5.
    EXPECT_FLOAT_EQ(TSharpen::AlphaOf(0), 2.0f);
    EXPECT_FLOAT_EQ(TSharpen::AlphaOf(10), 3.0f);
    EXPECT_FLOAT_EQ(TSharpen::AlphaOf(30), 5.0f);
}

// The order is a contract: the panel lists the effects in it, and the replay and tool tests choose
// an effect by its row, 0 to 8 for the simple ones and 9 + i for class i. Moving an entry shifts
// those rows.
TEST(EffectsRegistry, NineSimpleEffectsThenFourteenClassesInOrder) {
    TEffectsManager manager;
    manager.RegisterEffects();
    const QStringList simple = {"Sepia",       "Grayscale", "Dither",    "Inverse",       "Auto levels",
                                "Auto colors", "Emboss",    "Smoothing", "Optimize image"};
    ASSERT_EQ(manager.GetBaseEffects().size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(manager.GetBaseEffects()[i].Name, simple[i]);
    const QStringList classes = {
        "Disorder",     "Gauss blur",    "Linear blur", "Sharpen",    "Pixels",   "Wave",  "Custom grayscale",
        "Custom sepia", "Replace color", "Color noise", "Mono noise", "Fish eye", "Twist", "Custom Effect"};
    ASSERT_EQ(manager.GetExEffects().size(), 14u);
    for (int i = 0; i < 14; ++i) {
        // The list holds factories, not effects, so the entry has to be called to get an object
        // that can be asked for its name.
        const auto effect = manager.GetExEffects()[i]();
        EXPECT_EQ(effect->GetName(), classes[i]);
        // 32 hex digits, 4 hyphens and the 2 braces make 38 characters. The braces are part of the
        // ID, and lookups and recorded steps use it in that form.
        EXPECT_EQ(effect->GetID().size(), 38);
    }
    // The IDs come from both lists, simple effects and classes, since one lookup serves them both.
    // An ID found in neither gives a fixed name instead of an empty one.
    struct {
        const char* ID;
        const char* Name;
    } names[] = {{"{CA27D483-3F3D-4805-B5CE-56E3D9C3F3ED}", "Sepia"},
                 {"{718F3546-E030-4CBF-BE61-49DAD7232B10}", "Optimize image"},
                 {"{C7DB416B-BD8E-4F7D-8A44-309C4FA9B451}", "Gauss blur"},
                 {"{84ABBC44-9F9D-4373-9676-6BD986B4464E}", "Custom Effect"},
                 {"{00000000-0000-0000-0000-000000000000}", "Unknown"}};
    for (const auto& n : names)
        EXPECT_EQ(manager.GetEffectNameByID(QString::fromLatin1(n.ID)), QString::fromLatin1(n.Name));
}

TEST(EffectsRegistry, TheActionsWindowNamesAnEffectsStep) {
    // A recorded step nests its parts: the tool's ID in double braces, then in square brackets the
    // effect's ID followed by its own framed properties. The caption needs just the inner ID; with
    // nothing inside the brackets it falls back to Unknown.
    const QString action = QStringLiteral("{{2AA20ABA-9205-4655-9BCE-DF3534C4DD79}}[{C7DB416B-BD8E-4F7D-8A44-"
                                          "309C4FA9B451}[EffectSize=10;]]");
    EXPECT_EQ(EffectsActionCaption(action), QStringLiteral("Effects [Gauss blur]"));
    EXPECT_EQ(EffectsActionCaption(QStringLiteral("{{2AA20ABA-9205-4655-9BCE-DF3534C4DD79}}[]")),
              QStringLiteral("Effects [Unknown]"));
}

TEST(EffectTexts, TheBuiltInEnglishGivesTheCyrillicKeysEnglishTexts) {
    // The key starts with a Cyrillic letter that looks like a Latin C, so key and translation
    // differ although they read alike. Retyping the key in Latin letters would make it another
    // key.
    EXPECT_EQ(TExEffect::TranslateEffectText(QStringLiteral("Сolor - Grayscale [%d]")),
              QStringLiteral("Color - Grayscale [%d]"));
    // The placeholder must survive translation unchanged, because the number is formatted into the
    // translated text.
    EXPECT_EQ(TExEffect::TranslateEffectText(QStringLiteral("Сила эффекта: [%2.1f]")),
              QStringLiteral("Effect strength: [%2.1f]"));
}

} // namespace
