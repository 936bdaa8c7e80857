#pragma once
// What the collection-records scenarios need beyond the collection support: the real program started as
// a process of its own in the test's home (so that it can be ended the hard way, as a power cut or a
// kill does), and the checks a damaged or interrupted collection file must pass.
#include "CollectionSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uExplorerCollections.h"
#include "uFormLinkItemSelector.h"
#include "uProgramInfo.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace Scenario {

// The program built beside the scenarios.
inline QString ProgramFile() {
    char self[4096] = {};
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    const QString test = QFile::decodeName(QByteArray(self, size > 0 ? int(size) : 0));
    return QFileInfo(test).absolutePath() + QStringLiteral("/Lumoria");
}

// The program running as a process of its own, with the test's environment (its home) and no screen.
class TProgramProcess {
public:
    explicit TProgramProcess(const QStringList& arguments = {}) {
        std::vector<QByteArray> texts{QFile::encodeName(ProgramFile())};
        for (const QString& argument : arguments)
            texts.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> environment;
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            if (!entry.startsWith("QT_QPA_PLATFORM=") && !entry.startsWith("ASAN_OPTIONS="))
                environment.push_back(entry);
        }
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        // It is ended without its finalisation: what it still holds then is no leak.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0");
        std::vector<char*> envp;
        for (QByteArray& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // A build in progress replaces the program file for a moment.
        const QDeadlineTimer deadline(120000);
        for (;;) {
            FError = ::posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), envp.data());
            if (FError == 0)
                break;
            FPid = -1;
            if ((FError != EACCES && FError != ETXTBSY && FError != ENOENT) || deadline.hasExpired())
                break;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    ~TProgramProcess() { Kill(); }
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    bool Started() const { return FPid > 0; }
    // Whether it ended by itself (without waiting); its exit code is then ExitCode().
    bool Ended() {
        if (FPid <= 0)
            return true;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) != FPid)
            return false;
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        FPid = -1;
        return true;
    }
    int ExitCode() const { return FExitCode; }
    // The system's error number when it did not start.
    int Error() const { return FError; }
    // Ended at once, as kill -9 ends it; returns once the process is gone.
    void Kill() {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FError = 0;
    int FExitCode = -1;
};

// A bounded wait without the program's events (the program runs in another process).
inline bool WaitOutside(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The number a counting query gives while another process writes the collection; -1 while it cannot
// be read (not made yet, its tables not yet there), without failing the test.
inline int CountOutside(const QString& fileName, const char* sql) {
    if (!QFileInfo::exists(fileName))
        return -1;
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The records of the collection while another process writes it.
inline int RecordCountOutside(const QString& fileName) {
    return CountOutside(fileName, "SELECT COUNT(*) FROM ImageTable");
}

// Writes what the log beside the file holds into the file itself, as closing the program does.
inline bool CheckpointOutside(const QString& fileName) {
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK)
        done = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// SQLite's own verdict on the whole file: "ok" when every page and index is sound.
inline QString IntegrityOf(const TCollectionFile& collection) {
    return collection.Value(QStringLiteral("PRAGMA integrity_check")).toString();
}

// Files holding more than one record.
inline QStringList FilesWithSeveralRecords(const TCollectionFile& collection) {
    QStringList files;
    for (const auto& row : collection.Rows(
             QStringLiteral("SELECT FFileName FROM ImageTable GROUP BY FFileName HAVING COUNT(*) > 1")))
        files << row.front().toString();
    return files;
}

// Overwrites a page of the table (a leaf below the root, or the root when the table has no other page;
// `pageKind` as SQLite's page statistics name it) while no connection writes the file; the rows that
// were on it, -1 when nothing was damaged.
inline int DamagePageOf(const QString& fileName, const QString& table,
                        const QString& pageKind = QStringLiteral("leaf")) {
    qint64 page = 0;
    int cells = 0;
    qint64 pageSize = 0;
    {
        const TCollectionFile collection(fileName);
        const auto rows =
            collection.Rows(QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = ? AND "
                                           "pagetype = ? ORDER BY path = '/', path DESC LIMIT 1"),
                            {table, pageKind});
        if (rows.empty())
            return -1;
        page = rows[0][0].toLongLong();
        cells = rows[0][1].toInt();
        pageSize = collection.Value(QStringLiteral("PRAGMA page_size")).toLongLong();
    }
    if (page <= 1 || pageSize <= 0)
        return -1;
    QFile file(fileName);
    const bool done = file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize) &&
                      file.write(QByteArray(int(pageSize), '\x5a')) == pageSize;
    return done ? cells : -1;
}

// The collection the first start makes in the user's documents.
inline QString DocumentsCollection() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Photos - %1.lumoria").arg(LoginName()));
}

// The files beside the collection that keep a damaged one.
inline QStringList KeptDamagedFiles(const QString& collection) {
    const QFileInfo info(collection);
    return info.dir().entryList({info.completeBaseName() + QStringLiteral(" (damaged *).lumoria")},
                                QDir::Files);
}

inline const QString TripsTitle = QStringLiteral("Trips 2024");

inline QString TripsCollection() {
    return QFileInfo(DocumentsCollection()).dir().filePath(TripsTitle + QStringLiteral(".lumoria"));
}

// The collection file added to the list of collections under the title, as the list editor keeps it.
inline void AddToTheListOfCollections(const QString& title, const QString& fileName) {
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    list.push_back(std::make_unique<TDatabaseInfo>(title, fileName, GetProgramFilePath() + QStringLiteral(",0"),
                                                   QString(), qint32(list.size())));
    TDBManager::WriteCollectionList(list);
    // What the program wrote into it is in the file itself, not only in the log beside it.
    ASSERT_TRUE(CheckpointOutside(fileName));
}

// A second collection the user made and added to the list of collections.
inline void RegisterTripsCollection() {
    ASSERT_TRUE(TDBManager::CreateDBbyName(TripsCollection()));
    AddToTheListOfCollections(TripsTitle, TripsCollection());
}

inline TDatabaseInfoControl* CollectionPanelOf(TExplorer& explorer) {
    return explorer.Form().CollectionSwitcher().CollectionPanel();
}

// What the collection panel reads: its title link and its count, "" for a count not shown.
inline QString PanelText(TExplorer& explorer) {
    TDatabaseInfoControl* panel = CollectionPanelOf(explorer);
    if (!panel)
        return QString();
    const auto* title = panel->findChild<Zarvik::TWebLink*>(TDatabaseInfoControl::TitleName);
    const auto* count = panel->findChild<QLabel*>(TDatabaseInfoControl::LabelName);
    return (title ? title->Text() : QString()) + QStringLiteral(" | ") +
           (count && count->isVisible() ? count->text() : QString());
}

// The collection arrow of the panel, then the collection's entry in its list.
inline void SwitchToCollection(TExplorer& explorer, const QString& title) {
    ASSERT_TRUE(WaitFor([&] { return CollectionPanelOf(explorer) != nullptr; }, 10000)) << "no panel";
    const auto choice = ChooseFromNextMenu(title);
    Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::ArrowName));
    ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "the collection list did not open";
    EXPECT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
}

// The window once the first synchronisation ended and the user added the second collection.
inline TExplorer ExplorerWithTripsRegistered() {
    TExplorer explorer = WaitForExplorer();
    EXPECT_TRUE(WaitForCollectionToSettle());
    RegisterTripsCollection();
    return explorer;
}

inline bool IsCurrent(const QString& collectionFile) {
    return QFileInfo(CurrentCollection().FileName()).absoluteFilePath() == collectionFile;
}

// The collection arrow's "Edit": the list of collections, which `listed` acts on.
inline void OpenTheListOfCollections(TExplorer& explorer, const std::shared_ptr<bool>& listed) {
    const auto edit = ChooseFromNextMenu(QStringLiteral("Edit"));
    Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::ArrowName));
    ASSERT_TRUE(WaitFor([&] { return *listed; }, 20000)) << "the list of collections did not open";
}

// Clicks the collection's row of the list; the link of its editor by name once it shows, else nullptr.
inline Zarvik::TWebLink* OpenTheRow(QWidget* dialog, const QString& title, const QString& linkName) {
    Zarvik::TWebLink* row = nullptr;
    for (auto* link : dialog->findChildren<Zarvik::TWebLink*>(QStringLiteral("RowLink")))
        if (link->Text() == title)
            row = link;
    EXPECT_NE(row, nullptr) << "the list has no row for " << title.toStdString();
    if (!row)
        return nullptr;
    Click(row);
    Zarvik::TWebLink* wanted = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        wanted = dialog->findChild<Zarvik::TWebLink*>(linkName);
        return wanted && wanted->isVisible();
    }, 10000))
        << "the row did not open";
    return wanted && wanted->isVisible() ? wanted : nullptr;
}

} // namespace Scenario
