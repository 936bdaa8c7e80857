#pragma once
// Points the settings roots at files in a temporary folder for the length of a test.

#include "uRegistryStore.h"
#include "uSettings.h"

#include <QTemporaryDir>

class TScopedSettingsFiles {
public:
    TScopedSettingsFiles()
        : UserFile(FDir.filePath(QStringLiteral("config/Lumoria/user.reg"))),
          MachineFile(FDir.filePath(QStringLiteral("etc/machine.reg"))) {
        TRegistryStore::SetRootFiles(UserFile, MachineFile);
        AppSettings().ClearCache();
    }
    ~TScopedSettingsFiles() {
        // What the test counted is stored before its folder goes.
        AppSettings().WaitForBackgroundWrites();
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
    }
    TScopedSettingsFiles(const TScopedSettingsFiles&) = delete;
    TScopedSettingsFiles& operator=(const TScopedSettingsFiles&) = delete;

private:
    QTemporaryDir FDir;

public:
    const QString UserFile;
    const QString MachineFile;
};
