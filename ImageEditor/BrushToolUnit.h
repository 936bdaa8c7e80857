#pragma once
// The brush tool: free-hand strokes of a round soft brush painted into the editor's brush overlay,
// which the editor blends over the picture while the tool is open; Apply blends the overlay into a
// copy of the picture with the chosen method and transparency. A step records every stroke (its
// points, size and colour) with the method and transparency, and replays them on an overlay of its
// own. GUI thread only.

#include "ToolsUnit.h"
#include "uEditorTypes.h"

#include "Zarvik.Graphics.Utils.h"

#include <QCursor>
#include <QRect>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TToolColorSwatch;
namespace Zarvik {
class TWebLink;
}

inline const QString BrushToolID = QStringLiteral("{542FC0AD-A013-4973-90D4-E6D6E9F65D2C}");

class TBrushToolClass : public TToolsPanelClass, public IEditorBrushTool {
    Q_OBJECT
public:
    explicit TBrushToolClass(QWidget* owner);
    ~TBrushToolClass() override;

    QString GetName() const override { return QStringLiteral("BrushTool"); }
    QString GetID() const override { return BrushToolID; }
    // "Transparency", "Method" and "Strokes": the strokes separated by "/", each its size, its colour
    // and then its points, all separated by ",".
    QString GetProperties() override;
    void SetProperties(const QString&) override {}
    // Paints the recorded strokes into a fresh overlay and blends it as Apply does; a step without
    // strokes, or with unreadable ones, changes nothing and says why.
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    void ClosePanel() override;
    // Apply: the overlay blended into the preview, which becomes the picture.
    void MakeImage() override;
    void SaveSettings();

    // IEditorBrushTool
    void Start() override;
    void RebuildBrush() override;
    void StrokeBegin(QPoint imagePoint) override;
    void StrokeMove(QPoint imagePoint) override;
    void StrokeEnd(QPoint imagePoint) override;
    int Method() const override;
    QCursor Cursor() const override { return FCursor; }

    // The overlay's part the last paint step changed (left, top, right, bottom inclusive).
    QRect ChangedRect() const { return FChangedRect; }
    // The size the stamp was last built for; the cursor's side.
    int StampSize() const { return FStampSize; }
    int CursorSize() const { return FCursorSize; }
    bool IsActive() const { return FActive; }

    QSlider* SizeBar() const { return FSizeBar; }
    QSlider* TransparencyBar() const { return FTransparencyBar; }
    QComboBox* MethodList() const { return FMethod; }
    TToolColorSwatch* Swatch() const { return FSwatch; }
    QPushButton* ChooseColorButton() const { return FChooseColor; }
    QLabel* SizeCaption() const { return FSizeCaption; }
    QLabel* TransparencyCaption() const { return FTransparencyCaption; }
    Zarvik::TWebLink* ApplyLink() const { return FApplyLink; }
    Zarvik::TWebLink* CloseLink() const { return FCloseLink; }
    Zarvik::TWebLink* SaveSettingsLink() const { return FSaveLink; }

private:
    void SizeChanged();
    void TransparencyChanged();
    void Paint();
    double Factor() const;

    QSlider* FSizeBar = nullptr;
    QSlider* FTransparencyBar = nullptr;
    QComboBox* FMethod = nullptr;
    TToolColorSwatch* FSwatch = nullptr;
    QPushButton* FChooseColor = nullptr;
    QLabel* FSizeCaption = nullptr;
    QLabel* FTransparencyCaption = nullptr;
    Zarvik::TWebLink* FApplyLink = nullptr;
    Zarvik::TWebLink* FCloseLink = nullptr;
    Zarvik::TWebLink* FSaveLink = nullptr;

    std::unique_ptr<Zarvik::TBrushMask> FStamp;
    int FStampSize = 0;
    int FCursorSize = 0;
    QCursor FCursor;
    bool FActive = false;
    bool FHasPreview = false;
    bool FDrawing = false;
    QPoint FPrevious;
    QPoint FCurrent;
    QRect FChangedRect;

    struct TStroke {
        int Size = 1;
        TColor Color = 0;
        std::vector<QPoint> Points;
    };
    // Every stroke painted since the tool opened, in order.
    std::vector<TStroke> FStrokes;
};

void RegisterBrushTool();
