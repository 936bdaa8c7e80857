// Every simple effect and the effects with settings, applied in one editor, written to an action file
// and replayed on the same picture in another: the replayed picture equals the interactive one byte for
// byte (the noise and scatter effects with a fixed seed).
#include "EffectsToolTestSupport.h"

#include "EffectsDistortion.h"
#include "EffectsFilters.h"
#include "uActionFiles.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

namespace {

// Relies on the fixture's seed source returning one constant. With a new seed for each run, the
// effects that use random numbers would differ between the interactive run and the replay, and the
// byte comparison would fail.
class EffectsReplay : public TEffectsToolTest {
protected:
    // Applies the effect of the row interactively (properties framed, for an effect with settings),
    // saves the history's actions, replays them on the same file and compares.
    void ExpectSameReplay(int row, const QString& properties) {
        SCOPED_TRACE(row);
        const QImage original = Pattern(64, 48, row + 3);
        TImageEditor* editor = OpenedEditor(original, QStringLiteral("source%1.png").arg(row));
        TEffectsToolPanelClass* panel = OpenEffects(*editor);
        // An ASSERT in this helper leaves just the helper, so the calling loop still goes on to
        // the next row.
        ASSERT_NE(panel, nullptr);
        // Rows 0 to 8 put their result in the panel and need MakeImage to record it. From row 9 on
        // the effect opens a dialog, and RunWithSettings returns after its script has pressed Ok.
        if (row < 9) {
            ASSERT_TRUE(RunSimple(*panel, row));
            panel->MakeImage();
        } else {
            // Ok in the effect's dialog makes the step itself.
            RunWithSettings(*panel, row, properties);
        }
        // Entry 0 is the opened picture and entry 1 the effect's step.
        ASSERT_EQ(editor->History().Count(), 2);
        const QImage interactive = editor->CurrentImage();

        QStringList actions;
        // Entry 0 is saved along with the effect's step, so index 1 means the same step in the
        // saved list and in the replayed history.
        for (int i = 0; i < editor->History().Count(); ++i)
            actions << editor->History().Actions(i);
        const QString file = Path(QStringLiteral("steps%1.dbact").arg(row));
        ASSERT_TRUE(SaveActionsToFile(file, actions));
        QStringList loaded;
        ASSERT_TRUE(LoadActionsFromFile(file, loaded));

        TImageEditor* replay = NewEditor();
        // Opens the file the first editor read, not its current image, so both runs start from the
        // same decoded pixels.
        ASSERT_TRUE(replay->OpenFileName(FSourceFile, false));
        const QString target = Path(QStringLiteral("replayed%1.png").arg(row));
        replay->ExecuteActions(loaded);
        replay->SaveImageToFile(target, true);
        // The save was requested before this wait, so the target file may be read only after the
        // wait has succeeded.
        ASSERT_TRUE(replay->WaitForActions());
        // Images of different formats compare unequal even with the same colours, and a PNG need
        // not load as 24-bit, hence the conversion.
        EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_BGR888), interactive);
        // The replay must record the same text too, or replaying its own history could give
        // another picture.
        EXPECT_EQ(replay->History().Actions(1), actions.at(1));
    }
};

TEST_F(EffectsReplay, EverySimpleEffectReplaysByteForByte) {
    for (int row = 0; row < 9; ++row)
        ExpectSameReplay(row, QString());
}

TEST_F(EffectsReplay, EffectsWithSettingsReplayByteForByte) {
    // A row is 9 plus the class's place in the registry. Empty properties leave the settings the
    // dialog opened with. Colours are decimal with red in the low byte: 255 is red, 65280
    // (0x00FF00) is green and 8421504 (0x808080) is grey.
    struct {
        int Row;
        const char* Properties;
    } cases[] = {
        {9, "[LengthW=4;LengthH=3;Color=255;]"},                                           // Disorder
        {10, "[EffectSize=17;]"},                                                          // Gauss blur
        {11, ""},                                                                          // Linear blur
        {12, "[EffectSize=30;]"},                                                          // Sharpen
        {13, "[EffectWidthSize=4;EffectHeightSize=6;]"},                                   // Pixels
        {14, "[Frequency=4;Length=6;Horizontal=TRUE;Color=65280;]"},                       // Wave
        {15, ""},                                                                          // Custom grayscale
        {16, ""},                                                                          // Custom sepia
        {17, "[ReplaceColorValue=200;ReplaceColorSize=3;ColorBase=8421504;ColorTo=255;]"}, // Replace color
        {18, ""},                                                                          // Color noise
        {19, ""},                                                                          // Mono noise
        {20, ""},                                                                          // Fish eye
        {21, ""},                                                                          // Twist
        {22, "[Devider=9;v1&1=0;v1&2=0;v1&3=1;v1&4=0;v1&5=0;v2&1=0;v2&2=1;v2&3=2;v2&4=1;v2&5=0;v3&1=1;v3&2=2;"
             "v3&3=-3;v3&4=2;v3&5=1;v4&1=0;v4&2=1;v4&3=2;v4&4=1;v4&5=0;v5&1=0;v5&2=0;v5&3=1;v5&4=0;v5&5=0;]"},
    };
    for (const auto& c : cases)
        ExpectSameReplay(c.Row, QString::fromLatin1(c.Properties));
}

TEST_F(EffectsReplay, AWaveRecordedHorizontalReplaysHorizontal) {
    const QImage original = Pattern(64, 48);
    TImageEditor* editor = OpenedEditor(original);
    editor->ExecuteActions(
        {Action(EffectsToolID, QStringLiteral("{9E1AE930-6903-497B-AA2F-CFABE87A10B8}"
                                              "[Frequency=4;Length=6;Horizontal=TRUE;Color=0;]"))});
    ASSERT_TRUE(editor->WaitForActions());
    QImage source = original.copy(), horizontal, vertical;
    // Wave takes the length before the frequency, the reverse of their order in the recorded
    // properties.
    Wave(source, horizontal, 6, 4, true, 0);
    Wave(source, vertical, 6, 4, false, 0);
    // If both directions gave the same picture, the comparison below would pass whatever direction
    // was replayed.
    ASSERT_NE(horizontal, vertical);
    EXPECT_EQ(editor->CurrentImage(), horizontal);
}

TEST_F(EffectsReplay, ACustomEffectRecordedWithDivider9ReplaysWithIt) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    QString properties = QStringLiteral("[Devider=9;");
    TMatrix5x5 matrix;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            // The middle row and column form a cross of nine cells weighted 2. They add up to 18,
            // twice the divider, so a divider that fell back to another value would change the
            // picture.
            const int weight = i == 3 || j == 3 ? 2 : 0;
            // Keys count rows and columns from 1, the array is row by row from 0: v3&2 lands at 5
            // * 2 + 1 = 11.
            matrix.Weights[5 * (i - 1) + (j - 1)] = weight;
            properties += QStringLiteral("v%1&%2=%3;").arg(i).arg(j).arg(weight);
        }
    matrix.Divisor = 9;
    editor->ExecuteActions({Action(EffectsToolID, QStringLiteral("{84ABBC44-9F9D-4373-9676-6BD986B4464E}") +
                                                      properties + QLatin1Char(']'))});
    ASSERT_TRUE(editor->WaitForActions());
    QImage source = original.copy();
    QImage expected = NewBitmap(TPixelFormat::pf24bit, 40, 30);
    // 39 and 29 are the last column and row of the 40 x 30 picture, not its size.
    MatrixFilter(0, 100, Zarvik::ScanLines24(source), Zarvik::ScanLines24(expected), 39, 29, matrix);
    EXPECT_EQ(editor->CurrentImage(), expected);
}

} // namespace
