// The effects with settings on their own (no dialog): properties written and read back, the custom
// matrix's divider and cells, its saved configurations, and the one-slider effects' single run.
#include "EffectsToolTestSupport.h"

#include "EffectsDistortion.h"
#include "EffectsFilters.h"
#include "ExEffectsUnit.h"
#include "ToolTestSupport.h"
#include "uCustomMatrixEffect.h"
#include "uPixelFormat.h"
#include "uScreenColorPicker.h"
#include "uSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The effects are locals of the tests, while Box and Results belong to the fixture. TearDown waits
// for the workers while both members still exist.
class EffectSettings : public TEffectsToolTest {
public:
    // The effect's controls built in a group box, without a first computation.
    template <class TEffect> std::unique_ptr<TEffect> Built(bool start = false) {
        auto effect = std::make_unique<TEffect>();
        // Set before Execute, so that with start true the first result is caught as well.
        effect->OnDone = [this](const QImage& result) { Results.push_back(result); };
        effect->Execute(Pattern(24, 16), &Box, start);
        return effect;
    }
    QGroupBox Box;
    std::vector<QImage> Results;
};

TEST_F(EffectSettings, PropertiesRoundTripForTheSevenWithSettings) {
    // Built is a template, so each row carries a lambda that names its class and returns the
    // effect through the base pointer. The 25 matrix cells hold 25 different numbers, so two
    // swapped cells would show.
    struct {
        const char* Name;
        std::function<std::unique_ptr<TExEffect>(EffectSettings&)> Make;
        const char* Properties;
    } cases[] = {
        {"Disorder",
         [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TDisorderEffect>(); },
         "LengthW=7;LengthH=9;Color=255;"},
        {"Gauss blur", [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TGausBlur>(); },
         "EffectSize=25;"},
        {"Sharpen", [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TSharpen>(); },
         "EffectSize=30;"},
        {"Pixels", [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TPixelsEffect>(); },
         "EffectWidthSize=4;EffectHeightSize=6;"},
        {"Wave", [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TWaveEffect>(); },
         "Frequency=5;Length=8;Horizontal=TRUE;Color=65280;"},
        {"Replace color",
         [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TReplaceColorEffect>(); },
         "ReplaceColorValue=200;ReplaceColorSize=3;ColorBase=16711680;ColorTo=32768;"},
        {"Custom Effect",
         [](EffectSettings& t) -> std::unique_ptr<TExEffect> { return t.Built<TCustomMatrixEffect>(); },
         "Devider=9;v1&1=1;v1&2=2;v1&3=3;v1&4=4;v1&5=5;v2&1=6;v2&2=7;v2&3=8;v2&4=9;v2&5=10;v3&1=11;v3&2=12;"
         "v3&3=13;v3&4=14;v3&5=15;v4&1=16;v4&2=17;v4&3=18;v4&4=19;v4&5=20;v5&1=21;v5&2=22;v5&3=23;v5&4=24;"
         "v5&5=25;"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<TExEffect> effect = c.Make(*this);
        const QString properties = QString::fromLatin1(c.Properties);
        // Reading needs the square brackets, but GetProperties returns the pairs without them;
        // whoever records a step adds the frame.
        effect->SetProperties(QLatin1Char('[') + properties + QLatin1Char(']'));
        EXPECT_EQ(effect->GetProperties(), properties) << c.Name;
        // The effects were built without a first run, so a result here comes from SetProperties.
        // Waiting before Results is cleared keeps a late picture from counting for the next
        // effect.
        ASSERT_TRUE(WaitForEffectWorkers());
        EXPECT_FALSE(Results.empty()) << c.Name;
        Results.clear();
    }
}

TEST_F(EffectSettings, MissingKeysTakeTheirDefaults) {
    const auto pixels = Built<TPixelsEffect>();
    pixels->SetProperties(QStringLiteral("[]"));
    // A missing size becomes 1, not 0.
    EXPECT_EQ(pixels->GetProperties(), QStringLiteral("EffectWidthSize=1;EffectHeightSize=1;"));
    const auto wave = Built<TWaveEffect>();
    wave->SetProperties(QStringLiteral("[Frequency=2;]"));
    // Just the frequency was given. The direction falls back to horizontal, and booleans are
    // written in capitals.
    EXPECT_EQ(wave->GetProperties(), QStringLiteral("Frequency=2;Length=1;Horizontal=TRUE;Color=1;"));
}

TEST_F(EffectSettings, ACellThatIsNoNumberComputesAsZeroButIsRecordedAsOne) {
    const auto custom = Built<TCustomMatrixEffect>(true);
    ASSERT_TRUE(WaitForEffectWorkers());
    // Drops the picture of the starting matrix, so what arrives later comes from the two edits.
    Results.clear();
    custom->Cell(0, 0)->setText(QStringLiteral("x"));
    custom->Divider()->setText(QStringLiteral("9"));
    ASSERT_TRUE(WaitForEffectWorkers());
    ASSERT_FALSE(Results.empty());
    EXPECT_TRUE(custom->GetProperties().startsWith(QStringLiteral("Devider=9;v1&1=1;v1&2=0;")));
    // The computed picture is the matrix with 0 in that cell and the divider 9.
    TMatrix5x5 matrix;
    for (int i = 0; i < 25; ++i)
        matrix.Weights[i] = custom->Cell(i / 5, i % 5)->text().toInt();
    matrix.Divisor = 9;
    QImage source = Pattern(24, 16);
    QImage expected = NewBitmap(TPixelFormat::pf24bit, 24, 16);
    // 23 and 15 are the last column and row of the 24 x 16 picture.
    MatrixFilter(0, 100, Zarvik::ScanLines24(source), Zarvik::ScanLines24(expected), 23, 15, matrix);
    // The last result counts, because the two edits may have delivered more than one picture.
    EXPECT_EQ(Results.back(), expected);
}

TEST_F(EffectSettings, ConfigurationsAreSavedUnderTheRuledNameListedLoadedAndDeleted) {
    const auto custom = Built<TCustomMatrixEffect>(true);
    ASSERT_TRUE(WaitForEffectWorkers());
    const QString section = TCustomMatrixEffect::ConfigurationSection();
    custom->NameEdit()->setText(QStringLiteral("a/b:c"));
    custom->Cell(1, 1)->setText(QStringLiteral("5"));
    custom->Divider()->setText(QStringLiteral("3"));
    custom->SaveClick();
    custom->NameEdit()->setText(QStringLiteral(".."));
    custom->SaveClick();
    // The name is cleaned before it becomes a settings key: a/b:c is stored as a_b_c. Two dots
    // stay an ordinary name beside it in the same section and do not lead up to the parent.
    EXPECT_EQ(AppSettings().ReadKeys(section), (QStringList{QStringLiteral(".."), QStringLiteral("a_b_c")}));
    // Cells are stored under row * 5 + column, counted from 0: Cell(1, 1) is key 6, and the
    // centre, Cell(2, 2), is key 12 and still holds its starting 1. The divider has a key of its
    // own.
    EXPECT_EQ(AppSettings().ReadString(section + QStringLiteral("\\a_b_c"), QStringLiteral("6")),
              QStringLiteral("5"));
    EXPECT_EQ(AppSettings().ReadString(section + QStringLiteral("\\a_b_c"), QStringLiteral("12")),
              QStringLiteral("1"));
    EXPECT_EQ(AppSettings().ReadString(section + QStringLiteral("\\a_b_c"), QStringLiteral("Divider")),
              QStringLiteral("3"));
    ASSERT_EQ(custom->Saved()->count(), 2);
    EXPECT_EQ(custom->Saved()->findText(QStringLiteral("a_b_c")), 1);

    ASSERT_TRUE(WaitForEffectWorkers());
    // Overwrites what was saved, so the 5 and the 3 seen after loading can come only from the
    // stored configuration.
    custom->Cell(1, 1)->setText(QStringLiteral("0"));
    custom->Divider()->setText(QStringLiteral("1"));
    ASSERT_TRUE(WaitForEffectWorkers());
    // Read after the wait, when the runs caused by the edits above have been counted.
    const int runs = ExEffectRoutineRuns();
    custom->Saved()->setCurrentIndex(1);
    custom->LoadClick();
    EXPECT_EQ(custom->Cell(1, 1)->text(), QStringLiteral("5"));
    EXPECT_EQ(custom->Divider()->text(), QStringLiteral("3"));
    ASSERT_TRUE(WaitForEffectWorkers());
    EXPECT_EQ(ExEffectRoutineRuns(), runs + 1); // the filled edits compute once

    custom->DeleteClick();
    EXPECT_EQ(AppSettings().ReadKeys(section), QStringList{QStringLiteral("..")});
    EXPECT_EQ(custom->Saved()->count(), 1);
    // One configuration is left in the list, but it is not selected in place of the deleted one.
    EXPECT_EQ(custom->Saved()->currentIndex(), -1);
}

TEST_F(EffectSettings, AOneSliderEffectComputesOnceForQuickMovesAndShowsTheLastValue) {
    const auto twist = Built<TTwistEffect>();
    ASSERT_TRUE(WaitForEffectWorkers());
    Results.clear();
    const int runs = ExEffectRoutineRuns();
    // The five values are set without returning to the event loop, so they must be gathered into a
    // single run that uses the last of them, 350.
    for (int value : {150, 200, 250, 300, 350})
        twist->Slider()->setValue(value);
    ASSERT_TRUE(WaitForEffectWorkers());
    EXPECT_EQ(ExEffectRoutineRuns(), runs + 1);
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(twist->Caption()->text(), QStringLiteral("Twist [350]"));
    QImage source = Pattern(24, 16), expected;
    Twist(source, expected, 350);
    EXPECT_EQ(Results.front(), expected);
    EXPECT_EQ(twist->GetProperties(), QString()); // one slider records nothing
}

TEST_F(EffectSettings, WithoutAScreenToReadSelectColorAsksForTheColourToReplace) {
    // A queue of prepared answers stands in for the colour dialog, so a click returns without a
    // user. The previous service is kept and put back at the end, since it is shared beyond this
    // test.
    const auto colours = std::make_shared<TQueuedColours>();
    const auto saved = SetColorDialogService(colours);
    const auto replace = Built<TReplaceColorEffect>();
    EXPECT_FALSE(CanPickScreenColor()); // offscreen
    QPushButton* select = replace->SelectColorButton();
    EXPECT_TRUE(select->isEnabled());
    EXPECT_GE(select->width(), select->sizeHint().width()) << "the caption is clipped";
    // The first click gets a colour, the second gets nullopt, which counts as Cancel.
    colours->Answers = {QColor(10, 20, 30), std::nullopt};
    // The number of pictures delivered before the click; one more afterwards proves that the new
    // colour was computed.
    const std::size_t runs = Results.size();
    select->click();
    EXPECT_EQ(colours->Asked, 1);
    ASSERT_TRUE(WaitForEffectWorkers());
    EXPECT_GT(Results.size(), runs) << "the new colour to replace was not previewed";
    // Red is the low byte: 10, 20, 30 is 0x0A + 0x14 * 256 + 0x1E * 65536 = 0x1E140A.
    EXPECT_TRUE(replace->GetProperties().contains(QStringLiteral("ColorBase=") + QString::number(0x1E140A)))
        << replace->GetProperties().toStdString();
    select->click(); // cancelled: kept
    EXPECT_EQ(colours->Asked, 2);
    EXPECT_TRUE(replace->GetProperties().contains(QStringLiteral("ColorBase=") + QString::number(0x1E140A)));
    SetColorDialogService(saved);
}

} // namespace
