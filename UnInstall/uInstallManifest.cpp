/*
 * Works out which installation the running uninstaller belongs to, and accepts it only when every
 * path its manifest lists stays inside the prefix. The prefix comes from the program's own folder,
 * the manifest is read from below that prefix, and each listed line is then checked as text and
 * through the links on its way. Prefix and MainProgram are filled in after the last check, so an
 * empty Prefix is the sign of refusal. Nothing is cached: each call reads the manifest again. The
 * only shared state is the program path probe, kept under a mutex.
 */
#include "uInstallManifest.h"

#include "uProgramInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

constexpr qint64 MaxManifestSize = 4 * 1024 * 1024;
const QChar Separator = u'/';

std::mutex ProbeLock;
TProgramPathProbe ProgramProbe;

// The separator keeps a sibling folder out: for prefix "/opt/app", "/opt/application/x" fails and
// "/opt/app/x" passes. This compares text only, so dots and links need their own tests.
bool IsInside(const QString& prefix, const QString& path) {
    return path.startsWith(prefix + Separator) && path.size() > prefix.size() + 1;
}

// The deepest folder of the path that exists, with links resolved; "" when none does.
QString ExistingCanonicalFolder(QString path) {
    while (!path.isEmpty() && path != QStringLiteral("/")) {
        // The parent is taken before the first look, so the path's own last part is never
        // resolved. With only "/opt/app" present, "/opt/app/a/b" tries "/opt/app/a", then returns
        // "/opt/app".
        path = QFileInfo(path).path();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return QString();
}

} // namespace

TInstallManifest ParseInstallManifest(const QByteArray& bytes) {
    TInstallManifest manifest;
    for (const QByteArray& raw : bytes.split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // "/opt/app/share/x/" becomes the made folder "/opt/app/share/x". A lone "/" stays among
        // the files, where ListedPathError refuses it for its trailing separator.
        if (line.endsWith(Separator) && line.size() > 1) {
            line.chop(1);
            manifest.MadeFolders << line;
        } else {
            manifest.Files << line;
        }
    }
    return manifest;
}

std::optional<TInstallManifest> ReadInstallManifest(const QString& fileName, QString* error) {
    QFile file(fileName);
    // A missing file has size 0 and passes the first test; the failed open then reports it.
    if (file.size() > MaxManifestSize || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No install manifest could be read: ") + fileName;
        return std::nullopt;
    }
    // One byte beyond the limit is asked for, so a file that grew after the size test is refused
    // instead of being cut short.
    const QByteArray bytes = file.read(MaxManifestSize + 1);
    if (bytes.size() > MaxManifestSize || file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The install manifest could not be read whole: ") + fileName;
        return std::nullopt;
    }
    return ParseInstallManifest(bytes);
}

QString ListedPathError(const QString& prefix, const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("not an absolute path: ") + path;
    // Whole parts are compared, so a name such as "a..b" is still allowed.
    for (const QString& part : path.split(Separator))
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            return QStringLiteral("a path through \".\" or \"..\": ") + path;
    if (path.contains(QStringLiteral("//")) || path.endsWith(Separator))
        return QStringLiteral("not a plain path: ") + path;
    if (!IsInside(prefix, path))
        return QStringLiteral("outside the install folder: ") + path;
    // The path itself may be a link (it goes, its target stays); the folders on its way may not lead out.
    const QString canonicalPrefix = QFileInfo(prefix).canonicalFilePath();
    // If "/opt/app/link" points to "/etc", then "/opt/app/link/x" passes the text tests but
    // resolves to "/etc" and is refused. The prefix is resolved as well, because it may itself be
    // reached through a link.
    const QString folder = ExistingCanonicalFolder(path);
    if (canonicalPrefix.isEmpty() || folder.isEmpty() ||
        (folder != canonicalPrefix && !IsInside(canonicalPrefix, folder)))
        return QStringLiteral("its folder leads out of the install folder: ") + path;
    return QString();
}

QString InstallPrefixOfProgram(const QString& programFile) {
    if (!QDir::isAbsolutePath(programFile))
        return QString();
    const QString folder = QFileInfo(programFile).path();
    // "/opt/app/libexec/lumoria/x" and "/opt/app/bin/x" both give "/opt/app". "/bin/x" leaves
    // nothing in front of the tail, so it gives "", the same as a program that is not installed.
    for (const QString& tail : {Separator + InstalledHelpersRelativePath, QStringLiteral("/bin")})
        if (folder.endsWith(tail)) {
            // The root as prefix would make every system file "inside": never ours to empty.
            return folder.left(folder.size() - tail.size());
        }
    return QString();
}

TInstallation ProbeInstallation(const QString& programFile) {
    TInstallation installation;
    installation.Program = programFile;
    const QString prefix = InstallPrefixOfProgram(programFile);
    if (prefix.isEmpty()) {
        installation.Error = QStringLiteral("The uninstaller is not installed: ") + programFile;
        return installation;
    }
    const QString manifestFile = prefix + Separator + InstallManifestRelativePath;
    QString error;
    const std::optional<TInstallManifest> manifest = ReadInstallManifest(manifestFile, &error);
    if (!manifest) {
        installation.Error = error;
        return installation;
    }
    // Stored before its paths are checked, so a refused installation may still carry them; go by
    // Prefix before using the lists.
    installation.Manifest = *manifest;
    for (const QStringList* list : {&installation.Manifest.Files, &installation.Manifest.MadeFolders})
        for (const QString& path : *list) {
            const QString error = ListedPathError(prefix, path);
            if (!error.isEmpty()) {
                installation.Error = QStringLiteral("The install manifest lists ") + error;
                return installation;
            }
        }
    // Ties the manifest to this very program; the paths must be equal as text, letter case
    // included.
    if (!installation.Manifest.Files.contains(programFile)) {
        installation.Error =
            QStringLiteral("The install manifest does not list the uninstaller: ") + programFile;
        return installation;
    }
    installation.Prefix = prefix;
    installation.MainProgram = prefix + Separator + InstalledMainProgramRelativePath;
    return installation;
}

TProgramPathProbe SetProgramPathProbe(TProgramPathProbe probe) {
    std::lock_guard lock(ProbeLock);
    // After the swap the parameter holds the former probe, which is what goes back to the caller.
    std::swap(ProgramProbe, probe);
    return probe;
}

QString UninstallerProgramPath() {
    TProgramPathProbe probe;
    {
        std::lock_guard lock(ProbeLock);
        // Copied under the lock and called after it is released, so a probe may itself call
        // SetProgramPathProbe without a deadlock.
        probe = ProgramProbe;
    }
    return probe ? probe() : GetProgramFilePath();
}

TInstallation CurrentInstallation() {
    return ProbeInstallation(UninstallerProgramPath());
}

QString GetInstalledFileName() {
    return CurrentInstallation().MainProgram;
}
