#pragma once
// The base of every editor tool panel: the editor's fields and callbacks it is wired with, its eight
// operations and its request numbers. A panel lives inside the editor's tool area (or its hidden
// panel during replay); the editor talks to it only through what is declared here.
// Requests: a panel numbers its computations upwards; a worker's result, progress or stop check whose
// number is not the panel's latest, or that finds the editor gone or another panel open, is dropped.
// GUI thread; IsCurrentToolRequest is what a worker's bridge call tests first.

#include "uBitmapResample.h"
#include "uDBThread.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class TBitmapHistory;
class TImageEditorForm;
namespace Zarvik {
class TWebLink;
}

// The open step's ID and the base panel's.
inline const QString OpenToolID = QStringLiteral("{59168903-29EE-48D0-9E2E-7F34C913B94A}");
inline const QString BaseToolID = QStringLiteral("{73899C26-6964-494E-B5F6-46E65BD50DB7}");

using TNotifyEvent = std::function<void(QObject* sender)>;

class TToolsPanelClass : public QWidget {
    Q_OBJECT
public:
    using TClosePanelEvent = std::function<void(TToolsPanelClass* sender)>;
    using TImageEvent = std::function<void(const QImage& image)>;
    using TCancelTempEvent = std::function<void(bool freeCurrent)>;

    // No events, no picture, no history; the owner becomes the parent.
    explicit TToolsPanelClass(QWidget* owner);

    // Wiring, by the editor before the panel shows.
    TImageEditorForm* Editor() const { return FEditor; }
    void SetEditor(TImageEditorForm* editor) { FEditor = editor; }
    TBitmapHistory* ImageHistory() const { return FImageHistory; }
    void SetImageHistory(TBitmapHistory* history) { FImageHistory = history; }
    // The editor's picture when the panel was wired (a value: what a tool changes in place it
    // reaches through Editor()->CurrentImage()).
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& image) { FImage = image; }
    void SetOnClosePanel(TClosePanelEvent event) { FOnClosePanel = std::move(event); }
    bool HasOnClosePanel() const { return static_cast<bool>(FOnClosePanel); }
    void SetSetImagePointer(TImageEvent event) { FSetImagePointer = std::move(event); }
    void SetSetTempImage(TImageEvent event) { FSetTempImage = std::move(event); }
    void SetCancelTempImage(TCancelTempEvent event) { FCancelTempImage = std::move(event); }

    // 1. The tool's name, also its translation scope.
    virtual QString GetName() const = 0;
    // 2. After wiring; empty here.
    virtual void Init() {}
    // 3. The tool's braced GUID.
    virtual QString GetID() const { return BaseToolID; }
    // 4. "name=value;" pairs.
    virtual QString GetProperties() = 0;
    // 5. Applies a properties text to the panel's controls.
    virtual void SetProperties(const QString& properties) = 0;
    // 6. Applies a whole action string to the current picture without asking and calls onDone once,
    // last, on every path (also when it cannot run: the picture then stays and nothing is recorded).
    // onDone may free this panel: nothing of it is touched afterwards.
    virtual void ExecuteProperties(const QString& action, TNotifyEvent onDone) = 0;
    // 7. Closes the tool; the tools call OnClosePanel (CallOnClosePanel) first.
    virtual void ClosePanel() {}
    // 8. Applies the tool's work.
    virtual void MakeImage() {}

    // A new computation's number, never given before in this process: a panel made where a closed one
    // lay must not take that panel's workers for its own.
    int NewRequest();
    int CurrentRequest() const { return FRequest; }

    // The text translated in the tool's scope (its name).
    QString L(const QString& text) const;
    // "{" + GetID() + "}[" + GetProperties() + "]".
    QString ActionString();

    // The value of `name` in an action string: searched from the first "[" up to the first ";]"
    // after it, as plain text (so "Width" also finds "CustomWidth=" when that comes first, which
    // recorded files rely on); "" when absent.
    static QString GetProperty(const QString& action, const QString& name);
    // The decimal value; `defaultValue` when empty or not a number.
    static int GetIntProperty(const QString& action, const QString& name, int defaultValue);
    // `defaultValue` when empty; otherwise true exactly for "TRUE" in any letter case.
    static bool GetBoolProperty(const QString& action, const QString& name, bool defaultValue);
    // Free text as a property value: percent-encoded UTF-8, so that no ";", "=" or "]" of it ends the
    // pair and no character is lost to the action file's code page; and read back.
    static QString TextPropertyValue(const QString& text);
    static QString GetTextProperty(const QString& action, const QString& name);

    // Why the last ExecuteProperties could not replay its step ("" when it did); the replay reports
    // it and stops there.
    const QString& ReplayFailure() const { return FReplayFailure; }

    // The object names of the shared links.
    static inline const QString ApplyLinkName = QStringLiteral("ApplyLink");
    static inline const QString CloseLinkName = QStringLiteral("CloseToolLink");
    static inline const QString SaveSettingsLinkName = QStringLiteral("SaveSettingsLink");

protected:
    // The apply pattern: records the action string with the new picture, hands the picture to the
    // editor and closes the tool.
    void ApplyImage(const QImage& image);
    // The same without closing: the picture, with the transparency its step leaves, becomes the
    // history's next step and the editor's picture.
    void RecordImage(const QImage& image);
    // The transparency after this tool's step made `result` from a picture with `alpha`: the same
    // plane where the size stays (a step that repaints), none where it changes. A tool that cuts,
    // turns or scales gives the plane moved as its pixels were.
    virtual QImage AlphaAfter(const QImage& alpha, const QImage& result);
    // The close pattern of a tool with a preview: the preview goes, then the tool closes.
    void CancelAndClose();
    // The shared links, translated in the tool's scope with their program icons. "Apply" runs
    // MakeImage; "Close tool" runs CancelAndClose (withPreview) or ClosePanel; "Save settings" runs
    // `save`.
    Zarvik::TWebLink* CreateApplyLink(QWidget* parent);
    Zarvik::TWebLink* CreateCloseLink(QWidget* parent, bool withPreview);
    Zarvik::TWebLink* CreateSaveSettingsLink(QWidget* parent, std::function<void()> save);

    // The callbacks; each does nothing when not wired.
    void SetImagePointer(const QImage& image);
    void SetTempImage(const QImage& image);
    void CancelTempImage(bool freeCurrent);
    void CallOnClosePanel();
    void SetReplayFailure(const QString& why) { FReplayFailure = why; }

private:
    QString FReplayFailure;
    TImageEditorForm* FEditor = nullptr;
    TBitmapHistory* FImageHistory = nullptr;
    QImage FImage;
    TClosePanelEvent FOnClosePanel;
    TImageEvent FSetImagePointer;
    TImageEvent FSetTempImage;
    TCancelTempEvent FCancelTempImage;
    int FRequest = 0;
};

// GUI thread, inside a worker's bridge call: the editor is still listed, the panel is its open tool
// and the request is the panel's latest. The panel is compared, not touched, until it is known alive.
bool IsCurrentToolRequest(TImageEditorForm* editor, const TToolsPanelClass* panel, int request);

class QLineEdit;
// A size field: it takes up to `digits` digits and nothing else.
void AcceptDigitsOnly(QLineEdit* edit, int digits = 6);

// The folder the editor's file dialogs open in: the picture's, else the one last chosen in them, else
// the user's Pictures, else home; never the program's working folder.
QString EditorDialogFolder(const QString& pictureFile);
// Remembers the chosen file's folder for the next dialog.
void RememberEditorDialogFolder(const QString& chosenFile);

// A tool whose workers' results show as a preview (rotate, resize): the result handler, the Apply of
// the preview and the replay's completion.
class TPreviewToolPanelClass : public TToolsPanelClass {
    Q_OBJECT
public:
    using TToolsPanelClass::TToolsPanelClass;

    void ClosePanel() override { CallOnClosePanel(); }
    // Records the preview and hands it over; without one only closes.
    void MakeImage() override;
    // A worker's result (null: it failed) for a request. A stale one is dropped and completes
    // nothing; a current one becomes the preview, and in replay is applied (a null one skipped) and
    // the step completes.
    void DeliverResult(const QImage& result, int request);
    const QImage& Preview() const { return FPreview; }

protected:
    void BeginReplay(TNotifyEvent onDone);
    bool IsReplay() const { return FReplay; }
    // Calls the replay's completion event, last.
    void FinishReplay();
    // A computation started for the preview: an Apply meanwhile waits for its result.
    int NewPreviewRequest() {
        FAwaited = true;
        return NewRequest();
    }
    // No preview, and none of the workers still running delivers one (nor applies it).
    void ForgetPreview() {
        FPreview = QImage();
        FAwaited = false;
        FApplyWhenDone = false;
        NewRequest();
    }

private:
    QImage FPreview;
    // The latest computation has not delivered yet.
    bool FAwaited = false;
    bool FApplyWhenDone = false;
    bool FReplay = false;
    TNotifyEvent FOnDone;
};

// The worker of a preview tool: every touch of the panel and the editor runs in a bridge call that
// first checks the request is still the panel's latest (or, for the delivery, that the panel is still
// the editor's open tool).
class TToolWorkerThread : public TDBThread {
protected:
    TToolWorkerThread(TPreviewToolPanelClass* panel, TImageEditorForm* editor, int request);

    // Bridge: the request is current.
    bool IsCurrent();
    // Shows the progress while current; stops a replaced computation.
    TResizeProgress Progress();
    // Bridge: hands the result to the panel when it is still open, then clears the progress.
    void Deliver(const QImage& result);

private:
    bool PanelIsOpen() const;

    TPreviewToolPanelClass* FPanel;
    TImageEditorForm* FEditor;
    int FRequest;
    int FLastProgress = -1;
    // The worker's side: since the last report that crossed to the GUI thread.
    static constexpr qint64 ReportIntervalMs = 20;
    QElapsedTimer FSinceReport;
};
