/*
 * Runs the uninstall actions one after another and turns their own progress into that of the whole
 * run. The manager sums the weights first, then adds each finished action's weight to
 * FCurrentlyDone, on top of which the running action's position is reported.
 */
#include "uInstallActions.h"

#include "uCloseApplications.h"
#include "uUninstallActions.h"

#include <cmath>

void TInstallAction::Report(const TActionProgressCallback& callback, void* data, qint64 total,
                            qint64 position) {
    quint8 terminate = 0;
    if (callback)
        callback(data, this, terminate, total, position);
}

bool TInstallManager::Execute(const TInstallProgress& progress) {
    FTotal = 0;
    for (const auto& action : FActions)
        FTotal += action->GetWeight();
    FCurrentlyDone = 0;
    // The action's own total is not needed: its weight is what it adds to the run.
    const TActionProgressCallback callback = [this, &progress](void*, TInstallAction*, quint8&, qint64,
                                                               qint64 position) {
        // With weights 10 and 30, the second action at position 15 reports 25 of 40. Positions
        // therefore have to be in the same unit as the weight.
        if (progress)
            progress(FTotal, FCurrentlyDone + position);
    };
    for (const auto& action : FActions) {
        // Read before Execute, so the action adds the weight it had on entry even if its work
        // changes what GetWeight returns.
        const qint64 weight = action->GetWeight();
        action->Execute(callback, nullptr);
        if (action->IsTerminated())
            return false;
        FCurrentlyDone += weight;
    }
    return true;
}

TInstallManager& InstallManager() {
    static TInstallManager manager = [] {
        TInstallManager m;
        m.AddAction<TInstallCloseApplication>();
        m.AddAction<TInstallCloseRelatedApplications>();
        m.AddAction<TUninstallShortCuts>();
        m.AddAction<TInstallAssociations>();
        m.AddAction<TUnInstallStillImageHandler>();
        m.AddAction<TUninstallNotify>();
        m.AddAction<TUninstallRegistry>();
        m.AddAction<TInstallFileActions>();
        m.AddAction<TUninstallUserSettingsAction>();
        m.AddAction<TUninstallFiles>();
        m.AddAction<TUnInstallCacheHandler>();
        m.AddAction<TSelfDeleteActions>();
        return m;
    }();
    return manager;
}

int ProgressLevel(qint64 total, qint64 position) {
    if (total <= 0)
        return 0;
    // Calculated in double, so a large position times 255 cannot overflow. Half of the total gives
    // 127.5, rounded to 128; positions beyond the total are held at 255.
    const double level = std::nearbyint(double(position) * 255.0 / double(total));
    return int(qBound(0.0, level, 255.0));
}
