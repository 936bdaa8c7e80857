#pragma once
// Fixtures of the schema and context tests: the user's settings in a temporary file, a fake upgrade
// window that records what it is told, a fixed backup clock, and reads of a collection's layout.

#include "DatabaseTestSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uCRC32.h"
#include "uCollectionUpgradeUI.h"
#include "uDBScheme.h"
#include "uRegistryStore.h"
#include "uSettings.h"
#include "uVersionUtils.h"

#include <QCoreApplication>
#include <QThread>

// The settings in files of a temporary folder for the length of a test.
using TScopedUserSettings = TScopedSettingsFiles;

// Where CheckVersion keeps what it found for this program version.
inline QString CheckedVersionKey(const QString& fileName) {
    return QStringLiteral("Software\\Lumoria\\CollectionSettings\\%1_%2")
        .arg(QStringLiteral("%1").arg(StringCRC(fileName), 8, 16, QLatin1Char('0')).toUpper(),
             GetProgramVersionString());
}

// What the fake windows were told, in order; every call is checked to come on the GUI thread.
struct TUpgradeUILog {
    QStringList Events;
    QList<qint64> Progress;
    int SplashClosed = 0;
    int WindowsMade = 0;
    bool OffMainThread = false;

    void Note(const QString& event) {
        Events.append(event);
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            OffMainThread = true;
    }
};

class TFakeTaskStatus : public IBackgroundTaskStatus {
public:
    explicit TFakeTaskStatus(TUpgradeUILog& log) : FLog(log) {}
    // Modal as a window is: events are served until the task closes it.
    int ShowModal() override {
        FLog.Note(QStringLiteral("show"));
        ProcessEventsUntil([this] { return FClosed; });
        return 1;
    }
    void SetProgress(qint64 done, qint64 total) override {
        FLog.Note(QStringLiteral("progress %1/%2").arg(done).arg(total));
        FLog.Progress.append(done);
    }
    void SetText(const QString& text) override { FLog.Note(QStringLiteral("text ") + text); }
    void CloseWindow() override {
        FLog.Note(QStringLiteral("close"));
        FClosed = true;
    }

private:
    TUpgradeUILog& FLog;
    bool FClosed = false;
};

class TFakeUpgradeUI : public ICollectionUpgradeUI {
public:
    std::shared_ptr<IBackgroundTaskStatus> CreateBackgroundTaskStatus() override {
        ++Log.WindowsMade;
        return std::make_shared<TFakeTaskStatus>(Log);
    }
    void CloseSplashWindow() override {
        Log.Note(QStringLiteral("splash"));
        ++Log.SplashClosed;
    }

    TUpgradeUILog Log;
};

// Installs a fake upgrade UI while it lives.
class TScopedUpgradeUI {
public:
    TScopedUpgradeUI() : UI(std::make_shared<TFakeUpgradeUI>()) { FSaved = SetCollectionUpgradeUI(UI); }
    ~TScopedUpgradeUI() { SetCollectionUpgradeUI(FSaved); }
    TScopedUpgradeUI(const TScopedUpgradeUI&) = delete;
    TScopedUpgradeUI& operator=(const TScopedUpgradeUI&) = delete;

    const std::shared_ptr<TFakeUpgradeUI> UI;

private:
    std::shared_ptr<ICollectionUpgradeUI> FSaved;
};

// The backup clock stands at the given local time while it lives.
class TScopedBackupClock {
public:
    explicit TScopedBackupClock(const QDateTime& time) {
        FSaved = SetBackupClock([time] { return time; });
    }
    ~TScopedBackupClock() { SetBackupClock(FSaved); }
    TScopedBackupClock(const TScopedBackupClock&) = delete;
    TScopedBackupClock& operator=(const TScopedBackupClock&) = delete;

private:
    TBackupClock FSaved;
};

// Rows of a statement run on its own connection, each row's columns joined by "|" (NULL as "<null>").
inline QStringList ReadRows(const QString& fileName, const QString& sql) {
    TSQLiteConnection connection(fileName);
    TSQLiteQuery query(connection);
    query.SetSQL(sql);
    query.Open();
    QStringList rows;
    for (; !query.Eof(); query.Next()) {
        QStringList columns;
        for (int i = 0; i < query.FieldCount(); ++i)
            columns.append(query.Fields(i).IsNull() ? QStringLiteral("<null>") : query.Fields(i).AsString());
        rows.append(columns.join(u'|'));
    }
    return rows;
}

// The table's columns in order, each "name" or "name NOT NULL".
inline QStringList TableColumns(const QString& fileName, const QString& table) {
    return ReadRows(fileName,
                    QStringLiteral("SELECT name || CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END "
                                   "FROM pragma_table_info('%1')")
                        .arg(table));
}

// The table's indexes made by statements, each "name" or "name UNIQUE", sorted.
inline QStringList TableIndexes(const QString& fileName, const QString& table) {
    return ReadRows(fileName, QStringLiteral("SELECT name || CASE WHEN \"unique\" THEN ' UNIQUE' ELSE '' END "
                                             "FROM pragma_index_list('%1') WHERE origin = 'c' ORDER BY name")
                                  .arg(table));
}

// A collection in the layout the creation steps leave, stamped version 2 (upgradeable).
inline void MakeVersion2Layout(const QString& fileName) {
    TDBScheme::CreateDatabaseFile(fileName);
    TDBScheme::ADOCreateSettingsTable(fileName);
    TDBScheme::ADOCreateImageTable(fileName);
    TDBScheme::ADOCreateGroupsTable(fileName);
    TDBScheme::ADOCreateObjectsTable(fileName);
    TDBScheme::ADOCreateObjectMappingTable(fileName);
    TDBScheme::SetCollectionVersion(fileName, 2);
}
