#pragma once
// The uninstall actions and the manager that runs them in order on the worker thread, each weighing its
// share of the progress. An action reports its own positions; the manager turns them into the run's.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TInstallAction;

// (callback data, the action, a stop flag, the action's total, the action's position).
using TActionProgressCallback =
    std::function<void(void* data, TInstallAction* action, quint8& terminate, qint64 total, qint64 position)>;

class TInstallAction {
public:
    virtual ~TInstallAction() = default;
    // Its share of the progress; 0 for an action with nothing to do here.
    virtual qint64 GetWeight() = 0;
    // Worker thread. Raises on failures the run cannot go on after.
    virtual void Execute(const TActionProgressCallback& callback, void* callbackData) = 0;
    // Stops the run after this action.
    void Cancel() { FIsTerminated = true; }
    bool IsTerminated() const { return FIsTerminated; }

protected:
    // Reports position of total through the callback.
    void Report(const TActionProgressCallback& callback, void* data, qint64 total, qint64 position);

private:
    bool FIsTerminated = false;
};

// (total of the whole run, done so far).
using TInstallProgress = std::function<void(qint64 total, qint64 position)>;

class TInstallManager {
public:
    template <class TAction, class... TArgs> TAction& AddAction(TArgs&&... args) {
        auto action = std::make_unique<TAction>(std::forward<TArgs>(args)...);
        TAction& added = *action;
        FActions.push_back(std::move(action));
        return added;
    }
    // Runs every action in order; false when one was cancelled (the ones after it do not run).
    bool Execute(const TInstallProgress& progress);
    const std::vector<std::unique_ptr<TInstallAction>>& Actions() const { return FActions; }

private:
    std::vector<std::unique_ptr<TInstallAction>> FActions;
    qint64 FTotal = 0;
    qint64 FCurrentlyDone = 0;
};

// The one manager with the uninstall actions in their order, made on first use.
TInstallManager& InstallManager();

// The progress picture's level 0..255: round(position x 255 / total); 0 while the total is 0.
int ProgressLevel(qint64 total, qint64 position);
