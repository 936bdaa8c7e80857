#pragma once
// A rectangle filled with a two-colour linear gradient (the backdrop of the histogram). GUI thread.

#include "uColor.h"

#include <QImage>
#include <QWidget>

namespace Zarvik {

// The gradient over `size` in Format_ARGB32: strip i − 2 (row, or column when horizontal) takes
// each channel moved from `from` by Round(|from − to| / N × i) toward `to`, N the height (width).
// The colours are taken as they are, system colours unresolved. The last strip stays transparent.
QImage RenderZvGradient(QSize size, TColor from, TColor to, bool horizontal);

class TZvGradient : public QWidget {
    Q_OBJECT
public:
    explicit TZvGradient(QWidget* parent = nullptr);

    TColor ColorFrom() const { return FColorFrom; }
    void SetColorFrom(TColor value);
    TColor ColorTo() const { return FColorTo; }
    void SetColorTo(TColor value);
    // False: the colour changes from top to bottom. Takes effect at the next paint.
    bool OrientarionHorizontal() const { return FHorizontal; }
    void SetOrientarionHorizontal(bool value) { FHorizontal = value; }

signals:
    // A left-button press.
    void onmousedown(TZvGradient* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor FColorFrom = clBlue;
    TColor FColorTo = 0;
    bool FHorizontal = false;
};

} // namespace Zarvik
