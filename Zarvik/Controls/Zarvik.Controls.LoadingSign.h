#pragma once
// The program's busy spinner: a ring whose colour fades from a bright head into a transparent
// tail and turns one step (12 degrees) per render, every 30 ms while active. It stays square and
// takes its background from the owner, the style or its own colour; a PNG resource may stand in
// for the ring. The ring's pixel rules are pure routines below, shared with
// DrawLoadingSignLayered, which paints the ring into translucent windows. GUI thread only.

#include "Zarvik.Controls.Base.h"

#include <QTimer>

#include <array>
#include <cstdint>

namespace Zarvik {

// T[i] = Round(sqrt(i / 255) * 255).
const std::array<uint8_t, 256>& LoadingSignIntensity();
// The step v (0..255) of a pixel at angle theta (radians) while the ring's phase is `angle`.
int LoadingSignPhase(double theta, long double angle);
// The background weight (0 = ring colour, 255 = background) of a pixel at distance d from the
// centre with step v. Radii are plain integers, so rings of any width are drawn alike.
uint8_t LoadingSignRingWeight(double d, int innerRadius, int outerRadius, int v);
// The weight inside the ring: T[v], falling back steeply to full colour over the last 15 steps.
uint8_t LoadingSignHeadWeight(int v);

// The control's ring over `background` (Format_BGR888, S x S) into `target` (Format_BGR888, made
// at least S x S) at phase `angle`: each channel ((255 − w) ring + w background + 127) div 255.
void PaintLoadingSignRing(QImage& target, const QImage& background, int innerRadius, TColor ringColor,
                          long double angle);
// The picture (Format_ARGB32) tinted towards its grey by the ring's weights and laid over
// `background` (Format_BGR888, the picture's size) at `opacity`, into `target` at (0, 0).
void PaintLoadingSignPicture(QImage& target, const QImage& picture, const QImage& background, uint8_t opacity,
                             long double angle);

// The ring into the square (x, y, size, size) of a Format_ARGB32_Premultiplied bitmap (another
// layout is converted first), over what the bitmap holds; pixels outside it are not touched.
// The angle advances one step first. `alpha` is accepted and not used.
void DrawLoadingSignLayered(int x, int y, int innerRadius, int size, QImage& bitmap, TColor color,
                            long double& angle, uint8_t alpha);
// What please-wait windows pass: a ring 30 % of the radius wide, alpha 240, in black.
int LayeredSignInnerRadius(int size); // Round((size div 2) × 70 / 100)
constexpr uint8_t LayeredSignAlpha = 240;
constexpr TColor LayeredSignColor = 0;

class TLoadingSign : public TBaseWinControl {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 30;

    explicit TLoadingSign(QWidget* parent = nullptr);

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool value);
    // Inner radius in percent of the outer one; above 100 is stored as 100. Does not redraw.
    int FillPercent() const { return FFillPercent; }
    void SetFillPercent(int value);
    TColor SignColor() const { return FSignColor; }
    void SetSignColor(TColor value);
    // A PNG among the raw-data resources that is the sign; the control takes its size.
    QString ResourcePNGRCDataImage() const { return FResourcePNGRCDataImage; }
    void SetResourcePNGRCDataImage(const QString& value);
    uint8_t MaxTransparencity() const { return FMaxTransparencity; }
    void SetMaxTransparencity(uint8_t value) { FMaxTransparencity = value; }
    void SetGetBackGround(TGetBackGroundProc value) { FGetBackGround = std::move(value); }

    // Renders the next frame into the buffer (the phase moves on).
    void RefreshBuffer();
    void Redraw();
    const QImage& Buffer() const { return FBuffer; }
    const QImage& SignPicture() const { return FSignPicture; }
    long double Angle() const { return FAngle; }

public slots:
    // The animation timer: a frame when the sign is visible.
    void AnimationTick();

signals:
    void OnClick(QObject* sender);
    void OnMouseEnter(QObject* sender);
    void OnMouseLeave(QObject* sender);

protected:
    bool PaintToDC(QPainter& painter) override;
    void ColorChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage Background(int width, int height, TColor color, bool fromStyle);

    QTimer FTimer;
    int FFillPercent = 0;
    TColor FSignColor = 0;
    QString FResourcePNGRCDataImage;
    uint8_t FMaxTransparencity = 255;
    TGetBackGroundProc FGetBackGround;
    QImage FBuffer;
    long double FAngle = 0;
    QImage FSignPicture;
    uint8_t FOpacity = 255;
};

} // namespace Zarvik
