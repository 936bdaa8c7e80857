/*
 * Sets, reports and takes back the program's claims on file types through the freedesktop files:
 * mimeapps.list, desktop entries and MIME packages. An extension is first turned into a MIME type,
 * and the work is then done per type. Apply settles one wanted state for each type, writes the
 * desktop entries, edits the lists row by row and ends with Finish, which refreshes the MIME
 * database and drops entries that the list no longer names. The settings store remembers which
 * types were defined here and which default was replaced, so that a removal can put it back.
 * TState holds the folders, the store and the caches; file and store write failures surface as
 * EDesktopAssociations.
 */
#include "uDesktopAssociations.h"

#include "uAtomicFile.h"
#include "uMimeAppsList.h"
#include "uPlatformLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <algorithm>

#include <optional>

namespace {

const QString& DefaultGroup = MimeAppsDefaultGroup;
const QString& AddedGroup = MimeAppsAddedGroup;
const QString& RemovedGroup = MimeAppsRemovedGroup;
const QString MimeAppsName = QStringLiteral("mimeapps.list");
// Types defined here are named with this prefix and the lower-case extension. They begin with
// "image/" as well, so they pass the picture test in Apply.
const QString OurMimePrefix = QStringLiteral("image/x-lumoria-");
const QString PictureTypePrefix = QStringLiteral("image/");
const QString OurPackagePrefix = QStringLiteral("lumoria-");
const QString OurIdPrefix = QStringLiteral("lumoria");
const QString MimeDatabaseTool = QStringLiteral("update-mime-database");
const QString DefaultSettingsKey = QStringLiteral("Software\\Lumoria\\FileAssociations");
const QString MimeInfoNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
constexpr qint64 MaxListFileSize = 1024 * 1024;
constexpr qint64 MaxDesktopEntrySize = 64 * 1024;
constexpr int MaxExtensionLength = 64;
constexpr int ToolTimeoutMs = 60000;

// Matches exactly the two entries written here, and decides which ids are taken out of the lists.
// HasOurPrefix is wider and only decides which ids are not worth remembering or restoring as a
// previous default.
bool IsOurId(const QString& id) {
    return id == LumoriaOpenEntryId || id == LumoriaViewEntryId;
}

// Our own entries and whatever an older copy of the program wrote under its name.
bool HasOurPrefix(const QString& id) {
    return id.startsWith(OurIdPrefix, Qt::CaseInsensitive);
}

// A plain ".name": nothing that a glob, a file name or a key line would read differently.
bool IsValidExtension(const QString& extension) {
    // The length counts the dot, so 2 to 64 characters pass. A second dot is refused: ".abc" is
    // valid, ".tar.gz" and "." are not.
    if (extension.size() < 2 || extension.size() > MaxExtensionLength || extension.at(0) != u'.')
        return false;
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const QChar c = extension.at(i);
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'_' || c == u'-' || c == u'+';
        if (!plain)
            return false;
    }
    return true;
}

// Both halves must be non-empty and free of blanks, ";", "=" and brackets, since the name becomes
// a key in mimeapps.list, where these characters have a meaning.
bool IsValidMimeName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$"));
    return pattern.match(name).hasMatch();
}

// Expects an extension that starts with its dot, as the first character is dropped unseen. ".ABC"
// and ".abc" both give "image/x-lumoria-abc", so the case of a row never makes a second type.
QString OurMimeType(const QString& extension) {
    return OurMimePrefix + extension.mid(1).toLower();
}

// An XDG folder variable: used only when absolute, as the base directory rules say.
QString FolderVariable(const char* variable, const QString& fallback) {
    // An unset variable reads as empty, which is not absolute, so it takes the fallback just as a
    // relative path does.
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Relative parts are dropped one by one and the order of the others is kept, because it is the
// lookup order. The fallback counts only when no part is left.
QStringList FolderListVariable(const char* variable, const QStringList& fallback) {
    QStringList folders;
    for (const QString& part : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            folders << QDir::cleanPath(part);
    return folders.isEmpty() ? fallback : folders;
}

// Escapes a value for a "key=value" line in one pass, so a backslash added here is not escaped
// again. It must be applied once per value; DesktopEntryExecValue already returns its result
// escaped.
QString EscapeDesktopString(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            result += QStringLiteral("\\\\");
        else if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == u'\t')
            result += QStringLiteral("\\t");
        else if (c == u'\r')
            result += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            result += QStringLiteral("\\s"); // a leading blank would be taken for padding
        else
            result += c;
    }
    return result;
}

// Works on its own copy of the list and keeps the order of the ids that stay, which matters
// because the first id of a default line has precedence.
QStringList Without(QStringList ids, const std::function<bool(const QString&)>& drop) {
    ids.removeIf(drop);
    return ids;
}

// The few keys of a desktop entry needed here. Installed is the install marker inside the file,
// not the question whether the desktop finds the entry; that is TState::Installed.
struct TEntryInfo {
    bool Hidden = false;
    QStringList MimeTypes;
    QString Exec;
    bool Installed = false;
};

// Reads only the "[Desktop Entry]" group, and the last of a repeated key counts. Values stay
// escaped as written: the Exec value can therefore be compared directly with the result of
// DesktopEntryExecValue.
TEntryInfo ReadEntryInfo(const QString& path) {
    TEntryInfo info;
    const TWholeFile file = ReadWholeFile(path, MaxDesktopEntrySize);
    if (!file.Error.isEmpty())
        return {true, {}, {}, false}; // unreadable: as good as not installed
    bool inEntry = false;
    for (const QByteArray& raw : file.Bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Skips lines of other groups, lines without "=" and lines with nothing before it.
        if (!inEntry || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Hidden")
            info.Hidden = value == "true";
        else if (key == "MimeType")
            info.MimeTypes = QString::fromUtf8(value).split(u';', Qt::SkipEmptyParts);
        else if (key == "Exec")
            info.Exec = QString::fromUtf8(value);
        else if (key == InstalledEntryKey)
            info.Installed = value == "true";
    }
    return info;
}

// Builds the shared-mime-info package for one type. For ".ABC" the glob is "*.abc"; the comment
// element is left out when there is no description.
QByteArray MimePackage(const QString& mimeType, const QString& extension, const QString& description) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(MimeInfoNamespace);
    xml.writeStartElement(MimeInfoNamespace, QStringLiteral("mime-info"));
    xml.writeStartElement(MimeInfoNamespace, QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), mimeType);
    if (!description.isEmpty())
        xml.writeTextElement(MimeInfoNamespace, QStringLiteral("comment"), description);
    // An empty element stays open for attributes until the next element is written, so the pattern
    // has to follow at once.
    xml.writeEmptyElement(MimeInfoNamespace, QStringLiteral("glob"));
    xml.writeAttribute(QStringLiteral("pattern"), u'*' + extension.toLower());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// The name is escaped here, but exec must arrive as a finished Exec value; escaping it again would
// double its backslashes.
QByteArray DesktopEntry(const QString& name, const QString& exec, bool noDisplay) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeDesktopString(name) +
                   QStringLiteral("\nExec=") + exec + QStringLiteral("\nTerminal=false\n");
    if (noDisplay)
        text += QStringLiteral("NoDisplay=true\n");
    return text.toUtf8();
}

// The key of a "key=value" line, "" for any other line.
QByteArray EntryKey(const QByteArray& line) {
    // The brackets of a localised key such as "Name[de]" do not match, so such a line yields "".
    // OpenEntry then treats it as not its own and keeps the translation.
    static const QRegularExpression key(QStringLiteral("^([A-Za-z0-9-]+)[ \t]*="));
    const QRegularExpressionMatch match = key.match(QString::fromUtf8(line));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

// The open entry, in the layout `cmake --install` writes under the same id (without its install
// marker: this entry names whatever program set the associations). The lines of an entry already
// there (the user's menu editor, an install) stay, but the keys written here.
QByteArray OpenEntry(const QString& exec, const QByteArray& existing) {
    // Sorts the existing lines into three parts: what stands before the first group, the foreign
    // keys of the main group, and the other groups. The owned keys are dropped and written fresh
    // in front of the kept ones. The install marker is among the owned keys but is not written
    // again, so a rewritten entry no longer counts as installed. Running this on its own output
    // gives the same bytes, which lets WriteIfChanged leave the file alone.
    static const QList<QByteArray> owned = {"Type",     "Name",       "Comment",        "Exec",
                                            "Icon",     "Terminal",   "Categories",     InstalledEntryKey};
    QByteArray preamble;
    QByteArray kept;
    QByteArray groups;
    QByteArray group;
    for (const QByteArray& line : existing.split('\n')) {
        const QByteArray stripped = line.trimmed();
        if (stripped.startsWith('[')) {
            group = stripped;
            if (group != "[Desktop Entry]")
                groups += '\n' + line + '\n';
        } else if (group.isEmpty()) {
            if (!stripped.isEmpty())
                preamble += line + '\n';
        } else if (stripped.isEmpty()) {
            continue; // one blank line goes before each group
        } else if (group != "[Desktop Entry]") {
            groups += line + '\n';
        } else if (!owned.contains(EntryKey(stripped))) {
            kept += line + '\n';
        }
    }
    const QByteArray ours = "[Desktop Entry]\nType=Application\nName=Lumoria\nComment=" +
                            EscapeDesktopString(LumoriaEntryComment).toUtf8() + "\nExec=" + exec.toUtf8() +
                            "\nIcon=" + LumoriaEntryIcon.toUtf8() + "\nTerminal=false\nCategories=" +
                            LumoriaEntryCategories.toUtf8() + '\n';
    return preamble + ours + kept + groups;
}

// Creates the folder first, since the user's applications or packages folder may not exist yet.
// Both kinds of failure arrive as text and leave as an exception.
void WriteFile(const QString& path, const QByteArray& bytes) {
    const QString folderError = MakePrivateFolders(QFileInfo(path).absolutePath());
    if (!folderError.isEmpty())
        throw EDesktopAssociations(folderError);
    const QString error = ReplaceFileAtomically(path, bytes);
    if (!error.isEmpty())
        throw EDesktopAssociations(error);
}

// A file that is already gone counts as deleted, so removals can be repeated.
void RemoveFile(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        throw EDesktopAssociations(QStringLiteral("Cannot delete ") + path + QStringLiteral(": ") +
                                   file.errorString());
}

// Runs a helper program and waits for it, at most 60 seconds. Nothing here throws: a missing tool
// is passed over and a failure only logged, because the association files are already written by
// then.
void RunTool(const QString& name, const QStringList& arguments) {
    const QString tool = QStandardPaths::findExecutable(name);
    if (tool.isEmpty())
        return;
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(ToolTimeoutMs)) {
        PlatformLog(name + QStringLiteral(" did not finish: ") + process.errorString());
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed, which must
        // not happen while it still runs.
        process.waitForFinished();
        return;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        PlatformLog(name + QStringLiteral(" failed with exit code ") + QString::number(process.exitCode()));
}

} // namespace

// The list variables keep their order, which is the search order for entries. Desktop names are
// lower-cased, and one variable can name several: "ubuntu:GNOME" gives "ubuntu" and "gnome".
TDesktopFolders TDesktopFolders::FromEnvironment() {
    const QString home = QDir::homePath();
    TDesktopFolders folders;
    folders.DataHome = FolderVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.DataDirs = FolderListVariable("XDG_DATA_DIRS",
                                          {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    folders.ConfigHome = FolderVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.ConfigDirs = FolderListVariable("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        folders.DesktopNames << name.toLower();
    folders.SettingsKey = DefaultSettingsKey;
    return folders;
}

// The value is returned as written in the file, still escaped and with its field codes; "" when
// the file cannot be read or has no Exec key.
QString DesktopEntryExec(const QString& entryFile) {
    return ReadEntryInfo(entryFile).Exec;
}

QString DesktopEntryExecValue(const QString& programFile) {
    // Quoted only when a reserved character needs it: tools that read Exec lines naively (xdg-mime
    // among them) take a quoted program for one that does not exist.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(programFile.begin(), programFile.end(), [](QChar c) { return reserved.contains(c); });
    // Two layers of escaping apply, quoting first and the string escapes last. "/opt/a$b/p" needs
    // quotes and becomes "/opt/a\$b/p" within them; the string escape then doubles the backslash,
    // so the file holds "/opt/a\\$b/p" followed by %f. A percent sign is doubled even without
    // quotes, or it would be read as a field code.
    QString quoted;
    for (const QChar c : programFile) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return EscapeDesktopString(needsQuotes ? u'"' + quoted + QStringLiteral("\" %f")
                                           : quoted + QStringLiteral(" %f"));
}

// The working part behind TDesktopAssociations. Methods that edit lists or packages leave
// follow-up work behind, so a run of them has to be closed with Finish.
class TDesktopAssociations::TState {
public:
    TState(TDesktopFolders folders, std::shared_ptr<TRegistryStore> store)
        : Folders(std::move(folders)), Store(std::move(store)) {}

    TDesktopFolders Folders;
    std::shared_ptr<TRegistryStore> Store;
    QMimeDatabase MimeDatabase;
    // Filled at the first call of InstalledEntries and then kept as long as this object lives, so
    // applications installed meanwhile are not noticed. Installed goes around it for our own ids.
    std::optional<QHash<QString, TEntryInfo>> Entries;
    // Set when a package file was written or deleted; Finish then runs the MIME tool once for all
    // of them.
    bool MimeChanged = false;

    // The list that receives our associations. The one in the configuration folder is only ever
    // edited to take our ids out.
    QString DataMimeApps() const { return Folders.ApplicationsFolder() + u'/' + MimeAppsName; }
    QString ConfigMimeApps() const { return Folders.ConfigHome + u'/' + MimeAppsName; }
    QString PackageFile(const QString& extension) const {
        return Folders.MimeFolder() + QStringLiteral("/packages/") + OurPackagePrefix +
               extension.mid(1).toLower() + QStringLiteral(".xml");
    }
    QString SettingsKey(const QString& mimeType) const { return Folders.SettingsKey + u'\\' + mimeType; }

    QStringList MimeAppsFiles() const { return MimeAppsLookupFiles(Folders); }

    // Lookups go on without a list that cannot be read. EditMimeApps throws instead, as writing
    // back a list it could not read would lose the lines in it.
    std::optional<TMimeAppsFile> ReadMimeApps(const QString& path) const {
        const TWholeFile file = ReadWholeFile(path, MaxListFileSize);
        if (!file.Error.isEmpty()) {
            PlatformLog(QStringLiteral("File associations: ") + file.Error);
            return std::nullopt;
        }
        return TMimeAppsFile::FromBytes(file.Bytes);
    }

    // Reads, edits and writes back one of our list files; untouched when the edit changes nothing.
    void EditMimeApps(const QString& path, const std::function<void(TMimeAppsFile&)>& edit) {
        const TWholeFile file = ReadWholeFile(path, MaxListFileSize);
        if (!file.Error.isEmpty())
            throw EDesktopAssociations(file.Error);
        TMimeAppsFile list = TMimeAppsFile::FromBytes(file.Bytes);
        edit(list);
        const QByteArray bytes = list.Bytes();
        if (bytes != file.Bytes && (file.Stamp.Exists || !bytes.isEmpty()))
            WriteFile(path, bytes);
    }

    // The first entry found for an id wins, and the user's folder is read first. A hidden entry is
    // stored too: a user's entry with Hidden=true thereby masks the system's entry of the same id.
    // An entry in a subfolder, "kde/viewer.desktop", gets the id "kde-viewer.desktop".
    const QHash<QString, TEntryInfo>& InstalledEntries() {
        if (Entries)
            return *Entries;
        Entries.emplace();
        QStringList folders{Folders.ApplicationsFolder()};
        for (const QString& dataDir : Folders.DataDirs)
            folders << dataDir + QStringLiteral("/applications");
        for (const QString& folder : folders) {
            const QDir root(folder);
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString id = root.relativeFilePath(path).replace(u'/', u'-');
                if (!Entries->contains(id))
                    Entries->insert(id, ReadEntryInfo(path));
            }
        }
        return *Entries;
    }

    bool Installed(const QString& id) {
        // Ours change under this object's hands, so they are looked at each time; the open entry may
        // be an installed one in any data folder.
        if (IsOurId(id))
            return !FindEntry(id).isEmpty();
        const auto& entries = InstalledEntries();
        const auto it = entries.constFind(id);
        return it != entries.constEnd() && !it->Hidden;
    }

    // A store that cannot be read counts as not owned. The type is then treated as one of the
    // database's, and its package file is left in place.
    bool IsOwned(const QString& mimeType) const {
        try {
            return Store->ValueExists(SettingsKey(mimeType), LumoriaOwnerValue);
        } catch (const ERegistryException& e) {
            PlatformLog(QStringLiteral("File associations: ") + e.Message());
            return false;
        }
    }

    QString ReadPrevious(const QString& mimeType) const {
        try {
            return Store->ReadString(SettingsKey(mimeType), LumoriaPreviousAssociationValue);
        } catch (const ERegistryException& e) {
            PlatformLog(QStringLiteral("File associations: ") + e.Message());
            return {};
        }
    }

    QString MimeTypeOf(const QString& extension) {
        if (!IsValidExtension(extension))
            return {};
        // Asked before the database, because a type defined here is known by its owner mark even
        // when the database has not taken up its package yet.
        const QString ours = OurMimeType(extension);
        if (IsOwned(ours))
            return ours;
        // A picture type of the extension comes first, whatever the database lists before it.
        QString other;
        // Looks up a made-up name such as "x.abc", so only the name patterns decide and no file is
        // needed. The first valid type that is not a picture is kept as a second choice.
        for (const QMimeType& type : MimeDatabase.mimeTypesForFileName(QStringLiteral("x") + extension)) {
            if (!IsValidMimeName(type.name()))
                continue;
            if (type.name().startsWith(PictureTypePrefix))
                return type.name();
            if (other.isEmpty())
                other = type.name();
        }
        return other;
    }

    // The type a row acts on: the database's, else the one we define for it.
    QString TypeForRow(const QString& extension) {
        // Stays empty only for an invalid extension. Apply needs a type to define, so an unknown
        // ".abc" gives "image/x-lumoria-abc" here, while MimeTypeOf returns "" for it.
        const QString type = MimeTypeOf(extension);
        if (!type.isEmpty() || !IsValidExtension(extension))
            return type;
        return OurMimeType(extension);
    }

    // Goes through the lists in lookup order and takes the first id that is installed. An id whose
    // program is gone is passed over, so a stale line does not hide a default further down.
    QString EffectiveDefault(const QString& mimeType) {
        for (const QString& path : MimeAppsFiles()) {
            const auto list = ReadMimeApps(path);
            if (!list)
                continue;
            for (const QString& id : list->Ids(DefaultGroup, mimeType))
                if (Installed(id))
                    return id;
        }
        return {};
    }

    // Returns 3 when our open entry is the default, 2 when our view entry is an added association,
    // 1 when only other applications handle the type, and 0 when nothing does.
    int StateOfType(const QString& mimeType) {
        const QString defaultId = EffectiveDefault(mimeType);
        if (defaultId == LumoriaOpenEntryId)
            return 3;
        bool other = !defaultId.isEmpty() && !IsOurId(defaultId);
        bool view = false;
        QSet<QString> removed;
        for (const QString& path : MimeAppsFiles()) {
            const auto list = ReadMimeApps(path);
            if (!list)
                continue;
            for (const QString& id : list->Ids(AddedGroup, mimeType)) {
                if (removed.contains(id) || !Installed(id))
                    continue;
                if (id == LumoriaViewEntryId)
                    view = true;
                else if (!IsOurId(id))
                    other = true;
            }
            // Collected after the added ids of the same list, so a removal acts only on lists
            // later in the lookup order. An id added in the first list and removed in the second
            // still counts.
            for (const QString& id : list->Ids(RemovedGroup, mimeType))
                removed.insert(id);
        }
        // Only when no list names another application are the entries' own MimeType keys searched;
        // a removal in any of the lists masks them.
        if (!other) {
            const auto& entries = InstalledEntries();
            for (auto it = entries.constBegin(); it != entries.constEnd() && !other; ++it)
                other = !IsOurId(it.key()) && !it->Hidden && !removed.contains(it.key()) &&
                        it->MimeTypes.contains(mimeType);
        }
        if (view)
            return 2;
        return other ? 1 : 0;
    }

    // Turns a store failure into the exception type that callers of this class already handle for
    // files.
    void WriteSetting(const std::function<void()>& write) {
        try {
            write();
        } catch (const ERegistryException& e) {
            throw EDesktopAssociations(e.Message());
        }
    }

    // Defines our type for an extension the database does not know.
    void EnsureType(const QString& mimeType, const QString& extension, const QString& description) {
        // A type that belongs to the database needs no package; only the name made from this
        // extension is defined here.
        if (mimeType != OurMimeType(extension))
            return;
        const QString package = PackageFile(extension);
        if (IsOwned(mimeType) && QFileInfo::exists(package))
            return;
        // The package goes before the owner mark, so a failed write cannot leave a mark for a type
        // without a definition. MimeChanged is set in between, so Finish still runs the tool when
        // the store write fails.
        WriteFile(package, MimePackage(mimeType, extension, description));
        MimeChanged = true;
        WriteSetting([&] { Store->WriteInteger(SettingsKey(mimeType), LumoriaOwnerValue, 1); });
    }

    void SetOpen(const QString& mimeType, const QString& extension, const QString& description) {
        EnsureType(mimeType, extension, description);
        // Must be read before the list is edited, as afterwards the default would be our own
        // entry. When ours is already the default nothing is stored, and the id remembered earlier
        // stays.
        const QString previous = EffectiveDefault(mimeType);
        if (!previous.isEmpty() && !HasOurPrefix(previous))
            WriteSetting([&] {
                Store->WriteString(SettingsKey(mimeType), LumoriaPreviousAssociationValue, previous);
            });
        // Moves our entry to the front and keeps the others behind it as fallbacks:
        // "a.desktop;b.desktop" becomes ours, then a, then b. Removing it first avoids a second
        // copy.
        EditMimeApps(DataMimeApps(), [&](TMimeAppsFile& list) {
            QStringList ids = list.Ids(DefaultGroup, mimeType);
            ids.removeAll(LumoriaOpenEntryId);
            ids.prepend(LumoriaOpenEntryId);
            list.SetIds(DefaultGroup, mimeType, ids);
        });
    }

    void SetView(const QString& mimeType, const QString& extension, const QString& description) {
        EnsureType(mimeType, extension, description);
        EditMimeApps(DataMimeApps(), [&](TMimeAppsFile& list) {
            QStringList ids = list.Ids(AddedGroup, mimeType);
            // Appends the entry behind the applications already added, and only once, so repeated
            // runs leave the line unchanged.
            if (!ids.contains(LumoriaViewEntryId))
                list.SetIds(AddedGroup, mimeType, ids << LumoriaViewEntryId);
        });
    }

    void RemoveType(const QString& mimeType, const QString& extension, bool removeUserChoice) {
        // Read first, because the setting is deleted below. The list is edited before that
        // deletion: if the edit throws, the remembered default is still there for another try.
        const QString previous = ReadPrevious(mimeType);
        EditMimeApps(DataMimeApps(), [&](TMimeAppsFile& list) {
            QStringList defaults = Without(list.Ids(DefaultGroup, mimeType), IsOurId);
            // Puts the replaced default back in front without doubling it. With
            // "ours;a.desktop;b.desktop" and b.desktop remembered, the line becomes
            // "b.desktop;a.desktop".
            if (!previous.isEmpty() && !HasOurPrefix(previous)) {
                defaults.removeAll(previous);
                defaults.prepend(previous);
            }
            list.SetIds(DefaultGroup, mimeType, defaults);
            list.SetIds(AddedGroup, mimeType, Without(list.Ids(AddedGroup, mimeType), IsOurId));
        });
        const QString key = SettingsKey(mimeType);
        // For a type defined here the package file and the whole settings key go. For any other
        // type only the remembered default is deleted, and the key itself only when it holds no
        // other value or subkey.
        if (IsOwned(mimeType)) {
            if (IsValidExtension(extension) && mimeType == OurMimeType(extension)) {
                const QString package = PackageFile(extension);
                if (QFileInfo::exists(package)) {
                    RemoveFile(package);
                    MimeChanged = true;
                }
            }
            WriteSetting([&] { Store->DeleteKey(key); });
        } else {
            WriteSetting([&] {
                Store->DeleteValue(key, LumoriaPreviousAssociationValue);
                if (Store->KeyExists(key) && Store->ValueNames(key).isEmpty() &&
                    Store->KeyNames(key).isEmpty())
                    Store->DeleteKey(key);
            });
        }
        // The user's own choices live in this list, so it is touched only on request and never
        // created here. Our ids leave all three groups; other applications' ids stay.
        if (removeUserChoice && QFileInfo::exists(ConfigMimeApps()))
            EditMimeApps(ConfigMimeApps(), [&](TMimeAppsFile& list) {
                for (const QString& group : {DefaultGroup, AddedGroup, RemovedGroup})
                    list.SetIds(group, mimeType, Without(list.Ids(group, mimeType), IsOurId));
            });
    }

    void WriteEntries(const QString& programFile, const QString& viewName) {
        if (programFile.isEmpty())
            throw EDesktopAssociations(QStringLiteral("No program file for the desktop entries"));
        // Control characters are refused before anything is written, so a bad program path leaves
        // both entries as they were.
        for (const QChar c : programFile)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                throw EDesktopAssociations(
                    QStringLiteral("The program file cannot be named in a desktop entry: ") + programFile);
        const QString exec = DesktopEntryExecValue(programFile);
        const QString folder = Folders.ApplicationsFolder();
        // An installed entry naming this program stays as installed.
        if (!IsInstalledEntryFor(FindEntry(LumoriaOpenEntryId), exec)) {
            const QString open = folder + u'/' + LumoriaOpenEntryId;
            // The present entry is read so that OpenEntry can keep its foreign lines; when it
            // cannot be read, the new entry starts from nothing.
            const TWholeFile existing = ReadWholeFile(open, MaxDesktopEntrySize);
            WriteIfChanged(open, OpenEntry(exec, existing.Error.isEmpty() ? existing.Bytes : QByteArray()));
        }
        // Unlike the open entry, this one is written whole, without keeping lines. It is marked
        // NoDisplay, which keeps it out of menus while it can still be named in associations.
        WriteIfChanged(folder + u'/' + LumoriaViewEntryId, DesktopEntry(viewName, exec, true));
    }

    // Our entry as the desktop finds it: the first in the data folders' lookup order; "" for none.
    QString FindEntry(const QString& id) const {
        // Looks for the file directly in each applications folder, not in subfolders, and asks the
        // disk each time, so an entry written a moment ago is found.
        for (const QString& data : QStringList{Folders.DataHome} + Folders.DataDirs) {
            const QString path = data + QStringLiteral("/applications/") + id;
            if (QFileInfo(path).isFile())
                return path;
        }
        return QString();
    }

    // Whether the entry was installed with the program (its install marker) and, unless exec is
    // empty, its Exec value is exec.
    static bool IsInstalledEntryFor(const QString& path, const QString& exec) {
        if (path.isEmpty())
            return false;
        const TEntryInfo info = ReadEntryInfo(path);
        return info.Installed && (exec.isEmpty() || info.Exec == exec);
    }

    // Leaves an identical file untouched, and with it the file's modification time. A file that
    // cannot be read is written anew.
    static void WriteIfChanged(const QString& path, const QByteArray& bytes) {
        const TWholeFile file = ReadWholeFile(path, MaxDesktopEntrySize);
        if (!file.Error.isEmpty() || file.Bytes != bytes)
            WriteFile(path, bytes);
    }

    // Runs the MIME tool after our types changed, and drops our entries once no line names them.
    void Finish() {
        if (MimeChanged) {
            MimeChanged = false;
            RunTool(MimeDatabaseTool, {Folders.MimeFolder()});
        }
        const auto list = ReadMimeApps(DataMimeApps());
        // When the list cannot be read it is unknown whether our entries are still named, so they
        // stay. An open entry with the install marker stays too, as it belongs to the
        // installation.
        if (list && !list->NamesAnyId(IsOurId)) {
            const QString openEntry = Folders.ApplicationsFolder() + u'/' + LumoriaOpenEntryId;
            if (!IsInstalledEntryFor(openEntry, QString()))
                RemoveFile(openEntry);
            RemoveFile(Folders.ApplicationsFolder() + u'/' + LumoriaViewEntryId);
        }
    }
};

TDesktopAssociations::TDesktopAssociations(TDesktopFolders folders, std::shared_ptr<TRegistryStore> store)
    : FState(std::make_unique<TState>(std::move(folders), std::move(store))) {}

// Defined here, where TState is complete, because the unique_ptr needs the full type to delete it.
TDesktopAssociations::~TDesktopAssociations() = default;

QString TDesktopAssociations::MimeTypeOf(const QString& extension) {
    return FState->MimeTypeOf(extension);
}

// Asks for the type without defining one: an extension unknown to the database reports 0.
int TDesktopAssociations::GetCurrentState(const QString& extension) {
    const QString mimeType = FState->MimeTypeOf(extension);
    return mimeType.isEmpty() ? 0 : FState->StateOfType(mimeType);
}

namespace {

// 3 wins over 2, 2 over the removals, and removing always over removing where present.
int WantedRank(int state) {
    switch (state) {
    case 3:
        return 4;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 1;
    }
}

} // namespace

// Settles the states of all rows first, then writes the entries, then the associations, and closes
// with Finish. A throw from WriteEntries comes before the first association is changed.
void TDesktopAssociations::Apply(const QString& programFile, const QString& viewName,
                                 const std::vector<TDesktopAssociationRow>& rows,
                                 const TDesktopAssociationProgress& progress) {
    TState& state = *FState;
    const int count = static_cast<int>(rows.size());
    std::vector<QString> types(rows.size());
    QHash<QString, int> wanted;
    bool entriesWanted = false;
    // Only picture types are claimed: an extension the database gives to something else (a network
    // capture, a drawing, a video) is left to its programs, and a claim an earlier run made is taken back.
    std::vector<TDesktopAssociationRow> rowsToApply = rows;
    for (int i = 0; i < count; ++i) {
        types[i] = state.TypeForRow(rows[i].Extension);
        const int wantedState = rowsToApply[i].State;
        // The row is set to 0 instead of being skipped, so ApplyRows still visits its type and
        // removes a claim it finds there.
        if ((wantedState == 2 || wantedState == 3) && !types[i].startsWith(PictureTypePrefix))
            rowsToApply[i].State = 0;
    }
    for (int i = 0; i < count; ++i) {
        if (types[i].isEmpty())
            continue;
        // The value -1 marks a type not seen yet. If ".jpg" asks for 0 and ".jpeg" for 3, both
        // being image/jpeg, rank 4 beats rank 1 and the type gets 3 whatever the order of the
        // rows.
        const int current = wanted.value(types[i], -1);
        if (current < 0 || WantedRank(rowsToApply[i].State) > WantedRank(current))
            wanted.insert(types[i], rowsToApply[i].State);
        entriesWanted = entriesWanted || rowsToApply[i].State == 2 || rowsToApply[i].State == 3;
    }
    // The entries have to exist before the lists name them: Installed looks for their files, and
    // an id without a file is passed over when the default is determined.
    if (entriesWanted)
        state.WriteEntries(programFile, viewName);

    try {
        ApplyRows(rowsToApply, types, wanted, progress);
    } catch (...) {
        // What was written stays written; its MIME types still have to reach the database.
        try {
            // An exception from this clean-up is logged and not passed on, so the caller receives
            // the error that stopped the rows.
            state.Finish();
        } catch (const std::exception& e) {
            PlatformLog(QStringLiteral("File associations: ") + QString::fromUtf8(e.what()));
        }
        throw;
    }
    state.Finish();
}

// Handles each type once, at its first row, whose extension and description are used; the state
// comes from wanted, not from that row. The caller runs Finish afterwards.
void TDesktopAssociations::ApplyRows(const std::vector<TDesktopAssociationRow>& rows,
                                     const std::vector<QString>& types, const QHash<QString, int>& wanted,
                                     const TDesktopAssociationProgress& progress) {
    TState& state = *FState;
    const int count = static_cast<int>(rows.size());
    QSet<QString> done;
    for (int i = 0; i < count; ++i) {
        if (progress) {
            bool cancel = false;
            progress(i, count, cancel);
            // Cancelling ends the loop without an error. Rows already handled stay applied, and
            // Apply still finishes them.
            if (cancel)
                break;
        }
        const QString& type = types[i];
        if (type.isEmpty()) {
            PlatformLog(QStringLiteral("File associations: skipped the extension ") + rows[i].Extension);
            continue;
        }
        if (done.contains(type))
            continue;
        done.insert(type);
        const TDesktopAssociationRow& row = rows[i];
        switch (wanted.value(type)) {
        case 3:
            state.SetOpen(type, row.Extension, row.Description);
            break;
        case 2:
            state.SetView(type, row.Extension, row.Description);
            break;
        case 4:
            state.RemoveType(type, row.Extension, true);
            break;
        default:
            // A plain removal first looks at what is there, so types we never claimed are not
            // edited. For a default of ours the user's configuration list is cleaned as well; for
            // a mere added association it is left alone.
            switch (state.StateOfType(type)) {
            case 2:
                state.RemoveType(type, row.Extension, false);
                break;
            case 3:
                state.RemoveType(type, row.Extension, true);
                break;
            default:
                break;
            }
        }
    }
}

// Takes back one extension at once and finishes right away. An extension without a type changes
// nothing, since no type is made up for it here as Apply does.
void TDesktopAssociations::Remove(const QString& extension, bool removeUserChoice) {
    const QString mimeType = FState->MimeTypeOf(extension);
    if (mimeType.isEmpty())
        return;
    FState->RemoveType(mimeType, extension, removeUserChoice);
    FState->Finish();
}
