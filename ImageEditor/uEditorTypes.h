#pragma once
// The editor window as its tools see it (TImageEditorForm), the tool kinds, the brush outline and
// rectangle helpers, and the role interfaces through which a tool panel takes the extras of its
// kind: the rectangle tools (crop, selection base), the brush tool and the effects tool. GUI thread,
// except the pure routines.

#include "uDBForm.h"
#include "uDBThread.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QProgressBar;
class TBitmapHistory;
class TExifData;
class TToolsPanelClass;

// The kind of the open tool.
enum TEditorToolKind : int {
    ekNone = 0,
    ekCrop = 2,
    ekRotate = 3,
    ekResize = 4,
    ekEffects = 5,
    ekColors = 6,
    ekRedEye = 7,
    ekText = 8,
    ekBrush = 9,
    ekInsertImage = 10,
};

// A round brush's outline: points relative to the mouse position.
using TVBrushType = std::vector<QPoint>;

// rnd(R * 4 / sqrt(2)) points on the circle of radius R; none for R 0.
void MakeBrushOutline(TVBrushType& points, int radius);
void ClearBrushOutline(TVBrushType& points);
// Why a size the user typed is refused: a picture of it would be over the pixel budget.
QString SizeOverBudgetMessage(qint64 width, qint64 height);
// Left/Top the smaller, Right/Bottom the larger coordinates of the two corners (both inclusive).
QRect NormalizeRect(QPoint first, QPoint second);

class TImageEditorForm : public TDBForm {
    Q_OBJECT
public:
    // The brush overlay's transparency, set by the brush tool (0..1).
    double BrushTransparency() const { return FBrushTransparency; }
    void SetBrushTransparency(double value) { FBrushTransparency = value; }
    // "Editor" \ "VirtualCursor": a drawn outline in place of the brush cursor.
    bool VirtualCursor() const { return FVirtualCursor; }
    TVBrushType& VirtualBrushOutline() { return FVirtualBrushOutline; }

    virtual double GetZoom() = 0;
    // Empty for a pasted or given picture, or one never saved.
    virtual QString GetFileName() = 0;
    // The EXIF of the last load; nullptr without one.
    virtual TExifData* GetExifData() = 0;
    // Blocking, modal: true when the picture was edited and saved back into it.
    virtual bool EditImage(QImage& bitmap) = 0;
    virtual bool EditFile(const QString& fileName, QImage& bitmap) = 0;
    // Rebuilds the view buffer from the picture, the zoom and the open tool's overlay.
    virtual void MakeImage(bool clearFirst) = 0;
    // Paints the buffer below the top bar.
    virtual void DrawImage() = 0;
    // After a tool changed its frame or overlay: rebuild, paint, realign, caption.
    virtual void RecteareImageProc() = 0;

    // The picture being edited, changed in place by tools that draw on it (the colour preview).
    virtual QImage& CurrentImage() = 0;
    // Its transparency (uEditorAlpha); null for an opaque picture.
    virtual const QImage& CurrentAlpha() const = 0;
    // The brush overlay (32-bit, as large as the picture) while the brush tool is open; else nullptr.
    virtual QImage* BrushOverlay() = 0;
    // The panel whose work counts now (the interactive tool or the replaying one); nullptr for none.
    virtual TToolsPanelClass* OpenTool() const = 0;
    virtual TEditorToolKind OpenToolKind() const = 0;
    virtual QProgressBar* ProgressBar() = 0;
    virtual void SetStatusText(const QString& text) = 0;

    // Starts a tool's worker; the editor keeps it and, when it goes, ends and waits for it. Ended
    // workers are let go when the next one starts.
    void StartWorker(TThreadPtr<TDBCustomThread> worker);

protected:
    explicit TImageEditorForm(QWidget* parent = nullptr);
    ~TImageEditorForm() override;

private:
    std::vector<TThreadPtr<TDBCustomThread>> FWorkers;
    double FBrushTransparency = 1.0;
    bool FVirtualCursor = false;
    TVBrushType FVirtualBrushOutline;
};

// The frame of a rectangle tool and the mouse state the editor keeps in it.
struct TRectToolState {
    QPoint FirstPoint;
    QPoint SecondPoint;
    // Where the drag started and both corners then.
    QPoint StartPoint;
    QPoint StartFirst;
    QPoint StartSecond;
    bool Top = false;
    bool Left = false;
    bool Right = false;
    bool Bottom = false;
    bool Inside = false;
    bool MakingNew = false;
    bool Dragging = false;
};

// Crop and the selection tools (red eye, text, insert image).
class IEditorRectTool {
public:
    virtual ~IEditorRectTool() = default;
    virtual TRectToolState& RectState() = 0;
    // True while the tool computes: the view then shows no preview.
    virtual bool IsBusy() const { return false; }
    // Crop: corners are kept inside the picture, the grab tolerance is at least 1 and the picture
    // shows the crop cursor.
    virtual bool IsCropTool() const = 0;
    // The tool's rule for a corner moved to `point` while `fixed` stays (crop's kept proportions);
    // by default the point itself.
    virtual QPoint ConstrainCorner(QPoint fixed, QPoint point) { return (void)fixed, point; }
    // Moves the dragged edges (RectState's flags) to the mouse point by the tool's own rule (crop's
    // kept proportions); false: the editor's plain rule moves them.
    virtual bool DragEdges(QPoint point) { return (void)point, false; }
    // Draws the frame, and for the selection tools the effect preview, into the view buffer; the
    // corners are in view coordinates.
    virtual void DrawOnView(QImage& view, QPoint first, QPoint second) = 0;
};

class IEditorBrushTool {
public:
    virtual ~IEditorBrushTool() = default;
    // Before the first rebuild: the tool makes its preview (the overlay is in place).
    virtual void Start() = 0;
    // Rebuilds the stamp, the cursor and the editor's virtual-cursor outline for the zoom.
    virtual void RebuildBrush() = 0;
    virtual void StrokeBegin(QPoint imagePoint) = 0;
    virtual void StrokeMove(QPoint imagePoint) = 0;
    virtual void StrokeEnd(QPoint imagePoint) = 0;
    // The blending method (Zarvik::BrushMethod…).
    virtual int Method() const = 0;
    virtual QCursor Cursor() const = 0;
};

class IEditorEffectsTool {
public:
    virtual ~IEditorEffectsTool() = default;
    // A copy of the picture shrunk to fit 130 x 130.
    virtual void SetPreviewSource(const QImage& preview) = 0;
    // Fills the list; properties (the effect ID and its own pairs) select an effect, "" none.
    virtual void FillEffects(const QString& properties) = 0;
};
