/*
 * Computes folder checksums, tests collection files for write access and writes the empty
 * collection. The checksum and the portable read-only test both ask one place for the portable
 * program's file, which a replaceable probe may answer instead of the running program. Writing a
 * collection blocks connections to the file first, then replaces it in one step.
 */
#include "uDBFiles.h"

#include "uCRC32.h"
#include "uDBConnection.h"
#include "uDiscMapping.h"
#include "uExceptions.h"
#include "uPathProcessing.h"
#include "uPathUtils.h"
#include "uPlatformFiles.h"
#include "uProgramInfo.h"
#include "uResources.h"
#include "uRuntime.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

const QString SampleCollectionResource = QStringLiteral("SampleDB");
const QString WalSuffix = QStringLiteral("-wal");
const QString ShmSuffix = QStringLiteral("-shm");

std::mutex ProbeLock;
TPortableProgramProbe Probe;
// Every query asks; without a probe the answer needs no lock.
std::atomic<bool> HasProbe{false};

QString PortableProgramFile() {
    if (!HasProbe.load())
        return FolderView() ? GetProgramFilePath() : QString();
    TPortableProgramProbe probe;
    {
        // Only the copy is made under the lock. The probe runs after it is released, so a slow
        // probe holds up nobody and one that calls SetPortableProgramProbe does not deadlock.
        const std::lock_guard guard(ProbeLock);
        probe = Probe;
    }
    // The probe may have been taken out between the check of HasProbe and the lock; the running
    // program answers then.
    if (probe)
        return probe();
    return FolderView() ? GetProgramFilePath() : QString();
}

// The folder of a disc-form name as the disc export writes its checksum: up to its last "\",
// kept when that is the disc's root ("::label::\").
QString DiscFolder(const QString& discName, bool pathIsFile) {
    // The search starts past the leading "::", so root is the length of "::label::", here 9.
    // "::label::\a\b.jpg" is cut at its last "\" to "::label::\a"; "::label::\b.jpg" is cut to the
    // bare label and gets its "\" back below.
    const qsizetype root = discName.indexOf(QStringLiteral("::"), 2) + 2;
    QString folder = discName;
    if (pathIsFile)
        folder.truncate(std::max(folder.lastIndexOf(u'\\'), root));
    else if (folder.size() > root + 1 && folder.endsWith(u'\\'))
        folder.chop(1);
    if (folder.size() == root)
        folder.append(u'\\');
    return folder.toLower();
}

} // namespace

qint32 FolderPathCRC(const QString& path, bool pathIsFile) {
    // A disc's pictures keep their checksum wherever the disc is mounted: that of the disc form.
    QString discName = path;
    if (DiscMapping::IsStaticPath(discName))
        UnProcessPath(discName);
    if (!DiscMapping::IsStaticPath(discName))
        return static_cast<qint32>(StringCRC(DiscFolder(discName, pathIsFile)));
    QString folder = WithoutTrailingSlash(pathIsFile ? FolderOfFile(path) : path).toLower();
    const QString programFile = PortableProgramFile();
    if (!programFile.isEmpty()) {
        // With the program in "C:/Tools", the folder "C:/Tools/Pics" becomes "/pics" and then
        // "pics", so the checksum stays the same when the portable copy moves.
        const QString programFolder = WithoutTrailingSlash(FolderOfFile(programFile)).toLower();
        if (folder.startsWith(programFolder))
            folder.remove(0, programFolder.size());
        if (folder.startsWith(u'/'))
            folder.remove(0, 1);
    }
    return static_cast<qint32>(StringCRC(folder));
}

bool IsReadOnlyForUs(const QString& path) {
    TPlatformFileInfo info;
    // A file whose information cannot be read, such as a missing one, does not count as read-only.
    if (!PlatformGetFileInfo(path, info))
        return false;
    constexpr quint32 OwnerWrite = 0200;
    return (info.Permissions & OwnerWrite) == 0 || !QFileInfo(path).isWritable();
}

bool IsReadOnlyPortableCollection() {
    const QString programFile = PortableProgramFile();
    if (programFile.isEmpty())
        return false;
    const QString folder = WithoutTrailingSlash(FolderOfFile(programFile)) + u'/';
    const QString readOnlyCollection = folder + ReadOnlyPortableCollectionName;
    if (PlatformFileExists(readOnlyCollection) && IsReadOnlyForUs(readOnlyCollection))
        return true;
    const QString ownCollection = programFile + FolderViewFileSuffix;
    return PlatformFileExists(ownCollection) && IsReadOnlyForUs(ownCollection);
}

TPortableProgramProbe SetPortableProgramProbe(TPortableProgramProbe probe) {
    const std::lock_guard guard(ProbeLock);
    // After the swap the parameter holds the earlier probe, which is returned. The flag is set
    // under the same lock so that it matches the probe last installed.
    std::swap(Probe, probe);
    HasProbe.store(static_cast<bool>(Probe));
    return probe;
}

void WriteSampleCollection(const QString& fileName) {
    const auto sample = GetRCDATAResourceStream(SampleCollectionResource);
    if (!sample)
        throw Exception(QStringLiteral("The empty collection is missing from the program's resources"));
    if (!BlockConnectionsForFile(fileName))
        throw Exception(QStringLiteral("The collection file is in use: \"%1\"").arg(fileName));
    // Declared only once the block has succeeded, so a refused block is not undone here. Its
    // destructor lifts the block on return and on every throw below.
    struct TUnblock {
        const QString& FileName;
        ~TUnblock() { UnblockConnectionsForFile(FileName); }
    } unblock{fileName};
    // The bytes go to a temporary file until commit; leaving by an exception before that discards
    // them.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(sample->data()) != sample->size())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    // A log left by an old file of that name would be replayed into the new one.
    for (const QString& suffix : {WalSuffix, ShmSuffix}) {
        if (QFileInfo::exists(fileName + suffix) && !QFile::remove(fileName + suffix))
            throw Exception(QStringLiteral("Cannot remove \"%1\"").arg(fileName + suffix));
    }
    if (!file.commit())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
}
