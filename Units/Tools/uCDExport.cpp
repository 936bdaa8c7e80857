/*
 * Makes a folder ready to be burnt to a disc from files arranged in a virtual folder tree, with a
 * window to edit the tree and a worker thread to do the export. The window changes the tree
 * through the shared TCDIndexMapping and redraws its list from it. ExportClick checks the input,
 * locks the controls and hands the same tree and a set of options to the worker. The worker
 * copies, writes the index, then optionally deletes originals, adds a portable collection and
 * updates records, in that order. It reaches the GUI through SynchronizeEx and ends with OnEnd,
 * which unlocks or closes the window.
 */
#include "uCDExport.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uActionProgress.h"
#include "uAssociatedIcons.h"
#include "uCDExportRules.h"
#include "uCDIndexMapping.h"
#include "uCDMapper.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDesktopApplications.h"
#include "uDiscMapping.h"
#include "uFormManager.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uLoadStyleThread.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathProcessing.h"
#include "uPathUtils.h"
#include "uPortableCopy.h"
#include "uPortableExport.h"
#include "uProgramStatistics.h"
#include "uRecordUpdate.h"
#include "uSettingsRepository.h"
#include "uTextFormats.h"
#include "uTranslate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString ExportScope = QStringLiteral("CDExport");
const QString ExtDSError = QStringLiteral(":TCDExportThread::Execute()/ExtDS.Open throw exception: ");
const QString ExecuteError = QStringLiteral(":TCDExportThread::Execute() throw exception: ");
// The ID is a parameter, so CopyRecords sets this text once and binds a new value for every
// record.
const QString SelectByIDSQL = QStringLiteral("Select * from $DB$  Where ID = :ID");
// The steps of the bar: 1 copying, 2 deleting originals, 3 the portable collection, 4 the records.
// Execute passes these positions as plain numbers, so a new step must change both. A step that was
// not asked for still has its position set.
constexpr int OperationCount = 4;

// For the worker's texts, which are looked up under the export scope; the window's own go through
// L().
QString TE(const QString& text) {
    return TranslateText(text, ExportScope);
}

QString ErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// --- worker ---

TCDExportThread::TCDExportThread(QWidget* window, TCDExportOptions options,
                                 std::shared_ptr<TCDIndexMapping> layout, std::shared_ptr<IDBContext> context)
    : TDBThread(nullptr), FWindow(window), FOptions(std::move(options)), FLayout(std::move(layout)),
      FContext(std::move(context)) {}

// ExportClick ignores the returned pointer and learns of the end through OnEnd alone.
TCDExportThread* TCDExportThread::Create(QWidget* window, const TCDExportOptions& options,
                                         std::shared_ptr<TCDIndexMapping> layout,
                                         std::shared_ptr<IDBContext> context) {
    return StartFreeOnTerminate(TThreadPtr<TCDExportThread>(
        new TCDExportThread(window, options, std::move(layout), std::move(context))));
}

// The lambda writes the answer into a local of this call, so the method relies on SynchronizeEx
// coming back only after the box was closed. The worker stands still meanwhile.
int TCDExportThread::Box(const QString& text, const QString& caption, int icon, int buttons) {
    int answer = ID_NONE;
    SynchronizeEx([&] { answer = ShowMessageBoxDB(FWindow.data(), text, caption, icon, buttons); });
    return answer;
}

void TCDExportThread::Warn(const QString& text) {
    Box(text, TE(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
}

void TCDExportThread::ShowError(const QString& message) {
    Box(FormatStrings(TE(QStringLiteral("An unexpected error occurred: %s")), {message}),
        TE(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// Moves the bar to another step and starts it at zero. A negative maximum keeps the range that was
// set before, for a step whose length is not known yet.
void TCDExportThread::SetOperation(qint64 position, qint64 maximum) {
    SynchronizeEx([&] {
        if (!FProgress)
            return;
        FProgress->SetOperationPosition(position);
        if (maximum >= 0)
            FProgress->SetMaxPosCurrentOperation(maximum);
        FProgress->SetXPosition(0);
    });
}

// Changes the range within the present step; the step number and the bar's position stay as they
// are.
void TCDExportThread::SetMaximum(qint64 maximum) {
    SynchronizeEx([&] {
        if (FProgress)
            FProgress->SetMaxPosCurrentOperation(maximum);
    });
}

// Moves the bar and asks whether the user has closed the progress window; false means stop.
// FCancel is not cleared again during the run, so after one stop each later call returns false
// too. Without a progress window the bar is skipped and the work goes on.
bool TCDExportThread::Step(qint64 position) {
    SynchronizeEx([&] {
        if (!FProgress)
            return;
        FProgress->SetXPosition(position);
        if (FProgress->Closed())
            FCancel = true;
    });
    return !FCancel;
}

// `bytes` is an increment and not a total: calls with 4096 and then 1000 put the bar at 5096.
void TCDExportThread::Progress(qint64 bytes, bool& terminate) {
    // Not reset between the copy and the deletion: the bar runs over both.
    FBytes += bytes;
    terminate = !Step(FBytes);
}

// Writes the collection's records of the exported files into the new collection and gathers their
// groups in `groups` for the caller. An error while opening a data set sets FFailed and ends the
// copying, but the records already posted stay.
void TCDExportThread::CopyRecords(const QString& collectionFile, TGroups& groups) {
    const TDBFilePathArray paths = FLayout->GetDBFilePaths();
    // The disc name less its "::label::\": a name relative to the disc folder.
    const int discPrefix = static_cast<int>(FLayout->CDLabel().size()) + 5;
    TCollectionTable table = CreateCollectionTable(collectionFile, tkImageTable);
    try {
        OpenDataSet(*table);
    } catch (const std::exception& e) {
        EventLog(ExtDSError + ErrorText(e));
        // The caller goes on after this return with no groups gathered; FFailed is what carries
        // the failure to the outcome.
        ShowError(ErrorText(e));
        FFailed = true;
        return;
    }
    TCollectionQuery query = FContext->NewQuery(cmRead);
    SetSQL(*query, SelectByIDSQL);
    // The maximum is the last index, so the bar is full at the last record: 10 paths give 9. No
    // paths give -1, which SetOperation takes as "keep the range".
    SetOperation(3, paths.size() - 1);
    for (int i = 0; i < paths.size(); ++i) {
        if (!Step(i))
            break;
        // One query serves all the records; it is closed before the next ID is bound, so that the
        // open below runs with the new value.
        query->Close();
        query->SetParamByName(QStringLiteral("ID"), paths[i].ID);
        try {
            OpenDataSet(*query);
        } catch (const std::exception& e) {
            EventLog(ExtDSError + ErrorText(e));
            // Logged without a box, and the remaining records are left out.
            FFailed = true;
            break;
        }
        // No record under this ID, for instance one removed from the collection since the file was
        // added: the file is passed over and this does not count as a failure.
        if (query->RecordCount() != 1)
            continue;
        // With the label "Trip" the prefix "::Trip::\" has 4 + 5 = 9 characters, so
        // "::Trip::\Sea\a.jpg" becomes "Sea\a.jpg" and then "Sea/a.jpg". The new record thus holds
        // a path that does not depend on where the disc is mounted.
        QString relative = paths[i].FileName.mid(discPrefix);
        relative.replace(u'\\', u'/');
        table->Append();
        CopyRecordToDataSet(*query, *table, true, groups, relative, true);
        PostDataSet(*table);
    }
}

// Puts the program and a collection side by side in the disc folder, both named after the label:
// for "Trip" in "D:/out/Trip/" they are "D:/out/Trip/Trip" and "D:/out/Trip/Trip.lumoria". False
// means that the collection file could not be created. Execute does not look at the result, so
// each failure has to be noted in FFailed.
bool TCDExportThread::CreatePortableCollection(const QString& discFolder) {
    const QString label = FLayout->CDLabel();
    const QString program = discFolder + label;
    QString error;
    bool copied = false;
    // Copying the program and offering the icon change run in one call on the GUI thread; `copied`
    // and `error` are locals filled from there and read after it returns.
    SynchronizeEx([&] {
        copied = CreateMobileCopy(program, CurrentStyleFileName(), &error);
        if (copied)
            OfferIconChange(FWindow.data(), program);
    });
    // A failed program copy is reported but does not end the method: the collection is still
    // written, and the run counts as failed.
    if (!copied) {
        EventLog(ExecuteError + error);
        ShowError(error);
        FFailed = true;
    }
    const QString collectionFile = discFolder + label + QStringLiteral(".lumoria");
    if (!TDBManager::CreateDBbyName(collectionFile)) {
        FFailed = true;
        return false;
    }
    {
        // The enclosing block gives up this context before the connections to the file are removed
        // below. Keep every use of `target` inside it.
        const auto target = std::make_shared<TDBContext>(collectionFile);
        CopyCollectionSettings(FContext, target);
        TGroups collected;
        CopyRecords(collectionFile, collected);
        // The groups come after the records because only CopyRecords finds out which ones are
        // needed. After a stop they are left out.
        if (!FCancel) {
            SetMaximum(collected.Count() - 1);
            CopyCollectedGroups(FContext, target, collected, [this](int index) { return Step(index); });
        }
    }
    // Reached after a stop as well, once the last work on the new file is done.
    RemoveConnectionsForFile(collectionFile, true);
    return true;
}

// Runs the steps in order and gathers problems in FFailed, so that one failed step need not
// prevent the later ones. A std::exception from any step is shown and ends the work, but the
// closing part below still runs: the progress window goes away and the window hears the outcome.
void TCDExportThread::Execute() {
    TCDExportOutcome outcome;
    try {
        SynchronizeEx([&] {
            // The result may be null; the export then runs without a bar, which is why each use of
            // FProgress tests it first.
            FProgress = CreateActionProgress(false);
            if (!FProgress)
                return;
            FProgress->SetCanClosedByUser(true);
            FProgress->SetOneOperation(false);
            FProgress->SetOperationCount(OperationCount);
            FProgress->SetOperationPosition(1);
            // The first step is measured in bytes, to match the sum that Progress keeps; the later
            // steps set ranges that count records or groups.
            FProgress->SetMaxPosCurrentOperation(FLayout->GetTotalSize());
            FProgress->SetXPosition(0);
            FProgress->DoFormShow();
        });
        FOptions.ToDirectory = WithTrailingSlash(QDir::cleanPath(FOptions.ToDirectory));
        const QString label = FLayout->CDLabel();
        // "D:/out/../cd" is cleaned to "D:/cd/" above, and the label "Trip" then gives
        // "D:/cd/Trip/". The closing slash matters: CreatePortableCollection appends file names
        // directly to this text.
        const QString discFolder = FOptions.ToDirectory + label + u'/';
        outcome.DiscFolder = discFolder;
        // One callback for both copying and deleting. It hands the reported amount to Progress and
        // passes a stop by the user back to the layout through Terminate.
        const auto event = [this](void*, TProgressCallBackInfo& info) {
            bool terminate = false;
            Progress(info.Position, terminate);
            info.Terminate = terminate;
        };

        bool copied = FLayout->CopyToDirectory(FOptions.ToDirectory, event);
        // The copy also returns false when the user stops it; FCancel tells the two apart, so a
        // stop brings no warning.
        if (!copied && !FCancel)
            Warn(TE(QStringLiteral("Unable to copy files to the final location! Check if there are write "
                                   "permissions to the specified directory!")));
        // A stopped copy leaves a partial disc: nothing else is done to it.
        if (copied) {
            // Without its index file nobody finds the disc again: its sources stay.
            const bool indexed = FLayout->WriteCDMapFile(FOptions.ToDirectory);
            if (!indexed) {
                FFailed = true;
                Warn(TE(QStringLiteral("Unable to write the disc index file! The original files are kept.")));
            }
            SetOperation(2);
            // DeleteOriginalFiles must stay the last operand: it runs only when the user has not
            // stopped, has asked for it and the index was written. Moved forward, it would delete
            // files before those conditions were tested.
            if (!FCancel && FOptions.DeleteFiles && indexed && !FLayout->DeleteOriginalFiles(event)) {
                FFailed = true;
                // A deletion cut short by the user marks the run as failed but shows no warning.
                if (!FCancel)
                    Warn(TE(
                        QStringLiteral("Unable to delete original files! Check if you have right to delete "
                                       "the files. Please try again later manually delete these files.")));
            }
            SetOperation(3);
            // CopyRecords sets step 3 again, this time with the number of records as its range.
            if (!FCancel && FOptions.CreatePortableDB)
                CreatePortableCollection(discFolder);
            SetOperation(4);
            // The disc is where its folder is now: the mapper lists it, and its pictures open from it.
            if (indexed)
                CDMapper().AddCDMapping(label, discFolder);
            if (!FCancel && FOptions.ModifyDB) {
                // A record names the disc only once its own file is gone: a kept original is still the
                // picture the collection holds, and would come back as a second record at the next sync.
                TDBFilePathArray paths = FLayout->GetDBFilePaths();
                // Of three exported files with one original that could not be deleted, two paths
                // remain and two records are changed; the third record keeps pointing to its file.
                paths.removeIf([](const TDBFilePath& path) { return QFileInfo::exists(path.Source); });
                SetMaximum(paths.size() - 1);
                if (!WriteDBFilePaths(FContext, paths, [this](int index) { return Step(index); })) {
                    FFailed = true;
                    Warn(TE(QStringLiteral("Unable to change the information in the collection for some "
                                           "of the exported files!")));
                }
            }
            // Set only here, at the end of a complete copy: a single failed step or a stop is
            // enough to make it false.
            outcome.Success = !FFailed && !FCancel;
        }
    } catch (const std::exception& e) {
        EventLog(ExecuteError + ErrorText(e));
        ShowError(ErrorText(e));
        outcome.Success = false;
    }
    // The progress window is released before OnEnd, because ExportEnded may open a message box and
    // close the form. Both happen on the GUI thread, as they touch widgets.
    SynchronizeEx([&] {
        if (FProgress) {
            FProgress->SetCanClosedByUser(true);
            FProgress->Release();
            FProgress.reset();
        }
        if (FOptions.OnEnd)
            FOptions.OnEnd(outcome);
    });
}

// --- window ---

namespace {

// Item data of column 0: a bare pointer to the layout's entry. The layout owns the entry, so a row
// must not outlive it; the methods that remove entries or change folder rebuild the list right
// after.
constexpr int EntryRole = Qt::UserRole + 1;
constexpr int IconOpen = 0;
constexpr int IconCopy = 31;
constexpr int IconCut = 56;
constexpr int IconPaste = 32;
constexpr int IconDelete = 4;
constexpr int IconRename = 41;
constexpr int IconAddItems = 24;

// Null for no item and for the row that leads up, which carries no pointer. Callers use this to
// tell that row from real entries.
TCDIndexMappingDirectory* EntryOf(const QTreeWidgetItem* item) {
    return item ? static_cast<TCDIndexMappingDirectory*>(item->data(0, EntryRole).value<void*>()) : nullptr;
}

QIcon FolderIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

// The associated icon for the file name at 16 pixels, or the style's general file icon when there
// is no icon source or it gives an empty image.
QIcon FileIcon(const QString& fileName) {
    if (const auto icons = AssociatedIcons()) {
        const QImage icon = icons->GetIconByExt(fileName, false, false, 16);
        if (!icon.isNull())
            return QIcon(QPixmap::fromImage(icon));
    }
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

} // namespace

// A null context is allowed: FormCreate then takes the current one of the database manager.
TFormCDExport::TFormCDExport(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}

// Pairs with RegisterMainForm in FormCreate.
TFormCDExport::~TFormCDExport() {
    UnRegisterMainForm(this);
}

// Builds the widgets first, then fills in texts and the folder, then connects the signals and
// draws the list. LoadLanguage writes to nearly every widget and menu entry, so all of them must
// exist before it is called.
void TFormCDExport::FormCreate() {
    using namespace CDExportNames;
    if (!FContext)
        FContext = DBManagerInstance().DBContext();
    // Shared with the worker, which keeps the tree alive if this window is closed during an
    // export.
    FLayout = std::make_shared<TCDIndexMapping>(FContext);
    // Its own taskbar entry: a window of the desktop.
    setWindowFlag(Qt::Window);
    setAcceptDrops(true);

    FInfo = new QLabel(this);
    FInfo->setWordWrap(true);
    FLabelCaption = new QLabel(this);
    FLabel = new Zarvik::TWatermarkedEdit(this);
    FLabel->setObjectName(Label);
    FLocationCaption = new QLabel(this);
    FLocation = new QComboBox(this);
    FLocation->setObjectName(Location);
    FAdd = new QPushButton(this);
    FAdd->setObjectName(Add);
    FRemove = new QPushButton(this);
    FRemove->setObjectName(Remove);
    FCreateDirectory = new QPushButton(this);
    FCreateDirectory->setObjectName(CreateDirectory);
    FList = new QTreeWidget(this);
    FList->setObjectName(List);
    FList->setColumnCount(3);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts only through editItem, from F2 or the menu, so that activating a row opens it
    // and does not begin a rename.
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    FList->setAcceptDrops(true);
    FDirectoryCaption = new QLabel(this);
    FDirectory = new QLineEdit(this);
    FDirectory->setObjectName(Directory);
    FDirectory->setReadOnly(true);
    FChoose = new QPushButton(this);
    FChoose->setObjectName(Choose);
    FSizeCaption = new QLabel(this);
    FSize = new QLineEdit(this);
    FSize->setObjectName(Size);
    FSize->setReadOnly(true);
    FDeleteFiles = new QCheckBox(this);
    FDeleteFiles->setObjectName(DeleteFiles);
    FModifyDB = new QCheckBox(this);
    FModifyDB->setObjectName(ModifyDB);
    // The records can name the disc only for originals that are deleted: kept ones stay the pictures
    // the collection holds.
    FModifyDB->setEnabled(false);
    FModifyDB->setChecked(false);
    // Turning deletion on also ticks the record update, which the user may then untick; turning it
    // off clears and disables it.
    connect(FDeleteFiles, &QCheckBox::toggled, this, [this](bool on) {
        FModifyDB->setEnabled(on && !FRunning);
        FModifyDB->setChecked(on);
    });
    FCreatePortableDB = new QCheckBox(this);
    FCreatePortableDB->setObjectName(CreatePortableDB);
    FCreatePortableDB->setChecked(true);
    FExport = new QPushButton(this);
    FExport->setObjectName(Export);
    FLoadingSign = new Zarvik::TLoadingSign(this);
    FLoadingSign->setObjectName(LoadingSign);
    FLoadingSign->setFixedSize(24, 24);
    FLoadingSign->hide();

    FMenu = new QMenu(this);
    // The entries start without a text; LoadLanguage gives them one.
    const auto action = [this](int icon) {
        QAction* item = FMenu->addAction(Icons().GetQIcon(icon), QString());
        return item;
    };
    FOpen = action(IconOpen);
    FCopy = action(IconCopy);
    FCut = action(IconCut);
    FPaste = action(IconPaste);
    FDelete = action(IconDelete);
    FRename = action(IconRename);
    FAddItems = action(IconAddItems);

    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(FLabelCaption);
    labelRow->addWidget(FLabel, 1);
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(FLocationCaption);
    locationRow->addWidget(FLocation, 1);
    locationRow->addWidget(FAdd);
    locationRow->addWidget(FRemove);
    locationRow->addWidget(FCreateDirectory);
    auto* directoryRow = new QHBoxLayout;
    directoryRow->addWidget(FDirectoryCaption);
    directoryRow->addWidget(FDirectory, 1);
    directoryRow->addWidget(FChoose);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(FSizeCaption);
    sizeRow->addWidget(FSize, 1);
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(FLoadingSign);
    exportRow->addStretch(1);
    exportRow->addWidget(FExport);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInfo);
    layout->addLayout(labelRow);
    layout->addLayout(locationRow);
    layout->addWidget(FList, 1);
    layout->addLayout(directoryRow);
    layout->addLayout(sizeRow);
    layout->addWidget(FDeleteFiles);
    layout->addWidget(FModifyDB);
    layout->addWidget(FCreatePortableDB);
    layout->addLayout(exportRow);
    resize(640, 560);

    LoadLanguage();
    // Nothing is burnt here: the disc folder is made in a folder of the hard disk.
    SetExportDirectory(QDir::homePath());

    connect(FAdd, &QPushButton::clicked, this, [this] { AddItemsClick(); });
    connect(FAddItems, &QAction::triggered, this, [this] { AddItemsClick(); });
    connect(FRemove, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(FDelete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(FCreateDirectory, &QPushButton::clicked, this, [this] { CreateDirectoryClick(); });
    connect(FChoose, &QPushButton::clicked, this, [this] { ChooseDirectoryClick(); });
    connect(FExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(FOpen, &QAction::triggered, this, [this] { OpenClick(); });
    connect(FCopy, &QAction::triggered, this, [this] { CopyClick(); });
    connect(FCut, &QAction::triggered, this, [this] { CutClick(); });
    connect(FPaste, &QAction::triggered, this, [this] { PasteClick(); });
    // The row that leads up has no entry and cannot be renamed. The edited text comes back through
    // itemChanged below.
    connect(FRename, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = FList->currentItem(); item && EntryOf(item))
            FList->editItem(item, 0);
    });
    connect(FList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateMenu();
        FMenu->popup(FList->viewport()->mapToGlobal(at));
    });
    connect(FList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ItemActivated(item); });
    // Setting a row's text from code raises this signal too. FFilling keeps RefreshList and
    // RenameItem from being taken for an edit by the user.
    connect(FList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!FFilling && column == 0)
            RenameItem(item, item->text(0));
    });
    // `activated` comes from a choice by the user and not from setCurrentIndex, so refilling the
    // box in RefreshList does not change the folder again.
    connect(FLocation, &QComboBox::activated, this, [this](int index) { PathChosen(index); });
    RegisterMainForm(this);
    // Closing destroys the window, even while a worker runs; the OnEnd callback in ExportClick is
    // built for that.
    setAttribute(Qt::WA_DeleteOnClose);
    RefreshList();
}

void TFormCDExport::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Export photos to a removable disk")));
    // The marker is replaced after the translation, so a translated text has to keep "$nl$" where
    // its lines break.
    FInfo->setText(
        L(QStringLiteral(
              "This dialog will help you to transfer a portion of photos stored on your hard drive - on "
              "CD/DVD drive.$nl$Thus the information about the photographs will remain in the collection, "
              "and if you want to see photos of the program will ask you to insert the appropriate "
              "disc.$nl$Program does not record data on the disc, but only generates a folder designed "
              "to write to the disk. $nl$To write to disk data files using special software!"))
            .replace(QStringLiteral("$nl$"), QStringLiteral("\n")));
    FLabelCaption->setText(L(QStringLiteral("Create CD/DVD image with name")) + u':');
    FLabel->SetWatermarkText(L(QStringLiteral("Name of drive")));
    FLocationCaption->setText(L(QStringLiteral("Location")) + u':');
    FAdd->setText(L(QStringLiteral("Add")));
    FRemove->setText(L(QStringLiteral("Delete")));
    FCreateDirectory->setText(L(QStringLiteral("Create directory")));
    FExport->setText(L(QStringLiteral("Start export")));
    FChoose->setText(L(QStringLiteral("Choose directory")));
    FList->setHeaderLabels(
        {L(QStringLiteral("File name")), L(QStringLiteral("File size")), L(QStringLiteral("Collection ID"))});
    FDirectoryCaption->setText(L(QStringLiteral("Directory for export")) + u':');
    FSizeCaption->setText(L(QStringLiteral("The size of files for export")) + u':');
    FOpen->setText(L(QStringLiteral("Open")));
    FCopy->setText(L(QStringLiteral("Copy")));
    FCut->setText(L(QStringLiteral("Cut")));
    FPaste->setText(L(QStringLiteral("Paste")));
    FDelete->setText(L(QStringLiteral("Delete")));
    FRename->setText(L(QStringLiteral("Rename")));
    FAddItems->setText(L(QStringLiteral("Add")));
    FDeleteFiles->setText(L(QStringLiteral("Delete original files after a successful export")));
    FModifyDB->setText(
        L(QStringLiteral("Adjust the information in the collection after a successful export")));
    FCreatePortableDB->setText(L(QStringLiteral("Create portable collection on disk")));
    EndTranslate();
}

void TFormCDExport::SetExportDirectory(const QString& folder) {
    FDirectory->setText(WithTrailingSlash(folder));
}

// Rebuilds the list, the total size and the location box from the layout's current folder. The old
// rows are destroyed, so item pointers held from before the call, and the selection, are gone.
void TFormCDExport::RefreshList() {
    FFilling = true;
    FList->clear();
    TCDIndexMappingDirectory* current = FLayout->GetCurrentDirectory();
    // Below the root the first row leads up. It gets no entry pointer and no editable flag, which
    // keeps it out of SelectedEntries and renaming.
    if (current->Parent) {
        auto* up = new QTreeWidgetItem(FList);
        up->setText(0, CDExportNames::UpItem);
        up->setIcon(0, FolderIcon());
    }
    for (const auto& entry : current->Files) {
        auto* row = new QTreeWidgetItem(FList);
        row->setText(0, entry->Name);
        row->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(entry.get())));
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        const qint64 size = TCDIndexMapping::GetDirectorySize(entry.get());
        // A size of zero is left blank, as for a folder with nothing in it.
        row->setText(1, size > 0 ? SizeInText(size) : QString());
        // A file with record 42 shows "42", a folder that holds such a file shows "+", and
        // anything without a record stays blank.
        if (entry->DBID > 0)
            row->setText(2, QString::number(entry->DBID));
        else if (TCDIndexMapping::HasDBFiles(entry.get()))
            row->setText(2, QStringLiteral("+"));
        row->setIcon(0, entry->IsFile ? FileIcon(entry->RealFileName) : FolderIcon());
    }
    // The names and sizes whole, not cut to the columns' first widths.
    for (int column : {0, 1})
        FList->resizeColumnToContents(column);
    FSize->setText(SizeInText(FLayout->GetTotalSize()));
    FLocation->clear();
    // The current folder first, up to the root.
    const QStringList paths = FLayout->GetPathList();
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        FLocation->addItem(paths[i]);
    // The list was added from its end, so index 0 is the folder on show.
    FLocation->setCurrentIndex(0);
    FFilling = false;
}

// The selected rows that stand for entries; the row that leads up is left out. The pointers belong
// to the layout and are good only until it removes them.
QList<TCDIndexMappingDirectory*> TFormCDExport::SelectedEntries() const {
    QList<TCDIndexMappingDirectory*> entries;
    for (QTreeWidgetItem* item : FList->selectedItems()) {
        if (TCDIndexMappingDirectory* entry = EntryOf(item))
            entries.append(entry);
    }
    return entries;
}

// Open counts entries only, so one file selected together with the row that leads up can still be
// opened. Paste is offered when nothing is selected, the other commands when something is.
void TFormCDExport::UpdateMenu() {
    const QList<TCDIndexMappingDirectory*> entries = SelectedEntries();
    const int selected = static_cast<int>(FList->selectedItems().size());
    FOpen->setVisible(entries.size() == 1 && entries.first()->IsFile);
    FCopy->setVisible(selected > 0);
    FCut->setVisible(selected > 0);
    FDelete->setVisible(selected > 0);
    FPaste->setVisible(selected == 0);
    FRename->setVisible(selected == 1);
}

void TFormCDExport::AddItems(const QStringList& names) {
    FLayout->AddItems(names);
    RefreshList();
}

void TFormCDExport::AddItemsClick() {
    DBOpenDialog dialog(this);
    dialog.MultiSelectMode();
    if (!dialog.Execute())
        return;
    AddItems(dialog.Files());
}

void TFormCDExport::DeleteClick() {
    for (TCDIndexMappingDirectory* entry : SelectedEntries()) {
        if (entry->IsFile)
            FLayout->DeleteFile(entry->Name);
        else
            FLayout->DeleteDirectory(entry->Name);
    }
    // Copy and Cut hand the layout pointers to entries, and one of those may just have been
    // deleted; a later Paste must not meet it.
    FLayout->ClearClipboard();
    RefreshList();
}

void TFormCDExport::CreateDirectoryClick() {
    const auto prompt = StringPromtForm();
    if (!prompt)
        return;
    QString name = L(QStringLiteral("New folder"));
    // `name` goes in as the suggestion and comes back as the user's text; a cancelled prompt
    // leaves the tree alone.
    if (!prompt->Execute(L(QStringLiteral("Create directory")),
                         L(QStringLiteral("Enter a name for the new directory")), name))
        return;
    FLayout->CreateDirectory(name);
    RefreshList();
}

void TFormCDExport::ChooseDirectoryClick() {
    const QString folder = SelectFolder(this, L(QStringLiteral("Select a folder to export files")));
    // A cancelled dialog gives an empty path; the old folder then stays.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        SetExportDirectory(folder);
}

// Opens one file at most: it walks the selection from its end, passes over folders and the row
// that leads up, and stops at the first file.
void TFormCDExport::OpenClick() {
    const QList<QTreeWidgetItem*> items = FList->selectedItems();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const TCDIndexMappingDirectory* entry = EntryOf(items[i]);
        if (!entry || !entry->IsFile)
            continue;
        // Never runs a program: the file goes to the application its type opens with.
        OpenWithDefaultApplication({ProcessPath(entry->RealFileName)});
        return;
    }
}

void TFormCDExport::CopyClick() {
    FLayout->Copy(SelectedEntries());
}

void TFormCDExport::CutClick() {
    FLayout->Cut(SelectedEntries());
}

void TFormCDExport::PasteClick() {
    FLayout->Paste();
    RefreshList();
}

// Goes up, opens a file or enters a folder, depending on the row. RefreshList destroys `item`, so
// nothing may use it after that call.
void TFormCDExport::ItemActivated(QTreeWidgetItem* item) {
    if (!item)
        return;
    TCDIndexMappingDirectory* entry = EntryOf(item);
    if (!entry) {
        FLayout->GoUp();
        RefreshList();
        return;
    }
    if (entry->IsFile) {
        // OpenClick works on the selection, so it is narrowed to the activated row; otherwise
        // another selected file might be opened.
        FList->clearSelection();
        item->setSelected(true);
        OpenClick();
        return;
    }
    FLayout->ChangeDirectory(entry->Name);
    RefreshList();
}

void TFormCDExport::PathChosen(int index) {
    if (index < 0)
        return;
    FLayout->GoToPath(FLocation->itemText(index));
    RefreshList();
}

// Here `taken` means that the new name was accepted. For the file "a.jpg", "A.JPG" is accepted as
// a change of case, while an empty text, the unchanged name and the name of another file in the
// folder are refused. False is also returned for a row without an entry.
bool TFormCDExport::RenameItem(QTreeWidgetItem* item, const QString& newName) {
    TCDIndexMappingDirectory* entry = EntryOf(item);
    if (!entry)
        return false;
    // Names compare without case in a folder: a new case of its own name is no clash.
    const bool ownName = newName.compare(entry->Name, Qt::CaseInsensitive) == 0;
    const bool taken =
        !newName.isEmpty() && newName != entry->Name &&
        (ownName || !(entry->IsFile ? FLayout->FileExists(newName) : FLayout->DirectoryExists(newName)));
    if (taken)
        entry->Name = newName;
    // Writes the entry's name back, which undoes a refused edit on screen. FFilling stops this
    // from calling RenameItem again through itemChanged.
    FFilling = true;
    item->setText(0, entry->Name);
    FFilling = false;
    return taken;
}

void TFormCDExport::SetControlsEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{FLabel, FSize, FLocation, FAdd, FRemove, FCreateDirectory, FChoose,
                                         FList, FDeleteFiles, FModifyDB, FCreatePortableDB, FExport})
        control->setEnabled(enabled);
    // Corrects what the loop has just set: after an export the record update may come back only if
    // deletion is ticked.
    FModifyDB->setEnabled(enabled && FDeleteFiles->isChecked());
    FLoadingSign->setVisible(!enabled);
    FLoadingSign->SetActive(!enabled);
}

// Tests the label and the free space, asks about a tree without collection files, and then starts
// the worker. True means that it was started; on every other path the controls stay usable and
// nothing is copied.
bool TFormCDExport::ExportClick() {
    if (FRunning)
        return false;
    const QString label = FLabel->text();
    qint64 need = 0;
    qint64 free = 0;
    // Also fills `need` and `free`, which the message about missing space shows.
    const TCDExportRefusal refusal =
        CheckCDExportStart(label, FDirectory->text(), FLayout->GetTotalSize(), need, free);
    if (refusal == TCDExportRefusal::BadLabel) {
        ShowMessageBoxDB(
            this,
            L(QStringLiteral("Please enter a disk label that uniquely identify a disk! The title "
                             "character is not allowed \":\", \"\\\" and \"?\"")),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        FLabel->setFocus();
        FLabel->selectAll();
        return false;
    }
    // The worker takes the label from the layout, where it names the disc folder and the portable
    // files, so it has to be set before the start.
    FLayout->SetCDLabel(label);
    if (refusal == TCDExportRefusal::NoSpace) {
        ShowMessageBoxDB(
            this,
            FormatStrings(L(QStringLiteral("Can not copy files: detected insufficient disk space! Need "
                                           "%s, and free only %s!")),
                          {SizeInText(need), SizeInText(free)}),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (!TCDIndexMapping::HasDBFiles(FLayout->GetRoot()) &&
        ShowMessageBoxDB(
            this,
            L(QStringLiteral("The exported data can not have files associated with the current "
                             "collection! You may not have selected the correct collection! Continue "
                             "to export?")),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        return false;
    // The worker uses the same layout object without a lock here, so the list and the buttons must
    // not change it until ExportEnded. A drop is kept out by FRunning.
    SetControlsEnabled(false);
    FRunning = true;
    TProgramStatInfo::CDExportUsed();
    TCDExportOptions options;
    options.ToDirectory = FDirectory->text();
    options.DeleteFiles = FDeleteFiles->isChecked();
    // Ties the record update to deletion once more, whatever state the disabled box has.
    options.ModifyDB = FDeleteFiles->isChecked() && FModifyDB->isChecked();
    options.CreatePortableDB = FCreatePortableDB->isChecked();
    // The window may have been closed and destroyed by the time the worker ends; the guarded
    // pointer is then null and the outcome is dropped. The worker calls this on the GUI thread, so
    // the window cannot vanish between the test and the call.
    options.OnEnd = [window = QPointer<TFormCDExport>(this)](const TCDExportOutcome& outcome) {
        if (window)
            window->ExportEnded(outcome);
    };
    TCDExportThread::Create(this, options, FLayout, FContext);
    return true;
}

// After a failure or a stop the window stays open with the tree, so the user can try again; the
// worker has already shown its messages. After a success it offers the folder and closes.
void TFormCDExport::ExportEnded(const TCDExportOutcome& outcome) {
    FRunning = false;
    SetControlsEnabled(true);
    if (!outcome.Success) {
        RefreshList();
        return;
    }
    // The user's own explorer stays where it was; another window opens on the folder only when asked for.
    if (ShowMessageBoxDB(
            this,
            FormatStrings(
                L(QStringLiteral("Files written to disk successfully exported to the folder \"%s\"!")),
                {outcome.DiscFolder}) +
                u'\n' + L(QStringLiteral("Open this folder in a new window?")),
            L(QStringLiteral("Information")), TD_ICON_INFORMATION, TD_BUTTON_YES | TD_BUTTON_NO) == ID_YES)
        ExploreFolder(outcome.DiscFolder);
    close();
}

// Delete and F2 act on rows only while the list itself has the focus. In the label field, or in
// the editor of a row being renamed, Delete keeps its usual meaning.
void TFormCDExport::keyPressEvent(QKeyEvent* event) {
    if (FList->hasFocus()) {
        if (event->key() == Qt::Key_Delete) {
            DeleteClick();
            return;
        }
        if (event->key() == Qt::Key_F2) {
            if (QTreeWidgetItem* item = FList->currentItem(); item && EntryOf(item))
                FList->editItem(item, 0);
            return;
        }
    }
    TDBForm::keyPressEvent(event);
}

void TFormCDExport::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !FRunning)
        event->acceptProposedAction();
}

// Takes local files and folders and passes over other addresses. FRunning is tested here as well
// as on entering, because the worker may be reading the tree.
void TFormCDExport::dropEvent(QDropEvent* event) {
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    if (!names.isEmpty() && !FRunning)
        AddItems(names);
    event->acceptProposedAction();
}
