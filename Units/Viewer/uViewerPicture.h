#pragma once
// How the viewer window turns its loaded picture into what it shows: the pure rules (the factor a
// picture is drawn at, which resampling that factor takes, the zoom steps with the full-resolution
// reload of a reduced bitmap, the source part a zoomed view shows, scroll clamping, the caption and
// page texts), and TViewerPicture, the window's part that holds the bitmaps and zoom state and
// composes, paints, zooms, scrolls and rotates. Rounding is to the nearest, halves to even. GUI
// thread for TViewerPicture; the rules are pure.

#include "uImageViewerGeometry.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QPainter;
class TGraphic;
class TMediaItem;
class TViewer;

// What a reduction or enlargement at a factor uses.
enum class TViewerResample { Nearest, AreaAverage, Bilinear, Interpolate };
constexpr double ViewerBilinearFrom = 0.4;
// A fitted picture: nearest below 0.4, else bilinear.
TViewerResample FitResample(double factor);
// A zoomed view: interpolating enlargement above 1, area averaging below 0.4, else bilinear.
TViewerResample ZoomResample(double zoomOfSource);

// The factor the fitted picture is drawn at: Scale × zoom in zoom mode, the source zoom when the real
// size is unknown, else the fitted rectangle against the turned real size.
double FitDrawFactor(bool zoomMode, double scale, double sourceZoom, QSize rotatedReal, QSize fitted);
// The zoom of the source bitmap: a bitmap narrower than the real width is drawn larger.
double ViewerSourceZoom(double zoom, int rotatedRealWidth, int realWidth, int sourceWidth);

// The ratio a real size is fitted into the picture area by (1 when it fits).
double ViewerFitRatio(QSize real, QSize area);
constexpr double ViewerMaxZoom = 16;
constexpr double ViewerMinZoom = 0.05;
constexpr double ViewerMinReloadZoom = 0.01;
struct TViewerZoomStep {
    bool Reload = false; // the reduced bitmap is first loaded again at full resolution
    double Zoom = 1.0;
};
// One zoom-in (× 1.25, at most 16) or zoom-out (× 0.8, at least 0.05; 0.01 for the reload) step.
TViewerZoomStep ViewerZoomStep(bool zoomIn, bool zoomMode, double zoom, double scale, QSize real, QSize area);

// A scroll position kept within 0 .. maximum − page.
int ClampScrollPosition(int position, int maximum, int page);

// "<view> - <name>   [WxH] <zoom>%   [i/n]" with two decimals, then " - <loading list>..." while the
// folder listing runs, else the page text; view, loading list and page text come translated.
QString ViewerCaption(const QString& view, const QString& name, QSize real, double factor, int index,
                      int count, const QString& pageText, const QString& loadingList);
// The caption while a picture loads: "<view> - <name>   [i/n]".
QString ViewerLoadingCaption(const QString& view, const QString& name, int index, int count);
// Empty below 2 pages, else the translated "Page %d from %d" filled with page + 1 and the count.
QString ViewerPageText(const QString& pageFormat, int page, int pageCount);
// "<cant display (message)>:" or "<cant display>:" for no message, a line break, the file name.
QString ViewerErrorText(const QString& cantDisplayWith, const QString& cantDisplay, const QString& message,
                        const QString& fileName);

// The viewer window's picture: bitmaps, zoom state and their drawing. Owned by the window.
class TViewerPicture {
public:
    explicit TViewerPicture(TViewer& viewer);
    ~TViewerPicture();

    QImage SourceBitmap;   // the loaded picture, turned by the item's rotation
    QImage ComposedBitmap; // what the window shows
    QImage OverlayBitmap;  // the composed picture with face frames; null when none is drawn
    QImage FrameBitmap;    // an animation's frame buffer
    std::unique_ptr<TGraphic> AnimatedGraphic;
    int FrameIndex = -1;
    bool ZoomMode = false;
    double Zoom = 1.0;
    double ShownZoom = 1.0;
    // The full-screen window's title for the picture composed last: its file, size, zoom and place.
    QString FullScreenCaption;
    // Files this window just turned: their first change event is its own echo.
    QStringList RotatedFiles;
    QTimer ImageFrameTimer;

    int DrawAreaHeight() const;
    int FitAreaHeight() const;
    const QImage& CurrentDrawBitmap() const;

    void RecreateDrawImage();
    void DrawErrorMessage(const QString& fileName, const QString& message);
    void FormResize();
    void Paint(QPainter& painter);
    // The strip below the picture, filled with the window colour on each paint.
    QRect EraseStrip() const;
    void LoadingSignBackground(int x, int y, int width, int height, QImage& bitmap) const;

    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    void RealSize();
    void ScrollChanged();
    // Drag-scrolling: the bars move by the cursor's way on each axis.
    void DragBy(QPoint delta);
    void AlignScrollBars(bool reset);
    QRect VisibleImageRect() const;
    TViewMapping Mapping() const;
    QPoint WindowToImagePoint(QPoint point) const;
    QPoint ImageToWindowPoint(QPoint point) const;

    // Turns by 90° clockwise (code 1) or counter-clockwise (3), or by 180° (2), through the batch window.
    void Rotate(int code);
    // Turns the file's pixels to its EXIF orientation; what is shown stays as it was when that was shown.
    void RotateByExif();
    static bool CanRotate();

    // Playback of the animated graphic the window was given.
    void StartAnimation();
    void StopAnimation();
    // The shown size and background of a new animation.
    void PrepareFrameBitmap();

private:
    // False, after telling the user or asking, when writing the file turned would lose part of it.
    bool MayRotate(const TMediaItem& item);
    void ZoomStep(bool zoomIn);
    // The zoom, view and rotate buttons wait for the full-resolution picture.
    void DisableUntilReloaded();
    void DrawFitted(const QRect& fitted, double factor);
    void DrawZoomed(const QRect& visible, const QRect& source, double zoom);
    void DrawTransparentBackground(const QRect& area);
    void RecreateFullScreenImage();
    void UpdateCaption(bool known, double factor);
    // The picture's size as it is shown: turned by the item's rotation, as it is drawn.
    QSize ShownRealSize() const;
    void FrameTimerTimer();
    void FrameReady();

    TViewer& FViewer;
};
