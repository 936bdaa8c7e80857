#pragma once
// The base of the tools that act on a rectangle dragged over the picture (red eye, text, insert
// image): the rectangle and its drag state (kept in RectState, which the editor's mouse handling
// reads and writes), the width and height edits, and the apply that copies the picture, lets the
// subclass draw into the rectangle, records the step and hands the result over. Subclasses draw
// only. Rectangles handed to DoEffect and DoBorder have right() and bottom() on the frame's larger
// corner (NormalizeRect). GUI thread.

#include "ToolsUnit.h"
#include "uEditorTypes.h"

#include <functional>

class QLabel;
class QLineEdit;

class TCustomSelectToolClass : public TToolsPanelClass, public IEditorRectTool {
    Q_OBJECT
public:
    static inline const QString WidthEditName = QStringLiteral("SelectionWidthEdit");
    static inline const QString HeightEditName = QStringLiteral("SelectionHeightEdit");

    explicit TCustomSelectToolClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("SelectionTool"); }
    // The corners as dragged ("FirstX", "FirstY", "SecondX", "SecondY"), then the tool's own pairs.
    QString GetProperties() override;
    // Sets the tool's own settings and the corners from the action and applies, as Apply does; a step
    // without corners, or whose settings cannot be used, changes nothing and says why.
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    void ClosePanel() override { CallOnClosePanel(); }
    // Apply: copy, rectangle, DoEffect(copy, rectangle, true), step, hand-over, close.
    void MakeImage() override;

    // The corners; setting one also writes the edits.
    QPoint FirstPoint() const { return FState.FirstPoint; }
    QPoint SecondPoint() const { return FState.SecondPoint; }
    void SetFirstPoint(QPoint point);
    void SetSecondPoint(QPoint point);
    bool IsBusy() const override { return FBusy; }
    bool FreePlacement() const { return FFreePlacement; }
    double GetZoom() const;
    // Called after an edit changed the rectangle; by default the editor's RecteareImageProc.
    void SetRedrawCallback(std::function<void()> callback) { FRedraw = std::move(callback); }

    // The rectangle the apply hands to DoEffect for a picture of `size`: as drawn with free placement,
    // otherwise from column and row 1 at least and cut at the size.
    static QRect ApplyRect(QPoint first, QPoint second, QSize size, bool freePlacement);

    // IEditorRectTool
    TRectToolState& RectState() override { return FState; }
    bool IsCropTool() const override { return false; }
    void DrawOnView(QImage& view, QPoint first, QPoint second) override;

protected:
    // Draws the tool's effect inside the rectangle; final when applying, else a preview on the view.
    virtual void DoEffect(QImage& bitmap, const QRect& rect, bool final) = 0;
    // Saves the tool's settings ("Save settings").
    virtual void DoSaveSettings() = 0;
    // The tool's frame or decoration on the view buffer.
    virtual void DoBorder(QImage& bitmap, const QRect& rect) = 0;
    // Runs first in MakeImage; nothing here.
    virtual void BeforeApply() {}
    // The tool's own "name=value;" pairs, recorded after the corners.
    virtual QString ToolProperties() { return QString(); }
    // Sets the tool's controls from a recorded action; why they cannot be used, or "".
    virtual QString ApplyToolProperties(const QString& action) { return (void)action, QString(); }
    void SetFreePlacement(bool value) { FFreePlacement = value; }

    QLineEdit* WidthEdit() const { return FWidthEdit; }
    QLineEdit* HeightEdit() const { return FHeightEdit; }

private:
    void WriteEdits();
    // Whether a selection of that size may be made; says why not in the status bar.
    bool AcceptsSize(qint64 width, qint64 height);
    void WidthChanged();
    void HeightChanged();
    void Redraw();

    TRectToolState FState;
    bool FBusy = false;
    bool FFreePlacement = false;
    bool FUpdating = false;
    // The corners the edits show or were typed from.
    QPoint FShownFirst, FShownSecond;
    std::function<void()> FRedraw;
    QLabel* FWidthLabel = nullptr;
    QLabel* FHeightLabel = nullptr;
    QLineEdit* FWidthEdit = nullptr;
    QLineEdit* FHeightEdit = nullptr;
};
