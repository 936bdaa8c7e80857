/*
 * Each result starts as a fresh square filled with the background colour, with a picture drawn in
 * its middle, so whatever the picture leaves uncovered shows that colour. LoadGroupBitmap ends in
 * DefaultGroupBitmap whenever the group yields no bitmap, and a std::exception on the way is
 * logged first.
 */
#include "uExplorerGroupPictures.h"

#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uIconUtils.h"
#include "uLogger.h"

#include <QPainter>

namespace {

QColor ToColor(TColor color) {
    // Red sits in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
    const TColor rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

QImage Square(TColor background) {
    QImage square(GroupBitmapSize, GroupBitmapSize, QImage::Format_ARGB32);
    square.fill(ToColor(background));
    return square;
}

void DrawCentred(QImage& target, const QImage& picture) {
    QPainter painter(&target);
    painter.drawImage((target.width() - picture.width()) / 2, (target.height() - picture.height()) / 2,
                      picture);
}

} // namespace

QImage DefaultGroupBitmap(TColor background) {
    QImage square = Square(background);
    const QImage icon = LoadIconFromResourceEx(QStringLiteral("GROUPS"), GroupBitmapSize);
    if (!icon.isNull())
        DrawCentred(square, icon);
    return square;
}

QImage LoadGroupBitmap(IGroupsRepository& groups, const QString& name, TColor background) {
    try {
        const std::unique_ptr<TGroup> group = groups.GetByName(name, true);
        if (group && group->GroupImage && !group->GroupImage->Empty()) {
            group->GroupImage->Decode();
            const QImage& bitmap = group->GroupImage->Bitmap();
            if (!bitmap.isNull()) {
                QImage square = Square(background);
                // KeepAspectRatio makes the longer side 16: a 64 by 32 picture becomes 16 by 8 and
                // is drawn from y = (16 - 8) / 2 = 4.
                DrawCentred(square, bitmap.scaled(GroupBitmapSize, GroupBitmapSize, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation));
                return square;
            }
        }
    } catch (const std::exception& error) {
        EventLogException(error);
    }
    return DefaultGroupBitmap(background);
}
