#include "uDamagedCollection.h"

#include "uDBBackUp.h"
#include "uDBConnection.h"
#include "uDBManager.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteQuery.h"
#include "uTranslate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

const QString ErrorsScope = QStringLiteral("Errors");
const QString DamagedCaption = QStringLiteral("Damaged collection");
const QString DamagedInstruction = QStringLiteral("The collection file cannot be read");
const QString DamagedText = QStringLiteral("The collection \"{0}\" is damaged: {1}\r\n\r\n"
                                           "The damaged file is kept as \"{2}\".");
const QString RestoreQuestion =
    QStringLiteral("Restore the backup copy of {0} in its place? No starts a new empty collection there.");
const QString NoBackUpText =
    QStringLiteral("There is no good backup copy of it: a new empty collection takes its place.");
const QString NotSetAsideText =
    QStringLiteral("The collection \"{0}\" is damaged: {1}\r\n\r\nIt could not be moved aside, so it "
                   "is left as it is and another collection is opened.");
const QString NotReplacedText = QStringLiteral(
    "The collection \"{0}\" could not be put back in place; the damaged file is kept as \"{1}\".");

constexpr qint64 ThoroughCheckBytes = qint64(256) * 1024 * 1024;

const QString CollectionExtension = QStringLiteral(".lumoria");
const QStringList CompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

bool IsDamage(const ESQLiteError& e) {
    return e.PrimaryCode() == SQLITE_CORRUPT || e.PrimaryCode() == SQLITE_NOTADB;
}

QString KeptName(const QString& fileName) {
    QString base = fileName;
    if (base.endsWith(CollectionExtension, Qt::CaseInsensitive))
        base.chop(CollectionExtension.size());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString name = QStringLiteral("%1 (damaged %2)%3").arg(base, stamp, CollectionExtension);
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = QStringLiteral("%1 (damaged %2 %3)%4").arg(base, stamp).arg(i).arg(CollectionExtension);
    return name;
}

int Ask(const QString& content, int buttons, int icon) {
    // The splash stays above every window: the question would sit hidden behind it.
    CloseSplashWindow();
    TMessageBoxRequest request;
    request.Title = TranslateText(DamagedCaption, ErrorsScope);
    request.Instruction = TranslateText(DamagedInstruction, ErrorsScope);
    request.Content = content;
    request.Buttons = buttons;
    request.Icon = icon;
    return AskMessageBox(request);
}

// The latest backup copy of the file when it reads; "" otherwise.
QString GoodBackUp(const QString& fileName) {
    const QString backUp = BackUpFileFor(fileName);
    if (backUp.isEmpty() || !FileExistsSafe(backUp))
        return QString();
    const bool good = CollectionDamage(backUp, true).isEmpty();
    RemoveConnectionsForFile(backUp, true);
    return good ? backUp : QString();
}

} // namespace

QString CollectionDamage(const QString& fileName, bool thorough) {
    if (!FileExistsSafe(fileName))
        return QString();
    try {
        TSQLiteOpenOptions options;
        options.ReadOnly = true;
        TSQLiteConnection connection(fileName, options);
        connection.ExecuteSQL(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        try {
            connection.ExecuteSQL(QStringLiteral("SELECT * FROM DBSettings"));
        } catch (const ESQLiteError& e) {
            // A database without the settings table is no collection, which is no damage.
            if (IsDamage(e))
                throw;
        }
        if (thorough) {
            TSQLiteQuery check(connection);
            check.SetSQL(QStringLiteral("PRAGMA quick_check(1)"));
            check.Open();
            const QString answer = check.Eof() ? QString() : check.Fields(0).AsString();
            if (answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                return answer.isEmpty() ? QStringLiteral("database disk image is malformed") : answer;
        }
    } catch (const ESQLiteError& e) {
        if (IsDamage(e))
            return e.Message();
        EventLog(QStringLiteral(":CollectionDamage() ") + fileName + QStringLiteral(": ") + e.Message());
    }
    return QString();
}

QString SetDamagedCollectionAside(const QString& fileName) {
    RemoveConnectionsForFile(fileName, true);
    const QString kept = KeptName(fileName);
    if (!QFile::rename(fileName, kept))
        return QString();
    // A log left beside the new file would be played into it.
    for (const QString& suffix : CompanionSuffixes)
        if (QFileInfo::exists(fileName + suffix) && !QFile::rename(fileName + suffix, kept + suffix))
            QFile::remove(fileName + suffix);
    return kept;
}

bool RecoverDamagedCollection(const QString& fileName) {
    // Every page of a file of usual size is checked (a second or so); a bigger one by its schema alone,
    // so that no start waits long on it.
    const bool thorough = QFileInfo(fileName).size() <= ThoroughCheckBytes;
    const QString damage = CollectionDamage(fileName, thorough);
    if (damage.isEmpty())
        return true;
    EventLog(QStringLiteral(":RecoverDamagedCollection() ") + fileName + QStringLiteral(": ") + damage);
    const QString backUp = GoodBackUp(fileName);
    const QString kept = SetDamagedCollectionAside(fileName);
    if (kept.isEmpty()) {
        Ask(FormatEx(TranslateText(NotSetAsideText, ErrorsScope), {fileName, damage}), TD_BUTTON_OK,
            TD_ICON_ERROR);
        return false;
    }
    const QString told = FormatEx(TranslateText(DamagedText, ErrorsScope), {fileName, damage, kept});
    bool restore = false;
    if (backUp.isEmpty()) {
        Ask(told + QStringLiteral("\r\n\r\n") + TranslateText(NoBackUpText, ErrorsScope), TD_BUTTON_OK,
            TD_ICON_ERROR);
    } else {
        const QString date = QFileInfo(backUp).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        restore = Ask(told + QStringLiteral("\r\n\r\n") +
                          FormatEx(TranslateText(RestoreQuestion, ErrorsScope), {date}),
                      TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_ERROR) != ID_NO;
    }
    const bool replaced = restore ? QFile::copy(backUp, fileName) : TDBManager::CreateDBbyName(fileName);
    // What the synchronisation noted of the folders belongs to the damaged file: the copy in its place
    // has the folders looked at again.
    if (replaced)
        ResetCollectionSync(fileName, nullptr);
    if (!replaced)
        Ask(FormatEx(TranslateText(NotReplacedText, ErrorsScope), {fileName, kept}), TD_BUTTON_OK,
            TD_ICON_ERROR);
    return replaced;
}
