/*
 * Carries out what the user asks of the listed items: open, show, rename, delete, share, add to
 * the collection and make folders. The constructor ties tool bar buttons, menu entries and the key
 * watcher's commands to the same methods, which read the selection or the menu's row when they
 * run. A rename of one item goes through the list's editor and comes back from the model into
 * ListView1Edited, which checks the name before RenameFile touches the disk. Deleting sorts the
 * selection into files, records and provider items, and handles each group in its own way.
 */
#include "uExplorerListCommands.h"

#include "ExplorerUnit.h"
#include "Zarvik.PathProviders.h"
#include "uCommandSeams.h"
#include "uDBDataSets.h"
#include "uDBListView.h"
#include "uDBQueryParams.h"
#include "uDesktopApplications.h"
#include "uDiscMapping.h"
#include "uDuplicateRemoval.h"
#include "uEncryptionOptions.h"
#include "uExplorerChanges.h"
#include "uExplorerKeys.h"
#include "uExplorerListMenus.h"
#include "uExplorerToolBars.h"
#include "uFileAssociations.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uFormInterfaces.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPhotoShelf.h"
#include "uRecordFiles.h"
#include "uStoredFileNames.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const QString NoAlbumServiceText =
    QStringLiteral("Sharing needs an album service, and none is configured: see the manual, \"Internet, update "
                   "check and sharing\"");

constexpr int MaxFileNameLength = 255;
// The escape clause belongs to the pattern from FolderRecordsPattern: without it an escaped "%" or
// "_" in a folder name would not be read literally.
const QString FolderCountSQL =
    QStringLiteral("Select count(*) as CountField from $DB$ where (FFileName Like :FolderA") +
    LikeEscapeClause + QStringLiteral(")");

// The root is already "/" and stays so, instead of becoming "//".
QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Decides which items are treated as files when playing media, renaming several items and
// deleting.
bool IsFileKind(int kind) {
    return kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_FILE || kind == 9;
}

} // namespace

// Nothing is created here, so the name is free only at the moment of the test. With "/a/New" and
// "/a/New (2)" present the result is "/a/New (3)"; numbering starts at 2.
QString NewFolderPath(const QString& folder, const QString& name) {
    const QString base = WithTrailingSlash(folder) + name;
    QString path = base;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral(" (%1)").arg(n);
    return path;
}

// An empty result means the name is accepted. Reasons come back untranslated, and the caller
// passes them through the form's L.
QString RefusedFileNameReason(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("The name is empty.");
    if (name == u"." || name == u"..")
        return QStringLiteral("\".\" and \"..\" name the folder itself or its parent.");
    if (name.contains(u'/'))
        return QStringLiteral("A name cannot contain \"/\".");
    if (name.contains(QChar(0)))
        return QStringLiteral("A name cannot contain a null character.");
    return {};
}

// Compares what follows the last dot, ignoring case: "a.JPG" to "b.jpg" is no change, "a.tar.gz"
// to "a.gz" is none either, but "a.jpg" to "a" is one.
bool ExtensionChanges(const QString& oldName, const QString& newName) {
    return QFileInfo(oldName).suffix().compare(QFileInfo(newName).suffix(), Qt::CaseInsensitive) != 0;
}

// The slash at the end keeps the folder "Pics" from matching records under "Pics2". Escaping comes
// before the outer "%" signs are added, so those two stay wildcards.
QString FolderRecordsPattern(const QString& folder) {
    return u'%' + EscapeLikePattern(ToStoredFileName(WithTrailingSlash(folder))) + u'%';
}

// Images pass by their kind alone, while a device video or an ordinary file must also have a video
// extension.
bool IsShareableItem(int kind, const QString& fileName) {
    if (kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_DEVICE_IMAGE)
        return true;
    return (kind == EXPLORER_ITEM_DEVICE_VIDEO || kind == EXPLORER_ITEM_FILE) &&
           TFileAssociations::IsVideoExtension(fileName);
}

// Rows are indexes into hashes, one hash for each listed item. With hashes A, A, B the rows 0 and
// 1 take in the whole group A and give true, since plain deletion would leave no copy. Row 0 alone
// gives false, and so does row 2, whose group has a single member. No selection, or a selection of
// everything, gives true at once.
bool DuplicateRemovalWanted(const QStringList& hashes, const QList<int>& selectedRows) {
    if (selectedRows.isEmpty() || selectedRows.size() == hashes.size())
        return true;
    QHash<QString, int> groupSizes;
    QHash<QString, int> selectedInGroup;
    for (const QString& hash : hashes)
        ++groupSizes[hash];
    // Counts how much of each group is selected, to be held against the group's full size below.
    for (int row : selectedRows)
        ++selectedInGroup[hashes.value(row)];
    for (auto group = selectedInGroup.cbegin(); group != selectedInGroup.cend(); ++group)
        if (groupSizes.value(group.key()) > 1 && group.value() == groupSizes.value(group.key()))
            return true;
    return false;
}

TExplorerListCommands::TExplorerListCommands(TExplorerForm& form, TExplorerListMenus& menus)
    : QObject(&form), FForm(form), FMenus(menus) {
    // Both callbacks are called through the member each time, so a replacement set later takes
    // effect at the next operation.
    FileOperationUI = [this] { return CreateFileOperationWindowUI(&FForm); };
    OpenFiles = [](const QStringList& files) { return OpenWithDefaultApplication(files); };

    // A rename's record events go out to every listener.
    if (!FForm.CollectionEventForwarder)
        FForm.CollectionEventForwarder = [](QObject* owner, qint32 id, const TChangedFields& fields,
                                            const TEventValues& values) {
            CollectionEvents().DoIDEvent(owner, id, fields, values);
        };
    TExplorerItemModel& model = FForm.ItemList().Model();
    // The model hands the typed caption over by reference: the method may change it, and its
    // result tells whether the list takes it.
    model.OnItemEdited = [this](int row, QString& caption) { return ListView1Edited(row, caption); };

    TExplorerToolBars& bars = FForm.ToolBars();
    bars.SetHandler(QStringLiteral("Shell1"), [this] { Shell1Click(); });
    bars.SetHandler(QStringLiteral("SlideShow1"), [this] { SlideShow1Click(); });
    bars.SetHandler(QStringLiteral("Rename1"), [this] { Rename1Click(); });
    bars.SetHandler(QStringLiteral("TbbRename"), [this] { Rename1Click(); });
    bars.SetHandler(QStringLiteral("Directory1"), [this] { MakeNewFolder1Click(); });
    bars.SetHandler(QStringLiteral("Directory2"), [this] { MakeNewFolder1Click(); });
    bars.SetHandler(QStringLiteral("AddFile1"), [this] { AddFile1Click(); });
    bars.SetHandler(QStringLiteral("Addfolder1"), [this] { Addfolder1Click(); });
    bars.SetHandler(QStringLiteral("Delete1"), [this] { Delete1Click(); });
    bars.SetHandler(QStringLiteral("TbDelete"), [this] { Delete1Click(); });
    bars.SetHandler(QStringLiteral("SelectAll1"), [this] { SelectAll1Click(); });
    bars.SetHandler(QStringLiteral("TbbDuplicates"), [this] { TbbDuplicatesClick(); });
    // Sharing, import and about open only once their windows are registered.
    if (FormInterfaces().IsRegistered<IShareForm>()) {
        bars.SetHandler(QStringLiteral("MiShare"), [this] { WlShareClick(); });
        bars.SetHandler(QStringLiteral("TbbShare"), [this] { WlShareClick(); });
    } else if (QToolButton* share = bars.Button(QStringLiteral("TbbShare"))) {
        // It stays grey without an album service: its hint says why.
        share->setToolTip(FForm.L(NoAlbumServiceText));
    }
    if (FormInterfaces().IsRegistered<ISelectSourceForm>())
        bars.SetHandler(QStringLiteral("TbImport"), [this] { TbImportClick(); });
    if (FormInterfaces().IsRegistered<IAboutForm>())
        bars.SetHandler(QStringLiteral("MiAbout"), [this] { MiAboutClick(); });

    // The command's argument is ignored, even the row sent with Rename, because the methods work
    // on the selection. Commands not named here belong to other listeners of the signal.
    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this, [this](TExplorerCommand command, int) {
        switch (command) {
        case TExplorerCommand::Rename:
            Rename1Click();
            break;
        case TExplorerCommand::DeleteToTrash:
            DeleteSelected(true);
            break;
        case TExplorerCommand::DeletePermanently:
            DeleteSelected(false);
            break;
        case TExplorerCommand::SelectAll:
            SelectAll1Click();
            break;
        case TExplorerCommand::Share:
            WlShareClick();
            break;
        default:
            break;
        }
    });
}

// Requests meant for another window are ignored, as is an item no longer in the list. The item is
// made the sole selection first, because Rename1Click works on the selection and opens the editor
// only for exactly one row.
void TExplorerListCommands::RenameListItem(QWidget* owner, void* listItem) {
    if (owner != &FForm)
        return;
    const int row = FForm.ItemList().Model().RowOf(static_cast<const TExplorerListItem*>(listItem));
    if (row < 0)
        return;
    FForm.Frame().ElvMain->selectionModel()->setCurrentIndex(FForm.ItemList().Model().index(row),
                                                             QItemSelectionModel::ClearAndSelect);
    Rename1Click();
}

QList<int> TExplorerListCommands::SelectedRows() const {
    return FForm.ItemList().SelectedRows();
}

// Works on the menu's row, not on the selection; a row without an item does nothing.
void TExplorerListCommands::Shell1Click() {
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(FMenus.Tag());
    if (!info)
        return;
    // The desktop's default application of the type: a program file is never run.
    OpenFiles({DiscMapping::ProcessPath(info->FileName, false)});
}

// Tries three ways in order: a media player, the viewer on the listed images, the viewer on a
// folder. Items of other kinds do nothing.
void TExplorerListCommands::SlideShow1Click() {
    const int row = FMenus.Tag();
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
    if (!info)
        return;
    // The test order matters, as PlayMediaFile already starts the player. When it reports false,
    // the item goes on to the viewer.
    if (IsFileKind(info->FileType) && IsEncryptableMediaFile(info->FileName) && PlayMediaFile(info->FileName))
        return;
    if (!FormInterfaces().IsRegistered<IViewerForm>())
        return;
    if (info->FileType == EXPLORER_ITEM_IMAGE || info->FileType == EXPLORER_ITEM_DEVICE_IMAGE) {
        // The list of images is owned here and lives until the end of this block, past the calls
        // that show the viewer.
        std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(row, false);
        const std::shared_ptr<IViewerForm> viewer = ViewerForm();
        viewer->ShowImages(&FForm, *items);
        viewer->Show();
        viewer->RestoreFromMinimized();
    } else if (info->FileType == EXPLORER_ITEM_FOLDER) {
        const std::shared_ptr<IViewerForm> viewer = ViewerForm();
        // A folder without images leaves the viewer unshown and brings up a message instead.
        if (!viewer->ShowImageInDirectory(info->FileName, false)) {
            MessageBoxDB(&FForm, FForm.L(QStringLiteral("There are no images to display!")),
                         FForm.L(QStringLiteral("Information")), TD_ICON_INFORMATION, TD_BUTTON_OK);
            return;
        }
        viewer->Show();
        viewer->RestoreFromMinimized();
    }
}

// One selected item is edited in place and the result arrives later in ListView1Edited. Two or
// more go to the window for renaming many files; no selection does nothing.
void TExplorerListCommands::Rename1Click() {
    const QList<int> rows = SelectedRows();
    TDBListView& list = *FForm.Frame().ElvMain;
    TExplorerItemModel& model = FForm.ItemList().Model();
    if (rows.size() == 1) {
        list.setFocus();
        // Editing is switched on in the model before the view is asked to open the editor, the
        // same order OfferNameAgain uses.
        model.EditingEnabled = true;
        list.edit(model.index(rows.front()));
        return;
    }
    if (rows.size() < 2)
        return;
    QStringList files;
    QList<qint32> ids;
    for (int row : rows) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        // Persons, groups, drives and the like are left out. Paths and ids are added together, so
        // that position n in one list belongs to position n in the other.
        if (info && (IsFileKind(info->FileType) || info->FileType == EXPLORER_ITEM_FOLDER)) {
            files << DiscMapping::ProcessPath(info->FileName, false);
            ids << info->ID;
        }
    }
    RunFastRenameFiles(files, ids);
}

// Returns true when the list may show newCaption, false when the old caption must stay. The name
// passes through the place's own provider, the name rules, the test for a taken name and the
// extension warning before the disk is touched.
bool TExplorerListCommands::ListView1Edited(int row, QString& newCaption) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    const TExplorerFileInfo* info = model.InfoAt(row);
    if (!info)
        return false;
    // A copy, because the message boxes below run an event loop in which the list can change.
    const QString fileName = info->FileName;
    // Places of their own providers (persons, groups) rename themselves.
    if (std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(fileName)) {
        // Asked before the item moves into the collection, since item is empty after that. A
        // provider without the rename feature lets the name go on to the file checks below.
        Zarvik::TPathProvider* provider = Zarvik::PathProviderManager().FindForItem(item.get());
        if (provider && provider->SupportsFeature(Zarvik::PATH_FEATURE_RENAME)) {
            Zarvik::TPathItemCollection items;
            items.Add(std::move(item));
            Zarvik::TPathFeatureEditOptions options;
            options.NewName = newCaption;
            bool done = false;
            // An exception is logged and counts as a failed rename, so the old caption stays.
            try {
                done = provider->ExecuteFeature(&FForm, items, Zarvik::PATH_FEATURE_RENAME, &options);
            } catch (const std::exception& error) {
                EventLogException(error);
            }
            return done;
        }
    }

    FRenameSucceeded = true;
    QString name = newCaption.left(MaxFileNameLength);
    const QFileInfo old(fileName);
    const QString oldName = old.fileName();
    // An unchanged name is accepted without touching the disk or asking anything.
    if (name == oldName)
        return true;
    // A box takes the keyboard from the editor, which then closes without handing it back: the keys
    // go to the list again once the edit is over.
    const auto backToList = [this] {
        TDBListView* list = FForm.Frame().ElvMain;
        // Tied to the list as its context, the delayed call is dropped if the list goes first.
        QTimer::singleShot(0, list, [list] { list->setFocus(Qt::OtherFocusReason); });
    };
    // The list keeps the old caption whenever the file keeps its old name; the box says why.
    const auto refuse = [this, &backToList](const QString& reason) {
        FRenameSucceeded = false;
        MessageBoxDB(&FForm, reason, FForm.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK,
                     FForm.L(RenameError));
        backToList();
        return false;
    };
    // A name with "/" or a bare "." or ".." would move the file out of its folder.
    if (const QString reason = RefusedFileNameReason(name); !reason.isEmpty())
        return refuse(FForm.L(reason));
    const QString newName = old.absolutePath() + u'/' + name;
    // Moving onto an existing entry would replace it; another letter case of the same name is the
    // same entry only where the file system ignores case.
    const QFileInfo target(newName);
    // isSymLink is asked too because exists follows a link and is false when the link's target is
    // gone, though the name is still taken.
    if ((target.exists() || target.isSymLink()) && target.canonicalFilePath() != old.canonicalFilePath()) {
        // The message comes first and the editor opens again afterwards with the refused name, so
        // the user can correct it instead of typing it anew.
        refuse(FForm.L(NameTakenReason).replace(QStringLiteral("%s"), name));
        OfferNameAgain(fileName, name);
        return false;
    }
    // Folders are left out: a dot in a folder name is no file type, so "trip.old" to "trip" raises
    // no question.
    if (ExtensionChanges(oldName, name) && old.exists() && !old.isDir()) {
        const int answer = MessageBoxDB(&FForm, FForm.L(ExtensionWarning), FForm.L(QStringLiteral("Warning")),
                                        TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL);
        backToList();
        // Cancel keeps the old caption without a further error box, since the user chose it.
        if (answer != ID_OK)
            return false;
    }
    // A folder is marked as such here, as RenameFile looks for records beneath it rather than for
    // a record of its own.
    FRenameSucceeded = RenameFile(fileName, newName, info->ID, info->FileType == EXPLORER_ITEM_FOLDER);
    if (!FRenameSucceeded) {
        const QString reason = old.exists() ? FForm.L(QStringLiteral("The file system refused the new name."))
                                            : FForm.L(QStringLiteral("The item is no longer there."));
        return refuse(reason);
    }
    // Hands back the name as it was used, which may be shorter than what was typed.
    newCaption = name;
    return true;
}

// The item is passed by its file name and not by its row, because the list may have changed by the
// time the delayed part runs.
void TExplorerListCommands::OfferNameAgain(const QString& fileName, const QString& name) {
    TDBListView* list = FForm.Frame().ElvMain;
    // The refused edit box closes once this edit ends; the new one opens after it.
    QTimer::singleShot(0, list, [this, list, fileName, name] {
        // An editor is a line edit inside the viewport that is not hidden; the view may still hold
        // closed ones waiting to be deleted, and those do not count.
        const auto openEditor = [list]() -> QLineEdit* {
            for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>())
                if (editor->isVisibleTo(list->viewport()))
                    return editor;
            return nullptr;
        };
        TExplorerItemModel& model = FForm.ItemList().Model();
        const int row = model.RowOf(model.FindByName(fileName));
        // The item went meanwhile, or the user is at another edit already.
        if (row < 0 || openEditor())
            return;
        // Selecting the item again makes it the current one, in case the selection moved while the
        // message was open.
        const QModelIndex index = model.index(row);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list->setFocus(Qt::OtherFocusReason);
        model.EditingEnabled = true;
        list->edit(index);
        if (QLineEdit* editor = openEditor()) {
            // The editor opens with the item's present caption, so the refused name is put in
            // afterwards, fully selected for quick replacement.
            editor->setText(name);
            editor->selectAll();
        }
    });
}

// Takes one of two ways. Without a collection, or for a folder that no record lies in, the disk
// entry alone is renamed, and only when the new name is free. Otherwise file and records are
// renamed together, and the event forwarder tells the listeners. An exception on the way is logged
// and reported as false.
bool TExplorerListCommands::RenameFile(const QString& oldName, const QString& newName, qint32 id,
                                       bool folder) {
    const std::shared_ptr<IDBContext> context = FForm.Context();
    try {
        if (!context)
            return !QFileInfo::exists(newName) && QDir().rename(oldName, newName);
        if (folder) {
            TCollectionQuery query = context->NewQuery(cmShareDenyNone);
            SetSQL(*query, FolderCountSQL);
            query->SetParamByName(QStringLiteral("FolderA"), FolderRecordsPattern(oldName));
            OpenDataSet(*query);
            // An empty result counts as 0 records and so leads to the plain rename.
            const qint64 count = query->Eof() ? 0 : query->Fields(0).AsInteger();
            if (count == 0)
                return !QFileInfo::exists(newName) && QDir().rename(oldName, newName);
        }
        // A folder goes in with id 0 in place of the item's own id.
        return RenameFileAndRecord(context, oldName, newName, false, folder ? 0 : id,
                                   FForm.CollectionEventForwarder, &FForm);
    } catch (const std::exception& error) {
        EventLogException(error);
        return false;
    }
}

void TExplorerListCommands::MakeNewFolder1Click() {
    const QString path = NewFolderPath(FForm.CurrentPath().Path, FForm.L(QStringLiteral("New directory")));
    // Announced before the folder is made, so the path is already known when the new entry shows
    // up.
    FForm.Changes().SetNewFolderPath(path);
    // Makes a single level only: the parent folder must exist, and a failure is reported with the
    // full path.
    if (!QDir().mkdir(path))
        MessageBoxDB(
            &FForm,
            FForm.L(QStringLiteral("Unable to create directory %s!")).replace(QStringLiteral("%s"), path),
            FForm.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// Folders, drives and shares are queued as directories and images one by one with the user's
// priority. Other kinds in the selection are passed over.
void TExplorerListCommands::AddFile1Click() {
    TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (!info)
            continue;
        if (info->FileType == EXPLORER_ITEM_FOLDER || info->FileType == EXPLORER_ITEM_DRIVE ||
            info->FileType == EXPLORER_ITEM_SHARE)
            GetUpdaterStorage().AddDirectory(info->FileName);
        else if (info->FileType == EXPLORER_ITEM_IMAGE)
            GetUpdaterStorage().AddFileByName(info->FileName, UpdaterPriorityUser);
    }
}

void TExplorerListCommands::Addfolder1Click() {
    GetUpdaterStorage().AddDirectory(FForm.CurrentPath().Path);
}

void TExplorerListCommands::SelectAll1Click() {
    FForm.Frame().ElvMain->selectAll();
}

// Hashes are gathered in row order over the whole list, because DuplicateRemovalWanted uses the
// selected row numbers as indexes into them.
bool TExplorerListCommands::DuplicatesWanted() const {
    TExplorerItemModel& model = FForm.ItemList().Model();
    QStringList hashes;
    for (int row = 0; row < model.Count(); ++row)
        hashes << model.InfoAt(row)->ImageHash;
    return DuplicateRemovalWanted(hashes, SelectedRows());
}

// With selectedOnly the search for copies is limited to the selection; otherwise the whole list is
// examined. Passing on FileOperationUI makes the deletion use the same window as the other file
// operations here.
void TExplorerListCommands::RemoveDuplicates(bool selectedOnly) {
    std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(-1, selectedOnly);
    TDuplicateRemoval removal(FForm, FForm.Context());
    removal.FileOperationUI = FileOperationUI;
    // The copies that stay are no duplicates any more: the list is made again, as F5 makes it.
    if (removal.Execute(*items))
        FForm.SetNewPathW(FForm.CurrentPath(), true);
}

void TExplorerListCommands::TbbDuplicatesClick() {
    // Without a selection the whole list is cleared of duplicates.
    RemoveDuplicates(!SelectedRows().isEmpty());
}

// Two places are settled first and return early: the duplicates list when whole groups are chosen,
// and the shelf. Elsewhere the selection is split into files, records without a file operation,
// and items of path providers, handled in that order.
void TExplorerListCommands::DeleteSelected(bool toTrash) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    const QList<int> rows = SelectedRows();
    const int placeType = FForm.CurrentPath().PType;
    if (placeType == EXPLORER_ITEM_COLLECTION_DUPLICATES && DuplicatesWanted()) {
        // Only a true part of the list limits the removal: 4 of 10 rows work on the selection,
        // while 0 or 10 work on the whole list.
        RemoveDuplicates(!rows.isEmpty() && rows.size() != model.Count());
        return;
    }
    if (rows.isEmpty())
        return;
    // Names are gathered and handed over before anything is deleted, while the row numbers still
    // fit the model.
    QStringList chosen;
    for (int row : rows)
        chosen << model.InfoAt(row)->FileName;
    FForm.ItemList().ExpectRemoval(chosen);
    if (placeType == EXPLORER_ITEM_SHELF) {
        QStringList files;
        // Going from the last row back keeps the remaining numbers valid: with rows 2 and 5,
        // removing 5 first leaves 2 in place. This relies on ascending rows. prepend restores
        // their order in files.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            files.prepend(model.InfoAt(*row)->FileName);
            FForm.ItemList().DeleteListItem(*row);
        }
        PhotoShelf().DeleteItems(&FForm, files);
        // Leaves before the file part below, so toTrash has no effect on the shelf.
        return;
    }

    QStringList files;
    QList<qint32> records;
    Zarvik::TPathItemCollection pathItems;
    Zarvik::TPathProvider* pathProvider = nullptr;
    for (int row : rows) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        const int kind = info->FileType;
        if (kind == EXPLORER_ITEM_FOLDER || IsFileKind(kind)) {
            // With Exists at -1 an item that has a record id becomes a matter for the collection
            // and no file operation is tried. Without an id, as with ID 0, it stays among the
            // files.
            if (info->Exists == -1 && info->ID > 0)
                records << info->ID;
            else
                files << info->FileName;
        } else if (kind == EXPLORER_ITEM_PERSON || kind == EXPLORER_ITEM_GROUP ||
                   (kind >= EXPLORER_ITEM_DEVICE_DIRECTORY && kind <= EXPLORER_ITEM_DEVICE_FILE)) {
            // The device kinds are tested as a range, so this depends on their constants staying
            // next to each other. An item whose provider cannot delete is skipped without a
            // message.
            std::unique_ptr<Zarvik::TPathItem> item =
                Zarvik::PathProviderManager().CreatePathItem(info->FileName);
            Zarvik::TPathProvider* provider =
                item ? Zarvik::PathProviderManager().FindForItem(item.get()) : nullptr;
            if (provider && provider->SupportsFeature(Zarvik::PATH_FEATURE_DELETE)) {
                if (!pathProvider)
                    pathProvider = provider;
                // The collection takes the item over; item must not be used after this.
                pathItems.Add(std::move(item));
            }
        }
    }
    // The file operation window's confirmation stands for the desktop's own.
    if (!files.isEmpty())
        DeleteFilesShell(FileOperationUI(), files, toTrash);
    // The question comes up once for all chosen records. Cancel leaves them as they are but does
    // not stop the provider items below.
    if (!records.isEmpty() &&
        MessageBoxDB(&FForm, FForm.L(DeleteRecordsQuestion), FForm.L(QStringLiteral("Question")),
                     TD_ICON_QUESTION, TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK &&
        FForm.Context()) {
        // Missed items lists the records marked deleted too: there, deleting the information is
        // taking the record out of the collection, or it would stay listed.
        if (placeType == EXPLORER_ITEM_COLLECTION_DELETED)
            FForm.Context()->MediaRepository()->DeleteRecords(records);
        else
            FForm.Context()->MediaRepository()->MarkDeletedList(records);
    }
    if (pathProvider) {
        // The files and records are already dealt with here, so an exception is logged and ends
        // only the provider's part.
        try {
            pathProvider->ExecuteFeature(&FForm, pathItems, Zarvik::PATH_FEATURE_DELETE, nullptr);
        } catch (const std::exception& error) {
            EventLogException(error);
        }
    }
}

// One image or video in the selection is enough, judged by its file name; the first match ends the
// search.
bool TExplorerListCommands::ShareAvailable() const {
    TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (info && (IsGraphicFile(info->FileName) || TFileAssociations::IsVideoExtension(info->FileName)))
            return true;
    }
    return false;
}

void TExplorerListCommands::WlShareClick() {
    TExplorerItemModel& model = FForm.ItemList().Model();
    TMediaItemCollection items;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        // Copies go into the collection, so the share window works on its own data and not on the
        // list's entries.
        if (info && IsShareableItem(info->FileType, info->FileName))
            items.Add(info->Copy());
    }
    // The registration is asked again because the keyboard command reaches this method even when
    // no button was given a handler.
    if (items.Count() == 0 || !FormInterfaces().IsRegistered<IShareForm>())
        return;
    ShareForm()->Execute(&FForm, items);
}

void TExplorerListCommands::TbImportClick() {
    // The source window looks for sources and stays until one is chosen.
    if (FormInterfaces().IsRegistered<ISelectSourceForm>())
        SelectSourceForm()->Execute();
}

void TExplorerListCommands::MiAboutClick() {
    if (FormInterfaces().IsRegistered<IAboutForm>())
        AboutForm()->Execute();
}
