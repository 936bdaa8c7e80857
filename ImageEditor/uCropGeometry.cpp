/*
 * Works out the crop frame from typed sizes, new drags and edge drags, cuts it to the picture and
 * paints it. A frame is two corner points, and a ratio is width divided by height. With a kept
 * ratio one side leads and the other is derived from it; where the derived side leaves the
 * picture, it is cut there and the leading side is derived back. The functions share no state
 * between calls.
 */
#include "uCropGeometry.h"

#include "uMath.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int Sign(double v) {
    return v >= 0 ? 1 : -1;
}

int Rnd(double v) {
    return RoundToInt(v);
}

} // namespace

// A height of 0 gives a square ratio instead of a division by zero.
double CropRatio(int proportionWidth, int proportionHeight) {
    return proportionHeight == 0 ? 1.0 : double(proportionWidth) / proportionHeight;
}

int CropEditNumber(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Empty text, trailing letters or a number beyond int all give the fallback.
    return ok ? value : fallback;
}

// The number before the slash goes to proportionHeight and the one after it to proportionWidth, so
// "3/4" gives 3 and 4. Neither output is written unless both parts are numbers.
bool CropRatioItem(const QString& item, int& proportionHeight, int& proportionWidth) {
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    bool okA = false, okB = false;
    const int a = item.left(slash).toInt(&okA, 10);
    const int b = item.mid(slash + 1).toInt(&okB, 10);
    if (!okA || !okB)
        return false;
    proportionHeight = a;
    proportionWidth = b;
    return true;
}

void CropNormalizeFrame(QPoint& first, QPoint& second, QSize picture) {
    // Both corners are worked out before either is written, since each needs both inputs. The
    // picture's width and height are themselves allowed values: corners are edges between pixels.
    const QPoint a(std::max(0, std::min(first.x(), second.x())),
                   std::max(0, std::min(first.y(), second.y())));
    const QPoint b(std::min(std::max(first.x(), second.x()), picture.width()),
                   std::min(std::max(first.y(), second.y()), picture.height()));
    first = a;
    second = b;
}

QPoint CropWidthTyped(QPoint first, QPoint second, int width, bool keep, double ratio, QSize picture) {
    const int w = picture.width(), h = picture.height();
    const int targetX = std::clamp(first.x() + width, 0, w);
    if (!keep)
        return QPoint(targetX, std::clamp(second.y(), 0, h));
    int dx = targetX - first.x();
    if (dx == 0)
        return second;
    int dy;
    // With ratio 1.5, a 300 by 200 picture and the first corner at (50, 100), a typed 300 is cut
    // to dx 250, which wants dy 167. Only 100 is left, so dx becomes 150 and the corner (200,
    // 200).
    if (std::abs(dx) >= ratio) {
        dy = Rnd(std::abs(dx) / ratio);
        if (dy > h - first.y()) {
            dy = h - first.y();
            dx = Sign(dx) * Rnd(ratio * dy);
        }
    } else {
        // The height would be under one pixel.
        dx = Sign(dx) * Rnd(ratio);
        dy = 1;
        if (dx > w - first.x()) {
            dx = w - first.x();
            dy = Rnd(dx / ratio);
        }
    }
    return first + QPoint(dx, dy);
}

// The mirror of CropWidthTyped: the height leads and keeps its sign, and the derived width is laid
// to the right of the first corner.
QPoint CropHeightTyped(QPoint first, QPoint second, int height, bool keep, double ratio, QSize picture) {
    const int w = picture.width(), h = picture.height();
    const int targetY = std::clamp(first.y() + height, 0, h);
    if (!keep)
        return QPoint(std::clamp(second.x(), 0, w), targetY);
    int dy = targetY - first.y();
    if (dy == 0)
        return second;
    int dx;
    // Ratio 0.25 and a height of 2 would be half a pixel wide, so the frame becomes 1 by 4.
    if (ratio * std::abs(dy) <= 1) {
        // The width would be at most one pixel.
        dy = Sign(dy) * Rnd(1 / ratio);
        dx = 1;
        if (dy > h - first.y()) {
            dy = h - first.y();
            dx = Rnd(ratio * dy);
        }
    } else {
        dx = Rnd(ratio * std::abs(dy));
        if (dx > w - first.x()) {
            dx = w - first.x();
            dy = Sign(dy) * Rnd(dx / ratio);
        }
    }
    return first + QPoint(dx, dy);
}

QPoint CropNewFrameCorner(QPoint first, QPoint current, QPoint mouse, bool keep, double ratio,
                          QSize picture) {
    if (!keep)
        return mouse;
    const int w = picture.width(), h = picture.height();
    int dx = mouse.x() - first.x();
    int dy = mouse.y() - first.y();
    // A flat drag has no proportion to compare, and the division below needs dy non-zero; the
    // corner stays where it was.
    if (dx == 0 || dy == 0)
        return current;
    // The side that is longer for the ratio leads. With ratio 2, first.y() 30 and a drag of (100,
    // -20), dy becomes -50, passes the top, is cut to -30, and dx shrinks to 60.
    if (std::abs(double(dx) / dy) >= ratio) {
        dy = Sign(dy) * Rnd(std::abs(dx) / ratio);
        if (first.y() + dy < 0 || first.y() + dy > h) {
            dy = std::clamp(first.y() + dy, 0, h) - first.y();
            dx = Sign(dx) * Rnd(std::abs(dy) * ratio);
        }
    } else {
        dx = Sign(dx) * Rnd(std::abs(dy) * ratio);
        if (first.x() + dx < 0 || first.x() + dx > w) {
            dx = std::clamp(first.x() + dx, 0, w) - first.x();
            dy = Sign(dy) * Rnd(std::abs(dx) / ratio);
        }
    }
    return first + QPoint(dx, dy);
}

// The blocks are not exclusive and their order matters. Top with Right runs the Top block and then
// the Right one, which overwrites both edges, so the width leads. Left with Bottom likewise ends
// in the Bottom block, where the height leads. Top-left and bottom-right have blocks of their own,
// which choose the leading side by the mouse.
void CropDragEdgesKept(TRectToolState& s, QPoint mouse, double r, QSize picture) {
    const int width = picture.width(), height = picture.height();
    const int x = mouse.x(), y = mouse.y();
    int left = std::min(s.FirstPoint.x(), s.SecondPoint.x());
    int top = std::min(s.FirstPoint.y(), s.SecondPoint.y());
    int right = std::max(s.FirstPoint.x(), s.SecondPoint.x());
    int bottom = std::max(s.FirstPoint.y(), s.SecondPoint.y());
    // Whether the width leads: its ratio to the height exceeds r.
    const auto widthLeads = [r](int dx, int dy) { return dy == 0 || double(dx) / dy > r; };
    if (s.Left && !s.Top && !s.Right) {
        left = x;
        bottom = top + Rnd((right - x) / r);
        // With r 1.5, top 50, right 300 and x 0 the bottom would be 250; in a picture 200 high the
        // left edge moves to 75.
        if (bottom > height) {
            bottom = height;
            left = right - Rnd((height - top) * r);
        }
    }
    if (s.Top && !s.Left && !s.Bottom) {
        top = y;
        right = left + Rnd((bottom - y) * r);
        if (right > width) {
            right = width;
            top = bottom - Rnd((width - left) / r);
        }
    }
    if (s.Top && s.Left && !s.Bottom) {
        if (widthLeads(right - x, bottom - y)) {
            left = x;
            top = bottom - Rnd((right - x) / r);
        } else {
            top = y;
            left = right - Rnd((bottom - y) * r);
        }
        // Cut at the left first, then at the top. The second cut only narrows the frame, so the
        // left edge stays inside.
        if (left < 0) {
            left = 0;
            top = bottom - Rnd(right / r);
        }
        if (top < 0) {
            top = 0;
            left = right - Rnd(bottom * r);
        }
    }
    if (s.Right && !s.Bottom) {
        right = x;
        top = bottom - Rnd((x - left) / r);
        if (top < 0) {
            top = 0;
            right = left + Rnd(bottom * r);
        }
    }
    if (s.Bottom && !s.Right) {
        bottom = y;
        left = right - Rnd((y - top) * r);
        if (left < 0) {
            left = 0;
            bottom = top + Rnd(right / r);
        }
    }
    if (s.Bottom && s.Right) {
        if (widthLeads(x - left, y - top)) {
            right = x;
            bottom = top + Rnd((x - left) / r);
        } else {
            bottom = y;
            right = left + Rnd((y - top) * r);
        }
        if (right > width) {
            right = width;
            bottom = top + Rnd((width - left) / r);
        }
        if (bottom > height) {
            bottom = height;
            right = left + Rnd((height - top) * r);
        }
    }
    s.FirstPoint = QPoint(left, top);
    s.SecondPoint = QPoint(right, bottom);
}

QRect CropApplyRect(QPoint first, QPoint second, QSize picture) {
    const int left = std::max(0, std::min(first.x(), second.x()));
    const int top = std::max(0, std::min(first.y(), second.y()));
    const int right = std::min(std::max(first.x(), second.x()), picture.width());
    const int bottom = std::min(std::max(first.y(), second.y()), picture.height());
    // Right and bottom are exclusive, so (10, 20) and (110, 70) give 100 by 50. A frame beyond the
    // picture gets a zero side, not a negative one.
    return QRect(QPoint(left, top), QSize(std::max(0, right - left), std::max(0, bottom - top)));
}

void DrawFrame(QImage& buffer, QRect frame) {
    if (buffer.isNull())
        return;
    if (buffer.format() != QImage::Format_BGR888)
        buffer = buffer.convertToFormat(QImage::Format_BGR888);
    const int left = std::min(frame.left(), frame.right());
    const int right = std::max(frame.left(), frame.right());
    const int top = std::min(frame.top(), frame.bottom());
    const int bottom = std::max(frame.top(), frame.bottom());
    const int w = buffer.width(), h = buffer.height();
    const auto pixel = [&buffer](int x, int y) { return buffer.scanLine(y) + 3 * x; };
    // Dimming has to come before the dashes, since the top and left ones lie in the dimmed area
    // and would be darkened with it.
    for (int i = 0; i < h; ++i) {
        uchar* row = buffer.scanLine(i);
        for (int j = 0; j < w; ++j)
            if (i < top || i > bottom || j < left || j > right)
                for (int c = 0; c < 3; ++c)
                    row[3 * j + c] = uchar(row[3 * j + c] / 3);
    }
    const auto dash = [&](int i, int j) {
        if (i < 0 || i >= h || j < 0 || j >= w)
            return;
        uchar* p = pixel(j, i);
        const bool odd = ((i + j) / 3) % 2 != 0;
        for (int c = 0; c < 3; ++c)
            p[c] = odd ? uchar(p[c] / 5) : uchar(255 - p[c]);
    };
    // The dashes lie on top - 1, bottom, left - 1 and right, which keeps them off the rows and
    // columns between. The row loop takes the corners and the column loop skips them, as a second
    // inversion would undo the first.
    for (int j = left - 1; j <= right; ++j) {
        dash(top - 1, j);
        if (bottom != top - 1)
            dash(bottom, j);
    }
    for (int i = top; i < bottom; ++i) {
        dash(i, left - 1);
        if (right != left - 1)
            dash(i, right);
    }
    const auto invert = [&](int i, int j) {
        if (i <= 0 || i >= h - 1 || j <= 0 || j >= w - 1)
            return;
        uchar* p = pixel(j, i);
        for (int c = 0; c < 3; ++c)
            p[c] = uchar(255 - p[c]);
    };
    const int midRow = (top + bottom) / 2;
    const int midColumn = (left + right) / 2;
    // Each arm of the centre cross is an eighth of the side: a width of 80 gives 10 pixels either
    // way, 21 with the centre.
    const int halfWidth = std::abs(right - left) / 8;
    const int halfHeight = std::abs(bottom - top) / 8;
    for (int j = midColumn - halfWidth; j <= midColumn + halfWidth; ++j)
        invert(midRow, j);
    // The row loop has already inverted the centre; doing it again would restore it.
    for (int i = midRow - halfHeight; i <= midRow + halfHeight; ++i)
        if (i != midRow)
            invert(i, midColumn);
}
