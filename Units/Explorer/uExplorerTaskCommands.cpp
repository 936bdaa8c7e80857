/*
 * Connects the explorer's menu entries, tool buttons and keys to the actions behind them, and
 * hands the rows concerned to other windows, worker threads or the photo shelf. An action takes
 * its rows either from the list's selection or from the menu row, a single row number kept in the
 * list menus. Setting that row to -1 makes the encryption commands fall back to the selection.
 * Optional windows are looked up in the registry, and InstallHandlers ties many commands to their
 * presence, so it has to run after they are registered.
 */
#include "uExplorerTaskCommands.h"

#include "ExplorerUnit.h"
#include "Zarvik.PathProviders.h"
#include "uCDIndexFile.h"
#include "uCommandSeams.h"
#include "uCryptFileFormat.h"
#include "uCryptImageForm.h"
#include "uCryptingImagesThread.h"
#include "uDBListView.h"
#include "uDiscMapping.h"
#include "uEncryptionOptions.h"
#include "uExplorerChanges.h"
#include "uExplorerKeys.h"
#include "uExplorerListMenus.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerToolBars.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPhotoShelf.h"
#include "uPrintWindows.h"
#include "uPropertyWindows.h"
#include "uRefreshDBRecordsThread.h"
#include "uSessionPasswords.h"
#include "uShellIntegration.h"
#include "uStringUtils.h"
#include "uWindowInterfaces.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>

namespace {

bool IsFileSystemKind(int kind) {
    switch (kind) {
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_IMAGE:
    case EXPLORER_ITEM_FILE:
    case EXPLORER_ITEM_SHARE:
    case 9:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
    case EXPLORER_ITEM_DEVICE_IMAGE:
    case EXPLORER_ITEM_DEVICE_VIDEO:
    case EXPLORER_ITEM_DEVICE_FILE:
        return true;
    default:
        return false;
    }
}

// "My computer" of this desktop: the user's home folder.
QString MyComputerPath() {
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

} // namespace

// The form is the QObject parent and so deletes this object, which makes it sound to keep a
// reference to it. The registry is only borrowed and must live at least as long.
TExplorerTaskCommands::TExplorerTaskCommands(TExplorerForm& form, TFormInterfaces& registry)
    : QObject(&form), Registry(&registry), FForm(form) {
    FForm.CollectionEventForwarder = [this](QObject* sender, qint32 id, const TChangedFields& fields,
                                            const TEventValues& values) {
        ForwardCollectionEvent(sender, id, fields, values);
    };
}

// Call it once. The window checks are made at this moment, so a window registered later gets no
// handler, and a second call would connect the signals again and run each key command twice.
void TExplorerTaskCommands::InstallHandlers() {
    connect(&FForm.Changes(), &TExplorerChanges::RefreshViewRequested, this,
            &TExplorerTaskCommands::RefreshLinkClick);
    TExplorerToolBars& bars = FForm.ToolBars();
    auto hang = [&bars](const char* name, std::function<void()> handler) {
        bars.SetHandler(QString::fromLatin1(name), std::move(handler));
    };
    hang("Properties1", [this] { Properties1Click(); });
    hang("TbbProperties", [this] { TbbPropertiesClick(); });
    // The entry itself does nothing; the three styles below do the work. Rotate1 and StenoGraphia1
    // are handled the same way.
    hang("SetasDesktopWallpaper1", [] {});
    hang("Stretch1", [this] { SetAsWallpaperClick(WallpaperStyleStretch); });
    hang("Center1", [this] { SetAsWallpaperClick(WallpaperStyleCenter); });
    hang("Tile1", [this] { SetAsWallpaperClick(WallpaperStyleTile); });
    hang("MiShelf", [this] { MiShelfClick(); });
    hang("TbbClear", [this] { TbbClearClick(); });
    hang("RefreshID1", [this] { RefreshIDClick(); });
    hang("EnterPassword1", [this] { EnterPassword1Click(); });
    hang("CryptFile1", [this] { CryptFile1Click(); });
    hang("ResetPassword1", [this] { ResetPassword1Click(); });
    if (Registry->IsRegistered<IEncryptForm>())
        hang("TbbEncrypt", [this] { TbbEncryptClick(); });
    if (Registry->IsRegistered<IViewerForm>()) {
        hang("TbbPlay", [this] { TbbPlayClick(); });
        hang("TbPreviewOpen", [this] { TbbPlayClick(); });
    }
    if (Registry->IsRegistered<IImageEditor>()) {
        // The flag picks the row: the menu entry opens the list's current row, the tool button the
        // first selected one.
        hang("ImageEditor2", [this] { ImageEditorClick(true); });
        hang("TbbEditor", [this] { ImageEditorClick(false); });
        hang("TbbCrop", [this] { CropClick(); });
    }
    if (Registry->IsRegistered<IBatchProcessingForm>()) {
        hang("ExportImages1", [this] { ExportImagesClick(); });
        hang("Convert1", [this] { ConvertClick(); });
        hang("TbbConvert", [this] { ConvertClick(); });
        hang("Resize1", [this] { ResizeClick(); });
        hang("TbbResize", [this] { ResizeClick(); });
        hang("Rotate1", [] {});
        hang("AsEXIF1", [this] { RotateClick(RotateByExif); });
        hang("RotateCCW1", [this] { RotateClick(RotateLeft); });
        hang("RotateCW1", [this] { RotateClick(RotateRight); });
        hang("Rotateon1801", [this] { RotateClick(RotateHalf); });
    }
    if (Registry->IsRegistered<ISteganographyForm>()) {
        hang("StenoGraphia1", [] {});
        hang("AddHiddenInfo1", [this] { AddHiddenInfoClick(); });
        hang("ExtractHiddenInfo1", [this] { ExtractHiddenInfoClick(); });
    }
    if (Registry->IsRegistered<IImportForm>())
        hang("MiImportImages", [this] { MiImportImagesClick(); });
    if (Registry->IsRegistered<ICDExportForm>())
        hang("MiCDExport", [this] { MiCDExportClick(); });
    if (Registry->IsRegistered<ICDMapperForm>())
        hang("MiCDMapping", [this] { MiCDMappingClick(); });
    if (Registry->IsRegistered<IOptionsForm>())
        hang("TbOptions", [this] { TbOptionsClick(); });
    if (Registry->IsRegistered<IGroupCreateForm>())
        hang("TbbCreateObject", [this] { TbbCreateObjectClick(); });
    if (PrintWindows()) {
        hang("Print1", [this] { PrintClick(); });
        hang("TbbPrint", [this] { PrintClick(); });
    }
    // Connected whatever windows exist, so RunKeyCommand and the methods it calls do their own
    // checks.
    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this,
            [this](TExplorerCommand command, int) { RunKeyCommand(command); });
    hang("MapCD1", [this] { MapCD1Click(); });
    if (Registry->IsRegistered<IShareLinkForm>())
        hang("MiShareImageAndGetUrl", [this] { ShareLinkClick(); });
    if (SaveQueryInstalled()) {
        hang("MakeZavivuZedidi1", [this] { MakePortableFolderClick(); });
        hang("MakeZavivuZedidi2", [this] { MakePortableItemsClick(); });
    }
}

void TExplorerTaskCommands::RunKeyCommand(TExplorerCommand command) {
    switch (command) {
    // The keys run what the bottom bar offers for the selection, and nothing it does not.
    case TExplorerCommand::Print:
        if (PrintWindows() && FForm.ToolBars().IsOffered(QStringLiteral("TbbPrint")))
            PrintClick();
        break;
    case TExplorerCommand::Shelve:
        // Needs no look at the tool bar: MiShelfClick picks out the kinds it can shelve and does
        // nothing when none is selected.
        MiShelfClick();
        break;
    case TExplorerCommand::Resize:
        if (FForm.ToolBars().IsOffered(QStringLiteral("TbbResize")))
            ResizeClick();
        break;
    // The keys act on the selection, not on the item a menu was last opened for.
    case TExplorerCommand::Encrypt:
        // With -1 InfoOfRow returns null, and CryptTarget then takes the first selected row.
        SetMenuItemRow(-1);
        CryptFile1Click();
        break;
    case TExplorerCommand::Decrypt:
        SetMenuItemRow(-1);
        ResetPassword1Click();
        break;
    default:
        break;
    }
}

// The item menu's row is the list menus' one: a right click, the selection summary and the task buttons
// all set it there.
int TExplorerTaskCommands::MenuItemRow() const {
    return FForm.ListMenus().Tag();
}

void TExplorerTaskCommands::SetMenuItemRow(int row) {
    FForm.ListMenus().SetTag(row);
}

std::vector<int> TExplorerTaskCommands::SelectedRows() const {
    const QList<int> rows = FForm.ItemList().SelectedRows();
    return std::vector<int>(rows.begin(), rows.end());
}

int TExplorerTaskCommands::FirstSelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    // -1 stands for "nothing selected" and can be passed straight to InfoOfRow.
    return rows.empty() ? -1 : rows.front();
}

const TExplorerFileInfo* TExplorerTaskCommands::InfoOfRow(int row) const {
    TExplorerItemModel& model = FForm.ItemList().Model();
    // Any row number may be passed, -1 included; one outside the model gives null. The pointer
    // belongs to the model, so the caller must not delete it.
    return row >= 0 && row < model.Count() ? model.Item(row).Info : nullptr;
}

std::unique_ptr<TExplorerFileInfos> TExplorerTaskCommands::ImageSet() const {
    // Builds a new set on each call, starting from the list's current row, and the caller owns it.
    // Its items carry a Selected flag, which Properties1Click relies on.
    return FForm.ItemList().GetItemsForViewer(FForm.Frame().ElvMain->currentIndex().row(), false);
}

void TExplorerTaskCommands::ShowNoImages() {
    MessageBoxDB(&FForm, FForm.L(NoImagesText), FForm.L(InformationCaption), TD_ICON_INFORMATION,
                 TD_BUTTON_OK);
}

// Properties.

void TExplorerTaskCommands::PropertiesOfRecordOrFile(const TExplorerFileInfo& info) {
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    if (!windows)
        return;
    qint32 id = info.ID;
    // An item that is not loaded yet may have a record although its ID is still 0, so the
    // collection is asked by file name. A loaded item with no ID is taken to have no record and is
    // shown as a plain file.
    if (!info.Loaded && id <= 0)
        if (const auto context = FForm.Context())
            id = context->MediaRepository()->FindIDByFileName(info.FileName);
    if (id > 0)
        windows->ShowForID(&FForm, id);
    else
        windows->ShowForFile(&FForm, info.FileName);
}

// Tries in turn the provider of the item's place, the system's file properties for anything but an
// image, the record or file window for one image, and the window for several images. The menu item
// alone picks the branch for the whole selection, so TbbPropertiesClick sets the menu row before
// it calls this.
void TExplorerTaskCommands::Properties1Click() {
    const TExplorerFileInfo* menuItem = InfoOfRow(MenuItemRow());
    if (!menuItem)
        return;
    const std::vector<int> selected = SelectedRows();
    // A provider of the item's place shows its own properties.
    Zarvik::TPathProviderManager& providers = Zarvik::PathProviderManager();
    if (std::unique_ptr<Zarvik::TPathItem> item = providers.CreatePathItem(menuItem->FileName)) {
        Zarvik::TPathProvider* provider = item->GetProvider();
        if (provider && provider->SupportsFeature(Zarvik::PATH_FEATURE_PROPERTIES)) {
            Zarvik::TPathItemCollection items;
            for (int row : selected)
                if (!FForm.Frame().ElvMain->isRowHidden(row))
                    if (auto pathItem = providers.CreatePathItem(InfoOfRow(row)->FileName))
                        items.Add(std::move(pathItem));
            provider->ExecuteFeature(&FForm, items, Zarvik::PATH_FEATURE_PROPERTIES, nullptr);
            return;
        }
    }
    if (menuItem->FileType != EXPLORER_ITEM_IMAGE) {
        for (int row : selected)
            ShowFileProperties(InfoOfRow(row)->FileName);
        return;
    }
    // Also true with nothing selected; the menu item is then the one shown.
    if (selected.size() < 2) {
        PropertiesOfRecordOrFile(*menuItem);
        return;
    }
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    if (!windows)
        return;
    const std::unique_ptr<TExplorerFileInfos> set = ImageSet();
    TExplorerFileInfos chosen;
    // The set also holds pictures that are not selected. The chosen ones are copied because the
    // set keeps ownership of its own items.
    for (int i = 0; i < set->Count(); ++i)
        if ((*set)[i].Selected)
            chosen.Add((*set)[i].CopyInfo());
    windows->ShowForItems(&FForm, chosen, FForm.ItemList().GetSelectedThumbnail());
}

void TExplorerTaskCommands::TbbPropertiesClick() {
    const std::vector<int> selected = SelectedRows();
    Zarvik::TPathProviderManager& providers = Zarvik::PathProviderManager();
    // For several items the first selected row stands in for the menu item, and its kind decides
    // whether a window opens.
    if (selected.size() >= 2) {
        const int first = selected.front();
        SetMenuItemRow(first);
        const int kind = InfoOfRow(first)->FileType;
        if (kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_FOLDER || kind == EXPLORER_ITEM_FILE)
            Properties1Click();
        return;
    }
    // With nothing selected the button describes the open place. Its provider is asked first, and
    // the system's file properties are used only when the provider does not take the request.
    if (selected.empty()) {
        if (providers.ExecuteFeature(&FForm, FForm.CurrentPath().Path, Zarvik::PATH_FEATURE_PROPERTIES))
            return;
        // The callback is optional; -1 matches no kind tested here, so the current path is used.
        const int kind = SelectionKind ? SelectionKind() : -1;
        ShowFileProperties(kind == EXPLORER_ITEM_MYCOMPUTER ? MyComputerPath() : FForm.CurrentPath().Path);
        return;
    }
    const TExplorerFileInfo& info = *InfoOfRow(selected.front());
    if (providers.ExecuteFeature(&FForm, info.FileName, Zarvik::PATH_FEATURE_PROPERTIES))
        return;
    if (info.FileType == EXPLORER_ITEM_MYCOMPUTER)
        ShowFileProperties(MyComputerPath());
    else if (info.FileType == EXPLORER_ITEM_IMAGE)
        PropertiesOfRecordOrFile(info);
    else
        ShowFileProperties(info.FileName);
}

// Show.

void TExplorerTaskCommands::ShowViewer() {
    const std::shared_ptr<IViewerForm> viewer = Registry->GetSingleForm<IViewerForm>(true);
    if (!viewer)
        return;
    viewer->Show();
    // Show alone need not bring back a minimized window, so it is restored as well.
    viewer->RestoreFromMinimized();
}

void TExplorerTaskCommands::TbbPlayClick() {
    if (!Registry->IsRegistered<IViewerForm>())
        return;
    const int first = FirstSelectedRow();
    // With a selection the work goes to the SlideShow1 menu entry, which is why the menu row is
    // set first. The entry is triggered only if a handler has been installed for it.
    if (first >= 0) {
        SetMenuItemRow(first);
        if (FForm.ToolBars().HasHandler(QStringLiteral("SlideShow1")))
            FForm.ToolBars().Entry(QStringLiteral("SlideShow1"))->trigger();
        return;
    }
    const int kind = SelectionKind ? SelectionKind() : -1;
    const std::shared_ptr<IViewerForm> viewer = Registry->GetSingleForm<IViewerForm>(true);
    if (!viewer)
        return;
    // These places are lists of pictures rather than directories, so the viewer gets the listed
    // pictures themselves. Other places are passed on by path, and the viewer looks for pictures
    // there.
    if (kind == EXPLORER_ITEM_SEARCH || kind == EXPLORER_ITEM_PERSON || kind == EXPLORER_ITEM_GROUP ||
        kind == EXPLORER_ITEM_SHELF) {
        const std::unique_ptr<TExplorerFileInfos> set = ImageSet();
        if (set->Count() == 0) {
            ShowNoImages();
            return;
        }
        viewer->ShowImages(&FForm, *set);
        ShowViewer();
        return;
    }
    // An unset ShowPrivate callback counts as "do not show private pictures".
    if (viewer->ShowImageInDirectory(FForm.CurrentPath().Path, ShowPrivate && ShowPrivate()))
        ShowViewer();
    else
        ShowNoImages();
}

// Editor and batch processing.

std::shared_ptr<IImageEditor> TExplorerTaskCommands::OpenInEditor(int row) {
    const TExplorerFileInfo* info = InfoOfRow(row);
    if (!info || !Registry->IsRegistered<IImageEditor>())
        return nullptr;
    const std::shared_ptr<IImageEditor> editor = ImageEditorForm(*Registry);
    if (!editor)
        return nullptr;
    editor->Show();
    // The editor is returned only when the file was opened, so CropClick never starts a crop on a
    // picture that failed to load. The window has been shown by then and stays open either way.
    return editor->OpenFileName(info->FileName, false) ? editor : nullptr;
}

void TExplorerTaskCommands::ImageEditorClick(bool focused) {
    OpenInEditor(focused ? FForm.Frame().ElvMain->currentIndex().row() : FirstSelectedRow());
}

void TExplorerTaskCommands::CropClick() {
    if (const std::shared_ptr<IImageEditor> editor = OpenInEditor(FirstSelectedRow()))
        editor->StartCrop();
}

void TExplorerTaskCommands::ExportImagesClick() {
    // The set is a temporary that is destroyed when the call returns, so the batch window must
    // copy whatever it needs later. The same holds for the convert, resize and rotate commands
    // below.
    if (Registry->IsRegistered<IBatchProcessingForm>())
        BatchProcessingForm(*Registry)->ExportImages(&FForm, *ImageSet());
}

void TExplorerTaskCommands::ConvertClick() {
    if (Registry->IsRegistered<IBatchProcessingForm>())
        BatchProcessingForm(*Registry)->ConvertImages(&FForm, *ImageSet());
}

void TExplorerTaskCommands::ResizeClick() {
    if (Registry->IsRegistered<IBatchProcessingForm>())
        BatchProcessingForm(*Registry)->ResizeImages(&FForm, *ImageSet());
}

void TExplorerTaskCommands::RotateClick(int code) {
    if (Registry->IsRegistered<IBatchProcessingForm>())
        BatchProcessingForm(*Registry)->RotateImages(&FForm, *ImageSet(), true, code);
}

void TExplorerTaskCommands::RefreshIDClick() {
    const auto context = FForm.Context();
    // The refresh thread works on the collection, so without an open context there is nothing to
    // start.
    if (!context)
        return;
    TRefreshDBRecordsThread::Create(context, *ImageSet(), &FForm);
}

void TExplorerTaskCommands::SetAsWallpaperClick(int style) {
    // Uses the item the menu was opened for, which need not be the first selected one.
    if (const TExplorerFileInfo* info = InfoOfRow(MenuItemRow()))
        SetDesktopWallpaper(info->FileName, style);
}

void TExplorerTaskCommands::PrintClick() {
    const std::shared_ptr<IPrintWindows> print = PrintWindows();
    if (!print)
        return;
    QStringList files;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = InfoOfRow(row);
        // Other kinds are passed over, so a selection of two pictures and a folder prints the two
        // pictures.
        if (info->FileType == EXPLORER_ITEM_IMAGE || info->FileType == EXPLORER_ITEM_DEVICE_IMAGE)
            files.append(info->FileName);
    }
    if (!files.isEmpty())
        print->GetPrintForm(files);
}

// The share link.

void TExplorerTaskCommands::ShareLinkClick() {
    if (!Registry->IsRegistered<IShareLinkForm>())
        return;
    TMediaItemCollection items;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = InfoOfRow(row);
        // Copies are added, so the collection does not share items with the list's model.
        if (info && (info->FileType == EXPLORER_ITEM_IMAGE || info->FileType == EXPLORER_ITEM_DEVICE_IMAGE))
            items.Add(info->Copy());
    }
    if (items.Count() > 0)
        ShareLinkForm(*Registry)->Execute(items);
}

// Exported discs.

void TExplorerTaskCommands::MapCD1Click() {
    const TExplorerFileInfo* info = InfoOfRow(MenuItemRow());
    if (!info)
        return;
    const TCDIndexInfo index = ReadCDMapFile(info->FileName);
    // The chosen file could not be read as a disc index; the message names both the expected index
    // file and the chosen one.
    if (!index.Loaded) {
        MessageBoxDB(&FForm, FormatStrings(FForm.L(MapCDErrorText), {CDIndexFileName, info->FileName}),
                     FForm.L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    // The disc's label is mapped to the folder that holds the index file: an index in /mnt/photos
    // maps the label to /mnt/photos/.
    CDMapper().AddCDMapping(index.CDLabel, WithTrailingSlash(QFileInfo(info->FileName).absolutePath()));
}

// Passwords and encryption.

void TExplorerTaskCommands::EnterPassword1Click() {
    const TExplorerFileInfo* info = InfoOfRow(MenuItemRow());
    if (!info || !Registry->IsRegistered<IRequestPasswordForm>())
        return;
    const QString password =
        RequestPasswordForm(*Registry)->ForImage(DiscMapping::ProcessPath(info->FileName, true));
    if (password.isEmpty())
        return;
    // An item with a record is announced by its ID, so every listener can reload the picture.
    // Without a record there is no ID to announce, and only this row is updated.
    if (info->ID > 0) {
        TEventValues values;
        CollectionEvents().DoIDEvent(&FForm, info->ID, TChangedFields{cfImage}, values);
    } else
        FForm.ItemList().UpdateItem(MenuItemRow(), false);
}

// Collects each visible row that can be encrypted, selected or not, and marks the selected ones.
// StartCrypt reads that mark to tell which items to process.
std::unique_ptr<TExplorerFileInfos> TExplorerTaskCommands::CryptSet() const {
    auto set = std::make_unique<TExplorerFileInfos>();
    TExplorerItemModel& model = FForm.ItemList().Model();
    TDBListView& list = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = list.selectionModel();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerFileInfo& info = *model.Item(row).Info;
        // A row hidden by the list is skipped even when it is selected, so a filtered-out file is
        // not changed unseen.
        if (list.isRowHidden(row))
            continue;
        // Images always qualify; other files need an extension listed in the encryption options.
        if (info.FileType != EXPLORER_ITEM_IMAGE && !EncryptionOptions().IsMediaExt(info.FileName))
            continue;
        auto copy = info.CopyInfo();
        // The mark comes from the view's selection at this moment and replaces whatever the copied
        // item held.
        copy->Selected = selection->isRowSelected(row, QModelIndex());
        set->Add(std::move(copy));
    }
    return set;
}

QString TExplorerTaskCommands::CryptTarget() const {
    const TExplorerFileInfo* info = InfoOfRow(MenuItemRow());
    // Without a menu item the first selected row is used. An empty result means there is no
    // target, and both callers stop on it.
    if (!info)
        info = InfoOfRow(FirstSelectedRow());
    return info ? DiscMapping::ProcessPath(info->FileName, true) : QString();
}

void TExplorerTaskCommands::StartCrypt(const TExplorerFileInfos& items, int action, const QString& password,
                                       int options) {
    // Files, IDs and Selected run in parallel, one entry for each item, so an unselected item
    // still takes its place. With A selected (ID 5) and B not, the lists are {A, empty}, {5, 0}
    // and {true, false}.
    TCryptImageThreadOptions job;
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        job.Files.append(item.Selected ? DiscMapping::ProcessPath(item.FileName, false) : QString());
        job.IDs.push_back(item.Selected ? item.ID : 0);
        job.Selected.push_back(item.Selected);
    }
    job.Password = password;
    job.Options = options;
    job.Action = action;
    TCryptingImagesThread::Start(&FForm, job, FForm.Context(), *Registry);
}

void TExplorerTaskCommands::CryptFile1Click() {
    // Gathered before the password prompt, so a selection changed while the prompt is open does
    // not alter the job. The target serves only for the checks and for the name in the prompt; the
    // files processed are the selected ones in this set.
    const std::unique_ptr<TExplorerFileInfos> items = CryptSet();
    const QString target = CryptTarget();
    if (target.isEmpty() || IsEncryptedFile(target))
        return;
    // The checks come before the prompt, so no password is asked for a file that cannot be
    // encrypted.
    if (!IsGraphicFile(target) && !EncryptionOptions().IsMediaExt(target))
        return;
    if (!Registry->IsRegistered<IEncryptForm>())
        return;
    const TEncryptImageOptions answer = EncryptForm(*Registry)->QueryPassword(QFileInfo(target).fileName());
    // No password means no job, which also covers a prompt that was closed without an answer.
    if (answer.Password.isEmpty())
        return;
    StartCrypt(*items, ActionEncryptImages, answer.Password, 0);
}

void TExplorerTaskCommands::TbbEncryptClick() {
    SetMenuItemRow(-1);
    const QToolButton* button = FForm.ToolBars().Button(QStringLiteral("TbbEncrypt"));
    // The button's tag tells which of its two roles it has now. Both methods test the file again,
    // so a tag that no longer fits the target starts nothing.
    if (button && button->property(TExplorerToolBars::TagProperty).toInt() == EncryptButtonEncrypts)
        CryptFile1Click();
    else
        ResetPassword1Click();
}

void TExplorerTaskCommands::ResetPassword1Click() {
    const std::unique_ptr<TExplorerFileInfos> items = CryptSet();
    const QString target = CryptTarget();
    if (target.isEmpty() || !IsEncryptedFile(target))
        return;
    // Passwords already known in this session are tried first; the user is asked only when none
    // fits the target.
    QString password = SessionPasswords().FindForFile(target);
    if (password.isEmpty() && Registry->IsRegistered<IRequestPasswordForm>())
        password = RequestPasswordForm(*Registry)->ForImage(target);
    if (password.isEmpty())
        return;
    StartCrypt(*items, ActionDecryptImages, password, 0);
}

// Data hiding.

void TExplorerTaskCommands::AddHiddenInfoClick() {
    const std::vector<int> selected = SelectedRows();
    // Hiding data works on exactly one file, so an empty or multiple selection is ignored.
    if (selected.size() != 1 || !Registry->IsRegistered<ISteganographyForm>())
        return;
    SteganographyForm(*Registry)->HideData(InfoOfRow(selected.front())->FileName);
}

void TExplorerTaskCommands::ExtractHiddenInfoClick() {
    const std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || !Registry->IsRegistered<ISteganographyForm>())
        return;
    SteganographyForm(*Registry)->ExtractData(InfoOfRow(selected.front())->FileName);
}

// The photo shelf.

void TExplorerTaskCommands::MiShelfClick() {
    QStringList files;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo& info = *InfoOfRow(row);
        // Only files can go on the shelf; folders, drives, persons and the like are skipped.
        switch (info.FileType) {
        case EXPLORER_ITEM_IMAGE:
        case EXPLORER_ITEM_FILE:
        case EXPLORER_ITEM_DEVICE_IMAGE:
        case EXPLORER_ITEM_DEVICE_VIDEO:
        case EXPLORER_ITEM_DEVICE_FILE:
            files.append(info.FileName);
            break;
        default:
            break;
        }
    }
    if (files.isEmpty())
        return;
    // The first file decides for all of them. If it is not on the shelf the whole selection is
    // added; if it is, the whole selection is removed, including files that were not shelved.
    if (PhotoShelf().PathInShelf(files.front()) < 0)
        PhotoShelf().AddItems(&FForm, files);
    else
        PhotoShelf().DeleteItems(&FForm, files);
}

void TExplorerTaskCommands::TbbClearClick() {
    FForm.ItemList().ClearList();
    PhotoShelf().Clear();
    // Sent after the shelf has been emptied, so a listener that reads the shelf finds it empty.
    // The ID is 0 because the change concerns no single record. The last step leaves the place,
    // which has nothing more to show.
    TEventValues values;
    CollectionEvents().DoIDEvent(&FForm, 0, TChangedFields{cfShelf}, values);
    FForm.Navigation().GoBackClick();
}

// Other windows.

void TExplorerTaskCommands::MiImportImagesClick() {
    if (!Registry->IsRegistered<IImportForm>())
        return;
    // One import window for each selected item, a camera itself included.
    for (int row : SelectedRows()) {
        if (const TExplorerFileInfo* info = InfoOfRow(row))
            ImportForm(*Registry)->FromFolder(info->FileName);
    }
}

void TExplorerTaskCommands::MiCDExportClick() {
    // The form may be null, and then nothing opens; the mapping and options commands work the same
    // way.
    if (const auto form = CDExportForm(*Registry))
        form->Show();
}

void TExplorerTaskCommands::MiCDMappingClick() {
    if (const auto form = CDMapperForm(*Registry))
        form->Show();
}

void TExplorerTaskCommands::TbOptionsClick() {
    if (const auto form = OptionsForm(*Registry))
        form->Show();
}

void TExplorerTaskCommands::TbbCreateObjectClick() {
    if (!Registry->IsRegistered<IGroupCreateForm>())
        return;
    QString name;
    bool created = false;
    // A new window is made for each call, unlike the viewer, which is a single shared one.
    Registry->CreateNewForm<IGroupCreateForm>()->CreateGroupFromImage(GenerateGroupCode(), nullptr, name,
                                                                      created);
}

void TExplorerTaskCommands::RefreshLinkClick() {
    // With a selection only the list's own refresh runs. Otherwise, and always in "My computer",
    // the current place is opened again.
    if (!SelectedRows().empty() && FForm.CurrentPath().PType != EXPLORER_ITEM_MYCOMPUTER)
        FForm.ItemList().Refresh1Click();
    else
        FForm.SetNewPathW(FForm.CurrentPath(), false);
}

bool TExplorerTaskCommands::SelectionIsFileSystem() const {
    const std::vector<int> selected = SelectedRows();
    // An empty list has no rows to judge by, so the kind of the open place decides.
    if (FForm.ItemList().Model().Count() == 0)
        return IsFileSystemKind(FForm.CurrentPath().PType);
    // all_of is true for an empty range, so a list that has items but no selection counts as file
    // system. One selected item of another kind makes the result false.
    return std::all_of(selected.begin(), selected.end(),
                       [this](int row) { return IsFileSystemKind(InfoOfRow(row)->FileType); });
}

void TExplorerTaskCommands::ForwardCollectionEvent(QObject* sender, qint32 id, const TChangedFields& fields,
                                                   const TEventValues& values) {
    // The form reaches this through the callback set in the constructor. The sender is passed on
    // unchanged, so listeners see who raised the event.
    CollectionEvents().DoIDEvent(sender, id, fields, values);
}

void TExplorerTaskCommands::HandleEncryptError(const QString& fileName, const QString& errorText) {
    Q_UNUSED(fileName);
    // The help bar callback is optional; when it is unset the error is not shown. The message
    // contains the error text but not the file name.
    if (ShowHelpBar)
        ShowHelpBar(FormatEx(FForm.L(EncryptErrorText), {errorText}), EncryptErrorHelpKey);
}
