// The editor window offscreen with real files: opening, the history of a tool's step, refusals,
// the close question and the modal entry points.

#include "EditorTestSupport.h"
#include "ScreenshotSupport.h"
#include "UnitEditorFullScreenForm.h"
#include "uColorDialogService.h"
#include "uEditorViewGeometry.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives a TImageEditor through the calls its buttons and links make, on pictures written to disk,
// and checks the current image, the history and the window's state. The message boxes and file
// dialogs are doubles: a test queues their answers first, acts, then reads which questions were
// recorded. Most tests end at a state that can be read at once, while EditImage blocks and is
// therefore driven by a timer. The full screen form is tested apart from the editor, with a colour
// service put in place of the current one and restored afterwards.
const QString RefusedText = QStringLiteral("Unable to open the image as you edit another image.");
const QString ChangedText = QStringLiteral("Image was changed, save changes?");

class EditorWindow : public TEditorTest {};

TEST_F(EditorWindow, AnOpenedPictureHasOneStepAndAToolStepUndoesAndRedoesExactly) {
    const QImage original = Pattern(640, 480);
    const QString file = WritePicture(QStringLiteral("a.png"), original);
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_FALSE(editor->History().CanUndo());
    // The first step records where the picture came from: an id in double braces, then the full
    // path in quotes and square brackets. The title shows just the file's name.
    EXPECT_EQ(editor->History().Actions(0),
              QStringLiteral("{{59168903-29EE-48D0-9E2E-7F34C913B94A}}[\"") + file + QStringLiteral("\"]"));
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_EQ(editor->GetFileName(), file);
    EXPECT_TRUE(editor->windowTitle().contains(QStringLiteral("\"a.png\"  [640x480 px.]  ")));

    TTestTool* tool = OpenTestTool(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(editor->OpenToolKind(), ekRotate);
    // Applying ends the tool: the editor reports no open tool straight after, so the pointer is
    // not used past this call.
    tool->MakeImage();
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    EXPECT_EQ(editor->OpenTool(), nullptr);
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_TRUE(editor->History().CanUndo());
    EXPECT_EQ(editor->CurrentImage(), Inverted(original));

    // Undo and redo must give back exact pixels, so both are compared with the whole image and not
    // with a sample.
    editor->UndoClick();
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_TRUE(editor->History().CanRedo());
    editor->RedoClick();
    EXPECT_EQ(editor->CurrentImage(), Inverted(original));
    SaveScreenshot(*editor, QStringLiteral("editor"));
}

TEST_F(EditorWindow, PasteAndOpenAreRefusedWhileAToolIsOpen) {
    const QImage original = Pattern(32, 32);
    const QString file = WritePicture(QStringLiteral("a.png"), original);
    const QString other = WritePicture(QStringLiteral("b.png"), Pattern(20, 10, 7));
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    ASSERT_NE(OpenTestTool(*editor), nullptr);
    // The clipboard holds a valid picture and the second file exists, so the open tool is what
    // stops both calls. Each call shows its own box, hence the same text twice, and neither
    // touches the picture or the file name.
    QApplication::clipboard()->setImage(Pattern(8, 8, 3));
    editor->PasteClick();
    EXPECT_FALSE(editor->OpenFileName(other, true));
    EXPECT_EQ(AskedTexts(*Boxes), QStringList({RefusedText, RefusedText}));
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_EQ(editor->GetFileName(), file);
}

TEST_F(EditorWindow, PasteLoadsTheClipboardAsANewPictureWithoutAFile) {
    const QString file = WritePicture(QStringLiteral("a.png"), Pattern(32, 32));
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    const QImage pasted = Pattern(8, 6, 3);
    QApplication::clipboard()->setImage(pasted);
    editor->PasteClick();
    EXPECT_TRUE(Boxes->Asked.empty()); // nothing changed, nothing asked
    EXPECT_EQ(editor->CurrentImage(), pasted);
    EXPECT_TRUE(editor->GetFileName().isEmpty());
    // The paste starts a new history: its count is 1 again, not 2 as it would be if the paste were
    // a step on the opened file.
    EXPECT_EQ(editor->History().Count(), 1);
}

// One way of closing: whether a tool changed the picture, whether it was then saved, the answers
// queued for the message boxes, how many questions are expected and whether the window ends up
// closed.
struct TCloseCase {
    const char* Name;
    bool Change;
    bool SaveFirst;
    std::deque<int> Answers;
    int Asked;
    bool Closed;
};

class EditorClose : public TEditorTest, public testing::WithParamInterface<TCloseCase> {};

TEST_P(EditorClose, AsksOnlyWhenChangedAndUnsaved) {
    const TCloseCase& c = GetParam();
    const QString file = WritePicture(QStringLiteral("a.png"), Pattern(16, 16));
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    // Applying the test tool inverts the picture, which is enough to count as a change.
    if (c.Change)
        OpenTestTool(*editor)->MakeImage();
    if (c.SaveFirst) {
        // Through the dialog, so no forced name lets the window close unasked.
        Dialogs->Files = {Path(QStringLiteral("saved.jpg"))};
        editor->SaveAsClick();
        ASSERT_TRUE(editor->IsSaved());
        ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("saved.jpg"))));
    }
    // Queued after the save, right before closing, so the answers are there for the close
    // question.
    Boxes->Answers = c.Answers;
    editor->close();
    // The cast keeps the comparison between two signed numbers; size() is unsigned.
    EXPECT_EQ(int(Boxes->Asked.size()), c.Asked);
    if (c.Asked > 0)
        EXPECT_EQ(Boxes->Asked[0].Content, ChangedText);
    // Closing is judged by visibility, so the editor object has to outlive close(). Cancel is the
    // one case here that leaves the window on screen.
    EXPECT_EQ(editor->isVisible(), !c.Closed);
}

// The last argument turns each case's Name into the test's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, EditorClose,
                         testing::Values(TCloseCase{"Unchanged", false, false, {}, 0, true},
                                         TCloseCase{"ChangedNo", true, false, {ID_NO}, 1, true},
                                         TCloseCase{"ChangedCancel", true, false, {ID_CANCEL}, 1, false},
                                         TCloseCase{"ChangedThenSaved", true, true, {}, 0, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// EditImage returns when the editing is over, so what the user does has to be queued before the
// call. The zero timer fires once events are processed inside it, and giving the editor as context
// drops the timer if the editor is gone.
TEST_F(EditorWindow, EditImageClosedUnsavedIsFalseAndSavedIsTrueWritingNothing) {
    const QImage original = Pattern(24, 16);
    QImage picture = original;
    {
        TImageEditor* editor = NewEditor();
        QTimer::singleShot(0, editor, [editor] {
            OpenTestToolFor(*editor);
            // The picture has been changed by now, yet closing asks nothing here: the list of
            // boxes is still empty at the end, and the caller learns of the refusal from the false
            // result.
            editor->close();
        });
        EXPECT_FALSE(editor->EditImage(picture));
        EXPECT_EQ(picture, original);
    }
    {
        TImageEditor* editor = NewEditor();
        QTimer::singleShot(0, editor, [editor] {
            OpenTestToolFor(*editor);
            // Saving hands the inverted picture back through the argument. It starts from the
            // original, since the first round left it untouched.
            editor->SaveLinkClick();
        });
        EXPECT_TRUE(editor->EditImage(picture));
        EXPECT_EQ(picture, Inverted(original));
    }
    EXPECT_TRUE(Boxes->Asked.empty());
    EXPECT_TRUE(Dialogs->Requests.empty());
    // Saving into the caller's image must leave no picture file behind, so the names found in the
    // test's folder may start with Photos.lumoria and nothing else.
    for (const QString& name : QDir(Path(QString())).entryList(QDir::Files))
        EXPECT_TRUE(name.startsWith(QStringLiteral("Photos.lumoria"))) << name.toStdString();
}

// View ---------------------------------------------------------------------------------------------

TEST_F(EditorWindow, ZoomStartsFromTheFitZoomAndStopsAtItsLimits) {
    const QString file = WritePicture(QStringLiteral("big.png"), Pattern(3000, 2000));
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    const double fit = editor->GetZoom();
    // The picture has to be larger than the view, or the fit zoom would be 1 and the first step
    // could not be told from one starting at full size.
    ASSERT_LT(fit, 1.0);
    editor->ZoomInClick();
    EXPECT_DOUBLE_EQ(editor->GetZoom(), fit * 1.2);
    // 1.2 to the 40th is about 1470, enough to reach 16 from any fit zoom above roughly 0.011. The
    // limits are compared exactly because the zoom must land on them, not near them.
    for (int i = 0; i < 40; ++i)
        editor->ZoomInClick();
    EXPECT_EQ(editor->GetZoom(), 16.0);
    // From 16 down to 0.01 is a factor of 1600, about 41 steps of 1.2, so 80 steps run well into
    // the lower limit.
    for (int i = 0; i < 80; ++i)
        editor->ZoomOutClick();
    EXPECT_EQ(editor->GetZoom(), 0.01);
    editor->FullSizeClick();
    EXPECT_TRUE(editor->windowTitle().endsWith(QStringLiteral("  100% ")));
    editor->FitToSizeClick();
    EXPECT_DOUBLE_EQ(editor->GetZoom(), fit);
}

TEST_F(EditorWindow, ASmallPictureFitsAtItsOwnSizeCentred) {
    const QImage original = Pattern(40, 30);
    const QString file = WritePicture(QStringLiteral("small.png"), original);
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(file, false));
    EXPECT_EQ(editor->GetZoom(), 1.0);
    const QImage& view = editor->ViewBuffer();
    // At zoom 1 the 40 x 30 picture starts half its size, 20 and 15, before the middle of the
    // view. The pixel diagonally before that corner is already the black around it.
    const QPoint at(view.width() / 2 - 20, view.height() / 2 - 15);
    EXPECT_EQ(view.copy(QRect(at, QSize(40, 30))), original);
    EXPECT_EQ(view.pixel(at - QPoint(1, 1)), qRgb(0, 0, 0));
}

TEST(EditorFullScreen, ShrinksToTheMonitorAndKeepsASmallPicture) {
    // The smaller ratio decides: 1920 / 4000 = 0.48 against 1080 / 1000 = 1.08, so 4000 x 1000
    // becomes 1920 x 480. A picture that already fits is not enlarged.
    EXPECT_EQ(FullScreenDisplaySize(QSize(4000, 1000), QSize(1920, 1080)), QSize(1920, 480));
    EXPECT_EQ(FullScreenDisplaySize(QSize(800, 600), QSize(1920, 1080)), QSize(800, 600));
}

TEST_F(EditorWindow, TheFullScreenViewShowsThePictureCentredOnBlack) {
    auto* form = CreateForm<TEditorFullScreenForm>();
    form->SetImage(Pattern(4000, 1000));
    // Prepare works on the image given before it and on the size passed in, not on the form's own
    // size, so the form needs no real monitor.
    form->Prepare(QSize(1920, 1080));
    EXPECT_EQ(form->ViewBitmap().size(), QSize(1920, 480));
    EXPECT_EQ(form->BackgroundColor(), QColor(Qt::black));
    form->resize(960, 540);
    form->SetImage(Pattern(600, 300));
    form->Prepare(QSize(960, 540));
    SaveScreenshot(*form, QStringLiteral("editor-fullscreen"));
    delete form;
}

// Answers every colour question with one colour.
class TOneColour : public IColorDialogService {
public:
    std::optional<QColor> GetColor(QWidget*, const QColor& initial, const QString&) override {
        // Kept so that a test can see which colour the question started from.
        Initial = initial;
        return Colour;
    }
    QColor Colour = Qt::darkGreen;
    QColor Initial;
};

TEST_F(EditorWindow, AChosenBackgroundIsNotKeptForTheNextFullScreenView) {
    const auto colours = std::make_shared<TOneColour>();
    // The setter returns the service it replaces. It is held until the end and put back, since the
    // setting outlives this test.
    const auto saved = SetColorDialogService(colours);
    auto* first = CreateForm<TEditorFullScreenForm>();
    first->SelectBackgroundColor();
    EXPECT_EQ(colours->Initial, QColor(Qt::black));
    EXPECT_EQ(first->BackgroundColor(), QColor(Qt::darkGreen));
    delete first;
    // A new form must start black again although the first one was given dark green.
    auto* second = CreateForm<TEditorFullScreenForm>();
    EXPECT_EQ(second->BackgroundColor(), QColor(Qt::black));
    delete second;
    SetColorDialogService(nullptr);
    auto* third = CreateForm<TEditorFullScreenForm>();
    third->SelectBackgroundColor(); // no service: cancelled
    EXPECT_EQ(third->BackgroundColor(), QColor(Qt::black));
    delete third;
    SetColorDialogService(saved);
}

} // namespace
