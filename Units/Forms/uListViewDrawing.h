#pragma once
// How the program's thumbnail lists look and behave: one thumbnail item painted (picture, shadow,
// caption box, hover and selection colours, the mark of a file in work), the attribute icons laid
// over a thumbnail, the lists' themed colours and selection options, the cell size for a thumbnail
// size, hit tests and the mouse selection rules. GUI thread only.

#include "uColor.h"
#include "uDBListView.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

class TBitmapImageList;
class TLVDataObject;
class TMediaItem;

// Option bits of the drawing calls.
constexpr int LV_DRAW_SHOW_EXIF = 1;        // show the EXIF mark
constexpr int LV_DRAW_NOT_PICTURE = 2;      // no "new" mark, no hover star
constexpr int LV_DRAW_HALF_TRANSPARENT = 4; // the picture at half opacity (items in the cut list)

// Rating codes the drawing understands besides 1..5: 1..5 shown grey, and the empty-rating star.
constexpr int RATING_GRAY_1 = -10, RATING_GRAY_5 = -50, RATING_EMPTY_STAR = -1;
// Access codes: private, and private shown grey.
constexpr int ACCESS_PRIVATE_MARK = 1, ACCESS_PRIVATE_GRAY = -10;
// Rotation: the low bits hold the turn; this bit marks one taken from the file's own orientation.
constexpr int ROTATION_CODE_MASK = 7, ROTATION_FROM_FILE = 8;

// Where each attribute icon goes along the row, from its left edge.
constexpr int ATTR_X_NEW = 0, ATTR_X_EXIF_IN_COLLECTION = 0, ATTR_X_EXIF = 20, ATTR_X_KEY = 20,
              ATTR_X_PRIVATE = 40, ATTR_X_ROTATE = 60, ATTR_X_RATING = 80, ATTR_X_MISSING = 0;
constexpr int ATTR_ICON_SIZE = 16;
constexpr int ATTR_ROW_WIDTH = 100; // the row stands this far left of a right edge

constexpr TColor LV_EXCLUDED_SELECTION = 0x00A0FFFF; // light yellow: an item left out of the collection
constexpr TColor LV_EXCLUDED_CAPTION_TEXT = 0x00000000; // black: the name written on that yellow
constexpr TColor LV_DATA_OBJECT_COLOR = 0x0000FFFF;  // yellow

// One attribute icon: the program icon's index, its x from the row's left edge, drawn grey or not.
struct TAttributeIcon {
    int Icon = 0;
    int X = 0;
    bool Gray = false;
    bool operator==(const TAttributeIcon&) const = default;
};

// The icons DrawAttributes draws for the item, in drawing order. Tests the file's existence when the
// item has not been tested (and, in folder view, again when it was missing), storing the result.
QList<TAttributeIcon> AttributeIcons(TMediaItem& item, int options);
// Draws them with the row's left edge at x, top at y.
void DrawAttributes(QPainter& painter, int x, int y, TMediaItem& item, int options);
// Onto a picture (forced to 32 bits when it has another layout) at x = width - 100, y = 0, options 0.
void DrawAttributesAtRight(QImage& bitmap, int width, TMediaItem& item);
void DrawAttributesToDC(QPainter& painter, int x, int y, TMediaItem& item, int options);

// clHighlight for an object with its flag set, else yellow.
TColor GetItemSelectionColor(const TLVDataObject* data);
// True when a corner (top-left or bottom-right) of one lies in the other.
bool RectsOverlap(const QRect& a, const QRect& b);
// The text colour of an item's texts, set as the painter's pen and returned.
TColor SetItemFontColor(QPainter& painter, bool selected, bool enabled);

// Paints one thumbnail item whose picture area is `rect`; imageTop receives the picture's top.
void DrawListViewItemThumbnail(TDBListView& listView, QPainter& canvas, const QModelIndex& item, const QRect& rect,
                               TBitmapImageList& imageList, int& imageTop, bool showAttributes,
                               TMediaItem* mediaItem, bool showRatingStar, const QString& caption, int options);

void ApplyListViewTheme(TDBListView& listView);
void SetListViewSelectionOptions(TDBListView& listView, bool multiSelect, Qt::MouseButton mouseButton);
void SetListViewThumbnailSize(TDBListView& listView, int imageSize);

struct TItemRects {
    QRect Bounds, Image, Label, Text;
};
// The item's rectangles in viewport coordinates.
void ComputeItemRects(TDBListView& listView, const QModelIndex& item, int textHeight, TItemRects& rects,
                      bool noInset);
// The item whose cell holds the point (viewport coordinates), invalid when none.
QModelIndex ItemAtPos(TDBListView& listView, const QPoint& point);
// Whether the point lies on the rating spot of a thumbnail whose picture area is `imageRect`, for a
// picture of `pictureSize` in a cell `cellWidth` wide.
bool RatingHitTest(const QPoint& point, const QRect& imageRect, const QSize& pictureSize, int cellWidth);
// The visible item whose rating spot holds the point, invalid when none.
QModelIndex RatingAtPos(TDBListView& listView, const QPoint& point, const QSize& pictureSize);
void SelectItemOnMouseDown(TDBListView& listView, const QModelIndex& item, Qt::KeyboardModifiers shift,
                           const QPoint& point, bool& newlySelected, bool& wasSelected);
void UpdateSelectionOnMouseUp(TDBListView& listView, bool dragged, Qt::KeyboardModifiers shift,
                              const QModelIndex& item, bool wasSelected, bool newlySelected);
QRect GetItemDisplayRect(TDBListView& listView, const QModelIndex& item);

