/*
 * Detects damage in a collection file and gives the user a working collection again, by salvaging
 * what still reads, by restoring a backup copy or by starting an empty file. CollectionDamage
 * answers with a text that is empty when no damage was found, and both RecoverDamagedCollection
 * and OfferDamagedCollectionRepair branch on it. Either can go on to RepairDamagedCollection,
 * which builds the salvaged copy beside the old file before anything is moved. The damaged file is
 * renamed rather than overwritten, and the replacement can take the name only after that, so the
 * order of these steps matters. Questions and results reach the user through Ask, details through
 * the log.
 */
#include "uDamagedCollection.h"

#include "uDBBackUp.h"
#include "uDBConnection.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteQuery.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

namespace {

const QString ErrorsScope = QStringLiteral("Errors");
const QString DamagedCaption = QStringLiteral("Damaged collection");
const QString DamagedInstruction = QStringLiteral("The collection file cannot be read");
// {0} is the collection, {1} the damage text and {2} the name the damaged file was given.
const QString DamagedText = QStringLiteral("The collection \"{0}\" is damaged: {1}\r\n\r\n"
                                           "The damaged file is kept as \"{2}\".");
const QString RestoreQuestion =
    QStringLiteral("Restore the backup copy of {0} in its place? No starts a new empty collection there.");
const QString NoBackUpText =
    QStringLiteral("There is no good backup copy of it: a new empty collection takes its place.");
const QString MissingCaption = QStringLiteral("Collection file missing");
const QString MissingText =
    QStringLiteral("The collection file \"{0}\" is not there: it was moved, renamed or deleted while the "
                   "program was closed.");
const QString MissingRestoreQuestion =
    QStringLiteral("Restore its backup copy of {0} in its place? No opens another collection instead.");
const QString MissingMadeText = QStringLiteral(
    "A new empty collection is opened instead: \"{0}\". The pictures in its folders are recorded again.");
const QString MissingOpenedText = QStringLiteral("The collection \"{0}\" is opened instead.");
const QString MovedHintText = QStringLiteral(
    "A collection file that was only moved can be added back with \"Open existing\" in the list of "
    "collections.");
const QString NotSetAsideText =
    QStringLiteral("The collection \"{0}\" is damaged: {1}\r\n\r\nIt could not be moved aside, so it "
                   "is left as it is and another collection is opened.");
const QString NotReplacedText = QStringLiteral(
    "The collection \"{0}\" could not be put back in place; the damaged file is kept as \"{1}\".");
const QString RepairQuestion = QStringLiteral(
    "The collection \"{0}\" is damaged: {1}\r\n\r\nRepair it now? What can still be read is copied "
    "into a new file in its place, and the damaged file is kept beside it. No leaves the file as it is, "
    "and the current collection stays open.");
const QString StartRepairQuestion = QStringLiteral(
    "The collection \"{0}\" is damaged: {1}\r\n\r\nRepair it now? What can still be read is copied "
    "into a new file in its place, and the damaged file is kept beside it. No offers the backup copy or a "
    "new empty collection instead.");
const QString CannotOpenText =
    QStringLiteral("The collection \"{0}\" cannot be opened: {1}\r\n\r\nThe file is left as it is, and "
                   "the current collection stays open.");
const QString RepairedText = QStringLiteral(
    "The collection \"{0}\" is repaired. Saved: {1}.\r\n\r\nThe damaged file is kept as \"{2}\".");
const QString LostText = QStringLiteral("What could not be read is lost from: {0}.");
const QString LostRowsText = QStringLiteral("{0} ({1} lost)");
const QString LostUncountedText = QStringLiteral("{0} (how many is not known)");
const QString FoundAgainText = QStringLiteral(
    "Pictures whose records were lost are recorded again by the next synchronisation, as long as their "
    "files are still in the collection's folders.");
const QString NotRepairedText =
    QStringLiteral("The collection \"{0}\" could not be repaired: {1}\r\n\r\nIt is left as it is.");
const QString NoCollectionText = QStringLiteral("it holds no collection");
const QString PagesDamagedText = QStringLiteral("parts of the file cannot be read (its pages are damaged)");
const QString InUseText = QStringLiteral("it is in use, try again in a few seconds");
const QString NotMovedText = QStringLiteral("it could not be moved aside");
const QString RepairCaption = QStringLiteral("Compact and repair");

// What the user calls the collection's tables.
struct TTableCaption {
    // Compared without regard to case with the table name the salvage reports.
    QString Table;
    // Kept untranslated; TableName translates it at the moment of use.
    QString Caption;
};
const TTableCaption TableCaptions[] = {
    {QStringLiteral("ImageTable"), QStringLiteral("picture records")},
    {QStringLiteral("Groups"), QStringLiteral("groups")},
    {QStringLiteral("Objects"), QStringLiteral("persons")},
    {QStringLiteral("ObjectMapping"), QStringLiteral("marked faces")},
    {QStringLiteral("DBSettings"), QStringLiteral("settings")},
};
const QString SavedRowsText = QStringLiteral("{0}: {1}");

// 268,435,456 bytes; a file of exactly this size still gets the thorough check. The first factor
// is a qint64 so that the product is worked out in 64 bits.
constexpr qint64 ThoroughCheckBytes = qint64(256) * 1024 * 1024;

const QString CollectionExtension = QStringLiteral(".lumoria");
// SQLite's write-ahead log and its shared-memory index. The suffix goes after the whole file name,
// extension included: "Cats.lumoria-wal".
const QStringList CompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// The primary code is compared so that the extended forms of the two errors count as well. A lock,
// an I/O error or a refused open is not damage: such a file must not be moved aside or replaced.
bool IsDamage(const ESQLiteError& e) {
    return e.PrimaryCode() == SQLITE_CORRUPT || e.PrimaryCode() == SQLITE_NOTADB;
}

// "Cats.lumoria" becomes "Cats (damaged <stamp>).lumoria", then "Cats (damaged <stamp> 2).lumoria"
// when that name is taken. The time in the stamp is written with hyphens because Windows allows no
// colon in a file name.
QString KeptName(const QString& fileName) {
    QString base = fileName;
    if (base.endsWith(CollectionExtension, Qt::CaseInsensitive))
        base.chop(CollectionExtension.size());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString name = QStringLiteral("%1 (damaged %2)%3").arg(base, stamp, CollectionExtension);
    // The name has to be free, since QFile::rename does not overwrite and would fail on an
    // existing file.
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = QStringLiteral("%1 (damaged %2 %3)%4").arg(base, stamp).arg(i).arg(CollectionExtension);
    return name;
}

// Shows one message box and returns the button's id. The caption is passed untranslated, because
// it is translated here and also decides whether the instruction line appears; the content must be
// translated already.
int Ask(const QString& content, int buttons, int icon, const QString& caption = DamagedCaption) {
    // The splash stays above every window: the question would sit hidden behind it.
    CloseSplashWindow();
    TMessageBoxRequest request;
    request.Title = TranslateText(caption, ErrorsScope);
    // The line saying the file cannot be read fits only the damage questions, so the missing-file
    // and repair-result boxes go without it.
    request.Instruction =
        caption == DamagedCaption ? TranslateText(DamagedInstruction, ErrorsScope) : QString();
    request.Content = content;
    request.Buttons = buttons;
    request.Icon = icon;
    return AskMessageBox(request);
}

// The newest backup copy of the file that reads and holds a collection; none when there is none. A
// damaged copy (one made by an older program of a damaged file) is stepped over.
std::optional<TBackUpCopy> GoodBackUp(const QString& fileName) {
    for (const TBackUpCopy& copy : BackUpCopiesOf(fileName)) {
        const QString damage = BackUpCopyDamage(copy.FileName);
        if (damage.isEmpty())
            return copy;
        EventLog(QStringLiteral(":RecoverDamagedCollection() the backup copy ") + copy.FileName +
                 QStringLiteral(" is not good: ") + damage);
    }
    return std::nullopt;
}

} // namespace

// An empty answer means that no damage was seen, not that the file can be opened: a missing file
// gives it too, and so does an error such as a lock, which is only logged. Without the thorough
// check, only damage met while reading the schema and the settings table is found.
QString CollectionDamage(const QString& fileName, bool thorough) {
    if (!FileExistsSafe(fileName))
        return QString();
    const TReadOnlyLook look(fileName);
    try {
        TSQLiteOpenOptions options;
        options.ReadOnly = true;
        TSQLiteConnection connection(fileName, options);
        // SQLite reads nothing of the file when it is opened, so a bad header or a broken schema
        // shows up with this first statement.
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
            // The argument stops the check at the first problem, which is enough for a yes or no.
            // A sound file gives one row, "ok".
            check.SetSQL(QStringLiteral("PRAGMA quick_check(1)"));
            check.Open();
            // No row at all becomes an empty string, which differs from "ok" and so counts as
            // damage.
            const QString answer = check.Eof() ? QString() : check.Fields(0).AsString();
            // The check names pages and inner routines of the database engine: that is for the log,
            // the user is told what it means.
            if (answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
                EventLog(QStringLiteral(":CollectionDamage() ") + fileName + QStringLiteral(": ") + answer);
                return TranslateText(PagesDamagedText, ErrorsScope);
            }
        }
    } catch (const ESQLiteError& e) {
        if (IsDamage(e))
            return e.Message();
        // Errors that are not damage end here, and the function falls through to the empty answer.
        EventLog(QStringLiteral(":CollectionDamage() ") + fileName + QStringLiteral(": ") + e.Message());
    }
    return QString();
}

// Returns the new name, or an empty string when the rename failed and the file is still in its
// place. The log and index files move to the new name plus their suffix, so that SQLite still
// finds them beside the kept file; one that cannot be moved is deleted.
QString SetDamagedCollectionAside(const QString& fileName) {
    // Open connections go first: on Windows a file that is held open usually cannot be renamed.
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

// True means that the file under this name can be used: it was undamaged, was repaired, or was
// replaced by a backup copy or an empty collection. False means that the caller has to open
// another one. The repair is tried first, then the newest good backup copy, then an empty
// collection.
bool RecoverDamagedCollection(const QString& fileName) {
    // Every page of a file of usual size is checked (a second or so); a bigger one by its schema alone,
    // so that no start waits long on it.
    const bool thorough = QFileInfo(fileName).size() <= ThoroughCheckBytes;
    const QString damage = CollectionDamage(fileName, thorough);
    if (damage.isEmpty())
        return true;
    EventLog(QStringLiteral(":RecoverDamagedCollection() ") + fileName + QStringLiteral(": ") + damage);
    // What still reads is newer than any backup copy: its repair is offered first.
    if (CollectionRepairRefusal(fileName).isEmpty() &&
        Ask(FormatEx(TranslateText(StartRepairQuestion, ErrorsScope), {fileName, damage}),
            TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING) == ID_YES) {
        // A failed repair does not end the recovery. The user is told, and the backup or the empty
        // collection follows, with the damaged file still to be moved aside below.
        const TCollectionRepair repair = RepairDamagedCollection(fileName);
        Ask(CollectionRepairText(fileName, repair), TD_BUTTON_OK,
            repair.Repaired ? TD_ICON_INFORMATION : TD_ICON_ERROR, RepairCaption);
        if (repair.Repaired)
            return true;
    }
    const std::optional<TBackUpCopy> backUp = GoodBackUp(fileName);
    // What takes the damaged file's place is the user's file as it was: readable by whom it was.
    const QFile::Permissions permissions = QFile::permissions(fileName);
    // After this call nothing is left under the old name, which is why the permissions are read
    // before it.
    const QString kept = SetDamagedCollectionAside(fileName);
    if (kept.isEmpty()) {
        Ask(FormatEx(TranslateText(NotSetAsideText, ErrorsScope), {fileName, damage}), TD_BUTTON_OK,
            TD_ICON_ERROR);
        return false;
    }
    const QString told = FormatEx(TranslateText(DamagedText, ErrorsScope), {fileName, damage, kept});
    bool restore = false;
    if (!backUp) {
        Ask(told + QStringLiteral("\r\n\r\n") + TranslateText(NoBackUpText, ErrorsScope), TD_BUTTON_OK,
            TD_ICON_ERROR);
    } else {
        const QString date = backUp->Made.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // Only an explicit No starts an empty collection; any other result of the box restores the
        // copy.
        restore = Ask(told + QStringLiteral("\r\n\r\n") +
                          FormatEx(TranslateText(RestoreQuestion, ErrorsScope), {date}),
                      TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_ERROR) != ID_NO;
    }
    // The copy is dereferenced only when restore is set, which needs a backup to have been found.
    // QFile::copy refuses to overwrite, so it relies on the damaged file having been moved away
    // above.
    const bool replaced =
        restore ? QFile::copy(backUp->FileName, fileName) : TDBManager::CreateDBbyName(fileName);
    // What the synchronisation noted of the folders belongs to the damaged file: the copy in its place
    // has the folders looked at again.
    if (replaced) {
        QFile::setPermissions(fileName, permissions);
        ResetCollectionSync(fileName, nullptr);
    }
    if (!replaced)
        Ask(FormatEx(TranslateText(NotReplacedText, ErrorsScope), {fileName, kept}), TD_BUTTON_OK,
            TD_ICON_ERROR);
    return replaced;
}

// False when there is no good copy, when the user does not answer Yes, or when copying fails. The
// file must really be absent, because QFile::copy does not replace an existing one.
bool RestoreMissingCollection(const QString& fileName) {
    const std::optional<TBackUpCopy> backUp = GoodBackUp(fileName);
    if (!backUp)
        return false;
    const QString date = backUp->Made.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString question = FormatEx(TranslateText(MissingText, ErrorsScope), {fileName}) +
                             QStringLiteral("\r\n\r\n") +
                             FormatEx(TranslateText(MissingRestoreQuestion, ErrorsScope), {date});
    // Closing the box without an answer counts as No here, and nothing is written.
    if (Ask(question, TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING, MissingCaption) != ID_YES)
        return false;
    // A log left under the name belongs to the file that had it and would be played into the copy.
    for (const QString& suffix : CompanionSuffixes)
        QFile::remove(fileName + suffix);
    if (!QFile::copy(backUp->FileName, fileName)) {
        EventLog(QStringLiteral(":RestoreMissingCollection() can't copy ") + backUp->FileName);
        return false;
    }
    // The copies are the user's alone; the collection is readable as a new one is.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    // What was noted of the folders was noted for the file that is gone, not for the copy now in
    // its place.
    ForgetCollectionSyncState(fileName);
    return true;
}

// An empty `opened` leaves out the paragraph about the replacement; otherwise `made` chooses
// between the text for a newly made collection and the one for an existing collection. The hint
// about moved files is added in both cases.
void TellMissingCollection(const QString& fileName, const QString& opened, bool made) {
    QString text = FormatEx(TranslateText(MissingText, ErrorsScope), {fileName});
    if (!opened.isEmpty())
        text += QStringLiteral("\r\n\r\n") +
                FormatEx(TranslateText(made ? MissingMadeText : MissingOpenedText, ErrorsScope), {opened});
    text += QStringLiteral("\r\n\r\n") + TranslateText(MovedHintText, ErrorsScope);
    Ask(text, TD_BUTTON_OK, TD_ICON_WARNING, MissingCaption);
}

namespace {

// A table that is not in TableCaptions is shown under its own name, so the report leaves no
// salvaged table out.
QString TableName(const TSalvagedTable& table) {
    for (const TTableCaption& known : TableCaptions)
        if (known.Table.compare(table.Name, Qt::CaseInsensitive) == 0)
            return TranslateText(known.Caption, ErrorsScope);
    return table.Name;
}

// Both names are made absolute first, so a relative and a full path to the same file match. With
// no collection open the answer is false.
bool IsCurrentCollection(const QString& fileName) {
    const auto context = DBManagerInstance().DBContext();
    return context &&
           QFileInfo(context->FileName()).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath();
}

// The records the repair lost are found again only by a full look at the folders.
void ForgetFolderState(const QString& fileName) {
    // The open collection has its folders looked at again right away; for any other file only the
    // noted state is dropped.
    if (IsCurrentCollection(fileName)) {
        ResetCollectionSync(fileName, nullptr);
        RecheckUserDirectories();
        return;
    }
    ForgetCollectionSyncState(fileName);
}

// The results are ignored on purpose: a companion file that does not exist merely makes the
// removal return false.
void RemoveWithCompanions(const QString& fileName) {
    QFile::remove(fileName);
    for (const QString& suffix : CompanionSuffixes)
        QFile::remove(fileName + suffix);
}

// Holds a block on connections to one file for the length of a scope, so that each way out of the
// repair, an exception included, lifts it again. Callers must ask Blocked() first, as the block
// can be refused.
class TConnectionsBlock {
public:
    explicit TConnectionsBlock(const QString& fileName)
        : FFileName(fileName), FBlocked(BlockConnectionsForFile(fileName)) {}
    ~TConnectionsBlock() {
        // A block that was refused is not lifted here, since it was not set by this object.
        if (FBlocked)
            UnblockConnectionsForFile(FFileName);
    }
    // A copied object would lift the same block twice, the first time while the other still counts
    // on it.
    TConnectionsBlock(const TConnectionsBlock&) = delete;
    TConnectionsBlock& operator=(const TConnectionsBlock&) = delete;
    bool Blocked() const { return FBlocked; }

private:
    QString FFileName;
    bool FBlocked;
};

// The salvaged copy beside the file, ready to take its place; raises when none can be made.
QString SalvagedCopy(const QString& fileName, std::vector<TSalvagedTable>& tables) {
    // Made in the collection's own folder so that the final step is a plain rename on the same
    // volume, not a copy across drives that could stop halfway.
    const QString copy = GetTempFileInDirectory(QFileInfo(fileName).absolutePath(), QString());
    try {
        // `tables` belongs to the caller and keeps the per-table results for the report.
        tables = SalvageDatabaseInto(fileName, copy);
        // Without its settings row the copy would be no collection: it gets the one a new collection has.
        const auto settings = std::find_if(tables.begin(), tables.end(), [](const TSalvagedTable& table) {
            return table.Name.compare(QLatin1String("DBSettings"), Qt::CaseInsensitive) == 0;
        });
        // This covers a settings table that exists but lost its row. When the salvage lists no
        // such table, nothing is added and the validity check below decides.
        if (settings != tables.end() && settings->Rows == 0) {
            TDBScheme::SetCollectionVersion(copy, CollectionVersion);
            // Writing the version opened a connection to the copy, and it is dropped before the
            // copy is checked.
            RemoveConnectionsForFile(copy, true);
        }
        // Passes only when the settings row says exactly CollectionVersion, so a copy whose
        // surviving row says 2 raises here, with the text that it holds no collection.
        if (!TDBScheme::IsValidCollection(copy))
            throw Exception(TranslateText(NoCollectionText, ErrorsScope));
        // The order matters: SQLite writes the log back into the file when the last connection
        // closes. Deleting the log before that could lose rows just salvaged.
        RemoveConnectionsForFile(copy, true);
        for (const QString& suffix : CompanionSuffixes)
            QFile::remove(copy + suffix);
    } catch (...) {
        // The half-made copy must not stay in the user's folder. Its connections are closed first
        // so that it can be deleted, and the original exception goes on to the caller.
        RemoveConnectionsForFile(copy, true);
        RemoveWithCompanions(copy);
        throw;
    }
    return copy;
}

} // namespace

// An empty answer means that a repair is worth trying. Only the schema is read, so a file with
// unreadable table pages can still pass.
QString CollectionRepairRefusal(const QString& fileName) {
    const TReadOnlyLook look(fileName);
    try {
        TSQLiteOpenOptions options;
        options.ReadOnly = true;
        TSQLiteConnection connection(fileName, options);
        TSQLiteQuery tables(connection);
        tables.SetSQL(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                     "('DBSettings', 'ImageTable')"));
        tables.Open();
        // Both tables have to be listed: a count of 1, with only the settings or only the
        // pictures, is refused.
        if (tables.Eof() || tables.Fields(0).AsInt64() != 2)
            return TranslateText(NoCollectionText, ErrorsScope);
    } catch (const ESQLiteError& e) {
        // Every SQLite error refuses the repair, a lock as much as damage, and its message becomes
        // the reason.
        return e.Message();
    }
    return QString();
}

namespace {

// The repair while no connection of ours may open the file.
void RepairBlocked(const QString& fileName, TCollectionRepair& repair) {
    QString copy;
    try {
        // The salvage comes before any rename, so a failure here leaves the collection untouched
        // under its own name.
        copy = SalvagedCopy(fileName, repair.Tables);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":RepairDamagedCollection() ") + fileName + QStringLiteral(": ") +
                 ExceptionMessage(e));
        repair.Failure = ExceptionMessage(e);
        return;
    }
    const QFile::Permissions permissions = QFile::permissions(fileName);
    repair.Kept = SetDamagedCollectionAside(fileName);
    if (repair.Kept.isEmpty()) {
        // The damaged file did not move, so the finished copy has no place to go and is deleted.
        RemoveWithCompanions(copy);
        repair.Failure = TranslateText(NotMovedText, ErrorsScope);
        return;
    }
    // Set before the rename, so that the file never appears under the collection's name with the
    // permissions of a temporary file.
    QFile::setPermissions(copy, permissions);
    if (!QFile::rename(copy, fileName)) {
        // The damaged file goes back where it was: the collection is left as it was found.
        QFile::rename(repair.Kept, fileName);
        for (const QString& suffix : CompanionSuffixes)
            if (QFileInfo::exists(repair.Kept + suffix))
                QFile::rename(repair.Kept + suffix, fileName + suffix);
        RemoveWithCompanions(copy);
        // Nothing is kept under another name any more, so the result must not name such a file.
        repair.Kept.clear();
        repair.Failure = QStringLiteral("\"%1\" could not be put in its place").arg(copy);
        return;
    }
    repair.Repaired = true;
}

} // namespace

// Refusal check, closing of connections, block, repair and folder state follow in this order. When
// Repaired is not set, Failure holds the reason; the caller shows it through CollectionRepairText.
TCollectionRepair RepairDamagedCollection(const QString& fileName) {
    TCollectionRepair repair;
    repair.Failure = CollectionRepairRefusal(fileName);
    if (!repair.Failure.isEmpty())
        return repair;
    RemoveConnectionsForFile(fileName, true);
    {
        // The inner scope lifts the block before ForgetFolderState runs, which may set the
        // synchronisation of the open collection going again and so need connections to this file.
        const TConnectionsBlock block(fileName);
        if (!block.Blocked()) {
            repair.Failure = TranslateText(InUseText, ErrorsScope);
            return repair;
        }
        RepairBlocked(fileName, repair);
    }
    if (!repair.Repaired)
        return repair;
    EventLog(QStringLiteral(":RepairDamagedCollection() ") + fileName +
             QStringLiteral(" repaired, kept as ") + repair.Kept);
    ForgetFolderState(fileName);
    return repair;
}

// Builds the text for either outcome. A repair that saved 1200 pictures and 4 groups but lost 12
// pictures lists "picture records: 1200, groups: 4" as saved and "picture records (12 lost)" as
// lost.
QString CollectionRepairText(const QString& fileName, const TCollectionRepair& repair) {
    if (!repair.Repaired)
        return FormatEx(TranslateText(NotRepairedText, ErrorsScope), {fileName, repair.Failure});
    QStringList saved;
    QStringList lost;
    bool pictureRecordsLost = false;
    for (const TSalvagedTable& table : repair.Tables) {
        saved << FormatEx(TranslateText(SavedRowsText, ErrorsScope),
                          {TableName(table), QString::number(table.Rows)});
        // A negative Lost means that the number of missing rows is unknown. The text for that case
        // has no {1}, so the number passed along is not shown.
        if (table.Damaged)
            lost << FormatEx(TranslateText(table.Lost >= 0 ? LostRowsText : LostUncountedText, ErrorsScope),
                             {TableName(table), QString::number(table.Lost)});
        // An unknown, negative count also qualifies, as pictures may be missing. A damaged table
        // with exactly 0 lost rows does not, since there is nothing to find again.
        if (table.Damaged && table.Name.compare(QLatin1String("ImageTable"), Qt::CaseInsensitive) == 0 &&
            table.Lost != 0)
            pictureRecordsLost = true;
    }
    QString text = FormatEx(TranslateText(RepairedText, ErrorsScope),
                            {fileName, saved.join(QStringLiteral(", ")), repair.Kept});
    if (!lost.isEmpty())
        text += QStringLiteral("\r\n\r\n") +
                FormatEx(TranslateText(LostText, ErrorsScope), {lost.join(QStringLiteral(", "))});
    if (pictureRecordsLost)
        text += QStringLiteral("\r\n\r\n") + TranslateText(FoundAgainText, ErrorsScope);
    return text;
}

// The variant for opening a collection while another one stays open: it offers the repair alone,
// with no backup copy and no empty file. True means that the file can be opened, because it was
// undamaged or has been repaired; on false the caller keeps the current collection.
bool OfferDamagedCollectionRepair(const QString& fileName) {
    const bool thorough = QFileInfo(fileName).size() <= ThoroughCheckBytes;
    const QString damage = CollectionDamage(fileName, thorough);
    if (damage.isEmpty())
        return true;
    EventLog(QStringLiteral(":OfferDamagedCollectionRepair() ") + fileName + QStringLiteral(": ") + damage);
    if (const QString refusal = CollectionRepairRefusal(fileName); !refusal.isEmpty()) {
        // Both checks often stop at the same SQLite error, which is then shown once. When they
        // differ, the refusal follows in brackets, as in "<damage> (it holds no collection)".
        Ask(FormatEx(TranslateText(CannotOpenText, ErrorsScope),
                     {fileName, refusal == damage ? damage : damage + QStringLiteral(" (") + refusal + u')'}),
            TD_BUTTON_OK, TD_ICON_ERROR);
        return false;
    }
    // Anything but Yes, closing the box included, leaves the file as it is.
    if (Ask(FormatEx(TranslateText(RepairQuestion, ErrorsScope), {fileName, damage}),
            TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING) != ID_YES)
        return false;
    const TCollectionRepair repair = RepairDamagedCollection(fileName);
    Ask(CollectionRepairText(fileName, repair), TD_BUTTON_OK,
        repair.Repaired ? TD_ICON_INFORMATION : TD_ICON_ERROR, RepairCaption);
    return repair.Repaired;
}
