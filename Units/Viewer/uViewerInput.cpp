/*
 * Turns the key, wheel, mouse and drag events of the viewer window into its commands, menus,
 * panning and file drags. The filter sits on the application, passes over events of other windows,
 * then hands keys to ViewerKeyCommand and RunKey, wheel turns to ViewerWheelAction and mouse
 * events to the press, move and release handlers. Those three share the drag and press flags: a
 * press sets them, a move may turn them into a pan or a file drag, and the release clears them
 * after deciding whether it was a click. A right click's menu depends on the time since the press.
 */
#include "uViewerInput.h"

#include "SlideShow.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uDragImages.h"
#include "uFaceLayer.h"
#include "uMediaItem.h"
#include "uSettings.h"
#include "uSettingsRepository.h"
#include "uShellContextMenu.h"
#include "uViewerCommands.h"
#include "uViewerMenus.h"
#include "uViewerPicture.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

namespace {

int DigitOf(int key) {
    return key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Goes through the groups in order and takes the first match, so the order decides which command a
// combination gets. Ctrl+Shift+E ends in the Shift group as ImageEditor and does not reach
// ExploreHere, while Ctrl+Shift+F matches nothing there and becomes FitToWindow. A key without a
// command gives the default result, None with Rating -1.
TViewerKeyCommand ViewerKeyCommand(int key, Qt::KeyboardModifiers modifiers) {
    using C = TViewerCommand;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_Left:
        return {C::Previous};
    case Qt::Key_Right:
        return {C::Next};
    case Qt::Key_Escape:
        return {C::Close};
    case Qt::Key_Delete:
        return {C::Delete};
    case Qt::Key_Shift:
        return {C::ShiftChanged};
    case Qt::Key_Space:
        return {C::NextStep};
    case Qt::Key_Home:
        return {C::First};
    case Qt::Key_End:
        return {C::Last};
    case Qt::Key_PageUp:
        return {C::Previous};
    case Qt::Key_PageDown:
        return {C::Next};
    default:
        break;
    }
    if (shift) {
        if (key == Qt::Key_R)
            return {C::ByExif};
        if (key == Qt::Key_E)
            return {C::ImageEditor};
    }
    if (ctrl) {
        switch (key) {
        case Qt::Key_F:
            return {C::FitToWindow};
        case Qt::Key_A:
            return {C::RealSize};
        case Qt::Key_S:
            return {C::SlideShow};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return {C::FullScreen};
        case Qt::Key_I:
            return {C::ZoomIn};
        case Qt::Key_O:
            return {C::ZoomOut};
        case Qt::Key_L:
            return {C::RotateCCW};
        case Qt::Key_R:
            return {C::RotateCW};
        case Qt::Key_D:
            return {C::Delete};
        case Qt::Key_P:
            return {C::Print};
        case Qt::Key_E:
            return {C::ExploreHere};
        case Qt::Key_Z:
            return {C::Properties};
        case Qt::Key_X:
            return {C::Encrypt};
        case Qt::Key_W:
            return {C::Resize};
        case Qt::Key_C:
            return {C::Copy};
        default:
            break;
        }
        // Ctrl+3 becomes Rating with 3; Ctrl+7 fails the range test and falls through to None.
        const int digit = DigitOf(key);
        if (digit >= 0 && digit <= 5)
            return {C::Rating, digit};
    }
    if (IsEnter(key) && !ctrl && !shift)
        return {C::ToggleMaximized};
    if (ctrl && shift) {
        // The "=+" and "-_" keys, whichever symbol the layout reports with Shift.
        if (key == Qt::Key_Plus || key == Qt::Key_Equal)
            return {C::RotateCW};
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore)
            return {C::RotateCCW};
    }
    // Plain "+" and "-" (main keys or keypad) make the picture larger and smaller.
    if (!ctrl) {
        // Shift is not excluded: where "+" is typed with Shift, the event still carries Key_Plus,
        // with the Shift modifier set.
        if (key == Qt::Key_Plus)
            return {C::ZoomIn};
        if (key == Qt::Key_Minus)
            return {C::ZoomOut};
    }
    return {};
}

// Either the zoomed view or a held Ctrl or Shift makes the wheel zoom. A delta of 120 gives ZoomIn
// in that case and Previous otherwise; -120 gives ZoomOut or Next.
TViewerWheelAction ViewerWheelAction(int delta, bool zoomMode, Qt::KeyboardModifiers modifiers) {
    const bool zoom =
        zoomMode || modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::ShiftModifier);
    if (zoom)
        // Away from the user brings the picture nearer.
        return delta > 0 ? TViewerWheelAction::ZoomIn : TViewerWheelAction::ZoomOut;
    return delta > 0 ? TViewerWheelAction::Previous : TViewerWheelAction::Next;
}

TViewerInput::TViewerInput(TViewer& viewer) : FViewer(viewer) {
    FLastInput.start();
    FShellMenu = [this](const QString& fileName, QPoint globalPoint) {
        ShowShellContextMenu({fileName}, FViewer.mapFromGlobal(globalPoint), &FViewer);
    };
    FViewer.setAcceptDrops(true);
    // Installed on the application and not on the window, so that events of the child controls
    // pass through here before the controls get them.
    qApp->installEventFilter(this);
}

TViewerInput::~TViewerInput() {
    qApp->removeEventFilter(this);
}

qint64 TViewerInput::SinceLastInput() const {
    return FLastInput.elapsed() + FInputOffset;
}

void TViewerInput::SetLastInputAge(qint64 ms) {
    FLastInput.start();
    FInputOffset = ms;
}

bool TViewerInput::Applies(QObject* watched) const {
    // The cast gives null for objects that are not widgets, and these are turned away; so are the
    // widgets of a dialog, whose window() is the dialog. The filter's later static_cast to QWidget
    // relies on this test.
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && (widget == &FViewer || widget->window() == &FViewer);
}

bool TViewerInput::IsBar(QObject* watched) const {
    const TViewerPanes& p = FViewer.Panes();
    if (watched == p.BottomImage || watched == p.SbHorisontal || watched == p.SbVertical)
        return true;
    for (QObject* o = watched; o; o = o->parent())
        if (o == p.TbrActions)
            return true;
    return false;
}

bool TViewerInput::IsEncryptButton(QObject* watched) const {
    const TViewerPanes& p = FViewer.Panes();
    // widgetForAction gives null for an action without a widget on the bar; testing watched first
    // keeps null from matching null.
    return watched && watched == p.TbrActions->widgetForAction(p.TbEncrypt);
}

void TViewerInput::RunKey(const TViewerKeyCommand& command, QObject* target) {
    using C = TViewerCommand;
    switch (command.Command) {
    case C::None:
        return;
    case C::Close:
        // Only when the window itself has the focus: a control may use Escape for itself.
        if (target == &FViewer)
            FViewer.close();
        return;
    case C::ShiftChanged:
        FViewer.FaceLayer().ModifiersChanged();
        return;
    case C::ToggleMaximized:
        if (FViewer.isMaximized())
            FViewer.showNormal();
        else
            FViewer.showMaximized();
        return;
    default:
        FViewer.Commands().Run(command.Command, command.Rating);
        return;
    }
}

// Unless the face layer took it, MousePress has marked the time of the right press, so the age
// measured at the release is how long the button was held. A click of 300 ms opens the viewer's
// menu; one held for 1500 ms opens the desktop's actions.
void TViewerInput::ContextPopup(QPoint globalPoint) {
    if (FViewer.Items().Count() == 0)
        return;
    if (SinceLastInput() <= ViewerPopupInputWindowMs)
        FViewer.Menus().PopupMain(globalPoint);
    else if (FShellMenu)
        FShellMenu(FViewer.Item().FileName, globalPoint);
}

bool TViewerInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    if (!Applies(watched) || FViewer.Closing())
        return false;
    // In full screen and the slide show the keys, the wheel and the bars are not handled here, but
    // mouse and drop events on the window itself still are.
    const bool controls = !FViewer.FullScreenNow() && !FViewer.SlideShowNow();
    auto* widget = static_cast<QWidget*>(watched);

    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (!controls)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyRelease) {
            if (key->key() != Qt::Key_Shift)
                return false;
            FViewer.FaceLayer().ModifiersChanged();
            return true;
        }
        MarkInput();
        RunKey(ViewerKeyCommand(key->key(), key->modifiers()), watched);
        return true;
    }

    if (type == QEvent::Wheel) {
        if (!controls)
            return false;
        // A turn over a control the control ignored reaches the window as well: act there once.
        if (widget != &FViewer)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        switch (ViewerWheelAction(wheel->angleDelta().y(), FViewer.Picture().ZoomMode, wheel->modifiers())) {
        case TViewerWheelAction::ZoomOut:
            FViewer.Commands().Run(TViewerCommand::ZoomOut);
            return true;
        case TViewerWheelAction::ZoomIn:
            FViewer.Commands().Run(TViewerCommand::ZoomIn);
            return true;
        // Zooming eats the turn, but a step returns false and lets the event travel on to the
        // window's own handling.
        case TViewerWheelAction::Previous:
            FViewer.Previous_(&FViewer);
            return false;
        case TViewerWheelAction::Next:
            FViewer.Next_(&FViewer);
            return false;
        }
        return false;
    }

    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        if (widget != &FViewer)
            return false;
        // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves the
        // three types. FDragging refuses a drag that started in this window.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls() || FDragging)
            return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop) {
            QStringList files;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            if (!files.isEmpty())
                FViewer.LoadListImages(files);
        }
        return true;
    }

    if (type == QEvent::ContextMenu) {
        // The menu opens on the right button's release (below).
        return widget == &FViewer || (controls && IsBar(watched));
    }

    auto* mouse = static_cast<QMouseEvent*>(event);
    if (controls && mouse->button() == Qt::RightButton &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && IsBar(watched)) {
        if (type == QEvent::MouseButtonRelease && IsEncryptButton(watched))
            FViewer.Menus().PopupSteganography(mouse->globalPosition().toPoint());
        return true;
    }
    if (widget != &FViewer)
        return false;
    switch (type) {
    case QEvent::MouseButtonPress:
        MousePress(mouse);
        return true;
    case QEvent::MouseMove:
        MouseMove(mouse);
        return true;
    case QEvent::MouseButtonRelease:
        MouseRelease(mouse);
        return true;
    case QEvent::MouseButtonDblClick:
        // Qt sends the double click in place of the second press, so FPressed stays false and the
        // release that follows is not taken for another click.
        if (mouse->button() == Qt::LeftButton)
            FViewer.Commands().Run(TViewerCommand::FullScreen);
        return true;
    default:
        return false;
    }
}

void TViewerInput::MousePress(QMouseEvent* event) {
    const QPoint client = event->position().toPoint();
    if (FViewer.FaceLayer().MouseDown(event->button(), client))
        return;
    // Marked before the button is tested, because ContextPopup needs the time of a right press
    // too.
    MarkInput();
    if (FViewer.Items().Count() == 0 || event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    FPressed = true;
    // FDragStart moves along with a pan, while FPressPoint keeps the place of the press for the
    // drag distance.
    FDragStart = event->globalPosition().toPoint();
    FPressPoint = FDragStart;
    FDragPending = QFileInfo::exists(FViewer.Item().FileName);
    if (FViewer.Picture().ZoomMode)
        FViewer.setCursor(Qt::ClosedHandCursor);
}

void TViewerInput::MouseMove(QMouseEvent* event) {
    if (FViewer.FaceLayer().MouseMove(event->position().toPoint()))
        return;
    const QPoint global = event->globalPosition().toPoint();
    // A zoomed picture that can move pans under the hand; the file is dragged out of a fitted one.
    if (FDragging && FViewer.Picture().ZoomMode &&
        (FViewer.Panes().SbHorisontal->isVisible() || FViewer.Panes().SbVertical->isVisible())) {
        // Each move passes on only the part since the last one: from x 300 to 290 gives 10, and
        // the next move counts from 290. Without the reset below, the same distance would be added
        // again.
        FViewer.Picture().DragBy(FDragStart - global);
        FDragStart = global;
        return;
    }
    // After a press at (100, 100), a move to (105, 100) still waits, and one to (106, 100) starts
    // the drag.
    if (FDragPending && (std::abs(global.x() - FPressPoint.x()) > ViewerDragDistance ||
                         std::abs(global.y() - FPressPoint.y()) > ViewerDragDistance))
        StartFileDrag();
}

void TViewerInput::MouseRelease(QMouseEvent* event) {
    const bool ended = FViewer.FaceLayer().MouseUp(event->position().toPoint());
    const bool click = FPressed && !ended && event->button() == Qt::LeftButton;
    FPressed = false;
    // The click comes before the release's own step, while a zoomed picture still shows the hand.
    if (click)
        Click();
    FViewer.unsetCursor();
    FDragPending = false;
    FDragging = false;
    // The menu may run its own event loop, so it opens only after the flags and the cursor are
    // reset.
    if (event->button() == Qt::RightButton)
        ContextPopup(event->globalPosition().toPoint());
}

// The first case that fits wins: the menu of a hovered face, FormResize, or the step to the next
// picture. FormResize is chosen by the cursor: MousePress gave a zoomed picture the closed hand,
// and MouseRelease clears it only after this call.
void TViewerInput::Click() {
    if (!FViewer.Picture().ZoomMode && FViewer.FaceLayer().FaceHovered()) {
        FViewer.FaceLayer().PopupFaceMenu(QCursor::pos());
        return;
    }
    if (FViewer.cursor().shape() != Qt::ArrowCursor) {
        FViewer.Picture().FormResize();
        return;
    }
    if (AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("NextOnClick"), false) ||
        FViewer.SlideShowNow() || FViewer.FullScreenNow())
        FViewer.NextImageClick();
}

void TViewerInput::StartFileDrag() {
    // Dragging stays set while the drag runs: the file dropped back on this window changes nothing.
    FDragPending = false;
    // exec below blocks while the drag runs, so a release that arrives later must not be taken for
    // a click.
    FPressed = false;
    const QString fileName = FViewer.Item().FileName;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(fileName)});
    QPointer<QDrag> drag = new QDrag(&FViewer);
    drag->setMimeData(mime);
    if (FViewer.ImageExists() && !FViewer.Picture().SourceBitmap.isNull()) {
        int size = 200;
        try {
            if (const auto context = FViewer.Context())
                if (const auto settings = context->SettingsRepository())
                    if (const auto values = settings->Get())
                        size = values->ThumbnailSize;
        } catch (const std::exception&) {
            // Without the collection's settings the default size serves.
        }
        const QImage small =
            FViewer.Picture().SourceBitmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage dragImage;
        CreateDragImage(small, dragImage, TFont{FViewer.font(), clWindowText},
                        QFileInfo(fileName).fileName());
        if (!dragImage.isNull())
            drag->setPixmap(QPixmap::fromImage(dragImage));
    }
    // A drag the desktop refuses changes nothing.
    drag->exec(Qt::CopyAction);
    // The release that ends the drag may go to the drag and not to MouseRelease, so the flag is
    // cleared here as well; left set, it would make the filter refuse later drops.
    FDragging = false;
    FViewer.update();
}
