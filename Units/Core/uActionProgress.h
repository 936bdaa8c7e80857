#pragma once
// The two-level progress window of long collection operations, seen from below the windows: a
// worker's owner makes one through the installed factory, drives it from the GUI thread (the
// worker through its synchronised calls) and polls Closed between items to stop when the user
// aborted. The window layer installs the factory at start-up.

#include <QtGlobal>

#include <functional>
#include <memory>

class IActionProgress {
public:
    virtual ~IActionProgress() = default;
    // GUI thread. True: both bars show the current operation.
    virtual void SetOneOperation(bool value) = 0;
    // GUI thread: the position within the current operation, redrawn at once.
    virtual void SetXPosition(qint64 value) = 0;
    // GUI thread: the size of the current operation, shown at the next position change.
    virtual void SetMaxPosCurrentOperation(qint64 value) = 0;
    virtual void SetOperationCount(qint64 value) = 0;
    virtual void SetOperationPosition(qint64 value) = 0;
    // GUI thread: the user may close the window and is then asked whether to abort.
    virtual void SetCanClosedByUser(bool value) = 0;
    // GUI thread: shows the window.
    virtual void DoFormShow() = 0;
    // Any thread: the window closed or the user confirmed the abort.
    virtual bool Closed() const = 0;
    // GUI thread: closes the window without asking; it frees itself.
    virtual void Release() = 0;
};

// GUI thread: a new window, placed bottom-right and see-through when `background`; the pointer
// releases the window when it goes. nullptr when no window layer is installed.
using TActionProgressFactory = std::function<std::shared_ptr<IActionProgress>(bool background)>;
// Start-up (tests too); returns the factory it replaces.
TActionProgressFactory SetActionProgressFactory(TActionProgressFactory factory);
std::shared_ptr<IActionProgress> CreateActionProgress(bool background);
