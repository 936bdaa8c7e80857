/*
 * Composes the pictures that go with a drag, in two styles. BuildDragImage lays pictures at their
 * own size on a rounded plate with an optional caption and works out the hot spot; the entry
 * points for a list and for a single graphic all end in it. CreateMultiselectDragImage instead
 * shrinks a stack into a given size on a transparent ground. In both, ChoosePictures picks the
 * pictures and BlendPicture puts them down in stepped offsets, so the order of the vector is the
 * painting order and its last picture lies on top. The count badge is painted last, over the
 * pictures.
 */
#include "uDragImages.h"

#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Graphics.LayeredBitmap.h"
#include "uDBListView.h"
#include "uListViewDrawing.h"
#include "uThemesUtils.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QItemSelectionModel>

#include <algorithm>

using Zarvik::StyleServices;

namespace {

// A null Image stands for an entry that was not found; it paints nothing but still takes its step
// in the stack.
struct TDragPicture {
    QImage Image;
    bool IsIcon = false;
};

QModelIndexList SelectedInOrder(TDBListView& listView) {
    QModelIndexList selected = listView.selectionModel() ? listView.selectionModel()->selectedIndexes()
                                                         : QModelIndexList();
    // The selection model gives its indexes unsorted, so they are put in row order here; "first"
    // and "last" selected below rely on it.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return selected;
}

TDragPicture PictureOf(TBitmapImageList& pictures, int index) {
    TBitmapImageListImage* entry = pictures.GetBitmapByIndex(index);
    if (!entry)
        return {};
    return {entry->GetGraphic(), !entry->IsBitmap};
}

TDragPicture PictureOf(TBitmapImageList& pictures, const QModelIndex& item) {
    // An item without data for the role reads as 0, the first picture, so a model has to answer -1
    // itself for "none".
    return PictureOf(pictures, item.data(LVImageIndexRole).toInt());
}

// The pictures of the selection in list order, `top` left out of its place and put last (drawn on
// top). `limit` bounds the items looked at (topCounts) or the others taken; without a list view the
// first `limit` entries of the list. Count is what the badge shows.
std::vector<TDragPicture> ChoosePictures(TDBListView* listView, TBitmapImageList& pictures, const QModelIndex& top,
                                         int limit, bool topCounts, int& count) {
    std::vector<TDragPicture> chosen;
    if (!listView) {
        // The badge gets the full number, even when `limit` leaves some pictures out.
        count = pictures.Count();
        for (int i = 0; i < std::min(limit, pictures.Count()); ++i)
            chosen.push_back(PictureOf(pictures, i));
        return chosen;
    }
    const QModelIndexList selected = SelectedInOrder(*listView);
    count = int(selected.size());
    int looked = 0;
    for (const QModelIndex& item : selected) {
        // With rows 0 to 9 selected, limit 4 and topCounts, rows 0 to 3 are looked at: top row 2
        // gives 0, 1, 3, 2, but top row 9 gives five pictures, 0, 1, 2, 3, 9. Without topCounts
        // the top always comes on top of `limit`.
        if ((topCounts ? looked : int(chosen.size())) == limit)
            break;
        ++looked;
        if (item != top)
            chosen.push_back(PictureOf(pictures, item));
    }
    // The top is added even when it is not selected itself; the count does not include it then.
    if (top.isValid())
        chosen.push_back(PictureOf(pictures, top));
    return chosen;
}

// The picture blended onto the plate at (o, o): a 24-bit one with its shadow, an icon as a layered
// bitmap on black.
void BlendPicture(QImage& plate, const TDragPicture& picture, int o) {
    if (picture.Image.isNull())
        return;
    QImage source = picture.Image;
    // Icons are tested first, whatever their format. Of the rest, a picture already in ARGB32 is
    // blended as it is, without a shadow.
    if (picture.IsIcon) {
        Zarvik::TLayeredBitmap layered;
        layered.LoadFromHIcon(source, source.width(), source.height(), 0);
        source = layered.Image();
    } else if (source.format() != QImage::Format_ARGB32) {
        QImage shadowed;
        DrawShadowToImage(shadowed, source);
        source = shadowed;
    }
    DrawImage32To32Blend(plate, source, o, o);
}

TFont WithStyleTextColor(TFont font) {
    if (StyleServices().Enabled())
        font.Color = Theme().GetGradientTextColor();
    return font;
}

} // namespace

// A list view passed in needs a selection model, so its model must be set first. hotX and hotY are
// written only when the list has a current item; otherwise they keep the caller's values.
void BuildDragImage(TDBListView* listView, QImage& dragImage, TBitmapImageList& pictures, TColor gradientBottomColor,
                    TColor gradientTopColor, TColor selectionColor, TFont font, const QString& caption,
                    const QPoint& point, int& hotX, int& hotY) {
    const QModelIndex focused = listView ? listView->selectionModel()->currentIndex() : QModelIndex();
    int count = 0;
    const std::vector<TDragPicture> chosen = ChoosePictures(listView, pictures, focused, DRAG_MAX_PICTURES, true, count);

    int W = DRAG_PLATE_MIN, H = DRAG_PLATE_MIN, o = 3;
    // Measures with the same offsets the drawing loop uses further down; a change to the step in
    // one must be made in the other, or pictures run off the plate.
    for (const TDragPicture& picture : chosen) {
        o += DRAG_PICTURE_STEP;
        W = std::max(W, picture.Image.width() + o);
        H = std::max(H, picture.Image.height() + o);
    }
    W += 10;
    H += 10;

    font = WithStyleTextColor(font);
    QRect captionRect(3, H + 3, 0, 0);
    if (!caption.isEmpty()) {
        const QRect measured = QFontMetrics(font.Font).boundingRect(
            QRect(3, H + 3, std::max(0, W - 3), 1000 - (H + 3)),
            TextFormatFlags(DT_CENTER | DT_WORDBREAK | DT_NOPREFIX), caption);
        // Only the measured size is kept: centred text is measured somewhere inside the given
        // width, while the caption box starts at x = 3.
        captionRect = QRect(3, H + 3, measured.width(), measured.height());
    }
    // Added up by hand, as QRect::right() and bottom() give one less than position plus size.
    const int captionRight = captionRect.x() + captionRect.width();
    const int captionBottom = captionRect.y() + captionRect.height();

    // Without a caption the box is empty at H + 3, so H = 100 gives a height of 113.
    QImage bitmap(std::max(captionRight + 3, W), std::max(captionBottom, H) + 10, QImage::Format_ARGB32);
    bitmap.fill(qRgba(0, 0, 0, 1));
    DrawRoundRectTransparent(bitmap, bitmap.rect(), gradientBottomColor, gradientTopColor, selectionColor,
                             DRAG_PLATE_RADIUS, DRAG_PLATE_OPACITY);
    if (!caption.isEmpty())
        DrawText32Bit(bitmap, caption, font, captionRect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    // After this loop `o` is the offset of the last picture, which is the focused one if there is
    // any; the hot spot below depends on that.
    o = 3;
    for (const TDragPicture& picture : chosen) {
        o += DRAG_PICTURE_STEP;
        BlendPicture(bitmap, picture, o);
    }
    if (count >= 2)
        DrawSelectionCount(bitmap, count, font, DRAG_PLATE_RADIUS);

    // The hot spot is the grabbed point of the item's picture carried over to its copy on the
    // plate. The picture is taken as centred across its rectangle and standing on the bottom edge.
    // For R.left() 20, R.width() 100 and w 60, left is 40; a point at x = 55 with o = 13 gives
    // hotX 28, that is 15 into the picture plus its offset.
    if (listView && focused.isValid()) {
        TItemRects rects;
        ComputeItemRects(*listView, focused, QFontMetrics(listView->ListFont).height(), rects, false);
        const QRect R = rects.Image.translated(listView->ScrollOffset());
        const TDragPicture picture = PictureOf(pictures, focused);
        int w = picture.Image.width(), h = picture.Image.height();
        ProportionalSize(R.width(), R.height(), w, h);
        const int left = R.left() + R.width() / 2 - w / 2;
        hotX = std::clamp(point.x() + o - left, 1, W);
        hotY = std::clamp(listView->ScrollOffset().y() + point.y() + o - (R.y() + R.height() - h), 1, H);
    }
    dragImage = bitmap;
}

void CreateListViewDragImage(TDBListView& listView, QImage& dragImage, TBitmapImageList& pictures,
                             const QString& caption, const QPoint& point, int& hotX, int& hotY) {
    // The list's FontColor shows only while style services are off; otherwise the theme's text
    // colour replaces it.
    BuildDragImage(&listView, dragImage, pictures, listView.PaintInfo.GradientColorBottom,
                   listView.PaintInfo.GradientColorTop, listView.PaintInfo.SelectionColor,
                   TFont{listView.ListFont, listView.PaintInfo.FontColor}, caption, point, hotX, hotY);
}

void CreateDragImageFromList(TDBListView* listView, QImage& dragImage, TBitmapImageList& pictures,
                             TColor gradientBottomColor, TColor gradientTopColor, TColor selectionColor,
                             const TFont& font, const QString& caption) {
    // Callers of this form have no use for a hot spot, so it is dropped.
    int hotX = 0, hotY = 0;
    BuildDragImage(listView, dragImage, pictures, gradientBottomColor, gradientTopColor, selectionColor, font,
                   caption, QPoint(), hotX, hotY);
}

void CreateDragImage(const QImage& graphic, QImage& dragImage, TFont font, const QString& fileName) {
    TBitmapImageList pictures;
    // The format decides the look: a graphic with alpha becomes ARGB32 and is blended plain, one
    // without becomes 24-bit and gets a shadow. As the list holds this one picture, no count badge
    // appears.
    pictures.AddBitmap(graphic.hasAlphaChannel() ? graphic.convertToFormat(QImage::Format_ARGB32)
                                                 : graphic.convertToFormat(QImage::Format_BGR888),
                       true);
    font = WithStyleTextColor(font);
    CreateDragImageFromList(nullptr, dragImage, pictures, Theme().GetGradientFromColor(),
                            Theme().GetGradientToColor(), Theme().GetHighlightColor(), font,
                            QFileInfo(fileName).fileName());
}

void CreateMultiselectDragImage(TDBListView* listView, QImage& bitmap, TBitmapImageList& pictures,
                                const TFont& font, int width, int height) {
    QModelIndex top;
    if (listView) {
        const QModelIndex focused = listView->selectionModel()->currentIndex();
        // A current item can be unselected, for instance after a Ctrl-click; the last selected row
        // takes the top then.
        top = focused.isValid() && listView->selectionModel()->isSelected(focused) ? focused
                                                                                   : GetLastSelectedItem(*listView);
    }
    int count = 0;
    // The top comes in addition to the limit, hence one less with a list view.
    const std::vector<TDragPicture> chosen =
        ChoosePictures(listView, pictures, top, listView ? DRAG_MAX_STACK_PICTURES - 1 : DRAG_MAX_STACK_PICTURES,
                       false, count);

    int wMax = 0, hMax = 0;
    for (const TDragPicture& picture : chosen) {
        wMax = std::max(wMax, picture.Image.width());
        hMax = std::max(hMax, picture.Image.height());
    }
    // One pair of factors serves all pictures, so they keep their sizes relative to each other.
    // Nine pixels per picture make room for the steps of ten up to ten pictures: the last starts
    // at 90 and has width - 90 left. For width 100, three pictures and wMax 146, fx is 146 / 73 =
    // 2.
    const int n = int(chosen.size());
    // A size too small for the stack's offsets would divide by nothing: it counts as one pixel.
    const double fx = double(wMax) / std::max(1, width - 9 * n);
    const double fy = double(hMax) / std::max(1, height - 9 * n);

    bitmap = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    bitmap.fill(Qt::transparent);
    int o = 0;
    for (const TDragPicture& picture : chosen) {
        // Icons are not scaled down, though their size counts in wMax and hMax.
        if (picture.IsIcon || picture.Image.isNull()) {
            BlendPicture(bitmap, picture, o);
        } else if (fx > 0 && fy > 0) {
            QImage source = picture.Image;
            int w = source.width(), h = source.height();
            ProportionalSize(qRound(source.width() / fx), qRound(source.height() / fy), w, h);
            // BlendPicture goes by the format of the resized picture, so the target is set up as
            // ARGB32 only for an ARGB32 source.
            QImage resized = source.format() == QImage::Format_ARGB32 ? QImage(1, 1, QImage::Format_ARGB32)
                                                                       : QImage();
            DoResize(w, h, source, resized);
            BlendPicture(bitmap, {resized, false}, o);
        }
        o += 10;
    }
    // Drawn for any count here, also for one, unlike on the plate.
    DrawSelectionCount(bitmap, count, font, DRAG_PLATE_RADIUS);
}

void DrawSelectionCount(QImage& bitmap, int count, const TFont& font, int radius) {
    TFont badgeFont = font;
    badgeFont.Font.setBold(true);
    // Qt reports a point size of -1 for a font set in pixels; such a font grows by pixels instead.
    if (badgeFont.Font.pointSizeF() > 0)
        badgeFont.Font.setPointSizeF(badgeFont.Font.pointSizeF() + 2);
    else
        badgeFont.Font.setPixelSize(badgeFont.Font.pixelSize() + 3);
    badgeFont.Color = Theme().GetGradientTextColor();
    const QString text = QString::number(count);
    // Measured with the picture's own font, as the badge always was.
    const QFontMetrics metrics(font.Font);
    // A text 14 wide and 16 high gives a badge of 24 by 26; the ten extra pixels also have to hold
    // the bolder, larger digits.
    const QRect badge(5, 5, metrics.horizontalAdvance(text) + 15 - 5, metrics.height() + 15 - 5);
    DrawRoundRectTransparent(bitmap, badge, Theme().GetGradientFromColor(), Theme().GetGradientToColor(),
                             Theme().GetHighlightColor(), radius, DRAG_PLATE_OPACITY);
    DrawText32Bit(bitmap, text, badgeFont, badge, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Last means the highest selected row, not the one selected most recently; the index is invalid
// when nothing is selected.
QModelIndex GetLastSelectedItem(TDBListView& listView) {
    const QModelIndexList selected = SelectedInOrder(listView);
    return selected.isEmpty() ? QModelIndex() : selected.last();
}
