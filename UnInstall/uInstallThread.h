#pragma once
// The worker that runs the uninstall actions: progress to the main window, a box when the run was
// aborted or raised, and the main window closed at the end (which ends the program).

#include "uDBThread.h"

class TFrmMain;

class TInstallThread : public TDBThread {
public:
    explicit TInstallThread(TFrmMain* owner);
    QString GetThreadID() const override { return QStringLiteral("Setup"); }

protected:
    void Execute() override;

private:
    void InstallCallBack(qint64 total, qint64 position);

    TFrmMain* FOwner;
    qint64 FTotal = 0;
    qint64 FPosition = 0;
};

inline const QString InstallationAbortedText = QStringLiteral("Installation was aborted!");
