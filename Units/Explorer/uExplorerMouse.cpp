/*
 * Turns the mouse events of the explorer's list into selection, file drags, the context menu and
 * hover hints. An event filter on the list's viewport passes presses, moves and releases to the
 * handlers; a press records the state (item, point, files) that the later move and release work
 * from. A press on an item is withheld from the list, and its moves and release with it. A drag
 * begins once the pointer leaves the threshold around the press and blocks until the drop.
 * Hovering over a new cell arms a timer, which may select the item and ask for its hint.
 */
#include "uExplorerMouse.h"

#include "ExplorerUnit.h"
#include "UnitBitmapImageList.h"
#include "UnitHintCeator.h"
#include "uControlHelpers.h"
#include "uDBListView.h"
#include "uDragImages.h"
#include "uExplorerKeys.h"
#include "uListViewDrawing.h"
#include "uMediaAssociations.h"
#include "uSettings.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString KeyAllowPreview = QStringLiteral("AllowPreview");
const QString KeyUseHotSelect = QStringLiteral("UseHotSelect");

} // namespace

bool IsDraggableKind(int kind) {
    return kind == EXPLORER_ITEM_FOLDER || kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_FILE ||
           kind == EXPLORER_ITEM_DRIVE || kind == EXPLORER_ITEM_SHARE;
}

// The axes are tested apart and the limit itself does not count: with a threshold of 5, a move by
// (5, 5) is still a click and one by (6, 0) is a drag.
bool MovedBeyondDragThreshold(const QPoint& press, const QPoint& now) {
    return std::abs(now.x() - press.x()) > TExplorerMouse::DragThreshold ||
           std::abs(now.y() - press.y()) > TExplorerMouse::DragThreshold;
}

// The URLs keep the order of the files. The caller owns the result.
std::unique_ptr<QMimeData> DraggedFilesData(const QStringList& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file));
    data->setUrls(urls);
    return data;
}

TExplorerMouse::TExplorerMouse(TExplorerForm& form)
    : QObject(&form), FForm(form), FHintTimer(new QTimer(this)) {
    // The timer repeats until stopped, so HintTimerTimer must stop it itself unless it wants
    // another try.
    FHintTimer->setInterval(HintInterval);
    connect(FHintTimer, &QTimer::timeout, this, &TExplorerMouse::HintTimerTimer);
    RunDrag = [](QDrag& drag) { return drag.exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction); };
    RequestHint = [this](std::unique_ptr<TMediaItem> item, THintCheckFunction check, const QPoint& global) {
        HintManager().CreateHintWindow(&FForm, std::move(item), std::move(check), global);
    };
    // Asks for the keys held right now: the hint timer has no event of its own to take them from.
    Modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    CursorPos = [] { return QCursor::pos(); };
    PopupMenuActive = [] { return IsPopupMenuActive(); };
    TDBListView* list = FForm.Frame().ElvMain;
    // Three filters, as the events arrive at different objects: mouse events at the viewport, loss
    // of focus at the list, deactivation at the window. The last two are watched and passed on.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
    FForm.installEventFilter(this);
}

bool TExplorerMouse::eventFilter(QObject* watched, QEvent* event) {
    TDBListView* list = FForm.Frame().ElvMain;
    if (watched == &FForm) {
        if (event->type() == QEvent::WindowDeactivate)
            FormDeactivate();
        return false;
    }
    if (watched == list) {
        if (event->type() == QEvent::FocusOut)
            ListView1Exit();
        return false;
    }
    if (watched != list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        ListView1MouseDown(mouse->button(), mouse->modifiers(), mouse->position().toPoint(),
                           mouse->globalPosition().toPoint());
        // Returning true keeps the press from the list. A press on empty space goes through, so
        // the list can start its rubber band there.
        return FPressTaken;
    }
    case QEvent::MouseButtonDblClick: {
        // The list never saw the press on the item, so it would take this second press for a first one
        // and never tell the double-click: the item is opened from here.
        auto* mouse = static_cast<QMouseEvent*>(event);
        ListView1MouseDown(mouse->button(), mouse->modifiers(), mouse->position().toPoint(),
                           mouse->globalPosition().toPoint());
        if (FPressTaken && mouse->button() == Qt::LeftButton) {
            // Dropped before the item is opened, so that moving the mouse with the button still
            // down does not start a drag.
            FDragCandidate = false;
            const QPersistentModelIndex item = FPressItem;
            emit list->doubleClicked(item);
        }
        return FPressTaken;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (ListView1MouseMove(mouse->buttons(), mouse->position().toPoint(),
                               mouse->globalPosition().toPoint()))
            return true;
        // A press on an item does not become a rubber band.
        return FPressTaken && mouse->buttons() != Qt::NoButton;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Read before the handler, whose signals may lead to ClearDragState and reset the flag.
        // The release must go the way its press went, or the list would see half a click.
        const bool taken = FPressTaken;
        ListView1MouseUp(mouse->button(), mouse->modifiers(), mouse->position().toPoint(),
                         mouse->globalPosition().toPoint());
        FPressTaken = false;
        return taken;
    }
    default:
        return false;
    }
}

void TExplorerMouse::ListView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                        const QPoint& point, const QPoint& global) {
    TDBListView& list = *FForm.Frame().ElvMain;
    FLastPress = ExplorerTickCount();
    FPopupAtPress = PopupMenuActive();
    // Must come before the flag is reset and DraggedItems is refilled below: a drag whose press
    // found a menu open left the selection cleared and its items still in DraggedItems.
    if (FPopupAtPress && FDragImageShown)
        emit ReselectDraggedItemsRequested();
    FDragImageShown = false;
    PressHandled = false;
    FRightPressed = button == Qt::RightButton;

    const QModelIndex item = ItemAtPos(list, point);
    if (!item.isValid() && !shift.testFlag(Qt::ControlModifier))
        list.selectionModel()->clearSelection();
    // Both start false so that the release, which reads them, does not see the values of an
    // earlier press.
    FWasSelected = false;
    FNewlySelected = false;
    SelectItemOnMouseDown(list, item, shift, point, FNewlySelected, FWasSelected);
    FPressItem = item;
    FPressTaken = item.isValid() && (button == Qt::LeftButton || button == Qt::RightButton);

    // A press to be skipped still selects and is still withheld from the list, but it prepares no
    // drag.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && item.isValid() && !SkipNextPress) {
        FDragCandidate = true;
        DraggedItems.clear();
        DraggedFiles.clear();
        FPressGlobal = global;
        FPressPoint = point;
        TExplorerItemModel& model = FForm.ItemList().Model();
        // Runs after the selection was updated, so the item just pressed can be among the files.
        // The order is that of the rows, not of the clicks: with rows 5 and 2 selected, row 2
        // comes first. Both lists are filled together and stay in step.
        for (int row = 0; row < model.Count(); ++row) {
            if (!list.selectionModel()->isSelected(model.index(row)))
                continue;
            const TExplorerFileInfo* info = model.InfoAt(row);
            if (!IsDraggableKind(info->FileType))
                continue;
            DraggedItems.append(info->ItemGUID);
            DraggedFiles.append(info->FileName);
        }
        if (DraggedFiles.isEmpty())
            FDragCandidate = false;
    }
    // Holds for a single press, wherever it landed.
    SkipNextPress = false;
}

void TExplorerMouse::ListView1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                      const QPoint& point, const QPoint& global) {
    TDBListView& list = *FForm.Frame().ElvMain;
    // Taken and cleared first, so that a move arriving while the signals below run cannot start a
    // drag.
    const bool candidate = FDragCandidate;
    FDragCandidate = false;
    // A right click inside the selection opens the menu for all of it: only the left button narrows
    // the selection to the clicked item.
    if (button != Qt::RightButton)
        UpdateSelectionOnMouseUp(list, FDragImageShown, shift, FPressItem, FWasSelected, FNewlySelected);

    // The press must have been seen here too: if the list lost focus in between, ListView1Exit has
    // reset the flag and no menu opens.
    if (FRightPressed && button == Qt::RightButton) {
        emit ContextMenuRequested(point);
        FLastPress = ExplorerTickCount();
        FMenuOpenedByMouse = true;
    }
    // With PressHandled set the dragged lists are kept. The selection is asked back if the pointer
    // stayed within the threshold or a drag took place; otherwise the lists are emptied below.
    if (candidate && PressHandled) {
        if (!MovedBeyondDragThreshold(FPressGlobal, global) || FDragImageShown)
            emit ReselectDraggedItemsRequested();
        return;
    }
    if (candidate) {
        DraggedItems.clear();
        DraggedFiles.clear();
    }
}

// Returns true when a drag was run, which tells the event filter to withhold the move.
bool TExplorerMouse::ListView1MouseMove(Qt::MouseButtons buttons, const QPoint& point, const QPoint& global) {
    if (PopupMenuActive())
        return false;
    FMenuOpenedByMouse = false;
    TDBListView& list = *FForm.Frame().ElvMain;

    // A button must still be down, because StartDrag leaves the candidate flag set when it ends.
    if (FDragCandidate && !DropInProgress && MovedBeyondDragThreshold(FPressGlobal, global) &&
        (buttons & (Qt::LeftButton | Qt::RightButton))) {
        // The item under the press point is dragged, not the one the pointer has reached by now.
        const QModelIndex item = ItemAtPos(list, FPressPoint);
        if (!item.isValid())
            return false;
        StartDrag(item, FPressPoint);
        return true;
    }

    if (HintManager().HintAtPoint(global))
        return false;
    const QModelIndex cell = list.indexAt(point);
    // Moves within one cell neither close its hint nor restart the wait.
    if (cell.isValid() && cell == FHoverItem)
        return false;
    StopHints();
    if (!cell.isValid())
        return false;
    FHoverItem = cell;
    if (FForm.isActiveWindow() && AppSettings().ReadBool(OptionsSection, KeyAllowPreview, true)) {
        FHintTimer->start();
        // Set just when the timer starts, while FHoverItem follows the pointer regardless. The
        // timer acts if both name the cell under the pointer.
        FArmedItem = cell;
    }
    return false;
}

void TExplorerMouse::StartDrag(const QModelIndex& item, const QPoint& pressPoint) {
    TDBListView& list = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = list.selectionModel();
    // Gives the list a current item if it has none; NoUpdate leaves the selection alone.
    if (!selection->currentIndex().isValid())
        selection->setCurrentIndex(item, QItemSelectionModel::NoUpdate);

    QImage dragImage;
    int hotX = 0;
    int hotY = 0;
    // The picture is made while the selection still stands; it is cleared afterwards.
    CreateListViewDragImage(list, dragImage, FForm.ItemList().Model().Images(),
                            FForm.ItemList().Model().Item(item.row()).Caption, pressPoint, hotX, hotY);
    // The picture rides below and right of the pointer, not under it: the folder tile or tree row
    // the pointer is over stays in sight.
    constexpr QPoint PictureBesidePointer(-16, -20);

    selection->clearSelection();
    // A copy, since a loss of focus empties DraggedFiles.
    const QStringList files = DraggedFiles;
    list.viewport()->update();

    DraggingFromSelf = true;
    StopHints();
    FDragImageShown = true;

    // The drag runs its own event loop, in which the window and this object may be destroyed; the
    // guard is checked before members are used again.
    QPointer<TExplorerMouse> self(this);
    auto* drag = new QDrag(&FForm);
    drag->setMimeData(DraggedFilesData(files).release());
    if (!dragImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(dragImage));
        // A negative hot spot puts the picture away from the pointer: with the pointer at (100,
        // 100) its top left corner is at (116, 120).
        drag->setHotSpot(PictureBesidePointer);
    }
    RunDrag(*drag);
    drag->deleteLater();
    if (!self)
        return;
    DraggingFromSelf = false;
    emit DragFinished();
    // Set again so that a release arriving after the drag is handled as the end of this press.
    FDragCandidate = true;
    // If a menu was open at the press, DraggedItems is kept and the next press may ask for the
    // selection.
    if (!FPopupAtPress) {
        emit ReselectDraggedItemsRequested();
        DraggedItems.clear();
    }
}

void TExplorerMouse::StopHints() {
    QToolTip::hideText();
    HintManager().CloseHints();
    FHintTimer->stop();
}

void TExplorerMouse::ListView1Exit() {
    FDragCandidate = false;
    FRightPressed = false;
    SkipNextPress = false;
    DraggedFiles.clear();
}

// Unlike ListView1Exit this keeps DraggedFiles and an open hint; it ends just the pending drag and
// the wait.
void TExplorerMouse::FormDeactivate() {
    FDragCandidate = false;
    FHintTimer->stop();
}

void TExplorerMouse::ClearDragState() {
    FDragCandidate = false;
    // The rest of this press, its moves and release, then goes to the list again.
    FPressTaken = false;
    DraggedItems.clear();
    DraggedFiles.clear();
}

QModelIndex TExplorerMouse::CellAt(const QPoint& global) const {
    TDBListView* list = FForm.Frame().ElvMain;
    return list->indexAt(list->viewport()->mapFromGlobal(global));
}

// Asked again when a hint is about to be shown, as time has passed since the request. The file
// name is compared too, because the same cell can come to hold another file.
bool TExplorerMouse::HintStillWanted(const TMediaItem& item) {
    TDBListView* list = FForm.Frame().ElvMain;
    if (!FForm.isActiveWindow() || !list->hasFocus())
        return false;
    const QModelIndex cell = CellAt(CursorPos());
    if (!cell.isValid() || cell != FHoverItem)
        return false;
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(cell.row());
    return info && info->FileName == item.FileName;
}

void TExplorerMouse::HintTimerTimer() {
    const TExplorerFrame& frame = FForm.Frame();
    // Leaves the timer running, so the hint is tried again after the next interval, when the menu
    // may be closed.
    if (PopupMenuActive() ||
        (frame.PnRight->isVisible() && frame.PcRightPreview->currentWidget() == frame.TsMediaPreview))
        return;
    TDBListView& list = *frame.ElvMain;
    const QPoint global = CursorPos();
    const QModelIndex cell = CellAt(global);
    if (FForm.isActiveWindow() && list.hasFocus() && cell.isValid() && cell == FHoverItem &&
        cell == FArmedItem) {
        const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(cell.row());
        if (!info)
            return;
        QItemSelectionModel* selection = list.selectionModel();
        const Qt::KeyboardModifiers keys = Modifiers();
        // An item already selected is left alone, so resting on one of three selected files keeps
        // all three, while resting on a fourth selects that one alone. Ctrl or Shift held means a
        // selection is being built and prevents this.
        if (!keys.testFlag(Qt::ControlModifier) && !keys.testFlag(Qt::ShiftModifier) &&
            AppSettings().ReadBool(OptionsSection, KeyUseHotSelect, true) && !selection->isSelected(cell))
            selection->select(cell, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        if (IsGraphicFile(info->FileName)) {
            FHintTimer->stop();
            QPointer<TExplorerMouse> self(this);
            // The hint gets its own copy of the item, and the check answers no once this object is
            // gone.
            RequestHint(
                info->Copy(), [self](const TMediaItem& item) { return self && self->HintStillWanted(item); },
                global);
            return;
        }
    }
    // The pointer has moved on or the file has no picture to show; entering another cell starts
    // the wait anew.
    FHintTimer->stop();
}
