/*
 * Edits the user's list of collections: makes or opens a collection file, fills its row and editor
 * panel, checks its title and takes it off the list. The panel's controls are built once and found
 * again by Tag or object name; their clicks work on the host's object, reached through
 * EditingInfo. Files of removed rows are only noted in FDeletionList, and OnApply deletes them
 * after a question. Compacting runs on a worker thread that reaches the GUI through SynchronizeEx,
 * while CompactCollection keeps handling events until the worker has reported.
 */
#include "uLinkListEditorDatabases.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCollectionUpgradeUI.h"
#include "uDBBackUp.h"
#include "uDBCompact.h"
#include "uDBConnection.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uDBForm.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDBThread.h"
#include "uDamagedCollection.h"
#include "uFileAssociations.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uFormBackUps.h"
#include "uFormatEx.h"
#include "uIconUtils.h"
#include "uLinkListEditorUpdateDirectories.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPictureSelect.h"
#include "uProgramInfo.h"
#include "uProgramStatistics.h"
#include "uSettingsRepository.h"
#include "uSpecialFolders.h"
#include "uTextFormats.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>

#include <atomic>

using Zarvik::TWatermarkedEdit;
using Zarvik::TWebLink;

namespace {

// These two names are keys: FillActions declares them and CreateNewItem compares against them. The
// texts the user sees are set separately, so translating the keys would break the match.
const QString CreateAction = QStringLiteral("Create");
const QString OpenAction = QStringLiteral("Open");
const QString CollectionFilter = QStringLiteral("Lumoria Files (*.lumoria)|*.lumoria");
const QString CollectionExt = QStringLiteral("LUMORIA");
const QString CollectionSuffix = QStringLiteral(".lumoria");
const QString ProgramIconIndex = QStringLiteral(",0");
const QString ProgramIconResource = QStringLiteral("MAINICON");
const QString SystemScope = QStringLiteral("System");
const QString WarningCaption = QStringLiteral("Warning");
const QString NewerVersionText =
    QStringLiteral("This collection should be opened in newer program version. Try to download the laters "
                   "program version from official site.");
const QString ActiveCollectionText =
    QStringLiteral("Active collection can't be deleted! Please change active collection and try again.");
const QString EmptyTitleText = QStringLiteral("Enter collection name!");
const QString QuestionCaption = QStringLiteral("Question");
const QString RemoveQuestionText =
    QStringLiteral("Do you want to remove the collection \"{0}\" from the list? Its file is kept unless you "
                   "choose to delete it when you save the list.");
const QString TitleTakenText =
    QStringLiteral("The list already holds a collection named \"{0}\": enter another name!");
// {0} is the title already taken, {1} the path of the added file and {2} the free title it gets
// instead.
const QString TitleChangedText =
    QStringLiteral("The list already holds a collection named \"{0}\": \"{1}\" is added as \"{2}\".");
const QString InformationCaption = QStringLiteral("Information");
const QString DeleteFilesText = QStringLiteral("Do you want to delete files below for deleted collections?");
const QString CompactQuestionText =
    QStringLiteral("Do you really want to compact collection file and check it for errors?");
const QString CompactLinkText = QStringLiteral("Compact ({0}) and repair");
const QString NotCompactedText = QStringLiteral("The collection file \"{0}\" could not be compacted: {1}");
const QString NotCollectionText = QStringLiteral("The file \"{0}\" is not a collection: {1}");
const QString NoSettingsText = QStringLiteral("it holds no collection settings");
// {0} is the file, {1} the damage found and {2} the file's size, so that the quoted command reads
// like the compact link in the editor panel.
const QString DamagedAddedText =
    QStringLiteral("The collection \"{0}\" is damaged: {1}\r\n\r\nIt is added to the list: \"Compact ({2}) "
                   "and repair\" saves what can still be read.");
const QString IconsFilterKey = QStringLiteral(".ico,.exe,.dll,.scr,.ocx");
const QString IconsFilterText = QStringLiteral("Icons and executables");
constexpr int SmallIconSize = 16;
constexpr int PictureIconSize = 32;
constexpr int CompactStartDelayMs = 100;
constexpr int CompactRetryMs = 100;

// The file part of "file,index".
QString IconLocationFile(const QString& location) {
    // Cuts at the last comma only when a whole number follows it, so commas in file names survive:
    // "app.exe,0" gives "app.exe", while "a,b.ico" stays whole. A comma at position 0 would leave
    // no file part, and such text is returned as it is.
    const qsizetype comma = location.lastIndexOf(u',');
    if (comma <= 0)
        return location;
    bool number = false;
    location.mid(comma + 1).trimmed().toInt(&number);
    return number ? location.left(comma) : location;
}

// Some links are looked up by object name because the synchronization and preview links carry the
// same Tag, which cannot tell them apart.
TWebLink* NamedLink(QWidget* panel, const QString& name) {
    return panel ? panel->findChild<TWebLink*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// Compacts a collection file once its pooled connections are gone, reporting to the status window.
class TCompactCollectionThread : public TDBThread {
public:
    // Locked is also the starting value and stands when the wait ends before the work could be
    // done. Repaired and NotRepaired come from a damaged file, Failed from an exception.
    enum TOutcome { Locked, Compacted, Repaired, NotRepaired, Failed };
    // Owned jointly by the worker and the GUI code that waits for it, so the flag can still be
    // read when the thread object is gone. It is atomic because one thread writes it while the
    // other polls it.
    struct TResult {
        std::atomic<bool> Done{false};
    };

    TCompactCollectionThread(QObject* owner, const QString& fileName, int lockWaitMs,
                             std::shared_ptr<IBackgroundTaskStatus> status, std::shared_ptr<TResult> result,
                             std::function<void()> refresh)
        : TDBThread(owner), FFileName(fileName), FLockWaitMs(lockWaitMs), FStatus(std::move(status)),
          FResult(std::move(result)), FRefresh(std::move(refresh)) {}

    QString GetThreadID() const override { return QStringLiteral("TCompactCollectionThread"); }

protected:
    // Makes a backup, then tries until the wait is used up to block the file for other
    // connections. Once blocked, a damaged file is repaired and another one compacted; a file
    // found busy is tried again. The normal end and a caught exception both lead to Report and
    // then to Done, which CompactCollection waits for.
    void Execute() override {
        TOutcome outcome = Locked;
        QString error;
        try {
            QThread::msleep(CompactStartDelayMs);
            // The backup comes before the file is changed and inside the try, so an exception here
            // ends as Failed with nothing compacted.
            BackUpBeforeRiskyOperation(FFileName);
            // The status window belongs to the GUI thread, so the worker touches it only through
            // SynchronizeEx. FStatus is null when no such window is available.
            SynchronizeEx([this] {
                if (FStatus) {
                    FStatus->SetText(TranslateText(QStringLiteral("Locking file..."), SystemScope));
                    FStatus->SetProgress(0, 100);
                }
            });
            // The clock starts after the backup, so a slow copy of a large file does not use up
            // the wait for the lock.
            QElapsedTimer elapsed;
            elapsed.start();
            // The limit is checked only between tries, so a compact already running is not cut
            // short by it. With a wait of 0 the body does not run at all and the outcome stays
            // Locked.
            while (elapsed.elapsed() < FLockWaitMs && !Terminated()) {
                // Repeated on each try, because other threads may have opened the file again since
                // the last one.
                RemoveConnectionsForFile(FFileName, true);
                // Held from the check to the end: the open collection's workers (the synchronisation,
                // the updater, the explorer's threads) wait for the file meanwhile instead of failing.
                const TBlockedFile held(FFileName);
                if (held.Blocked()) {
                    SynchronizeEx([this] {
                        if (FStatus)
                            FStatus->SetText(TranslateText(QStringLiteral("Executing, %"), SystemScope));
                    });
                    // A damaged file cannot be compacted: what can still be read of it is saved instead.
                    if (!CollectionDamage(FFileName, true).isEmpty()) {
                        const TCollectionRepair repair = RepairDamagedCollection(FFileName);
                        error = CollectionRepairText(FFileName, repair);
                        outcome = repair.Repaired ? Repaired : NotRepaired;
                        // Only noted here. The reopening itself waits until the loop is left, when
                        // the destructor of `held` has lifted the block on the file.
                        FReopen = repair.Repaired && IsOpenCollection(FFileName);
                        break;
                    }
                    QString failure;
                    const bool compacted = CompactCollectionFile(
                        FFileName,
                        [this](QObject*, qint64 total, qint64 value) {
                            // The progress callback runs during the compact and is passed on to
                            // the GUI thread. Mind the order: it receives the total first, while
                            // SetProgress takes the value first.
                            SynchronizeEx([this, total, value] {
                                if (FStatus)
                                    FStatus->SetProgress(value, total);
                            });
                        },
                        QString(), &failure);
                    // Another thread of ours took the file between the release and the compact.
                    if (!compacted && IsInUseFailure(FFileName, failure)) {
                        // The block is still held during this pause; `continue` ends the scope of
                        // `held`, which lifts it, and the next try has to obtain it again.
                        QThread::msleep(CompactRetryMs);
                        continue;
                    }
                    // A compact that did not happen is not reported as done.
                    if (!compacted)
                        throw Exception(
                            FormatEx(TranslateText(NotCompactedText, SystemScope), {FFileName, failure}));
                    outcome = Compacted;
                    break;
                }
                // Reached only when the block was refused; the pause keeps the loop from spinning
                // while another user of the file finishes.
                QThread::msleep(CompactRetryMs);
            }
        } catch (const std::exception& e) {
            EventLogException(e);
            // The message is kept for Report, which shows it to the user inside the general error
            // text.
            error = QString::fromUtf8(e.what());
            outcome = Failed;
        }
        // Every window and the folder watcher take the repaired file anew, as after a switch to it.
        if (FReopen)
            SynchronizeEx([this] { Reopen(); });
        // The order matters: Report closes the status window and shows the result, and only then
        // does Done release the loop in CompactCollection. Setting Done earlier would let that
        // method return before the user has seen the message.
        SynchronizeEx([this, outcome, error] { Report(outcome, error); });
        FResult->Done.store(true);
    }

private:
    // Scope guard for the block on the file: it is lifted on break, continue or exception alike.
    // The destructor unblocks only what this object itself obtained, so a refused try does not
    // lift a block held elsewhere. Copying is forbidden because a copy would unblock a second
    // time.
    class TBlockedFile {
    public:
        explicit TBlockedFile(const QString& fileName)
            : FFileName(fileName), FBlocked(BlockConnectionsForFile(fileName, true)) {}
        ~TBlockedFile() {
            if (FBlocked)
                UnblockConnectionsForFile(FFileName);
        }
        TBlockedFile(const TBlockedFile&) = delete;
        TBlockedFile& operator=(const TBlockedFile&) = delete;
        bool Blocked() const { return FBlocked; }

    private:
        QString FFileName;
        bool FBlocked;
    };

    static bool IsOpenCollection(const QString& fileName) {
        const auto context = CurrentCollectionContext();
        // Both paths are made absolute first, so a relative and a full spelling of the same file
        // match. Symbolic links are not resolved. Without an open collection the answer is false.
        return context &&
               QFileInfo(context->FileName()).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath();
    }

    // Asks again whether the file is the open collection, since another one may have been selected
    // before this call reached the GUI thread. An exception is logged here and goes no further, so
    // Report and Done still follow.
    void Reopen() {
        try {
            if (IsOpenCollection(FFileName))
                DBManagerInstance().SelectDB(nullptr, FFileName);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }

    // Runs on the GUI thread. `error` carries the repair's text for Repaired and NotRepaired and
    // the exception's message for Failed; the other two outcomes do not use it. The status window
    // is closed first so that it does not stay open behind the message box.
    void Report(TOutcome outcome, const QString& error) {
        if (FStatus)
            FStatus->CloseWindow();
        if (outcome == Compacted)
            MessageBoxDB(
                nullptr, TranslateText(QStringLiteral("Operation completed successfully!"), SystemScope),
                TranslateText(QStringLiteral("Information"), QString()), TD_ICON_INFORMATION, TD_BUTTON_OK);
        else if (outcome == Locked)
            MessageBoxDB(
                nullptr,
                TranslateText(QStringLiteral("Failed to lock collection file, try again in a few seconds!"),
                              SystemScope),
                TranslateText(WarningCaption, QString()), TD_ICON_WARNING, TD_BUTTON_OK);
        else if (outcome == Repaired)
            MessageBoxDB(nullptr, error, TranslateText(QStringLiteral("Information"), QString()),
                         TD_ICON_INFORMATION, TD_BUTTON_OK);
        else if (outcome == NotRepaired)
            MessageBoxDB(nullptr, error, TranslateText(QStringLiteral("Error"), QString()), TD_ICON_ERROR,
                         TD_BUTTON_OK);
        else
            MessageBoxDB(
                nullptr,
                FormatEx(TranslateText(QStringLiteral("An unhandled error occurred: {0}!"), QString()),
                         {error}),
                TranslateText(QStringLiteral("Error"), QString()), TD_ICON_ERROR, TD_BUTTON_OK);
        // Runs after every outcome, once the message is closed. CompactCollection passes
        // UpdateCompactLink here, which reads the file's size anew.
        if (FRefresh)
            FRefresh();
    }

    QString FFileName;
    int FLockWaitMs;
    std::shared_ptr<IBackgroundTaskStatus> FStatus;
    std::shared_ptr<TResult> FResult;
    std::function<void()> FRefresh;
    // Set and read on the worker thread; true only after a successful repair of the collection
    // that is open.
    bool FReopen = false;
};

} // namespace

// Chooses the loader by what `icon` names, in this order: the program itself, another icon
// location, a picture file of a supported type. The program's path is compared without its index,
// so the "path,0" that a new collection gets matches the first case. When nothing fits or the
// image cannot be loaded, the link keeps the icon it has.
void LoadCollectionLinkIcon(TWebLink& link, const QString& icon) {
    // At least 1, so that a link without an icon size does not ask the loaders for an empty image.
    const int size = std::max(link.IconWidth(), 1);
    QImage image;
    if (IconLocationFile(icon) == GetProgramFilePath())
        image = LoadIconFromResourceEx(ProgramIconResource, SnapIconSize(size));
    else if (IsValidIconLocation(icon))
        image = LoadIconFromLocation(icon, false);
    else if (TFileAssociations::Instance().GetGraphicClass(u'.' + QFileInfo(icon).suffix()).CanCreate())
        image = FitIconImage(LoadPictureThumbnail(icon, size, size), size, size);
    if (!image.isNull())
        link.LoadIcon(image, link.IconWidth(), link.IconHeight());
}

TLinkListEditorDatabases::TLinkListEditorDatabases(TDBForm* owner, TFormInterfaces& registry, int lockWaitMs)
    : FOwner(owner), FRegistry(registry), FLockWaitMs(lockWaitMs) {}

QString TLinkListEditorDatabases::L(const QString& text) const {
    return FOwner ? FOwner->L(text) : TranslateText(text, QString());
}

// Nullptr when no host is set or its object is no TDatabaseInfo, so commands that run after the
// editor has closed must check the result. The object stays the host's; callers change it but do
// not keep or free it.
TDatabaseInfo* TLinkListEditorDatabases::EditingInfo() const {
    return FForm ? dynamic_cast<TDatabaseInfo*>(FForm->GetEditingData()) : nullptr;
}

std::unique_ptr<TDataObject> TLinkListEditorDatabases::CreateNewItem(ILinkItemSelectForm* sender,
                                                                     TDataObject* data,
                                                                     const QString& actionName,
                                                                     const TListElements& elements) {
    // The dialog is remembered because RowTitles needs its rows and CanApplyEdit is given no
    // sender. A null sender leaves FList as it was.
    if (sender)
        FList = sender;
    if (const auto* info = dynamic_cast<TDatabaseInfo*>(data)) {
        // Bold marks the open collection. The paths are compared as plain text, so the row's path
        // must be spelled exactly like the one of the open context. The font is set both ways,
        // which also clears the bold of a link that is filled again.
        FillRowElements(elements, info->Title, info->Path, [info](TWebLink& link) {
            const auto context = DBManagerInstance().DBContext();
            QFont font = link.font();
            font.setBold(context && info->Path == context->FileName());
            link.setFont(font);
            LoadCollectionLinkIcon(link, info->Icon);
        });
        return nullptr;
    }
    // An object of another type is neither a row to fill here nor a request for a new one.
    if (data)
        return nullptr;
    std::unique_ptr<TDataObject> added;
    if (actionName == CreateAction)
        added = CreateCollection();
    else if (actionName == OpenAction)
        added = OpenCollection();
    // After a cancelled dialog or an unknown action `added` is null; the cast then gives null too,
    // and nullptr goes back to the caller as "nothing to add".
    if (auto* info = dynamic_cast<TDatabaseInfo*>(added.get()))
        GiveOwnTitle(*info);
    return added;
}

// Gathers the titles that GiveOwnTitle and CanApplyEdit compare with. The result includes the
// title of a row that is being edited, which CanApplyEdit takes out again.
QStringList TLinkListEditorDatabases::RowTitles() const {
    QStringList titles;
    if (FList) {
        for (const auto& object : FList->GetDataList())
            if (const auto* info = dynamic_cast<const TDatabaseInfo*>(object.get()))
                titles << info->Title;
        return titles;
    }
    // The single-collection window has no list: the registered one stands for it.
    TDatabaseInfoList registered;
    TDBManager::ReadUserCollections(registered);
    for (const auto& info : registered)
        titles << info->Title;
    return titles;
}

void TLinkListEditorDatabases::GiveOwnTitle(TDatabaseInfo& info) const {
    // The new row is not in the list yet.
    const QString title = TDBManager::FreeCollectionTitle(info.Title, RowTitles());
    if (title == info.Title)
        return;
    // The message is built before the title is replaced, because it shows the old title beside the
    // new one.
    MessageBoxDB(FOwner, FormatEx(L(TitleChangedText), {info.Title, info.Path, title}), L(InformationCaption),
                 TD_ICON_INFORMATION, TD_BUTTON_OK);
    info.Title = title;
    // OldTitle follows, so that a row just added does not start with two different titles.
    info.OldTitle = title;
}

std::unique_ptr<TDataObject> TLinkListEditorDatabases::CreateCollection() {
    DBSaveDialog dialog(FOwner);
    dialog.SetFilter(CollectionFilter);
    // Where the collections are made, not the program's working folder.
    dialog.SetFileName(GetMyDocumentsFolder() + u'/');
    if (!dialog.Execute())
        return nullptr;
    QString fileName = dialog.FileName();
    // The user wants this file as a collection again, so an earlier removal must not lead OnApply
    // to delete it. The name is struck off both before and after the suffix is added, since the
    // chosen name and the final one can differ.
    FDeletionList.removeAll(fileName);
    // The suffix is appended and replaces nothing: "Trips" becomes "Trips.lumoria" and "Trips.old"
    // becomes "Trips.old.lumoria".
    if (GetExt(fileName) != CollectionExt) {
        fileName += CollectionSuffix;
        FDeletionList.removeAll(fileName);
    }
    if (!TDBManager::CreateExampleCollection(fileName))
        return nullptr;
    // The title starts as the file name without its extension, and the icon is the first one of
    // the program file. CreateNewItem may still change the title when a row already has it.
    return std::make_unique<TDatabaseInfo>(GetFileNameWithoutExt(fileName), fileName,
                                           GetProgramFilePath() + ProgramIconIndex, QString(), 0);
}

std::unique_ptr<TDataObject> TLinkListEditorDatabases::OpenCollection() {
    DBOpenDialog dialog(FOwner);
    dialog.SetFilter(CollectionFilter);
    // The dialog starts at the open collection's file, but only while that file still exists.
    if (const auto context = DBManagerInstance().DBContext();
        context && QFileInfo::exists(context->FileName()))
        dialog.SetFileName(context->FileName());
    if (!dialog.Execute())
        return nullptr;
    const QString fileName = dialog.FileName();
    if (AcceptCollectionFile(fileName)) {
        FDeletionList.removeAll(fileName);
        // The file name serves as the title until the settings give a better one.
        // AcceptCollectionFile also lets damaged files through, whose settings may not read; the
        // exception is then logged and the row is added all the same.
        QString title = GetFileNameWithoutExt(fileName);
        QString description;
        try {
            const auto context = std::make_shared<TDBContext>(fileName);
            // Name and description are taken together: when the settings hold no name, their
            // description is left out as well.
            if (const std::unique_ptr<TSettings> settings = context->SettingsRepository()->Get();
                settings && !settings->Name.isEmpty()) {
                title = settings->Name;
                description = settings->Description;
            }
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        return std::make_unique<TDatabaseInfo>(title, fileName, GetProgramFilePath() + ProgramIconIndex,
                                               description, 0);
    }
    return nullptr;
}

// Judges a file by the version it reports: the current one is accepted, version 2 is offered an
// upgrade, a newer one is refused with a message, and the rest is examined for damage.
// OpenCollection and ChangeFile both ask here, so a file refused by one is not accepted by the
// other.
bool TLinkListEditorDatabases::AcceptCollectionFile(const QString& fileName) {
    int version = TDBScheme::GetCollectionVersion(fileName);
    if (version == 2) {
        // Refused, the old file stays as it is and out of the list.
        if (!TDBManager::AskToUpgradeCollection(fileName))
            return false;
        TDBScheme::UpdateCollection(fileName, 0, true);
        // The version is read again instead of being assumed, so an upgrade that did not reach the
        // current version falls through to the checks below.
        version = TDBScheme::GetCollectionVersion(fileName);
    }
    if (version == CollectionVersion)
        return true;
    if (version > CollectionVersion) {
        MessageBoxDB(FOwner, L(NewerVersionText), L(WarningCaption), TD_ICON_WARNING,
                     TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
        return false;
    }
    // From here on the version is below the current one. The pooled connections go first, so that
    // the examination does not compete with them for the file.
    RemoveConnectionsForFile(fileName, true);
    const QString damage = CollectionDamage(fileName, false);
    // `damage` tells what is wrong with the file and `refusal` why it cannot be repaired. Only
    // damage without a refusal is accepted.
    const QString refusal = CollectionRepairRefusal(fileName);
    // A damaged collection whose settings no longer read is still the user's: its repair is one click away.
    if (!damage.isEmpty() && refusal.isEmpty()) {
        MessageBoxDB(
            FOwner, FormatEx(L(DamagedAddedText), {fileName, damage, SizeInText(QFileInfo(fileName).size())}),
            L(WarningCaption), TD_ICON_WARNING, TD_BUTTON_OK);
        return true;
    }
    // The damage is the first choice as the reason, then the refusal. With both empty the file
    // reads well but is still no collection, and the general text is used.
    const QString reason = !damage.isEmpty() ? damage : !refusal.isEmpty() ? refusal : L(NoSettingsText);
    MessageBoxDB(FOwner, FormatEx(L(NotCollectionText), {fileName, reason}), L(WarningCaption),
                 TD_ICON_WARNING, TD_BUTTON_OK);
    return false;
}

// Builds the controls the panel lacks, then fills them from the object. The two parts are kept
// apart because one panel serves one object after another: building must happen once, filling each
// time. The layout runs from top to bottom, with positions derived from the controls above.
void TLinkListEditorDatabases::CreateEditorForItem(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                   IFormLinkItemEditorData* editorData) {
    const auto* info = dynamic_cast<TDatabaseInfo*>(data);
    QWidget* panel = editorData ? editorData->GetEditorPanel() : nullptr;
    if (!info || !panel)
        return;

    auto* iconLink = FindChildByTag<TWebLink>(panel, CollectionEditorIconTag);
    if (!iconLink) {
        iconLink = new TWebLink(panel);
        iconLink->setObjectName(QStringLiteral("WlIcon"));
        iconLink->setProperty(TagProperty, CollectionEditorIconTag);
        iconLink->SetIconWidth(SmallIconSize);
        iconLink->SetIconHeight(SmallIconSize);
        iconLink->setGeometry(8, 8, SmallIconSize, SmallIconSize);
        // The connection ends with the link, but the lambda uses `this`, so the editor must
        // outlive the panel's controls.
        QObject::connect(iconLink, &TWebLink::OnClick, iconLink, [this] { ChangeIcon(); });
    }
    auto* pathLabel = FindChildByTag<QLabel>(panel, CollectionEditorPathTag);
    if (!pathLabel) {
        pathLabel = new QLabel(panel);
        pathLabel->setObjectName(QStringLiteral("LbPath"));
        pathLabel->setProperty(TagProperty, CollectionEditorPathTag);
        pathLabel->setGeometry(35, 8, 350, pathLabel->sizeHint().height());
    }
    // FForm is read when Enter is pressed and not when the edit is made, so the edit serves
    // whichever host is set then and does nothing when there is none.
    const auto applyEdit = [this] {
        if (FForm)
            FForm->ApplyChanges();
    };
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 5. A
    // label at y 8 that is 16 high has its bottom at 23, so the edit starts at 29.
    TWatermarkedEdit* titleEdit = EnsureApplyingEdit(panel, CollectionEditorTitleTag, 35,
                                                     pathLabel->geometry().bottom() + 1 + 5, 200, applyEdit);
    titleEdit->setObjectName(QStringLiteral("EdTitle"));
    // The title edit covers x 35 to 234, so 240 leaves a gap of five pixels.
    EnsureNavigateLink(panel, CollectionEditorFileTag, L(QStringLiteral("Change file")), 240, *titleEdit,
                       [this] { ChangeFile(); });
    // Looked up here first because EnsureApplyingEdit does not tell whether it made the edit, and
    // the label beside it must be made only along with a new one.
    auto* descriptionEdit = FindChildByTag<TWatermarkedEdit>(panel, CollectionEditorDescriptionTag);
    if (!descriptionEdit) {
        descriptionEdit = EnsureApplyingEdit(panel, CollectionEditorDescriptionTag, 35,
                                             titleEdit->geometry().bottom() + 1 + 5, 200, applyEdit);
        descriptionEdit->setObjectName(QStringLiteral("EdDescription"));
        auto* descriptionLabel = new QLabel(L(QStringLiteral("Description")), panel);
        descriptionLabel->setProperty(TagProperty, CollectionEditorDescriptionLabelTag);
        descriptionLabel->adjustSize();
        descriptionLabel->move(descriptionEdit->geometry().right() + 1 + 5, 0);
        CentreVertically(*descriptionLabel, *descriptionEdit);
    }
    // The links are made together, so the presence of this one stands for the whole group.
    if (!NamedLink(panel, SyncLinkName)) {
        // The order of the entries is the order on the panel, downwards. A link whose window is
        // not registered is made but disabled; registration is read only once, when the links are
        // built.
        const struct {
            QString Name;
            QString Text;
            QString Icon;
            int Tag;
            void (TLinkListEditorDatabases::*Click)();
            bool Enabled;
        } links[] = {
            {SyncLinkName, QStringLiteral("Change synchronization settings"), QStringLiteral("SYNC"),
             CollectionEditorSettingsTag, &TLinkListEditorDatabases::EditSyncSettings,
             FRegistry.IsRegistered<ILinkItemSelectForm>()},
            {PreviewLinkName, QStringLiteral("Change preview options"), QStringLiteral("PICTURE"),
             CollectionEditorSettingsTag, &TLinkListEditorDatabases::EditPreviewSettings,
             FRegistry.IsRegistered<IFormCollectionPreviewSettings>()},
            {CompactLinkName, CompactLinkText, QStringLiteral("SERIES_SETTINGS"), CollectionEditorCompactTag,
             &TLinkListEditorDatabases::CompactCollection, true},
            {BackUpsLinkName, QStringLiteral("Backups"), QStringLiteral("BACKUP"), CollectionEditorBackUpsTag,
             &TLinkListEditorDatabases::ShowBackUps, true},
        };
        // Each link is 26 high with a gap of 8 below it, so a link at y 100 is followed by one at
        // 134.
        int top = descriptionEdit->geometry().bottom() + 1 + 8;
        for (const auto& item : links) {
            auto* link = new TWebLink(panel);
            link->setObjectName(item.Name);
            link->setProperty(TagProperty, item.Tag);
            link->SetText(L(item.Text));
            link->SetIconWidth(SmallIconSize);
            link->SetIconHeight(SmallIconSize);
            link->LoadFromResource(item.Icon);
            link->ForceRefresh();
            link->setGeometry(35, top, link->width(), 26);
            link->ForceRefresh();
            link->setEnabled(item.Enabled);
            // The member pointer is copied because `links` is a local array that no longer exists
            // when the click comes.
            const auto click = item.Click;
            QObject::connect(link, &TWebLink::OnClick, link, [this, click] { (this->*click)(); });
            top = link->geometry().bottom() + 1 + 8;
        }
    }

    LoadCollectionLinkIcon(*iconLink, info->Icon);
    titleEdit->setText(info->Title);
    // The label holds a shortened path and the tooltip the full one, so code that needs the path
    // must take it from the object and not from the label.
    pathLabel->setText(pathLabel->fontMetrics().elidedText(info->Path, Qt::ElideMiddle, pathLabel->width()));
    pathLabel->setToolTip(info->Path);
    descriptionEdit->setText(info->Description);
    // Works through FForm and not through `editorData`: the host must already be set for the size
    // to replace the {0} in the link's text.
    UpdateCompactLink();
}

// Also called when a compact has reported and when the backups window has closed, so a missing
// object or link is simply skipped. The size is read from disk on each call; a file that does not
// exist counts as 0 bytes.
void TLinkListEditorDatabases::UpdateCompactLink() {
    TDatabaseInfo* info = EditingInfo();
    TWebLink* link = NamedLink(FForm ? FForm->GetEditorPanel() : nullptr, CompactLinkName);
    if (!info || !link)
        return;
    link->SetText(FormatEx(L(CompactLinkText), {SizeInText(QFileInfo(info->Path).size())}));
    link->ForceRefresh();
}

void TLinkListEditorDatabases::UpdateItemFromEditor(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                    IFormLinkItemEditorData* editorData) {
    auto* info = dynamic_cast<TDatabaseInfo*>(data);
    if (!info || !editorData)
        return;
    // The copy comes first because it brings the path and icon that the commands changed there.
    // Title and description are typed into the edits and are written over it afterwards; in the
    // other order the older texts of the copy would win.
    info->Assign(editorData->GetEditingData());
    QWidget* panel = editorData->GetEditorPanel();
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(panel, CollectionEditorTitleTag))
        info->Title = edit->text();
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(panel, CollectionEditorDescriptionTag))
        info->Description = edit->text();
}

// Refuses an empty title and one that another row has, and returns the focus to the edit after the
// message. A panel without the title edit has nothing to check and passes.
bool TLinkListEditorDatabases::CanApplyEdit(IFormLinkItemEditorData* editorData) {
    auto* edit =
        editorData ? FindChildByTag<TWatermarkedEdit>(editorData->GetEditorPanel(), CollectionEditorTitleTag)
                   : nullptr;
    if (!edit)
        return true;
    const QString title = edit->text();
    // Trimming serves this test only: a title of blanks is refused, but blanks around a real title
    // are kept.
    if (title.trimmed().isEmpty()) {
        MessageBoxDB(FOwner, L(EmptyTitleText), L(WarningCaption), TD_ICON_WARNING, TD_BUTTON_OK);
        edit->setFocus();
        return false;
    }
    // The row edited is a copy of its row, whose title it still has.
    QStringList others = RowTitles();
    // Only one occurrence is removed, so a second row with the same title still counts as taken.
    if (const auto* editing = dynamic_cast<const TDatabaseInfo*>(editorData->GetEditingData()))
        others.removeOne(editing->Title);
    // Case is ignored: with rows "Trips" and "Family", renaming "Family" to "trips" is refused,
    // while "family" passes because its own title was taken out above.
    if (!others.contains(title, Qt::CaseInsensitive))
        return true;
    MessageBoxDB(FOwner, FormatEx(L(TitleTakenText), {title}), L(WarningCaption), TD_ICON_WARNING,
                 TD_BUTTON_OK);
    edit->setFocus();
    return false;
}

void TLinkListEditorDatabases::FillActions(const TAddActionProcedure& addActions) {
    // Called with one action name and its link at a time; a name that matches neither key leaves
    // the link as it is.
    addActions({CreateAction, OpenAction}, [this](const QString& actionName, TWebLink* link) {
        if (!link)
            return;
        if (actionName == CreateAction) {
            link->SetText(L(QStringLiteral("Create new")));
            link->LoadFromResource(QStringLiteral("NEW"));
        } else if (actionName == OpenAction) {
            link->SetText(L(QStringLiteral("Open existing")));
            link->LoadFromResource(QStringLiteral("EXPLORER"));
        }
    });
}

// Decides about the object open in the editor, and with none open the row stays. The active
// collection is refused before any question is asked. The file itself is not touched here: its
// path is noted, and OnApply asks later whether to delete it.
bool TLinkListEditorDatabases::OnDelete(ILinkItemSelectForm* /*sender*/, TDataObject* /*data*/,
                                        QWidget* /*editor*/) {
    const TDatabaseInfo* info = EditingInfo();
    if (!info)
        return false;
    const auto context = DBManagerInstance().DBContext();
    if (context && info->Path == context->FileName()) {
        MessageBoxDB(FOwner, L(ActiveCollectionText), L(WarningCaption), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (MessageBoxDB(FOwner, FormatEx(L(RemoveQuestionText), {info->Title}), L(QuestionCaption),
                     TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        return false;
    // A file that is already gone is not noted, so OnApply does not offer to delete it. For one
    // that exists the pooled connections are closed, as they would hold it open.
    if (QFileInfo::exists(info->Path)) {
        RemoveConnectionsForFile(info->Path, true);
        FDeletionList.append(info->Path);
    }
    return true;
}

bool TLinkListEditorDatabases::OnApply(ILinkItemSelectForm* sender) {
    // A file can be noted for deletion and then come back into the list, for instance through
    // ChangeFile on another row. Paths that a row still uses are struck off here, so that saving
    // the list does not delete a file it refers to.
    if (sender)
        for (const auto& object : sender->GetDataList())
            if (const auto* info = dynamic_cast<const TDatabaseInfo*>(object.get()))
                FDeletionList.removeAll(info->Path);
    FDeletionList.removeDuplicates();
    if (FDeletionList.isEmpty())
        return true;
    const int answer =
        MessageBoxDB(FOwner, L(DeleteFilesText) + u'\n' + FDeletionList.join(u'\n'), L(WarningCaption),
                     TD_ICON_WARNING, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
    // "No" closes the dialog and keeps the files. An answer other than "Yes" or "No" returns false
    // below, which keeps the dialog open with the noted files unchanged.
    if (answer == ID_NO)
        return true;
    if (answer != ID_YES)
        return false;
    const std::shared_ptr<IFileOperationUI> ui = CreateFileOperationWindowUI(QApplication::activeWindow());
    for (const QString& file : std::as_const(FDeletionList))
        DeleteFileShell(ui, file, true, false);
    // Emptied so that a later OnApply does not ask again about files already handled.
    FDeletionList.clear();
    return true;
}

void TLinkListEditorDatabases::ChangeFile() {
    TDatabaseInfo* info = EditingInfo();
    if (!info)
        return;
    DBOpenDialog dialog(FOwner);
    dialog.SetFilter(CollectionFilter);
    dialog.SetFilterIndex(0);
    dialog.SetFileName(info->Path);
    if (!dialog.Execute())
        return;
    const QString fileName = dialog.FileName();
    // Checked before the path is stored, so a refused file leaves the object and the label
    // unchanged. With an accepted one only the path changes; title, description and icon stay.
    if (!AcceptCollectionFile(fileName))
        return;
    info->Path = fileName;
    if (auto* label = FindChildByTag<QLabel>(FForm->GetEditorPanel(), CollectionEditorPathTag)) {
        label->setText(label->fontMetrics().elidedText(fileName, Qt::ElideMiddle, label->width()));
        label->setToolTip(fileName);
    }
}

// Leaves in Icon either an icon location of the form "file,index" or the path of a small bitmap
// made from a picture. Cancelling or a failure keeps the old icon.
void TLinkListEditorDatabases::ChangeIcon() {
    TDatabaseInfo* info = EditingInfo();
    if (!info)
        return;
    DBOpenPictureDialog dialog(FOwner);
    dialog.SetFilter(
        TFileAssociations::Instance().GetExtendedFullFilter({{IconsFilterKey, IconsFilterText}}));
    if (!dialog.Execute())
        return;
    const QString fileName = dialog.FileName();
    if (IsValidIconLocation(fileName)) {
        // Without an installed icon dialog the first icon of the file is taken: "tools.dll"
        // becomes "tools.dll,0". With one, the dialog starts from the chosen file and returns the
        // location through the same variable.
        QString location = IconLocationFile(fileName) + ProgramIconIndex;
        if (const std::shared_ptr<IChangeIconDialog> iconDialog = ChangeIconDialog()) {
            location = fileName;
            if (!iconDialog->Execute(FOwner ? FOwner->window() : nullptr, location))
                return;
        }
        info->Icon = location;
    } else {
        // A picture is reduced and saved as a bitmap of its own, so the icon does not depend on
        // the original picture staying where it is.
        const QImage picture = LoadPictureThumbnail(fileName, PictureIconSize, PictureIconSize);
        if (picture.isNull())
            return;
        const QString dataFolder = GetAppDataDirectory();
        const QString folder = dataFolder + QStringLiteral("/Temp");
        try {
            if (dataFolder.isEmpty() || !QDir().mkpath(folder))
                throw Exception(QStringLiteral("Can't create the folder ") + folder);
            const QString iconFile = GetTempFileInDirectory(folder, QStringLiteral(".bmp"));
            if (!picture.save(iconFile, "BMP"))
                throw Exception(QStringLiteral("Can't write the collection icon ") + iconFile);
            // Assigned only after the bitmap has been written, so Icon does not point to a file
            // that could not be saved.
            info->Icon = iconFile;
        } catch (const std::exception& e) {
            EventLogException(e);
            return;
        }
    }
    if (auto* link = FindChildByTag<TWebLink>(FForm->GetEditorPanel(), CollectionEditorIconTag))
        LoadCollectionLinkIcon(*link, info->Icon);
}

void TLinkListEditorDatabases::EditSyncSettings() {
    // The path comes from the object being edited, so after ChangeFile the settings opened are
    // those of the newly chosen file.
    if (const TDatabaseInfo* info = EditingInfo())
        EditCollectionSyncDirectories(info->Path, FRegistry);
}

void TLinkListEditorDatabases::EditPreviewSettings() {
    const TDatabaseInfo* info = EditingInfo();
    // Registration is asked again, because the link's enabled state dates from when the panel was
    // built.
    if (!info || !FRegistry.IsRegistered<IFormCollectionPreviewSettings>())
        return;
    CollectionPreviewSettingsForm(FRegistry)->Execute(info->Path);
}

// Starts the worker and returns only after it has reported. The wait has to handle events: the
// worker's SynchronizeEx calls run on this thread, so a plain blocking wait would leave both
// threads waiting for each other.
void TLinkListEditorDatabases::CompactCollection() {
    const TDatabaseInfo* info = EditingInfo();
    if (!info)
        return;
    if (MessageBoxDB(FOwner, TranslateText(CompactQuestionText, SystemScope),
                     TranslateText(WarningCaption, QString()), TD_ICON_WARNING,
                     TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        return;
    TProgramStatInfo::CompactCollectionUsed();

    // Stays null when no status form is registered or the form lacks the interface; the worker
    // then runs without showing progress.
    std::shared_ptr<IBackgroundTaskStatus> status;
    if (FRegistry.IsRegistered<IBackgroundTaskStatusForm>())
        status = std::dynamic_pointer_cast<IBackgroundTaskStatus>(BackgroundTaskStatusForm(FRegistry));
    auto result = std::make_shared<TCompactCollectionThread::TResult>();
    // The worker keeps its own copy of the path, so it does not depend on `info`. The refresh
    // lambda does use this editor, which must live until the report has run.
    StartFreeOnTerminate(CreateSuspendedThread<TCompactCollectionThread>(
        FOwner.data(), info->Path, FLockWaitMs, status, result, [this] { UpdateCompactLink(); }));
    // Returns once the window is closed, normally by the worker's Report. The loop below covers
    // the time until Done is set, during which the result message may still be open.
    if (status)
        status->ShowModal();
    // Without a status window (or once it is closed) the worker's report still comes first.
    while (!result->Done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void TLinkListEditorDatabases::ShowBackUps() {
    const TDatabaseInfo* info = EditingInfo();
    if (!info)
        return;
    // The window is created for this one call and destroyed at the end of the method.
    const std::unique_ptr<TFormBackUps> window(CreateForm<TFormBackUps>());
    window->Execute(info->Path);
    // A restore or a copy changes nothing of the list, but the restored file may be of another size.
    UpdateCompactLink();
}
