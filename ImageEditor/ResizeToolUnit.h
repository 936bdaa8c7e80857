#pragma once
// The resize tool: three fixed sizes, a custom size or a percentage, optionally keeping the aspect
// ratio, by one of three methods or seven resampling filters. Every change starts a worker whose
// result shows as the preview (the first when the editor opens the tool); Apply records it, Close
// tool restores the picture. The same panel replays resize steps. GUI thread.

#include "ResizeToolThreadUnit.h"
#include "ToolsUnit.h"

#include <QImage>
#include <QSize>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// What the controls say about the size.
struct TResizeChoice {
    enum TMode { None, To100, To200, To600x800, Custom, Percent };
    TMode Mode = To600x800;
    int CustomWidth = 100;
    int CustomHeight = 100;
    double Factor = 1.0;
    // False when the scale box holds no number (Factor is then 1).
    bool FactorRead = true;
    bool KeepAspect = true;
};

// The scale box's text as a factor: a number of percent, with or without its sign ("12.5%" is 0.125),
// 100 when empty; nothing for any other text, which is no scale.
std::optional<double> ResizeScaleFactor(const QString& text);
// The target size for a picture; with the aspect kept the picture fitted into the target box.
// A side of 0 becomes 1 pixel.
QSize ResizeTargetSize(const TResizeChoice& choice, QSize picture);
// The method list's routine: 0 bilinear, 1 base, 2 sharp; none for the filters (3 and above).
TResizeRoutine ResizeRoutineForMethod(int method);

class TResizeToolPanelClass : public TPreviewToolPanelClass {
    Q_OBJECT
public:
    static inline const QString ToolID = QStringLiteral("{29C59707-04DA-4194-9B53-6E39185CC71E}");
    static inline const QString MethodListName = QStringLiteral("ResizeMethodList");
    static inline const QString ScaleBoxName = QStringLiteral("ResizeScaleBox");
    static inline const QString CustomWidthName = QStringLiteral("ResizeCustomWidth");
    static inline const QString CustomHeightName = QStringLiteral("ResizeCustomHeight");
    static inline const QString AspectName = QStringLiteral("ResizeSaveAspect");
    static inline const QString SizeWarningName = QStringLiteral("ResizeSizeWarning");

    explicit TResizeToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("ResizeTool"); }
    QString GetID() const override { return ToolID; }
    // The first computation, once the editor has wired the panel.
    void Init() override { StartComputation(); }
    QString GetProperties() override;
    void SetProperties(const QString&) override {}
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    // Scaled by the same method as the pixels.
    QImage AlphaAfter(const QImage& alpha, const QImage& result) override;
    TResizeChoice Choice() const;
    // Sets the mode's radio button (None: none) without starting.
    void SetMode(TResizeChoice::TMode mode);
    // Writes the settings.
    void SaveSettings();

private:
    void StartComputation();
    // A target over the pixel budget: no computation, the picture as it was, and the reason shown.
    // No preview, the reason shown (or, replaying, logged and the step skipped).
    void Refuse(const QString& message);
    void ShowSizeWarning(const QString& message);

    bool FSuppress = false;
    QButtonGroup* FModes = nullptr;
    QLineEdit* FCustomWidth = nullptr;
    QLineEdit* FCustomHeight = nullptr;
    QCheckBox* FAspect = nullptr;
    QComboBox* FScale = nullptr;
    QComboBox* FMethod = nullptr;
    QLabel* FSizeWarning = nullptr;
};

// Registers the resize tool (kind 4, replayable).
void RegisterResizeTool();
