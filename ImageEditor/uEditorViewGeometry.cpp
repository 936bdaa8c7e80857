/*
 * Computes where the picture lies in the view and how points travel between the two, without
 * holding any state. FitDisplaySize is the base of fit mode: the centred rectangle, the effective
 * zoom and both point mappings are derived from it, so they agree on the same rounded size. In
 * zoom mode the mappings use the stored zoom with the scroll positions or the picture's offset.
 * The hover flags and cursors work on picture points that have already been mapped.
 */
#include "uEditorViewGeometry.h"

#include "uMath.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

QSize FitDisplaySize(QSize image, QSize buffer) {
    if (image.isEmpty() || buffer.isEmpty())
        return QSize(0, 0);
    if (image.width() <= buffer.width() && image.height() <= buffer.height())
        return image;
    // The side that is tighter fills the buffer and the other follows. A picture of 4000 x 3000 in
    // 800 x 640 has ratio 1.33 against 1.25, so it becomes 800 x 600; one of 3000 x 4000 becomes
    // 480 x 640.
    const double imageRatio = double(image.width()) / image.height();
    const double bufferRatio = double(buffer.width()) / buffer.height();
    if (imageRatio >= bufferRatio)
        return QSize(buffer.width(), RoundToInt(double(image.height()) / image.width() * buffer.width()));
    return QSize(RoundToInt(double(image.width()) / image.height() * buffer.height()), buffer.height());
}

QRect FitDisplayRect(QSize image, QSize view) {
    const QSize display = FitDisplaySize(image, view);
    // Each half is truncated on its own, and both point mappings use the same halves. Changing it
    // here alone would shift the mouse against the picture by a pixel for odd sizes.
    return QRect(view.width() / 2 - display.width() / 2, view.height() / 2 - display.height() / 2,
                 display.width(), display.height());
}

double EffectiveZoom(bool zoomMode, double zoom, QSize image, QSize buffer) {
    if (zoomMode)
        return zoom;
    if (image.isEmpty() || buffer.isEmpty())
        return 1.0;
    if (image.width() <= buffer.width() && image.height() <= buffer.height())
        return 1.0;
    const QSize display = FitDisplaySize(image, buffer);
    // One side was rounded, so the two scales can differ slightly; the smaller is taken. For 4000
    // x 3000 shown at 800 x 600 both are 0.2.
    return std::min(double(display.width()) / image.width(), double(display.height()) / image.height());
}

double ZoomInStep(double effectiveZoom) {
    return std::min(EditorMaxZoom, effectiveZoom * EditorZoomStep);
}

double ZoomOutStep(double effectiveZoom) {
    return std::max(EditorMinZoom, effectiveZoom / EditorZoomStep);
}

QRect ZoomSourceRect(int horizontal, int vertical, QRect visible, double zoom) {
    // The edges are rounded, not the size. Scroll 100, width 400 and zoom 3 give left 33 and right
    // 167, so 134 pixels, where rounding the width alone would give 133.
    const int left = RoundToInt(horizontal / zoom);
    const int top = RoundToInt(vertical / zoom);
    const int right = RoundToInt((horizontal + visible.width()) / zoom);
    const int bottom = RoundToInt((vertical + visible.height()) / zoom);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QPoint ScreenToImage(const TEditorViewState& view, QPoint screen) {
    if (view.ZoomMode) {
        const double z = view.Zoom;
        // With a scroll bar the scroll position is added, without one the picture's offset is
        // taken off. At zoom 2, scroll 100 and screen 50 give 75; with no bar and the picture
        // starting at 200, screen 300 gives 50.
        const int x = view.HorizontalVisible ? RoundToInt((screen.x() + view.Horizontal) / z)
                                             : RoundToInt((screen.x() - view.Visible.left()) / z);
        const int y = view.VerticalVisible ? RoundToInt((screen.y() + view.Vertical) / z)
                                           : RoundToInt((screen.y() - view.Visible.top()) / z);
        return QPoint(x, y);
    }
    const QSize display = FitDisplaySize(view.Image, view.View);
    if (display.width() == 0 || display.height() == 0)
        return QPoint(0, 0);
    // Picture 4000 wide, shown 800 wide in a view of 1000: screen 100 gives 5 * (100 + 400 - 500)
    // = 0. Points beside the picture are not clamped, so they come out negative or beyond its
    // size.
    const int x = RoundToInt(double(view.Image.width()) / display.width() *
                             (screen.x() + display.width() / 2 - view.View.width() / 2));
    const int y = RoundToInt(double(view.Image.height()) / display.height() *
                             (screen.y() + display.height() / 2 - view.View.height() / 2));
    return QPoint(x, y);
}

QPoint ImageToScreen(const TEditorViewState& view, QPoint image) {
    if (view.ZoomMode) {
        const double z = view.Zoom;
        const int x = view.HorizontalVisible ? RoundToInt(image.x() * z - view.Horizontal)
                                             : RoundToInt(image.x() * z + view.Visible.left());
        const int y = view.VerticalVisible ? RoundToInt(image.y() * z - view.Vertical)
                                           : RoundToInt(image.y() * z + view.Visible.top());
        return QPoint(x, y);
    }
    const QSize display = FitDisplaySize(view.Image, view.View);
    if (view.Image.isEmpty())
        return QPoint(0, 0);
    // The reverse of ScreenToImage in fit mode: with the same sizes, picture point 4000 goes to
    // 4000 * 800 / 4000 + 100 = 900.
    const int x = RoundToInt(double(image.x()) * display.width() / view.Image.width() +
                             (view.View.width() / 2 - display.width() / 2));
    const int y = RoundToInt(double(image.y()) * display.height() / view.Image.height() +
                             (view.View.height() / 2 - display.height() / 2));
    return QPoint(x, y);
}

int CropTolerance(double zoom) {
    // Five screen pixels in picture pixels: 25 at zoom 0.2, while at zoom 16 the 0.31 rounds to 0
    // and is raised to 1.
    return std::max(1, RoundToInt(5 / zoom));
}

int SelectionTolerance(double zoom) {
    return RoundToInt(5 / zoom);
}

TRectHoverFlags RectHoverFlags(QPoint first, QPoint second, QPoint point, int tolerance) {
    const int minX = std::min(first.x(), second.x());
    const int maxX = std::max(first.x(), second.x());
    const int minY = std::min(first.y(), second.y());
    const int maxY = std::max(first.y(), second.y());
    const int t = tolerance;
    const int x = point.x();
    const int y = point.y();
    // Limits the edge flags to the frame grown by the tolerance, so a point in line with an edge
    // but far away sets none. For a frame from 100 to 200 with tolerance 5, x 97 sets Left when y
    // is near too. At x 105 both Left and Inside can be set.
    const bool near = x >= minX - t && x <= maxX + t && y >= minY - t && y <= maxY + t;
    TRectHoverFlags flags;
    flags.Top = near && std::abs(y - minY) <= t;
    flags.Left = near && std::abs(x - minX) <= t;
    flags.Right = near && std::abs(x - maxX) <= t;
    flags.Bottom = near && std::abs(y - maxY) <= t;
    flags.Inside = x >= minX + t && x <= maxX - t && y >= minY + t && y <= maxY - t;
    return flags;
}

int RectHoverCursor(const TRectHoverFlags& f, bool cropTool, bool insidePicture) {
    // Corners are tested before edges and edges before the inside, because a corner point sets two
    // edge flags and a point on the tolerance limit can set Inside as well.
    if ((f.Top && f.Left) || (f.Bottom && f.Right))
        return crTopLeftBottomRight;
    if ((f.Top && f.Right) || (f.Bottom && f.Left))
        return crTopRightLeftBottom;
    if (f.Left || f.Right)
        return crLeftRight;
    if (f.Top || f.Bottom)
        return crUpDown;
    if (f.Inside)
        return crHand;
    return cropTool && insidePicture ? crCrop : crEditorDefault;
}

QString EditorCaption(const QString& title, const QString& fileName, QSize image, double zoom) {
    return title + QStringLiteral(" - \"") + QFileInfo(fileName).fileName() + QStringLiteral("\"  ") +
           QStringLiteral("[%1x%2 px.]").arg(image.width()).arg(image.height()) +
           QStringLiteral("  %1% ").arg(RoundToInt(zoom * 100));
}
