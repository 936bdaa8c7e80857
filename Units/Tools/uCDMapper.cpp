/*
 * Ties disc labels to the folders where their files can be found now, and shows the known discs
 * with the commands that act on them. Both windows go through SelectCDLocation, which turns the
 * user's choice into a mapping held by CDMapper() and hands back the label it mapped. The windows
 * keep no mappings themselves, so the list is rebuilt from CDMapper() after a mount, an unmount or
 * a double click. The collection is read in two ways: one name per disc to make the discs known,
 * and the names of a single disc for a refresh.
 */
#include "uCDMapper.h"

#include "UnitDBFileDialogs.h"
#include "uCDIndexFile.h"
#include "uCustomExplorerForm.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDBQueryParams.h"
#include "uDiscMapping.h"
#include "uExplorerManager.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uRefreshDBRecordsThread.h"
#include "uTranslate.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString ExportScope = QStringLiteral("CDExport");
// Stands before and after the label in a record's name, as in "::trip::a.jpg".
const QString DiscMarker = QStringLiteral("::");
constexpr int DiscIconIndex = 118;
// The escape clause works together with EscapeLikePattern where Prefix is set: both are needed for
// "%" or "_" in a label to match only itself.
const QString DiscNamesSQL =
    QStringLiteral("SELECT FFileName FROM $DB$ WHERE FFileName LIKE :Prefix") + LikeEscapeClause;
const QString RefreshSQL =
    QStringLiteral("SELECT ID, FFileName FROM $DB$ WHERE FFileName LIKE :Prefix") + LikeEscapeClause;

QString TE(const QString& text) {
    return TranslateText(text, ExportScope);
}

void ShowNotFound(QWidget* owner, const QString& name) {
    ShowMessageBoxDB(owner,
                     FormatStrings(TE(QStringLiteral("Unable to find file %s by address \"%s\"")),
                                   {CDIndexFileName, name}),
                     TE(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// Maps the disc of the index file to the folder that holds it; its label, "" when it does not load.
QString MapIndexFile(QWidget* owner, const QString& fileName) {
    const TCDIndexInfo info = ReadCDMapFile(fileName);
    if (!info.Loaded) {
        ShowNotFound(owner, fileName);
        return QString();
    }
    // The label comes from the index file, not from the caller, so it can differ from the disc
    // that was asked for. The folder of the file becomes the disc's root.
    CDMapper().AddCDMapping(info.CDLabel, WithTrailingSlash(QFileInfo(fileName).absolutePath()));
    return info.CDLabel;
}

} // namespace

// An index file, chosen directly or found in the chosen folder, decides the label by itself;
// requiredLabel counts only for a folder without one. Callers that need a certain disc must
// therefore compare the returned label.
QString SelectCDLocation(QWidget* owner, const QString& requiredLabel) {
    DBOpenDialog dialog(owner);
    dialog.ChooseFolderMode();
    dialog.SetFilter(
        FormatStrings(TE(QStringLiteral("CD Index (%s)|%s")), {CDIndexFileName, CDIndexFileName}));
    dialog.SetFilterIndex(1);
    if (!dialog.Execute())
        return QString();
    const QString name = dialog.FileName();
    const QFileInfo chosen(name);
    if (chosen.isFile()) {
        if (chosen.fileName().compare(CDIndexFileName, Qt::CaseInsensitive) == 0)
            return MapIndexFile(owner, name);
        ShowNotFound(owner, name);
        return QString();
    }
    // A name that is neither an existing file nor an existing folder ends here without a message.
    if (!chosen.isDir())
        return QString();
    const QString folder = WithTrailingSlash(name);
    const QString indexFile = FindCDMapFile(folder);
    if (!indexFile.isEmpty())
        return MapIndexFile(owner, indexFile);
    // Mapping nothing without a word would look like a button that does nothing.
    if (requiredLabel.isEmpty()) {
        ShowNotFound(owner, folder);
        return QString();
    }
    const int answer = ShowMessageBoxDB(
        owner,
        FormatStrings(
            TE(QStringLiteral(
                "In this directory file %s not found! Use this directory as root of drive \"%s\"?")),
            {CDIndexFileName, requiredLabel}),
        TE(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_YES | TD_BUTTON_NO);
    // No index file confirms the label here, so the user's word replaces it; any answer but Yes
    // leaves the mappings as they were.
    if (answer != ID_YES)
        return QString();
    CDMapper().AddCDMapping(requiredLabel, folder);
    return requiredLabel;
}

void SelectCDLocation(QWidget* owner, const QString& requiredLabel, QString& loadedLabel) {
    // Overwritten on cancel or failure too: the caller's former value gives way to "".
    loadedLabel = SelectCDLocation(owner, requiredLabel);
}

bool AskForCD(const QString& label) {
    TFormCDMapInfo* form = CreateForm<TFormCDMapInfo>();
    const bool result = form->Execute(label);
    // The result is already copied out. The form itself lives on until the event loop handles the
    // deferred delete.
    form->deleteLater();
    return result;
}

void InstallAskForCD() {
    SetAskForCDCallback(&AskForCD);
}

void ExploreFolder(const QString& folder) {
    const auto manager = ExplorerManager();
    if (!manager)
        return;
    const auto explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    // SetFileToSelect is reached through the concrete form; an explorer of another type still
    // opens the folder, only without this selection request.
    if (auto* form = dynamic_cast<TCustomExplorerForm*>(explorer.get()))
        form->SetFileToSelect(folder);
    explorer->SetPath(folder);
    explorer->Show();
}

void FindDiscRecords(const std::shared_ptr<IDBContext>& context, const QString& label,
                     TMediaItemCollection& items) {
    // For the label "Trip_1" this gives "::trip_1::". The query escapes it and adds "%", so that
    // last character is the only wildcard.
    const QString prefix = DiscMarker + label.toLower() + DiscMarker;
    // Emptied before the query runs, so records of an earlier call never mix in. If reading
    // throws, the collection may be left partly filled and should be dropped.
    items.Clear();
    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, RefreshSQL);
    query->SetParamByName(QStringLiteral("Prefix"), EscapeLikePattern(prefix) + u'%');
    SetForwardOnly(*query);
    OpenDataSet(*query);
    for (; !query->Eof(); query->Next()) {
        const QString fileName = query->FieldByName(QStringLiteral("FFileName")).AsString();
        // LIKE folds ASCII case; the disc form writes the label lower-cased.
        if (!fileName.startsWith(prefix))
            continue;
        const qint32 id = query->FieldByName(QStringLiteral("ID")).AsInteger();
        // Filled through the reference AddFile returns; a plain local copy would lose the ID and
        // the mark.
        TMediaItem& item = items.AddFile(fileName);
        item.ID = id;
        item.Selected = true;
    }
}

namespace {

// One picture's name per disc the collection holds pictures of.
QStringList DiscNamesOf(const std::shared_ptr<IDBContext>& context) {
    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, DiscNamesSQL);
    query->SetParamByName(QStringLiteral("Prefix"), EscapeLikePattern(DiscMarker) + u'%');
    SetForwardOnly(*query);
    OpenDataSet(*query);
    QStringList names;
    QSet<QString> labels;
    for (; !query->Eof(); query->Next()) {
        const QString fileName = query->FieldByName(QStringLiteral("FFileName")).AsString();
        // The search starts behind the opening marker, or it would find that one again. In
        // "::trip::a.jpg" it gives 6, and the first 6 characters, "::trip", stand for the disc. A
        // name without a second marker gives -1 and is skipped.
        const qsizetype end = fileName.indexOf(DiscMarker, DiscMarker.size());
        if (!fileName.startsWith(DiscMarker) || end < 0)
            continue;
        // Compared with case: "::Trip" and "::trip" count as two discs here, and a name is
        // returned for each.
        if (labels.contains(fileName.mid(0, end)))
            continue;
        labels.insert(fileName.mid(0, end));
        names.append(fileName);
    }
    return names;
}

} // namespace

// --- insert-disc dialog ---

TFormCDMapInfo::TFormCDMapInfo() = default;

// Builds the widgets without texts; those follow in Prepare, because the message contains the
// label.
void TFormCDMapInfo::FormCreate() {
    using namespace CDMapperNames;
    FInfo = new QLabel(this);
    FInfo->setObjectName(Info);
    FInfo->setWordWrap(true);
    FDiscLabel = new QLabel(this);
    FDiscName = new QLineEdit(this);
    FDiscName->setObjectName(DiscName);
    FDiscName->setReadOnly(true);
    FDontAsk = new QPushButton(this);
    FDontAsk->setObjectName(DontAsk);
    FSelectDrive = new QPushButton(this);
    FSelectDrive->setObjectName(SelectDrive);
    // Enter in the dialog starts the drive selection.
    FSelectDrive->setDefault(true);
    FCancel = new QPushButton(this);
    FCancel->setObjectName(Cancel);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(FDiscLabel);
    nameRow->addWidget(FDiscName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FDontAsk);
    buttons->addStretch(1);
    buttons->addWidget(FSelectDrive);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInfo);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(FSelectDrive, &QPushButton::clicked, this, [this] { SelectDriveClick(); });
    connect(FDontAsk, &QPushButton::clicked, this, [this] { DontAskClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TFormCDMapInfo::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Map CD/DVD")));
    // Used for the button and inside the message, so the message names the button exactly as it is
    // shown.
    const QString select = L(QStringLiteral("Select drive"));
    // The three "%s" are filled in this order: disc label, button caption, index file name. A
    // changed text has to keep it.
    const QString format =
        L(QStringLiteral("You try to open file, which placed on removable drive (CD or DVD)")) + u'\r' +
        L(QStringLiteral("Enter, please, drive with label \"%s\" and choose \"%s\" to find this drive.")) +
        u'\r' + L(QStringLiteral("You can select a directory with files or file \"%s\" on the drive."));
    // The line breaks of the original text; a label shows them as new lines.
    FInfo->setText(FormatStrings(format, {FCDLabel, select, CDIndexFileName}).replace(u'\r', u'\n'));
    FDontAsk->setText(L(QStringLiteral("Don't ask me again")));
    FSelectDrive->setText(select);
    FCancel->setText(L(QStringLiteral("Cancel")));
    FDiscLabel->setText(L(QStringLiteral("Disk")) + u':');
    EndTranslate();
}

// The answer is FResult, not the modal code. Only SelectDriveClick sets it, after the wanted disc
// was mapped, so every other way of closing gives false.
bool TFormCDMapInfo::Execute(const QString& label) {
    Prepare(label);
    ShowModal();
    return FResult;
}

// Needs the widgets from FormCreate. The label is stored before LoadLanguage, which puts it into
// the message, and FResult is reset so that an earlier run cannot answer for this one.
void TFormCDMapInfo::Prepare(const QString& label) {
    FCDLabel = label;
    FDiscName->setText(label);
    FResult = false;
    LoadLanguage();
}

void TFormCDMapInfo::SelectDriveClick() {
    const QString loaded = SelectCDLocation(this, FCDLabel);
    // Nothing was mapped, so the dialog stays open for another try.
    if (loaded.isEmpty())
        return;
    // Another disc was loaded, and its mapping stays in place whatever the answer. Yes closes the
    // dialog without success; No leaves it open to look for the required disc.
    if (loaded.compare(FCDLabel, Qt::CaseInsensitive) != 0) {
        const int answer = ShowMessageBoxDB(
            this,
            FormatStrings(L(QStringLiteral("Was loaded disc labeled \"%s\", but required the disc labeled "
                                           "\"%s\"! Do you want to close this dialog?")),
                          {loaded, FCDLabel}),
            L(QStringLiteral("Warning")), TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO);
        if (answer == ID_YES)
            SetModalResult(mrCancel);
        return;
    }
    FResult = true;
    SetModalResult(mrOk);
}

// The label is handed to CDMapper(), and the dialog ends as a cancel, so Execute returns false.
// AskForCD itself does not look at this setting: a double click in the mapper window still opens
// the dialog.
void TFormCDMapInfo::DontAskClick() {
    CDMapper().SetCDNoQuestion(FCDLabel);
    SetModalResult(mrCancel);
}

void TFormCDMapInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TDBForm::keyPressEvent(event);
}

// --- mapper window ---

TFormCDMapper::TFormCDMapper(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}

void TFormCDMapper::FormCreate() {
    using namespace CDMapperNames;
    // A context given to the constructor wins. It may still be null afterwards, so FillList and
    // RefreshClick test it.
    if (!FContext)
        FContext = CurrentCollectionContext();
    FInfo = new QLabel(this);
    FInfo->setObjectName(Info);
    FInfo->setWordWrap(true);
    FList = new QTreeWidget(this);
    FList->setObjectName(List);
    FList->setColumnCount(4);
    FList->setRootIsDecorated(false);
    // The popup menu is made of the list's own actions, so UpdateMenu changes the menu just by
    // showing or hiding them.
    FList->setContextMenuPolicy(Qt::ActionsContextMenu);
    FRemove = new QPushButton(this);
    FRemove->setObjectName(Remove);
    FAdd = new QPushButton(this);
    FAdd->setObjectName(Add);
    FOk = new QPushButton(this);
    FOk->setObjectName(Ok);
    FExplore = new QAction(Icons().GetQIcon(DiscIconIndex), QString(), this);
    FExplore->setObjectName(Explore);
    FUnmount = new QAction(this);
    FUnmount->setObjectName(Unmount);
    FRefresh = new QAction(this);
    FRefresh->setObjectName(Refresh);
    FList->addActions({FExplore, FUnmount, FRefresh});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FRemove);
    buttons->addWidget(FAdd);
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInfo);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    BeginTranslate();
    setWindowTitle(L(QStringLiteral("CD mapping")));
    FInfo->setText(FormatStrings(
        L(QStringLiteral("In this window you can manage your removable disks with photos. To connect a drive "
                         "- select the drive or select the file \"%s\" in the file system")),
        {CDIndexFileName}));
    FList->setHeaderLabels({L(QStringLiteral("ID")), L(QStringLiteral("Name")),
                            L(QStringLiteral("CD location")), L(QStringLiteral("Mounted"))});
    FRemove->setText(L(QStringLiteral("Unmount disk")));
    FAdd->setText(L(QStringLiteral("Mount disk")));
    FOk->setText(L(QStringLiteral("Ok")));
    FExplore->setText(L(QStringLiteral("Explore removable drive")));
    FUnmount->setText(L(QStringLiteral("Unmount disk")));
    FRefresh->setText(L(QStringLiteral("Refresh files in collection for this collection")));
    EndTranslate();

    connect(FAdd, &QPushButton::clicked, this, [this] { MountClick(); });
    connect(FRemove, &QPushButton::clicked, this, [this] { UnmountClick(); });
    connect(FUnmount, &QAction::triggered, this, [this] { UnmountClick(); });
    connect(FExplore, &QAction::triggered, this, [this] { ExploreClick(); });
    connect(FRefresh, &QAction::triggered, this, [this] { RefreshClick(); });
    connect(FOk, &QPushButton::clicked, this, &QWidget::close);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { RowDoubleClicked(); });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
        FRemove->setEnabled(FList->currentItem() && FList->currentItem()->isSelected());
        UpdateMenu();
    });
    // Ok and Escape both close the window, which also frees it; a pointer to it must not be kept
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes last because it uses the list, the remove button and the three actions made above.
    FillList();
}

// Rebuilds all rows, so the selection is lost: callers read the selected label first, and the
// commands are off afterwards.
void TFormCDMapper::FillList() {
    FList->clear();
    // Discs the collection holds pictures of are known before any of them was opened in this run.
    if (FContext) {
        // A collection that cannot be read costs only the discs not yet known; the error is logged
        // and the list is filled with the others.
        try {
            for (const QString& name : DiscNamesOf(FContext))
                DiscMapping::ProcessPath(name, false);
        } catch (const std::exception& e) {
            EventLog(QStringLiteral(":TFormCDMapper::FillList() throw exception ") +
                     QString::fromUtf8(e.what()));
        }
    }
    const QIcon icon = Icons().GetQIcon(DiscIconIndex);
    int number = 0;
    for (const TCDClass& disc : CDMapper().GetCDList()) {
        auto* row = new QTreeWidgetItem(FList);
        row->setIcon(0, icon);
        row->setText(0, QString::number(++number));
        row->setText(1, disc.CDName);
        const auto mapping = CDMapper().GetCDMappingByLabel(disc.CDName);
        row->setText(2, mapping ? mapping->Path : QString());
        // A remembered path is not enough: the folder must exist now. With a disc mapped to "E:/"
        // and then taken out, the row still shows "E:/" but says "No".
        const bool mounted = mapping && !mapping->Path.isEmpty() && QFileInfo(mapping->Path).isDir();
        row->setText(3, mounted ? L(QStringLiteral("Yes")) : L(QStringLiteral("No")));
    }
    FRemove->setEnabled(false);
    UpdateMenu();
}

// Column 1 must hold the bare disc name, since the commands use it as the key into CDMapper(). The
// row must also be selected, because Qt can keep a current item when nothing is selected.
QString TFormCDMapper::SelectedLabel() const {
    const QTreeWidgetItem* row = FList->currentItem();
    return row && row->isSelected() ? row->text(1) : QString();
}

// Asks CDMapper() again instead of reading the row. An empty result covers no selection, a disc
// without mapping and a mapping without path.
QString TFormCDMapper::SelectedLocation() const {
    const QString label = SelectedLabel();
    if (label.isEmpty())
        return QString();
    const auto mapping = CDMapper().GetCDMappingByLabel(label);
    return mapping ? mapping->Path : QString();
}

void TFormCDMapper::UpdateMenu() {
    // Shown for a disc that has a location now.
    const bool shown = !SelectedLocation().isEmpty();
    // Only an empty path hides the commands. A disc whose folder cannot be reached at the moment
    // keeps them, so it can still be unmounted.
    for (QAction* action : {FExplore, FUnmount, FRefresh})
        action->setVisible(shown);
}

// No label is required here, so a folder without an index file is refused rather than offered as a
// root.
void TFormCDMapper::MountClick() {
    SelectCDLocation(this, QString());
    FillList();
}

void TFormCDMapper::UnmountClick() {
    const QString label = SelectedLabel();
    if (label.isEmpty())
        return;
    CDMapper().RemoveCDMapping(label);
    FillList();
}

void TFormCDMapper::RowDoubleClicked() {
    const QString label = SelectedLabel();
    if (label.isEmpty())
        return;
    AskForCD(label);
    // Refilled even when the dialog was cancelled, as a different disc may have been mapped in it.
    FillList();
}

void TFormCDMapper::ExploreClick() {
    const QString location = SelectedLocation();
    if (!location.isEmpty())
        ExploreFolder(location);
}

void TFormCDMapper::RefreshClick() {
    const QString label = SelectedLabel();
    if (label.isEmpty() || SelectedLocation().isEmpty() || !FContext)
        return;
    TMediaItemCollection items;
    // The records are collected here, before the worker exists. On an error the user gets a
    // message, the partial list is dropped and no worker starts.
    try {
        FindDiscRecords(FContext, label, items);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TFormCDMapper::RefreshDBFilesOnCD1Click() throw exception ") +
                 QString::fromUtf8(e.what()));
        ShowMessageBoxDB(
            this, FormatStrings(L(QStringLiteral("Unexpected error: %s")), {QString::fromUtf8(e.what())}),
            L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    // A disc without records in this collection starts no worker.
    if (items.Count() > 0)
        TRefreshDBRecordsThread::Create(FContext, items, this);
}

void TFormCDMapper::keyPressEvent(QKeyEvent* event) {
    // Handled here and not passed on, so the base form does not see Escape as well.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}
