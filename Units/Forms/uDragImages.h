#pragma once
// The pictures the cursor carries when thumbnails are dragged: a stack of the dragged pictures on a
// rounded, half-transparent plate in the list's selection colours, a count badge for more than one
// item and a caption under the stack. Each is a 32-bit image (Format_ARGB32) for a QDrag, with its hot
// spot where one is computed. GUI thread (fonts).

#include "uBitmapUtils.h"
#include "uColor.h"

#include <QImage>
#include <QModelIndex>
#include <QPoint>
#include <QString>

class TBitmapImageList;
class TDBListView;

constexpr int DRAG_MAX_PICTURES = 6;       // besides the focused one
constexpr int DRAG_MAX_STACK_PICTURES = 5; // of the stacked picture for the desktop's drag helper
constexpr int DRAG_PLATE_MIN = 50;
constexpr int DRAG_PICTURE_STEP = 7;
constexpr int DRAG_PLATE_RADIUS = 8;
constexpr uint8_t DRAG_PLATE_OPACITY = 220;

// Builds the drag picture into dragImage; with a list view the pictures are those of its selection and
// the hot spot is computed from where the press was (point, viewport coordinates).
void BuildDragImage(TDBListView* listView, QImage& dragImage, TBitmapImageList& pictures, TColor gradientBottomColor,
                    TColor gradientTopColor, TColor selectionColor, TFont font, const QString& caption,
                    const QPoint& point, int& hotX, int& hotY);
// With the list view's font and selection colours.
void CreateListViewDragImage(TDBListView& listView, QImage& dragImage, TBitmapImageList& pictures,
                             const QString& caption, const QPoint& point, int& hotX, int& hotY);
// Without a list view; no hot spot.
void CreateDragImageFromList(TDBListView* listView, QImage& dragImage, TBitmapImageList& pictures,
                             TColor gradientBottomColor, TColor gradientTopColor, TColor selectionColor,
                             const TFont& font, const QString& caption);
// Of one picture, captioned with the file's name.
void CreateDragImage(const QImage& graphic, QImage& dragImage, TFont font, const QString& fileName);
// The stacked picture, width x height, for the desktop's drag helper.
void CreateMultiselectDragImage(TDBListView* listView, QImage& bitmap, TBitmapImageList& pictures,
                                const TFont& font, int width, int height);
// The count badge at the top left.
void DrawSelectionCount(QImage& bitmap, int count, const TFont& font, int radius);
// The last item of the selection, in list order; invalid when none is selected.
QModelIndex GetLastSelectedItem(TDBListView& listView);
