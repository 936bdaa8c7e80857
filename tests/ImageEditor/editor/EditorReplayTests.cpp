// Replaying recorded actions through the editor's tool panels, with the test tool in the rotate
// tool's place: skipped steps, a worker that delivers later, a failing step, closing mid-replay and
// the pending save.

#include "EditorTestSupport.h"
#include "uEditorViewGeometry.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The replay tests start from an opened picture, whose opening is the first history entry, and run
// steps through TTestTool. Its static members, such as Made, Delivered and Waiting, show how many
// panels were created, how many results arrived and which panels are still held back.
class EditorReplay : public TEditorTest {
protected:
    TImageEditor* OpenedEditor(const QImage& picture) {
        const QString file = WritePicture(QStringLiteral("source.png"), picture);
        TImageEditor* editor = NewEditor();
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(editor->OpenFileName(file, false));
        return editor;
    }
};

TEST_F(EditorReplay, TheOpenStepPassesAtOnceAndThePendingSaveWritesTheUnchangedPicture) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    const QString target = Path(QStringLiteral("out.png"));
    editor->ExecuteActions({Action(OpenToolID, QStringLiteral("\"x.jpg\""))});
    // The open step needs no tool, so a list holding nothing else is finished before
    // ExecuteActions returns. The file it names is not loaded: the picture stays as it was.
    EXPECT_FALSE(editor->IsReplaying());
    EXPECT_EQ(TTestTool::Made, 0);
    editor->SaveImageToFile(target, true);
    EXPECT_TRUE(editor->WaitForActions());
    // PNG loses nothing, but the loaded picture may have another format, and pictures of different
    // formats do not compare equal.
    EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_BGR888), original);
    EXPECT_EQ(editor->History().Count(), 1);
    EXPECT_TRUE(Boxes->Asked.empty());
}

TEST_F(EditorReplay, AStepNoToolReplaysStopsTheReplayThereAndSaysWhichAndWhy) {
    const QImage original = Pattern(40, 30);
    struct {
        const char* Name;
        QString Step;
        QString Caption; // of the step in the message
    } cases[] = {
        {"a tool that is not registered", Action(RedEyeToolID, QStringLiteral("FirstX=1;")), RedEyeToolID},
        {"an unknown tool", Action(QStringLiteral("{00000000-0000-0000-0000-000000000000}"), QString()),
         QStringLiteral("{00000000-0000-0000-0000-000000000000}")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The counter and the recorded messages outlast a case, so they are cleared here; the file
        // is removed below for the same reason.
        TTestTool::Made = 0;
        Boxes->Asked.clear();
        TImageEditor* editor = OpenedEditor(original);
        const QString target = Path(QStringLiteral("out.png"));
        QFile::remove(target);
        // The failing step is the third, as the message counts from 1 and includes the open step.
        // A good step on either side shows where the replay stopped.
        editor->ExecuteActions({Action(OpenToolID, QStringLiteral("\"x.jpg\"")),
                                Action(RotateToolID, QStringLiteral("Mode=1;")), c.Step,
                                Action(RotateToolID, QStringLiteral("Mode=1;"))});
        editor->SaveImageToFile(target, true);
        // False tells the caller that the list did not run to its end.
        EXPECT_FALSE(editor->WaitForActions());
        EXPECT_FALSE(editor->IsReplaying());
        // The step before stays; the one after never ran; nothing was saved as if the list had run.
        EXPECT_EQ(TTestTool::Made, 1);
        // Mode=1 inverts the picture. Had the fourth step run too, the second inversion would have
        // brought back the original.
        EXPECT_EQ(editor->CurrentImage(), Inverted(original));
        EXPECT_EQ(editor->History().Count(), 2);
        EXPECT_FALSE(QFileInfo::exists(target));
        // An ASSERT, since the lines below read the first message and there must be one. It also
        // shows that the user is told once.
        ASSERT_EQ(Boxes->Asked.size(), 1u);
        EXPECT_TRUE(Boxes->Asked.front().Content.contains(QStringLiteral("Step 3")))
            << Boxes->Asked.front().Content.toStdString();
        EXPECT_TRUE(Boxes->Asked.front().Content.contains(c.Caption))
            << Boxes->Asked.front().Content.toStdString();
        // The links are back.
        EXPECT_TRUE(editor->findChild<QWidget*>(EditorNames::Open)->isEnabled());
    }
}

TEST_F(EditorReplay, AWorkerDeliversInTheBridgeAsTheOpenToolAndTheNextStepFollows) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    const QString target = Path(QStringLiteral("out.png"));
    // The steps do different work: the first halves the picture and the second inverts it. If the
    // second started before the first had delivered, the result would have the wrong size.
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Worker=true;Halve=true;")),
                            Action(RotateToolID, QStringLiteral("Worker=true;"))});
    // The first step waits for its worker: the replay runs and its save waits too.
    EXPECT_TRUE(editor->IsReplaying());
    // Asked for during a replay, the save is kept until the last step is done, so the file never
    // holds a half-finished result.
    editor->SaveImageToFile(target, true);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(editor->WaitForActions());
    // Each step gets a panel of its own.
    EXPECT_EQ(TTestTool::Made, 2);
    EXPECT_EQ(TTestTool::Delivered, 2);
    const QImage expected = Inverted(Halved(original));
    EXPECT_EQ(editor->CurrentImage(), expected);
    // The view, drawn once a step while the replay ran, shows the last picture.
    const QImage& view = editor->ViewBuffer();
    // The halved picture is shown at its own size, so the part of the view it covers can be
    // compared pixel for pixel.
    EXPECT_EQ(view.copy(FitDisplayRect(expected.size(), view.size())), expected);
    EXPECT_EQ(editor->History().Count(), 3);
    EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_BGR888), expected);
    EXPECT_EQ(editor->OpenTool(), nullptr);
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
}

TEST_F(EditorReplay, AFailingStepDeliversNoResultAndTheReplayEnds) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Fail=true;")),
                            Action(RotateToolID, QStringLiteral("Mode=1;"))});
    // A registered tool that fails does not stop the list, unlike a step that has no tool: the
    // wait still returns true and the next step runs.
    EXPECT_TRUE(editor->WaitForActions());
    EXPECT_FALSE(editor->IsReplaying());
    // The second step worked on the untouched original, as the failed one handed on no picture.
    EXPECT_EQ(editor->CurrentImage(), Inverted(original));
    EXPECT_EQ(editor->History().Count(), 2); // the failed step recorded nothing
}

TEST_F(EditorReplay, AResultOfAReplacedRequestIsDropped) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    // Wait=true holds the step back: its panel stays in Waiting, and the replay stays open until
    // Release is called.
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Wait=true;"))});
    ASSERT_EQ(TTestTool::Waiting.size(), 1u);
    TTestTool* panel = TTestTool::Waiting.front();
    // Each new request replaces the one before, so after the next call this number is out of date
    // and a late result carrying it must be ignored.
    const int stale = panel->NewRequest();
    panel->NewRequest();
    EXPECT_FALSE(IsCurrentToolRequest(editor, panel, stale));
    EXPECT_TRUE(IsCurrentToolRequest(editor, panel, panel->CurrentRequest()));
    TImageEditor* other = NewEditor();
    // The number alone is not enough: it is current for this panel, but the panel is not the open
    // tool of the other editor.
    EXPECT_FALSE(IsCurrentToolRequest(other, panel, panel->CurrentRequest()));
    // Another panel never takes up a number given before, whatever its address.
    TTestTool another(other);
    EXPECT_GT(another.NewRequest(), panel->CurrentRequest());
    // Lets the held step finish; until then the replay would go on waiting.
    panel->Release();
    EXPECT_TRUE(editor->WaitForActions());
    EXPECT_EQ(editor->CurrentImage(), original);
}

TEST_F(EditorReplay, ClosingMidReplayMakesTheWaitFalse) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    const QString target = Path(QStringLiteral("out.png"));
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Wait=true;")),
                            Action(RotateToolID, QStringLiteral("Mode=1;"))});
    editor->SaveImageToFile(target, true);
    // The close comes at 10 ms and the release at 40 ms, so the panel finishes only after the
    // window has closed. Both timers are tied to the editor and would not fire once it was
    // destroyed.
    QTimer::singleShot(10, editor, [editor] { editor->close(); });
    QTimer::singleShot(40, editor, [] {
        // The entries are guarded pointers that turn null when their panel is deleted, hence the
        // check before each release.
        for (QPointer<TTestTool>& panel : TTestTool::Waiting)
            if (panel)
                panel->Release();
    });
    // The timers can fire only while this call processes events. The close makes it return false,
    // and the save waiting for the replay is dropped.
    EXPECT_FALSE(editor->WaitForActions());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Boxes->Asked.empty()); // refused, not asked
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(TTestTool::Made, 1); // the replay stopped with the window hidden
}

TEST_F(EditorReplay, SaveImageToFileWithNoReplaySavesAtOnce) {
    const QImage original = Pattern(40, 30);
    TImageEditor* editor = OpenedEditor(original);
    const QString target = Path(QStringLiteral("now.png"));
    editor->SaveImageToFile(target, true);
    // The file is read without any wait, so the save must be complete when SaveImageToFile
    // returns.
    EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_BGR888), original);
    EXPECT_TRUE(editor->IsSaved());
}

TEST_F(EditorReplay, AnActionFileThatCannotBeReadStartsNothing) {
    TImageEditor* editor = OpenedEditor(Pattern(8, 8));
    // The return value reports that the file could not be read; no replay is left running that a
    // caller would have to wait for.
    EXPECT_FALSE(editor->ExecuteActionsFile(Path(QStringLiteral("missing.dbact"))));
    EXPECT_FALSE(editor->IsReplaying());
}

TEST_F(EditorReplay, AnUnregisteredKindHasItsLinkDisabled) {
    TImageEditor* editor = OpenedEditor(Pattern(8, 8));
    // Links are found by object name. The rotate kind has the test tool behind it, while the crop
    // kind has none in these tests.
    auto* rotate = editor->findChild<QWidget*>(EditorNames::ToolLink(ekRotate));
    auto* crop = editor->findChild<QWidget*>(EditorNames::ToolLink(ekCrop));
    ASSERT_NE(rotate, nullptr);
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(rotate->isEnabled());
    EXPECT_FALSE(crop->isEnabled());
    // Even when called directly, past the disabled link, an unregistered kind opens nothing and
    // leaves the editor without a tool.
    editor->StartCrop(); // nothing to open
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
}

} // namespace
