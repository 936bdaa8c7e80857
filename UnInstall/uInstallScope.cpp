/*
 * Turns a checked installation into the ordered list of objects to remove, and turns their
 * placeholder locations back into real paths. SetInstallation has to come before any path is
 * resolved, because the install folder is read from the shared scope at that moment. Locations
 * stay symbolic in the list; ObjectPath gathers the current placeholder values anew on each call.
 */
#include "uInstallScope.h"

#include "uDesktopAssociations.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <QFileInfo>

namespace {

const QString ProgramPlaceholder = QStringLiteral("%PROGRAM%");
const QString StartMenuPlaceholder = QStringLiteral("%STARTMENU%");
const QString DesktopPlaceholder = QStringLiteral("%DESKTOP%");
const QString VersionPlaceholder = QStringLiteral("{V}");
const QString LanguagePlaceholder = QStringLiteral("{LNG}");

void ReplaceFirst(QString& text, const QString& placeholder, const QString& value) {
    // One search and one replacement: a second occurrence of the same placeholder stays as it is.
    const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

// The object of a listed file: its folder relative to the prefix goes into the location.
std::unique_ptr<TDiskObject> ListedObject(const QString& prefix, const QString& path) {
    const QFileInfo info(path);
    // The rest keeps its leading "/": with prefix "/opt/app", "/opt/app/bin/Lumoria" gives "/bin"
    // and the location "%PROGRAM%/bin". The path must begin with the prefix, which the manifest
    // check has established.
    const QString relativeFolder = info.path().mid(prefix.size());
    return std::make_unique<TFileObject>(info.fileName(), ProgramPlaceholder + relativeFolder);
}

} // namespace

QString ResolveInstallPathWith(const QString& text, const TInstallPlaceholders& values) {
    QString result = text;
    ReplaceFirst(result, VersionPlaceholder, values.Version);
    ReplaceFirst(result, LanguagePlaceholder, values.Language);
    ReplaceFirst(result, ProgramPlaceholder, values.Program);
    ReplaceFirst(result, StartMenuPlaceholder, values.StartMenu);
    ReplaceFirst(result, DesktopPlaceholder, values.Desktop);
    return result;
}

void TInstall::SetInstallation(const TInstallation& installation) {
    FInstallation = installation;
    // Cleared before the prefix test, so a refused installation leaves no objects behind and a
    // repeated call adds no duplicates.
    Files.clear();
    if (installation.Prefix.isEmpty())
        return;
    for (const QString& path : installation.Manifest.Files) {
        auto object = ListedObject(installation.Prefix, path);
        // Two folders times two entries give the main program four shortcuts, each with an empty
        // First.
        if (path == installation.MainProgram)
            for (const QString& folder : {StartMenuPlaceholder, DesktopPlaceholder})
                for (const QString& entry : {LumoriaOpenEntryId, LumoriaViewEntryId})
                    object->ShortCuts.push_back({QString(), folder + u'/' + entry});
        Files.push_back(std::move(object));
    }
    // Resolves to "<prefix>/share/lumoria". It comes last because listed files, the manifest among
    // them, may lie in it.
    Files.push_back(std::make_unique<TDirectoryObject>(QFileInfo(InstalledDataRelativePath).fileName(),
                                                       ProgramPlaceholder + QStringLiteral("/share")));
}

QString TInstall::InstallFolder() const {
    // Without the test an empty prefix would turn into "/", the root of the file system.
    return FInstallation.Prefix.isEmpty() ? QString() : FInstallation.Prefix + u'/';
}

TInstall& InstallScope() {
    static TLumoriaInstall_V23 scope;
    return scope;
}

TInstallPlaceholders CurrentPlaceholders() {
    TInstallPlaceholders values;
    values.Language = TTranslateManager::Instance().GetLanguage().toLower();
    // Empty until an installation has been accepted; "%PROGRAM%/share" would then resolve to
    // "/share", so Prefix must be checked first.
    values.Program = InstallScope().Installation().Prefix;
    values.StartMenu = TDesktopFolders::FromEnvironment().ApplicationsFolder();
    values.Desktop = GetSpecialFolderPath(CSIDL_DESKTOP);
    return values;
}

QString ResolveInstallPath(const QString& text) {
    return ResolveInstallPathWith(text, CurrentPlaceholders());
}

QString ObjectPath(const TDiskObject& object) {
    return ResolveInstallPath(object.Location + u'/' + object.Name);
}
