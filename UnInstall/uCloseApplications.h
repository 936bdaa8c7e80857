#pragma once
// The first two uninstall actions: the running main program is asked to close (its hand-over server
// stands for the hidden window found by its caption; the wait lasts until it no longer serves under
// either caption and no process runs the installed program), and every other program that maps one of the
// installed programs is shown until the user has closed it or cancels. Worker thread.

#include "uInstallActions.h"

#include <QString>
#include <QStringList>

#include <functional>

constexpr qint64 CloseApplicationWeight = 1048576;
constexpr int CloseApplicationWaitMs = 10000;
constexpr int CloseApplicationPollMs = 100;

class TInstallCloseApplication : public TInstallAction {
public:
    qint64 GetWeight() override { return CloseApplicationWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TInstallCloseRelatedApplications : public TInstallAction {
public:
    qint64 GetWeight() override { return CloseApplicationWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

// The listed ELF files of the running installation but the uninstaller itself.
QStringList InstalledModulePaths();

// Any thread, blocking: shows the busy programs on the GUI thread; true when the user chose Retry.
bool NotifyUserAboutClosingApplication(const QStringList& programs);
