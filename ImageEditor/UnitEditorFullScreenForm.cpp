/*
 * Shows one picture in a borderless window and lets the user change the colour behind it. SetImage
 * only stores the picture; Prepare then builds FView from it, so a new picture appears only after
 * another Prepare. paintEvent draws FView over the background at its finished size and does no
 * scaling itself. Escape, Ctrl+Enter, a double click and the menu's Close item all end in close().
 */
#include "UnitEditorFullScreenForm.h"

#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uColorDialogService.h"
#include "uDBIcons.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int SelectColorIcon = 13;
constexpr int CloseIcon = 11;

} // namespace

QSize FullScreenDisplaySize(QSize image, QSize monitor) {
    int width = image.width();
    int height = image.height();
    if (width > monitor.width() || height > monitor.height())
        ProportionalSize(monitor.width(), monitor.height(), width, height);
    return QSize(width, height);
}

TEditorFullScreenForm::TEditorFullScreenForm() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing deletes the form, so it must be created with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);
    FMenu = new QMenu(this);
    QAction* color =
        FMenu->addAction(Icons().GetQIcon(SelectColorIcon), L(QStringLiteral("Select background color")));
    FMenu->addSeparator();
    QAction* closeItem = FMenu->addAction(Icons().GetQIcon(CloseIcon), L(QStringLiteral("Close")));
    connect(color, &QAction::triggered, this, [this] { SelectBackgroundColor(); });
    connect(closeItem, &QAction::triggered, this, [this] { close(); });
}

void TEditorFullScreenForm::Prepare(QSize monitor) {
    // The default QSize() is -1 by -1 and so counts as empty; 1024 by 768 is used only when the
    // window has no screen.
    if (monitor.isEmpty()) {
        const QScreen* here = screen();
        monitor = here ? here->geometry().size() : QSize(1024, 768);
    }
    // Cleared before the null check, so preparing without a picture drops the old view.
    FView = QImage();
    if (FImage.isNull())
        return;
    // A very thin picture could shrink to a side of 0, so both sides are held to at least 1.
    const QSize size = FullScreenDisplaySize(FImage.size(), monitor).expandedTo(QSize(1, 1));
    QImage source = FImage.convertToFormat(QImage::Format_BGR888);
    if (size == source.size())
        FView = source;
    else
        DoResize(size.width(), size.height(), source, FView);
    update();
}

void TEditorFullScreenForm::SelectBackgroundColor() {
    if (const std::optional<QColor> chosen = AskColor(this, FBackground)) {
        FBackground = *chosen;
        update();
    }
}

void TEditorFullScreenForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FBackground);
    if (!FView.isNull())
        painter.drawImage(width() / 2 - FView.width() / 2, height() / 2 - FView.height() / 2, FView);
}

void TEditorFullScreenForm::keyPressEvent(QKeyEvent* event) {
    const bool ctrlEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                           event->modifiers().testFlag(Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || ctrlEnter) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TEditorFullScreenForm::mouseDoubleClickEvent(QMouseEvent*) {
    close();
}

void TEditorFullScreenForm::contextMenuEvent(QContextMenuEvent* event) {
    FMenu->popup(event->globalPos());
}
