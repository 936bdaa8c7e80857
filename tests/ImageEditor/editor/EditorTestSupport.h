/*
 * Lets tests drive real editor windows with prepared answers and with picture steps whose results
 * are easy to compute. SetUp replaces the box and dialog services and registers TTestTool under
 * RotateToolID, so an action string can steer it by the keywords it holds. A step that yields a
 * picture passes it through Apply, into the history and on to the editor, and a replayed step then
 * ends in Finish, which calls the stored callback. Worker results first return through
 * SynchronizeEx and a check that the request is still current. Counters and the waiting queue are
 * static, so they are reset for each test.
 */
#pragma once
// Fixtures of the editor window tests: a test tool registered in the place of the rotate tool, whose
// steps invert or halve the picture at once or on a worker, fail or wait; answered message boxes and
// file dialogs; pictures written into a temporary folder.

#include "../../Database/RepositoryTestSupport.h"
#include "AnsweringBoxesSupport.h"
#include "FileDialogSupport.h"
#include "ImageHistoryUnit.h"
#include "ToolsUnit.h"
#include "WaitSupport.h"
#include "uDBThread.h"
#include "uEditorManager.h"
#include "uEditorTools.h"
#include "uFileAssociations.h"
#include "uImageEditor.h"

#include <QImage>
#include <QPointer>

#include <deque>
#include <functional>

inline const QString RotateToolID = QStringLiteral("{747B3EAF-6219-4A96-B974-ABEB1405914B}");
inline const QString CropToolID = QStringLiteral("{5AA5CA33-220E-4D1D-82C2-9195CE6DF8E4}");
inline const QString RedEyeToolID = QStringLiteral("{3D2B384F-F4EB-457C-A11C-BDCE1C20FFFF}");

// The ID constants already contain braces, so the result has two pairs: {{...}}[Halve=true;].
inline QString Action(const QString& toolID, const QString& properties) {
    return QStringLiteral("{") + toolID + QStringLiteral("}[") + properties + QStringLiteral("]");
}

// Every channel inverted, or the picture halved.
inline QImage Inverted(const QImage& image) {
    QImage result = image.convertToFormat(QImage::Format_BGR888);
    result.invertPixels();
    return result;
}
// Integer division drops an odd pixel, 21 becoming 10. A side of 1 would become 0 and give a null
// picture.
inline QImage Halved(const QImage& image) {
    return image.scaled(image.width() / 2, image.height() / 2).convertToFormat(QImage::Format_BGR888);
}

// A noisy 24-bit pattern.
inline QImage Pattern(int width, int height, int seed = 1) {
    QImage image(width, height, QImage::Format_BGR888);
    quint32 state = 2463534242u + seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgb((x * 7 + int(state & 31)) & 255, (y * 5) & 255, int(state >> 24)));
        }
    return image;
}

class TTestTool;

// Computes the step's picture off the GUI thread and hands it over in the bridge.
class TTestToolWorker : public TDBThread {
public:
    TTestToolWorker(TImageEditorForm* editor, TTestTool* panel, int request, QImage source, bool halve)
        : TDBThread(editor), FEditor(editor), FPanel(panel), FRequest(request), FSource(std::move(source)),
          FHalve(halve) {}

protected:
    // Defined below TTestTool, because it calls Deliver and needs the complete class.
    void Execute() override;

private:
    TImageEditorForm* FEditor;
    TTestTool* FPanel;
    int FRequest;
    // The worker's own QImage value, so a later change of the editor's picture does not reach it.
    QImage FSource;
    bool FHalve;
};

class TTestTool : public TToolsPanelClass {
public:
    explicit TTestTool(QWidget* owner) : TToolsPanelClass(owner) { ++Made; }
    QString GetName() const override { return QStringLiteral("TestTool"); }
    QString GetID() const override { return RotateToolID; }
    // Holds none of the keywords ExecuteProperties looks for, so the step MakeImage records
    // inverts again when replayed.
    QString GetProperties() override { return QStringLiteral("Mode=invert;"); }
    void SetProperties(const QString&) override {}
    void ClosePanel() override { CallOnClosePanel(); }
    // The interactive apply: inverted, recorded, handed over, closed.
    void MakeImage() override {
        const QImage result = Inverted(Editor()->CurrentImage());
        Apply(result, Action(GetID(), GetProperties()));
        ClosePanel();
    }
    // Keywords are searched in the raw action text, and their order matters: Fail wins over Wait,
    // and both win over Worker. Halve combines with Worker or stands alone, and without it the
    // picture is inverted.
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override {
        // Kept for Deliver, which runs after this call has returned and records the same text.
        FAction = action;
        FOnDone = std::move(onDone);
        // Signals the end without applying a picture, so the history gets no new step.
        if (action.contains(QStringLiteral("Fail=true;"))) {
            Finish();
            return;
        }
        if (action.contains(QStringLiteral("Wait=true;"))) {
            // The callback stays stored until a test calls Release.
            Waiting.push_back(this);
            return;
        }
        const bool halve = action.contains(QStringLiteral("Halve=true;"));
        if (action.contains(QStringLiteral("Worker=true;"))) {
            // Taken before the worker is made, so that its result can later be matched against the
            // panel's current request.
            const int request = NewRequest();
            Editor()->StartWorker(CreateSuspendedThread<TTestToolWorker>(Editor(), this, request,
                                                                         Editor()->CurrentImage(), halve));
            return;
        }
        Apply(halve ? Halved(Editor()->CurrentImage()) : Inverted(Editor()->CurrentImage()), action);
        Finish();
    }
    // From the worker's bridge call once it knows the panel is current.
    void Deliver(const QImage& result) {
        // Counts the results that arrived, which lets a test tell a dropped one from a delivered
        // one.
        ++Delivered;
        Apply(result, FAction);
        Finish();
    }
    // A waiting step ends without a result.
    void Release() { Finish(); }

    static inline int Made = 0;
    static inline int Delivered = 0;
    // The pointers turn null when a panel is destroyed, so a test has to check an entry before it
    // calls Release on it.
    static inline std::deque<QPointer<TTestTool>> Waiting;

private:
    void Apply(const QImage& result, const QString& action) {
        ImageHistory()->Add(result, action);
        SetImagePointer(result);
    }
    void Finish() {
        // Moved into a local first, so the callback stays alive while it runs even if it destroys
        // this panel or starts another step on it.
        TNotifyEvent done = std::move(FOnDone);
        if (done)
            done(this);
    }

    QString FAction;
    TNotifyEvent FOnDone;
};

inline void TTestToolWorker::Execute() {
    const QImage result = FHalve ? Halved(FSource) : Inverted(FSource);
    // The locals let the lambda capture values, so it does not read the worker's fields later.
    TImageEditorForm* editor = FEditor;
    TTestTool* panel = FPanel;
    const int request = FRequest;
    SynchronizeEx([=] {
        // The panel may have been closed or given a newer request while the worker ran. It must
        // not be dereferenced before this check passes.
        if (IsCurrentToolRequest(editor, panel, request))
            panel->Deliver(result);
    });
}

// The contents of the boxes asked, in turn.
inline QStringList AskedTexts(const TAnsweringBoxes& boxes) {
    QStringList texts;
    for (const TMessageBoxRequest& r : boxes.Asked)
        texts << r.Content;
    return texts;
}

// Opens the test tool and applies its step.
inline void OpenTestToolFor(TImageEditor& editor) {
    editor.OpenToolPanel(ekRotate);
    if (auto* tool = dynamic_cast<TTestTool*>(editor.OpenTool()))
        tool->MakeImage();
}

class TEditorTest : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        RegisterBasicPictureFormats();
        Boxes = std::make_shared<TAnsweringBoxes>();
        // The setter hands back the service that was in place, and TearDown puts it in again.
        FSavedBoxes = SetMessageBoxService(Boxes);
        Dialogs = std::make_shared<TQueuedDialogs>();
        FSavedDialogs = SetFileDialogService(Dialogs);
        TEditorToolInfo info;
        info.Kind = ekRotate;
        info.ToolID = RotateToolID;
        info.LinkCaption = QStringLiteral("Rotate");
        info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TTestTool(parent); };
        info.Replayable = true;
        RegisterEditorTool(info);
        TTestTool::Made = 0;
        TTestTool::Delivered = 0;
        TTestTool::Waiting.clear();
    }
    void TearDown() override {
        // Editors go first, while the tool and the services they may use are still in place. One
        // that a test has already closed is null here, and deleting null does nothing.
        for (QPointer<TImageEditor>& editor : FEditors)
            delete editor.data();
        UnregisterEditorTool(ekRotate);
        SetFileDialogService(FSavedDialogs);
        SetMessageBoxService(FSavedBoxes);
        TRepositoryTest::TearDown();
    }

    TImageEditor* NewEditor() {
        TImageEditor* editor = EditorsManager().NewEditor();
        // A fixed size keeps the view's geometry the same from test to test.
        editor->resize(800, 600);
        editor->show();
        FEditors.emplace_back(editor);
        return editor;
    }
    // The extension chooses the format. PNG preserves the pixels exactly, JPEG does not.
    QString WritePicture(const QString& name, const QImage& image) {
        const QString path = Path(name);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }
    // Leaves the panel open, unlike OpenTestToolFor, and returns null if another kind of tool was
    // opened.
    TTestTool* OpenTestTool(TImageEditor& editor) {
        editor.OpenToolPanel(ekRotate);
        return dynamic_cast<TTestTool*>(editor.OpenTool());
    }

    std::shared_ptr<TAnsweringBoxes> Boxes;
    std::shared_ptr<TQueuedDialogs> Dialogs;

private:
    std::vector<QPointer<TImageEditor>> FEditors;
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    std::shared_ptr<IFileDialogService> FSavedDialogs;
};
