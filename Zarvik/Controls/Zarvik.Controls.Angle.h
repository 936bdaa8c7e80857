#pragma once
// A round dial with an arrow from its centre; pressing and dragging on it sets a whole-degree angle
// (0 up, 90 right, 180 down). Qt grabs the mouse on the press, so moves outside the dial keep
// turning the arrow and a release there ends the drag. GUI thread only.

#include "Zarvik.Controls.Base.h"

namespace Zarvik {

// The angle a point at (dx, dy) from the centre gives: level with the centre 270 on the left, 90 on
// the right and at the centre; below 180 − atan(dx / dy); above −atan(dx / dy), so the upper-left quarter
// gives −1 to −89.
int AngleFromMouse(int dx, int dy);

class TAngle : public TBaseWinControl {
    Q_OBJECT
public:
    explicit TAngle(QWidget* parent = nullptr);

    double Angle() const { return FAngle; }
    // Stores, fires OnChange (also for the same value) and redraws.
    void SetAngle(double value);
    // While true a resize neither resizes the buffer nor redraws.
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }

    const QImage& Buffer() const { return FBuffer; }

signals:
    void OnChange(QObject* sender);

protected:
    bool PaintToDC(QPainter& painter) override;
    void ColorChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Redraw();
    void SetAngleFromMouse(QPoint position);

    double FAngle = 0;
    bool FLoading = false;
    bool FDragging = false;
    QImage FBuffer;
};

} // namespace Zarvik
