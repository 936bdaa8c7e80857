/*
 * Draws a turning, fading ring, or the same fade as a tint over a picture, pixel by pixel: the
 * angle to the centre and the current phase give a step from 0 to 255, step and distance give a
 * background weight, and the weight blends two colours. The control keeps the phase and the
 * finished frame between calls. A timer tick goes through Redraw to RefreshBuffer, which moves the
 * phase and fills FBuffer; painting only copies that buffer. Colour changes and resizes render the
 * same way, so they move the phase too.
 */
#include "Zarvik.Controls.LoadingSign.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Graphics.Types.h"
#include "uLogger.h"
#include "uMath.h"
#include "uPixelFormat.h"
#include "uResources.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace Zarvik {

namespace {

constexpr long double FullTurn = 2 * std::numbers::pi_v<long double>;
// One frame turns the ring by 12 degrees.
constexpr long double AngleStep = FullTurn / 30;

// Adding 127 before the division rounds to the nearest value: weight 100, ring 0 and background
// 201 give 20100 / 255 = 78.8, stored as 79.
uint8_t Mix(int weight, uint8_t ring, uint8_t background) {
    return uint8_t(((255 - weight) * ring + weight * background + 127) / 255);
}

// The factors add up to 256, so the shift divides by their sum and white stays 255.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    return uint8_t((77 * r + 151 * g + 28 * b) >> 8);
}

// Passing zero lands on exactly FullTurn and drops the overshoot, so rounding errors of the
// repeated subtraction do not pile up from turn to turn.
void StepBackward(long double& angle) {
    angle -= AngleStep;
    if (angle < 0)
        angle = FullTurn;
}

void StepForward(long double& angle) {
    angle += AngleStep;
    if (angle > FullTurn)
        angle = 0;
}

double Distance(int dx, int dy) {
    return std::sqrt(double(dx) * dx + double(dy) * dy);
}

// atan2 of single-precision inputs, as the spinners have always turned.
double Atan2(int y, int x) {
    // The centre pixel needs no special case, as atan2(0, 0) is 0.
    return std::atan2(float(y), float(x));
}

} // namespace

const std::array<uint8_t, 256>& LoadingSignIntensity() {
    // Built once, on the first call. The square root lifts low steps, so the colour fades quickly
    // at first: entry 64 is 128.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[std::size_t(i)] = uint8_t(RoundToInt(std::sqrt(i / 255.0) * 255));
        return values;
    }();
    return table;
}

int LoadingSignPhase(double theta, long double angle) {
    const long double f = (theta - angle) / FullTurn;
    // The mask folds negative and overlong differences into 0..255: theta 0 at a phase of a
    // quarter turn gives -63.75, rounded to -64, which becomes 192.
    return int(std::llrint(f * 255)) & 0xFF;
}

uint8_t LoadingSignHeadWeight(int v) {
    const auto& t = LoadingSignIntensity();
    if (v <= 240)
        return t[std::size_t(v)];
    // Each step past 240 moves the index back by 16: v = 244 reads entry 176 (weight 212), and v =
    // 255 reads entry 0, the pure ring colour. A v outside 0..255 would leave the table.
    return t[std::size_t(240 - RoundToInt((v - 240) / 15.0 * 240))];
}

// Tests the bands from the centre outwards: hole, soft inner edge, ring body, soft outer edge,
// outside. With inner radius 0 the first two tests cannot hold, which leaves a solid disc.
uint8_t LoadingSignRingWeight(double d, int innerRadius, int outerRadius, int v) {
    const auto& t = LoadingSignIntensity();
    const int holeEdge = std::max(innerRadius - 1, 0);
    if (d < holeEdge)
        return 255;
    if (d < innerRadius) {
        // k falls from 1 to 0 across the one-pixel edge. Inner radius 20, d = 19.25 and v = 100
        // give k = 0.75 and index 216, so weight 235.
        const double k = innerRadius - d;
        return t[std::size_t(RoundToInt((1 - k) * v + k * 255) & 0xFF)];
    }
    if (d < outerRadius - 1)
        return LoadingSignHeadWeight(v);
    if (d < outerRadius) {
        const double k = outerRadius - d;
        return t[std::size_t(RoundToInt(v * k + (1 - k) * 255) & 0xFF)];
    }
    return 255;
}

void PaintLoadingSignRing(QImage& target, const QImage& background, int innerRadius, TColor ringColor,
                          long double angle) {
    const int side = background.width();
    if (side <= 0 || background.format() != QImage::Format_BGR888)
        return;
    // Taking the larger size keeps a target that is bigger than the ring from being cut down.
    SetFormatAndSize(target, TPixelFormat::pf24bit, std::max(side, target.width()),
                     std::max(side, target.height()));
    const int radius = side / 2;
    const TColor ring = ColorToRGB(ringColor);
    for (int r = 0; r < std::min(side, background.height()); ++r) {
        const auto* in = reinterpret_cast<const TRGB*>(background.constScanLine(r));
        TRGB* out = ScanLine24(target, r);
        for (int c = 0; c < side; ++c) {
            // The reversed angle belongs to the falling phase that RefreshBuffer uses for the
            // ring. The two reversals cancel out, so ring and picture both turn clockwise.
            const double theta = double(FullTurn) - Atan2(radius - r, radius - c);
            const int v = LoadingSignPhase(theta, angle);
            const int w = LoadingSignRingWeight(Distance(radius - r, radius - c), innerRadius, radius, v);
            out[c] = TRGB{Mix(w, GetBValue(ring), in[c].b), Mix(w, GetGValue(ring), in[c].g),
                          Mix(w, GetRValue(ring), in[c].r)};
        }
    }
}

void PaintLoadingSignPicture(QImage& target, const QImage& picture, const QImage& background, uint8_t opacity,
                             long double angle) {
    if (picture.format() != QImage::Format_ARGB32 || background.format() != QImage::Format_BGR888 ||
        target.format() != QImage::Format_BGR888)
        return;
    // The overlap of all three images bounds the loops, because the target is not resized here and
    // any of them may be smaller.
    const int width = std::min({picture.width(), background.width(), target.width()});
    const int height = std::min({picture.height(), background.height(), target.height()});
    const int cx = picture.width() / 2;
    const int cy = picture.height() / 2;
    for (int r = 0; r < height; ++r) {
        const auto* in = reinterpret_cast<const TRGB32*>(picture.constScanLine(r));
        const auto* under = reinterpret_cast<const TRGB*>(background.constScanLine(r));
        TRGB* out = ScanLine24(target, r);
        for (int c = 0; c < width; ++c) {
            const double d = Distance(cy - r, cx - c);
            const int v = LoadingSignPhase(Atan2(cy - r, cx - c), angle);
            int b = LoadingSignHeadWeight(v);
            // Half the picture's width serves as the outer radius. From one pixel inside it the
            // ring rule takes over, softens the edge and gives 255 beyond, so the corners keep
            // their own colours.
            if (d >= cx - 1)
                b = LoadingSignRingWeight(d, 0, cx, v);
            const TRGB32 p = in[c];
            const uint8_t grey = Luminance(p.r, p.g, p.b);
            // Grey where the ring's weight is 0, the picture's own colour where it is 255.
            const int coverage = (opacity * p.l + 127) / 255;
            // Tints first, then lays the result over the background. Here b is the tint weight,
            // not blue. Coverage 128, tinted 200 and below 100 give 150.
            auto channel = [&](uint8_t colour, uint8_t below) {
                const uint8_t tinted = Mix(b, grey, colour);
                return uint8_t((coverage * tinted + (255 - coverage) * below + 127) / 255);
            };
            out[c] = TRGB{channel(p.b, under[c].b), channel(p.g, under[c].g), channel(p.r, under[c].r)};
        }
    }
}

void DrawLoadingSignLayered(int x, int y, int innerRadius, int size, QImage& bitmap, TColor color,
                            long double& angle, uint8_t) {
    // Moves before the checks, so the phase goes on even when there is nothing to draw on.
    StepForward(angle);
    if (bitmap.isNull() || size <= 0)
        return;
    if (bitmap.format() != QImage::Format_ARGB32_Premultiplied)
        bitmap.convertTo(QImage::Format_ARGB32_Premultiplied);
    const TColor rgb = ColorToRGB(color);
    const int radius = size / 2;
    // Starting at -y skips the rows above the bitmap: with y = -5 the first r is 5, which is
    // bitmap row 0. Columns are clipped likewise.
    for (int r = std::max(0, -y); r < size && y + r < bitmap.height(); ++r) {
        auto* row = reinterpret_cast<TRGB32*>(bitmap.scanLine(y + r));
        for (int c = std::max(0, -x); c < size && x + c < bitmap.width(); ++c) {
            const int v = LoadingSignPhase(Atan2(radius - r, radius - c), angle);
            const int w = LoadingSignRingWeight(Distance(radius - r, radius - c), innerRadius, radius, v);
            TRGB32& pixel = row[x + c];
            // An opaque colour laid over a premultiplied pixel: w = 55 on alpha 100 gives 22 + 200
            // = 222. The channels below use the same weights and rounding, so none can exceed the
            // alpha if none did before.
            pixel.l = uint8_t((w * pixel.l + 127) / 255 + (255 - w));
            pixel.b = uint8_t((pixel.b * w + GetBValue(rgb) * (255 - w) + 127) / 255);
            pixel.g = uint8_t((pixel.g * w + GetGValue(rgb) * (255 - w) + 127) / 255);
            pixel.r = uint8_t((pixel.r * w + GetRValue(rgb) * (255 - w) + 127) / 255);
        }
    }
}

int LayeredSignInnerRadius(int size) {
    // Halves in whole numbers, as DrawLoadingSignLayered does for its radius: size 33 gives 16,
    // then 11.2, so 11.
    return RoundToInt((size / 2) * 70 / 100.0);
}

TLoadingSign::TLoadingSign(QWidget* parent) : TBaseWinControl(parent) {
    FTimer.setInterval(IntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TLoadingSign::AnimationTick);
}

void TLoadingSign::SetActive(bool value) {
    if (value)
        FTimer.start();
    else
        FTimer.stop();
    Redraw();
}

void TLoadingSign::SetFillPercent(int value) {
    FFillPercent = std::clamp(value, 0, 100);
}

void TLoadingSign::SetSignColor(TColor value) {
    FSignColor = value;
    Redraw();
}

// The name is stored whatever happens. A PNG sets picture and size, unreadable data brings the
// ring back, and a missing resource gives a picture of zero coverage.
void TLoadingSign::SetResourcePNGRCDataImage(const QString& value) {
    FResourcePNGRCDataImage = value;
    const std::unique_ptr<QBuffer> stream = GetRCDATAResourceStream(value);
    if (stream) {
        const QImage png = QImage::fromData(stream->data(), "PNG");
        if (png.isNull()) {
            EventLog(QStringLiteral(":TLoadingSign::SetResourcePNGRCDataImage() the resource is no PNG: ") +
                     value);
            FSignPicture = QImage();
        } else {
            FSignPicture = png.convertToFormat(QImage::Format_ARGB32);
            // The picture must be set before this, since the resize can render a frame at once.
            resize(png.size());
        }
    } else {
        // The colour without coverage: the sign then shows only its background.
        FSignPicture = NewBitmap(TPixelFormat::pf32bit, width(), height());
        const TColor rgb = ColorToRGB(Color());
        for (PARGB32 row : ScanLines32(FSignPicture))
            for (int x = 0; x < FSignPicture.width(); ++x)
                row[x] = TRGB32{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
    }
    Redraw();
}

// The colour is filled in first, so it remains wherever the callback or the own background paints
// nothing. The callback takes precedence over paintOwn.
QImage TLoadingSign::Background(int width, int height, TColor color, bool paintOwn) {
    QImage background = NewBitmap(TPixelFormat::pf24bit, width, height);
    background.fill(ToQColor(color));
    if (FGetBackGround)
        FGetBackGround(this, x(), y(), width, height, background);
    else if (paintOwn)
        DoPaintBackground(background);
    return background;
}

void TLoadingSign::RefreshBuffer() {
    SetBitmapSize(FBuffer, width(), height());
    // An empty control has no buffer; its phase stands still.
    if (FBuffer.isNull())
        return;
    const bool styled = UseStyleColors();
    const TColor background = styled ? StyleServices().GetStyleColor(TStyleColor::scPanel) : Color();
    const TColor ring =
        styled ? StyleServices().GetStyleFontColor(TStyleFont::sfPanelTextNormal) : FSignColor;
    if (FSignPicture.isNull()) {
        const int side = width();
        StepBackward(FAngle);
        // Width 41 at 70 percent gives 20 * 0.7 = 14; 0 percent gives a solid disc.
        const int innerRadius = RoundToInt((side / 2) * FFillPercent / 100.0);
        PaintLoadingSignRing(FBuffer, Background(side, side, background, true), innerRadius, ring, FAngle);
    } else {
        StepForward(FAngle);
        PaintLoadingSignPicture(FBuffer, FSignPicture,
                                Background(FSignPicture.width(), FSignPicture.height(), background, false),
                                FOpacity, FAngle);
    }
}

void TLoadingSign::Redraw() {
    RefreshBuffer();
    update();
}

void TLoadingSign::AnimationTick() {
    // While hidden the timer keeps running, but nothing is rendered and the phase waits.
    if (isVisible())
        Redraw();
}

bool TLoadingSign::PaintToDC(QPainter& painter) {
    if (FBuffer.isNull())
        return false;
    painter.drawImage(0, 0, FBuffer);
    return true;
}

void TLoadingSign::ColorChanged() {
    RefreshBuffer();
}

void TLoadingSign::resizeEvent(QResizeEvent* event) {
    TBaseWinControl::resizeEvent(event);
    // The width wins: 40 x 30 becomes 40 x 40. The nested resize event renders the frame, so this
    // call returns without one.
    if (height() != width()) {
        resize(width(), width());
        return;
    }
    Redraw();
}

void TLoadingSign::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        emit OnClick(this);
}

void TLoadingSign::enterEvent(QEnterEvent* event) {
    TBaseWinControl::enterEvent(event);
    emit OnMouseEnter(this);
}

void TLoadingSign::leaveEvent(QEvent* event) {
    TBaseWinControl::leaveEvent(event);
    emit OnMouseLeave(this);
}

} // namespace Zarvik
