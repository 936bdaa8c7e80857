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
#include "uThemesUtils.h"

#include <QItemSelectionModel>
#include <QPainter>

using Zarvik::StyleServices;
using Zarvik::ToQColor;
using Zarvik::TStyleFont;

namespace {

constexpr int SignSize = 16;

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
    if (PhotoShelf().PathInShelf(item.Info->FileName) >= 0)
        painter.drawImage(rects.Image.right() - 20, rects.Image.bottom(), Sign("SHELF"));
}

// The caption under a thumbnail cell whose picture cannot carry it (an icon, or nothing yet): the
// pictures write their caption into themselves, an icon has no room for it.
void PaintCaptionBelow(TExplorerForm& form, QPainter& painter, const QModelIndex& index, TExplorerListItem& item) {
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
    painter.drawText(QRect(text.left(), text.top(), text.width(), height), Qt::AlignHCenter | Qt::AlignVCenter,
                     line1);
    if (!line2.isEmpty())
        painter.drawText(QRect(text.left(), text.top() + height, text.width(), height),
                         Qt::AlignHCenter | Qt::AlignVCenter, line2);
}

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
            painter.drawImage(iconRect, picture);
    }
    const TColor color = ExplorerCaptionColor(
        selected, item.Info->ID, item.Info->Include, Theme().GetGradientTextColor(),
        StyleServices().GetStyleFontColor(TStyleFont::sfListItemTextNormal), list.PaintInfo.Color);
    const QRect text = option.rect.adjusted(size + 6, 2, -2, -2);
    painter.setFont(list.ListFont);
    painter.setPen(ToQColor(color));
    const int line = QFontMetrics(list.ListFont).height();
    painter.drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(list.ListFont).elidedText(item.Caption, Qt::ElideRight, text.width()));
    if (form.ListViewType() != ExplorerViewTile)
        return;
    // The detail lines in the disabled colour with a plain font.
    QFont plain = list.ListFont;
    plain.setBold(false);
    painter.setFont(plain);
    painter.setPen(ToQColor(StyleServices().GetStyleFontColor(TStyleFont::sfComboBoxItemDisabled)));
    int y = text.top() + line;
    for (const QString& detail : item.Details) {
        painter.drawText(QRect(text.left(), y, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(plain).elidedText(detail, Qt::ElideRight, text.width()));
        y += line;
    }
}

} // namespace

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

TColor ExplorerCaptionColor(bool selected, qint32 id, bool include, TColor selectedColor, TColor normalColor,
                            TColor background) {
    const TColor color = selected ? selectedColor : normalColor;
    if (id != 0 && !include)
        return MixColors(color, background);
    return color;
}

void InstallExplorerItemPaint(TExplorerForm& form) {
    TExplorerForm* window = &form;
    form.Frame().ElvMain->SetItemPaint(
        [window](QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            TExplorerItemModel& model = window->ItemList().Model();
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
