/*
 * Shows progress for a loop that keeps the GUI thread busy. TOperationProgress creates the form,
 * forwards calls to it through a QPointer and deletes it at the end, while TFormOperationProgress
 * holds the controls and the cancel flag. SetPosition is where a click on Cancel gets its turn to
 * set the flag, so a loop that stops calling it no longer notices the user.
 */
#include "uOperationProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int Margin = 8;
constexpr int Spacing = 5;
constexpr int InfoWidth = 377;

// The first pixel row below the widget; QRect::bottom() would give one less.
int Bottom(const QWidget& widget) {
    return widget.y() + widget.height();
}

} // namespace

TFormOperationProgress::TFormOperationProgress(QWidget* owner) : TDBForm(owner) {
    // A single border with only the system menu and the close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(OperationProgressClientSize);
    FInfo = new QLabel(this);
    FInfo->setObjectName(OperationProgressInfoName);
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FInfo->setGeometry(Margin, Margin, InfoWidth, 14);
    FBar = new QProgressBar(this);
    FBar->setObjectName(OperationProgressBarName);
    FBar->setGeometry(Margin, 27, InfoWidth, 25);
    FCancel = new QPushButton(this);
    FCancel->setObjectName(OperationProgressCancelName);
    FCancel->setGeometry(162, 58, 75, 25);
    // The window stays open: the caller decides what a cancel does.
    connect(FCancel, &QPushButton::clicked, this, [this] { FCanceled = true; });
}

void TFormOperationProgress::FormCreate() {
    setWindowTitle(L(QStringLiteral("Please wait...")));
    FCancel->setText(L(QStringLiteral("Cancel")));
}

// Each control is placed from the one above it, so the order of these steps matters. A label 28
// pixels high ends at 36, which puts the bar at 41, the button at 71 and the window's height at
// 101.
void TFormOperationProgress::SetText(const QString& text) {
    FInfo->setText(text);
    FInfo->setFixedHeight(FInfo->heightForWidth(InfoWidth));
    FBar->move(FBar->x(), Bottom(*FInfo) + Spacing);
    FCancel->move(FCancel->x(), Bottom(*FBar) + Spacing);
    setFixedSize(width(), Bottom(*FCancel) + Spacing);
}

void TFormOperationProgress::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    // Both sizes include the window frame. An owner at x 200 and 1000 wide puts a frame 400 wide
    // at 200 + 300 = 500.
    const QRect area = owner->frameGeometry();
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

TOperationProgress::TOperationProgress(QWidget* owner) : FWindow(CreateForm<TFormOperationProgress>(owner)) {}

TOperationProgress::~TOperationProgress() {
    // The owner may have destroyed the window already; the QPointer is null then and the delete
    // does nothing.
    delete FWindow.data();
}

bool TOperationProgress::IsCanceled() const {
    // Once the window is destroyed this reports no cancel.
    return FWindow && FWindow->IsCanceled();
}

int TOperationProgress::GetPosition() const {
    return FWindow ? FWindow->Bar().value() : 0;
}

void TOperationProgress::SetMax(int value) {
    if (FWindow)
        FWindow->Bar().setMaximum(value);
}

void TOperationProgress::SetPosition(int value) {
    if (!FWindow)
        return;
    FWindow->Bar().setValue(value);
    // Draws at once, where update() would only queue the painting.
    FWindow->repaint();
    // Slots of the whole application can run inside this call, so the caller's data may change
    // during it and the window may be gone afterwards; that is why each method tests the pointer
    // anew.
    QCoreApplication::processEvents();
}

void TOperationProgress::SetText(const QString& text) {
    if (FWindow)
        FWindow->SetText(text);
}

void TOperationProgress::Show() {
    if (FWindow)
        FWindow->show();
}
