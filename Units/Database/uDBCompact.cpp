#include "uDBCompact.h"

#include "uDBConnection.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"
#include "uSpecialFolders.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString WalSuffix = QStringLiteral("-wal");
const QString VacuumText = QStringLiteral("VACUUM INTO :Destination");
// Virtual-machine steps between two looks at the copy's size.
constexpr int ProgressInstructions = 10000;

qint64 FileSize(const QString& path) {
    TPlatformFileInfo info;
    return PlatformGetFileInfo(path, info) ? info.Size : 0;
}

// Refuses a file in use; otherwise keeps our connections off it for as long as it lives.
class TFileBlock {
public:
    explicit TFileBlock(const QString& fileName)
        : FFileName(fileName), FBlocked(BlockConnectionsForFile(fileName)) {}
    ~TFileBlock() {
        if (FBlocked)
            UnblockConnectionsForFile(FFileName);
    }
    TFileBlock(const TFileBlock&) = delete;
    TFileBlock& operator=(const TFileBlock&) = delete;
    bool Blocked() const { return FBlocked; }

private:
    QString FFileName;
    bool FBlocked;
};

// Deletes a temporary file unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const QString& path) : FPath(path) {}
    ~TTemporaryFile() {
        if (!FPath.isEmpty())
            PlatformDeleteFile(FPath);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const QString& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

// The VACUUM INTO on a connection of its own; the progress handler looks at the copy as it grows.
void VacuumInto(const QString& source, const QString& destination,
                const TSimpleCallBackProgressRef& progress) {
    const qint64 total = std::max<qint64>(1, FileSize(source) + FileSize(source + WalSuffix));
    qint64 reported = 0;
    const auto report = [&](qint64 value) {
        value = std::clamp(value, reported, total);
        if (value == reported)
            return;
        reported = value;
        progress(nullptr, total, value);
    };
    if (progress)
        progress(nullptr, total, 0);
    TSQLiteConnection connection(source);
    if (progress) {
        connection.SetProgressHandler(
            [&] {
                report(FileSize(destination));
                return true;
            },
            ProgressInstructions);
    }
    {
        TSQLiteQuery vacuum(connection);
        vacuum.SetSQL(VacuumText);
        if (vacuum.PrepareError())
            throw *vacuum.PrepareError();
        vacuum.SetParam(0, destination);
        vacuum.ExecSQL();
    }
    connection.SetProgressHandler({}, 0);
    if (progress)
        report(total);
}

// Our connections are closed (the block freed the idle ones, the compacting one is gone); a log still
// there belongs to another program's connection and would be replayed into the new file.
void CheckNoLog(const QString& fileName) {
    if (FileSize(fileName + WalSuffix) > 0)
        throw Exception(QStringLiteral("\"%1\" is open in another program").arg(fileName + WalSuffix));
}

void Rename(const QString& from, const QString& to, bool replace) {
    const TPlatformFileResult result = PlatformRename(from, to, replace);
    if (!result.Ok())
        throw Exception(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, result.Text));
}

// The compacted copy gets the old file's permissions, then takes its place.
void MoveIntoPlace(TTemporaryFile& compacted, const QString& fileName, const QString& oldFile) {
    TPlatformFileInfo info;
    if (PlatformGetFileInfo(oldFile, info))
        PlatformSetPermissions(compacted.Path(), info.Permissions);
    Rename(compacted.Path(), fileName, true);
    compacted.Keep();
}

QString FolderOf(const QString& fileName) {
    return QFileInfo(fileName).absolutePath();
}

bool Refused(const QString& routine, const QString& fileName) {
    EventLog(QStringLiteral(":%1() refused: the collection file is in use: %2").arg(routine, fileName));
    return false;
}

} // namespace

bool CompactDatabase_JRO(const QString& sourceFile, const QString& destinationFile,
                         const TSimpleCallBackProgressRef& progress) {
    const QString routine = QStringLiteral("CompactDatabase_JRO");
    try {
        if (!PlatformFileExists(sourceFile))
            throw Exception(QStringLiteral("File not found: \"%1\"").arg(sourceFile));
        const TFileBlock block(sourceFile);
        if (!block.Blocked())
            return Refused(routine, sourceFile);
        if (!destinationFile.isEmpty()) {
            PlatformDeleteFile(destinationFile);
            VacuumInto(sourceFile, destinationFile, progress);
            return true;
        }
        TTemporaryFile compacted(GetTempFileInDirectory(FolderOf(sourceFile), QString()));
        VacuumInto(sourceFile, compacted.Path(), progress);
        CheckNoLog(sourceFile);
        MoveIntoPlace(compacted, sourceFile, sourceFile);
        return true;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":%1() throw exception: %2").arg(routine, ExceptionMessage(e)));
        return false;
    }
}

bool CompactCollectionFile(const QString& fileName, const TSimpleCallBackProgressRef& progress,
                           const QString& backupFileName) {
    RemoveConnectionsForFile(fileName, true);
    if (backupFileName.isEmpty())
        return CompactDatabase_JRO(fileName, QString(), progress);
    const QString routine = QStringLiteral("CompactCollectionFile");
    try {
        const TFileBlock block(fileName);
        if (!block.Blocked())
            return Refused(routine, fileName);
        TTemporaryFile compacted(GetTempFileInDirectory(FolderOf(fileName), QString()));
        VacuumInto(fileName, compacted.Path(), progress);
        CheckNoLog(fileName);
        Rename(fileName, backupFileName, false);
        try {
            MoveIntoPlace(compacted, fileName, backupFileName);
        } catch (...) {
            PlatformRename(backupFileName, fileName, false);
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":%1() throw exception: %2").arg(routine, ExceptionMessage(e)));
        return false;
    }
}
