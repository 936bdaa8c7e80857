/*
 * Turns key presses, wheel turns and mouse presses from the whole application into explorer
 * commands. eventFilter drops other kinds first, closes the pop-ups, then asks for an active
 * explorer window. Keys go past the preview to WindowKey and last to ListKey, while the wheel and
 * presses on the list's viewport end in ListMouse. A true result keeps the event from its widget;
 * false lets the widget handle it as well. Touch stamps the shared FLastActivity. IsEditingCaption
 * and ClearDragState may stay unset.
 */
#include "uExplorerKeys.h"

#include "ExplorerUnit.h"
#include "UnitBigImagesSize.h"
#include "UnitHintCeator.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uDBListView.h"
#include "uExplorerNavigationCommands.h"
#include "uPathProvideTreeView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Null on either side counts as outside, so callers may pass a folder tree that does not exist
// yet.
bool IsOrInside(const QWidget* widget, const QWidget* container) {
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

// A hidden widget is never under the cursor, whatever its geometry says. Widgets lying on top are
// not considered.
bool CursorOver(const QWidget* widget, const QPoint& global) {
    return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
}

bool Ctrl(const QKeyEvent& event) {
    return event.modifiers().testFlag(Qt::ControlModifier);
}

bool Shift(const QKeyEvent& event) {
    return event.modifiers().testFlag(Qt::ShiftModifier);
}

bool Keypad(const QKeyEvent& event) {
    return event.modifiers().testFlag(Qt::KeypadModifier);
}

// 0 to 5 of the main keyboard or the keypad; -1 for any other key.
int RatingOfKey(int key) {
    return key >= Qt::Key_0 && key <= Qt::Key_5 ? key - Qt::Key_0 : -1;
}

} // namespace

// The clock starts at the first call, so values count from then and not from the start of the
// system. They compare only with other values of this function.
qint64 ExplorerTickCount() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The form is the QObject parent, so this object does not outlive the window it refers to.
TExplorerKeys::TExplorerKeys(TExplorerForm& form, TExplorerNavigationCommands& navigation)
    : QObject(&form), FForm(form), FNavigation(navigation) {
    qApp->installEventFilter(this);
}

TExplorerKeys::~TExplorerKeys() {
    qApp->removeEventFilter(this);
}

void TExplorerKeys::ReloadGroups() {
    // With this object as the context, a call still waiting in the queue is dropped when the
    // object is destroyed.
    QMetaObject::invokeMethod(
        this, [this] { Emit(TExplorerCommand::InitEditGroups); }, Qt::QueuedConnection);
}

void TExplorerKeys::ReloadSearchGroups() {
    QMetaObject::invokeMethod(
        this, [this] { Emit(TExplorerCommand::ExtendedSearchInitGroups); }, Qt::QueuedConnection);
}

void TExplorerKeys::ReloadSearchPersons() {
    QMetaObject::invokeMethod(
        this, [this] { Emit(TExplorerCommand::ExtendedSearchInitPersons); }, Qt::QueuedConnection);
}

void TExplorerKeys::Touch() {
    FLastActivity = ExplorerTickCount();
}

// An unset IsEditingCaption counts as not editing. Space sends nothing while a caption is edited
// or the preview is hidden; the key itself is not consumed here.
void TExplorerKeys::ListView1KeyPress(QKeyEvent& event) {
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        Emit(TExplorerCommand::OpenSelection);
    } else if (event.key() == Qt::Key_Space && !(IsEditingCaption && IsEditingCaption()) && PreviewShown()) {
        Emit(TExplorerCommand::PreviewNextBySpace);
    }
}

void TExplorerKeys::HidePopups(QWidget* target, const QPoint& global) {
    // A press the pop-up's children leave travels on to their parents: the place of the press decides.
    const auto hideUnlessOn = [target, &global](QWidget* popup) {
        // Either test is enough to keep a pop-up open: the pressed widget belongs to it, or the
        // press lies within its rectangle.
        if (popup->isVisible() && !IsOrInside(target, popup) && !CursorOver(popup, global))
            popup->hide();
    };
    const TExplorerFrame& frame = FForm.Frame();
    hideUnlessOn(frame.PnSelectDatePopup);
    hideUnlessOn(frame.RtPopupRating);
}

// Both are needed: the media tab can stay the current one while the whole right panel is hidden.
bool TExplorerKeys::PreviewShown() const {
    const TExplorerFrame& frame = FForm.Frame();
    return frame.PnRight->isVisible() && frame.PcRightPreview->currentWidget() == frame.TsMediaPreview;
}

// True means the wheel was used up. One event makes one step however large its delta is: -120 and
// -30 both send a single PreviewNext.
bool TExplorerKeys::PreviewWheel(QWheelEvent& event) {
    const QPoint global = event.globalPosition().toPoint();
    // The strip scrolls by itself under the cursor; only a strip that cannot scroll lets the wheel
    // step through the items.
    if (FPersonsStrip && CursorOver(FPersonsStrip, global) && FPersonsStrip->verticalScrollBar()->isVisible())
        return false;
    if (!CursorOver(FForm.Frame().TsMediaPreview, global))
        return false;
    const int delta = event.angleDelta().y();
    if (delta < 0)
        Emit(TExplorerCommand::PreviewNext);
    else if (delta > 0)
        Emit(TExplorerCommand::PreviewPrevious);
    // A delta of 0, as from a purely sideways wheel, sends no command but is still taken.
    return true;
}

bool TExplorerKeys::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here, some to objects still being made by the web engine
    // (a library without type information): look at nothing but the three kinds acted on.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::Wheel)
        return false;
    // Qt hands the same input to the native window object before the widget. That object is no
    // QWidget, so it drops out here and the input is not handled twice.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target)
        return false;
    // Stands before the window test below, so a press in another window of the application also
    // closes the pop-ups.
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        HidePopups(target, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // Dialogs are windows of their own, so their keys and wheel stop here and trigger no explorer
    // command.
    if (target->window() != &FForm || !FForm.isActiveWindow())
        return false;

    const TExplorerFrame& frame = FForm.Frame();
    TDBListView* list = frame.ElvMain;
    if (type == QEvent::KeyPress) {
        auto& key = *static_cast<QKeyEvent*>(event);
        // A key travels up to the parents when nobody takes it: act at its first stop only.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus != target)
            return false;
        // Neither command consumes the key: Escape cancels the face selection and then still
        // reaches WindowKey, which may clear the tree's filter.
        if (PreviewShown()) {
            if (Ctrl(key) && RatingOfKey(key.key()) >= 0)
                Emit(TExplorerCommand::PreviewRating, RatingOfKey(key.key()));
            if (key.key() == Qt::Key_Escape)
                Emit(TExplorerCommand::CancelFaceSelection);
        }
        // The window's shortcuts come first; a key taken there never reaches ListKey.
        if (WindowKey(target, key))
            return true;
        if (target == list)
            return ListKey(key);
        return false;
    }
    if (type == QEvent::Wheel) {
        auto& wheel = *static_cast<QWheelEvent*>(event);
        // Over the preview the wheel ends here, so the focus stays where it was.
        if (PreviewShown() && PreviewWheel(wheel))
            return true;
        const QPoint global = wheel.globalPosition().toPoint();
        // The wheel reaches what lies under the cursor by itself; the focus follows it there.
        TPathProvideTreeView* tree = FForm.FolderTree();
        if (tree && frame.PcTasks->currentIndex() == 0 && CursorOver(tree, global)) {
            // Setting the focus only when it is elsewhere avoids a needless focus change at every
            // wheel step.
            if (!tree->hasFocus())
                tree->setFocus();
        } else if (QApplication::focusWidget() != list && CursorOver(list, global)) {
            list->setFocus();
        }
    }
    // Keys arrive at the list itself, but presses and wheel arrive at its viewport, hence the
    // different target here.
    if (target == list->viewport())
        return ListMouse(*event);
    return false;
}

// Works in two passes. The first switch holds the keys that may return before the activity time is
// stamped, which are F1 and Ctrl+F; the others go on through Touch to the second. A false result
// hands the key on to the list or the focused widget.
bool TExplorerKeys::WindowKey(QWidget* target, QKeyEvent& key) {
    const TExplorerFrame& frame = FForm.Frame();
    TDBListView* list = frame.ElvMain;
    const bool ctrl = Ctrl(key);
    switch (key.key()) {
    case Qt::Key_Backspace:
        // Without the focus test, deleting a character in a text field would also leave the
        // folder.
        if (list->hasFocus() && FNavigation.UpEnabled())
            FNavigation.GoUpClick();
        break;
    case Qt::Key_F1:
        Emit(TExplorerCommand::Help);
        return true;
    case Qt::Key_F3:
        frame.WedSearch->setFocus();
        break;
    case Qt::Key_Escape:
        // The tree's filter is cleared only with the keyboard in the tree, its tab in front and
        // the filter panel hidden.
        if (TPathProvideTreeView* tree = FForm.FolderTree();
            tree && frame.PcTasks->currentIndex() == 0 && tree->hasFocus() && frame.PnFilter->isHidden())
            tree->SetFilter(QString(), false);
        break;
    case Qt::Key_F:
        if (ctrl) {
            Emit(TExplorerCommand::ToggleFilter);
            return true;
        }
        break;
    default:
        break;
    }

    Touch();
    switch (key.key()) {
    case Qt::Key_Left:
        if (ctrl && FNavigation.BackEnabled())
            FNavigation.GoBackClick();
        break;
    case Qt::Key_Right:
        if (ctrl && FNavigation.ForwardEnabled())
            FNavigation.GoForwardClick();
        break;
    case Qt::Key_Up:
        if (ctrl && FNavigation.UpEnabled())
            FNavigation.GoUpClick();
        break;
    case Qt::Key_S:
        if (ctrl) {
            if (frame.PePath->CanBreakLoading())
                Emit(TExplorerCommand::StopLoading);
            Emit(TExplorerCommand::Share);
        }
        break;
    case Qt::Key_F5:
        // The tree reloads itself on F5.
        if (IsOrInside(target, FForm.FolderTree()))
            break;
        FForm.SetNewPathW(FForm.CurrentPath(), true);
        return true;
    case Qt::Key_Q:
        if (ctrl)
            Emit(TExplorerCommand::Shelve);
        break;
    case Qt::Key_P:
        if (ctrl)
            Emit(TExplorerCommand::Print);
        break;
    case Qt::Key_R:
        if (ctrl)
            Emit(TExplorerCommand::Resize);
        break;
    case Qt::Key_M:
        if (ctrl)
            Emit(TExplorerCommand::ShowOnMap);
        break;
    case Qt::Key_E:
        // Encrypt and Decrypt ask for Shift as well; Ctrl+E or Ctrl+D alone sends nothing.
        if (ctrl && Shift(key))
            Emit(TExplorerCommand::Encrypt);
        break;
    case Qt::Key_D:
        if (ctrl && Shift(key))
            Emit(TExplorerCommand::Decrypt);
        break;
    default:
        break;
    }
    return false;
}

// Called after WindowKey has let the key pass, and only when the list itself is the target. Keys
// answered with false still get the view's own handling, such as moving the current item.
bool TExplorerKeys::ListKey(QKeyEvent& key) {
    TDBListView* list = FForm.Frame().ElvMain;
    QItemSelectionModel* selection = list->selectionModel();
    const bool ctrl = Ctrl(key);
    Touch();
    switch (key.key()) {
    case Qt::Key_Menu:
        // Ctrl+Menu opens the menu at the top left only with nothing selected; with a selection it
        // sends nothing.
        if (!ctrl)
            Emit(TExplorerCommand::ContextMenuForKeyboard);
        else if (!selection->hasSelection())
            Emit(TExplorerCommand::ContextMenuAtTopLeft);
        break;
    case Qt::Key_Minus:
        // The keypad flag keeps the plus and minus of the main keyboard from changing the
        // thumbnail size.
        if (Keypad(key))
            Emit(TExplorerCommand::ThumbnailsSmaller);
        break;
    case Qt::Key_Plus:
        if (Keypad(key))
            Emit(TExplorerCommand::ThumbnailsLarger);
        break;
    case Qt::Key_F2: {
        const TExplorerListItem* item = nullptr;
        QModelIndex current = selection->currentIndex();
        // Ctrl+A in a list that got the keyboard before its items came selects without a current item.
        if (!current.isValid() && selection->hasSelection())
            current = selection->selectedIndexes().constFirst();
        // A current item alone is not enough: after the selection is cleared the view can still
        // have one, and F2 must not rename it.
        if (selection->hasSelection() && current.isValid())
            item = &FForm.ItemList().Model().Item(current.row());
        if (item && (item->Tag == EXPLORER_ITEM_FOLDER || item->Tag == EXPLORER_ITEM_IMAGE ||
                     item->Tag == EXPLORER_ITEM_FILE || item->Tag == EXPLORER_ITEM_PERSON ||
                     item->Tag == EXPLORER_ITEM_GROUP))
            Emit(TExplorerCommand::Rename, current.row());
        break;
    }
    case Qt::Key_End:
        // With no current item yet (a place just listed) the view would go to the first item.
        if (const int rows = list->model() ? list->model()->rowCount() : 0;
            rows > 0 && !selection->currentIndex().isValid()) {
            // With 40 rows this is row 39. Taking the key keeps the view from moving on from the
            // new current item; an empty list falls through to the view.
            const QModelIndex last = list->model()->index(rows - 1, 0);
            selection->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
            list->scrollTo(last);
            return true;
        }
        break;
    case Qt::Key_Delete:
        Emit(Shift(key) ? TExplorerCommand::DeletePermanently : TExplorerCommand::DeleteToTrash);
        break;
    // Taken: the list's own Ctrl+C would put the item's caption on the clipboard over the files.
    case Qt::Key_C:
        if (ctrl) {
            Emit(TExplorerCommand::Copy);
            return true;
        }
        break;
    case Qt::Key_X:
        if (ctrl) {
            Emit(TExplorerCommand::Cut);
            return true;
        }
        break;
    case Qt::Key_V:
        if (ctrl) {
            Emit(TExplorerCommand::Paste);
            return true;
        }
        break;
    case Qt::Key_A:
        if (ctrl)
            Emit(TExplorerCommand::SelectAll);
        break;
    default:
        ListView1KeyPress(key);
        break;
    }
    return false;
}

// Sees events of the list's viewport only, with the window active. True keeps the view from
// handling the event.
bool TExplorerKeys::ListMouse(QEvent& event) {
    const TExplorerFrame& frame = FForm.Frame();
    TDBListView* list = frame.ElvMain;
    const QEvent::Type type = event.type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const auto& mouse = static_cast<QMouseEvent&>(event);
        const Qt::MouseButton button = mouse.button();
        const bool left = button == Qt::LeftButton;
        if ((left || (button == Qt::RightButton && type == QEvent::MouseButtonPress))) {
            Touch();
            if (frame.PnRight->isVisible())
                list->setFocus();
        }
        // While the list is being filled, left and right presses are taken so that the view does
        // not select or drag rows that may still change. A middle press goes on to the size window
        // below.
        if (FForm.ItemList().Updating()) {
            if (type == QEvent::MouseButtonDblClick && left)
                return true;
            if (type == QEvent::MouseButtonPress && button == Qt::RightButton)
                return true;
            if (type == QEvent::MouseButtonPress && left) {
                if (ClearDragState)
                    ClearDragState();
                return true;
            }
        }
        if (type == QEvent::MouseButtonPress && button == Qt::MiddleButton) {
            // The size comes back through a callback. The guarded pointer turns null when this
            // object is destroyed, so a late answer is ignored instead of reaching freed memory.
            QPointer<TExplorerKeys> self(this);
            TBigImagesSizeForm* sizes = CreateForm<TBigImagesSizeForm>();
            sizes->Execute(&FForm, FForm.ItemSize(), [self](QObject*, int width, int) {
                if (self)
                    self->Emit(TExplorerCommand::ThumbnailSize, width);
            });
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (static_cast<QMouseEvent&>(event).buttons() != Qt::NoButton)
            Touch();
        return false;
    }
    if (type == QEvent::Wheel) {
        auto& wheel = static_cast<QWheelEvent&>(event);
        // Hints describe the item that was under the cursor, which scrolling or resizing moves
        // away.
        QToolTip::hideText();
        HintManager().CloseHints();
        if (wheel.modifiers().testFlag(Qt::ControlModifier)) {
            const int delta = wheel.angleDelta().y();
            if (delta > 0)
                Emit(TExplorerCommand::ThumbnailsLarger);
            else if (delta < 0)
                Emit(TExplorerCommand::ThumbnailsSmaller);
            // Ctrl+wheel is taken even with a delta of 0, so the list does not scroll while the
            // thumbnails change size.
            return true;
        }
    }
    return false;
}
