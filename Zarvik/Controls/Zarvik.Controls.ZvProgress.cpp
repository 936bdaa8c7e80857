/*
 * Draws a progress bar into a 24-bit image and shows that image. The setters change one
 * TZvProgressLook, and Render passes it with the widget's size and font to RenderZvProgress, which
 * draws either the classic or the styled bar and then the caption on top. SetPosition is the gate
 * for progress: it brings the value into the range and redraws only when the rounded percentage
 * differs from the last one. A timer advances the marquee counter while a style is on, Inverse is
 * set and the bar is visible.
 */
#include "Zarvik.Controls.ZvProgress.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <cmath>

namespace Zarvik {

namespace {

const QString PercentPlaceholder = QStringLiteral("&%");

// Ties to even, as every rounding of the program.
qint64 RoundHalfEven(double value) {
    return qint64(std::nearbyint(value));
}

// The filled share of the range; 0 for an empty range, where the plain formula divides by zero.
double Fraction(qint64 position, qint64 minValue, qint64 maxValue) {
    if (maxValue == minValue)
        return 0;
    return double(position - minValue) / double(maxValue - minValue);
}

// Format_BGR888 stores three bytes per pixel, blue first. There is no bounds check, so x and y
// must lie inside the image.
void SetPixel(QImage& image, int x, int y, TColor color) {
    uchar* pixel = image.scanLine(y) + x * 3;
    pixel[0] = GetBValue(color);
    pixel[1] = GetGValue(color);
    pixel[2] = GetRValue(color);
}

TColor Rgb(int r, int g, int b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

void DrawClassic(QImage& image, const TZvProgressLook& look) {
    const int width = image.width();
    const int height = image.height();
    const TColor back = ColorToRGB(look.Color);
    const TColor border = ColorToRGB(look.BorderColor);
    const TColor cool = ColorToRGB(look.CoolColor);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            SetPixel(image, x, y, edge ? border : back);
        }
    const int b = width - 1;
    // The fill runs from column 2 to e + 1. At width 101 and half the range, b is 100, e is 47 and
    // columns 2 to 48 are filled; at the full range it stops at 98, leaving a column of background
    // before the border. An empty share gives last = −2 and no fill.
    const int e = int(RoundHalfEven(Fraction(look.Position, look.MinValue, look.MaxValue) * b)) - 3;
    // Matters when the position lies past the maximum, which a caller of RenderZvProgress may
    // pass: SetPixel must not run off the row.
    const int last = std::min(e + 1, width - 1);
    for (int f = 2; f <= last; ++f) {
        // Mirrors the ramp within the filled part, so column 2 gets the brightest step and the
        // last column the darkest. The ramp never exceeds b, which keeps the channels within 255:
        // green 150 at ramp 48 of 100 gives 72. The loop runs only when b is at least 2, so the
        // division holds.
        const int ramp = look.Inverse ? 2 + last - f : f;
        const TColor color =
            look.View == TZvPforress_view::zv_pr_normal
                ? cool
                : Rgb(GetRValue(cool) * ramp / b, GetGValue(cool) * ramp / b, GetBValue(cool) * ramp / b);
        for (int y = 2; y <= height - 3; ++y)
            SetPixel(image, f, y, color);
    }
}

void DrawStyled(QImage& image, const TZvProgressLook& look, const QStyle& style, const QImage& background) {
    QPainter painter(&image);
    if (!background.isNull())
        painter.drawImage(0, 0, background);
    QStyleOptionProgressBar option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    // The style is told the bar is complete, so it fills whatever rectangle it gets; the progress
    // is expressed by the width of that rectangle.
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 1;
    option.textVisible = false;
    style.drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, nullptr);
    const QRect inner = option.rect.adjusted(1, 1, -1, -1);
    QRect chunk = inner;
    if (look.Inverse) {
        chunk = MarqueeChunkRect(inner, look.Counter, Qt::Horizontal);
    } else {
        // A negative minimum counts as out of range here and draws no chunk, unlike in the classic
        // look.
        const bool inRange =
            0 <= look.MinValue && look.MinValue <= look.Position && look.Position <= look.MaxValue;
        const double f = inRange ? Fraction(look.Position, look.MinValue, look.MaxValue) : 0;
        chunk.setWidth(int(RoundHalfEven(f * inner.width())));
    }
    if (chunk.width() > 0) {
        option.rect = chunk;
        style.drawControl(QStyle::CE_ProgressBarContents, &option, &painter, nullptr);
    }
}

void DrawCaption(QImage& image, const TZvProgressLook& look, const QFont& font, TColor textColor) {
    const QString caption =
        ZvProgressCaption(look.Text, ZvProgressPercent(look.Position, look.MinValue, look.MaxValue));
    if (caption.isEmpty())
        return;
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ToQColor(textColor));
    const int height = image.height();
    // Centres the text line by the font's height: in an 18 pixel bar with a 14 pixel font, 8 − 7 =
    // 1.
    const int top = (height - 1) / 2 - painter.fontMetrics().height() / 2;
    painter.drawText(QRect(0, top, image.width() - 1, height - 1 - top),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
}

} // namespace

int ZvProgressPercent(qint64 position, qint64 minValue, qint64 maxValue) {
    return int(RoundHalfEven(Fraction(position, minValue, maxValue) * 100));
}

// Only the two characters "&%" are replaced, so a percent sign after them survives: "(&%%)" at 50
// becomes "(50%)".
QString ZvProgressCaption(const QString& text, int percent) {
    QString caption = text;
    return caption.replace(PercentPlaceholder, QString::number(percent));
}

// With an inner width of 200 the chunk is 20 wide, and counter 5 moves it 10 to the right. At 99
// it has moved 198, so most of it lies past the edge, where the painter clips it.
QRect MarqueeChunkRect(const QRect& inner, int counter, Qt::Orientation orientation) {
    if (orientation == Qt::Horizontal) {
        const int width = int(RoundHalfEven(inner.width() * 0.1));
        const int x = inner.left() + int(RoundHalfEven(width * counter / 10.0));
        return QRect(x, inner.top(), width, inner.height());
    }
    const int height = int(RoundHalfEven(inner.height() * 0.1));
    const int y = inner.top() + inner.height() - height - int(RoundHalfEven(height * counter / 10.0));
    return QRect(inner.left(), y, inner.width(), height);
}

QImage RenderZvProgress(const TZvProgressLook& look, QSize size, const QFont& font, const QStyle* style,
                        const QImage& background, TColor styleTextColor) {
    // SetPixel relies on this format. An empty size gives a null image, which is returned undrawn.
    QImage image(size, QImage::Format_BGR888);
    if (image.isNull())
        return image;
    if (style)
        DrawStyled(image, look, *style, background);
    else
        DrawClassic(image, look);
    DrawCaption(image, look, font, style ? styleTextColor : look.FontColor);
    return image;
}

TZvProgress::TZvProgress(QWidget* parent) : QWidget(parent) {
    resize(100, 18);
    // Qt does not erase the background first, so paintEvent has to cover the whole widget; it
    // does, as the image has the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(MarqueeIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TZvProgress::MarqueeTick);
    FTimer.start();
}

void TZvProgress::SetPosition(qint64 value) {
    if (value > FLook.MaxValue || value < FLook.MinValue)
        value = FLook.MaxValue;
    FLook.Position = value;
    const int percent = ZvProgressPercent(FLook.Position, FLook.MinValue, FLook.MaxValue);
    // The position is stored even when no redraw follows. The initial FLastPercent of 255 lies
    // outside 0 to 100, so the first position set always passes.
    if (percent == FLastPercent)
        return;
    FLastPercent = percent;
    Redraw();
}

void TZvProgress::SetMinValue(qint64 value) {
    FLook.MinValue = value;
    // A minimum of 150 against a maximum of 100 becomes 99. The position is then set again, since
    // the new range may no longer contain it.
    if (FLook.MaxValue < value)
        FLook.MinValue = FLook.MaxValue - 1;
    SetPosition(FLook.Position);
}

void TZvProgress::SetMaxValue(qint64 value) {
    FLook.MaxValue = value;
    if (value < FLook.MinValue)
        FLook.MaxValue = FLook.MinValue + 1;
    // Checked after the minimum rule, whose result can itself be 0: with minimum −1 a value of −3
    // first becomes 0, then 1.
    if (FLook.MaxValue == 0)
        FLook.MaxValue = 1;
    SetPosition(FLook.Position);
}

void TZvProgress::SetText(const QString& value) {
    FLook.Text = value;
    Redraw();
}

void TZvProgress::SetFontColor(TColor value) {
    FLook.FontColor = value;
    SetPosition(FLook.Position);
}

void TZvProgress::SetBorderColor(TColor value) {
    FLook.BorderColor = value;
    Redraw();
}

void TZvProgress::SetCoolColor(TColor value) {
    FLook.CoolColor = value;
    Redraw();
}

void TZvProgress::SetColor(TColor value) {
    FLook.Color = value;
    SetPosition(FLook.Position);
}

void TZvProgress::SetView(TZvPforress_view value) {
    FLook.View = value;
    SetPosition(FLook.Position);
}

void TZvProgress::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        SetPosition(FLook.Position);
}

void TZvProgress::DrawTo(QPainter& painter, int x, int y) {
    // Renders whether or not the widget is visible, unlike Redraw, so a hidden bar can paint
    // itself elsewhere.
    FBuffer = Render();
    painter.drawImage(x, y, FBuffer);
}

void TZvProgress::MarqueeTick() {
    if (!StyleServices().Enabled() || !FLook.Inverse || !isVisible()) {
        FTimer.stop();
        return;
    }
    // Wraps from 99 to 0; at one step per 10 ms a pass takes about a second.
    FLook.Counter = (FLook.Counter + 1) % 100;
    Redraw();
}

void TZvProgress::paintEvent(QPaintEvent* event) {
    // Rendered afresh instead of reusing the buffer, so a change made without a redraw, such as
    // SetInverse, shows at the next paint.
    FBuffer = Render();
    QPainter painter(this);
    painter.drawImage(0, 0, FBuffer);
}

void TZvProgress::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Redraw();
}

void TZvProgress::Redraw() {
    if (!isVisible())
        return;
    FBuffer = Render();
    update();
}

QImage TZvProgress::Render() {
    TStyleServices& services = StyleServices();
    // Leaving out the style argument is what selects the classic look.
    if (!services.Enabled())
        return RenderZvProgress(FLook, size(), font());
    QImage background(size(), QImage::Format_BGR888);
    QWidget* const parent = parentWidget();
    if (!parent || parent->isWindow()) {
        background.fill(ToQColor(services.GetSystemColor(clBtnFace)));
    } else {
        // A new QImage holds undefined pixels, so it gets a known colour before the parent's
        // background is drawn into it.
        background.fill(Qt::black);
        services.DrawParentBackground(*this, background);
    }
    return RenderZvProgress(FLook, size(), font(), style(), background,
                            services.GetStyleFontColor(TStyleFont::sfPopupMenuItemTextNormal));
}

} // namespace Zarvik
