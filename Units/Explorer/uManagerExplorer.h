#pragma once
// The process's registry of open explorer windows and the one option they share, whether private
// photos are shown. Every other window opens an explorer through it (NewExplorer, one of the
// navigation calls, Show); workers ask IsExplorer before they touch a window. A window registers
// itself when it is made and leaves when it is destroyed; the manager never owns a window.
//
// The lists are guarded by one mutex, so IsExplorer may be asked from any thread; windows are made
// and destroyed on the GUI thread only. Windows are kept as QPointers: a window made later at the
// address of a destroyed one is never taken for it.

#include "uExplorerManager.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TCustomExplorerForm;

class TManagerExplorer : public IExplorerManager {
public:
    // The process's manager, made on first use.
    static std::shared_ptr<TManagerExplorer> Instance();

    // GUI thread: a new explorer window owned by the application (it frees itself when closed), not
    // shown; with goToLastPath it opens the place saved at the last close while it is made.
    std::shared_ptr<IExplorerForm> NewExplorer(bool goToLastPath) override;
    // Appends the window unless it is registered already; null is ignored.
    void AddExplorer(TCustomExplorerForm* form);
    // Removes the window; an unknown one changes nothing.
    void RemoveExplorer(TCustomExplorerForm* form);
    bool IsExplorer(const QObject* form) override;
    const QMetaObject* ExplorerFormClass() const override;
    int ExplorerCount() const;
    // Not saved between runs; false at start.
    bool ShowPrivate() const override { return FShowPrivate.load(); }
    void SetShowPrivate(bool value) override { FShowPrivate.store(value); }

private:
    mutable std::mutex FLock;
    std::vector<QPointer<TCustomExplorerForm>> FExplorers;
    std::atomic<bool> FShowPrivate{false};
};

// Start-up, once: explorers can be opened from then on (ExplorerManager answers the instance).
void InstallExplorerManager();
