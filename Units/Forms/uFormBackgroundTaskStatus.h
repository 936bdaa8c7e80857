#pragma once
// The status window of a long task that runs elsewhere (the collection upgrade, compaction): a
// please-wait window with a text whose first "%" shows the progress. It refuses to close until the
// task calls CloseWindow; the user may drag it. Also the windows' side of the collection upgrade's
// ICollectionUpgradeUI. GUI thread only.

#include "uPleaseWaitForm.h"
#include "uWindowInterfaces.h"

#include <QPoint>

// Position × 100 / Total rounded half to even; 0 when the total is 0 or less.
int TaskStatusPercent(qint64 position, qint64 total);
// The template with its first "%" replaced by the percent followed by "%"; unchanged without one.
QString TaskStatusText(const QString& textTemplate, int percent);

class TFormBackgroundTaskStatus : public TPleaseWaitForm, public IBackgroundTaskStatusForm {
    Q_OBJECT
public:
    TFormBackgroundTaskStatus();
    QString GetFormID() const override { return QStringLiteral("BackgroundTaskStatus"); }

    // Draws once, then blocks in the modal run until CloseWindow.
    int ShowModal() override;
    void SetProgress(qint64 position, qint64 total) override;
    // Stored; shown at the next progress.
    void SetText(const QString& textTemplate) override;
    void CloseWindow() override;

    // The text shown now.
    QString Text() const { return FText; }
    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    QString MessageText() const override { return FText; }
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FTemplate;
    QString FText;
    bool FCanClose = false;
    bool FDragging = false;
    QPoint FDragStart;
    QPoint FWindowStart;
};

// Start-up, with RegisterFormInterfaces: the window under its interface.
void RegisterBackgroundTaskStatusForm(TFormInterfaces& registry);
// Start-up, with RegisterFormInterfaces: the collection upgrade's status windows and splash closing
// through the registry.
void InstallCollectionUpgradeWindows(TFormInterfaces& registry);
