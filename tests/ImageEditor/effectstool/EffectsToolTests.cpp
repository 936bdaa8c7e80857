// The effects tool in a real editor on a real file: its list, a simple effect's recorded step, a
// second run replacing the first, Apply without a result, closing the editor mid-run, and the effect
// dialog's views, preview, cancel and replay.
#include "EffectsToolTestSupport.h"

#include "Effects.h"
#include "EffectsDistortion.h"
#include "EffectsToolThreadUnit.h"
#include "GBlur2.h"
#include "OptimizeImageUnit.h"
#include "ScreenshotSupport.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBListView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

using EffectsTool = TEffectsToolTest;

// Gives the expected picture by calling the effect's routine directly, without worker, panel or
// editor. The routine wants a writable source, so it is taken by value: QImage shares its pixels
// until one side writes, and the caller's picture stays as it was. The empty callback means no
// progress is reported.
QImage Applied(void (*routine)(QImage&, QImage&, const TEffectProgressCallback&), QImage source) {
    QImage dest;
    routine(source, dest, {});
    return dest;
}

TEST_F(EffectsTool, ListsTwentyThreeEffectsSimpleFirstInTheTablesOrder) {
    TImageEditor* editor = OpenedEditor(Pattern(300, 200));
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    ASSERT_NE(panel, nullptr);
    // The loop below indexes both registry lists by row, so a wrong count must end the test here.
    ASSERT_EQ(panel->Model()->rowCount(), 23);
    TEffectsManager manager;
    manager.RegisterEffects();
    for (int row = 0; row < 23; ++row) {
        const QModelIndex item = panel->Model()->index(row, 0);
        // The item carries its own row number under this role, so a row can be traced back to its
        // effect without comparing names.
        EXPECT_EQ(item.data(Qt::UserRole + 1).toInt(), row);
        const QString expected =
            row < 9 ? manager.GetBaseEffects()[row].Name : manager.GetExEffects()[row - 9]()->GetName();
        // Rows from 9 on index the class list: row 10 is its entry 1, Gauss blur.
        EXPECT_EQ(item.data(Qt::DisplayRole).toString(), expected) << row;
        // Each thumbnail is the effect on the picture shrunk to 130 pixels (86.7 rounds to 87), with its
        // 4-pixel shadow.
        const QImage thumbnail =
            panel->Thumbnails().GetBitmapByIndex(item.data(LVImageIndexRole).toInt())->GetBitmap();
        EXPECT_EQ(thumbnail.size(), QSize(134, 91)) << row;
    }
    editor->resize(900, 1400);
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreenshot(*editor, QStringLiteral("editor-effects")));
}

TEST_F(EffectsTool, APictureSmallerThanTheThumbnailsIsNotEnlargedForThem) {
    TImageEditor* editor = OpenedEditor(Pattern(60, 40));
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(panel->Model()->rowCount(), 0);
    const QModelIndex item = panel->Model()->index(0, 0);
    const QImage thumbnail =
        panel->Thumbnails().GetBitmapByIndex(item.data(LVImageIndexRole).toInt())->GetBitmap();
    // The picture keeps its 60 x 40, and the 4-pixel shadow makes it 64 x 44.
    EXPECT_EQ(thumbnail.size(), QSize(64, 44));
}

TEST_F(EffectsTool, SepiaRecordsItsStepAndHandsOverItsResult) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    // Returns once the panel holds a result. Nothing is recorded yet; the editor merely shows the
    // picture as a preview.
    ASSERT_TRUE(RunSimple(*panel, 0));
    const QImage expected = Applied(Sepia, original);
    EXPECT_EQ(editor->CurrentImage(), expected); // the preview
    // Done: the status bar no longer says it is working.
    for (QLabel* label : editor->findChild<QStatusBar*>()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("is working"))) << label->text().toStdString();
    // Turns the preview into a step: the tool closes and the history grows from one entry to two.
    panel->MakeImage();
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    ASSERT_EQ(editor->History().Count(), 2);
    // A simple effect has no settings, yet its empty property frame is still written after the ID.
    EXPECT_EQ(
        editor->History().Actions(1),
        QStringLiteral("{{2AA20ABA-9205-4655-9BCE-DF3534C4DD79}}[{CA27D483-3F3D-4805-B5CE-56E3D9C3F3ED}[]]"));
    EXPECT_EQ(editor->CurrentImage(), expected);
}

TEST_F(EffectsTool, ASecondEffectReplacesTheFirstRun) {
    const QImage original = Pattern(400, 300);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    // The counter goes on across tests, so it is compared with its value before the runs, not with
    // zero.
    const int stopped = StoppedEffectWorkers();
    Select(*panel, 0); // Sepia: its first report (row 0) finds itself replaced
    panel->RunSelectedEffect();
    // Each run takes a higher token than the one before, which lets a result of an older run be
    // told from the current one.
    const int first = panel->RequestToken();
    Select(*panel, 3); // Inverse
    panel->RunSelectedEffect();
    EXPECT_GT(panel->RequestToken(), first);
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel->HasResult(); }));
    // The first worker stops at its report and its result is dropped.
    ASSERT_TRUE(ProcessEventsUntil([&] { return StoppedEffectWorkers() == stopped + 1; }));
    // Gives a late Sepia result time to arrive. Without the pause the checks below could pass
    // before it had a chance to overwrite Inverse.
    Pause(100);
    const QImage inverse = Applied(Inverse, original);
    EXPECT_EQ(panel->Result(), inverse);
    EXPECT_EQ(editor->CurrentImage(), inverse);
    // Two runs have shown previews, but the history still holds just the opened picture until
    // MakeImage.
    EXPECT_EQ(editor->History().Count(), 1);
    panel->MakeImage();
    EXPECT_TRUE(
        editor->History().Actions(1).contains(QStringLiteral("{62BE35C1-3C56-4AAC-B521-46076CB1DE20}[]")));
}

TEST_F(EffectsTool, ApplyWithoutAResultOrAfterCancelRecordsNothing) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    // Without a selection there is nothing to run, and the MakeImage that follows closes the tool
    // without adding a step.
    panel->RunSelectedEffect(); // nothing selected
    panel->MakeImage();
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    EXPECT_EQ(editor->History().Count(), 1);

    // The tool was closed above, so the panel has to be fetched again; the old pointer must not be
    // used.
    panel = OpenEffects(*editor);
    const auto cancel = [](TExEffectForm& form) {
        WaitForEffectWorkers();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form.PreviewBox(), &escape); // Escape anywhere cancels
    };
    // The script must be armed before the effect is run, because the run stays in the dialog's
    // modal loop until the dialog ends. Its timer stops after the first dialog it finds, so the
    // second dialog below needs a script of its own.
    OnEffectDialog(cancel);
    Select(*panel, 9 + 1); // Gauss blur
    panel->RunSelectedEffect();
    EXPECT_EQ(ShownEffectDialog(), nullptr);
    EXPECT_FALSE(panel->HasResult());
    EXPECT_EQ(editor->CurrentImage(), original); // the preview went with the dialog
    // Apply with the effect still chosen runs it again; Cancel there keeps the panel and records nothing.
    OnEffectDialog(cancel);
    // With no result but an effect still selected, MakeImage opens the dialog again instead of
    // closing the tool, unlike the case with no selection above.
    panel->MakeImage();
    EXPECT_EQ(ShownEffectDialog(), nullptr);
    EXPECT_EQ(editor->OpenToolKind(), ekEffects);
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_EQ(editor->CurrentImage(), original);
    // Leaving by the link must restore the picture and add no step, even after two cancelled
    // dialogs.
    panel->CloseLink()->OnClick(panel->CloseLink());
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_EQ(editor->CurrentImage(), original);
}

TEST_F(EffectsTool, CloseToolDropsThePreview) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    ASSERT_TRUE(RunSimple(*panel, 3));
    // Makes sure there is a preview to drop; otherwise the comparison after closing would prove
    // nothing.
    EXPECT_NE(editor->CurrentImage(), original);
    panel->CloseLink()->OnClick(panel->CloseLink());
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_EQ(editor->History().Count(), 1);
}

TEST_F(EffectsTool, ClosingTheEditorMidRunDropsTheResult) {
    TImageEditor* editor = OpenedEditor(Pattern(1200, 900));
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    Select(*panel, 8);
    panel->RunSelectedEffect();
    // QPointer becomes null when its object is destroyed, so it can be tested after the delete
    // without touching the editor.
    QPointer<TImageEditor> alive(editor);
    delete editor; // waits for the worker, whose bridge call is refused
    EXPECT_FALSE(alive);
    // Delivers what is still queued now that the editor is gone. A result that still reached for
    // it would fail here.
    QApplication::processEvents();
}

// The dialog -----------------------------------------------------------------------------------------

TEST_F(EffectsTool, TheDialogZoomsBothViewsAndKeepsThemTogether) {
    TImageEditor* editor = OpenedEditor(Pattern(300, 200));
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    QStringList labels;
    OnEffectDialog([&](TExEffectForm& form) {
        WaitForEffectWorkers();
        // Three steps out from 100 give 57.87, which the label rounds to 58%.
        for (int i = 0; i < 3; ++i)
            form.ZoomOut();
        labels << form.ZoomLabel()->text();
        EXPECT_DOUBLE_EQ(form.NewImage()->Zoom(), form.OriginalImage()->Zoom());
        for (int i = 0; i < 40; ++i)
            form.ZoomIn();
        labels << form.ZoomLabel()->text();
        // Scrolling is tried at the largest zoom, where the 300 x 200 picture measures 4800 x 3200
        // and leaves room to move. Each view is then moved in turn, since the link has to work in
        // both directions.
        form.OriginalImage()->SetScrollPosition(QPoint(40, 30));
        EXPECT_EQ(form.NewImage()->ScrollPosition(), QPoint(40, 30));
        form.NewImage()->SetScrollPosition(QPoint(10, 20));
        EXPECT_EQ(form.OriginalImage()->ScrollPosition(), QPoint(10, 20));
        form.TransparentBox()->setChecked(true);
        form.TransparencySlider()->setValue(20);
        form.CancelClick();
    });
    Select(*panel, 9 + 1);
    panel->RunSelectedEffect();
    // The labels are compared after the dialog has ended. Had the script not run, the list would
    // be empty and this would fail.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("58%"), QStringLiteral("1600%")}));
}

TEST_F(EffectsTool, QuickSliderMovesRunTheRoutineOnceAndShowOnlyTheLastValue) {
    const QImage original = Pattern(80, 60);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    int runs = 0;
    QImage shown;
    OnEffectDialog([&](TExEffectForm& form) {
        // The dialog starts a computation when it opens. It has to finish before the counter is
        // read, or it would be counted with the slider's run.
        WaitForEffectWorkers();
        const int before = ExEffectRoutineRuns();
        QSlider* slider = form.EffectPanel()->findChild<QSlider*>();
        // The moves follow each other without events in between, so one computation with the last
        // value, 200, has to cover them all.
        for (int value : {120, 140, 160, 180, 200})
            slider->setValue(value);
        WaitForEffectWorkers();
        runs = ExEffectRoutineRuns() - before;
        // Copied while the dialog is open; afterwards the view can no longer be asked.
        shown = form.NewImage()->Picture();
        form.OkClick();
    });
    // Row 21 is entry 12 of the class list.
    Select(*panel, 21); // Twist
    panel->RunSelectedEffect();
    EXPECT_EQ(runs, 1);
    QImage source = original.copy(), expected;
    Twist(source, expected, 200);
    EXPECT_EQ(shown, expected);
    // Ok hands over the picture that was on view, so the editor ends with the same pixels.
    EXPECT_EQ(editor->CurrentImage(), expected);
}

TEST_F(EffectsTool, WithoutPreviewTheEditorKeepsItsPictureAndOkHandsOverTheAfterView) {
    const QImage original = Pattern(80, 60);
    TImageEditor* editor = OpenedEditor(original);
    TEffectsToolPanelClass* panel = OpenEffects(*editor);
    QImage afterView;
    OnEffectDialog([&](TExEffectForm& form) {
        WaitForEffectWorkers();
        // The preview is on when the dialog opens, and switching it off must bring the original
        // back at once. The run started below then changes the after view but not the editor.
        form.PreviewBox()->click(); // off
        EXPECT_EQ(editor->CurrentImage(), original);
        form.Effect()->SetProperties(QStringLiteral("[EffectSize=25;]"));
        WaitForEffectWorkers();
        EXPECT_EQ(editor->CurrentImage(), original);
        afterView = form.NewImage()->Picture();
        EXPECT_EQ(form.EffectPanel()->title(), QStringLiteral("Gauss blur"));
        EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("effect-dialog")));
        form.OkClick();
    });
    Select(*panel, 9 + 1);
    panel->RunSelectedEffect();
    QImage expected = original.copy();
    // The recorded size is ten times the radius, so 25 means 2.5. GBlur works in place, hence the
    // copy.
    GBlur(0, 100, expected, 2.5);
    EXPECT_EQ(afterView, expected);
    // Ok is the step: made with the after-view's picture, the tool closed.
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_EQ(
        editor->History().Actions(1),
        QStringLiteral("{{2AA20ABA-9205-4655-9BCE-DF3534C4DD79}}[{C7DB416B-BD8E-4F7D-8A44-309C4FA9B451}["
                       "EffectSize=25;]]"));
    EXPECT_EQ(editor->CurrentImage(), expected);
}

TEST_F(EffectsTool, ReplayDisablesTheControlsAndClosesOnTheFirstResult) {
    const QImage original = Pattern(80, 60);
    TImageEditor* editor = OpenedEditor(original);
    bool disabled = false, shown = false;
    // Here the replay opens the dialog by itself and closes it on the first result, so no script
    // drives it. A timer looks every 5 ms and takes its reading once, on the first sighting.
    auto* watch = new QTimer(editor);
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [&] {
        if (TExEffectForm* form = ShownEffectDialog(); form && !shown) {
            shown = true;
            disabled = !form->OkButton()->isEnabled() && !form->CancelButton()->isEnabled() &&
                       !form->EffectPanel()->isEnabled() && !form->PreviewBox()->isEnabled() &&
                       form->IsReplay();
        }
    });
    watch->start();
    editor->ExecuteActions({Action(EffectsToolID, GaussBlurID + QStringLiteral("[EffectSize=10;]"))});
    EXPECT_TRUE(editor->WaitForActions());
    // The timer belongs to the editor and its lambda refers to local variables, so it must not
    // fire after this function has returned.
    watch->stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(disabled);
    QImage expected = original.copy();
    // EffectSize=10 is a radius of 1.0.
    GBlur(0, 100, expected, 1.0);
    EXPECT_EQ(editor->CurrentImage(), expected);
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_EQ(editor->History().Actions(1),
              Action(EffectsToolID, GaussBlurID + QStringLiteral("[EffectSize=10;]")));
}

TEST_F(EffectsTool, AFailingSharpenCompletesItsStepAndAnUnknownEffectStopsTheReplayWithAReason) {
    // A 2 x 2 picture is too small for Sharpen, which makes the effect fail without any special
    // setup.
    const QImage tiny = Pattern(2, 2);
    TImageEditor* editor = OpenedEditor(tiny);
    editor->ExecuteActions({Action(EffectsToolID, SharpenID + QStringLiteral("[EffectSize=10;]")),
                            Action(EffectsToolID, SepiaID + QStringLiteral("[]"))});
    EXPECT_TRUE(editor->WaitForActions());
    EXPECT_FALSE(editor->IsReplaying());
    ASSERT_EQ(editor->History().Count(), 2); // only Sepia was recorded
    EXPECT_EQ(editor->History().Actions(1), Action(EffectsToolID, SepiaID + QStringLiteral("[]")));
    // Sepia is compared with its result on the untouched picture, so the failed step left no trace
    // in the pixels.
    EXPECT_EQ(editor->CurrentImage(), Applied(Sepia, tiny));

    // An effect this program does not have: the replay stops there and says so.
    TImageEditor* other = OpenedEditor(tiny);
    other->ExecuteActions({Action(EffectsToolID, QStringLiteral("{00000000-0000-0000-0000-000000000000}[]")),
                           Action(EffectsToolID, SepiaID + QStringLiteral("[]"))});
    EXPECT_FALSE(other->WaitForActions());
    // The Sepia step after the unknown one was not run either; the history holds just the opened
    // picture.
    EXPECT_EQ(other->History().Count(), 1);
    // The editor holds its picture as 24-bit, so the source is converted before the two are
    // compared.
    EXPECT_EQ(other->CurrentImage(), tiny.convertToFormat(QImage::Format_BGR888));
    // The list must not be empty before its last entry is read.
    ASSERT_FALSE(Boxes->Asked.empty());
    EXPECT_TRUE(Boxes->Asked.back().Content.contains(QStringLiteral("no such effect")))
        << Boxes->Asked.back().Content.toStdString();
}

} // namespace
