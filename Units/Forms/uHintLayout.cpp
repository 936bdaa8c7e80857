/*
 * Computes the measures of a picture hint: window size and place, picture size, the small marks
 * over the picture and the title. Each function works from its arguments alone, so the caller
 * carries results from one to the next, such as the picture size into the client size.
 */
#include "uHintLayout.h"

#include "uBitmapUtils.h"
#include "uDBIcons.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int MarkSpacing = 20;

} // namespace

int HintClientWidth(int pictureWidth) {
    return std::max(pictureWidth + 12, HintMinWidth);
}

int HintClientHeight(int pictureHeight, int titleHeight, int lineHeight) {
    return pictureHeight + titleHeight + 2 * lineHeight + 30;
}

QPoint HintWindowPosition(const QPoint& cursor, const QSize& size, const QRect& screen,
                          const QRect& ownerMonitor) {
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    // A window that would cross the screen's edge flips to the other side of the cursor. With a
    // screen bottom of 1080, a height of 200 and the cursor at 1000, 1210 is too far, so the top
    // becomes 780.
    int top =
        cursor.y() + size.height() + 10 > screenBottom ? cursor.y() - size.height() - 20 : cursor.y() + 10;
    int left =
        cursor.x() + size.width() + 10 > screenRight ? cursor.x() - size.width() - 20 : cursor.x() + 10;
    // Flipping can pass the monitor's top or left edge; the window then goes 100 pixels inside it.
    // An empty rectangle skips this step.
    if (!ownerMonitor.isEmpty()) {
        if (top < ownerMonitor.y())
            top = ownerMonitor.y() + 100;
        if (left < ownerMonitor.x())
            left = ownerMonitor.x() + 100;
    }
    return {left, top};
}

QSize HintPictureSize(int width, int height, bool animated, int rotation) {
    if (animated) {
        // The low three bits hold the turn; for 1 and 3 the sides swap. Only animated pictures
        // take this path, and their size is not limited here.
        const int turn = rotation & 7;
        return turn == 1 || turn == 3 ? QSize(height, width) : QSize(width, height);
    }
    ProportionalSize(HintMaxPictureSize, HintMaxPictureSize, width, height);
    return {width, height};
}

std::vector<THintMark> HintMarks(int width, int height, const TMediaItem& item) {
    std::vector<THintMark> marks;
    // Pictures under 80 by 60 get no marks.
    if (width <= 79 || height <= 59)
        return marks;
    const int y = height - 18;
    // Marks run from right to left, and each later one steps back by MarkSpacing before it is
    // placed. The first therefore sits at width - 22 whether or not it is the private mark: at
    // width 200 that is 178, then 158.
    int x = width - 2;
    if (item.Access == 1) {
        x = width - 22;
        marks.push_back({DB_IC_PRIVATE, x, y, false});
    }
    const int turn = item.Rotation & 7;
    if (turn >= 1 && turn <= 3) {
        x -= MarkSpacing;
        // A rotation read from the file and not yet taken into the collection.
        const bool grey = item.ID == 0 && (item.Rotation & 8) != 0;
        marks.push_back({DB_IC_ROTATE_90 + turn - 1, x, y, grey});
    }
    if (item.Rating >= 1 && item.Rating <= 5) {
        x -= MarkSpacing;
        marks.push_back({DB_IC_TRATING_1 + item.Rating - 1, x, y, false});
    } else if (item.Rating <= -10 && item.Rating >= -50 && item.Rating % 10 == 0) {
        x -= MarkSpacing;
        // Ratings from -10 to -50 in tens use the same icons as 1 to 5, but grey: -30 gives
        // DB_IC_TRATING_1 + 2, as 3 does.
        marks.push_back({DB_IC_TRATING_1 - item.Rating / 10 - 1, x, y, true});
    }
    if (item.Encrypted) {
        x -= MarkSpacing;
        marks.push_back({DB_IC_KEY, x, y, false});
    }
    return marks;
}

// The comment comes first. An in-memory image shows its name uncut; otherwise only the last path
// part is used, taken from FileName when Name yields none.
QString HintTitle(const TMediaItem& item) {
    if (!item.Comment.isEmpty())
        return item.Comment;
    if (item.IsInMemoryImage())
        return item.Name;
    const QString name = QFileInfo(item.Name).fileName();
    return name.isEmpty() ? QFileInfo(item.FileName).fileName() : name;
}
