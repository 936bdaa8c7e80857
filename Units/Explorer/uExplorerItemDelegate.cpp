/*
 * Paints the entries of the explorer list and works out the texts, flags and colours that painting
 * needs. InstallExplorerItemPaint gives the view a callback that looks up the entry of a row and
 * sends it one of two ways. In the thumbnail mode the picture is drawn first and then, where the
 * picture cannot hold it, the caption. In the other modes one function draws background, icon,
 * caption and any further columns or lines. Both ways take the caption's colour from
 * ExplorerCaptionColor.
 */
#include "uExplorerItemDelegate.h"

#include "ExplorerUnit.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uDBListView.h"
#include "uExplorerZoom.h"
#include "uIconUtils.h"
#include "uListViewDrawing.h"
#include "uPhotoShelf.h"
#include "uPictureConversion.h"
#include "uTextFormats.h"
#include "uThemesUtils.h"
#include "uTranslate.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>

using Zarvik::StyleServices;
using Zarvik::ToQColor;
using Zarvik::TStyleFont;

namespace {

constexpr int SignSize = 16;

// Both signs are loaded on the first call, whichever is asked for, and kept until the program
// ends. A name other than MAP_MARKER gets the shelf sign.
const QImage& Sign(const char* name) {
    static QImage mapMarker = LoadIconFromResourceEx(QStringLiteral("MAP_MARKER"), SignSize);
    static QImage shelf = LoadIconFromResourceEx(QStringLiteral("SHELF"), SignSize);
    return qstrcmp(name, "MAP_MARKER") == 0 ? mapMarker : shelf;
}

void PaintThumbnail(TExplorerForm& form, QPainter& painter, const QModelIndex& index,
                    TExplorerListItem& item) {
    TDBListView& list = *form.Frame().ElvMain;
    TExplorerItemList& items = form.ItemList();
    const int flags =
        ExplorerThumbnailFlags(form.ShowEXIFMarker(), item.Info->FileType, items.CutItems.contains(&item));
    TItemRects rects;
    ComputeItemRects(list, index, QFontMetrics(list.ListFont).height(), rects, false);
    int imageTop = 0;
    DrawListViewItemThumbnail(list, painter, index, rects.Image, items.Model().Images(), imageTop,
                              form.ShowAttributes(), item.Info, true, item.Caption, flags);
    if (!form.ShowAttributes())
        return;
    if (item.Info->GeoLocation)
        painter.drawImage(rects.Image.left(), rects.Image.bottom(), Sign("MAP_MARKER"));
    // A negative result means the file is not on the shelf. The sign is 16 pixels wide, so
    // starting 20 from the right edge leaves a small gap beside it.
    if (PhotoShelf().PathInShelf(item.Info->FileName) >= 0)
        painter.drawImage(rects.Image.right() - 20, rects.Image.bottom(), Sign("SHELF"));
}

// The caption under a thumbnail cell whose picture cannot carry it (an icon, or nothing yet): the
// pictures write their caption into themselves, an icon has no room for it.
void PaintCaptionBelow(TExplorerForm& form, QPainter& painter, const QModelIndex& index,
                       TExplorerListItem& item) {
    TDBListView& list = *form.Frame().ElvMain;
    TBitmapImageListImage* entry = form.ItemList().Model().Images().GetBitmapByIndex(item.ImageIndex);
    if (entry && entry->IsBitmap && !entry->GetGraphic().isNull())
        return;
    const QFontMetrics metrics(list.ListFont);
    TItemRects rects;
    ComputeItemRects(list, index, metrics.height(), rects, false);
    const bool selected = list.selectionModel() && list.selectionModel()->isSelected(index);
    const TColor color = ExplorerCaptionColor(
        selected, item.Info->ID, item.Info->Include, Theme().GetGradientTextColor(),
        StyleServices().GetStyleFontColor(TStyleFont::sfListItemTextNormal), list.PaintInfo.Color);
    painter.setFont(list.ListFont);
    painter.setPen(ToQColor(color));
    const QRect text = rects.Text;
    // Two lines at most; a name longer than that ends in an ellipsis on the second.
    QString line1 = item.Caption, line2;
    // The longest start that fits is found by dropping one character at a time, never below one.
    // The break then moves back to the last space: if "Summer hol" is what fits of "Summer holiday
    // photos", the space at 6 makes fit 7, giving "Summer" and "holiday photos". A name without a
    // space is cut inside the word.
    if (metrics.horizontalAdvance(item.Caption) > text.width()) {
        int fit = int(item.Caption.size());
        while (fit > 1 && metrics.horizontalAdvance(item.Caption.left(fit)) > text.width())
            --fit;
        const qsizetype space = item.Caption.left(fit).lastIndexOf(u' ');
        if (space > 0)
            fit = int(space) + 1;
        line1 = item.Caption.left(fit).trimmed();
        line2 = metrics.elidedText(item.Caption.mid(fit).trimmed(), Qt::ElideRight, text.width());
    }
    const int height = metrics.height();
    painter.drawText(QRect(text.left(), text.top(), text.width(), height),
                     Qt::AlignHCenter | Qt::AlignVCenter, line1);
    if (!line2.isEmpty())
        painter.drawText(QRect(text.left(), text.top() + height, text.width(), height),
                         Qt::AlignHCenter | Qt::AlignVCenter, line2);
}

// The picture in its square, whole and centred: a thumbnail keeps its proportions.
void DrawFitted(QPainter& painter, const QRect& square, const QImage& picture) {
    // Small pictures are enlarged just as large ones are reduced. A 400 by 200 picture in a 100
    // pixel square becomes 100 by 50 and starts 25 pixels down.
    const QSize fitted = picture.size().scaled(square.size(), Qt::KeepAspectRatio);
    const QRect target(square.left() + (square.width() - fitted.width()) / 2,
                       square.top() + (square.height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

// The selection's background is filled first because icon and texts go over it. An entry without a
// picture leaves its square empty, but the text keeps its indent, so the captions stay aligned.
void PaintIconAndCaption(TExplorerForm& form, QPainter& painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index, TExplorerListItem& item) {
    TDBListView& list = *form.Frame().ElvMain;
    const bool selected = list.selectionModel() && list.selectionModel()->isSelected(index);
    if (selected)
        painter.fillRect(option.rect, ToQColor(list.PaintInfo.GradientColorBottom));
    const int size = ListViewTypeToSize(form.ListViewType(), form.ItemSize());
    const QRect iconRect(option.rect.left() + 2, option.rect.top() + 2, size, size);
    if (TBitmapImageListImage* entry = form.ItemList().Model().Images().GetBitmapByIndex(item.ImageIndex)) {
        const QImage picture = entry->GetGraphic();
        if (!picture.isNull())
            DrawFitted(painter, iconRect, picture);
    }
    const TColor color = ExplorerCaptionColor(
        selected, item.Info->ID, item.Info->Include, Theme().GetGradientTextColor(),
        StyleServices().GetStyleFontColor(TStyleFont::sfListItemTextNormal), list.PaintInfo.Color);
    const QHeaderView* header = list.ColumnHeader();
    // Here the table is the small icon mode with its header visible; with the header hidden the
    // same mode shows only icon and caption.
    const bool table = form.ListViewType() == ExplorerViewSmallIcons && header && header->isVisible();
    // A 48 pixel icon starts 2 pixels from the left and the text at 54, which leaves 4 pixels
    // between them.
    QRect text = option.rect.adjusted(size + 6, 2, -2, -2);
    if (table)
        text.setRight(option.rect.left() + header->sectionViewportPosition(0) + header->sectionSize(0) - 4);
    painter.setFont(list.ListFont);
    painter.setPen(ToQColor(color));
    const QFontMetrics metrics(list.ListFont);
    const int line = metrics.height();
    painter.drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(item.Caption, Qt::ElideRight, text.width()));
    if (table) {
        const QStringList cells = ExplorerTableCells(*item.Info);
        // Column 0 is the caption drawn above, so cell 0 belongs to column 1 and the four cells
        // fill columns 1 to 4. A header with fewer columns ends the loop sooner.
        for (int column = 1; column < header->count() && column <= int(cells.size()); ++column) {
            const QRect cell(option.rect.left() + header->sectionViewportPosition(column) + 4, text.top(),
                             header->sectionSize(column) - 8, line);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(cells[column - 1], Qt::ElideRight, cell.width()));
        }
        return;
    }
    if (form.ListViewType() != ExplorerViewTile)
        return;
    // The detail lines in the disabled colour with a plain font.
    QFont plain = list.ListFont;
    plain.setBold(false);
    painter.setFont(plain);
    painter.setPen(ToQColor(StyleServices().GetStyleFontColor(TStyleFont::sfComboBoxItemDisabled)));
    int y = text.top() + line;
    for (const QString& detail : ExplorerTileDetails(item)) {
        painter.drawText(QRect(text.left(), y, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(plain).elidedText(detail, Qt::ElideRight, text.width()));
        y += line;
    }
}

} // namespace

// Kinds with details return the lines stored when AddItem made the entry. For the others the lines
// are worked out from the info at each call, so later values show at the next paint.
QStringList ExplorerTileDetails(const TExplorerListItem& item) {
    if (ExplorerKindShowsDetails(item.Info->FileType))
        return item.Details;
    const TExplorerFileInfo& info = *item.Info;
    QStringList lines;
    if (info.FileType == EXPLORER_ITEM_IMAGE && info.Width > 0 && info.Height > 0)
        lines << QStringLiteral("%1x%2").arg(info.Width).arg(info.Height);
    if (info.FileType == EXPLORER_ITEM_IMAGE || info.FileType == EXPLORER_ITEM_FILE)
        lines << SizeInText(info.FileSize);
    return lines;
}

// The paint calls this for each table row it draws, so the modify date is read from the disk every
// time, while size and dimensions come from the info.
QStringList ExplorerTableCells(const TExplorerFileInfo& info) {
    const bool folder = info.FileType == EXPLORER_ITEM_FOLDER;
    const bool file = info.FileType == EXPLORER_ITEM_IMAGE || info.FileType == EXPLORER_ITEM_FILE;
    const QFileInfo onDisk(info.FileName);
    const QString modified = (folder || file) && onDisk.exists()
                                 ? QLocale().toString(onDisk.lastModified(), QLocale::ShortFormat)
                                 : QString();
    QString type;
    if (folder)
        type = TranslateText(QStringLiteral("Folder"), QStringLiteral("Explorer"));
    else if (file)
        type = onDisk.suffix().toUpper();
    const QString dimensions = info.FileType == EXPLORER_ITEM_IMAGE && info.Width > 0 && info.Height > 0
                                   ? QStringLiteral("%1x%2").arg(info.Width).arg(info.Height)
                                   : QString();
    // PaintIconAndCaption matches cells to columns by position, so a value that does not apply has
    // to stay as an empty string instead of being left out.
    return {file ? SizeInText(info.FileSize) : QString(), modified, type, dimensions};
}

// A cut folder with the EXIF marker on gets all three bits, 7; an image that is not cut, with the
// marker off, gets 0.
int ExplorerThumbnailFlags(bool showEXIFMarker, int kind, bool cut) {
    int flags = 0;
    if (showEXIFMarker)
        flags |= LV_DRAW_SHOW_EXIF;
    if (kind != EXPLORER_ITEM_IMAGE)
        flags |= LV_DRAW_NOT_PICTURE;
    if (cut)
        flags |= LV_DRAW_HALF_TRANSPARENT;
    return flags;
}

// An id of 0 is never dimmed, whatever include says. The mix starts from the colour already
// chosen, so a selected entry left out of searches is dimmed too.
TColor ExplorerCaptionColor(bool selected, qint32 id, bool include, TColor selectedColor, TColor normalColor,
                            TColor background) {
    const TColor color = selected ? selectedColor : normalColor;
    if (id != 0 && !include)
        return MixColors(color, background);
    return color;
}

// The callback keeps a plain pointer to the form, so the form has to outlive the last paint. The
// view type is read at each call, so a change of mode needs no new installation.
void InstallExplorerItemPaint(TExplorerForm& form) {
    TExplorerForm* window = &form;
    form.Frame().ElvMain->SetItemPaint(
        [window](QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            TExplorerItemModel& model = window->ItemList().Model();
            // DeleteListItem sets PaintSuppressed while it removes a row and settles the
            // selection, so no entry is painted from a half-changed list.
            if (window->ItemList().PaintSuppressed || index.row() >= model.Count())
                return;
            TExplorerListItem& item = model.Item(index.row());
            if (window->ListViewType() == ExplorerViewThumbnails) {
                if (item.ImageIndex >= 0)
                    PaintThumbnail(*window, painter, index, item);
                PaintCaptionBelow(*window, painter, index, item);
                return;
            }
            PaintIconAndCaption(*window, painter, option, index, item);
        });
}
