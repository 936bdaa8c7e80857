/*
 * Runs the modal status window of a task that works elsewhere and steers it through SetText,
 * SetProgress and CloseWindow. SetText only stores a template, SetProgress fills it into the shown
 * text and redraws, and CloseWindow sets the flag without which closeEvent refuses to close. The
 * redraw timer, started by ShowModal, also ends the run once the application is closing. The
 * collection upgrade gets these windows through an adapter that holds the registry by reference,
 * so the registry must outlive it.
 */
#include "uFormBackgroundTaskStatus.h"

#include "uRuntime.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace {

const QString PleaseWaitText = QStringLiteral("Please wait...");

// What the collection upgrade asks of the windows.
class TCollectionUpgradeWindows : public ICollectionUpgradeUI {
public:
    explicit TCollectionUpgradeWindows(TFormInterfaces& registry) : FRegistry(registry) {}
    std::shared_ptr<IBackgroundTaskStatus> CreateBackgroundTaskStatus() override {
        return BackgroundTaskStatusForm(FRegistry);
    }
    void CloseSplashWindow() override { ::CloseSplashWindow(); }

private:
    TFormInterfaces& FRegistry;
};

} // namespace

int TaskStatusPercent(qint64 position, qint64 total) {
    // The Part divides by the total whatever it is; nothing done of nothing shows 0 %.
    if (total <= 0)
        return 0;
    // Multiplied in long double, so a large position cannot overflow as it could in qint64. Halves
    // go to even: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
    return static_cast<int>(std::nearbyint(static_cast<long double>(position) * 100 / total));
}

QString TaskStatusText(const QString& textTemplate, int percent) {
    QString text = textTemplate;
    // Later signs stay as they are: "Done % of 100%" at 40 becomes "Done 40% of 100%".
    const qsizetype at = text.indexOf(u'%');
    if (at >= 0)
        text.replace(at, 1, QString::number(percent) + u'%');
    return text;
}

TFormBackgroundTaskStatus::TFormBackgroundTaskStatus() = default;

void TFormBackgroundTaskStatus::FormCreate() {
    TPleaseWaitForm::FormCreate();
    connect(TmrRedraw(), &QTimer::timeout, this, [this] {
        if (ApplicationClosing() && isVisible())
            CloseWindow();
    });
    FText = L(PleaseWaitText);
    FCanClose = false;
    FDragging = false;
}

int TFormBackgroundTaskStatus::ShowModal() {
    // While the program closes the bridge refuses the task's calls, CloseWindow among them: nobody
    // else would ever end this modal run.
    if (ApplicationClosing())
        return mrCancel;
    Redraw();
    TmrRedraw()->start();
    return TDBForm::ShowModal();
}

void TFormBackgroundTaskStatus::SetProgress(qint64 position, qint64 total) {
    FText = TaskStatusText(FTemplate, TaskStatusPercent(position, total));
    Redraw();
}

void TFormBackgroundTaskStatus::SetText(const QString& textTemplate) {
    FTemplate = textTemplate;
}

void TFormBackgroundTaskStatus::CloseWindow() {
    FCanClose = true;
    close();
}

// The timer stops only on an accepted close, so a refused one leaves the redraw and the check for
// the closing program running.
void TFormBackgroundTaskStatus::closeEvent(QCloseEvent* event) {
    if (!FCanClose) {
        event->ignore();
        return;
    }
    TmrRedraw()->stop();
    TDBForm::closeEvent(event);
}

void TFormBackgroundTaskStatus::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return TPleaseWaitForm::mousePressEvent(event);
    FDragging = true;
    FDragStart = event->globalPosition().toPoint();
    FWindowStart = pos();
}

void TFormBackgroundTaskStatus::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging)
        return TPleaseWaitForm::mouseMoveEvent(event);
    // Counted from the press, not from the last move, so errors do not add up: a window at (100,
    // 100) pressed at (150, 120) and dragged to (160, 125) goes to (110, 105).
    move(FWindowStart + (event->globalPosition().toPoint() - FDragStart));
}

void TFormBackgroundTaskStatus::mouseReleaseEvent(QMouseEvent* event) {
    FDragging = false;
    TPleaseWaitForm::mouseReleaseEvent(event);
}

void TFormBackgroundTaskStatus::InterfaceDestroyed() {
    deleteLater();
}

void RegisterBackgroundTaskStatusForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IBackgroundTaskStatusForm, TFormBackgroundTaskStatus>();
}

void InstallCollectionUpgradeWindows(TFormInterfaces& registry) {
    SetCollectionUpgradeUI(std::make_shared<TCollectionUpgradeWindows>(registry));
}
