#pragma once
// The status side of a bench's explorer window: the benches time the listing, not what a window shows.

#include "uExplorerThreadTargets.h"

class TSilentExplorerStatus : public IExplorerStatusTarget {
public:
    void SetStatusText(const QString&) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressNormal() override {}
    void SetProgressMarquee() override {}
    void HideProgress() override {}
    void ShowLoadingSign() override {}
    void HideLoadingSign() override {}
    void FinishLoading() override {}
    void GoBackOrHome() override {}
    void ShowPersonsHint(const QString&, const QString&) override {}
    void ShowPrivateLeftOut(int) override {}
};
