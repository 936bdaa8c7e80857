/*
 * Runs a black full-screen window whose input ends up as calls on the current viewer. Presses,
 * moves and the context menu arrive as ordinary widget events, while keys and the wheel are caught
 * by an application-wide event filter and passed to the virtual KeyDown and Wheel. Pointer and
 * panel share one timer: activity shows them and restarts it, its timeout hides them. The panel
 * exists only after FormCreate has run CreatePanel, so its users test for null. Painting takes the
 * stored image first and otherwise lets the viewer draw.
 */
#include "SlideShowFullScreen.h"

#include "uControlHelpers.h"
#include "uDisplayInhibit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdlib>

TShowWindow::TShowWindow() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Qt no longer clears the window before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // Without tracking, Qt reports moves only while a button is held, and a hidden pointer would
    // not return on plain movement.
    setMouseTracking(true);
    FMouseTimer.setInterval(MouseHideMs);
    connect(&FMouseTimer, &QTimer::timeout, this, [this] { MouseTimerTimer(); });
    // A filter on the application sees events of other widgets too, so keys work even when the
    // focus is elsewhere.
    qApp->installEventFilter(this);
}

TShowWindow::~TShowWindow() {
    // The derived part is already gone here, and eventFilter calls its pure virtual methods.
    // Removing the filter first keeps events raised during the rest of the teardown out of it.
    qApp->removeEventFilter(this);
    ReleasePanel();
    FInhibit.reset();
}

void TShowWindow::CreatePanel() {
    FPanel = FullScreenControlForm();
    if (FPanel)
        FPanel->Show();
    // A mouse that never moves still lets the pointer and the panel go after the delay.
    RestartTimer(&FMouseTimer, 0);
    FInhibit = std::make_unique<TDisplayInhibit>(windowTitle());
}

// Also restores the pointer, since with no panel left MouseTimerTimer does nothing. FInhibit is
// not touched.
void TShowWindow::ReleasePanel() {
    FPanel.reset();
    FPointerHidden = false;
    unsetCursor();
}

bool TShowWindow::KeepsDisplayAwake() const {
    return FInhibit && FInhibit->Active();
}

void TShowWindow::HideMouse() {
    FPointerHidden = true;
    setCursor(Qt::BlankCursor);
    if (FPanel)
        FPanel->Hide();
}

// The pointer comes back in every case, the panel only while the viewer is in this window's mode.
void TShowWindow::ShowMouse() {
    FPointerHidden = false;
    unsetCursor();
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    if (FPanel && viewer && ViewerInMode(*viewer))
        FPanel->Show();
}

void TShowWindow::MouseTimerTimer() {
    if (isVisible() && FPanel && !FPanel->HasMouse() && PointerMayHide())
        HideMouse();
}

// Both the frame geometry and the cursor position are in global screen coordinates, so they
// compare directly.
bool TShowWindow::Over() const {
    return isActiveWindow() || frameGeometry().contains(QCursor::pos());
}

void TShowWindow::closeEvent(QCloseEvent* event) {
    // A window-manager close (Alt+F4) is ignored: Escape leaves through the viewer, Close hides.
    event->ignore();
}

void TShowWindow::resizeEvent(QResizeEvent* event) {
    TDBForm::resizeEvent(event);
    if (FPanel)
        FPanel->SetPosition(this);
}

void TShowWindow::mousePressEvent(QMouseEvent* event) {
    ShowMouse();
    RestartTimer(&FMouseTimer, 0);
    TDBForm::mousePressEvent(event);
}

void TShowWindow::mouseReleaseEvent(QMouseEvent* event) {
    ShowMouse();
    RestartTimer(&FMouseTimer, 0);
    // Qt sends the release to the widget that took the press, even outside it. Dragging off the
    // window before letting go therefore cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer())
            Click(*viewer);
}

void TShowWindow::mouseMoveEvent(QMouseEvent* event) {
    // contextMenuEvent stops the timer; even a move too small to count below sets it going again.
    if (!FMouseTimer.isActive())
        FMouseTimer.start();
    const QPoint pos = event->position().toPoint();
    // The distance is taken from the last accepted position, not the previous event, so slow drift
    // adds up: from x = 100, 105 is ignored and 106 counts. The start value of -1000 makes the
    // first move inside the window count.
    if (std::abs(pos.x() - FLastMouse.x()) > MouseMoveSlack ||
        std::abs(pos.y() - FLastMouse.y()) > MouseMoveSlack) {
        ShowMouse();
        FLastMouse = pos;
        RestartTimer(&FMouseTimer, 0);
    }
}

void TShowWindow::contextMenuEvent(QContextMenuEvent* event) {
    ShowMouse();
    // Keeps pointer and panel visible while the menu is open.
    FMouseTimer.stop();
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer())
        viewer->ShowPopupAt(event->globalPos().x(), event->globalPos().y());
}

void TShowWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        ShowMouse();
    TDBForm::changeEvent(event);
}

// Returning true consumes the event. Qt offers a key to the native window object before the
// widget, so passing over non-widgets avoids handling one press twice.
bool TShowWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A menu open over the show (its context menu) takes its own keys: Escape closes only the menu.
    if ((type != QEvent::KeyPress && type != QEvent::Wheel) || !watched->isWidgetType() || !isVisible() ||
        QApplication::activePopupWidget() || !Over())
        return TDBForm::eventFilter(watched, event);
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    // The wheel is consumed even when the viewer is in another mode; a key in that case goes on to
    // its normal receiver.
    if (type == QEvent::Wheel) {
        if (viewer && ViewerInMode(*viewer))
            Wheel(*viewer, static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // System keys (Alt+F4 among them) are discarded over the window.
    if (key->modifiers() & Qt::AltModifier)
        return true;
    if (!viewer || !ViewerInMode(*viewer))
        return TDBForm::eventFilter(watched, event);
    return KeyDown(*viewer, key->key());
}

TFullScreenView::TFullScreenView() {
    setWindowTitle(L(QStringLiteral("Full screen")));
}

void TFullScreenView::FormCreate() {
    CreatePanel();
}

void TFullScreenView::Show() {
    showFullScreen();
    if (Panel())
        Panel()->SetPosition(this);
}

// A null image makes paintEvent fall back to the viewer's own drawing.
void TFullScreenView::DrawImage(const QImage& bitmap) {
    FImage = bitmap;
    update();
}

void TFullScreenView::SetCaption(const QString& caption) {
    if (!caption.isEmpty())
        setWindowTitle(caption);
}

void TFullScreenView::ShowPaused() {
    if (Panel())
        Panel()->ShowPaused();
}

void TFullScreenView::ShowPlaying() {
    if (Panel())
        Panel()->ShowPlaying();
}

void TFullScreenView::DisableNavigation() {
    if (Panel())
        Panel()->SetButtonsEnabled(false);
}

void TFullScreenView::EnableNavigation() {
    if (Panel())
        Panel()->SetButtonsEnabled(true);
}

void TFullScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!FImage.isNull()) {
        // Drawn unscaled from the top left corner; whatever it leaves uncovered stays black from
        // the fill.
        painter.drawImage(0, 0, FImage);
        return;
    }
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer())
        viewer->DrawTo(painter, 0, 0);
}

bool TFullScreenView::KeyDown(IViewerForm& viewer, int key) {
    switch (key) {
    // The viewer's own stepping keys step here too.
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        viewer.PreviousImage();
        break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        viewer.NextImage();
        break;
    case Qt::Key_Home:
        viewer.FirstImage();
        break;
    case Qt::Key_End:
        viewer.LastImage();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        viewer.ExitView();
        break;
    default:
        break;
    }
    // Keys without a case are used up as well, so none reaches other widgets while the mode runs.
    return true;
}

void TFullScreenView::Wheel(IViewerForm& viewer, int delta) {
    if (delta > 0)
        viewer.PreviousImage();
    else
        viewer.NextImage();
}
