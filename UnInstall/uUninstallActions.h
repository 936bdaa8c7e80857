#pragma once
// The uninstall actions 3 to 12 over the install scope, in their order: desktop entries, file
// associations, the still-image handler (none here), the feedback page, the leftovers of ours in the
// user's and the machine's folders, file actions (none here), the user's settings and collections
// through the main program, the program files, the per-user folders and the uninstaller's own file.
// Worker thread; failures to delete are silent, the run goes on.

#include "uInstallActions.h"

#include <QString>

constexpr qint64 ShortCutWeight = 131072;
constexpr qint64 AssociationWeight = 131072;
constexpr qint64 NotifyWeight = 1048576;
constexpr qint64 RegistryWeight = 655360;
constexpr qint64 FileActionWeight = 524288;
constexpr qint64 UserSettingsWeight = 1048576;
constexpr qint64 FileObjectWeight = 131072;
constexpr qint64 CacheWeight = 1048576;
constexpr qint64 SelfDeleteWeight = 524288;
// The association state the page gives every row: removed, our ids also from the user's choices.
constexpr quint8 UninstallAssociationState = 4;

class TUninstallShortCuts : public TInstallAction {
public:
    qint64 GetWeight() override;
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TInstallAssociations : public TInstallAction {
public:
    qint64 GetWeight() override;
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

// No still-image service here: it weighs nothing and does nothing.
class TUnInstallStillImageHandler : public TInstallAction {
public:
    qint64 GetWeight() override { return 0; }
    void Execute(const TActionProgressCallback&, void*) override {}
};

class TUninstallNotify : public TInstallAction {
public:
    qint64 GetWeight() override { return NotifyWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TUninstallRegistry : public TInstallAction {
public:
    qint64 GetWeight() override { return RegistryWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TInstallFileActions : public TInstallAction {
public:
    qint64 GetWeight() override;
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TUninstallUserSettingsAction : public TInstallAction {
public:
    qint64 GetWeight() override { return UserSettingsWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class EUninstallFiles : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deletes the program files itself where this user may, else through the elevated copy; raises
// EUninstallFiles when that was refused (the files stay).
class TUninstallFiles : public TInstallAction {
public:
    qint64 GetWeight() override;
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

class TUnInstallCacheHandler : public TInstallAction {
public:
    qint64 GetWeight() override { return CacheWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

// The uninstaller's own file went last with the program files; this keeps the step's share.
class TSelfDeleteActions : public TInstallAction {
public:
    qint64 GetWeight() override { return SelfDeleteWeight; }
    void Execute(const TActionProgressCallback& callback, void* callbackData) override;
};

// The parameters the main program gets for the user's data.
QString UserSettingsParameters(bool deleteSettings, bool deleteCollections);
// The feedback page's address: home page + "uninstall/" + "?v=" + version + "&ut=" + up time + "&f=" +
// counters, the values percent-encoded.
QString UninstallNotifyAddress(const QString& homePage, const QString& version, qint64 upTime,
                               const QString& counters);
// Whether a desktop entry's Exec value is exec.
bool DesktopEntryNamesExec(const QString& entryFile, const QString& exec);
