#include "uDBBackUp.h"

#include "uAtomicFile.h"
#include "uDBCompact.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSettings.h"
#include "uSpecialFolders.h"

#include <QFile>
#include <QFileInfo>

const QString BackUpSettingsSection = QStringLiteral("Options");
const QString BackUpDateTimeName = QStringLiteral("BackUpDateTime");
const QString BackUpDaysName = QStringLiteral("BackUpdays");

namespace {

const QString BackUpFolderName = QStringLiteral("DBBackUp");
const QString BackUpDoneText = QStringLiteral("Backup process successfully ended.");
const QString ErrorText = QStringLiteral("Error");
const QString PackingText = QStringLiteral("Packing collection files...");
const QString PackedText = QStringLiteral("Packing completed...");
const QString PackFailedText = QStringLiteral("The collection file could not be packed");

// The temporary copy goes unless it was renamed into place.
class TTemporaryCopy {
public:
    explicit TTemporaryCopy(const QString& path) : FPath(path) {}
    ~TTemporaryCopy() {
        if (!FPath.isEmpty())
            PlatformDeleteFile(FPath);
    }
    TTemporaryCopy(const TTemporaryCopy&) = delete;
    TTemporaryCopy& operator=(const TTemporaryCopy&) = delete;
    const QString& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

} // namespace

QString BackUpDirectory() {
    const QString data = GetAppDataDirectory();
    return data.isEmpty() ? QString() : data + u'/' + BackUpFolderName;
}

QString BackUpFileFor(const QString& collectionFile) {
    const QString folder = BackUpDirectory();
    return folder.isEmpty() ? QString() : folder + u'/' + QFileInfo(collectionFile).fileName();
}

bool IsBackUpDue(TDateTime now, TDateTime last, int days) {
    return now - last > days;
}

bool CheckForBackUp(const QString& collectionFile, TDateTime now) {
    if (collectionFile.isEmpty())
        return false;
    const TDateTime last = AppSettings().ReadDateTime(BackUpSettingsSection, BackUpDateTimeName, 0);
    const int days = AppSettings().ReadInteger(BackUpSettingsSection, BackUpDaysName, DefaultBackUpDays);
    if (!IsBackUpDue(now, last, days))
        return false;
    TBackUpTableThreadOptions options;
    options.FileName = collectionFile;
    BackUpTableInCMD::Start(options);
    return true;
}

void BackUpTableInCMD::Start(const TBackUpTableThreadOptions& options) {
    StartFreeOnTerminate(CreateSuspendedThread<BackUpTableInCMD>(options));
}

BackUpTableInCMD::BackUpTableInCMD(const TBackUpTableThreadOptions& options)
    : TDBThread(options.Owner), FOptions(options) {}

void BackUpTableInCMD::Execute() {
    QString text;
    int infoType = CmdLineDone;
    try {
        const QString target = BackUpFileFor(FOptions.FileName);
        if (target.isEmpty())
            throw Exception(QStringLiteral("The system names no data folder"));
        // The copy holds the whole collection: user-only, like the data folder it lies in.
        if (const QString error = MakePrivateFolders(BackUpDirectory()); !error.isEmpty())
            throw Exception(error);
        QFile::setPermissions(BackUpDirectory(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TSQLiteOpenOptions openOptions;
        openOptions.QueryOnly = true;
        TSQLiteConnection source(FOptions.FileName, openOptions);
        TTemporaryCopy copy(GetTempFileInDirectory(BackUpDirectory(), QString()));
        const auto cancel = FOptions.Cancel;
        const bool done = source.BackUpTo(copy.Path(), [this, cancel] {
            return !Terminated() && !ApplicationClosing() && !(cancel && cancel->load());
        });
        if (!done) {
            EventLog(QStringLiteral(":BackUpTableInCMD::Execute() stopped: ") + FOptions.FileName);
            return;
        }
        QFile::setPermissions(copy.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const TPlatformFileResult renamed = PlatformRename(copy.Path(), target, true);
        if (!renamed.Ok())
            throw Exception(
                QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(copy.Path(), target, renamed.Text));
        copy.Keep();
        // Stored before the window hears of it, so whoever the end wakes sees the new date.
        AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, Now());
        text = Translate(BackUpDoneText);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":BackUpTableInCMD::Execute() throw exception: ") + ExceptionMessage(e));
        text = Translate(ErrorText) + QStringLiteral(": ") + ExceptionMessage(e);
        infoType = CmdLineError;
    }
    if (FOptions.WriteLineProc)
        SynchronizeEx([&] { FOptions.WriteLineProc(this, text, infoType); });
}

void BackUpTableInCMD::DoTerminate() {
    if (FOptions.OnEnd)
        SynchronizeEx([&] { FOptions.OnEnd(this); });
}

void PackingTable::Start(const TPackingTableThreadOptions& options) {
    StartFreeOnTerminate(CreateSuspendedThread<PackingTable>(options));
}

PackingTable::PackingTable(const TPackingTableThreadOptions& options)
    : TDBThread(options.Owner), FOptions(options) {}

void PackingTable::WriteLine(const QString& text, int infoType) {
    if (FOptions.WriteLineProc)
        SynchronizeEx([&] { FOptions.WriteLineProc(this, text, infoType); });
}

void PackingTable::Execute() {
    WriteLine(Translate(PackingText), CmdLineDone);
    // Compaction logs its own failure; saying "completed" then would report a failure as success.
    if (CompactCollectionFile(FOptions.FileName, nullptr))
        WriteLine(Translate(PackedText), CmdLineDone);
    else
        WriteLine(Translate(ErrorText) + QStringLiteral(": ") + Translate(PackFailedText), CmdLineError);
}

void PackingTable::DoTerminate() {
    if (FOptions.OnEnd)
        SynchronizeEx([&] { FOptions.OnEnd(this); });
}
