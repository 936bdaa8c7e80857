#pragma once
// What the explorer's list does with the mouse: the selection rules of a press and a release, the drag
// of the selected files out of the window (a QDrag of their URIs, run modally), and the hover preview
// that opens when the cursor rests on an image for HintInterval ms. It holds the drag state that the
// window's drop handling reads. GUI thread only.

#include "UnitImHint.h"
#include "uGUIDUtils.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QDrag;
class QMimeData;
class QMouseEvent;
class QTimer;
class TExplorerForm;
class TMediaItem;

// The kinds whose files a drag carries: folders, images, files, drives and shares.
bool IsDraggableKind(int kind);
// More than 3 px away from the press, horizontally or vertically.
bool MovedBeyondDragThreshold(const QPoint& press, const QPoint& now);
// The drag's data: the files as a URI list (a drive is its mount point, a folder like any file).
std::unique_ptr<QMimeData> DraggedFilesData(const QStringList& files);

class TExplorerMouse : public QObject {
    Q_OBJECT
public:
    static constexpr int HintInterval = 1000; // ms
    static constexpr int DragThreshold = 3;   // px

    explicit TExplorerMouse(TExplorerForm& form);

    // Viewport coordinates; the global position is where the cursor is (the drag threshold uses it).
    void ListView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& point,
                            const QPoint& global);
    void ListView1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& point,
                          const QPoint& global);
    // True when a drag ran (the move is then taken).
    bool ListView1MouseMove(Qt::MouseButtons buttons, const QPoint& point, const QPoint& global);
    void ListView1Exit();
    void FormDeactivate();
    void HintTimerTimer();
    // A press into an updating list.
    void ClearDragState();

    // The drag state the drop handling reads and sets.
    QList<TGUID> DraggedItems; // the items selected at the press
    QStringList DraggedFiles;  // their files
    bool DraggingFromSelf = false;
    bool PressHandled = false;   // the drop handling took the press; a release restores the selection
    bool DropInProgress = false; // a drop into this window is under way: no drag starts
    bool SkipNextPress = false;
    bool RightPressed() const { return FRightPressed; }
    bool DragCandidate() const { return FDragCandidate; }
    bool DragImageShown() const { return FDragImageShown; }
    bool MenuOpenedByMouse() const { return FMenuOpenedByMouse; }
    // Asking clears it: the Info picture's menu skips the right click that the list's menu just took.
    bool TakeMenuOpenedByMouse() { return std::exchange(FMenuOpenedByMouse, false); }
    qint64 LastPress() const { return FLastPress; }
    QTimer* HintTimer() const { return FHintTimer; }
    QPersistentModelIndex HoverItem() const { return FHoverItem; }

    // Seams, each with the real behaviour by default: the modal drag loop, the hover preview request,
    // the keyboard state and the cursor position.
    std::function<Qt::DropAction(QDrag& drag)> RunDrag;
    std::function<void(std::unique_ptr<TMediaItem> item, THintCheckFunction check, const QPoint& global)>
        RequestHint;
    std::function<Qt::KeyboardModifiers()> Modifiers;
    std::function<QPoint()> CursorPos;
    // Whether a pop-up menu is open (IsPopupMenuActive unless a test says otherwise).
    std::function<bool()> PopupMenuActive;

signals:
    // The selection saved at the press is to be restored (the drop handling's ReselectDraggedItems).
    void ReselectDraggedItemsRequested();
    // The item context menu at the point (viewport coordinates).
    void ContextMenuRequested(const QPoint& point);
    // The drop target's file list is to be emptied after a drag of our own.
    void DragFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartDrag(const QModelIndex& item, const QPoint& pressPoint);
    void StopHints();
    bool HintStillWanted(const TMediaItem& item);
    QModelIndex CellAt(const QPoint& global) const;

    TExplorerForm& FForm;
    QTimer* FHintTimer;
    bool FDragCandidate = false;
    bool FDragImageShown = false;
    bool FPopupAtPress = false;
    bool FRightPressed = false;
    bool FMenuOpenedByMouse = false;
    bool FPressTaken = false; // the list's own handling of this press is skipped
    bool FWasSelected = false;
    bool FNewlySelected = false;
    QPoint FPressGlobal;
    QPoint FPressPoint;
    QPersistentModelIndex FPressItem;
    QPersistentModelIndex FHoverItem;
    QPersistentModelIndex FArmedItem;
    qint64 FLastPress = 0;
};
