#pragma once
// Progress on a window's taskbar button. Linux desktops offer no common taskbar progress to a program,
// so none is ever created and the windows' "no taskbar" path runs. GUI thread.

#include <QtGui/qwindowdefs.h>
#include <memory>

enum class TTaskbarProgressState {
    NoProgress,    // the button shows no progress
    Indeterminate, // a running mark without a value
    Normal         // the value set by SetProgressValue
};

// The operations the progress windows call on their taskbar button.
class ITaskbarList3 {
public:
    virtual ~ITaskbarList3() = default;
    virtual void SetProgressState(WId window, TTaskbarProgressState state) = 0;
    // The bar shows `completed` of `total`.
    virtual void SetProgressValue(WId window, quint64 completed, quint64 total) = 0;
};

// The taskbar's progress interface, or nullptr when the system has none (always so here); callers
// keep working without it.
std::shared_ptr<ITaskbarList3> CreateTaskBarList();
