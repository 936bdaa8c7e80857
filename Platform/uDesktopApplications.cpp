/*
 * Finds installed desktop entries, ranks those that handle a MIME type and starts the chosen one
 * on files. An entry file is parsed into keys and then a TDesktopEntry; its Exec line is split
 * into arguments, the percent codes are filled in, and the resulting command lines are started
 * detached. The lookups of TDesktopApplications go through the application folders in order, so an
 * earlier folder masks a later one, and they read the files afresh on each call.
 * OpenWithDefaultApplication joins the two halves: it sorts files by type, asks OpenerForType for
 * an entry and passes it to LaunchDesktopEntry.
 */
#include "uDesktopApplications.h"

#include "uAtomicFile.h"
#include "uMimeAppsList.h"
#include "uPlatformLog.h"
#include "uSQLiteConnection.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <map>

namespace {

constexpr qint64 MaxEntrySize = 256 * 1024;
constexpr qint64 MaxCacheSize = 4 * 1024 * 1024;

QStringList SplitList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u';', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

bool IsFileCode(const QString& argument, QChar code) {
    return argument == QString(u'%') + code;
}

// Expands the codes inside one argument; %F, %U and %i only stand alone and are handled before.
QString ExpandInside(const QString& argument, const TDesktopEntry& entry, const QString& file) {
    QString result;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        if (c != u'%' || i + 1 >= argument.size()) {
            result += c;
            continue;
        }
        // The code is consumed together with its percent sign, so in "%%f" the f is plain text and
        // the result is "%f". Both %f and %u get the file exactly as passed in, not turned into a
        // URL.
        const QChar code = argument.at(++i);
        if (code == u'%')
            result += u'%';
        else if (code == u'f' || code == u'u')
            result += file;
        else if (code == u'c')
            result += entry.Name;
        else if (code == u'k')
            result += entry.FilePath;
        // Every other code, deprecated or unknown, expands to nothing.
    }
    return result;
}

bool HasCode(const QStringList& arguments, const QString& codes) {
    for (const QString& argument : arguments)
        for (qsizetype i = 0; i + 1 < argument.size(); ++i)
            if (argument.at(i) == u'%') {
                if (codes.contains(argument.at(i + 1)))
                    return true;
                ++i; // "%%" is a literal
            }
    return false;
}

QStringList ExpandRun(const QStringList& arguments, const TDesktopEntry& entry, const QStringList& files,
                      const QString& file) {
    // Builds one command line. An empty `file` means there is none for %f and %u, either because
    // no files were given or because the entry takes the whole list at once.
    QStringList run;
    for (const QString& argument : arguments) {
        if (IsFileCode(argument, u'F') || IsFileCode(argument, u'U'))
            run << files;
        else if (IsFileCode(argument, u'i')) {
            if (!entry.Icon.isEmpty())
                run << QStringLiteral("--icon") << entry.Icon;
        } else if (argument.size() == 2 && argument.at(0) == u'%' &&
                   (QStringLiteral("dDnNvm").contains(argument.at(1)) ||
                    (file.isEmpty() && (argument.at(1) == u'f' || argument.at(1) == u'u')))) {
            continue; // a code standing for nothing leaves no argument
        } else
            run << ExpandInside(argument, entry, file);
    }
    return run;
}

} // namespace

// Undoes the first of two escaping layers; for Exec, SplitQuotedArguments undoes the second.
// Inside quotes, \\$ in the file becomes \$ here and $ there. An unknown pair such as \$ keeps its
// backslash, as does a lone backslash at the end.
QString UnescapeDesktopString(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else
            result += QStringView(value).mid(i - 1, 2);
    }
    return result;
}

std::optional<QHash<QString, QString>> DesktopEntryKeys(const QByteArray& content) {
    QHash<QString, QString> keys;
    bool inEntryGroup = false;
    bool found = false;
    const QStringList lines = QString::fromUtf8(content).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Another group's header switches reading off, so its Exec cannot mix with the main
            // one. The closing bracket is tested first because a lone "[" would give sliced a
            // negative length.
            inEntryGroup =
                line.endsWith(u']') && line.sliced(1, line.size() - 2) == QStringLiteral("Desktop Entry");
            found = found || inEntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntryGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of two equal keys wins. A translated name such as Name[de] is a key of its own
        // and leaves Name alone.
        if (!keys.contains(key))
            keys.insert(key, UnescapeDesktopString(line.mid(equals + 1).trimmed()));
    }
    if (!found)
        return std::nullopt;
    return keys;
}

std::optional<TDesktopEntry> ReadDesktopEntry(const QString& filePath, const QString& id) {
    const TWholeFile file = ReadWholeFile(filePath, MaxEntrySize);
    if (!file.Error.isEmpty())
        return std::nullopt;
    const std::optional<QHash<QString, QString>> keys = DesktopEntryKeys(file.Bytes);
    if (!keys)
        return std::nullopt;
    TDesktopEntry entry;
    entry.Id = id.isEmpty() ? QFileInfo(filePath).fileName() : id;
    entry.FilePath = filePath;
    entry.Type = keys->value(QStringLiteral("Type"));
    entry.Name = keys->value(QStringLiteral("Name"));
    entry.Exec = keys->value(QStringLiteral("Exec"));
    entry.TryExec = keys->value(QStringLiteral("TryExec"));
    entry.Icon = keys->value(QStringLiteral("Icon"));
    entry.MimeTypes = SplitList(keys->value(QStringLiteral("MimeType")));
    // Only the exact text true counts; True or 1 reads as false.
    entry.NoDisplay = keys->value(QStringLiteral("NoDisplay")) == QStringLiteral("true");
    entry.Hidden = keys->value(QStringLiteral("Hidden")) == QStringLiteral("true");
    entry.Terminal = keys->value(QStringLiteral("Terminal")) == QStringLiteral("true");
    return entry;
}

// Splits at blanks outside double quotes: app "a b"c "" gives app, a bc and an empty argument,
// which is why inArgument is kept apart from the collected text. A quote left open returns
// nothing, while an empty text returns an empty list.
std::optional<QStringList> SplitQuotedArguments(const QString& text, const QString& escapable) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A backslash is special only inside quotes and before an escapable character;
            // elsewhere it is kept as it stands.
            if (c == u'\\' && i + 1 < text.size() && escapable.contains(text.at(i + 1)))
                current += text.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    return arguments;
}

std::optional<QStringList> SplitDesktopExec(const QString& exec) {
    return SplitQuotedArguments(exec, QStringLiteral("\"`$\\"));
}

std::vector<QStringList> DesktopEntryCommands(const TDesktopEntry& entry, const QStringList& files) {
    const std::optional<QStringList> arguments = SplitDesktopExec(entry.Exec);
    if (!arguments || arguments->isEmpty())
        return {};
    std::vector<QStringList> runs;
    // An entry with only single-file codes starts once per file: app %f with a and b gives the
    // runs app a and app b, while app %F gives the one run app a b. With both kinds the list wins;
    // with neither the program runs once and never sees the files.
    if (HasCode(*arguments, QStringLiteral("fu")) && !HasCode(*arguments, QStringLiteral("FU"))) {
        for (const QString& file : files)
            runs.push_back(ExpandRun(*arguments, entry, files, file));
        if (files.isEmpty())
            runs.push_back(ExpandRun(*arguments, entry, files, QString()));
    } else {
        runs.push_back(ExpandRun(*arguments, entry, files, QString()));
    }
    // A code that expanded to nothing must not leave an empty program.
    std::erase_if(runs, [](const QStringList& run) { return run.isEmpty() || run.front().isEmpty(); });
    return runs;
}

QString FindProgram(const QString& program) {
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    // A relative path would depend on the current folder, so it counts as not found; only bare
    // names are searched for in PATH.
    if (program.contains(u'/'))
        return {};
    return QStandardPaths::findExecutable(program);
}

QString TerminalEmulator() {
    return FindProgram(QStringLiteral("x-terminal-emulator"));
}

TDesktopApplications::TDesktopApplications(TDesktopFolders folders, QString terminal)
    : FFolders(std::move(folders)), FTerminal(std::move(terminal)) {}

QStringList TDesktopApplications::ApplicationFolders() const {
    QStringList folders{FFolders.ApplicationsFolder()};
    for (const QString& dataDir : FFolders.DataDirs)
        folders << dataDir + QStringLiteral("/applications");
    return folders;
}

std::vector<TDesktopEntry> TDesktopApplications::InstalledApplications() const {
    std::vector<TDesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& folder : ApplicationFolders()) {
        const QDir root(folder);
        // Sorted, so the list does not depend on the order the file system returns.
        QStringList paths;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        for (const QString& path : paths) {
            // The id comes from the path below the folder: sub/app.desktop becomes
            // sub-app.desktop, so it can mask a flat sub-app.desktop in a later folder.
            const QString id = root.relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id); // the first folder's entry hides the others, hidden or not
            std::optional<TDesktopEntry> entry = ReadDesktopEntry(path, id);
            if (entry && !entry->Hidden && entry->Type == QStringLiteral("Application"))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<TDesktopEntry> TDesktopApplications::EntryOfProgram(const QString& programFile) const {
    // Symbolic links are resolved on both sides, so a link and its target count as the same
    // program. The path is empty for a file that does not exist.
    const QString wanted = QFileInfo(programFile).canonicalFilePath();
    if (wanted.isEmpty())
        return std::nullopt;
    for (TDesktopEntry& entry : InstalledApplications()) {
        // Only the first word of Exec is compared, so an entry started through a wrapper such as
        // env matches the wrapper.
        const std::optional<QStringList> arguments = SplitDesktopExec(entry.Exec);
        if (!arguments || arguments->isEmpty())
            continue;
        const QString program = FindProgram(arguments->first());
        if (!program.isEmpty() && QFileInfo(program).canonicalFilePath() == wanted)
            return std::move(entry);
    }
    return std::nullopt;
}

std::optional<TDesktopEntry> TDesktopApplications::FindEntry(const QString& id) const {
    if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;
    for (const QString& folder : ApplicationFolders()) {
        // "a-b-c.desktop" may live as a/b-c.desktop or a/b/c.desktop as well.
        QStringList candidates{id};
        const QStringList parts = id.split(u'-');
        for (int split = 1; split < parts.size(); ++split) {
            QStringList names = parts;
            candidates << names.mid(0, split).join(u'/') + u'/' + names.mid(split).join(u'-');
        }
        for (const QString& candidate : candidates) {
            const QString path = folder + u'/' + candidate;
            if (!QFileInfo(path).isFile())
                continue;
            std::optional<TDesktopEntry> entry = ReadDesktopEntry(path, id);
            // The first file found decides: a hidden or unreadable one ends the search instead of
            // falling through to a later folder, matching the masking in InstalledApplications.
            if (!entry || entry->Hidden || entry->Type != QStringLiteral("Application"))
                return std::nullopt;
            return entry;
        }
    }
    return std::nullopt;
}

// Ranks defaults first, then added associations, then what the caches and the entries declare; a
// repeated id keeps its first place. `removed` grows file by file: once the first file removes an
// id, a later file's mention of it is ignored and so is a cached one.
std::vector<TDesktopEntry> TDesktopApplications::ApplicationsForType(const QString& mimeType) const {
    QStringList ordered;
    QSet<QString> removed;
    QStringList defaults;
    QStringList added;
    for (const QString& path : MimeAppsLookupFiles(FFolders)) {
        const TWholeFile file = ReadWholeFile(path, MaxCacheSize);
        if (!file.Error.isEmpty() || !file.Stamp.Exists)
            continue;
        const TMimeAppsFile list = TMimeAppsFile::FromBytes(file.Bytes);
        for (const QString& id : list.Ids(MimeAppsDefaultGroup, mimeType))
            if (!removed.contains(id))
                defaults << id;
        for (const QString& id : list.Ids(MimeAppsAddedGroup, mimeType))
            if (!removed.contains(id))
                added << id;
        // A file's removals hold for the files after it, never for its own additions.
        for (const QString& id : list.Ids(MimeAppsRemovedGroup, mimeType))
            removed.insert(id);
    }
    // Joined only after all files are read, so a default from the last file still ranks above an
    // addition from the first.
    ordered << defaults << added;
    QStringList cached;
    for (const QString& folder : ApplicationFolders()) {
        const TWholeFile file = ReadWholeFile(folder + QStringLiteral("/mimeinfo.cache"), MaxCacheSize);
        if (file.Error.isEmpty() && file.Stamp.Exists)
            cached << TMimeAppsFile::FromBytes(file.Bytes).Ids(MimeCacheGroup, mimeType);
    }
    // Entries of folders whose cache is missing or stale still name their types themselves.
    for (const TDesktopEntry& entry : InstalledApplications())
        if (entry.MimeTypes.contains(mimeType))
            cached << entry.Id;
    for (const QString& id : cached)
        if (!removed.contains(id))
            ordered << id;

    std::vector<TDesktopEntry> result;
    QSet<QString> seen;
    for (const QString& id : ordered) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // Ids whose entry is gone or hidden drop out here. NoDisplay is not checked: such an entry
        // can still open files.
        if (std::optional<TDesktopEntry> entry = FindEntry(id))
            result.push_back(std::move(*entry));
    }
    return result;
}

std::optional<TDesktopEntry> TDesktopApplications::OpenerForType(const QString& mimeType) const {
    const std::vector<TDesktopEntry> entries = ApplicationsForType(mimeType);
    // The first windowed program wins even over a better ranked terminal one: the order terminal,
    // terminal, windowed gives the third.
    const auto windowed = std::find_if(entries.begin(), entries.end(),
                                       [](const TDesktopEntry& entry) { return !entry.Terminal; });
    if (windowed != entries.end())
        return *windowed;
    // No windowed entry exists at this point, so the front one is the best ranked terminal
    // program, usable only with an emulator.
    if (!entries.empty() && !FTerminal.isEmpty())
        return entries.front();
    return std::nullopt;
}

// True only if all runs started; a failed run does not stop the later ones. The processes are not
// waited for, so a failure after the start goes unseen.
bool LaunchDesktopEntry(const TDesktopEntry& entry, const QStringList& files, const QString& terminal) {
    const std::vector<QStringList> runs = DesktopEntryCommands(entry, files);
    if (runs.empty()) {
        PlatformLog(QStringLiteral("Applications: no command in ") + entry.FilePath);
        return false;
    }
    if (entry.Terminal && terminal.isEmpty()) {
        PlatformLog(QStringLiteral("Applications: no terminal emulator to run ") + entry.FilePath);
        return false;
    }
    bool ok = true;
    for (const QStringList& run : runs) {
        const QString program = FindProgram(run.front());
        QStringList arguments = run.mid(1);
        if (entry.Terminal && !program.isEmpty())
            arguments = QStringList{QStringLiteral("-e"), program} + arguments;
        // The program is tested separately because the emulator itself would start even when the
        // program it should run is missing.
        if (program.isEmpty() || !QProcess::startDetached(entry.Terminal ? terminal : program, arguments)) {
            PlatformLog(QStringLiteral("Applications: could not start ") + run.front());
            ok = false;
        }
    }
    return ok;
}

QMimeType FileMimeType(const QString& fileName) {
    static const QMimeDatabase database;
    // MatchExtension goes by the name alone and leaves the content unread. On POSIX systems,
    // closing a second descriptor of a file drops the locks the process holds on it, SQLite's
    // among them.
    return database.mimeTypeForFile(fileName, IsOpenDatabaseFile(fileName) ? QMimeDatabase::MatchExtension
                                                                           : QMimeDatabase::MatchDefault);
}

QString MimeTypeOfFile(const QString& fileName) {
    return FileMimeType(fileName).name();
}

bool IsRunnableType(const QString& mimeType) {
    static const QStringList runnable{
        QStringLiteral("application/x-executable"),     QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),     QStringLiteral("application/x-executable-script"),
    };
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    // The plain comparison also catches names the MIME database does not know; inherits adds types
    // derived from a listed one.
    for (const QString& name : runnable)
        if (mimeType == name || (type.isValid() && type.inherits(name)))
            return true;
    return false;
}

bool OpenWithDefaultApplication(const QStringList& files, const TDesktopApplications& applications) {
    // Grouped so that an entry taking a list gets all files of a type in one start.
    std::map<QString, QStringList> byType;
    bool ok = true;
    for (const QString& file : files) {
        const QString type = MimeTypeOfFile(file);
        // A default application for such a type might run the file, so it is skipped; the other
        // files are still opened, but the result is false.
        if (IsRunnableType(type)) {
            PlatformLog(QStringLiteral("Applications: not opening a program: ") + file);
            ok = false;
            continue;
        }
        byType[type] << file;
    }
    for (const auto& [type, typeFiles] : byType) {
        const std::optional<TDesktopEntry> opener = applications.OpenerForType(type);
        if (!opener) {
            PlatformLog(QStringLiteral("Applications: nothing opens ") + type);
            ok = false;
            continue;
        }
        // The launch stands left of && so that it runs even after an earlier failure; the other
        // way round, the remaining types would be skipped.
        ok = LaunchDesktopEntry(*opener, typeFiles, applications.Terminal()) && ok;
    }
    return ok;
}
