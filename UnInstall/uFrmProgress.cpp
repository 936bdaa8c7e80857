/*
 * Shows a picture that greys with the progress level. SetProgress stores the level and queues
 * Redraw on the window's own thread; Redraw renders FShown from FPicture, and paintEvent only
 * copies the result. The mouse handlers move the window, which has no title bar to drag.
 */
#include "uFrmProgress.h"

#include "uSetupPictures.h"
#include "uUninstallProgram.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString FormID = QStringLiteral("Setup");
const QString CaptionText = QStringLiteral("Lumoria 4.5 Setup");

} // namespace

TFrmProgress::TFrmProgress() = default;

TFrmProgress::~TFrmProgress() = default;

QString TFrmProgress::GetFormID() const {
    return FormID;
}

void TFrmProgress::FormCreate() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(496, 131);
    SetPosition(TPosition::poScreenCenter);
    setWindowTitle(WithProgramVersion(L(CaptionText)));
    FPicture = ProgressPicture();
    Redraw();
}

void TFrmProgress::SetProgress(int level) {
    // The exchange stores the level and returns the old one in a single step, so repeated levels
    // queue no redraw.
    if (FLevel.exchange(level) == level)
        return;
    QMetaObject::invokeMethod(
        this, [this] { Redraw(); }, Qt::QueuedConnection);
}

void TFrmProgress::Redraw() {
    // Rendered from the untouched FPicture each time, so the greying does not add up. The level is
    // read now, so a late redraw shows the newest one.
    FShown = GrayProgressPicture(FPicture, FLevel.load(), FUninstallMode);
    update();
}

void TFrmProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the pixels with their alpha instead of blending them over the previous
    // picture.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, FShown);
}

void TFrmProgress::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    TDBForm::mousePressEvent(event);
}

void TFrmProgress::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - FDragOffset);
    TDBForm::mouseMoveEvent(event);
}
