#pragma once
// The program's progress bar: a 64-bit range, a caption template whose "&%" becomes the
// percentage, a classic self-drawn look and, under a style, the style's progress bar parts. It
// draws into a 24-bit buffer by a pure routine, so it can also paint itself elsewhere (progress
// windows, list items). GUI thread only.

#include "uColor.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;
class QStyle;

namespace Zarvik {

enum class TZvPforress_view { zv_pr_normal, zv_pr_cool };

// What the bar shows; the defaults are those of a new bar.
struct TZvProgressLook {
    qint64 Position = 0;
    qint64 MinValue = 0;
    qint64 MaxValue = 100;
    QString Text = QStringLiteral("Progress... (&%%)");
    TColor FontColor = 0xFF0080u; // red 128, blue 255
    TColor BorderColor = 0x009600u;
    TColor CoolColor = 0x009600u;
    TColor Color = 0;
    TZvPforress_view View = TZvPforress_view::zv_pr_cool;
    bool Inverse = false; // marquee under a style, a mirrored ramp otherwise
    int Counter = 0;      // marquee step, 0..99
};

// Round((position − min) / (max − min) × 100), 0 for an empty range.
int ZvProgressPercent(qint64 position, qint64 minValue, qint64 maxValue);
// The template with every "&%" replaced by the percentage.
QString ZvProgressCaption(const QString& text, int percent);
// The marquee chunk: a tenth of the inner rectangle, `counter` tenths of its own size along
// (vertical bars move up from the bottom).
QRect MarqueeChunkRect(const QRect& inner, int counter, Qt::Orientation orientation);

// The bar drawn into a Format_BGR888 picture of `size`. Without a style the classic look;
// with one the style's groove and chunk over `background` (the picture of what lies under the bar;
// ignored when null), the caption in `styleTextColor`.
QImage RenderZvProgress(const TZvProgressLook& look, QSize size, const QFont& font,
                        const QStyle* style = nullptr, const QImage& background = QImage(),
                        TColor styleTextColor = 0);

class TZvProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int MarqueeIntervalMs = 10;
    explicit TZvProgress(QWidget* parent = nullptr);

    qint64 Position() const { return FLook.Position; }
    // A value outside the range is stored as the maximum; redraws when the percentage changes.
    void SetPosition(qint64 value);
    qint64 MinValue() const { return FLook.MinValue; }
    // Above the maximum it becomes the maximum − 1.
    void SetMinValue(qint64 value);
    qint64 MaxValue() const { return FLook.MaxValue; }
    // Below the minimum it becomes the minimum + 1; 0 becomes 1.
    void SetMaxValue(qint64 value);
    QString Text() const { return FLook.Text; }
    void SetText(const QString& value);
    TColor FontColor() const { return FLook.FontColor; }
    void SetFontColor(TColor value);
    TColor BorderColor() const { return FLook.BorderColor; }
    void SetBorderColor(TColor value);
    TColor CoolColor() const { return FLook.CoolColor; }
    void SetCoolColor(TColor value);
    TColor Color() const { return FLook.Color; }
    void SetColor(TColor value);
    TZvPforress_view View() const { return FLook.View; }
    void SetView(TZvPforress_view value);
    bool Inverse() const { return FLook.Inverse; }
    void SetInverse(bool value) { FLook.Inverse = value; }

    // The bar with its top-left at (x, y) of another painter's device.
    void DrawTo(QPainter& painter, int x, int y);
    // What the bar drew last.
    const QImage& Buffer() const { return FBuffer; }
    int MarqueeCounter() const { return FLook.Counter; }
    bool IsMarqueeRunning() const { return FTimer.isActive(); }

public slots:
    // Every 10 ms: under a style, with Inverse, while visible, the marquee moves on; otherwise the
    // timer stops for good.
    void MarqueeTick();

protected:
    // A new font (setFont, or the parent's) sets the position again, as the colour does.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws into the buffer and shows it, when the bar is visible.
    void Redraw();
    QImage Render();

    TZvProgressLook FLook;
    QImage FBuffer;
    int FLastPercent = 255; // nothing drawn yet
    QTimer FTimer;
};

} // namespace Zarvik
