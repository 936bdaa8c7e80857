#pragma once
// The crop tool: a frame over the picture, dragged with the mouse (the editor's mouse handling with
// this tool's rules for kept proportions) or sized by typing, and the cut to it. A step records the
// rectangle cut (in the picture's pixels) and the proportions kept; its replay cuts that rectangle.
// GUI thread.

#include "ToolsUnit.h"
#include "uEditorTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TCropToolPanelClass : public TToolsPanelClass, public IEditorRectTool {
    Q_OBJECT
public:
    static inline const QString FrameWidthEditName = QStringLiteral("CropWidthEdit");
    static inline const QString FrameHeightEditName = QStringLiteral("CropHeightEdit");
    static inline const QString KeepProportionsName = QStringLiteral("KeepProportionsCheck");
    static inline const QString ProportionWidthEditName = QStringLiteral("ProportionWidthEdit");
    static inline const QString ProportionHeightEditName = QStringLiteral("ProportionHeightEdit");
    static inline const QString RatioListName = QStringLiteral("ProportionsList");

    static inline const QString ToolID = QStringLiteral("{5AA5CA33-220E-4D1D-82C2-9195CE6DF8E4}");

    explicit TCropToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("CropTool"); }
    QString GetID() const override { return ToolID; }
    // "FrameLeft", "FrameTop", "FrameWidth", "FrameHeight" of the cut, "KeepProportions",
    // "ProportionWidth", "ProportionHeight".
    QString GetProperties() override;
    void SetProperties(const QString&) override {}
    // Cuts the recorded rectangle, as far as it lies on the picture; a step without one, or one wholly
    // off the picture, changes nothing and says why.
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    void ClosePanel() override { CallOnClosePanel(); }
    // Cuts the picture to the frame; a frame without width or height records nothing and the tool
    // stays open.
    void MakeImage() override;
    QImage AlphaAfter(const QImage& alpha, const QImage& result) override;

    // Draws the frame (view coordinates) into the view buffer.
    void DrawFrame(QImage& bitmap, const QRect& rect);
    void SetFirstPoint(QPoint point);
    void SetSecondPoint(QPoint point);
    bool KeepProportions() const { return FKeepProportions; }
    double Ratio() const;
    int ProportionWidth() const { return FProportionWidth; }
    int ProportionHeight() const { return FProportionHeight; }
    // Writes the four settings.
    void SaveSettings();

    // IEditorRectTool
    TRectToolState& RectState() override { return FState; }
    bool IsCropTool() const override { return true; }
    QPoint ConstrainCorner(QPoint fixed, QPoint point) override;
    bool DragEdges(QPoint point) override;
    void DrawOnView(QImage& view, QPoint first, QPoint second) override;

private:
    QSize PictureSize() const;
    void WriteEdits();
    void FrameWidthTyped();
    void FrameHeightTyped();
    void ProportionsChecked(bool checked);
    void RatioChosen(int index);
    void ReshapeFrame();

    TRectToolState FState;
    bool FKeepProportions = false;
    int FProportionWidth = 15;
    int FProportionHeight = 10;
    bool FUpdating = false;
    // The corners the edits show or were typed from.
    QPoint FShownFirst, FShownSecond;
    QLineEdit* FFrameWidth = nullptr;
    QLineEdit* FFrameHeight = nullptr;
    QCheckBox* FKeep = nullptr;
    QLineEdit* FPropWidth = nullptr;
    QLineEdit* FPropHeight = nullptr;
    QComboBox* FRatios = nullptr;
};

// Registers the crop tool (kind 2).
void RegisterCropTool();
