/*
 * Builds each frame of the clock in an off-screen 24-bit buffer and paints the widget from it.
 * RenderFrame lays the layers in a fixed order, background callback, picture blended by its alpha,
 * long hand, short hand, because each one draws over what is already there, and then moves the
 * counter that sets the hands' angles. The timer drives this through FrameTick; SetActive renders
 * one frame at once, and paintEvent renders only when there is no buffer yet.
 */
#include "Zarvik.Controls.DBLoading.h"

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"
#include "uResources.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace Zarvik {

namespace {

const QString PictureName = QStringLiteral("DBLOADING");
constexpr TColor EdgeColor = 0x8080BDu;   // red 0xBD, green and blue 0x80
constexpr TColor CentreColor = 0x0101BDu; // red 0xBD, green and blue 1
constexpr double BaseRadius = 2.5;

struct THand {
    int Angle;  // degrees clockwise from the top
    int Length; // tip radius
    int Spread; // degrees of the base points either side
};

// Angle 0 points up and grows clockwise, so x takes the sine and y subtracts the cosine, as y runs
// downwards. With centre (31, 32), 90 degrees and radius 15 this gives (46, 32).
QPointF HandPoint(QPointF centre, double degrees, double radius) {
    const double phi = degrees * std::numbers::pi / 180;
    return QPointF(std::nearbyint(centre.x() + std::sin(phi) * radius),
                   std::nearbyint(centre.y() - std::cos(phi) * radius));
}

void DrawHand(QImage& image, QPointF centre, const THand& hand) {
    const QPointF tip = HandPoint(centre, hand.Angle, hand.Length);
    for (const int spread : {hand.Spread, -hand.Spread}) {
        const QPointF base = HandPoint(centre, hand.Angle + spread, BaseRadius);
        DrawAntialiasedLine(image, tip.x(), tip.y(), base.x(), base.y(), EdgeColor);
    }
    // The centre line comes last, since all three lines meet at the tip and it must stay on top
    // there.
    const QPointF base = HandPoint(centre, hand.Angle, BaseRadius);
    DrawAntialiasedLine(image, tip.x(), tip.y(), base.x(), base.y(), CentreColor);
}

void MixPixel(QImage& image, int x, int y, double weight, TColor color) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    TRGB& pixel = ScanLine24(image, y)[x];
    auto mix = [weight](uint8_t line, uint8_t old) {
        return uint8_t(std::nearbyint(weight * line + (1 - weight) * old));
    };
    pixel =
        TRGB{mix(GetBValue(color), pixel.b), mix(GetGValue(color), pixel.g), mix(GetRValue(color), pixel.r)};
}

} // namespace

void DrawAntialiasedLine(QImage& image, double x1, double y1, double x2, double y2, TColor color) {
    if ((x1 == x2 && y1 == y2) || image.format() != QImage::Format_BGR888)
        return;
    const TColor rgb = ColorToRGB(color);
    const bool alongX = std::abs(x2 - x1) >= std::abs(y2 - y1);
    const double major1 = alongX ? x1 : y1;
    const double majorDelta = alongX ? x2 - x1 : y2 - y1;
    const double minorDelta = alongX ? y2 - y1 : x2 - x1;
    // The end pixel is left out: from y 17 to y 30 there are 13 steps, which fill rows 17 to 29.
    const int steps = int(std::trunc(std::abs(majorDelta)));
    if (steps == 0)
        return;
    const double direction = majorDelta > 0 ? 1 : -1;
    const double slope = minorDelta / steps;
    // Start on the first pixel boundary in the line's direction.
    const double shift = direction > 0 ? std::ceil(major1) - major1 : major1 - std::floor(major1);
    double major = major1 + direction * shift;
    double minor = (alongX ? y1 : x1) + slope * shift;
    for (int i = 0; i < steps; ++i) {
        // Floor equals the truncation for the positive coordinates of a picture and keeps the
        // fraction non-negative for the rest.
        const double k0 = std::floor(minor);
        // The root shifts weight to the second pixel: a fraction of 0.25 gives f = 0.5, so both
        // pixels get half of the colour.
        const double f = std::sqrt(minor - k0);
        const int m = int(major);
        if (alongX) {
            MixPixel(image, m, int(k0), 1 - f, rgb);
            MixPixel(image, m, int(k0) + 1, f, rgb);
        } else {
            MixPixel(image, int(k0), m, 1 - f, rgb);
            MixPixel(image, int(k0) + 1, m, f, rgb);
        }
        major += direction;
        minor += slope;
    }
}

TDBLoading::TDBLoading(QWidget* parent) : QWidget(parent), FPicture(TResourceUtils::LoadBitmap(PictureName)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // RenderFrame reads the picture as four-byte pixels with straight alpha, which Format_ARGB32
    // guarantees.
    if (FPicture.format() != QImage::Format_ARGB32 && !FPicture.isNull())
        FPicture.convertTo(QImage::Format_ARGB32);
    if (!FPicture.isNull())
        setFixedSize(FPicture.size());
    FTimer.setInterval(IntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TDBLoading::FrameTick);
}

void TDBLoading::SetActive(bool value) {
    if (value)
        FTimer.start();
    else
        FTimer.stop();
    RenderFrame();
}

void TDBLoading::RenderFrame() {
    SetBitmapSize(FBuffer, width(), height());
    if (FBuffer.isNull())
        return;
    if (FOnDrawBackground)
        FOnDrawBackground(this, FBuffer);
    const int rows = std::min(FBuffer.height(), FPicture.height());
    const int columns = std::min(FBuffer.width(), FPicture.width());
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const TRGB32*>(FPicture.constScanLine(y));
        TRGB* out = ScanLine24(FBuffer, y);
        for (int x = 0; x < columns; ++x) {
            const int a = in[x].l;
            // Adding 127 rounds to the nearest value: alpha 128 over 100 with 200 on top is 38427
            // / 255 = 150. Alpha 0 keeps the lower value, 255 takes the upper one.
            auto blend = [a](uint8_t below, uint8_t top) {
                return uint8_t(((255 - a) * below + a * top + 127) / 255);
            };
            out[x] = TRGB{blend(out[x].b, in[x].b), blend(out[x].g, in[x].g), blend(out[x].r, in[x].r)};
        }
    }
    const QPointF centre(width() / 2, height() / 2);
    DrawHand(FBuffer, centre, THand{20 * FCounter, 15, 10});
    DrawHand(FBuffer, centre, THand{(20 * FCounter) / 10, 10, 25});
    // Frame 360 puts the hands at 7200 and 720 degrees, both whole turns, so going back to 0 shows
    // no leap.
    FCounter = FCounter >= LastFrame ? 0 : FCounter + 1;
}

// Ticks while hidden still move the counter; only the painting is left out.
void TDBLoading::FrameTick() {
    RenderFrame();
    if (isVisible())
        repaint();
}

void TDBLoading::paintEvent(QPaintEvent*) {
    if (FBuffer.isNull())
        RenderFrame();
    QPainter painter(this);
    painter.drawImage(0, 0, FBuffer);
}

} // namespace Zarvik
