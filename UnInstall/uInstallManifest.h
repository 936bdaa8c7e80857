#pragma once
// The install manifest that `cmake --install` writes to <prefix>/share/lumoria/install.manifest: every
// installed file, one absolute path a line (the manifest itself among them), then the folders the install
// made, each marked by a trailing "/". The uninstaller deletes only what a manifest lists that passes
// every check here; a manifest with one bad line is refused whole. Blocks on files; any thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

inline const QString InstallManifestRelativePath = QStringLiteral("share/lumoria/install.manifest");
inline const QString InstalledDataRelativePath = QStringLiteral("share/lumoria");
inline const QString InstalledMainProgramRelativePath = QStringLiteral("bin/Lumoria");
inline const QString InstalledHelpersRelativePath = QStringLiteral("libexec/lumoria");

struct TInstallManifest {
    QStringList Files;       // in the manifest's order
    QStringList MadeFolders; // without their mark, in the manifest's order
};

// The lines as they stand; empty lines are skipped. Checks nothing.
TInstallManifest ParseInstallManifest(const QByteArray& bytes);
// The manifest file read whole (4 MiB at most); nullopt with the reason in `error` when it cannot be.
std::optional<TInstallManifest> ReadInstallManifest(const QString& fileName, QString* error = nullptr);

// Whether the uninstaller may delete a listed path: absolute, no "." or ".." part, inside the prefix and
// not the prefix itself, and no folder on the way (a link) leading out of the prefix. "" when it may,
// else why not.
QString ListedPathError(const QString& prefix, const QString& path);

// The prefix of an installed helper program "<prefix>/libexec/lumoria/<name>" or an installed program
// "<prefix>/bin/<name>"; "" for any other place (a build tree).
QString InstallPrefixOfProgram(const QString& programFile);

// What the uninstaller found about the installation it belongs to.
struct TInstallation {
    QString Prefix;      // without trailing "/"; "" when there is none to uninstall
    QString Program;     // the running uninstaller's file
    QString MainProgram; // "<prefix>/bin/Lumoria"
    TInstallManifest Manifest;
    QString Error; // why nothing may be deleted; "" when Prefix is set
};

// The installation the program file belongs to: taken only when its prefix's manifest can be read,
// every listed path passes ListedPathError and the program itself is listed.
TInstallation ProbeInstallation(const QString& programFile);

// Where the running uninstaller's file is: /proc/self/exe unless a test put another probe in. An empty
// probe restores that; returns the probe installed before.
using TProgramPathProbe = std::function<QString()>;
TProgramPathProbe SetProgramPathProbe(TProgramPathProbe probe);
QString UninstallerProgramPath();

// ProbeInstallation of the running uninstaller.
TInstallation CurrentInstallation();
// The installed main program of the running uninstaller's installation; "" when there is none.
QString GetInstalledFileName();
