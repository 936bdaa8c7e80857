#pragma once
// The program's file associations on a freedesktop desktop. An extension maps to a MIME type through
// the MIME database; one the database does not know gets a type of ours (a package in the user's MIME
// folder, remembered in the settings store because the database rereads only now and then). The
// program opens a type when its open entry is the type's default in the user's data-folder
// "mimeapps.list" (state 3), and offers its View entry beside another opener when that entry is
// listed there under "[Added Associations]" (state 2). Reading follows the desktop's lookup order, so
// a choice in the config folders wins over ours.
//
// Rows are plain values, so the uninstaller drives this without picture classes. Calls block on the
// files and on "update-mime-database"; they take no lock and belong to the thread that calls them.
// Failed writes raise EDesktopAssociations and leave the file as it was.

#include "uRegistryStore.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

inline const QString LumoriaOpenEntryId = QStringLiteral("lumoria.desktop");
inline const QString LumoriaViewEntryId = QStringLiteral("lumoria-view.desktop");
// The key that marks the open entry `cmake --install` put in the menu: an installed entry naming the
// program is used as it is, never rewritten or deleted here.
inline const QByteArray InstalledEntryKey = QByteArrayLiteral("X-Lumoria-Installed");
// The open entry's texts, the same in the installed entry (cmake/InstallSteps.cmake).
inline const QString LumoriaEntryComment = QStringLiteral("Find, protect and organise your photos");
inline const QString LumoriaEntryIcon = QStringLiteral("lumoria");
inline const QString LumoriaEntryCategories = QStringLiteral("Graphics;Photography;");
// Values kept per MIME type under TDesktopFolders::SettingsKey.
inline const QString LumoriaOwnerValue = QStringLiteral("Lumoria_Owner");
inline const QString LumoriaPreviousAssociationValue = QStringLiteral("Lumoria_PreviousAssociation");

class EDesktopAssociations : public std::runtime_error {
public:
    explicit EDesktopAssociations(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// Where associations live; FromEnvironment reads the XDG variables with their documented defaults.
struct TDesktopFolders {
    QString DataHome;         // $XDG_DATA_HOME, else ~/.local/share
    QStringList DataDirs;     // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
    QString ConfigHome;       // $XDG_CONFIG_HOME, else ~/.config
    QStringList ConfigDirs;   // $XDG_CONFIG_DIRS, else /etc/xdg
    QStringList DesktopNames; // $XDG_CURRENT_DESKTOP split at ":", lower case
    QString SettingsKey;      // settings key holding one sub-key per MIME type

    static TDesktopFolders FromEnvironment();
    QString ApplicationsFolder() const { return DataHome + QStringLiteral("/applications"); }
    QString MimeFolder() const { return DataHome + QStringLiteral("/mime"); }
};

struct TDesktopAssociationRow {
    QString Extension;   // with its dot: ".jpg"
    QString Description; // the comment of a type we define for the extension
    int State = 0;       // wanted: 0 or 1 remove where present, 2 View entry, 3 open, 4 remove always
};

// Called before each row; setting `cancel` stops the loop.
using TDesktopAssociationProgress = std::function<void(int index, int count, bool& cancel)>;

// The Exec value of our entries: the program path, quoted where the desktop-entry rules need it, then " %f",
// all escaped as a desktop-entry string.
QString DesktopEntryExecValue(const QString& programFile);

// The Exec value of a desktop entry file as written; "" when it has none or cannot be read.
QString DesktopEntryExec(const QString& entryFile);

class TDesktopAssociations {
public:
    explicit TDesktopAssociations(TDesktopFolders folders = TDesktopFolders::FromEnvironment(),
                                  std::shared_ptr<TRegistryStore> store = TRegistryStore::UserRoot());
    ~TDesktopAssociations();
    TDesktopAssociations(const TDesktopAssociations&) = delete;
    TDesktopAssociations& operator=(const TDesktopAssociations&) = delete;

    // The MIME type of the extension (ours when we defined one); "" when none is known.
    QString MimeTypeOf(const QString& extension);
    // 0 no handler, 1 another application's, 2 our View entry added, 3 opened by us. 0 for an
    // extension that is not a plain ".name".
    int GetCurrentState(const QString& extension);
    // Applies the wanted state of every row. Rows sharing a MIME type act as one: 3 wins over 2, 2
    // over removal. Writes our desktop entries while any line names them, deletes them when none does;
    // an installed open entry naming the program is neither written nor deleted.
    void Apply(const QString& programFile, const QString& viewName,
               const std::vector<TDesktopAssociationRow>& rows, const TDesktopAssociationProgress& progress);
    // Takes our entries off the extension's type, restores the default we replaced, drops a type we
    // defined; with `removeUserChoice` also our ids from the user's config "mimeapps.list".
    void Remove(const QString& extension, bool removeUserChoice);

private:
    class TState;
    void ApplyRows(const std::vector<TDesktopAssociationRow>& rows, const std::vector<QString>& types,
                   const QHash<QString, int>& wanted, const TDesktopAssociationProgress& progress);
    std::unique_ptr<TState> FState;
};
