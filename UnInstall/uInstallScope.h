#pragma once
// The install scope: what the uninstaller removes. Its files are the install manifest's, in order, with
// the program's data folder after them as one folder object; the main program carries the desktop
// entries of ours that name it as its shortcuts. The page fills the scope on the GUI thread before the
// worker starts; the worker only reads it.

#include "uInstallManifest.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// "%PROGRAM%" and its companions, each replaced at its first occurrence, letter case ignored.
struct TInstallPlaceholders {
    QString Version = QStringLiteral("4.5"); // "{V}"
    QString Language;                        // "{LNG}", lower case
    QString Program;                         // "%PROGRAM%": the install folder without trailing "/"
    QString StartMenu;                       // "%STARTMENU%": the user's applications folder
    QString Desktop;                         // "%DESKTOP%"
};
QString ResolveInstallPathWith(const QString& text, const TInstallPlaceholders& values);

class TShortCut {
public:
    QString First;  // empty, or an internet shortcut's file
    QString Second; // the shortcut file, or an internet shortcut's address
};
using TShortCuts = std::vector<TShortCut>;

class TFileAction {
public:
    QString Text;
    quint8 Kind = 0; // 0 run at install, 1 run at uninstall, 2 install a font, 3 remove a font
};
using TFileActions = std::vector<TFileAction>;

class TInstallObject {
public:
    virtual ~TInstallObject() = default;
};

class TDiskObject : public TInstallObject {
public:
    TDiskObject(QString name, QString location, QString description = QString())
        : Name(std::move(name)), Location(std::move(location)), Description(std::move(description)) {}
    virtual bool IsDirectory() const = 0;

    TShortCuts ShortCuts;
    TFileActions Actions;
    QString Name;
    QString Location; // with placeholders
    QString Description;
};

class TFileObject : public TDiskObject {
public:
    using TDiskObject::TDiskObject;
    bool IsDirectory() const override { return false; }
};

class TDirectoryObject : public TDiskObject {
public:
    using TDiskObject::TDiskObject;
    bool IsDirectory() const override { return true; }
};

using TScopeFiles = std::vector<std::unique_ptr<TDiskObject>>;

struct TUninstallOptions {
    bool DeleteUserSettings = true;
    bool DeleteRegisteredCollections = false;
};

class TInstall {
public:
    virtual ~TInstall() = default;

    // Takes an installation's files (nothing when it has none) and the install folder.
    void SetInstallation(const TInstallation& installation);
    const TInstallation& Installation() const { return FInstallation; }
    // The prefix with a trailing "/"; "" when there is nothing to uninstall.
    QString InstallFolder() const;

    TScopeFiles Files;
    TUninstallOptions Options;
    bool UninstallMode = false;

private:
    TInstallation FInstallation;
};

// The scope of this version of the program.
class TLumoriaInstall_V23 : public TInstall {};

// The one scope, made on first use. GUI thread while the page fills it, then the worker's.
TInstall& InstallScope();

// The placeholders of the running uninstaller: the scope's install folder, the current language, the
// user's applications and desktop folders.
TInstallPlaceholders CurrentPlaceholders();
QString ResolveInstallPath(const QString& text);
// ResolveInstallPath of the object's location + "/" + name.
QString ObjectPath(const TDiskObject& object);
