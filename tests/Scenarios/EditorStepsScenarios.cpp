// The editor's steps as the user makes and revisits them: Ok in an effect's dialog keeps the effect, a
// negative angle turns the way it says, a click on a step in the actions window goes back (or on) to
// it, the newest step always in sight, and the brush's Choose color asks for the colour it paints in.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "EffectsToolUnit.h"
#include "ImageHistoryUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"
#include "uDBListView.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

using namespace Scenario;

namespace {

// Drives the image editor from end to end and judges the result both in its history and in the
// file on disk. Each test hands its steps to RunAndSave as a function, which makes the photo,
// opens it, runs the steps and saves with Ctrl+S. FPhoto, FOriginal and FShown carry the results
// out of the program's run, so the comparisons of pixels come after RunAndSave returns. The
// helpers assert inside void functions, and a failed assertion there ends just the helper, so
// their callers wrap them in ASSERT_NO_FATAL_FAILURE.
class EditorStepsScenario : public TScenario {
protected:
    // A photo of its own (800 x 600) in the editor, then `steps`, then the editor's picture saved
    // over the photo with Ctrl+S; the program's exit code.
    int RunAndSave(const std::function<void(TImageEditor*)>& steps) {
        const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
        FPhoto = MakePhotos(folder, 1).front();
        // Read before the program starts, because the save later overwrites this very file and the
        // comparison needs the pixels as they were.
        FOriginal = Pixels(FPhoto);
        return RunProgram([&] {
            TImageEditor* editor = OpenFirstPhotoInEditor(folder);
            ASSERT_NE(editor, nullptr);
            steps(editor);
            // An ASSERT that fails in `steps` returns from that function alone; without this check
            // the run would go on to save a half-made edit and add misleading failures.
            if (HasFatalFailure())
                return;
            // Taken before the save and in the format Pixels() gives, so that the saved file can
            // be compared with it directly.
            FShown = editor->CurrentImage().convertToFormat(QImage::Format_RGB32);
            // The wait for the JPEG dialog is set up before Ctrl+S is pressed, so the dialog finds
            // its answer ready when it opens.
            const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
                Click(Child(window, JpegOptionsNames::Ok));
            });
            QWidget* view = Child(editor, EditorNames::View);
            editor->activateWindow();
            Click(view);
            Key(view, Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(WaitFor([&] { return *jpeg && editor->IsSaved(); }, 10000)) << "Ctrl+S saved nothing";
        });
    }

    // A file that cannot be read gives a null image here, not an error, so a caller that depends
    // on the pixels has to check isNull() itself.
    static QImage Pixels(const QString& file) { return QImage(file).convertToFormat(QImage::Format_RGB32); }

    QString FPhoto;
    QImage FOriginal; // the photo before
    QImage FShown;    // what the editor showed at the save
};

// Does nothing when the tool has closed by itself, so a test can call it whether or not its last
// action ended the tool.
void CloseToolIfOpen(TImageEditor& editor) {
    if (!editor.OpenTool())
        return;
    Click(Child(editor.OpenTool(), TToolsPanelClass::CloseLinkName));
    ASSERT_TRUE(WaitFor([&] { return editor.OpenTool() == nullptr; })) << "Close tool left the tool open";
}

TEST_F(EditorStepsScenario, OkInAnEffectsDialogKeepsTheEffectAsAStep) {
    const int code = RunAndSave([&](TImageEditor* editor) {
        ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, ekEffects));
        auto* effects = dynamic_cast<TEffectsToolPanelClass*>(editor->OpenTool());
        ASSERT_NE(effects, nullptr);
        // Matches the whole caption; the check for exactly one hit keeps the front() below valid
        // and rules out an ambiguous effect.
        const QList<QStandardItem*> found = effects->Model()->findItems(QStringLiteral("Gauss blur"));
        ASSERT_EQ(found.size(), 1);
        TDBListView* list = effects->EffectsList();
        // The row has to be scrolled into the viewport first, or the double click on its rectangle
        // could land outside the visible part of the list.
        list->scrollTo(found.front()->index());
        const auto dialog = WhenWindowOpens(QStringLiteral("TExEffectForm"), [](QWidget* window) {
            // Its preview made first, as the user waits to see it.
            Pause(1000);
            Click(Child(window, QStringLiteral("BtnOk")));
        });
        // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not
        // to the list itself.
        DoubleClick(list->viewport(), list->visualRect(found.front()->index()).center());
        ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "the effect's dialog never came";
        Pause(300);
        // The user is done with the tool.
        ASSERT_NO_FATAL_FAILURE(CloseToolIfOpen(*editor));
        // Step 0 is the picture as opened and step 1 the effect, which makes two.
        EXPECT_EQ(editor->History().Count(), 2) << "the effect is no step of the history";
        EXPECT_TRUE(editor->History().Count() == 2 && editor->History().Actions(1).contains(EffectsToolID))
            << "no effect's step recorded";
        EXPECT_EQ(ShowActions(*editor)->findChild<QListWidget*>(TActionsForm::ListName)->count(), 2)
            << "the actions window does not list the effect";
    });
    EXPECT_EQ(code, 0);
    // Blurred on disk.
    EXPECT_GT(MeanDifference(Pixels(FPhoto), FOriginal), 1.0) << "the photo was written without the effect";
    // The limit leaves room for the loss of JPEG compression: the file is close to what was shown,
    // not equal to it pixel by pixel.
    EXPECT_LT(MeanDifference(Pixels(FPhoto), FShown), 3.0) << "the photo is not what the editor showed";
}

// The rotate tool's custom angle typed, then applied.
void TurnBy(TImageEditor& editor, const QString& typed) {
    ASSERT_NO_FATAL_FAILURE(OpenTool(editor, ekRotate));
    ASSERT_NO_FATAL_FAILURE(ChooseMode(editor, QStringLiteral("Custom angle")));
    auto* box = editor.OpenTool()->findChild<QSpinBox*>(TRotateToolPanelClass::AngleEditName);
    ASSERT_NE(box, nullptr);
    // The spin box holds its own line edit; the keys go there, as typing does, instead of setting
    // the value by code.
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    Retype(edit, typed);
    // Leaving the field ends the editing, so the box has taken the number before its text is
    // checked and Apply is clicked.
    Key(edit, Qt::Key_Tab);
    EXPECT_EQ(box->text(), typed) << "the box does not show what was typed";
    const int steps = editor.History().Count();
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    // Both conditions matter: the tool has closed, and exactly one step was added to the count
    // taken before the click.
    ASSERT_TRUE(WaitFor([&] {
        return editor.OpenTool() == nullptr && editor.History().Count() == steps + 1;
    })) << "the turn by "
        << typed.toStdString() << " was not applied";
}

// The middle of the picture, w x h.
QImage Middle(const QImage& picture, int w, int h) {
    // For 300 x 200 out of 800 x 600 the corner is (400 - 150, 300 - 100), so the cut starts at
    // (250, 200). Each picture is cut around its own centre, so two pictures of different sizes
    // can still be compared.
    return picture.copy(QRect(picture.width() / 2 - w / 2, picture.height() / 2 - h / 2, w, h));
}

TEST_F(EditorStepsScenario, ANegativeCustomAngleTurnsTheOtherWay) {
    const int code = RunAndSave([&](TImageEditor* editor) {
        ASSERT_NO_FATAL_FAILURE(TurnBy(*editor, QStringLiteral("-45")));
        ASSERT_NO_FATAL_FAILURE(TurnBy(*editor, QStringLiteral("45")));
        // Index 1 is the first turn, as index 0 is the picture as opened; the sign has to survive
        // into the recorded step.
        EXPECT_TRUE(editor->History().Actions(1).contains(QStringLiteral("Angle=-45;")))
            << editor->History().Actions(1).toStdString();
    });
    EXPECT_EQ(code, 0);
    // 45 degrees one way, then the other: the middle of the photo is back where it was.
    const QImage saved = Pixels(FPhoto);
    ASSERT_FALSE(saved.isNull());
    // Turning by 45 degrees recalculates the pixels, and this happens twice before the JPEG save,
    // so the limit is wider than for a plain save.
    EXPECT_LT(MeanDifference(Middle(saved, 300, 200), Middle(FOriginal, 300, 200)), 12)
        << "the two turns did not undo each other";
}

// The resize tool's custom width typed and applied.
void ResizeTo(TImageEditor& editor, int width) {
    ASSERT_NO_FATAL_FAILURE(OpenTool(editor, ekResize));
    Retype(editor.OpenTool()->findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName),
           QString::number(width));
    // The preview has to reach the typed width before Apply is clicked, so the step recorded is
    // the one the caller asked for.
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().width() == width; }));
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    ASSERT_TRUE(WaitFor([&] { return editor.OpenTool() == nullptr; }));
}

// A row counts when the whole of its rectangle lies in the viewport; one cut off at the edge is
// out of sight.
bool RowInSight(QListWidget& list, int row) {
    const QRect rect = list.visualItemRect(list.item(row));
    return !rect.isEmpty() && list.viewport()->rect().contains(rect);
}

TEST_F(EditorStepsScenario, AClickOnAStepGoesBackOrOnToItAndTheNewestIsInSight) {
    // Fourteen different widths, so the width alone tells which step is shown. Row 0 of the list
    // is the picture as opened, so row r shows widths[r - 1].
    const int widths[] = {760, 720, 680, 640, 600, 560, 520, 480, 440, 400, 360, 320, 280, 240};
    const int code = RunAndSave([&](TImageEditor* editor) {
        QWidget* window = ShowActions(*editor);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Actions")) << "titled as the program's inside";
        auto* list = window->findChild<QListWidget*>(TActionsForm::ListName);
        ASSERT_NE(list, nullptr);
        for (const int width : widths) {
            ASSERT_NO_FATAL_FAILURE(ResizeTo(*editor, width));
            Pause(50);
            ASSERT_EQ(list->count(), editor->History().Count());
            EXPECT_TRUE(RowInSight(*list, list->count() - 1))
                << "step " << list->count() << " is out of sight";
        }
        // Back to the third step (the second resize), then on to the fifth.
        for (const int row : {2, 4}) {
            // The list stands at its newest step by now, so an early row is brought into view
            // before its rectangle is used for the click.
            list->scrollToItem(list->item(row));
            Click(list->viewport(), list->visualItemRect(list->item(row)).center());
            // Row 2 gives widths[1], 720 wide; row 4 gives widths[3], 640 wide.
            EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().width() == widths[row - 1]; }))
                << "a click on step " << row + 1 << " shows " << editor->CurrentImage().width() << " wide";
            EXPECT_EQ(editor->History().Position(), row);
        }
        window->hide();
    });
    EXPECT_EQ(code, 0);
    // The last click was on row 4, so the file has to be 640 wide, although the newest step in the
    // list is 240 wide.
    EXPECT_EQ(DecodedSize(FPhoto).width(), widths[3]) << "the file is not the step clicked";
}

TEST_F(EditorStepsScenario, TheBrushsChooseColorReadsWholeAndPaintsInTheColourChosen) {
    const int code = RunAndSave([&](TImageEditor* editor) {
        ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, ekBrush));
        auto* choose = editor->OpenTool()->findChild<QPushButton*>(QStringLiteral("ChooseColorButton"));
        ASSERT_NE(choose, nullptr);
        // The size hint is the width the button needs for its caption under the current font and
        // style.
        EXPECT_GE(choose->width(), choose->sizeHint().width()) << "the caption is clipped";
        const auto colour = WhenWindowOpens(QStringLiteral("QColorDialog"), [](QWidget* window) {
            auto* dialog = qobject_cast<QColorDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(QColor(255, 0, 0));
            auto* buttons = window->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            Click(buttons->button(QDialogButtonBox::Ok));
        });
        Click(choose);
        ASSERT_TRUE(WaitFor([&] { return *colour; })) << "Choose color asked for no colour";
        Drag(*editor, {{100, 300}, {700, 300}});
        const int steps = editor->History().Count();
        Click(Child(editor->OpenTool(), TToolsPanelClass::ApplyLinkName));
        ASSERT_TRUE(WaitFor([&] {
            return editor->OpenTool() == nullptr && editor->History().Count() == steps + 1;
        })) << "the stroke was not applied";
    });
    EXPECT_EQ(code, 0);
    // The stroke runs from (100, 300) to (700, 300), so this point is the middle of it; the limits
    // below are loose because JPEG shifts colours slightly.
    const QColor painted = Pixels(FPhoto).pixelColor(400, 300);
    EXPECT_TRUE(painted.red() > 200 && painted.green() < 60 && painted.blue() < 60)
        << "the stroke is not red: " << painted.name().toStdString();
}

} // namespace
