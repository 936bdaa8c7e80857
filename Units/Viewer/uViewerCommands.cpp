/*
 * Runs the viewer's commands on the picture it currently shows. Run maps a command code to a
 * viewer call, a button's trigger or one of the methods below; the methods fetch the current item
 * again through GetItem or HasItem and do nothing without one. Delete and DropVanished edit the
 * viewer's list, while the others pass the file name, the item or a copied list to a window or
 * service. The Update methods set the enabled state and icons of the buttons. Run and
 * EncryptDecrypt read that enabled state as their precondition, so it has to be refreshed whenever
 * the item, its picture or the installed windows change.
 */
#include "uViewerCommands.h"

#include "SlideShow.h"
#include "uClipboardFiles.h"
#include "uCollectionEvents.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uDBForm.h"
#include "uDBInfoEditorUtils.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uDiscMapping.h"
#include "uExplorerManager.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uFileOperations.h"
#include "uFormCollection.h"
#include "uFormInterfaces.h"
#include "uImageEditorManager.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uMessageBoxService.h"
#include "uPhotoShelf.h"
#include "uPrintWindows.h"
#include "uPropertyWindows.h"
#include "uRuntime.h"
#include "uShellIntegration.h"
#include "uUpdaterStorage.h"
#include "uViewerFolderWatch.h"
#include "uViewerMenus.h"
#include "uViewerPicture.h"
#include "uViewerShowModes.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

// Ratings 0 to 5 give icons 14 to 19. File-only ratings count back from the end of the list: with
// 40 entries, -10 gives 40 + 1 - 6 = 35 and -50 gives 39, the last one. The grey icons must
// therefore stay the final five entries.
int ViewerRatingIconIndex(int rating, int listCount) {
    if (rating >= 0)
        return 14 + rating;
    return listCount + rating / -10 - 6;
}

// A picture on a device and a read-only portable collection rule rating out entirely; a portable
// collection that can be written still needs the picture to have a record.
bool ViewerRatingEnabled(bool devicePath, bool readOnlyPortable, bool portable, bool hasID) {
    return !devicePath && !readOnlyPortable && !(portable && !hasID);
}

// Both kinds of rating land on the same menu item: 3 stays 3, and -30 gives 30 / 10 = 3.
int ViewerRatingMenuIndex(int rating) {
    return rating < 0 ? -rating / 10 : rating;
}

// The bars around the extension force a whole match, so "JP" does not pass as a part of "JPG".
// Only the text after the last dot counts, in either case.
bool CanExtractHiddenData(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    return !ext.isEmpty() &&
           QStringLiteral("|PNG|BMP|JPG|JPEG|").contains(QLatin1Char('|') + ext + QLatin1Char('|'));
}

TViewerCommands::TViewerCommands(TViewer& viewer) : FViewer(viewer) {}

// Guards the methods that go on to use FViewer.Item(), which hands out the item without a null
// test at the call.
bool TViewerCommands::HasItem() const {
    return FViewer.GetItem() != nullptr;
}

// The forms work on this copy, so what they do to the list's entries does not touch the viewer's
// own item. Without a current item the list comes back empty, and callers that read Items(0) must
// have checked for one first.
std::unique_ptr<TMediaItemCollection> TViewerCommands::CurrentList() const {
    auto list = std::make_unique<TMediaItemCollection>();
    if (const TMediaItem* item = FViewer.GetItem()) {
        std::unique_ptr<TMediaItem> copy = item->Copy();
        copy->Selected = true;
        list->Add(std::move(copy));
        list->SetCurrentIndex(0);
    }
    return list;
}

// The rating argument matters to the Rating command alone; its default of -1 is turned away by
// SetRating's range check.
void TViewerCommands::Run(TViewerCommand command, int rating) {
    using C = TViewerCommand;
    const TViewerPanes& p = FViewer.Panes();
    switch (command) {
    case C::Previous:
        FViewer.PreviousImageClick();
        break;
    case C::Next:
        FViewer.NextImageClick();
        break;
    case C::NextStep:
        FViewer.Next_(&FViewer);
        break;
    case C::First:
        FViewer.ShowAt(&FViewer, 0);
        break;
    case C::Last:
        FViewer.ShowAt(&FViewer, FViewer.Items().Count() - 1);
        break;
    case C::Delete:
        Delete();
        break;
    case C::ByExif:
        FViewer.Picture().RotateByExif();
        break;
    case C::ImageEditor:
        // ImageEditor itself tests only for an item and a manager. That a picture is really
        // displayed is known from the button, which UpdateAvailability switches, so the test
        // belongs here; Print and Resize work the same way.
        if (p.TbEditImage->isEnabled())
            ImageEditor();
        break;
    // The view buttons carry these; a disabled button does nothing.
    case C::FitToWindow:
        p.TbFitToWindow->trigger();
        break;
    case C::RealSize:
        p.TbRealSize->trigger();
        break;
    case C::SlideShow:
        p.TbSlideShow->trigger();
        break;
    case C::FullScreen:
        p.TbFullScreen->trigger();
        break;
    case C::ZoomOut:
        p.TbZoomOut->trigger();
        break;
    case C::ZoomIn:
        p.TbZoomIn->trigger();
        break;
    case C::RotateCCW:
        p.TbRotateCCW->trigger();
        break;
    case C::RotateCW:
        p.TbRotateCW->trigger();
        break;
    // Like the buttons, these keys need a shown picture.
    case C::Print:
        if (p.TbPrint->isEnabled())
            Print();
        break;
    case C::ExploreHere:
        ExploreHere();
        break;
    case C::Properties:
        Properties();
        break;
    case C::Encrypt:
        EncryptDecrypt();
        break;
    case C::Resize:
        if (p.TbConvert->isEnabled())
            Resize();
        break;
    case C::Copy:
        Copy();
        break;
    case C::Rating:
        if (p.TbRating->isEnabled())
            SetRating(rating);
        break;
    // These codes have no effect here. They are listed instead of covered by a default, so a
    // compiler that checks switches over enums can report a new command without a case.
    case C::None:
    case C::Close:
    case C::ToggleMaximized:
    case C::ShiftChanged:
        break;
    }
}

// Works in a fixed order: confirm, delete the file, take the item off the list, delete the record,
// then load the neighbour. Cancelling or a failed file deletion leaves both the list and the
// record as they were.
void TViewerCommands::Delete() {
    TMediaItem* item = FViewer.GetItem();
    if (!item || DropVanished(*item))
        return;
    if (MessageBoxDB(&FViewer,
                     FViewer.LF(QStringLiteral("Do you really want to move the file \"{0}\" to the trash?"),
                                {QFileInfo(item->FileName).fileName()}),
                     FViewer.L(QStringLiteral("Delete confirmation")), TD_ICON_WARNING,
                     TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    // Name and ID are copied because the item is destroyed when it leaves the list below, while
    // the ID is still needed for the record.
    const QString fileName = item->FileName;
    const qint32 id = item->ID;
    // The file goes first: a file that stays keeps its record.
    bool deleted = false;
    // A device file is deleted by its item key through the device's own interface. If the manager,
    // the device or the item cannot be had, deleted stays false and the error message follows.
    if (IsDevicePath(fileName)) {
        if (const auto manager = CreateDeviceManagerInstance())
            if (const auto device = manager->GetDeviceByName(ExtractDeviceName(fileName)))
                if (const auto deviceItem = device->GetItemByPath(ExtractDeviceItemPath(fileName)))
                    deleted = device->Delete(deviceItem->GetItemKey());
    } else {
        // Only Done counts as deleted; any other result keeps the picture in the list.
        deleted = DeleteFileShell(nullptr, fileName, true, true) == TFileOperationResult::Done;
    }
    if (!deleted) {
        MessageBoxDB(&FViewer, FViewer.LF(QStringLiteral("Unable to delete file \"{0}\"!"), {fileName}),
                     FViewer.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    TMediaItemCollection& items = *FViewer.FItems;
    // The following picture slides into the freed index, so the index changes only when the last
    // entry went: with 5 items and index 4, 4 remain and the index becomes 3.
    items.Delete(FViewer.CurrentIndex());
    if (items.Count() > 0 && FViewer.CurrentIndex() >= items.Count())
        FViewer.SetCurrentIndexValue(items.Count() - 1);
    // Off the list first, so the announcement (the repository's own, {record deleted}) finds no item here.
    if (id != 0) {
        // An exception must not escape here, or the steps below would be skipped and the window
        // would go on showing the deleted picture.
        try {
            if (const auto context = FViewer.Context())
                context->MediaRepository()->DeleteRecords({id});
        } catch (const std::exception&) {
            // The file is gone already; a record left behind is found missing later.
        }
    }
    if (items.Count() == 0) {
        FViewer.close();
        return;
    }
    // The viewer and the list each hold a current index, and both have to name the same item
    // before the load starts.
    if (FViewer.CurrentIndex() < items.Count())
        items.SetCurrentIndex(FViewer.CurrentIndex());
    FViewer.SetNavigationState();
    FViewer.SetViewButtonsEnabled(false);
    FViewer.RefreshRotateButtons(false);
    FViewer.LoadImage_(&FViewer, false, 1.0, false);
}

// A true result tells Delete that the matter is settled and no question is to be asked. Device
// paths return false because QFileInfo cannot look for them on the disk.
bool TViewerCommands::DropVanished(const TMediaItem& item) {
    // The argument is an item of the list that DropIfVanished may destroy, so its name and ID are
    // copied first. The context is fetched ahead too, since dropping the last picture closes the
    // window.
    const QString fileName = item.FileName;
    if (IsDevicePath(fileName) || QFileInfo::exists(fileName) || !FViewer.FolderWatch())
        return false;
    // Deleted outside the program already: the picture leaves the list and its record goes, as a delete
    // here would have done; there is nothing left to ask about.
    const qint32 id = item.ID;
    const std::shared_ptr<IDBContext> context = FViewer.Context();
    FViewer.FolderWatch()->DropIfVanished(fileName);
    if (id != 0 && context) {
        try {
            context->MediaRepository()->DeleteRecords({id});
        } catch (const std::exception&) {
            // The record of a missing file is found missing later.
        }
    }
    return true;
}

void TViewerCommands::RatingMenu() {
    const TMediaItem* item = FViewer.GetItem();
    FViewer.Menus().PopupRating(ViewerRatingMenuIndex(item ? item->Rating : 0), QCursor::pos());
}

// Takes 0 to 5 and ignores anything else. A picture with a record gets its rating updated there;
// one without is queued for adding with the rating already set.
void TViewerCommands::SetRating(int rating) {
    const TMediaItem* item = FViewer.GetItem();
    if (!item || rating < 0 || rating > 5)
        return;
    if (item->ID == 0) {
        // The rating lives in the collection: a picture it will not take says so instead of being rated
        // in vain.
        if (FileAddRefusal(item->FileName) != TAddRefusal::None) {
            MessageBoxDB(&FViewer,
                         AddRefusalText({item->FileName}, true,
                                        [this](const QString& text) { return FViewer.L(text); }),
                         FViewer.L(QStringLiteral("Rating")), TD_ICON_WARNING, TD_BUTTON_OK);
            return;
        }
        // A fresh item is built from the file, so the listed one keeps its old rating here. The
        // unique_ptr remains the owner and frees the item when this method returns.
        std::unique_ptr<TMediaItem> added = TMediaItem::CreateFromFile(item->FileName);
        added->Rating = rating;
        added->Include = true;
        GetUpdaterStorage().AddFile(added.get(), UpdaterPriorityUser);
        return;
    }
    // Only the repository is written to; the listed item and the button's icon are not touched
    // here. Without a context nothing happens.
    try {
        if (const auto context = FViewer.Context())
            context->MediaRepository()->UpdateRating(item->ID, rating);
    } catch (const std::exception& e) {
        MessageBoxDB(&FViewer, QString::fromUtf8(e.what()), FViewer.L(QStringLiteral("Error")), TD_ICON_ERROR,
                     TD_BUTTON_OK);
    }
}

// One command serves both directions, and the state of the file on disk decides which. The
// button's enabled state is checked here because Run passes the command on unchecked.
void TViewerCommands::EncryptDecrypt() {
    TMediaItem* item = FViewer.GetItem();
    if (!item || !FViewer.Panes().TbEncrypt->isEnabled())
        return;
    // Read from the file again, as the flag in the list may be older than the file. It is set
    // before the branch below and repeated on the copy, so the form gets the same answer.
    item->Encrypted = IsEncryptedFile(item->FileName);
    const auto list = CurrentList();
    list->Items(0).Encrypted = item->Encrypted;
    if (!FormInterfaces().IsRegistered<IEncryptForm>())
        return;
    if (item->Encrypted) {
        if (MessageBoxDB(&FViewer, FViewer.L(QStringLiteral("Do you really want to decrypt this file?")),
                         FViewer.L(QStringLiteral("Decrypt confirmation")), TD_ICON_WARNING,
                         TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
            return;
        if (const auto form = FormInterfaces().CreateNewForm<IEncryptForm>())
            form->DecryptObjects(&FViewer, *list);
    } else if (const auto form = FormInterfaces().CreateNewForm<IEncryptForm>()) {
        form->EncryptObjects(&FViewer, FViewer.L(QStringLiteral("photo")), *list);
    }
}

void TViewerCommands::HideData() {
    if (!HasItem() || !FormInterfaces().IsRegistered<ISteganographyForm>())
        return;
    if (const auto form = FormInterfaces().CreateNewForm<ISteganographyForm>())
        form->HideData(FViewer.Item().FileName);
}

void TViewerCommands::ExtractData() {
    // The extension test repeats what the command offers, so a call for another kind of file, such
    // as a GIF, ends before any form is created.
    if (!HasItem() || !CanExtractHiddenData(FViewer.Item().FileName) ||
        !FormInterfaces().IsRegistered<ISteganographyForm>())
        return;
    if (const auto form = FormInterfaces().CreateNewForm<ISteganographyForm>())
        form->ExtractData(FViewer.Item().FileName);
}

// The device test comes before the ID test, so a device picture never reaches the property window.
// Run calls this without asking TbInfo, which is off for device paths.
void TViewerCommands::Properties() {
    const TMediaItem* item = FViewer.GetItem();
    if (!item)
        return;
    // A camera's picture: its provider's properties, over a copy read from the camera.
    if (IsDevicePath(item->FileName)) {
        ShowDeviceProperties(&FViewer, {item->FileName});
        return;
    }
    const auto windows = PropertyWindows();
    if (!windows)
        return;
    // A record is addressed by its ID; a picture outside the collection can be found by its file
    // name alone.
    if (item->ID != 0)
        windows->ShowForID(&FViewer, item->ID);
    else
        windows->ShowForFile(&FViewer, item->FileName);
}

void TViewerCommands::ImageEditor() {
    if (!HasItem())
        return;
    const auto manager = ImageEditorManager();
    if (!manager)
        return;
    // Full screen is left before the editor appears, so the full-screen window does not stay over
    // it.
    if (FViewer.FullScreenNow())
        FViewer.ShowModes().DropFullScreenWindow();
    if (IImageEditor* editor = manager->NewEditor()) {
        editor->Show();
        editor->OpenFileName(FViewer.Item().FileName, false);
    }
}

void TViewerCommands::Print() {
    if (!HasItem())
        return;
    const QString fileName = FViewer.Item().FileName;
    const auto windows = PrintWindows();
    // QFileInfo reports a device path as missing, hence the separate test. A disk file that has
    // gone in the meantime opens no print window.
    if (windows && (QFileInfo::exists(fileName) || IsDevicePath(fileName)))
        windows->GetPrintForm({fileName});
}

void TViewerCommands::Resize() {
    if (!HasItem() || !FormInterfaces().IsRegistered<IBatchProcessingForm>())
        return;
    // The list lives only until this method returns; the form receives a reference and not the
    // ownership.
    const auto list = CurrentList();
    if (const auto form = FormInterfaces().CreateNewForm<IBatchProcessingForm>())
        form->ResizeImages(&FViewer, *list);
}

void TViewerCommands::Wallpaper(int style) {
    if (HasItem())
        SetDesktopWallpaper(FViewer.Item().FileName, style);
}

void TViewerCommands::Copy() {
    if (!HasItem())
        return;
    const QString fileName = FViewer.Item().FileName;
    if (IsDevicePath(fileName))
        CopyDeviceFilesToClipboard(false, {fileName});
    else
        CopyFilesToClipboard(false, {fileName});
}

// Unlike ExploreHere, this opens a new explorer each time and leaves the viewer open, only out of
// full screen.
void TViewerCommands::Explorer() {
    const auto manager = ExplorerManager();
    if (!HasItem() || !manager)
        return;
    if (FViewer.FullScreenNow())
        FViewer.ExitView();
    const QString fileName = FViewer.Item().FileName;
    if (const auto explorer = manager->NewExplorer(false)) {
        explorer->SetFileToSelect(fileName);
        explorer->SetPath(QFileInfo(fileName).absolutePath());
        explorer->Show();
    }
}

void TViewerCommands::ExploreHere() {
    const auto manager = ExplorerManager();
    if (!HasItem() || !manager)
        return;
    // Two rectangles are in play: geometry() leaves out the window frame and suits setGeometry
    // below, while frameGeometry() includes it and serves the search for a window at the same
    // place.
    const QRect bounds = FViewer.geometry();
    // The explorer that opened the viewer stands where the viewer stands.
    const QMetaObject* explorerClass = manager->ExplorerFormClass();
    TDBForm* found =
        explorerClass ? TFormCollection::Instance().GetFormByBounds(*explorerClass, FViewer.frameGeometry())
                      : nullptr;
    // A window that is found is only brought to the front; its folder and selection stay as they
    // are. A new explorer opens when none matches or the manager names no form class.
    if (found) {
        found->show();
        found->raise();
    } else if (const auto explorer = manager->NewExplorer(false)) {
        const QString fileName = FViewer.Item().FileName;
        explorer->SetFileToSelect(fileName);
        explorer->SetPath(QFileInfo(fileName).absolutePath());
        // The explorer is held through an interface, so its bounds can be set only if the object
        // is a QWidget as well; otherwise it opens at a place of its own.
        if (auto* window = dynamic_cast<QWidget*>(explorer.get()))
            window->setGeometry(bounds);
        explorer->Show();
    }
    // Closing comes last because the file name and the bounds are taken from the viewer above.
    FViewer.close();
}

void TViewerCommands::AddThisFile() {
    if (const TMediaItem* item = FViewer.GetItem())
        GetUpdaterStorage().AddFile(item, UpdaterPriorityUser);
}

void TViewerCommands::AddFolder() {
    if (HasItem())
        GetUpdaterStorage().AddDirectory(QFileInfo(FViewer.Item().FileName).absolutePath());
}

// Toggles: a negative position means the file is not on the shelf yet. The shelf changes before
// the event goes out, so a listener that asks it finds the new state. The event carries ID 0,
// which leaves the file name to identify the picture.
void TViewerCommands::Shelf() {
    if (!HasItem())
        return;
    const QString fileName = FViewer.Item().FileName;
    TEventValues values;
    values.FileName = fileName;
    if (PhotoShelf().PathInShelf(fileName) < 0) {
        PhotoShelf().AddToShelf(fileName);
        CollectionEvents().DoIDEvent(&FViewer, 0, TChangedFields{cfShelf, cfShelfAdded}, values);
    } else {
        PhotoShelf().DeleteFromShelf(fileName);
        CollectionEvents().DoIDEvent(&FViewer, 0, TChangedFields{cfShelf, cfShelfRemoved}, values);
    }
}

// The icon follows the rating passed in, while the enabled state follows the current item. A
// picture counts as unreadable only once loading has ended for this very file without an image, so
// the button is not switched off for that reason during a load.
void TViewerCommands::UpdateRatingIcon(int rating) {
    const TMediaItem* item = FViewer.GetItem();
    QAction* button = FViewer.Panes().TbRating;
    // A file that did not display is no picture to rate.
    const bool unreadable = item && !FViewer.ImageExists() && !FViewer.Loading() &&
                            FViewer.CurrentlyLoadedFile() == item->FileName;
    // FolderView fills the portable argument: in that mode a picture without a record cannot be
    // rated.
    button->setEnabled(!unreadable && ViewerRatingEnabled(item && IsDevicePath(item->FileName),
                                                          IsReadOnlyPortableCollection(), FolderView(),
                                                          item && item->ID != 0));
    button->setIcon(
        FViewer.Menus().ToolbarIcon(ViewerRatingIconIndex(rating, FViewer.Menus().NormalCount())));
}

// Needs an item on a static disk path, outside any device, and a registered encryption form.
void TViewerCommands::UpdateEncryptButton() {
    const TMediaItem* item = FViewer.GetItem();
    QAction* button = FViewer.Panes().TbEncrypt;
    const QString fileName = item ? item->FileName : QString();
    // A file that shows no picture is no photo to lock; a locked one can still be unlocked.
    button->setEnabled(item && DiscMapping::IsStaticPath(fileName) && !IsDevicePath(fileName) &&
                       FormInterfaces().IsRegistered<IEncryptForm>() &&
                       (FViewer.ImageExists() || item->Encrypted));
    // Icon 24 stands for an encrypted item, 23 for one that is not and for no item at all.
    button->setIcon(FViewer.Menus().ToolbarIcon(item && item->Encrypted ? 24 : 23));
}

// The states are a snapshot, so this has to run again after a change of item or picture. Print,
// convert and edit need a displayed image; explore and delete need only an item, so an unreadable
// file can still be deleted.
void TViewerCommands::UpdateAvailability() {
    const TViewerPanes& p = FViewer.Panes();
    p.TbPrint->setEnabled(PrintWindows() != nullptr && FViewer.ImageExists());
    p.TbConvert->setEnabled(FormInterfaces().IsRegistered<IBatchProcessingForm>() && FViewer.ImageExists());
    p.TbEditImage->setEnabled(ImageEditorManager() != nullptr && FViewer.ImageExists());
    p.TbInfo->setEnabled(PropertyWindows() != nullptr && HasItem() && !IsDevicePath(FViewer.Item().FileName));
    p.TbExplore->setEnabled(ExplorerManager() != nullptr && HasItem());
    p.TbDelete->setEnabled(HasItem());
    UpdateEncryptButton();
}
