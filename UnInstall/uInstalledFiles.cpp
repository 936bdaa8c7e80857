/*
 * Deletes what a checked installation lists and can tell beforehand whether the user has the
 * rights for it. Files go first, then the data folder, then the made folders, since a folder can
 * be removed only once it is empty. An installation with an empty prefix is turned away at each
 * default entry point.
 */
#include "uInstalledFiles.h"

#include "uDirectoryTrees.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex ProbeLock;
TDeletePermissionProbe PermissionProbe;

// Removes a file or a link, never what a link points to.
void DeleteEntry(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // lstat looks at the link itself, not its target. A missing path is passed over, and so is a
    // real folder listed as a file.
    if (::lstat(native.constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return;
    ::unlink(native.constData());
}

bool FolderWritable(const QString& folder) {
    // Removing an entry needs write and search rights on the folder that holds it, not on the
    // file.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool DefaultMayDelete(const TInstallation& installation) {
    if (installation.Prefix.isEmpty())
        return false;
    QStringList paths = installation.Manifest.Files + installation.Manifest.MadeFolders;
    paths << installation.Prefix + u'/' + InstalledDataRelativePath;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).path();
        // A folder that is already gone is no obstacle, as nothing is left in it to delete.
        if (QFileInfo::exists(folder) && !FolderWritable(folder))
            return false;
    }
    return true;
}

} // namespace

int InstalledObjectCount(const TInstallation& installation) {
    // The extra one is the data folder: 12 listed files give 13.
    return installation.Prefix.isEmpty() ? 0 : int(installation.Manifest.Files.size()) + 1;
}

void DeleteInstalledFiles(const TInstallation& installation, const std::function<void(int done)>& progress) {
    if (installation.Prefix.isEmpty())
        return;
    QStringList files = installation.Manifest.Files;
    // Taken out and put back at the end, so the uninstaller's own file goes after the other files;
    // it is not added if it was not listed.
    if (files.removeAll(installation.Program) > 0)
        files << installation.Program;
    int done = 0;
    for (const QString& file : files) {
        DeleteEntry(file);
        if (progress)
            progress(++done);
    }
    const QString data = installation.Prefix + u'/' + InstalledDataRelativePath;
    // isDir follows links, so the second test is needed: a link to a folder is only unlinked and
    // its target's tree stays.
    if (QFileInfo(data).isDir() && !QFileInfo(data).isSymLink())
        DeleteDirectoryTree(data);
    else
        DeleteEntry(data);
    if (progress)
        progress(++done);
    QStringList folders = installation.Manifest.MadeFolders;
    // More separators mean deeper: "/p/share/a" with three goes before "/p/share" with two, so the
    // parent can be empty when its turn comes. Folders of equal depth keep the manifest's order.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& folder : folders)
        ::rmdir(QFile::encodeName(folder).constData()); // only an empty folder goes, never a link's target
}

TDeletePermissionProbe SetDeletePermissionProbe(TDeletePermissionProbe probe) {
    std::lock_guard lock(ProbeLock);
    std::swap(PermissionProbe, probe);
    return probe;
}

bool MayDeleteInstalledFiles(const TInstallation& installation) {
    TDeletePermissionProbe probe;
    {
        std::lock_guard lock(ProbeLock);
        // The copy lets the probe run without the lock held.
        probe = PermissionProbe;
    }
    return probe ? probe(installation) : DefaultMayDelete(installation);
}
