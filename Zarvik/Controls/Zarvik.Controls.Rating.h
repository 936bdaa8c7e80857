#pragma once
// A photo's rating as a strip of six 16 x 16 cells: cell 0 means no rating, cells 1 to 5 are
// badges. The cells from Rating to RatingRange (either order) show in colour, the others in grey,
// optionally at a reduced opacity. The control is fixed at 96 x 16. It renders only once
// ImageCanRegenerate is set. GUI thread only.

#include "Zarvik.Controls.Base.h"
#include "Zarvik.Graphics.LayeredBitmap.h"

#include <array>

namespace Zarvik {

class TRating : public TBaseWinControl {
    Q_OBJECT
public:
    static constexpr int CellSize = 16;
    static constexpr int CellCount = 6;

    explicit TRating(QWidget* parent = nullptr);

    int Rating() const { return FRating; }
    // Unchanged: nothing. Else stored (and RatingRange with it without CanSelectRange), then
    // OnRating and OnChange, and a re-render.
    void SetRating(int value);
    int RatingRange() const { return FRatingRange; }
    // Always stored, then OnRatingRange and OnChange, and a re-render.
    void SetRatingRange(int value);
    bool CanSelectRange() const { return FCanSelectRange; }
    void SetCanSelectRange(bool value) { FCanSelectRange = value; }
    bool Islayered() const { return FIslayered; }
    void SetIslayered(bool value);
    int Layered() const { return FLayered; } // opacity; its low 8 bits are used
    void SetLayered(int value);
    bool ImageCanRegenerate() const { return FImageCanRegenerate; }
    void SetImageCanRegenerate(bool value);

    // Whether cell i shows in colour.
    bool IsCellLit(int cell) const;
    // The rating a press at x of the control's pixels gives.
    static int RatingAt(int x) { return x / CellSize; }

    void RefreshBuffer();
    const QImage& Buffer() const { return FBuffer; }
    int RenderCount() const { return FRenderCount; }

signals:
    void OnRating(QObject* sender, int rating);
    void OnRatingRange(QObject* sender, int rating);
    void OnChange(QObject* sender);
    void OnMouseDown(QObject* sender);
    void OnClick(QObject* sender);

protected:
    bool PaintToDC(QPainter& painter) override;
    void ColorChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Rerender();

    int FRating = 0;
    int FRatingRange = 0;
    bool FCanSelectRange = false;
    bool FIslayered = false;
    int FLayered = 100;
    bool FImageCanRegenerate = false;
    std::array<TLayeredBitmap, CellCount> FColorImages;
    std::array<TLayeredBitmap, CellCount> FGrayImages;
    QImage FBuffer;
    bool FFirstPaintDone = false;
    bool FButtonDown = false;
    int FRenderCount = 0;
};

} // namespace Zarvik
