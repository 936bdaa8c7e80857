#include "uListViewDrawing.h"

#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uBitmapUtils.h"
#include "uDBClasses.h"
#include "uDBIcons.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uProcessedFiles.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uThemesUtils.h"

#include <QApplication>
#include <QCache>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Zarvik::StyleServices;
using Zarvik::ToQColor;
using Zarvik::TStyleColor;
using Zarvik::TStyleFont;
using Zarvik::TStyleServices;

namespace {

bool PtInRect(const QRect& rect, const QPoint& point) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

QPoint BottomRight(const QRect& rect) {
    return {rect.x() + rect.width(), rect.y() + rect.height()};
}

// Icons drawn through QPainter are converted once to the layout it draws fastest.
const QImage& PaintableIcon(int index, bool gray) {
    static std::array<QImage, 2 * DBIconCount> icons;
    static const QImage none;
    if (index < 0 || index >= DBIconCount)
        return none;
    QImage& icon = icons[size_t(index * 2 + (gray ? 1 : 0))];
    if (icon.isNull()) // before the icons are loaded it stays null and is asked again
        icon = (gray ? Icons().GrayImageList().Image(index) : Icons().GetIconByIndex(index))
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return icon;
}

bool FileMissing(TMediaItem& item) {
    if (item.Exists == 0 || (FolderView() && item.Exists == -1))
        item.CheckFileExists();
    return item.Exists == -1;
}

// The picture as the item shows it: fitted and shadowed (kept per picture and size), with its caption box
// laid over it (kept per picture and look). Caches are bounded by size.
struct TPreparedKey {
    qint64 Picture;
    int Width, Height;
    bool operator==(const TPreparedKey&) const = default;
};

size_t qHash(const TPreparedKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.Picture, key.Width, key.Height);
}

struct TComposedKey {
    TPreparedKey Prepared;
    QString Caption;
    int Font;
    TColor Top, Bottom, Selection, FontColor;
    bool operator==(const TComposedKey&) const = default;
};

size_t qHash(const TComposedKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.Prepared, key.Caption, key.Font, key.Top, key.Bottom, key.Selection,
                      key.FontColor);
}

// In blocks of 64 KiB: a usual thumbnail costs one.
qsizetype CacheCost(const QImage& image) {
    return std::max<qsizetype>(1, image.sizeInBytes() >> 16);
}

// The fitted picture as composed (straight alpha) and as drawn (premultiplied).
struct TPreparedPicture {
    QImage Straight;
    QImage Paintable;
};

// Shrunk into w x h by area averages when larger, and given its shadow (32 bits, 4 pixels larger) when
// 24-bit.
TPreparedPicture PreparedPicture(const QImage& source, int w, int h) {
    static QCache<TPreparedKey, TPreparedPicture> prepared(1024);
    const TPreparedKey key{source.cacheKey(), w, h};
    if (const TPreparedPicture* made = prepared.object(key))
        return *made;
    QImage picture = source;
    if (picture.width() > w || picture.height() > h) {
        QImage resized =
            picture.format() == QImage::Format_ARGB32 ? QImage(1, 1, QImage::Format_ARGB32) : QImage();
        DoResize(w, h, picture, resized);
        picture = resized;
    }
    if (picture.format() != QImage::Format_ARGB32) {
        QImage shadowed;
        DrawShadowToImage(shadowed, picture);
        picture = shadowed;
    }
    TPreparedPicture made{picture, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
    prepared.insert(key, new TPreparedPicture(made), CacheCost(made.Straight) + CacheCost(made.Paintable));
    return made;
}

// The rounded caption box alone, on a transparent picture of the covered part's size: on a 32-bit picture
// the box replaces the pixels it covers whatever they were, so one box serves every picture. Kept per
// size, place and colours, as composed (straight alpha) and as drawn (premultiplied).
struct TBoxKey {
    QSize Size;
    QRect Frame;
    TColor Bottom, Top, Border;
    bool operator==(const TBoxKey&) const = default;
};

size_t qHash(const TBoxKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.Size.width(), key.Size.height(), key.Frame.x(), key.Frame.y(),
                      key.Frame.width(), key.Frame.height(), key.Bottom, key.Top, key.Border);
}

constexpr int CaptionBoxRadius = 5;
constexpr uint8_t CaptionBoxAlpha = 220;

// What one row of a box covers: the columns [First, Last) unbroken (both -1 when not), and the longest
// run [FillFirst, FillLast) of one colour, Fill, in it.
struct TPaintedTable;

struct TBoxRow {
    int First = -1, Last = -1;
    int FillFirst = 0, FillLast = 0;
    QRgb Fill = 0;
    // The painted values of Fill under the last text colour asked for.
    mutable std::shared_ptr<const TPaintedTable> Painted;
    mutable QRgb PaintedColour = 0;
};

TBoxRow BoxRow(const QRgb* row, int width) {
    TBoxRow result;
    for (int x = 0, run = 0; x < width; x = run) {
        for (run = x + 1; run < width && row[run] == row[x];)
            ++run;
        if (qAlpha(row[x]) && run - x > result.FillLast - result.FillFirst)
            result = {-1, -1, x, run, row[x]};
    }
    int first = 0, last = width;
    while (first < width && !qAlpha(row[first]))
        ++first;
    while (last > first && !qAlpha(row[last - 1]))
        --last;
    if (std::all_of(row + first, row + last, [](QRgb pixel) { return qAlpha(pixel) != 0; })) {
        result.First = first;
        result.Last = last;
    }
    return result;
}

struct TCaptionBox {
    QImage Straight;
    QImage Paintable;
    std::vector<TBoxRow> Rows;
};

// The box as DrawRoundRectTransparent draws it on a 32-bit picture.
const TCaptionBox& CaptionBox(const QSize& size, const QRect& frame, TColor bottom, TColor top,
                              TColor border) {
    static QCache<TBoxKey, TCaptionBox> boxes(256);
    const TBoxKey key{size, frame, bottom, top, border};
    if (const TCaptionBox* box = boxes.object(key))
        return *box;
    auto* made = new TCaptionBox;
    made->Straight = QImage(size, QImage::Format_ARGB32);
    made->Straight.fill(0);
    DrawRoundRectTransparent(made->Straight, frame, bottom, top, border, CaptionBoxRadius, CaptionBoxAlpha);
    made->Paintable = made->Straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        made->Rows.push_back(
            BoxRow(reinterpret_cast<const QRgb*>(made->Straight.constScanLine(y)), size.width()));
    boxes.insert(key, made, 1);
    return *made;
}

// The list's caption mask at `size`, white, with its painter open for black text in `font`.
TListPaintScratch& CaptionMask(TDBListView& listView, const QSize& size, const QFont& font) {
    std::unique_ptr<TListPaintScratch>& scratch = listView.PaintScratch;
    if (!scratch || scratch->Mask.size() != size) {
        scratch = std::make_unique<TListPaintScratch>();
        scratch->Mask = QImage(size, QImage::Format_RGB32);
        scratch->Painter.begin(&scratch->Mask);
        scratch->Painter.setPen(Qt::black);
        scratch->Painter.setFont(font);
        scratch->Font = font;
    } else if (!(scratch->Font == font)) {
        scratch->Painter.setFont(font);
        scratch->Font = font;
    }
    scratch->Mask.fill(Qt::white);
    return *scratch;
}

// How much a mask pixel leaves of what is under it: 255 where it is bare paper.
int Paper(QRgb mask) {
    return (77 * qRed(mask) + 151 * qGreen(mask) + 28 * qBlue(mask)) >> 8;
}

// The text laid over a straight pixel as DrawColorMaskTo32Bit lays it, where the mask leaves `paper` of
// it, then premultiplied.
QRgb PaintedPixel(QRgb pixel, int paper, QRgb colour) {
    const int d = paper, cover = 255 - d;
    const auto paint = [d, cover](int channel, int colour) {
        return (cover * colour + d * channel + 127) / 255;
    };
    return qPremultiply(qRgba(paint(qRed(pixel), qRed(colour)), paint(qGreen(pixel), qGreen(colour)),
                              paint(qBlue(pixel), qBlue(colour)),
                              (d * qAlpha(pixel) + cover * 255 + 127) / 255));
}

// Every painted value of one pixel under one text colour, by paper. Text lies on the box's fill, which
// is one colour along a row and the same from caption to caption, so few tables serve a whole list.
struct TPaintedTable {
    std::array<QRgb, 256> Pixels;
};

const TPaintedTable& PaintedTable(const TBoxRow& row, QRgb colour) {
    if (row.Painted && row.PaintedColour == colour)
        return *row.Painted;
    // Rows keep the tables they use, so dropping them all here now and then frees only unused ones.
    static QHash<quint64, std::shared_ptr<const TPaintedTable>> tables;
    const quint64 key = (quint64(row.Fill) << 32) | colour;
    std::shared_ptr<const TPaintedTable>& table = tables[key];
    if (!table) {
        if (tables.size() > 1024) {
            tables.clear();
            return PaintedTable(row, colour);
        }
        auto made = std::make_shared<TPaintedTable>();
        for (int paper = 0; paper < 256; ++paper)
            made->Pixels[size_t(paper)] = PaintedPixel(row.Fill, paper, colour);
        table = made;
    }
    row.Painted = table;
    row.PaintedColour = colour;
    return *table;
}

// The covered part of a 32-bit picture in one pass, premultiplied: the box where it has pixels, else the
// picture, with the mask's text over both in `text` (the mask's top-left there).
QImage ComposeCaptionPatch(const TPreparedPicture& prepared, const QRect& area, const TCaptionBox& box,
                           const QImage& mask, const QRect& text, TColor fontColor) {
    const TColor rgb = ColorToRGB(fontColor);
    const QRgb colour = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    QImage patch(area.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = area.width();
    for (int y = 0; y < area.height(); ++y) {
        const auto* straight =
            reinterpret_cast<const QRgb*>(prepared.Straight.constScanLine(area.y() + y)) + area.x();
        const auto* paintable =
            reinterpret_cast<const QRgb*>(prepared.Paintable.constScanLine(area.y() + y)) + area.x();
        const auto* boxStraight = reinterpret_cast<const QRgb*>(box.Straight.constScanLine(y));
        const auto* boxPaintable = reinterpret_cast<const QRgb*>(box.Paintable.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(patch.scanLine(y));
        // The picture is read only where the box leaves it: it is large and seldom in the cache.
        const TBoxRow& row = box.Rows[size_t(y)];
        if (row.First >= 0) {
            std::copy(paintable, paintable + row.First, to);
            std::copy(boxPaintable + row.First, boxPaintable + row.Last, to + row.First);
            std::copy(paintable + row.Last, paintable + width, to + row.Last);
        } else
            for (int x = 0; x < width; ++x)
                to[x] = qAlpha(boxStraight[x]) ? boxPaintable[x] : paintable[x];
        if (y < text.top() || y > text.bottom())
            continue;
        const auto* maskRow = reinterpret_cast<const QRgb*>(mask.constScanLine(y - text.top())) - text.left();
        // Text mostly lies on one colour of the box.
        const bool even = row.FillFirst <= text.left() && text.right() < row.FillLast;
        if (even) {
            const TPaintedTable& table = PaintedTable(row, colour);
            for (int x = text.left(); x <= text.right(); ++x)
                to[x] = table.Pixels[size_t(Paper(maskRow[x]))];
        } else
            for (int x = text.left(); x <= text.right(); ++x)
                to[x] = PaintedPixel(qAlpha(boxStraight[x]) ? boxStraight[x] : straight[x], Paper(maskRow[x]),
                                     colour);
    }
    return patch;
}

// The part of the prepared picture the caption box covers, with the box and the caption drawn in,
// premultiplied, and where it lies in the picture; none without a caption.
struct TCaptionPatch {
    QPoint At;
    QImage Image;
};

// In KiB: a caption patch costs a few.
constexpr qsizetype CaptionCacheKiB = 16384;

TCaptionPatch CaptionPatch(TDBListView& listView, const TComposedKey& key, const TPreparedPicture& prepared) {
    const QFont& font = listView.ListFont;
    static QCache<TComposedKey, TCaptionPatch> patches(CaptionCacheKiB);
    if (const TCaptionPatch* made = patches.object(key))
        return *made;
    TCaptionPatch result;
    const int w = key.Prepared.Width, h = key.Prepared.Height;
    const QRect box(6, h - 22, qMax(0, w - 6), h - 3 - (h - 22));
    // Only what falls inside the picture is kept, as the text routine would draw it.
    const QSize inside(prepared.Straight.width() - box.x(), prepared.Straight.height() - box.y());
    if (!key.Caption.isEmpty() && !inside.isEmpty()) {
        constexpr uint32_t format = DT_WORDBREAK | DT_NOPREFIX;
        // The caption is laid out once: painting its mask also gives its bounds, which size the box;
        // the text routine clips to those bounds, so only that much of the mask is used below.
        TListPaintScratch& scratch = CaptionMask(listView, inside, font);
        const QImage& mask = scratch.Mask;
        QRect bounds;
        scratch.Painter.drawText(QRect(0, 0, box.width(), 1000), TextFormatFlags(format) | Qt::TextDontClip,
                                 TextLines(key.Caption), &bounds);
        const QRect text(box.x(), box.y(), qMax(0, bounds.width()), bounds.height());
        const QRect frame = text.adjusted(-3, -3, 3, 3);
        const QRect area = frame.intersected(prepared.Straight.rect());
        if (!area.isEmpty()) {
            const QRect boxFrame = frame.translated(-area.topLeft());
            // The text's rectangle in the patch, cut to it; it starts left of or above the patch only in
            // a tiny picture, and then none is drawn.
            QRect shown = text.translated(-area.topLeft());
            if (shown.x() < 0 || shown.y() < 0)
                shown = QRect();
            shown = shown.intersected(QRect(QPoint(0, 0), area.size()));
            if (prepared.Straight.format() == QImage::Format_ARGB32 &&
                prepared.Paintable.format() == QImage::Format_ARGB32_Premultiplied) {
                const TCaptionBox& captionBox =
                    CaptionBox(area.size(), boxFrame, key.Bottom, key.Top, key.Selection);
                result = {area.topLeft(),
                          ComposeCaptionPatch(prepared, area, captionBox, mask, shown, key.FontColor)};
            } else {
                QImage patch = prepared.Straight.copy(area);
                DrawRoundRectTransparent(patch, boxFrame, key.Bottom, key.Top, key.Selection,
                                         CaptionBoxRadius, CaptionBoxAlpha);
                if (!shown.isEmpty()) {
                    QImage visible = mask.copy(0, 0, shown.width(), shown.height());
                    DrawColorMaskTo32Bit(patch, visible, key.FontColor, shown.x(), shown.y());
                }
                result = {area.topLeft(), patch.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
            }
        }
    }
    patches.insert(key, new TCaptionPatch(result), std::max<qsizetype>(1, result.Image.sizeInBytes() >> 10));
    return result;
}

// A number per font key, for the keys of kept pictures: QFont::key builds its text anew on every call,
// and hashing that text per item would cost more than the number; lists keep their font for long.
int FontId(const QFont& font) {
    static QHash<QString, int> ids;
    static QFont last;
    static int id = -1;
    if (id < 0 || !(font == last)) {
        last = font;
        const QString key = font.key();
        auto known = ids.constFind(key);
        id = known != ids.constEnd() ? *known : *ids.insert(key, int(ids.size()));
    }
    return id;
}

// Pictures drawn unscaled at whole pixels lay the same pixels with or without smoothing, but a painter
// that smooths takes Qt's general path, which hands every picture of 96 rows or more to other threads
// and waits for them. Smoothing is off while such pictures are drawn.
class TUnsmoothed {
public:
    explicit TUnsmoothed(QPainter& painter) : FPainter(painter) {
        const QTransform& transform = painter.deviceTransform();
        FOff = painter.testRenderHint(QPainter::SmoothPixmapTransform) &&
               transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
               transform.dy() == std::round(transform.dy());
        if (FOff)
            FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    ~TUnsmoothed() {
        if (FOff)
            FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    TUnsmoothed(const TUnsmoothed&) = delete;
    TUnsmoothed& operator=(const TUnsmoothed&) = delete;

private:
    QPainter& FPainter;
    bool FOff;
};

// The picture at (x, y) with its caption patch in place of the part it covers: each pixel is drawn once.
void DrawComposedPicture(QPainter& canvas, int x, int y, const QImage& picture, const TCaptionPatch& patch) {
    const TUnsmoothed unsmoothed(canvas);
    if (patch.Image.isNull()) {
        canvas.drawImage(x, y, picture);
        return;
    }
    const QRect area(patch.At, patch.Image.size());
    const QRect around[] = {
        QRect(0, 0, picture.width(), area.top()),
        QRect(0, area.top(), area.left(), area.height()),
        QRect(area.right() + 1, area.top(), picture.width() - area.right() - 1, area.height()),
        QRect(0, area.bottom() + 1, picture.width(), picture.height() - area.bottom() - 1),
    };
    for (const QRect& part : around)
        if (!part.isEmpty())
            canvas.drawImage(QPoint(x + part.x(), y + part.y()), picture, part);
    canvas.drawImage(x + area.x(), y + area.y(), patch.Image);
}

void PaintSelection(TDBListView& listView, QPainter& canvas, const QModelIndex& item, TColor top,
                    TColor bottom) {
    const QRect cell = listView.visualRect(item).adjusted(1, 1, -1, -1);
    QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
    gradient.setColorAt(0, ToQColor(top));
    gradient.setColorAt(1, ToQColor(bottom));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    if (listView.Selection.AlphaBlend)
        canvas.setOpacity(0.85);
    canvas.setPen(ToQColor(listView.PaintInfo.SelectionColor));
    canvas.setBrush(gradient);
    const int radius = listView.Selection.RoundRect ? listView.Selection.RoundRectRadius : 0;
    canvas.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    canvas.restore();
}

} // namespace

namespace {

// Hands each icon the item shows, in order, to `take`; drawing them needs no list.
template <class TTake> void ForEachAttributeIcon(TMediaItem& item, int options, TTake take) {
    if (item.ID == 0 && !(options & LV_DRAW_NOT_PICTURE))
        take(TAttributeIcon{DB_IC_TH_NEW, ATTR_X_NEW, false});
    if ((options & LV_DRAW_SHOW_EXIF) && item.HasExif)
        take(TAttributeIcon{DB_IC_EXIF, item.ID != 0 ? ATTR_X_EXIF_IN_COLLECTION : ATTR_X_EXIF, false});
    if (item.Encrypted)
        take(TAttributeIcon{DB_IC_KEY, ATTR_X_KEY, false});
    if (item.Rating >= 1 && item.Rating <= 5)
        take(TAttributeIcon{DB_IC_TRATING_1 + item.Rating - 1, ATTR_X_RATING, false});
    else if (item.Rating <= RATING_GRAY_1 && item.Rating >= RATING_GRAY_5 && item.Rating % 10 == 0)
        take(TAttributeIcon{DB_IC_TRATING_1 - item.Rating / 10 - 1, ATTR_X_RATING, true});
    else if (item.Rating == RATING_EMPTY_STAR)
        take(TAttributeIcon{DB_IC_RATING_STAR, ATTR_X_RATING, false});
    const int turn = item.Rotation & ROTATION_CODE_MASK;
    if (turn >= 1 && turn <= 3)
        take(TAttributeIcon{DB_IC_ROTATE_90 + turn - 1, ATTR_X_ROTATE,
                            item.ID == 0 && (item.Rotation & ROTATION_FROM_FILE)});
    if (item.Access == ACCESS_PRIVATE_MARK || item.Access == ACCESS_PRIVATE_GRAY)
        take(TAttributeIcon{DB_IC_PRIVATE, ATTR_X_PRIVATE, item.Access == ACCESS_PRIVATE_GRAY});
    if (FileMissing(item))
        take(TAttributeIcon{item.FileName.startsWith(QStringLiteral("::")) ? DB_IC_CD_IMAGE
                                                                           : DB_IC_DELETE_INFO,
                            ATTR_X_MISSING, false});
}

} // namespace

QList<TAttributeIcon> AttributeIcons(TMediaItem& item, int options) {
    QList<TAttributeIcon> icons;
    ForEachAttributeIcon(item, options, [&icons](const TAttributeIcon& icon) { icons.append(icon); });
    return icons;
}

namespace {

// The icons of one item, in order.
struct TIconRow {
    std::array<TAttributeIcon, 8> Icons;
    int Count = 0;
    bool operator==(const TIconRow& other) const {
        return Count == other.Count && std::equal(Icons.begin(), Icons.begin() + Count, other.Icons.begin());
    }
};

size_t qHash(const TIconRow& row, size_t seed = 0) {
    for (int i = 0; i < row.Count; ++i)
        seed = qHashMulti(seed, row.Icons[size_t(i)].Icon, row.Icons[size_t(i)].X, row.Icons[size_t(i)].Gray);
    return seed;
}

// The icons laid side by side as one picture from the leftmost one's left, when they keep apart and are
// all of the drawn size: then drawing it unscaled lays the same pixels as drawing them one by one. Null
// otherwise.
QImage RowPicture(const TIconRow& row, int left) {
    int right = left;
    for (int i = 0; i < row.Count; ++i) {
        right = std::max(right, row.Icons[size_t(i)].X + ATTR_ICON_SIZE);
        for (int j = 0; j < i; ++j)
            if (std::abs(row.Icons[size_t(i)].X - row.Icons[size_t(j)].X) < ATTR_ICON_SIZE)
                return QImage();
    }
    QImage picture(right - left, ATTR_ICON_SIZE, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0);
    for (int i = 0; i < row.Count; ++i) {
        const TAttributeIcon& icon = row.Icons[size_t(i)];
        const QImage& image = PaintableIcon(icon.Icon, icon.Gray);
        if (image.size() != QSize(ATTR_ICON_SIZE, ATTR_ICON_SIZE) ||
            image.format() != QImage::Format_ARGB32_Premultiplied)
            return QImage();
        for (int y = 0; y < ATTR_ICON_SIZE; ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), ATTR_ICON_SIZE,
                        reinterpret_cast<QRgb*>(picture.scanLine(y)) + icon.X - left);
    }
    return picture;
}

} // namespace

void DrawAttributes(QPainter& painter, int x, int y, TMediaItem& item, int options) {
    TIconRow row;
    bool fits = true;
    ForEachAttributeIcon(item, options, [&](const TAttributeIcon& icon) {
        if (row.Count < int(row.Icons.size()))
            row.Icons[size_t(row.Count++)] = icon;
        else
            fits = false;
    });
    if (row.Count == 0)
        return;
    // Most items share a few rows of icons: each is drawn as one picture where that lays the same pixels.
    if (fits && painter.opacity() == 1.0 &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
        painter.transform().type() <= QTransform::TxTranslate) {
        static QCache<TIconRow, QImage> pictures(512);
        int left = row.Icons[0].X;
        for (int i = 1; i < row.Count; ++i)
            left = std::min(left, row.Icons[size_t(i)].X);
        // A row that cannot be one picture is kept as a null one.
        const QImage* picture = pictures.object(row);
        // Before the icons are loaded nothing is kept: they are asked again.
        if (!picture &&
            std::all_of(row.Icons.begin(), row.Icons.begin() + row.Count, [](const TAttributeIcon& icon) {
                return !PaintableIcon(icon.Icon, icon.Gray).isNull();
            })) {
            auto* made = new QImage(RowPicture(row, left));
            pictures.insert(row, made, 1);
            picture = made;
        }
        if (picture && !picture->isNull()) {
            const TUnsmoothed unsmoothed(painter);
            painter.drawImage(x + left, y, *picture);
            return;
        }
    }
    ForEachAttributeIcon(item, options, [&](const TAttributeIcon& icon) {
        const QImage& image = PaintableIcon(icon.Icon, icon.Gray);
        if (!image.isNull())
            painter.drawImage(QRect(x + icon.X, y, ATTR_ICON_SIZE, ATTR_ICON_SIZE), image);
    });
}

void DrawAttributesAtRight(QImage& bitmap, int width, TMediaItem& item) {
    if (bitmap.isNull())
        return;
    if (bitmap.format() != QImage::Format_ARGB32 && bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&bitmap);
    DrawAttributes(painter, width - ATTR_ROW_WIDTH, 0, item, 0);
}

void DrawAttributesToDC(QPainter& painter, int x, int y, TMediaItem& item, int options) {
    DrawAttributes(painter, x, y, item, options);
}

TColor GetItemSelectionColor(const TLVDataObject* data) {
    return data && data->Include ? clHighlight : LV_DATA_OBJECT_COLOR;
}

bool RectsOverlap(const QRect& a, const QRect& b) {
    return PtInRect(b, a.topLeft()) || PtInRect(b, BottomRight(a)) || PtInRect(a, b.topLeft()) ||
           PtInRect(a, BottomRight(b));
}

TColor SetItemFontColor(QPainter& painter, bool selected, bool enabled) {
    TColor color = selected ? Theme().GetGradientTextColor()
                            : StyleServices().GetStyleFontColor(TStyleFont::sfListItemTextNormal);
    if (!enabled)
        color = MixColors(color, Theme().GetListViewColor());
    painter.setPen(ToQColor(color));
    return color;
}

void DrawListViewItemThumbnail(TDBListView& listView, QPainter& canvas, const QModelIndex& item,
                               const QRect& rect, TBitmapImageList& imageList, int& imageTop,
                               bool showAttributes, TMediaItem* mediaItem, bool showRatingStar,
                               const QString& caption, int options) {
    TColor fontColor = Theme().GetListViewFontColor();
    canvas.setPen(ToQColor(fontColor));
    TBitmapImageListImage* entry = imageList.GetBitmapByIndex(item.data(LVImageIndexRole).toInt());
    if (!entry)
        return;
    const QImage graphic = entry->GetGraphic();
    if (graphic.isNull())
        return;
    const bool isIcon = !entry->IsBitmap;

    const int W = rect.width(), H = rect.height() + 4;
    int w = graphic.width(), h = graphic.height();
    ProportionalSize(W, H, w, h);
    const int X = rect.left() + W / 2 - w / 2;
    const int rectBottom = rect.y() + rect.height();
    imageTop = rectBottom - h;

    TListViewPaintInfo& info = listView.PaintInfo;
    const TColor savedTop = info.GradientColorTop, savedBottom = info.GradientColorBottom;
    bool gradientChanged = false;
    qint32 savedRating = 0;
    if (mediaItem) {
        savedRating = mediaItem->Rating;
        if (mediaItem->ID == 0)
            mediaItem->Include = true;
        if (!mediaItem->Include) {
            info.GradientColorTop = info.GradientColorBottom = LV_EXCLUDED_SELECTION;
            gradientChanged = true;
            // A dark style's light list text would vanish on the light yellow box.
            fontColor = LV_EXCLUDED_CAPTION_TEXT;
        }
    }
    const bool selected = listView.selectionModel() && listView.selectionModel()->isSelected(item);
    if (selected)
        PaintSelection(listView, canvas, item, info.GradientColorTop, info.GradientColorBottom);
    if (mediaItem && listView.HotItem() == item && !(options & LV_DRAW_NOT_PICTURE)) {
        if (mediaItem->Rating == 0 && showRatingStar && (!FolderView() || mediaItem->ID > 0))
            mediaItem->Rating = RATING_EMPTY_STAR;
        if (!selected) {
            TColor top = info.GradientColorTop, bottom = info.GradientColorBottom;
            for (int i = 0; i < 3; ++i) {
                top = MixColors(top, info.Color);
                bottom = MixColors(bottom, info.Color);
            }
            PaintSelection(listView, canvas, item, top, bottom);
        }
    }

    if (isIcon) {
        if (!(options & LV_DRAW_HALF_TRANSPARENT))
            canvas.drawImage(QRect(X, imageTop, w, h), graphic);
        else if (graphic.width() > ATTR_ICON_SIZE || graphic.height() > ATTR_ICON_SIZE) {
            canvas.save();
            canvas.setOpacity(127 / 255.0);
            canvas.drawImage(QRect(X, imageTop, w, h), graphic);
            canvas.restore();
        }
    } else {
        const qreal opacity = canvas.opacity();
        if (options & LV_DRAW_HALF_TRANSPARENT)
            canvas.setOpacity(127 / 255.0);
        const TComposedKey key{{graphic.cacheKey(), w, h},
                               caption,
                               FontId(listView.ListFont),
                               info.GradientColorTop,
                               info.GradientColorBottom,
                               info.SelectionColor,
                               fontColor};
        const TPreparedPicture prepared = PreparedPicture(graphic, w, h);
        DrawComposedPicture(canvas, X, imageTop, prepared.Paintable, CaptionPatch(listView, key, prepared));
        canvas.setOpacity(opacity);
    }

    if (mediaItem && ProcessedFilesCollection().Contains(mediaItem->FileName)) {
        const QImage& reloading = PaintableIcon(DB_IC_RELOADING, false);
        if (!reloading.isNull())
            canvas.drawImage(X + 2, rectBottom - 20, reloading);
    }
    if (showAttributes && mediaItem)
        DrawAttributesToDC(canvas, qMax(rect.left(), rect.x() + rect.width() - ATTR_ROW_WIDTH),
                           qMax(rect.top(), imageTop - ATTR_ICON_SIZE), *mediaItem, options);

    if (mediaItem)
        mediaItem->Rating = savedRating;
    if (gradientChanged) {
        info.GradientColorTop = savedTop;
        info.GradientColorBottom = savedBottom;
    }
}

void ApplyListViewTheme(TDBListView& listView) {
    listView.ListFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    TListViewPaintInfo& info = listView.PaintInfo;
    TStyleServices& style = StyleServices();
    if (style.Enabled()) {
        info.Color = style.GetStyleColor(TStyleColor::scListView);
        info.GradientColorTop = Theme().GetGradientFromColor();
        info.GradientColorBottom = Theme().GetGradientToColor();
        info.SelectedTextColor = Theme().GetGradientTextColor();
        info.InactiveSelectedTextColor = style.GetStyleFontColor(TStyleFont::sfListItemTextSelected);
        const TColor highlight = style.GetSystemColor(clHighlight);
        info.SelectionColor = info.BorderColor = info.InactiveBorderColor = highlight;
        info.BlendColorSelRect = info.BorderColorSelRect = highlight;
        info.InactiveSelectionColor = Theme().GetGradientToColor();
        info.FontColor = style.GetStyleFontColor(TStyleFont::sfListItemTextNormal);
        info.HotTrackColor = style.GetStyleFontColor(TStyleFont::sfListItemTextHot);
    } else {
        info.GradientColorBottom = clGradientActiveCaption;
        info.GradientColorTop = clGradientInactiveCaption;
        info.SelectedTextColor = info.HotTrackColor = info.FontColor = clWindowText;
    }
    info.GroupFontColor = info.FontColor;
    listView.ApplyOptions();
}

void SetListViewSelectionOptions(TDBListView& listView, bool multiSelect, Qt::MouseButton mouseButton) {
    TListViewSelectionOptions& selection = listView.Selection;
    selection.MouseButton = mouseButton;
    selection.AlphaBlend = true;
    selection.AlphaBlendSelRect = true;
    if (multiSelect) {
        selection.MultiSelect = true;
        selection.RectSelect = true;
        selection.DragSelect = true;
    }
    selection.FullItemPaint = true;
    selection.Gradient = true;
    ApplyListViewTheme(listView);
    selection.RoundRect = true;
    selection.FocusRect = false;
    selection.ItemBorders = false;
    selection.HotTrackCursor = Qt::ArrowCursor;
    selection.HotTrack =
        AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("UseHotSelect"), true);
    listView.ApplyOptions();
}

void SetListViewThumbnailSize(TDBListView& listView, int imageSize) {
    // The client width as the widget's own size gives it, so a list not shown yet is sized too.
    const int extent = listView.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool scrollBar = listView.verticalScrollBar()->isVisible();
    const int clientWidth = listView.contentsRect().width() - (scrollBar ? extent : 0);
    const int cw = scrollBar ? clientWidth - 1 : clientWidth - (extent + 1);
    const int border = listView.ItemBorder;
    const int columns = qMax(1, cw / qMax(1, imageSize + 4 * border));
    const int textHeight = QFontMetrics(listView.ListFont).height();
    listView.SetCellSize(QSize(qMax(1, cw / columns), 3 * border + imageSize + 2 * textHeight));
    listView.Selection.RoundRect = true;
    listView.Selection.RoundRectRadius = listView.ThumbnailViewStyle ? qMin(imageSize / 10, 10) : 5;
}

void ComputeItemRects(TDBListView& listView, const QModelIndex& item, int textHeight, TItemRects& rects,
                      bool noInset) {
    rects.Bounds = GetItemDisplayRect(listView, item);
    if (!noInset) {
        const int border = listView.ItemBorder;
        rects.Bounds.adjust(border, border, -border, -border);
    }
    rects.Image = rects.Bounds;
    rects.Image.setBottom(rects.Bounds.bottom() - 2 * textHeight);
    rects.Label =
        QRect(QPoint(rects.Bounds.left(), rects.Image.bottom() + 1 + 1), rects.Bounds.bottomRight());
    rects.Text = noInset ? rects.Label : rects.Label.adjusted(2, 2, -2, -2);
}

QModelIndex ItemAtPos(TDBListView& listView, const QPoint& point) {
    const QModelIndex index = listView.indexAt(point);
    return index.isValid() && GetItemDisplayRect(listView, index).contains(point) ? index : QModelIndex();
}

bool RatingHitTest(const QPoint& point, const QRect& imageRect, const QSize& pictureSize, int cellWidth) {
    int w = pictureSize.width(), h = pictureSize.height();
    ProportionalSize(imageRect.width(), imageRect.height(), w, h);
    const int bottom = imageRect.y() + imageRect.height();
    const int top = qMax(imageRect.top(), bottom - h - 20);
    return PtInRect(QRect(imageRect.left() + cellWidth - 35, top, 22, 18), point);
}

QModelIndex RatingAtPos(TDBListView& listView, const QPoint& point, const QSize& pictureSize) {
    const int textHeight = QFontMetrics(listView.ListFont).height();
    for (const QModelIndex& item : listView.VisibleItems()) {
        TItemRects rects;
        ComputeItemRects(listView, item, textHeight, rects, false);
        if (RatingHitTest(point, rects.Image, pictureSize, listView.CellSize().width()))
            return item;
    }
    return {};
}

void SelectItemOnMouseDown(TDBListView& listView, const QModelIndex& item, Qt::KeyboardModifiers shift,
                           const QPoint& point, bool& newlySelected, bool& wasSelected) {
    if (!item.isValid() || !GetItemDisplayRect(listView, item).contains(point))
        return;
    QItemSelectionModel* selection = listView.selectionModel();
    newlySelected = false;
    if (selection->isSelected(item))
        wasSelected = true;
    else {
        if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier)))
            selection->clearSelection();
        if (shift & Qt::ShiftModifier) {
            const QModelIndex focused =
                selection->currentIndex().isValid() ? selection->currentIndex() : item;
            const int first = qMin(focused.row(), item.row()), last = qMax(focused.row(), item.row());
            QItemSelection range(item.model()->index(first, item.column(), item.parent()),
                                 item.model()->index(last, item.column(), item.parent()));
            selection->select(range, QItemSelectionModel::Select);
        } else {
            selection->select(item, QItemSelectionModel::Select);
            newlySelected = true;
        }
    }
    selection->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
}

void UpdateSelectionOnMouseUp(TDBListView& listView, bool dragged, Qt::KeyboardModifiers shift,
                              const QModelIndex& item, bool wasSelected, bool newlySelected) {
    QItemSelectionModel* selection = listView.selectionModel();
    if (!item.isValid() || !selection->isSelected(item) || dragged)
        return;
    const Qt::KeyboardModifiers keys = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (keys == Qt::NoModifier && wasSelected) {
        selection->select(QItemSelection(item, item), QItemSelectionModel::ClearAndSelect);
        return;
    }
    if ((shift & Qt::ControlModifier) && !listView.Selection.CtrlToggle && !newlySelected)
        selection->select(item, QItemSelectionModel::Deselect);
}

QRect GetItemDisplayRect(TDBListView& listView, const QModelIndex& item) {
    return listView.visualRect(item);
}
