#pragma once
// The older clock-style busy sign: the "DBLOADING" picture (63 x 64, with alpha) with two hands
// turning over it, drawn as anti-aliased lines, one frame every 55 ms while active. The control
// keeps the picture's size. GUI thread only.

#include "uColor.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace Zarvik {

// Paints the background into the buffer before a frame.
using TDBLoadingDrawBackground = std::function<void(QObject* sender, QImage& buffer)>;

// An anti-aliased line from (x1, y1) to (x2, y2) into a Format_BGR888 picture: along the longer
// axis one pixel per step, the two pixels across the line mixed by the square root of the
// fraction. Pixels outside the picture are skipped.
void DrawAntialiasedLine(QImage& image, double x1, double y1, double x2, double y2, TColor color);

class TDBLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 55;
    static constexpr int LastFrame = 360;

    explicit TDBLoading(QWidget* parent = nullptr);

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor value) { FLineColor = value; } // kept only
    void SetOnDrawBackground(TDBLoadingDrawBackground value) { FOnDrawBackground = std::move(value); }

    // Renders the frame of the counter and moves the counter on.
    void RenderFrame();
    const QImage& Buffer() const { return FBuffer; }
    int FrameCounter() const { return FCounter; }

public slots:
    void FrameTick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    QImage FBuffer;
    int FCounter = 0;
    TColor FLineColor = 0;
    TDBLoadingDrawBackground FOnDrawBackground;
    QTimer FTimer;
};

} // namespace Zarvik
