#pragma once
// The editor view's geometry as pure rules: the fitted display size, the zoom limits and steps, the
// source rectangle of a zoomed view, the mappings between view and picture coordinates, the grab
// tolerance and hover flags of the rectangle tools, their cursors and the window caption. Rounding
// is to nearest with halves to even; div truncates.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

constexpr double EditorMinZoom = 0.01;
constexpr double EditorMaxZoom = 16.0;
constexpr double EditorZoomStep = 1.2;

// The screen cursors of the rectangle tools; 0 is the default arrow.
constexpr int crEditorDefault = 0;
constexpr int crUpDown = 140;
constexpr int crLeftRight = 141;
constexpr int crTopLeftBottomRight = 142;
constexpr int crTopRightLeftBottom = 143;
constexpr int crHand = 144;
constexpr int crCrop = 145;

// The size a picture shows at in fit mode: its own when it fits, else shrunk keeping its ratio.
QSize FitDisplaySize(QSize image, QSize buffer);
// Where the fitted picture lies in the view: centred.
QRect FitDisplayRect(QSize image, QSize view);
// The zoom the view shows at: the stored one in zoom mode, the fit scale otherwise (1.0 when the
// picture fits or either size is empty).
double EffectiveZoom(bool zoomMode, double zoom, QSize image, QSize buffer);
// One Zoom In / Zoom Out step from the effective zoom, held to the limits.
double ZoomInStep(double effectiveZoom);
double ZoomOutStep(double effectiveZoom);

// The picture pixels a zoomed view shows, from the scroll positions and the visible rectangle.
QRect ZoomSourceRect(int horizontal, int vertical, QRect visible, double zoom);

// What the mappings need of the view.
struct TEditorViewState {
    bool ZoomMode = false;
    double Zoom = 1.0;
    int Horizontal = 0; // scroll positions
    int Vertical = 0;
    bool HorizontalVisible = false;
    bool VerticalVisible = false;
    QRect Visible; // the zoomed picture's rectangle in the view
    QSize Image;
    QSize View;
};
// View point (below the top bar) to picture point, and back.
QPoint ScreenToImage(const TEditorViewState& view, QPoint screen);
QPoint ImageToScreen(const TEditorViewState& view, QPoint image);

// The grab tolerance in picture pixels: the crop tool's at least 1, the selection tools' may be 0.
int CropTolerance(double zoom);
int SelectionTolerance(double zoom);

struct TRectHoverFlags {
    bool Top = false;
    bool Left = false;
    bool Right = false;
    bool Bottom = false;
    bool Inside = false;
    bool Any() const { return Top || Left || Right || Bottom || Inside; }
};
// The flags of a point against a frame of two corners in any order, with tolerance t.
TRectHoverFlags RectHoverFlags(QPoint first, QPoint second, QPoint point, int tolerance);
// The cursor over the frame; off the frame, crop shows its own inside the picture.
int RectHoverCursor(const TRectHoverFlags& flags, bool cropTool, bool insidePicture);

// "<title> - \"name\"  [WxH px.]  Z% ".
QString EditorCaption(const QString& title, const QString& fileName, QSize image, double zoom);
