#pragma once
// The two-level progress window of long collection operations run by workers: the upper bar counts
// the operations, the lower one shows the current operation. The owner drives it from the GUI thread
// (workers through their synchronised calls), may let the user close it (who is then asked whether
// to abort) and reads Closed between items. A background window sits bottom-right, see-through.
// Closes by the user (close button, Alt+F4) are refused unless the user may close it; the owner's
// Release closes it without asking. GUI thread, except Closed and AllowClose.

#include "uActionProgress.h"
#include "uDBForm.h"

#include <atomic>
#include <vector>

namespace Zarvik {
class TZvProgress;
}

// Object names the window gives its controls.
inline const QString ActionProgressInfoName = QStringLiteral("LbInfo");
inline const QString ActionProgressTasksName = QStringLiteral("LbTasks");
inline const QString ActionProgressActiveTaskName = QStringLiteral("LbActiveTask");
inline const QString ActionProgressCounterName = QStringLiteral("OperationCounter");
inline const QString ActionProgressBarName = QStringLiteral("OperationProgress");
constexpr QSize ActionProgressClientSize{312, 136};
constexpr int BackgroundProgressOpacity = 220; // of 255

class TProgressActionForm : public TDBForm, public IActionProgress {
    Q_OBJECT
public:
    explicit TProgressActionForm(bool background);
    ~TProgressActionForm() override;
    QString GetFormID() const override { return QStringLiteral("ActionProgress"); }

    bool OneOperation() const { return FOneOperation; }
    void SetOneOperation(bool value) override;
    qint64 XPosition() const { return FXPosition; }
    void SetXPosition(qint64 value) override;
    qint64 MaxPosCurrentOperation() const { return FMaxPosCurrentOperation; }
    void SetMaxPosCurrentOperation(qint64 value) override { FMaxPosCurrentOperation = value; }
    qint64 OperationCount() const { return FOperationCount; }
    void SetOperationCount(qint64 value) override;
    qint64 OperationPosition() const { return FOperationPosition; }
    void SetOperationPosition(qint64 value) override;
    bool CanClosedByUser() const { return FCanClosedByUser; }
    void SetCanClosedByUser(bool value) override { FCanClosedByUser = value; }
    bool IsBackground() const { return FBackground; }

    // Unless the user may close the window its close button goes; then it is shown and focused.
    void DoFormShow() override;
    bool Closed() const override { return FClosed.load(); }
    void SetClosed(bool value) { FClosed.store(value); }
    // Any thread: set by the owner just before it releases the window; a user's close then closes.
    bool AllowClose() const { return FAllowClose.load(); }
    void SetAllowClose(bool value) { FAllowClose.store(value); }
    void Release() override;

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RedrawBars();

    bool FBackground;
    bool FOneOperation = false;
    qint64 FXPosition = 0;
    qint64 FMaxPosCurrentOperation = 0;
    qint64 FOperationCount = 0;
    qint64 FOperationPosition = 0;
    bool FCanClosedByUser = false;
    bool FReleasing = false;
    std::atomic<bool> FClosed{false};
    std::atomic<bool> FAllowClose{false};
    Zarvik::TZvProgress* FOperationCounter;
    Zarvik::TZvProgress* FOperationProgress;
};

// A new window without owner; it frees itself on Release.
TProgressActionForm* GetProgressWindow(bool background);
// The window as the factory of IActionProgress hands it out: releasing the pointer releases it.
std::shared_ptr<IActionProgress> CreateProgressWindowInterface(bool background);

// Every progress window while it lives. GUI thread.
class TManagerProgresses {
public:
    void AddProgress(TProgressActionForm* form);
    void RemoveProgress(TProgressActionForm* form);
    bool IsProgress(const TProgressActionForm* form) const;
    int Count() const { return int(FForms.size()); }

private:
    std::vector<TProgressActionForm*> FForms;
};

TManagerProgresses& ManagerProgresses();
