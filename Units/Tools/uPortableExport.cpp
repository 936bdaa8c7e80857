/*
 * Copies the records of chosen folders or files into a new collection on a worker thread, then
 * places a portable program copy beside it. SaveQueryEx opens the modal progress window and starts
 * TSaveQueryThread, whose Execute makes the collection file and copies settings, records, groups
 * and people in that order. The record step must come before the other two: it fills FGroups,
 * FRecordIDs and FRecordOrder, from which groups and people are copied. The worker reaches dialogs
 * and progress through SynchronizeEx, while Abort travels the other way as an atomic flag that
 * Stopped() reads between items.
 */
#include "uPortableExport.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.ZvProgress.h"
#include "acWorkRes.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBQueryParams.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uLoadStyleThread.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uPortableCopy.h"
#include "uProgramStatistics.h"
#include "uRecordUpdate.h"
#include "uSettingsRepository.h"
#include "uSpecialFolders.h"
#include "uStoredFileNames.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Without subfolders the folder's checksum narrows the search to its own records.
const QString OwnFolderSQL =
    QStringLiteral(
        "Select ID, FFileName From $DB$ where FolderCRC = :FolderCRC and (FFileName Like :FolderA") +
    LikeEscapeClause + u')';
// FolderCRC holds the checksum of one folder, so a search that reaches into subfolders cannot use
// it and relies on the name prefix alone.
const QString SubfoldersSQL =
    QStringLiteral("Select ID, FFileName From $DB$ where (FFileName Like :FolderA") + LikeEscapeClause + u')';

} // namespace

// SQL only gathers candidates here; each row is then decided in code, because LIKE can match more
// loosely than an exact comparison, for instance over letter case.
QList<qint32> SelectFolderRecordIDs(const std::shared_ptr<IDBContext>& context, const QString& entry,
                                    bool includeSubfolders) {
    const QFileInfo info(entry);
    // An entry that does not exist is not a file either, so it goes down the folder branch and its
    // records fail the existence check in the loop.
    const bool isFile = info.isFile();
    const QString folder = WithoutTrailingSlash(isFile ? FolderOfFile(entry) : entry);
    const QString storedFile = isFile ? ToStoredFileName(entry) : QString();
    const QString prefix = ToStoredFileName(folder) + u'/';
    // A single file is its own record only.
    const bool withSubfolders = includeSubfolders && !isFile;

    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, withSubfolders ? SubfoldersSQL : OwnFolderSQL);
    // The parameter is bound only for the query that names it; SubfoldersSQL has no FolderCRC.
    if (!withSubfolders)
        query->SetParamByName(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false));
    // A single file is matched by its whole escaped name without a wildcard; a folder gets the
    // only live "%", after its escaped prefix.
    query->SetParamByName(QStringLiteral("FolderA"),
                          isFile ? EscapeLikePattern(storedFile) : EscapeLikePattern(prefix) + u'%');
    SetForwardOnly(*query);
    OpenDataSet(*query);
    QList<qint32> ids;
    QSet<QString> files;
    for (; !query->Eof(); query->Next()) {
        const QString stored = query->FieldByName(QStringLiteral("FFileName")).AsString();
        bool taken;
        // With the prefix "/p/Photos/" and no subfolders, "/p/Photos/a.jpg" leaves "a.jpg" and is
        // taken, while "/p/Photos/Trip/b.jpg" leaves "Trip/b.jpg", whose slash refuses it.
        if (isFile)
            taken = stored == storedFile;
        else
            taken =
                stored.startsWith(prefix) && (withSubfolders || !stored.mid(prefix.size()).contains(u'/'));
        // The copy carries the pictures that are there, each once: a record of a file that is gone, or
        // a second record of the same file, would only mislead it.
        if (!taken || files.contains(stored) || !FileExistsSafe(FromStoredFileName(stored)))
            continue;
        // Only names that were taken enter the set, so the first record of a file wins and later
        // ones with the same stored name are passed over.
        files.insert(stored);
        ids.append(query->FieldByName(QStringLiteral("ID")).AsInteger());
    }
    return ids;
}

// --- the export ---

namespace {

const QString MobileScope = QStringLiteral("Mobile");
const QString SystemScope = QStringLiteral("System");
const QString CollectionExtension = QStringLiteral(".lumoria");
const QString SelectByIDSQL = QStringLiteral("Select * from $DB$ Where ID = :ID");
// An icon file of a few hundred kilobytes at most; more is refused unread.
constexpr qint64 MaxIconFileSize = 16 << 20;

QString TM(const QString& text) {
    return TranslateText(text, MobileScope);
}

// The prompt used when the caller of the export gives none. Without a prompt form it returns
// false, which CreateNamedCollection treats like a cancelled prompt: it goes on with the proposed
// name.
bool AskCollectionName(QString& name) {
    const auto prompt = StringPromtForm();
    if (!prompt)
        return false;
    return prompt->Execute(TM(QStringLiteral("Collection name")),
                           TM(QStringLiteral("Please enter name for new collection")) + u':', name);
}

} // namespace

// The output is cleared first and filled only after the last check, so that each early return
// leaves it empty.
bool ChooseIcon(QWidget* owner, QByteArray& icon) {
    icon.clear();
    DBOpenDialog dialog(owner);
    // Programs hold no icons here: icon files only.
    dialog.SetFilter(TranslateText(QStringLiteral("Icons (*.ico)|*.ico"), SystemScope));
    dialog.SetFilterIndex(1);
    if (!dialog.Execute())
        return false;
    const QString fileName = dialog.FileName();
    if (QFileInfo(fileName).suffix().toUpper() != QStringLiteral("ICO"))
        return false;
    QFile file(fileName);
    // The size is tested before anything is read. The limit 16 << 20 is 16,777,216 bytes, and a
    // file of exactly that size still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxIconFileSize)
        return false;
    const QByteArray data = file.readAll();
    // Parsing serves only as a test here; what is handed on is the file's own bytes, which
    // OfferIconChange writes out again unchanged.
    if (!ParseIcoFile(data))
        return false;
    icon = data;
    return !icon.isEmpty();
}

// No, a cancelled dialog and a file refused by ChooseIcon all count as success, because the
// program copy then simply keeps the icon it has.
bool OfferIconChange(QWidget* owner, const QString& programFile) {
    if (ShowMessageBoxDB(
            owner, TM(QStringLiteral("Do you want to change the icon for the final collection?")),
            TM(QStringLiteral("Question")), TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        return true;
    QByteArray icon;
    if (!ChooseIcon(owner, icon))
        return true;
    const QString iconFile = GetTempFileInDirectory(QDir::tempPath(), QStringLiteral(".ico"));
    bool written = false;
    {
        // The inner scope closes the file, and so flushes it, before its name is handed to
        // ReplaceExeIcon.
        QFile file(iconFile);
        written = file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size();
    }
    // The icon is replaced only after a full write; the temporary file is removed on either
    // result.
    written = written && ReplaceExeIcon(programFile, iconFile);
    QFile::remove(iconFile);
    if (!written)
        EventLog(QStringLiteral("The icon of \"%1\" could not be replaced").arg(programFile));
    return written;
}

void CopyCollectionSettings(const std::shared_ptr<IDBContext>& source,
                            const std::shared_ptr<IDBContext>& target) {
    // Without settings in the source the target keeps those it was created with.
    if (const std::unique_ptr<TSettings> settings = source->SettingsRepository()->Get())
        target->SettingsRepository()->Update(*settings);
}

// The collected groups serve only for their codes. What is added is the source's own entry, found
// by a linear search that stops at the first match, so a code the source does not know adds
// nothing.
void CopyCollectedGroups(const std::shared_ptr<IDBContext>& source, const std::shared_ptr<IDBContext>& target,
                         const TGroups& collected, const std::function<bool(int index)>& step) {
    const TGroups all = source->GroupsRepository()->GetAll(true, true, false);
    const auto groups = target->GroupsRepository();
    for (int i = 0; i < collected.Count(); ++i) {
        // An empty `step` is allowed and means that the walk is never interrupted.
        if (step && !step(i))
            break;
        for (int j = 0; j < all.Count(); ++j) {
            if (all.Items(j).GroupCode == collected.Items(i).GroupCode) {
                groups->Add(all.Items(j));
                break;
            }
        }
    }
}

QString DefaultCollectionName(const QString& destination) {
    const QString path = WithoutTrailingSlash(destination);
    // A drive ("E:" or "E:\") is named after its letter.
    if (path.size() >= 2 && path.at(1) == u':' && (path.size() == 2 || path.size() == 3))
        return path.left(1) + QStringLiteral("_drive");
    // completeBaseName cuts at the last dot: "/media/Trip.2020" proposes "Trip", and
    // "/media/a.b.c" proposes "a.b".
    return QFileInfo(path).completeBaseName();
}

// --- progress window ---

TSavingTableForm::TSavingTableForm() = default;

void TSavingTableForm::FormCreate() {
    using namespace SavingTableNames;
    // CustomizeWindowHint turns the default title bar buttons off and only the title is asked
    // back, so there is no close button. Other ways of closing are refused in closeEvent.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetPosition(TPosition::poScreenCenter);
    FLabel = new QLabel(this);
    FLabel->setObjectName(Label);
    FProgress = new Zarvik::TZvProgress(this);
    FProgress->setObjectName(Progress);
    FProgress->setMinimumHeight(18);
    FAbortButton = new QPushButton(this);
    FAbortButton->setObjectName(Abort);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FAbortButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLabel);
    layout->addWidget(FProgress);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Saving items to file")));
    FLabel->setText(L(QStringLiteral("Saving in progress...")));
    FProgress->SetText(L(QStringLiteral("Progress... (&%%)")));
    FAbortButton->setText(L(QStringLiteral("Abort")));
    EndTranslate();
    connect(FAbortButton, &QPushButton::clicked, this, [this] { AbortClick(); });
    NewFormState();
}

// Only raises the flag. The worker notices it at its next Stopped() call, so the window stays open
// until Finish(); the disabled button shows that the press was taken.
void TSavingTableForm::AbortClick() {
    FAbort = true;
    FAbortButton->setEnabled(false);
}

// An export without records or groups reports a maximum of 0, which is raised to 1 so that the bar
// always has a range.
void TSavingTableForm::SetProgressMaximum(qint64 value) {
    FProgress->SetMaxValue(std::max<qint64>(value, 1));
}

void TSavingTableForm::SetProgressPosition(qint64 value) {
    FProgress->SetPosition(value);
}

// The flag has to be set before close(), since closeEvent would otherwise refuse it and leave the
// modal window open.
void TSavingTableForm::Finish() {
    FCanClose = true;
    close();
}

void TSavingTableForm::closeEvent(QCloseEvent* event) {
    // Closed by the worker's end only.
    if (!FCanClose) {
        event->ignore();
        return;
    }
    TThreadForm::closeEvent(event);
}

// --- worker ---

TSaveQueryThread::TSaveQueryThread(TSavingTableForm* window, std::shared_ptr<IDBContext> context,
                                   QString destination, bool includeSubfolders, QStringList folders,
                                   std::shared_ptr<TSaveQueryOutcome> outcome, TCollectionNamePrompt prompt)
    : TThreadEx(window, window->GetStateID()), FWindow(window), FContext(std::move(context)),
      FDestination(WithoutTrailingSlash(std::move(destination))), FIncludeSubfolders(includeSubfolders),
      FFolders(std::move(folders)), FGroups(std::make_unique<TGroups>()),
      FOutcome(outcome ? std::move(outcome) : std::make_shared<TSaveQueryOutcome>()),
      FPrompt(prompt ? std::move(prompt) : TCollectionNamePrompt(&AskCollectionName)) {}

TSaveQueryThread* TSaveQueryThread::Start(TSavingTableForm* window, std::shared_ptr<IDBContext> context,
                                          const QString& destination, bool includeSubfolders,
                                          const QStringList& folders,
                                          std::shared_ptr<TSaveQueryOutcome> outcome,
                                          TCollectionNamePrompt prompt) {
    return StartFreeOnTerminate(TThreadPtr<TSaveQueryThread>(
        new TSaveQueryThread(window, std::move(context), destination, includeSubfolders, folders,
                             std::move(outcome), std::move(prompt))));
}

// Joins the two ways an export ends early: termination of the thread and the window's Abort.
// Reading Aborted() from the worker needs no synchronizing because the flag is atomic.
bool TSaveQueryThread::Stopped() {
    return IsTerminated() || FWindow->Aborted();
}

// A negative maximum, the default, leaves the bar's range alone, so each step sets its range once
// with position 0 and afterwards sends positions only.
void TSaveQueryThread::Report(qint64 position, qint64 maximum) {
    SynchronizeEx([&] {
        if (maximum >= 0)
            FWindow->SetProgressMaximum(maximum);
        FWindow->SetProgressPosition(position);
    });
}

// Runs once for each chosen entry and adds to what earlier runs gathered: FRecordIDs maps source
// IDs to new ones, FRecordOrder keeps the order, and FGroups collects the records' groups.
void TSaveQueryThread::CopyFolderRecords(const std::shared_ptr<IDBContext>& target,
                                         const QList<qint32>& ids) {
    TCollectionTable table = CreateCollectionTable(target->FileName(), tkImageTable);
    OpenDataSet(*table);
    TCollectionQuery query = FContext->NewQuery(cmRead);
    SetSQL(*query, SelectByIDSQL);
    const QString prefix = FDestination + u'/';
    Report(0, ids.size());
    for (int i = 0; i < ids.size() && !Stopped(); ++i) {
        // Entries can overlap, such as a folder and one of its subfolders. The map spans all of
        // them, so a record reached twice is copied once.
        if (FRecordIDs.contains(ids[i]))
            continue;
        query->Close();
        query->SetParamByName(QStringLiteral("ID"), ids[i]);
        OpenDataSet(*query);
        // A record may have been deleted since its ID was selected; it is passed over.
        if (query->Eof())
            continue;
        // Names relative to the new collection's folder: the copy finds them wherever it lies.
        QString name = FromStoredFileName(query->FieldByName(QStringLiteral("FFileName")).AsString());
        // With the destination "/m/disc", the file "/m/disc/Trip/a.jpg" is stored as "Trip/a.jpg".
        // A file outside the destination keeps its full path.
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
        table->Append();
        CopyRecordToDataSet(*query, *table, true, *FGroups, name, true);
        PostDataSet(*table);
        // The new ID is read after the post, because the row's key may not be known before it is
        // stored.
        FRecordIDs.insert(ids[i], table->FieldByName(QStringLiteral("ID")).AsInteger());
        FRecordOrder.append(ids[i]);
        Report(i + 1);
    }
}

// Needs the maps of CopyFolderRecords. It walks the copied records and recreates their person
// areas, creating each person in the target at the first area that shows them and finding them in
// FPersonIDs after that.
void TSaveQueryThread::CopyPeople(const std::shared_ptr<IDBContext>& target) {
    const auto source = FContext->PeopleRepository();
    const auto people = target->PeopleRepository();
    Report(0, FRecordOrder.size());
    for (int i = 0; i < FRecordOrder.size() && !Stopped(); ++i) {
        const qint32 sourceID = FRecordOrder[i];
        const std::unique_ptr<TPersonAreaCollection> areas = source->GetAreasOnImage(sourceID);
        for (int j = 0; areas && j < areas->Count() && !Stopped(); ++j) {
            TPersonArea& area = areas->Items(j);
            if (!FPersonIDs.contains(area.PersonID)) {
                const std::unique_ptr<TPerson> person = source->GetPersonByID(area.PersonID, true);
                // An area whose person cannot be loaded is left out, since it would have nobody to
                // refer to in the target.
                if (!person || person->IsNew)
                    continue;
                const qint32 newID = people->CreatePerson(*person);
                // A result of 0 is taken as failure. Nothing enters the map then, so a later area
                // of the same person tries again.
                if (newID == 0)
                    continue;
                FPersonIDs.insert(area.PersonID, newID);
            }
            // The area still carries the source's keys and is rekeyed in place. If record 812 was
            // copied as 5 and person 40 as 2, it is added with ImageID 5 and PersonID 2; with the
            // old numbers it would point at unrelated rows.
            area.ID = 0;
            area.ImageID = FRecordIDs.value(sourceID);
            area.PersonID = FPersonIDs.value(area.PersonID);
            people->AddPersonToPhoto(nullptr, area);
        }
        Report(i + 1);
    }
}

// The copy, its error message and the icon question run in one synchronized call, so the worker
// waits until the user has answered.
bool TSaveQueryThread::MakeProgramCopy(const QString& programFile) {
    bool made = false;
    QString error;
    SynchronizeEx([&] {
        made = CreateMobileCopy(programFile, CurrentStyleFileName(), &error);
        if (!made) {
            ShowMessageBoxDB(FWindow,
                             FormatStrings(TM(QStringLiteral("An unexpected error occurred: %s")), {error}),
                             TM(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
            return;
        }
        // The result is not used: a failed icon change is logged by OfferIconChange and does not
        // make the program copy fail.
        OfferIconChange(FWindow, programFile);
    });
    if (made)
        TProgramStatInfo::PortableCopyUsed();
    return made;
}

// Returns the first rule the name breaks, untranslated; the caller translates it. The limit counts
// UTF-8 bytes: ".lumoria" takes 8 of the 255, which leaves 247, so 123 letters of two bytes each
// fit and 124 do not.
QString CollectionNameProblem(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("A name is needed, and it cannot be \".\" or \"..\".");
    if (name.contains(u'/') || name.contains(QChar(0)))
        return QStringLiteral("A name cannot hold \"/\".");
    // A file name holds at most 255 bytes, and the collection's takes the extension as well.
    if ((name + CollectionExtension).toUtf8().size() > 255)
        return QStringLiteral("The name is too long.");
    return {};
}

void TSaveQueryThread::ShowError(const QString& text) {
    SynchronizeEx(
        [&] { ShowMessageBoxDB(FWindow, text, TM(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK); });
}

bool TSaveQueryThread::CreateNamedCollection(QString& name, QString& collectionFile) {
    const QString proposed = DefaultCollectionName(FDestination);
    QString shown = proposed;
    for (;;) {
        bool confirmed = false;
        QString answer = shown;
        // The prompt edits `answer` in place, starting from the proposal or from the name refused
        // in the previous round.
        SynchronizeEx([&] { confirmed = FPrompt(answer); });
        // Checked after the prompt, because the export may have been stopped while the prompt was
        // open.
        if (Stopped())
            return false;
        // Cancelling or leaving the name blank does not end the export: the proposed name is used
        // instead.
        const QString candidate = confirmed && !answer.trimmed().isEmpty() ? answer.trimmed() : proposed;
        const QString problem = CollectionNameProblem(candidate);
        if (!problem.isEmpty()) {
            // The user is asked again with the name to mend, instead of losing the export to it.
            ShowError(FormatStrings(TM(QStringLiteral("Invalid collection name: %s")), {candidate}) + u'\n' +
                      TM(problem));
            // After a cancel the refused name was the proposal itself. Asking again could repeat
            // the same refusal without end, so the export stops here.
            if (!confirmed)
                return false;
            shown = candidate;
            continue;
        }
        const QString file = FDestination + u'/' + candidate + CollectionExtension;
        // Noted before the creation attempt, since afterwards a file of that name could also come
        // from the attempt itself.
        const bool existed = QFileInfo::exists(file);
        if (TDBManager::CreateDBbyName(file)) {
            name = candidate;
            collectionFile = file;
            return true;
        }
        // The file of that name is kept: another name is asked for. Any other failure was shown.
        if (!existed || !QFileInfo::exists(file) || !confirmed)
            return false;
        shown = candidate;
    }
}

void TSaveQueryThread::Execute() {
    // Declared outside the try block so that the handler can still find and delete a half made
    // file.
    QString collectionFile;
    try {
        QString name;
        if (CreateNamedCollection(name, collectionFile)) {
            FCollectionName = name;
            // Set before the copying starts and not cleared by an abort, so a reader of the
            // outcome has to look at Created first.
            FOutcome->CollectionFile = collectionFile;
            {
                // The inner block releases the target context before the connections to the file
                // are closed and the file is perhaps deleted.
                const auto target = std::make_shared<TDBContext>(collectionFile);
                CopyCollectionSettings(FContext, target);
                for (const QString& entry : FFolders) {
                    if (Stopped())
                        break;
                    CopyFolderRecords(target, SelectFolderRecordIDs(FContext, entry, FIncludeSubfolders));
                }
                if (!Stopped()) {
                    Report(0, FGroups->Count());
                    CopyCollectedGroups(FContext, target, *FGroups, [this](int index) {
                        Report(index);
                        return !Stopped();
                    });
                }
                if (!Stopped())
                    CopyPeople(target);
            }
            RemoveConnectionsForFile(collectionFile, true);
            if (Stopped()) {
                // An aborted export leaves nothing half made behind.
                DeleteCollectionFile(collectionFile);
            } else {
                // Set before the program copy is made: if that step throws, the handler sees a
                // finished collection and keeps it.
                FOutcome->Created = true;
                FOutcome->Records = int(FRecordOrder.size());
                FOutcome->ProgramFile = FDestination + u'/' + name;
                FOutcome->CopyMade = MakeProgramCopy(FOutcome->ProgramFile);
            }
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        const QString message = ExceptionMessage(e);
        SynchronizeEx([&] {
            ShowMessageBoxDB(FWindow, message, TM(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        });
        if (!collectionFile.isEmpty() && !FOutcome->Created) {
            RemoveConnectionsForFile(collectionFile, true);
            if (QFileInfo::exists(collectionFile))
                DeleteCollectionFile(collectionFile);
        }
    }
    // The window closes even when it no longer shows this worker's state.
    TDBThread::SynchronizeEx([this] { FWindow->Finish(); });
}

// The worker holds its own reference to the outcome. ShowModal returns once Finish() has closed
// the window, which is the worker's last step in Execute, so the outcome is complete when it is
// copied for the caller.
TSaveQueryOutcome SaveQueryEx(const std::shared_ptr<IDBContext>& context, const QString& destination,
                              bool includeSubfolders, const QStringList& folders,
                              TCollectionNamePrompt prompt) {
    auto outcome = std::make_shared<TSaveQueryOutcome>();
    TSavingTableForm* window = CreateForm<TSavingTableForm>();
    // The worker may start before the window is modal: its synchronized calls wait for the GUI
    // thread, which serves them while ShowModal runs.
    TSaveQueryThread::Start(window, context, destination, includeSubfolders, folders, outcome,
                            std::move(prompt));
    window->ShowModal();
    window->deleteLater();
    return *outcome;
}

void SaveQuery(const std::shared_ptr<IDBContext>& context, const QString& destination, bool includeSubfolders,
               const QStringList& folders) {
    // Taken before the export, because the progress window becomes the active one and is gone by
    // the time the message needs an owner.
    QWidget* owner = QApplication::activeWindow();
    const TSaveQueryOutcome outcome = SaveQueryEx(context, destination, includeSubfolders, folders);
    // A program copy of many megabytes lands in the folder: the user hears where, and what it holds.
    if (outcome.CopyMade)
        ShowMessageBoxDB(
            owner,
            FormatStrings(TM(QStringLiteral("The portable viewer \"%s\" was made, with its collection "
                                            "\"%s\" of %s pictures.")),
                          {outcome.ProgramFile, outcome.CollectionFile, QString::number(outcome.Records)}),
            TM(QStringLiteral("Information")), TD_ICON_INFORMATION, TD_BUTTON_OK);
}
