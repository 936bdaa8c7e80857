#pragma once
// What the collection upgrade asks of the windows above the data layer: a status window for a task
// that runs on a worker, and closing the splash window. The windows install their implementation at
// start-up, tests install fakes. Without one the upgrade runs all the same, unseen, and its caller
// waits for it while processing events.

#include <QString>

#include <memory>

// A window showing a text with a percentage for a long task that runs elsewhere; the task's code
// closes it. GUI thread only.
class IBackgroundTaskStatus {
public:
    virtual ~IBackgroundTaskStatus() = default;
    // Shows the window modally: blocks, processing events, until CloseWindow. The modal result.
    virtual int ShowModal() = 0;
    // The first "%" of the text shows done / total as a percentage.
    virtual void SetProgress(qint64 done, qint64 total) = 0;
    // The text template; shown at the next progress.
    virtual void SetText(const QString& text) = 0;
    // Lets the window close and closes it, so ShowModal returns.
    virtual void CloseWindow() = 0;
};

class ICollectionUpgradeUI {
public:
    virtual ~ICollectionUpgradeUI() = default;
    // GUI thread: a new status window; nullptr when none can be shown.
    virtual std::shared_ptr<IBackgroundTaskStatus> CreateBackgroundTaskStatus() = 0;
    // GUI thread: closes the splash window when one is shown.
    virtual void CloseSplashWindow() = 0;
};

// Installs the implementation (nullptr: none) for the whole process; returns the one installed
// before. Any thread.
std::shared_ptr<ICollectionUpgradeUI> SetCollectionUpgradeUI(std::shared_ptr<ICollectionUpgradeUI> ui);
// The one installed now, or nullptr. Any thread.
std::shared_ptr<ICollectionUpgradeUI> GetCollectionUpgradeUI();
