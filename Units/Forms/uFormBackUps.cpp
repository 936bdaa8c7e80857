/*
 * Lists the backup copies of one collection and lets the user make a new one or restore a chosen
 * one. FormCreate builds the controls, and Execute then sets the collection file, fills the list
 * and blocks until the window closes. Each row carries its copy's file name and damage flag as
 * item data, which both the Restore button's state and the restore itself read. Backing up and
 * restoring each refill the list afterwards, so it shows what is on the disk.
 */
#include "uFormBackUps.h"

#include "uDBBackUp.h"
#include "uFormatEx.h"
#include "uMessageBoxDB.h"
#include "uTextFormats.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString CaptionText = QStringLiteral("Backups of the collection");
const QString DateColumnText = QStringLiteral("Date");
const QString SizeColumnText = QStringLiteral("Size");
const QString NoCopiesText = QStringLiteral("There are no backup copies of this collection yet.");
const QString BackUpNowText = QStringLiteral("Back up now");
const QString RestoreText = QStringLiteral("Restore");
const QString CloseText = QStringLiteral("Close");
const QString RestoreQuestion = QStringLiteral(
    "Restore the backup copy of {0}? The collection as it is now is kept as a backup copy first.");
const QString RestoredText = QStringLiteral("The collection was restored from the backup copy of {0}.");
const QString RestoreFailedText = QStringLiteral("The backup copy could not be restored: {0}");
const QString BackUpFailedText = QStringLiteral("The collection could not be backed up: {0}");
const QString WarningCaption = QStringLiteral("Warning");
const QString InformationCaption = QStringLiteral("Information");
const QString ErrorCaption = QStringLiteral("Error");
const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString DamagedMarkText = QStringLiteral("(damaged, cannot be restored)");

// Both values are stored on column 0 next to the shown text, so a restore takes the file from here
// and never has to parse a date or a caption.
constexpr int FileRole = Qt::UserRole;
constexpr int DamagedRole = Qt::UserRole + 1;

} // namespace

void TFormBackUps::FormCreate() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::poScreenCenter);
    resize(460, 320);
    auto* layout = new QVBoxLayout(this);
    FPathLabel = new QLabel(this);
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FPathLabel);
    FList = new QTreeWidget(this);
    FList->setObjectName(ListName);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setHeaderLabels({L(DateColumnText), L(SizeColumnText)});
    FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // A tree view stretches its last section by default, which would override the fit-to-contents
    // mode of the size column.
    FList->header()->setStretchLastSection(false);
    layout->addWidget(FList, 1);
    auto* buttons = new QHBoxLayout();
    FBackUpNow = new QPushButton(L(BackUpNowText), this);
    FBackUpNow->setObjectName(BackUpNowName);
    FRestore = new QPushButton(L(RestoreText), this);
    FRestore->setObjectName(RestoreName);
    FClose = new QPushButton(L(CloseText), this);
    FClose->setObjectName(CloseName);
    buttons->addWidget(FBackUpNow);
    buttons->addStretch(1);
    buttons->addWidget(FRestore);
    buttons->addWidget(FClose);
    layout->addLayout(buttons);
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // A double click reaches Restore even while the button is disabled, which is why Restore
    // repeats the button's checks.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { Restore(); });
    connect(FBackUpNow, &QPushButton::clicked, this, [this] { BackUpNow(); });
    connect(FRestore, &QPushButton::clicked, this, [this] { Restore(); });
    connect(FClose, &QPushButton::clicked, this, [this] { close(); });
    setWindowTitle(L(CaptionText));
}

void TFormBackUps::Execute(const QString& collectionFile) {
    FCollectionFile = collectionFile;
    // The file has to be set before FillList, which looks up the copies by it.
    FPathLabel->setText(collectionFile);
    FillList();
    ShowModal();
}

QStringList TFormBackUps::Rows() const {
    QStringList rows;
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FList->topLevelItem(i);
        // Date and size are joined by one space. The row shown when there are no copies has no
        // second column, so it comes out as its text with a space at the end.
        rows << item->text(0) + u' ' + item->text(1);
    }
    return rows;
}

void TFormBackUps::FillList() {
    FList->clear();
    const std::vector<TBackUpCopy> copies = BackUpCopiesOf(FCollectionFile);
    for (const TBackUpCopy& copy : copies) {
        // A copy that does not read (made of a damaged file, or damaged since) is shown for what it is.
        const QString damage = BackUpCopyDamage(copy.FileName);
        QString date = copy.Made.toString(DateFormat);
        if (!damage.isEmpty())
            date += u' ' + L(DamagedMarkText);
        auto* item = new QTreeWidgetItem(FList, {date, SizeInText(copy.Size)});
        item->setData(0, FileRole, copy.FileName);
        // A damaged row stays selectable, so its tooltip and mark can be looked at; this flag is
        // what keeps it from being restored.
        item->setData(0, DamagedRole, !damage.isEmpty());
        item->setToolTip(0, damage.isEmpty() ? copy.FileName : copy.FileName + QStringLiteral(": ") + damage);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (!damage.isEmpty())
            item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (copies.empty()) {
        auto* item = new QTreeWidgetItem(FList, {L(NoCopiesText)});
        // Without flags the row can't be selected, so the message never counts as a copy.
        item->setFlags(Qt::NoItemFlags);
        // Spanning works only for an item already in a tree, which holds here because the
        // constructor was given FList.
        item->setFirstColumnSpanned(true);
    }
    // Called directly, so that Restore is disabled after a refill whether or not clearing the list
    // emitted a selection signal.
    SelectionChanged();
}

void TFormBackUps::SelectionChanged() {
    const QList<QTreeWidgetItem*> selected = FList->selectedItems();
    // The order matters: front() may be called only once the selection is known not to be empty. A
    // row without a file name or with the damage flag keeps the button disabled.
    FRestore->setEnabled(!selected.isEmpty() && !selected.front()->data(0, FileRole).toString().isEmpty() &&
                         !selected.front()->data(0, DamagedRole).toBool());
}

void TFormBackUps::BackUpNow() {
    setCursor(Qt::WaitCursor);
    // An empty string means success. The list is refilled in either case, and after a failure only
    // once the message has been answered.
    const QString error = BackUpCollectionNow(FCollectionFile);
    unsetCursor();
    if (!error.isEmpty())
        MessageBoxDB(this, LF(BackUpFailedText, {error}), L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
    FillList();
}

void TFormBackUps::Restore() {
    const QList<QTreeWidgetItem*> selected = FList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString file = selected.front()->data(0, FileRole).toString();
    if (file.isEmpty() || selected.front()->data(0, DamagedRole).toBool())
        return;
    // File and date are copied out of the item here, because FillList deletes the items before the
    // closing message quotes the date. Don't use the selected item after that call.
    const QString date = selected.front()->text(0);
    // Anything but an explicit yes, closing the box included, leaves the collection untouched.
    if (MessageBoxDB(this, LF(RestoreQuestion, {date}), L(WarningCaption), TD_ICON_WARNING,
                     TD_BUTTON_YES | TD_BUTTON_NO) != ID_YES)
        return;
    setCursor(Qt::WaitCursor);
    const QString error = RestoreCollectionBackUp(FCollectionFile, file);
    unsetCursor();
    // The refill comes before the message and also after a failure, so the list behind the box
    // already shows any copy that the attempt added.
    FillList();
    if (error.isEmpty())
        MessageBoxDB(this, LF(RestoredText, {date}), L(InformationCaption), TD_ICON_INFORMATION,
                     TD_BUTTON_OK);
    else
        MessageBoxDB(this, LF(RestoreFailedText, {error}), L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
}
