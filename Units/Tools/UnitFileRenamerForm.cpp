/*
 * Turns a mask into one new name per file, shows old and new names side by side, and renames the
 * files with their records on Ok. FormCreate builds the widgets, so it must run before SetFiles or
 * SetMask. FPaths, FIDs and the grid rows stay aligned by index: a sort reorders the two lists and
 * then refills the grid, which renumbers the files. Any change of mask, start number or extension
 * box recomputes the second column, and DoRename reads its names back from there. It refuses the
 * whole set on an invalid or colliding name before it touches a file.
 */
#include "UnitFileRenamerForm.h"

#include "Zarvik.Controls.WebLink.h"
#include "uCollectionEvents.h"
#include "uDBManager.h"
#include "uDateTime.h"
#include "uDateUtils.h"
#include "uMessageBoxService.h"
#include "uProgramStatistics.h"
#include "uRecordFiles.h"
#include "uSettings.h"
#include "uStringUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

const QString RenamerSection = QStringLiteral("Renamer");
const QString OptionsSection = QStringLiteral("Options");
const QString RenameTextKey = QStringLiteral("RenameText");
// Masks are stored under val1, val2 and so on, while the last mask used sits in the Options
// section, outside the list that SaveMasks clears.
const QString MaskValuePrefix = QStringLiteral("val");
const QString DefaultMask = QStringLiteral("Image #%3d [%date]");
const QString ConflictText = QStringLiteral("Conflict in file names!");
// The three places are filled in order by FillPercentS: old path, new path, reason. A translation
// must keep that order.
const QString RenameErrorText =
    QStringLiteral("An error occurred while renaming file \"%s\" to \"%s\"! Error message: %s");
constexpr int MinimumHeight = 350;

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The root folder already ends in "/", so it gets no second one: "/" and "a.jpg" give "/a.jpg",
// "/home" and "a.jpg" give "/home/a.jpg". Collision checks compare paths as text, so a doubled
// slash would hide a match.
QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Each value replaces the first "%s" still in the text. Surplus values are dropped, and a "%s"
// without a value stays as it is.
QString FillPercentS(QString text, const QStringList& values) {
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

} // namespace

// With the mask "Image #%3d [%date]", number 7, the date 1-2-2024 and the old name "Cat.JPG", the
// result is "Image #007 [1-2-2024].jpg". With changeExtension the mask has to supply the extension
// itself.
QString MakeNewName(const QString& mask, const QString& oldName, int number, bool changeExtension,
                    const QString& shortDate) {
    const QFileInfo info(oldName);
    QString name = mask;
    name.replace(QStringLiteral("%fn"), info.completeBaseName(), Qt::CaseInsensitive);
    // This must come before "%d": otherwise the start of "%date" would be taken for the number,
    // and number 7 would leave "7ate".
    name.replace(QStringLiteral("%date"), shortDate, Qt::CaseInsensitive);
    name.replace(QStringLiteral("%d"), QString::number(number), Qt::CaseInsensitive);
    // The inner arg builds the mark to look for, so digits = 3 looks for "%3d". The width is a
    // minimum: 7 becomes "007", but 1234 stays "1234" and no digits are lost.
    for (int digits = 1; digits <= 6; ++digits)
        name.replace(QStringLiteral("%%1d").arg(digits),
                     QStringLiteral("%1").arg(number, digits, 10, QChar(u'0')), Qt::CaseInsensitive);
    // The cast shows a negative number as its 32-bit pattern, so -1 gives "FFFFFFFF". A width of 0
    // means no padding: 26 gives "1A", and with width 4 "001A".
    const auto hex = [number](int digits) {
        return QStringLiteral("%1").arg(static_cast<quint32>(number), digits, 16, QChar(u'0')).toUpper();
    };
    name.replace(QStringLiteral("%h"), hex(0), Qt::CaseInsensitive);
    for (int digits = 1; digits <= 6; ++digits)
        name.replace(QStringLiteral("%%1h").arg(digits), hex(digits), Qt::CaseInsensitive);
    // The suffix is what follows the last dot, matching completeBaseName above: "a.tar.GZ" splits
    // into "a.tar" and "gz". A name without an extension gets no trailing dot.
    if (!changeExtension && !info.suffix().isEmpty())
        name += u'.' + info.suffix().toLower();
    return name;
}

// A "/" from the date format would act as a folder separator, and IsValidNewName would then refuse
// every name that uses "%date".
QString RenamerDate() {
    return DateToShortDateString(Now()).replace(u'/', u'-');
}

// Files are renamed one after another, so a new name may not be the old name of any file in the
// set, even of the file itself. A mask that leaves one name unchanged, or swaps two names,
// therefore counts as a collision. If the lists differ in length, the surplus entries are ignored.
bool FindCollisions(const QStringList& oldPaths, const QStringList& newNames, const QSet<QString>& existing) {
    QStringList newPaths;
    for (qsizetype i = 0; i < newNames.size() && i < oldPaths.size(); ++i)
        newPaths.append(JoinPath(FolderOf(oldPaths[i]), newNames[i]));
    const QSet<QString> oldSet(oldPaths.begin(), oldPaths.end());
    QSet<QString> seen;
    for (const QString& path : newPaths) {
        // Seen holds the new paths of earlier rows, so a mask without a counter or old name
        // collides at the second file of the same folder. The same new name in two different
        // folders is fine.
        if (oldSet.contains(path) || existing.contains(path) || seen.contains(path))
            return true;
        seen.insert(path);
    }
    return false;
}

QSet<QString> ExistingFilesBeside(const QStringList& paths) {
    // A set, so that a folder shared by many files is read only once.
    QSet<QString> folders;
    for (const QString& path : paths)
        folders.insert(FolderOf(path));
    QSet<QString> files;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Hidden and system entries are asked for as well, because they occupy their names just
        // like ordinary files.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(JoinPath(folder, name));
    }
    return files;
}

// True for a name that can be used. A "/" would move the file to another folder, and "." and ".."
// name folders.
bool IsValidNewName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

// A missing file keeps the zero defaults, which puts it at the end of the descending sorts by size
// and date.
TRenameFileFacts ReadRenameFileFacts(const QString& path) {
    const QFileInfo info(path);
    TRenameFileFacts facts;
    if (info.exists()) {
        facts.Size = info.size();
        facts.Modified = info.lastModified().toMSecsSinceEpoch();
    }
    return facts;
}

// Sorts a list of indexes and leaves both lists untouched until the end, so the comparisons and
// known can go on using the original positions. Sizes 10, 30, 20 give the order 1, 2, 0, which is
// then applied to paths and ids alike.
void SortRenameFiles(TRenameSort sort, QStringList& paths, QList<qint32>& ids,
                     const TRenameFactsReader& facts) {
    std::vector<int> order(static_cast<size_t>(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<TRenameFileFacts> known;
    // The facts are read once per file before sorting. Reading them inside the comparison would go
    // to the disk repeatedly, and a file changing meanwhile could make the order inconsistent.
    if (sort == TRenameSort::BySize || sort == TRenameSort::ByModified)
        for (const QString& path : paths)
            known.push_back(facts(path));
    const auto extensionOf = [&](int i) { return QFileInfo(paths[i]).suffix().toUpper(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        switch (sort) {
        case TRenameSort::ByName:
            return paths[a].localeAwareCompare(paths[b]) < 0;
        case TRenameSort::BySize:
            // Largest first; the date sort below likewise puts the newest first. The comparison
            // must stay strict, since stable_sort requires equal elements to compare false both
            // ways.
            return known[a].Size > known[b].Size;
        case TRenameSort::ByNumber:
            return CompareWithNumbers(paths[a], paths[b]) < 0;
        case TRenameSort::ByModified:
            return known[a].Modified > known[b].Modified;
        case TRenameSort::ByType:
            return extensionOf(a).localeAwareCompare(extensionOf(b)) < 0;
        }
        return false;
    });
    QStringList sortedPaths;
    QList<qint32> sortedIDs;
    for (const int i : order) {
        sortedPaths.append(paths[i]);
        // A path without a matching ID gets 0, so both lists come out equally long.
        sortedIDs.append(i < ids.size() ? ids[i] : 0);
    }
    paths = sortedPaths;
    ids = sortedIDs;
}

TFormFastFileRenamer::TFormFastFileRenamer() {
    SetPosition(TPosition::poScreenCenter);
}

void TFormFastFileRenamer::FormCreate() {
    setWindowTitle(L(QStringLiteral("File renamer")));
    setMinimumHeight(MinimumHeight);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(L(QStringLiteral("Mask for files")), this);
    title->setObjectName(QStringLiteral("LblTitle"));
    layout->addWidget(title);

    auto* maskRow = new QHBoxLayout;
    FCmMaskList = new QComboBox(this);
    FCmMaskList->setObjectName(FileRenamerNames::Masks);
    FCmMaskList->setEditable(true);
    // Pressing Enter must not add the typed mask to the list; that is left to the Add button.
    FCmMaskList->setInsertPolicy(QComboBox::NoInsert);
    auto* add = new QPushButton(L(QStringLiteral("Add")), this);
    add->setObjectName(FileRenamerNames::Add);
    auto* remove = new QPushButton(L(QStringLiteral("Delete")), this);
    remove->setObjectName(FileRenamerNames::Delete);
    maskRow->addWidget(FCmMaskList, 1);
    maskRow->addWidget(add);
    maskRow->addWidget(remove);
    layout->addLayout(maskRow);

    auto* numberRow = new QHBoxLayout;
    auto* from = new QLabel(L(QStringLiteral("From number")), this);
    from->setObjectName(QStringLiteral("Label2"));
    FSedStartN = new QSpinBox(this);
    FSedStartN->setObjectName(FileRenamerNames::Start);
    // Without this the spin box would keep its default range of 0 to 99.
    FSedStartN->setRange(INT_MIN, INT_MAX);
    FSedStartN->setValue(1);
    auto* help = new QPushButton(QStringLiteral("???"), this);
    help->setObjectName(FileRenamerNames::Help);
    FWebLinkWarning = new Zarvik::TWebLink(this);
    FWebLinkWarning->setObjectName(FileRenamerNames::Warning);
    FWebLinkWarning->SetText(L(ConflictText));
    FWebLinkWarning->SetColor(0x0000FF); // red
    FWebLinkWarning->SetFontColor(0xFFFFFF);
    FWebLinkWarning->hide();
    numberRow->addWidget(from);
    numberRow->addWidget(FSedStartN);
    numberRow->addWidget(help);
    numberRow->addStretch();
    numberRow->addWidget(FWebLinkWarning);
    layout->addLayout(numberRow);

    FGrid = new QTableWidget(0, 2, this);
    FGrid->setObjectName(FileRenamerNames::Grid);
    FGrid->setHorizontalHeaderLabels(
        {L(QStringLiteral("Original file name")), L(QStringLiteral("New file name"))});
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FGrid, 1);

    auto* bottom = new QHBoxLayout;
    FCheckBox1 = new QCheckBox(L(QStringLiteral("Change extension")), this);
    FCheckBox1->setObjectName(FileRenamerNames::ChangeExtension);
    auto* cancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    cancel->setObjectName(FileRenamerNames::Cancel);
    auto* ok = new QPushButton(L(QStringLiteral("Ok")), this);
    ok->setObjectName(FileRenamerNames::Ok);
    bottom->addWidget(FCheckBox1);
    bottom->addStretch();
    bottom->addWidget(cancel);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    resize(520, MinimumHeight + 50);

    // Opening: the stored masks, the last mask used (or the default).
    TAppSettings& settings = AppSettings();
    // The list and the edit text are filled before the signals are connected, so loading does not
    // trigger ComputeNames.
    for (const QString& value : settings.ReadValues(RenamerSection))
        FCmMaskList->addItem(settings.ReadString(RenamerSection, value, QString()));
    const QString last = settings.ReadString(OptionsSection, RenameTextKey, QString());
    FCmMaskList->setEditText(last.isEmpty() ? L(DefaultMask) : last);

    connect(FCmMaskList, &QComboBox::editTextChanged, this, [this] { ComputeNames(); });
    connect(FSedStartN, &QSpinBox::valueChanged, this, [this] { ComputeNames(); });
    connect(FCheckBox1, &QCheckBox::toggled, this, [this] { ComputeNames(); });
    connect(add, &QPushButton::clicked, this, [this] {
        const QString text = FCmMaskList->currentText();
        // A mask differing only in case counts as already listed, as the marks are matched
        // ignoring case.
        for (int i = 0; i < FCmMaskList->count(); ++i)
            if (FCmMaskList->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
                return;
        FCmMaskList->addItem(text);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const QString text = FCmMaskList->currentText();
        for (int i = 0; i < FCmMaskList->count(); ++i)
            if (FCmMaskList->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                FCmMaskList->removeItem(i);
                // Removing the current item changes the edit text, so the mask that was typed is
                // put back. Only the first match is removed.
                FCmMaskList->setEditText(text);
                return;
            }
    });
    connect(help, &QPushButton::clicked, this, [this] {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Title = L(QStringLiteral("Info"));
        request.Content =
            L(QStringLiteral("File mask: replace %d to number, %date - current date, %fn - original "
                             "file name (without extension)"));
        request.Icon = TD_ICON_INFORMATION;
        AskMessageBox(request);
    });
    // The state is checked afresh on a click, invalid names first as in DoRename. If the conflict
    // has gone meanwhile, for instance because the other file was deleted, the warning disappears.
    connect(FWebLinkWarning, &Zarvik::TWebLink::OnClick, this, [this] {
        if (const QString invalid = FirstInvalidName(); !invalid.isNull())
            ShowInvalidNameError(invalid);
        else if (CheckConflicts())
            ShowConflictError();
        else
            FWebLinkWarning->hide();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    // A refused set leaves the window open, so that the mask can be corrected.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (DoRename())
            close();
    });
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        const std::pair<const char*, TRenameSort> entries[] = {
            {"Sort by file name", TRenameSort::ByName},
            {"Sort by file size", TRenameSort::BySize},
            {"Sort by file number", TRenameSort::ByNumber},
            {"Sort by modified date", TRenameSort::ByModified},
            {"Sort by file type", TRenameSort::ByType}};
        for (const auto& [text, sort] : entries) {
            // A plain copy, because lambdas could not capture structured bindings before C++20.
            const TRenameSort chosen = sort;
            menu.addAction(L(QString::fromLatin1(text)), this, [this, chosen] { Sort(chosen); });
        }
        // The requested position is relative to the viewport of the table, not to the table with
        // its header.
        menu.exec(FGrid->viewport()->mapToGlobal(at));
    });
}

void TFormFastFileRenamer::SetFiles(const QStringList& paths, const QList<qint32>& ids,
                                    std::shared_ptr<IDBContext> context) {
    FPaths = paths;
    FIDs = ids;
    // Missing IDs are filled with 0 to keep the lists index for index.
    while (FIDs.size() < FPaths.size())
        FIDs.append(0);
    FContext = std::move(context);
    FillGrid();
}

void TFormFastFileRenamer::SetMask(const QString& mask) {
    FCmMaskList->setEditText(mask);
    // Setting a text equal to the current one emits no signal, so the names are computed
    // explicitly.
    ComputeNames();
}

// The second column starts with empty items because ComputeNames only writes into items that
// exist. The table owns the items, and setItem deletes those it replaces.
void TFormFastFileRenamer::FillGrid() {
    FGrid->setRowCount(static_cast<int>(FPaths.size()));
    for (int row = 0; row < FPaths.size(); ++row) {
        FGrid->setItem(row, 0, new QTableWidgetItem(QFileInfo(FPaths[row]).fileName()));
        FGrid->setItem(row, 1, new QTableWidgetItem);
    }
    ComputeNames();
}

// Numbers follow the rows: a start of 5 gives 5, 6, 7 from the top. Collisions are not looked for
// here, as that would read the folders at each keystroke; DoRename and a click on the warning do
// so.
void TFormFastFileRenamer::ComputeNames() {
    if (!FGrid)
        return;
    FWebLinkWarning->hide();
    const QString mask = FCmMaskList->currentText();
    const QString date = RenamerDate();
    for (int row = 0; row < FGrid->rowCount(); ++row)
        if (QTableWidgetItem* item = FGrid->item(row, 1))
            item->setText(MakeNewName(mask, FGrid->item(row, 0)->text(), FSedStartN->value() + row,
                                      FCheckBox1->isChecked(), date));
    // A mask that makes no file name is shown at once, not after Ok.
    if (!FirstInvalidName().isNull())
        FWebLinkWarning->show();
}

QString TFormFastFileRenamer::FirstInvalidName() const {
    for (const QString& name : NewNames())
        if (!IsValidNewName(name))
            return name.isNull() ? QStringLiteral("") : name;
    return QString();
}

void TFormFastFileRenamer::ShowInvalidNameError(const QString& name) {
    TMessageBoxRequest request;
    request.Owner = this;
    request.Title = L(QStringLiteral("Error"));
    request.Content =
        FillPercentS(L(QStringLiteral("The new name \"%s\" is not a valid file name: a name may not be empty, "
                                      "\".\" or \"..\", nor hold \"/\". No file was renamed.")),
                     {name});
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

QStringList TFormFastFileRenamer::NewNames() const {
    QStringList names;
    for (int row = 0; row < FGrid->rowCount(); ++row)
        names.append(FGrid->item(row, 1) ? FGrid->item(row, 1)->text() : QString());
    return names;
}

bool TFormFastFileRenamer::WarningShown() const {
    // isHidden reports the warning's own state. isVisible would also be false while the window
    // itself is not yet shown.
    return FWebLinkWarning && !FWebLinkWarning->isHidden();
}

bool TFormFastFileRenamer::CheckConflicts() {
    return FindCollisions(FPaths, NewNames(), ExistingFilesBeside(FPaths));
}

void TFormFastFileRenamer::ShowConflictError() {
    TMessageBoxRequest request;
    request.Owner = this;
    request.Title = L(QStringLiteral("Error"));
    request.Content = L(ConflictText);
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

// Returns false only when the set is refused beforehand. Once the loop starts the result is true:
// a file that fails gets its own message, and the rest still go on.
bool TFormFastFileRenamer::DoRename() {
    TProgramStatInfo::RenamerUsed();
    // Nothing is renamed unless every new name is one: no half-renamed set, no error per file.
    if (const QString invalid = FirstInvalidName(); !invalid.isNull()) {
        FWebLinkWarning->show();
        ShowInvalidNameError(invalid);
        return false;
    }
    if (CheckConflicts()) {
        FWebLinkWarning->show();
        ShowConflictError();
        return false;
    }
    const QStringList names = NewNames();
    const TRecordEventCallback announce = [](QObject* owner, qint32 id, const TChangedFields& fields,
                                             const TEventValues& values) {
        CollectionEvents().DoIDEvent(owner, id, fields, values);
    };
    for (qsizetype row = 0; row < FPaths.size() && row < names.size(); ++row) {
        const QString folder = FolderOf(FPaths[row]);
        const QString oldPath = JoinPath(folder, QFileInfo(FPaths[row]).fileName());
        const QString newPath = JoinPath(folder, names[row]);
        QString error;
        // Without a context nothing is renamed, since file and record have to change together. The
        // reason is worked out afterwards from the disk: old file gone, then new name taken, else
        // a general text.
        if (!IsValidNewName(names[row]))
            error = L(QStringLiteral("The new name is not a valid file name"));
        else if (!FContext ||
                 !RenameFileAndRecord(FContext, oldPath, newPath, false, FIDs.value(row), announce, this))
            error = !QFileInfo::exists(oldPath)  ? L(QStringLiteral("The file is no longer there"))
                    : QFileInfo::exists(newPath) ? L(QStringLiteral("A file with the new name exists"))
                                                 : L(QStringLiteral("The file could not be renamed"));
        if (error.isEmpty())
            continue;
        TMessageBoxRequest request;
        request.Owner = this;
        request.Title = L(QStringLiteral("Error"));
        request.Content = FillPercentS(L(RenameErrorText), {oldPath, newPath, error});
        request.Icon = TD_ICON_ERROR;
        AskMessageBox(request);
    }
    return true;
}

void TFormFastFileRenamer::Sort(TRenameSort sort) {
    SortRenameFiles(sort, FPaths, FIDs);
    FillGrid();
}

void TFormFastFileRenamer::SaveMasks() {
    // The masks are written once per window, even if it receives several close events.
    if (FMasksSaved || !FCmMaskList)
        return;
    FMasksSaved = true;
    TAppSettings& settings = AppSettings();
    // The old values go first; otherwise, after cutting three masks to two, the stored val3 would
    // come back at the next opening.
    settings.DeleteValues(RenamerSection);
    for (int i = 0; i < FCmMaskList->count(); ++i)
        settings.WriteString(RenamerSection, MaskValuePrefix + QString::number(i + 1),
                             FCmMaskList->itemText(i));
    settings.WriteString(OptionsSection, RenameTextKey, FCmMaskList->currentText());
}

void TFormFastFileRenamer::resizeEvent(QResizeEvent* event) {
    TDBForm::resizeEvent(event);
    // The new names start at half of the grid.
    if (FGrid)
        FGrid->setColumnWidth(0, std::max(50, FGrid->width() / 2));
}

// Both Cancel and a successful Ok end in close(), so changes to the mask list are kept either way.
void TFormFastFileRenamer::closeEvent(QCloseEvent* event) {
    SaveMasks();
    TDBForm::closeEvent(event);
}

// The form must exist before it takes the files, and it is deleted when the modal run returns.
void FastRenameFiles(const QStringList& paths, const QList<qint32>& ids) {
    std::unique_ptr<TFormFastFileRenamer> form(CreateForm<TFormFastFileRenamer>());
    form->SetFiles(paths, ids, DBManagerInstance().DBContext());
    form->ShowModal();
}
