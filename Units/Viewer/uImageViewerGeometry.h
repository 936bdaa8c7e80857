#pragma once
// The pure rules of the preview's drawing: where a fitted picture lies, the zoom the source bitmap is
// drawn at, the part of it a zoomed view shows, the zoom steps, the mapping between client points and
// bitmap pixels, and the lines of the information band. Rounding is to the nearest, halves to even;
// integer halves are taken toward zero. No widgets: tested by tables.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class IExifInfo;
class TMediaItem;

// The real size as shown: codes 1 and 3 turn the picture sideways.
QSize RotatedSize(int width, int height, int rotation);
// A picture larger than the client shrunk into it keeping proportions (a smaller one keeps its size),
// centred in the client.
QRect FittedRect(QSize picture, QSize client);
// The zoom at which the source bitmap is drawn: a bitmap decoded narrower than the real width is
// enlarged accordingly.
double EffectiveZoom(double zoom, int realWidth, int sourceWidth);
// The bitmap part a zoomed view shows at the bars' positions (right and bottom exclusive).
QRect ZoomSourceRect(int horizontalPosition, int verticalPosition, QSize visible, double effectiveZoom);
// The fitted drawing's scale.
double FittedDrawScale(QSize drawn, QSize realShown, double effectiveZoom);

constexpr double ZoomInFactor = 1.25;
constexpr double ZoomOutFactor = 0.8;
constexpr double MaxZoom = 16;
constexpr double MinZoom = 0.05;
// The next zoom from the current one, or from the fitted scale when not zoomed yet.
double NextZoom(bool zoomIn, bool zoomed, double zoom, QSize real, QSize client);

// The scroll bars and the visible rectangle as the mapping sees them.
struct TViewMapping {
    bool Zoomed = false;
    double Zoom = 1.0;
    bool HorizontalVisible = false;
    int HorizontalPosition = 0;
    bool VerticalVisible = false;
    int VerticalPosition = 0;
    QRect Visible;   // of the zoomed image
    QSize Source;    // the source bitmap
    QSize Displayed; // the picture on screen (face overlay or image buffer)
    QSize Client;
};
// Client point to source-bitmap pixel; (0, 0) when an unzoomed view has no bitmap.
QPoint ScreenToImage(const TViewMapping& view, QPoint point);
QPoint ImageToScreen(const TViewMapping& view, QPoint point);

// The band's lines (at most four): size and file size, date, exposure, camera and lens.
QStringList InfoBandLines(const TMediaItem& item, const IExifInfo* exif);
// A band never shrinks while the picture brings no EXIF.
int NextBandHeight(int stored, int computed, bool hasExif);
