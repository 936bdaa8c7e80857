#pragma once
// Standard controls changed for the explorer's windows. GUI thread.

#include "uColor.h"

#include <QTabWidget>
#include <QWidget>

// A tab widget without frame whose tabs can be hidden; with the update of the active page off,
// hiding the current page's tab keeps that page on show.
class TPageControlNoBorder : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControlNoBorder(QWidget* parent = nullptr);
    void DisableActivePageUpdate() { FActivePageUpdate = false; }
    void EnableActivePageUpdate() { FActivePageUpdate = true; }
    bool IsActivePageUpdate() const { return FActivePageUpdate; }
    void HideTab(int index);
    void ShowTab(int index);

private:
    bool FActivePageUpdate = true;
};

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A shape whose rectangle leaves a ring of one pixel between its outline and its inside unpainted,
// so the parent shows through there.
class TShapeWithTransparentBorder : public QWidget {
    Q_OBJECT
public:
    explicit TShapeWithTransparentBorder(QWidget* parent = nullptr);
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType value);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor value);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int value);
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TShapeType FShape = TShapeType::stRectangle;
    TColor FPenColor = 0;
    int FPenWidth = 1;
    TColor FBrushColor = clWhite;
};
