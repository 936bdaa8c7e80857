// The rotate and resize tools: their pure choices as tables, and both panels in a real editor on real
// files, with their workers.

#include "EditorTestSupport.h"
#include "EffectsGeometry.h"
#include "JpegToolSupport.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "Zarvik.Controls.Angle.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapResample.h"
#include "uStretch.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// EXIF orientation 6 needs a turn to the right, 3 a half turn and 8 a turn to the left.
// Orientation 1 is upright and 0 is no valid value, so both choose nothing, as does a 6 when the
// file has no EXIF.
TEST(RotateChoice, AutoFollowsTheExifOrientation) {
    const struct {
        bool HasExif;
        int Orientation;
        int Item;
    } cases[] = {{true, 6, riRight},  {true, 3, riHalf},   {true, 8, riLeft},
                 {true, 1, riChoose}, {true, 0, riChoose}, {false, 6, riChoose}};
    for (const auto& c : cases)
        EXPECT_EQ(RotateItemForExif(c.HasExif, c.Orientation), c.Item) << c.Orientation << c.HasExif;
    // A custom angle and "choose" have no fixed routine, so the result tests as false and callers
    // must check it before calling it.
    EXPECT_FALSE(RotateRoutineForItem(riCustom));
    EXPECT_FALSE(RotateRoutineForItem(riChoose));
    EXPECT_TRUE(RotateRoutineForItem(riFlipVertical));
    // A TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RRGGBB
    // notation; the two conversions undo each other.
    EXPECT_EQ(ToTColor(QColor(0x11, 0x22, 0x33)), 0x332211u);
    EXPECT_EQ(FromTColor(0x332211u), QColor(0x11, 0x22, 0x33));
}

// Covers the two steps from the controls to a size: text to a factor, then the choice and the
// picture to a target size in pixels.
TEST(ResizeChoice, ScaleFactorsAndTargetSizes) {
    // The percent sign is optional, so "33" means 0.33, and blanks around the parts are allowed.
    // Empty text means full size. The whole text must be a plain number: digits inside other text,
    // a sign, an exponent or a second percent sign give no value.
    const struct {
        QString Text;
        std::optional<double> Factor;
    } factors[] = {{QStringLiteral("75%"), 0.75},
                   {QStringLiteral("12.5%"), 0.125},
                   {QStringLiteral("33"), 0.33},
                   {QStringLiteral(" 50 % "), 0.5},
                   {QString(), 1.0},
                   {QStringLiteral("abc"), std::nullopt},
                   {QStringLiteral("/tmp/a1b5"), std::nullopt},
                   {QStringLiteral("-5"), std::nullopt},
                   {QStringLiteral("1e3"), std::nullopt},
                   {QStringLiteral("50%%"), std::nullopt}};
    for (const auto& f : factors) {
        const std::optional<double> factor = ResizeScaleFactor(f.Text);
        // Stops before the comparison below if only one side has a value, since that line
        // dereferences both.
        ASSERT_EQ(factor.has_value(), f.Factor.has_value()) << f.Text.toStdString();
        if (factor)
            EXPECT_DOUBLE_EQ(*factor, *f.Factor) << f.Text.toStdString();
    }

    // The defaults fill fields that a case does not depend on, so each row of the table names only
    // what matters to it.
    const auto choice = [](TResizeChoice::TMode mode, bool keep, double factor = 1, int w = 100,
                           int h = 100) {
        TResizeChoice c;
        c.Mode = mode;
        c.KeepAspect = keep;
        c.Factor = factor;
        c.CustomWidth = w;
        c.CustomHeight = h;
        return c;
    };
    // With the aspect ratio kept, the smaller of the two scales wins. A 600x300 picture in a
    // 300x300 box has scales 0.5 and 1, which gives 300x150; 1000x500 in 600x800 has 0.6 and 1.6,
    // which gives 600x300. Without it the box is the result. No side falls below one pixel, so a
    // factor of 0, a custom side of 0 or no choice at all still gives a valid size.
    const struct {
        const char* Case;
        TResizeChoice Choice;
        QSize Picture;
        QSize Expected;
    } sizes[] = {
        {"200% with aspect", choice(TResizeChoice::Percent, true, 2), {100, 50}, {200, 100}},
        {"200% without", choice(TResizeChoice::Percent, false, 2), {100, 50}, {200, 100}},
        {"custom with aspect", choice(TResizeChoice::Custom, true, 1, 300, 300), {600, 300}, {300, 150}},
        {"custom without", choice(TResizeChoice::Custom, false, 1, 300, 300), {600, 300}, {300, 300}},
        {"600x800 fits 600 wide, 800 high", choice(TResizeChoice::To600x800, true), {1000, 500}, {600, 300}},
        {"600x800 without", choice(TResizeChoice::To600x800, false), {1000, 500}, {600, 800}},
        {"100x100", choice(TResizeChoice::To100, false), {1000, 500}, {100, 100}},
        {"none", choice(TResizeChoice::None, false), {1000, 500}, {1, 1}},
        {"0% is one pixel", choice(TResizeChoice::Percent, false, 0), {1000, 500}, {1, 1}},
        {"a custom 0 is one pixel", choice(TResizeChoice::Custom, true, 1, 0, 300), {600, 300}, {1, 1}},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(ResizeTargetSize(s.Choice, s.Picture), s.Expected) << s.Case;
}

// Tests run the panels in a real editor, with results computed by workers and delivered through
// the event loop. Anything that depends on a result must therefore pump events before it looks.
class RotateResize : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        RegisterRotateTool();
        RegisterResizeTool();
    }
    void TearDown() override {
        TEditorTest::TearDown();
        UnregisterEditorTool(ekResize);
    }
    TImageEditor* Opened(const QString& file) {
        TImageEditor* editor = NewEditor();
        EXPECT_TRUE(editor->OpenFileName(file, false));
        return editor;
    }
    // Encodes the picture and then inserts an EXIF segment with the given orientation; the pixels
    // themselves are not turned. Each call writes the same exif.jpg, so an editor must have loaded
    // one file before the next is made.
    QString JpegWithOrientation(const QImage& picture, int orientation) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, "JPG", 95));
        const QString path = Path(QStringLiteral("exif.jpg"));
        EXPECT_TRUE(JpegToolSupport::WriteFile(
            path, JpegToolSupport::InsertSegments(jpeg, JpegToolSupport::ExifSegment(orientation))));
        return path;
    }
    // Runs the event loop for the full time, as the condition never holds. Used before checking
    // that something did not happen, where there is no event to wait for.
    static void Settle(int ms = 150) {
        ProcessEventsUntil([] { return false; }, ms);
    }
};

TEST_F(RotateResize, AnOrientationSixJpegOpensTurnedRightSoAutoHasNothingLeftToTurn) {
    // The same pixels stored upright, for what the turn should give.
    const QImage stored = Opened(JpegWithOrientation(Pattern(64, 32), 1))->CurrentImage().copy();
    // The same pixels are now marked with orientation 6. Both pictures went through the same JPEG
    // encoding, so the comparison with the turned copy can be exact.
    TImageEditor* editor = Opened(JpegWithOrientation(Pattern(64, 32), 6));
    const QImage loaded = editor->CurrentImage().copy();
    QImage source = stored.copy(), turned;
    RotateCopy90(source, turned);
    EXPECT_EQ(loaded, turned) << "not opened as its EXIF shows it";
    editor->OpenToolPanel(ekRotate);
    auto* rotate = dynamic_cast<TRotateToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(rotate, nullptr);
    auto* items = rotate->findChild<QButtonGroup*>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->button(riChoose)->text().front(), QChar(0x0421)); // the Cyrillic Es
    EXPECT_TRUE(items->button(riChoose)->isChecked());
    // The picture was already turned on opening, so Auto must start no computation. A preview here
    // would mean that the orientation was applied a second time.
    items->button(riAuto)->click();
    Settle();
    EXPECT_TRUE(rotate->Preview().isNull()) << "turned twice";
    EXPECT_EQ(editor->CurrentImage(), loaded);
    // Applying with nothing computed closes the panel and adds no step, so the history still holds
    // only the opening.
    rotate->MakeImage();
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_EQ(editor->OpenToolKind(), ekNone);

    // A PNG written without EXIF takes the other way to the same end: Auto finds no orientation to
    // follow.
    TImageEditor* plain = Opened(WritePicture(QStringLiteral("plain.png"), Pattern(40, 30)));
    const QImage original = plain->CurrentImage().copy();
    plain->OpenToolPanel(ekRotate);
    auto* other = dynamic_cast<TRotateToolPanelClass*>(plain->OpenTool());
    ASSERT_NE(other, nullptr);
    other->findChild<QButtonGroup*>()->button(riAuto)->click();
    Settle();
    EXPECT_TRUE(other->Preview().isNull());
    EXPECT_EQ(plain->CurrentImage(), original);
    other->MakeImage();
    EXPECT_EQ(plain->History().Count(), 1);
    EXPECT_EQ(plain->OpenToolKind(), ekNone);
}

TEST_F(RotateResize, QuickAngleChangesComputeOnceAndApplyBeforeAResultAppliesItWhenItComes) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("a.png"), Pattern(60, 40)));
    const QImage original = editor->CurrentImage().copy();
    editor->OpenToolPanel(ekRotate);
    auto* rotate = dynamic_cast<TRotateToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(rotate, nullptr);
    auto* picker = rotate->findChild<Zarvik::TAngle*>(TRotateToolPanelClass::AngleName);
    ASSERT_NE(picker, nullptr);
    // The counter is shared by all rotate workers and is not reset between tests, so only the
    // difference from here on counts.
    const int before = TRotateEffectThread::Computations.load();
    // The three changes come without the event loop running in between, so they collapse into one
    // computation, for the last angle.
    for (int angle : {10, 20, -30})
        picker->SetAngle(angle);
    EXPECT_EQ(rotate->ItemIndex(), riCustom);
    // Angles are kept from 0 to 359, so -30 reads back as 330.
    EXPECT_EQ(rotate->AngleValue(), 330);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !rotate->Preview().isNull(); }));
    // Waits on after the preview has come, so that a late second computation would still be
    // counted.
    Settle();
    EXPECT_EQ(TRotateEffectThread::Computations.load() - before, 1);
    QImage source = original.copy(), expected;
    RotateImage(source, expected, 0, -30);
    EXPECT_EQ(rotate->Preview(), expected);

    // Close tool restores the picture.
    auto* close = rotate->findChild<Zarvik::TWebLink*>(TToolsPanelClass::CloseLinkName);
    ASSERT_NE(close, nullptr);
    // The preview was never applied, so closing must bring back the original pixels.
    emit close->OnClick(close);
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    EXPECT_EQ(editor->CurrentImage(), original);

    // A start, and Apply before its result: the step is what the controls say, made when it comes.
    editor->OpenToolPanel(ekRotate);
    auto* again = dynamic_cast<TRotateToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(again, nullptr);
    again->findChild<QButtonGroup*>()->button(riLeft)->click();
    // No event has been processed since the click, so there is no result yet. The panel has to
    // stay open, remember the request and close itself once the worker delivers.
    again->MakeImage();
    ASSERT_TRUE(ProcessEventsUntil([&] { return editor->OpenToolKind() == ekNone; }));
    Settle();
    // The opening and one turn: an early Apply must neither lose the step nor add it twice.
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_TRUE(editor->History().Actions(1).contains(QStringLiteral("Action=%1;").arg(riLeft)))
        << editor->History().Actions(1).toStdString();
    // A quarter turn swaps the sides, so 60x40 becomes 40x60.
    EXPECT_EQ(editor->CurrentImage().size(), original.size().transposed());
}

TEST_F(RotateResize, ResizeOpensFittedIntoSixHundredByEightHundredAndSmoothEnlargingInterpolates) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("big.png"), Pattern(1000, 500)));
    editor->OpenToolPanel(ekResize);
    auto* resize = dynamic_cast<TResizeToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(resize, nullptr);
    // No control has been touched: opening the panel alone starts a preview with the default
    // choice, and 1000x500 scaled by 0.6 gives 600x300.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !resize->Preview().isNull(); }));
    EXPECT_EQ(resize->Preview().size(), QSize(600, 300));
    resize->MakeImage();
    ASSERT_EQ(editor->History().Count(), 2);
    // The step records all the settings, including those not in use, so the order and spelling of
    // the fields are part of the saved format. Only the end is compared, as the text begins with
    // the tool's ID.
    EXPECT_TRUE(editor->History().Actions(1).endsWith(QStringLiteral(
        "}[ResizeTo100x100=false;ResizeTo200x200=false;ResizeTo600x800=true;ResizeToCustom=false;"
        "SaveProportions=true;ResizeToPercent=false;ResizeMethod=0;CustomWidth=100;CustomHeight=100;"
        "PercentValue=100;]")));

    TImageEditor* small = Opened(WritePicture(QStringLiteral("small.png"), Pattern(100, 50)));
    const QImage original = small->CurrentImage().copy();
    small->OpenToolPanel(ekResize);
    auto* panel = dynamic_cast<TResizeToolPanelClass*>(small->OpenTool());
    ASSERT_NE(panel, nullptr);
    auto* width = panel->findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName);
    auto* height = panel->findChild<QLineEdit*>(TResizeToolPanelClass::CustomHeightName);
    // Setting the text by code does not emit textEdited. Both fields therefore hold 300 before the
    // one signal below makes the panel read them.
    height->setText(QStringLiteral("300"));
    width->setText(QStringLiteral("300"));
    emit width->textEdited(width->text()); // typing checks Custom size
    EXPECT_EQ(panel->Choice().Mode, TResizeChoice::Custom);
    // Waits for the size and not just for a preview, because opening the panel already started one
    // for the default choice, 600x300 here. The custom box gives scales 3 and 6, so 3 wins and the
    // result is 300x150.
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel->Preview().size() == QSize(300, 150); }));
    QImage source = original.copy();
    QImage expected(1, 1, QImage::Format_BGR888);
    StretchInterpolateProgress(0, 0, 300, 150, source.rect(), source, expected);
    EXPECT_EQ(panel->Preview(), expected);
    // A bilinear stretch to the same size must differ, which shows that the default method takes
    // the interpolating routine when it enlarges.
    QImage bilinear;
    StretchBilinear(300, 150, source, bilinear);
    EXPECT_NE(panel->Preview(), bilinear);
}

TEST_F(RotateResize, ReplayedStepsWithNothingToDoCompleteAtOnceAndAMissingColourIsBlack) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("r.png"), Pattern(50, 30)));
    const QImage original = editor->CurrentImage().copy();
    const QString rotate = QStringLiteral("{") + TRotateToolPanelClass::ToolID + QStringLiteral("}[");
    // Neither action turns this picture: 0 selects no turn, whatever Angle says, and 1 finds
    // nothing to do. Both steps must finish inside the call, so replaying is over without a wait
    // and the history does not grow.
    editor->ExecuteActions({rotate + QStringLiteral("Angle=90;Action=0;BkColor=255;]"),
                            rotate + QStringLiteral("Angle=0;Action=1;BkColor=0;]")});
    EXPECT_FALSE(editor->IsReplaying());
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_EQ(editor->CurrentImage(), original);

    // The turn leaves out BkColor and the resize names only three of its fields, so the replay has
    // to fill in defaults.
    editor->ExecuteActions(
        {rotate + QStringLiteral("Angle=33;Action=7;]"),
         QStringLiteral("{") + TResizeToolPanelClass::ToolID +
             QStringLiteral("}[ResizeToPercent=true;PercentValue=33;SaveProportions=true;]")});
    EXPECT_TRUE(editor->WaitForActions());
    QImage source = original.copy(), turned;
    // The third argument is the background colour; 0 is the black expected for the missing field.
    RotateImage(source, turned, 0, 33);
    ASSERT_EQ(editor->History().Count(), 3);
    // Index 0 is the opened picture, so index 1 is the state after the turn and before the resize.
    const QImage afterRotate = editor->History().Images(1);
    EXPECT_EQ(afterRotate, turned);
    // The 33 percent apply to the turned picture, which is larger than the original, and each side
    // is rounded on its own.
    EXPECT_EQ(editor->CurrentImage().size(),
              QSize(qRound(0.33 * turned.width()), qRound(0.33 * turned.height())));
    EXPECT_EQ(editor->OpenTool(), nullptr);
}

TEST_F(RotateResize, AReplayedTurnIsComputedOnceAndStillAppliedOnlyAfterThePause) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("p.png"), Pattern(40, 20)));
    const QImage original = editor->CurrentImage().copy();
    const int before = TRotateEffectThread::Computations.load();
    QElapsedTimer timer;
    // Started before ExecuteActions, so the time measured covers the computation as well as the
    // pause.
    timer.start();
    editor->ExecuteActions({QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                            QStringLiteral("}[Angle=0;Action=2;BkColor=0;]")});
    EXPECT_TRUE(editor->WaitForActions());
    // The result may be ready sooner, but a replayed step is held back before it is applied. Only
    // the lower limit is checked, so a slow machine can't fail the test.
    EXPECT_GE(timer.elapsed(), 50);
    // The pause must not lead to a second computation: the result already made is the one applied.
    EXPECT_EQ(TRotateEffectThread::Computations.load() - before, 1);
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_EQ(editor->CurrentImage().size(), QSize(20, 40));
    EXPECT_NE(editor->CurrentImage(), original);
}

} // namespace
