/*
 * Lets the user edit the folders synchronised with one collection file and stores the result.
 * EditCollectionSyncDirectories reads the folders, hands them as plain data objects to the
 * registry's link-list dialog together with a TLinkListEditorUpdateDirectories, and writes them
 * back only when the dialog is accepted. While it runs, the dialog works through the editor's
 * overrides: they fill rows, carry out the actions, build the edit panel and copy its values back
 * into the item. SetForm has to come first, since the panel's callbacks and ChangeLocation reach
 * the dialog through the FForm it stores, and do nothing while that is null.
 */
#include "uLinkListEditorUpdateDirectories.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uCollectionManager.h"
#include "uDBCollectionManager.h"
#include "uDatabaseDirectories.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uResources.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QLabel>

using Zarvik::PathProviderManager;
using Zarvik::TPathItem;
using Zarvik::TWatermarkedEdit;
using Zarvik::TWebLink;

namespace {

// The action names are internal keys: FillActions registers them and CreateNewItem compares
// against them, so they stay untranslated. The captions the user sees are set separately in
// FillActions.
const QString AddAction = QStringLiteral("Add");
const QString RefreshAction = QStringLiteral("Refresh");
const QString SelectDirectoryText = QStringLiteral("Select a directory");
const QString AlreadyInCollectionText = QStringLiteral("Location {0} is already in collection!");
const QString RescanStartedText =
    QStringLiteral("The cache was cleared and scanning process has been started!");
const QString InfoCaption = QStringLiteral("Info");
const QString DialogTitle = QStringLiteral("Directories synchronization with collection");
const QString HeaderText = QStringLiteral(
    "Choose directories to synchronize with collection. All images in these directories will be "
    "automatically included to collection.");
constexpr int ListWidth = 480;
constexpr bool PickerFlag = false;
constexpr int LinkImageOptions = 24;
constexpr int SmallImageSize = 16;

QString L(const QString& text) {
    return TranslateText(text, CollectionSettingsScope);
}

// Without a path item or an image for the path, the link keeps whatever it showed before.
void LoadDirectoryIcon(TWebLink& link, const QString& path) {
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
    if (item && item->LoadImage(LinkImageOptions, SmallImageSize) && item->Image())
        link.LoadFromPathImage(item->Image());
}

// Adapts the free function below to the interface the collection manager calls, adding the
// registry that the interface does not pass. Whether the user saved is not reported to the caller.
class TCollectionSyncEditor : public ICollectionSyncEditor {
public:
    explicit TCollectionSyncEditor(TFormInterfaces& registry) : FRegistry(registry) {}
    void EditCollectionSyncDirectories(const QString& collectionFile) override {
        ::EditCollectionSyncDirectories(collectionFile, FRegistry);
    }

private:
    TFormInterfaces& FRegistry;
};

} // namespace

TLinkListEditorUpdateDirectories::TLinkListEditorUpdateDirectories(TFormInterfaces& registry)
    : FRegistry(registry) {}

// Accepts null, which detaches the editor from its form. The labels are children of the top panel,
// so the panel deletes them.
void TLinkListEditorUpdateDirectories::SetForm(IFormLinkItemEditorData* editorData) {
    FForm = editorData;
    QWidget* top = FForm ? FForm->GetTopPanel() : nullptr;
    if (!top)
        return;
    const QImage picture = GetCollectionSyncImage();
    auto* image = new QLabel(top);
    image->setObjectName(QStringLiteral("ImHeader"));
    image->setPixmap(QPixmap::fromImage(picture));
    image->setGeometry(8, 8, picture.width(), picture.height());
    auto* info = new QLabel(top);
    info->setObjectName(QStringLiteral("LbHeader"));
    info->setWordWrap(true);
    info->setText(QStringLiteral("   ") + L(HeaderText));
    // Our picture is a small one: the text takes the panel's width rather than a narrow column.
    const int width = std::max({picture.width(), top->width() - 16, 1});
    // The height can be asked for only after the text and word wrap are set. QRect::bottom() is
    // the last row inside the rectangle, hence the + 1 before the 8 pixel gap: a picture 32 high
    // at y = 8 has bottom 39, so the text starts at 48.
    info->setGeometry(8, image->geometry().bottom() + 1 + 8, width, info->heightForWidth(width));
    top->resize(std::max(top->width(), width + 16), info->geometry().bottom() + 1 + 8);
}

// Serves two kinds of call. With a data object it fills that object's row and returns nullptr,
// since nothing new is made; without one it runs the named action, and only "Add" can return a new
// object, which the caller then owns.
std::unique_ptr<TDataObject> TLinkListEditorUpdateDirectories::CreateNewItem(ILinkItemSelectForm* sender,
                                                                             TDataObject* data,
                                                                             const QString& actionName,
                                                                             const TListElements& elements) {
    if (const auto* directory = dynamic_cast<TDatabaseDirectory*>(data)) {
        // The lambda holds a bare pointer to the directory, so it may run only while that object
        // lives.
        FillRowElements(elements, directory->Name, directory->Path,
                        [directory](TWebLink& link) { LoadDirectoryIcon(link, directory->Path); });
        return nullptr;
    }
    // An object of another class is ignored here instead of being taken for a request to run an
    // action.
    if (data)
        return nullptr;
    if (actionName == AddAction)
        return AddDirectory(sender);
    if (actionName == RefreshAction)
        Rescan();
    return nullptr;
}

// Returns nullptr, leaving the list as it was, when the picker is missing or cancelled or when the
// chosen place is already covered by a listed folder.
std::unique_ptr<TDataObject> TLinkListEditorUpdateDirectories::AddDirectory(ILinkItemSelectForm* sender) {
    if (!FRegistry.IsRegistered<ISelectLocationForm>())
        return nullptr;
    std::unique_ptr<TPathItem> location;
    if (!SelectLocationForm(FRegistry)->Execute(L(SelectDirectoryText), QString(), PickerFlag, location) ||
        !location)
        return nullptr;
    const QString chosen = location->GetPath();
    if (sender)
        for (const auto& object : sender->GetDataList()) {
            const auto* directory = dynamic_cast<const TDatabaseDirectory*>(object.get());
            // The chosen path is tested against each listed folder, not the other way round. The
            // listed path loses its trailing slash first, so both spellings of a folder compare
            // alike.
            if (directory && IsInFolder(chosen, WithoutTrailingSlash(directory->Path))) {
                MessageBoxDB(nullptr, FormatEx(L(AlreadyInCollectionText), {chosen}), L(InfoCaption),
                             TD_ICON_WARNING, TD_BUTTON_OK);
                return nullptr;
            }
        }
    return std::make_unique<TDatabaseDirectory>(chosen, 0, location->GetDisplayName());
}

// Takes effect at once, whether or not the dialog is saved later. The reset precedes the recheck,
// so that the new pass does not start from the old sync state.
void TLinkListEditorUpdateDirectories::Rescan() {
    if (const std::shared_ptr<ICollectionManager> manager = CollectionManager()) {
        manager->ResetCollectionSync(manager->CurrentCollectionFile());
        manager->RecheckUserDirectories();
    }
    MessageBoxDB(nullptr, L(RescanStartedText), L(InfoCaption), TD_ICON_INFORMATION, TD_BUTTON_OK);
}

void TLinkListEditorUpdateDirectories::CreateEditorForItem(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                           IFormLinkItemEditorData* editorData) {
    const auto* directory = dynamic_cast<TDatabaseDirectory*>(data);
    QWidget* panel = editorData ? editorData->GetEditorPanel() : nullptr;
    if (!directory || !panel)
        return;

    // The edit box comes first because both links below take it as a reference. Its callback reads
    // FForm when it runs, not now, so a form detached in between is simply skipped.
    TWatermarkedEdit* edit = EnsureApplyingEdit(panel, SyncEditorNameTag, 35, 8, 200, [this] {
        if (FForm)
            FForm->ApplyChanges();
    });
    TWebLink* iconLink = EnsureIconLink(panel, SyncEditorIconTag, SmallImageSize, *edit,
                                        [](TWebLink& link) { link.SetStretchImage(false); });
    TWebLink* locationLink =
        EnsureNavigateLink(panel, SyncEditorLocationTag, L(QStringLiteral("Change location")), 240, *edit,
                           [this] { ChangeLocation(); });
    locationLink->setEnabled(FRegistry.IsRegistered<ISelectLocationForm>());
    QLabel* pathLabel = EnsurePathLabel(panel, SyncEditorPathTag);

    LoadDirectoryIcon(*iconLink, directory->Path);
    edit->setText(directory->Name);
    pathLabel->setText(directory->Path);
    pathLabel->adjustSize();
}

void TLinkListEditorUpdateDirectories::UpdateItemFromEditor(ILinkItemSelectForm* /*sender*/,
                                                            TDataObject* data,
                                                            IFormLinkItemEditorData* editorData) {
    auto* directory = dynamic_cast<TDatabaseDirectory*>(data);
    if (!directory || !editorData)
        return;
    // The order matters: Assign copies the whole editing object, including a path set by
    // ChangeLocation, and the typed name then goes on top. The other way round, Assign would
    // overwrite the name.
    directory->Assign(editorData->GetEditingData());
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(editorData->GetEditorPanel(), SyncEditorNameTag))
        directory->Name = edit->text();
}

void TLinkListEditorUpdateDirectories::FillActions(const TAddActionProcedure& addActions) {
    addActions({AddAction, RefreshAction}, [this](const QString& actionName, TWebLink* link) {
        if (!link)
            return;
        if (actionName == AddAction) {
            link->SetText(L(QStringLiteral("Add directory")));
            link->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
            link->setEnabled(FRegistry.IsRegistered<ISelectLocationForm>());
        } else if (actionName == RefreshAction) {
            link->SetText(L(QStringLiteral("Rescan")));
            link->LoadFromResource(QStringLiteral("SYNC"));
        }
    });
}

// Deleting needs no work here: the stored folders are rewritten from the remaining objects once
// the dialog is accepted.
bool TLinkListEditorUpdateDirectories::OnDelete(ILinkItemSelectForm* /*sender*/, TDataObject* /*data*/,
                                                QWidget* /*editor*/) {
    return true;
}

bool TLinkListEditorUpdateDirectories::OnApply(ILinkItemSelectForm* /*sender*/) {
    return true;
}

// Changes the form's editing object and the path label, not the list's item; UpdateItemFromEditor
// carries the new path over. The name is kept, even if it came from the old place.
void TLinkListEditorUpdateDirectories::ChangeLocation() {
    auto* directory = FForm ? dynamic_cast<TDatabaseDirectory*>(FForm->GetEditingData()) : nullptr;
    if (!directory || !FRegistry.IsRegistered<ISelectLocationForm>())
        return;
    std::unique_ptr<TPathItem> location;
    if (!SelectLocationForm(FRegistry)->Execute(L(SelectDirectoryText), directory->Path, PickerFlag,
                                                location) ||
        !location)
        return;
    directory->Path = location->GetPath();
    if (auto* label = FindChildByTag<QLabel>(FForm->GetEditorPanel(), SyncEditorPathTag)) {
        label->setText(directory->Path);
        label->adjustSize();
    }
}

bool EditCollectionSyncDirectories(const QString& collectionFile, TFormInterfaces& registry) {
    if (!registry.IsRegistered<ILinkItemSelectForm>()) {
        EventLog(QStringLiteral(":EditCollectionSyncDirectories() no link list editor for ") +
                 collectionFile);
        return false;
    }
    auto editor = std::make_shared<TLinkListEditorUpdateDirectories>(registry);
    TDataObjectList data;
    {
        // The typed list is needed only to read the folders. Its objects move into the generic
        // list the dialog works on, and the emptied list ends with this block.
        TDatabaseDirectoryList directories;
        ReadDatabaseSyncDirectories(directories, collectionFile);
        for (auto& directory : directories)
            data.push_back(std::move(directory));
    }
    // When the dialog is not accepted, the edited objects are dropped and the stored folders stay
    // untouched.
    if (!LinkItemSelectForm(registry)->Execute(ListWidth, L(DialogTitle), editor, data))
        return false;
    TDatabaseDirectoryList directories;
    for (auto& object : data)
        if (auto* directory = dynamic_cast<TDatabaseDirectory*>(object.get())) {
            // A unique_ptr to the base class does not convert to one of the derived class, so
            // ownership passes by hand, after the cast has succeeded. An object of another class
            // stays in data and is not saved.
            object.release();
            directories.emplace_back(directory);
        }
    // An empty list is saved as well, so removing the last folder is stored too.
    SaveDatabaseSyncDirectories(directories, collectionFile);
    return true;
}

void InstallCollectionSyncEditor(TFormInterfaces& registry) {
    SetCollectionSyncEditor(std::make_shared<TCollectionSyncEditor>(registry));
}
