#pragma once
// The image editor window: one 24-bit picture, shown fitted or zoomed, one tool panel at a time on
// the right, the undo history, saving, and the replay of recorded actions. Each editor is a
// top-level window of its own, listed in EditorsManager() from its creation until it is released.
// GUI thread only. The blocking calls (EditFile, EditImage, WaitForActions) keep serving events.

#include "ToolsUnit.h"
#include "uEditorSaveRules.h"
#include "uEditorTypes.h"
#include "uFormInterfaceBase.h"
#include "uWindowInterfaces.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class ILoadImageInfo;
class QEventLoop;
class TActionsForm;
class TBitmapHistory;
struct TEditorToolInfo;
enum class THistoryAction;

// The object names of the window's parts, shared with the tests.
namespace EditorNames {
inline const QString TopBar = QStringLiteral("ButtomPanel");
inline const QString ToolsPanel = QStringLiteral("ToolsPanel");
inline const QString ToolSelectPanel = QStringLiteral("ToolSelectPanel");
inline const QString TempPanel = QStringLiteral("TempPanel");
inline const QString View = QStringLiteral("EditorView");
inline const QString Save = QStringLiteral("SaveLink");
inline const QString ZoomOut = QStringLiteral("ZoomOutLink");
inline const QString ZoomIn = QStringLiteral("ZoomInLink");
inline const QString FullSize = QStringLiteral("FullSizeLink");
inline const QString FitToSize = QStringLiteral("FitToSizeLink");
inline const QString Undo = QStringLiteral("UndoLink");
inline const QString Redo = QStringLiteral("RedoLink");
inline const QString Open = QStringLiteral("OpenLink");
// The tool links: "ToolLink" and the kind (2 crop … 10 insert image).
QString ToolLink(TEditorToolKind kind);
inline const QString Menu = QStringLiteral("PmMain");
} // namespace EditorNames

class TImageEditor : public TImageEditorForm, public IImageEditor, public ICurrentImageSource {
    Q_OBJECT
public:
    TImageEditor();
    ~TImageEditor() override;

    QString GetFormID() const override { return QStringLiteral("Editor"); }
    bool DisableMasking() override { return true; }
    void InterfaceDestroyed() override;

    // TImageEditorForm
    double GetZoom() override;
    QString GetFileName() override { return FFileName; }
    TExifData* GetExifData() override;
    bool EditImage(QImage& bitmap) override;
    bool EditFile(const QString& fileName, QImage& bitmap) override;
    void MakeImage(bool clearFirst) override;
    void DrawImage() override;
    void RecteareImageProc() override;
    QImage& CurrentImage() override { return FImage; }
    const QImage& CurrentAlpha() const override { return FAlpha; }
    QImage* BrushOverlay() override { return FBrushOverlay.isNull() ? nullptr : &FBrushOverlay; }
    TToolsPanelClass* OpenTool() const override { return FOpenTool.data(); }
    TEditorToolKind OpenToolKind() const override { return FToolKind; }
    QProgressBar* ProgressBar() override;
    void SetStatusText(const QString& text) override;

    // IImageEditor
    bool OpenFileName(const QString& fileName, bool forced) override;
    void SetCloseOnFailure(bool value) override { FCloseOnFailure = value; }
    bool ExecuteActionsFile(const QString& fileName) override;
    void SaveImageToFile(const QString& fileName, bool afterActions) override;
    bool WaitForActions() override;
    void StartCrop() override { OpenToolPanel(ekCrop); }
    // Once: a window the user closed already is not asked about its picture again.
    void Close() override {
        if (!FClosed)
            close();
    }

    // ICurrentImageSource
    QString GetCurrentImageFileName() override { return FFileName; }

    // Starts replaying a copy of the actions.
    void ExecuteActions(const QStringList& actions);
    // The next replay step; also the completion event of every replaying tool.
    void ReadNextAction(QObject* sender);
    bool IsReplaying() const { return FActionIndex != -1; }

    // The commands. Save writes over the open file when its format allows (else it asks for a name, as
    // Save as always does); true once written (or handed back in modal mode).
    bool SaveLinkClick();
    bool SaveAsClick();
    void ZoomInClick();
    void ZoomOutClick();
    void FullSizeClick();
    void FitToSizeClick();
    void UndoClick();
    void RedoClick();
    void OpenClick();
    void PasteClick();
    void CopyClick();
    void PrintClick();
    void PropertiesClick();
    void ExplorerClick();
    void FullScreenClick();
    void NewEditorClick();
    // Opens a registered tool's panel (its link's handler); nothing for an unregistered kind.
    void OpenToolPanel(TEditorToolKind kind);
    // Replaces the picture by a copy of the bitmap, as a pasted one.
    void LoadBitmap(const QImage& bitmap);

    bool IsSaved() const { return FSaved; }
    // Changed since it was opened or last saved.
    bool IsModified() const;
    bool IsZoomMode() const { return FZoomMode; }
    TBitmapHistory& History() { return *FHistory; }
    // The actions window, made with the editor.
    TActionsForm* ActionsForm() const { return FActionsForm; }
    const QImage& ViewBuffer() const { return FBuffer; }
    QSize ViewSize() const;

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TEditorView;
    struct TWidgets;

    void BuildControls();
    void LayoutTopBar();
    void WireTool(TToolsPanelClass* panel, bool interactive);
    void ClosePanel(TToolsPanelClass* panel);
    void HistoryChanged(TBitmapHistory* sender, THistoryAction action);
    void SetImagePointer(const QImage& image);
    void SetTempImage(const QImage& image);
    void CancelTempImage(bool freeCurrent);
    void RefreshAfterImageChange();
    // Scroll bars, view and caption for the picture as it is now.
    void RefreshView();
    bool CanOpenImage();
    // Yes saves (false unless it succeeded), No goes on, Cancel (when offered) stops.
    bool AskToSaveChanges(bool withCancel);
    // Converts the loaded graphic into the picture; false, the picture untouched, when there is none.
    bool LoadGraphic(ILoadImageInfo& info);
    void InitAfterOpen(const QString& fileName);
    void EnableImageCommands(bool enabled);
    void EnableToolLinks(bool enabled);
    void UpdateHistoryLinks();
    void AlignScrollBars();
    void UpdateCaption();
    void ViewResized();
    QRect VisibleImageRect() const;
    struct TEditorViewState ViewState() const;
    bool Save(bool asNew);
    // `askReplace`: an existing file is replaced only when the user agrees; `askJpeg`: the JPEG window
    // comes first (its Cancel cancels the save).
    bool SaveTo(const TEditorSaveTarget& target, bool askReplace, bool askJpeg);
    void ShowWriteFailure(const QString& fileName, bool jpeg);
    // Ends the running waits once the replay is over and its last panel is gone.
    void WakeWaits();
    // Ends the replay at the current step, which cannot be replayed: says which step and why.
    void StopReplay(const QString& why);
    // The tool's caption of a recorded step; its tool ID when no tool has it.
    QString ReplayStepCaption(const QString& action) const;
    void StartRelease();
    void ReleaseNow();
    bool RunModal(QImage& bitmap);

    // The view's mouse.
    void ViewMouseDown(QPoint at);
    void ViewMouseMove(QPoint at, bool leftDown);
    void ViewMouseUp(QPoint at);
    void ViewMouseLeave();
    // Ctrl+wheel zooms (away from the user: in); the wheel alone scrolls.
    void ViewWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    // A drag on the picture moves the view over it: with the middle button, or the left one while
    // no tool takes the mouse.
    bool ViewPanBegin(QPoint at);
    bool ViewPanMove(QPoint at);
    bool ViewPanEnd();
    void PaintView(class QPainter& painter);

    std::unique_ptr<TWidgets> F;
    std::unique_ptr<TBitmapHistory> FHistory;
    TActionsForm* FActionsForm = nullptr;
    QImage FImage;
    // FImage's transparency, which the tools' 24-bit pixels do not carry; null when opaque.
    QImage FAlpha;
    QImage FBuffer;
    QImage FBrushOverlay;
    // While a preview shows: the picture it stands in for.
    QImage FPutAside;
    bool FPreview = false;
    bool FZoomMode = false;
    double FZoom = 1.0;
    bool FRealigning = false;
    // A replay changed the picture and the view has not followed yet.
    bool FViewStale = false;
    QPoint FCursorPosition{-1, -1};
    bool FPanning = false;
    QPoint FPanFrom;
    QPoint FPanScroll;
    bool FCursorShown = false;
    QPointer<TToolsPanelClass> FOpenTool;
    TEditorToolKind FToolKind = ekNone;
    QString FFileName;
    // The open file as the editor read or last wrote it: a save over it asks when another program
    // has changed it since.
    TDiskStamp FDiskStamp;
    QString FPassword;
    std::shared_ptr<ILoadImageInfo> FLoadInfo;
    bool FSaved = false;
    bool FModal = false;
    QImage* FModalBitmap = nullptr;
    bool FModalResult = false;
    bool FCloseOnFailure = true;
    // Replay.
    QStringList FActions;
    int FActionIndex = -1;
    bool FWaitForActions = false;
    // The last replay stopped at a step it could not replay.
    bool FReplayFailed = false;
    bool FPendingSave = false;
    QString FPendingSaveName;
    bool FForcedSave = false;
    QString FForcedSaveName;
    QPointer<TToolsPanelClass> FReplayPanel;
    int FWaitDepth = 0;
    std::vector<QEventLoop*> FWaitLoops;
    bool FClosed = false;
    bool FReleasing = false;
};
