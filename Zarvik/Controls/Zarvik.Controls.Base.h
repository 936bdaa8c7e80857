#pragma once
// The base of the program's self-drawn controls: a widget that renders its whole look into a
// buffer of its own and paints it in one block, with the rule for the background under it (its
// own colour, the style's, or the parent's pixels). GUI thread only.

#include "uColor.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

namespace Zarvik {

// Paints into `bitmap` what lies under (x, y, width, height) of the owner's surface.
using TGetBackGroundProc =
    std::function<void(QObject* sender, int x, int y, int width, int height, QImage& bitmap)>;

class TBaseWinControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint Color READ Color WRITE SetColor)
public:
    explicit TBaseWinControl(QWidget* parent = nullptr);

    // When true the control paints with its own colours under a style.
    bool DisableStyles() const { return FDisableStyles; }
    void SetDisableStyles(bool value);
    // A style is active and the control does not ignore it.
    bool UseStyleColors() const;

    // The background colour: the parent's while ParentColor is set.
    TColor Color() const;
    void SetColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    // Whether the control may show its parent's pixels as its background (without a style).
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value) { FParentBackground = value; }

    // Fills `canvas` (the control's size, Format_BGR888) with what lies behind the control.
    void DoPaintBackground(QImage& canvas);

protected:
    // Paints the control from its buffer; false lets the widget paint as usual (nothing).
    virtual bool PaintToDC(QPainter& painter);
    // The colour the control shows changed (its own, its parent's, or the style's).
    virtual void ColorChanged() {}
    // Another style became active, or none.
    virtual void StyleChanged() { ColorChanged(); }

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool FDisableStyles = false;
    bool FParentColor = false;
    bool FParentBackground = false;
    TColor FColor = clBtnFace;
};

// What the parent shows under the control, drawn into `canvas` (the control's size): the parent's
// own background and its children before the control that overlap it. Nothing without a parent.
void DrawParentBackground(QWidget* control, QImage& canvas);

// The colour a widget shows as its background: its Color property where it has one, else its
// palette's window colour.
TColor WidgetColor(const QWidget* widget);

} // namespace Zarvik
