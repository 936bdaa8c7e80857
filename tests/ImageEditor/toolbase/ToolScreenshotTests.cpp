// Screenshots of the editor with each of these panels open, and of the actions window, for a person to
// look at.

#include "CropToolUnit.h"
#include "CustomSelectTool.h"
#include "EditorTestSupport.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "ScreenshotSupport.h"
#include "uActionsForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A selection tool without any effect: it draws just a dashed border, so the screenshot shows what
// the selection base itself brings along.
class TFrameSelectTool : public TCustomSelectToolClass {
public:
    explicit TFrameSelectTool(QWidget* owner) : TCustomSelectToolClass(owner) {}
    QString GetID() const override { return RedEyeToolID; }
    void SetProperties(const QString&) override {}
    void ExecuteProperties(const QString&, TNotifyEvent onDone) override { onDone(this); }

protected:
    void DoEffect(QImage&, const QRect&, bool) override {}
    void DoSaveSettings() override {}
    void DoBorder(QImage& bitmap, const QRect& rect) override {
        QPainter painter(&bitmap);
        painter.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
        painter.drawRect(rect);
    }
};

class ToolScreenshots : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        RegisterCropTool();
        RegisterRotateTool();
        RegisterResizeTool();
        TEditorToolInfo select;
        select.Kind = ekRedEye;
        select.ToolID = RedEyeToolID;
        select.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TFrameSelectTool(parent); };
        RegisterEditorTool(select);
    }
    void TearDown() override {
        TEditorTest::TearDown();
        UnregisterEditorTool(ekCrop);
        UnregisterEditorTool(ekResize);
        UnregisterEditorTool(ekRedEye);
    }
    // Waits until the open tool has a preview, then lets events run on so that the editor can
    // paint it. The second condition is never true, so that call uses up its full time limit. A
    // failed ASSERT leaves only this helper, not the calling test.
    static void WaitForPreview(TImageEditor& editor) {
        auto* panel = dynamic_cast<TPreviewToolPanelClass*>(editor.OpenTool());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !panel->Preview().isNull(); }));
        ProcessEventsUntil([] { return false; }, 100);
    }
};

TEST_F(ToolScreenshots, EachPanelAndTheActionsWindow) {
    TImageEditor* editor = NewEditor();
    editor->resize(900, 640);
    ASSERT_TRUE(editor->OpenFileName(WritePicture(QStringLiteral("shot.png"), Pattern(480, 320, 3)), false));

    // Each of the first three tools is photographed and then applied. MakeImage records the step,
    // and the next tool works on the picture the last one left.
    editor->StartCrop();
    SaveScreenshot(*editor, QStringLiteral("editor-crop-tool"));
    editor->OpenTool()->MakeImage();

    editor->OpenToolPanel(ekRotate);
    // The click picks the turn whose preview WaitForPreview looks for; the button is found by its
    // ID in the panel's group.
    editor->OpenTool()->findChild<QButtonGroup*>()->button(riRight)->click();
    WaitForPreview(*editor);
    SaveScreenshot(*editor, QStringLiteral("editor-rotate-tool"));
    editor->OpenTool()->MakeImage();

    editor->OpenToolPanel(ekResize);
    WaitForPreview(*editor);
    SaveScreenshot(*editor, QStringLiteral("editor-resize-tool"));
    editor->OpenTool()->MakeImage();

    editor->OpenToolPanel(ekRedEye);
    auto* select = dynamic_cast<TFrameSelectTool*>(editor->OpenTool());
    ASSERT_NE(select, nullptr);
    select->SetFirstPoint(QPoint(40, 40));
    select->SetSecondPoint(QPoint(160, 120));
    // The corners were set from code, so a redraw is asked for to have the border in the picture
    // before the screenshot.
    editor->RecteareImageProc();
    SaveScreenshot(*editor, QStringLiteral("editor-selection-base"));
    // Closing without MakeImage records nothing, so the selection does not appear among the
    // actions counted below.
    select->ClosePanel();

    // Opening, crop, rotate and resize make four entries. Undo moves the position back to 3 but
    // keeps the undone resize in the list, so the window shows both kinds.
    editor->UndoClick();
    TActionsForm* form = editor->ActionsForm();
    form->show();
    EXPECT_EQ(form->Position(), 3);
    EXPECT_EQ(form->Actions().size(), 4u);
    SaveScreenshot(*form, QStringLiteral("editor-actions-window"));
}

} // namespace
