// A step each tool records, replayed on the same picture in another editor, gives the picture the tool
// gave; and a step that cannot be replayed (recorded without its settings, or its inserted picture gone)
// says which and why.

#include "BrushToolUnit.h"
#include "CropToolUnit.h"
#include "InsertImageToolUnit.h"
#include "RedEyeToolUnit.h"
#include "TextToolUnit.h"
#include "ToolTestSupport.h"
#include "uToolColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Gives each test the five tools it drives. They are registered through free functions after the
// base set-up and taken out again before the base tear-down, so a tool added to the tests needs a
// line in both methods.
class ToolReplay : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterCropTool();
        RegisterRedEyeTool();
        RegisterTextTool();
        RegisterBrushTool();
        RegisterInsertImageTool();
    }
    void TearDown() override {
        // The registration does not belong to the fixture object, so a kind left out of this list
        // would stay registered when the next test starts.
        for (TEditorToolKind kind : {ekCrop, ekRedEye, ekText, ekBrush, ekInsertImage})
            UnregisterEditorTool(kind);
        TEditorToolTest::TearDown();
    }

    // A pattern with a red eye at (30, 30).
    static QImage Scene() {
        // The picture depends on nothing outside this function, so the tests call it again
        // whenever they need the starting picture and keep no copy of it.
        QImage picture = Pattern(90, 70);
        QPainter painter(&picture);
        // The default pen would draw a black outline round the red disc.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 30, 40));
        painter.drawEllipse(QPoint(30, 30), 10, 8);
        return picture;
    }
};

// Each case uses its tool in one editor, takes the text of the step from the history and runs that
// text alone in a second editor holding the same scene. The picture must then match, and so must
// the step the second editor records, so a replayed step can itself be replayed.
TEST_F(ToolReplay, EachToolsRecordedStepReplaysToThePictureItGave) {
    const QString stamp = WritePicture(QStringLiteral("stamp.png"), Pattern(30, 20, 7));
    struct {
        const char* Name;
        TEditorToolKind Kind;
        // Sets the open tool up as a user would and applies it.
        std::function<void(TToolsPanelClass&)> Use;
    } cases[] = {
        {"crop", ekCrop,
         [](TToolsPanelClass& tool) {
             // The cast to a reference throws if the kind opened some other panel, so a wrong
             // registration cannot pass unnoticed.
             auto& crop = dynamic_cast<TCropToolPanelClass&>(tool);
             crop.SetFirstPoint({7, 5});
             crop.SetSecondPoint({80, 61});
             crop.MakeImage();
         }},
        {"red eye", ekRedEye,
         [](TToolsPanelClass& tool) {
             auto& redEye = dynamic_cast<TRedEyeToolPanelClass&>(tool);
             redEye.ValueBar()->setValue(20);
             redEye.ColorList()->setCurrentIndex(4);
             // The disc spans x 20 to 40 and y 22 to 38, so this rectangle encloses it with a
             // margin of two pixels.
             redEye.SetFirstPoint({18, 20});
             redEye.SetSecondPoint({42, 40});
             redEye.MakeImage();
         }},
        {"text", ekText,
         [](TToolsPanelClass& tool) {
             auto& text = dynamic_cast<TextToolClass&>(tool);
             // Steps are written as Name=Value; pairs, so a text holding ';', '=', a line break
             // and a letter outside ASCII comes back whole only if the recording escapes it and
             // the replay undoes that.
             text.TextMemo()->setPlainText(QStringLiteral("a;b=c]\n%d ü"));
             text.SizeList()->setCurrentText(QStringLiteral("20"));
             text.FontColorSwatch()->SetColor(TColor(0x2040F0));
             text.RotationButton(1)->setChecked(true);
             text.OrientationButton(2)->setChecked(true);
             text.OutlineBox()->setChecked(true);
             // The corner lies left of the picture, so a negative coordinate has to survive the
             // recording too.
             text.SetFirstPoint({-5, 3});
             text.SetSecondPoint({70, 66});
             text.MakeImage();
         }},
        {"brush", ekBrush,
         [](TToolsPanelClass& tool) {
             auto& brush = dynamic_cast<TBrushToolClass&>(tool);
             // The two strokes differ in size and colour. A step that kept just the last setting
             // of the panel would replay the first stroke wrongly.
             brush.SizeBar()->setValue(9);
             brush.Swatch()->SetColor(TColor(0x00FF00));
             brush.StrokeBegin({5, 5});
             brush.StrokeMove({40, 20});
             brush.StrokeMove({60, 60});
             brush.StrokeEnd({60, 60});
             brush.SizeBar()->setValue(15);
             brush.Swatch()->SetColor(TColor(0xFF0000));
             // A stroke that ends where it began, with no move between, must still be recorded.
             brush.StrokeBegin({80, 10});
             brush.StrokeEnd({80, 10});
             brush.TransparencyBar()->setValue(60);
             brush.MethodList()->setCurrentIndex(1);
             brush.MakeImage();
         }},
        {"insert image", ekInsertImage,
         [this, stamp](TToolsPanelClass& tool) {
             auto& insert = dynamic_cast<InsertImageToolPanelClass&>(tool);
             // The answer has to be queued before LoadImage asks for a file.
             Dialogs->Files << stamp;
             // A failed assertion leaves this lambda only. The test then stops at its check of the
             // history count, because MakeImage was not reached.
             ASSERT_TRUE(insert.LoadImage());
             insert.MethodList()->setCurrentIndex(2);
             insert.TransparencyBar()->setValue(70);
             insert.SetFirstPoint({10, 10});
             // The rectangle is 61 by 42 for a stamp of 30 by 20, so the replay has to repeat the
             // scaling as well.
             insert.SetSecondPoint({71, 52});
             insert.MakeImage();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageEditor* editor = EditorWith(Scene());
        TToolsPanelClass* tool = OpenTool<TToolsPanelClass>(*editor, c.Kind);
        ASSERT_NE(tool, nullptr);
        c.Use(*tool);
        // Entry 0 is the loaded picture and entry 1 the tool's step. Stopping here keeps
        // Actions(1) from being read when no step was recorded.
        ASSERT_EQ(editor->History().Count(), 2);
        const QImage used = editor->CurrentImage().copy();
        // QImage counts pictures of different formats as different. Without the conversion this
        // check would pass even for a tool that did nothing.
        ASSERT_NE(used, Scene().convertToFormat(QImage::Format_BGR888)) << "the tool changed nothing";
        const QString action = editor->History().Actions(1);

        TImageEditor* replay = EditorWith(Scene());
        replay->ExecuteActions({action});
        // ExecuteActions starts the replay and WaitForActions gives its outcome, so the picture
        // and the history may be looked at only after this line.
        EXPECT_TRUE(replay->WaitForActions());
        EXPECT_TRUE(Boxes->Asked.empty()) << AskedTexts(*Boxes).join(u'|').toStdString();
        ASSERT_EQ(replay->History().Count(), 2);
        EXPECT_EQ(replay->History().Actions(1).toStdString(), action.toStdString());
        EXPECT_EQ(replay->CurrentImage(), used);
    }
}

// Every case replays an opening step and then one bad step. The replay must end with a single
// message naming step 2 and the reason, and leave the picture and the history as they were.
TEST_F(ToolReplay, AStepThatCannotBeReplayedSaysWhichAndWhy) {
    // Only the path is made. No file is written there, which is what the last case needs.
    const QString gone = Path(QStringLiteral("gone.png"));
    const QString insert =
        Action(InsertImageToolID, QStringLiteral("FirstX=1;FirstY=1;SecondX=30;SecondY=30;"));
    // Why is a piece of the expected message, not the whole of it. The crop off the picture, for
    // example, starts at x 500 where the picture is 90 wide.
    struct {
        const char* Name;
        QString Step;
        QString Why;
    } cases[] = {
        {"a crop recorded without its frame", Action(TCropToolPanelClass::ToolID, QString()),
         QStringLiteral("frame")},
        {"a crop wholly off the picture",
         Action(TCropToolPanelClass::ToolID,
                QStringLiteral("FrameLeft=500;FrameTop=0;FrameWidth=10;FrameHeight=10;")),
         QStringLiteral("outside the picture of 90 x 70")},
        {"a red eye without its rectangle", Action(TRedEyeToolPanelClass::ToolID, QString()),
         QStringLiteral("rectangle")},
        {"a text without its settings",
         Action(TextToolID, QStringLiteral("FirstX=1;FirstY=1;SecondX=9;SecondY=9;")),
         QStringLiteral("text")},
        {"a brush without strokes",
         Action(BrushToolID, QStringLiteral("Transparency=100;Method=0;Strokes=;")),
         QStringLiteral("strokes")},
        {"a brush with a broken stroke", Action(BrushToolID, QStringLiteral("Strokes=5,0,1;")),
         QStringLiteral("strokes")},
        {"an insert from the clipboard", insert, QStringLiteral("not taken from a file")},
        {"an insert whose picture is gone",
         Action(InsertImageToolID, QStringLiteral("FirstX=1;FirstY=1;SecondX=30;SecondY=30;ImageFile=") +
                                       TToolsPanelClass::TextPropertyValue(gone) + QLatin1Char(';')),
         gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The message boxes are shared by all cases, so without this the count of one below would
        // fail from the second case on.
        Boxes->Asked.clear();
        TImageEditor* editor = EditorWith(Scene());
        editor->ExecuteActions({Action(OpenToolID, QStringLiteral("\"x.jpg\"")), c.Step});
        EXPECT_FALSE(editor->WaitForActions());
        EXPECT_FALSE(editor->IsReplaying());
        // One entry means that neither the opening step nor the failed one was added to the
        // history.
        EXPECT_EQ(editor->History().Count(), 1);
        EXPECT_EQ(editor->CurrentImage(), Scene().convertToFormat(QImage::Format_BGR888));
        // Has to be fatal, since front() on an empty list is undefined.
        ASSERT_EQ(Boxes->Asked.size(), 1u);
        const QString said = Boxes->Asked.front().Content;
        EXPECT_TRUE(said.contains(QStringLiteral("Step 2"))) << said.toStdString();
        EXPECT_TRUE(said.contains(c.Why)) << said.toStdString();
    }
}

} // namespace
