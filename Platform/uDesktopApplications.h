#pragma once
// The desktop's applications as freedesktop desktop entries: reading an entry, the applications of a
// MIME type in the desktop's order (defaults, added and removed associations, the caches), and
// starting an application on files. A command is always an argument list started without a shell:
// the Exec line is split by the desktop-entry quoting rules and its field codes are expanded into
// whole arguments, so no file name can turn into another argument. Calls block on the files only;
// starting never waits for the application. Any thread.

#include "uDesktopAssociations.h"

#include <QHash>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TDesktopEntry {
    QString Id;       // "org.example.Viewer.desktop", subfolders joined by "-"
    QString FilePath; // the entry file
    QString Type;
    QString Name;
    QString Exec; // unescaped as a string, not yet split
    QString TryExec;
    QString Icon;
    QStringList MimeTypes;
    bool NoDisplay = false;
    bool Hidden = false;
    bool Terminal = false; // runs in a terminal window
};

// The string escapes of desktop-entry values (\s \n \t \r \\); an unknown one stays as written.
QString UnescapeDesktopString(const QString& value);
// The keys of the "[Desktop Entry]" group, values unescaped; localised keys ("Name[de]") keep their
// suffix, and a key written twice counts the first time. nullopt when there is no such group.
std::optional<QHash<QString, QString>> DesktopEntryKeys(const QByteArray& content);
// The "[Desktop Entry]" group of the file; nullopt when it cannot be read or has no such group.
std::optional<TDesktopEntry> ReadDesktopEntry(const QString& filePath, const QString& id = QString());

// Blanks separate arguments, double quotes group, and inside quotes a backslash keeps the next
// character when `escapable` holds it. nullopt for an unmatched quote.
std::optional<QStringList> SplitQuotedArguments(const QString& text, const QString& escapable);
// The Exec value split into arguments by the desktop-entry rules (blanks separate, double quotes
// group, inside them a backslash keeps the next of " ` $ \). nullopt for an unmatched quote.
std::optional<QStringList> SplitDesktopExec(const QString& exec);

// The runs of an entry for the files: %f and %u give one run per file, %F and %U one run with every
// file, an entry without a file code one run without files. %i gives "--icon" and the icon, %c the
// name, %k the entry file, %% a "%"; the deprecated codes go. Empty when Exec cannot be split.
std::vector<QStringList> DesktopEntryCommands(const TDesktopEntry& entry, const QStringList& files);

// The program of the first argument: itself when absolute, else found on PATH; "" when missing.
QString FindProgram(const QString& program);
// The desktop's terminal emulator (x-terminal-emulator on PATH), which runs "-e program arguments";
// "" when there is none.
QString TerminalEmulator();

class TDesktopApplications {
public:
    explicit TDesktopApplications(TDesktopFolders folders = TDesktopFolders::FromEnvironment(),
                                  QString terminal = TerminalEmulator());

    // Every installed application entry, each id once (the user's folder first); hidden ones left out.
    std::vector<TDesktopEntry> InstalledApplications() const;
    // The entry of that id, when installed and not hidden.
    std::optional<TDesktopEntry> FindEntry(const QString& id) const;
    // The applications that open the MIME type, the default first, each once.
    std::vector<TDesktopEntry> ApplicationsForType(const QString& mimeType) const;
    // The first installed application whose command starts that program file (compared after
    // resolving links); nullopt for none.
    std::optional<TDesktopEntry> EntryOfProgram(const QString& programFile) const;
    // The application that opens files of the type: the first that shows a window of its own, else
    // the first that needs a terminal while there is a terminal emulator; nullopt when none can.
    std::optional<TDesktopEntry> OpenerForType(const QString& mimeType) const;
    // The terminal emulator entries with Terminal=true run in; "" for none.
    const QString& Terminal() const { return FTerminal; }

private:
    QStringList ApplicationFolders() const;
    TDesktopFolders FFolders;
    QString FTerminal;
};

// Starts the runs of the entry for the files, never through a shell; an entry that needs a terminal
// runs inside `terminal`, and does not start without one. False when any run did not start.
bool LaunchDesktopEntry(const TDesktopEntry& entry, const QStringList& files,
                        const QString& terminal = TerminalEmulator());

// The MIME type of a file by name and contents; a database file this process has open is typed by
// its name alone (see IsOpenDatabaseFile: reading it here would drop SQLite's locks on it).
QMimeType FileMimeType(const QString& fileName);
// FileMimeType's name.
QString MimeTypeOfFile(const QString& fileName);
// Programs, scripts and application entries: opening one would run it.
bool IsRunnableType(const QString& mimeType);

// Opens each file with its type's opener (OpenerForType), files of one type together: an application
// that needs a terminal runs in the terminal emulator, as started without one it would run unseen.
// Files of a runnable type and files whose type has no opener are left out. False when any file was left
// out or any start failed.
bool OpenWithDefaultApplication(const QStringList& files,
                                const TDesktopApplications& applications = TDesktopApplications());
