/*
 * Supplies the folder rows of a link-list dialog: it creates them from a picked or the current
 * path, draws them, and runs the panel that edits title, icon and location. CreateNewItem makes or
 * draws a row, CreateEditorForItem builds the panel, and UpdateItemFromEditor copies the outcome
 * back into the row. A new icon or location goes straight into the form's editing data, while a
 * typed title is read from the edit box only in UpdateItemFromEditor. The icon and location clicks
 * reach that data through FForm and do nothing while it is null.
 */
#include "uLinkListEditorFolders.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uDBForm.h"
#include "uIconUtils.h"
#include "uProgramStatistics.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QLabel>

using Zarvik::PathProviderManager;
using Zarvik::TPathItem;
using Zarvik::TWatermarkedEdit;
using Zarvik::TWebLink;

namespace {

// Keys that tie FillActions, which registers the actions, to CreateNewItem, which compares against
// them. They are not display texts, so they stay untranslated.
const QString AddAction = QStringLiteral("Add");
const QString CurrentDirectoryAction = QStringLiteral("CurrentDirectory");
const QString SelectDirectoryText = QStringLiteral("Select a directory");

// The location picker lists the collection's places too.
constexpr bool PickerFlag = true;
constexpr int ActionImageOptions = 8;
constexpr int LinkImageOptions = 24;
constexpr int SmallImageSize = 16;

} // namespace

TFolderLinkInfo::TFolderLinkInfo(const QString& title, const QString& path, const QString& icon,
                                 int sortOrder)
    : Title(title), Path(path), Icon(icon), SortOrder(sortOrder) {}

// Copies all four fields; a new field has to be added here and in Assign, or it is lost when a row
// is copied.
std::unique_ptr<TDataObject> TFolderLinkInfo::Clone() const {
    return std::make_unique<TFolderLinkInfo>(Title, Path, Icon, SortOrder);
}

// A null source or one of another type fails the cast and leaves this object unchanged.
void TFolderLinkInfo::Assign(const TDataObject* source) {
    if (const auto* other = dynamic_cast<const TFolderLinkInfo*>(source)) {
        Title = other->Title;
        Path = other->Path;
        Icon = other->Icon;
        SortOrder = other->SortOrder;
    }
}

// An explicit icon location wins over the path's own image. The path is asked only when icon is
// empty.
void LoadFolderLinkIcon(TWebLink& link, const QString& path, const QString& icon) {
    if (!icon.isEmpty()) {
        const QImage image = LoadIconFromLocation(icon, false);
        if (!image.isNull())
            link.LoadIcon(image, link.IconWidth(), link.IconHeight());
        // Returns even when the image could not be loaded: the link then keeps the picture it had,
        // with no fallback to the path's image.
        return;
    }
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
    if (item && item->LoadImage(LinkImageOptions, SmallImageSize) && item->Image())
        link.LoadFromPathImage(item->Image());
}

TLinkListEditorFolder::TLinkListEditorFolder(TDBForm* owner, const QString& currentPath,
                                             TFormInterfaces& registry)
    : FOwner(owner), FCurrentPath(currentPath), FRegistry(registry) {}

QString TLinkListEditorFolder::L(const QString& text) const {
    return FOwner ? FOwner->L(text) : TranslateText(text, QString());
}

// Takes title and path from the path item, so the stored path is the item's form of it. The icon
// stays empty, which makes LoadFolderLinkIcon draw the path's own image. Null when no item can be
// made for the path.
std::unique_ptr<TFolderLinkInfo> TLinkListEditorFolder::InfoFromPath(const QString& path) {
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
    if (!item)
        return nullptr;
    return std::make_unique<TFolderLinkInfo>(item->GetDisplayName(), item->GetPath(), QString(), 0);
}

// Null when no location form is registered, when the choice is not confirmed, or when it yields no
// location.
std::unique_ptr<TFolderLinkInfo> TLinkListEditorFolder::PickLocation(const QString& initialPath) {
    if (!FRegistry.IsRegistered<ISelectLocationForm>())
        return nullptr;
    std::unique_ptr<TPathItem> location;
    if (!SelectLocationForm(FRegistry)->Execute(L(SelectDirectoryText), initialPath, PickerFlag, location) ||
        !location)
        return nullptr;
    return std::make_unique<TFolderLinkInfo>(location->GetDisplayName(), location->GetPath(), QString(), 0);
}

// Does two jobs. With a folder row in data it fills the row's controls and returns null, which is
// no failure; without data it creates the item for the named action, or null if nothing was
// chosen.
std::unique_ptr<TDataObject> TLinkListEditorFolder::CreateNewItem(ILinkItemSelectForm* /*sender*/,
                                                                  TDataObject* data,
                                                                  const QString& actionName,
                                                                  const TListElements& elements) {
    if (const auto* info = dynamic_cast<TFolderLinkInfo*>(data)) {
        // The icon callback holds the raw info pointer, so it may run only while the row's data is
        // alive.
        FillRowElements(elements, info->Title, info->Path,
                        [info](TWebLink& link) { LoadFolderLinkIcon(link, info->Path, info->Icon); });
        return nullptr;
    }
    if (data)
        return nullptr;
    if (actionName == CurrentDirectoryAction)
        return InfoFromPath(FCurrentPath);
    if (actionName == AddAction)
        return PickLocation(QString());
    return nullptr;
}

// Null without a form, or when the data being edited is not a folder row; callers have to check.
TFolderLinkInfo* TLinkListEditorFolder::EditingInfo() const {
    return FForm ? dynamic_cast<TFolderLinkInfo*>(FForm->GetEditingData()) : nullptr;
}

void TLinkListEditorFolder::CreateEditorForItem(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                IFormLinkItemEditorData* editorData) {
    auto* info = dynamic_cast<TFolderLinkInfo*>(data);
    QWidget* panel = editorData ? editorData->GetEditorPanel() : nullptr;
    if (!info || !panel)
        return;

    // The callbacks capture this editor and not info: they look up the form and its editing data
    // when they fire, so this object must outlive them.
    TWatermarkedEdit* edit = EnsureApplyingEdit(panel, FolderEditorTitleTag, 35, 8, 200, [this] {
        if (FForm)
            FForm->ApplyChanges();
    });
    TWebLink* iconLink =
        EnsureIconLink(panel, FolderEditorIconTag, SmallImageSize, *edit, [this](TWebLink& link) {
            // Until the change-icon question is installed the icon cannot be changed.
            link.setEnabled(ChangeIconDialog() != nullptr);
            // With the link as the connection's context, Qt drops the connection when the link is
            // destroyed, so the captured reference cannot dangle.
            QObject::connect(&link, &TWebLink::OnClick, &link, [this, &link] { ChangeIcon(&link); });
        });
    TWebLink* locationLink =
        EnsureNavigateLink(panel, FolderEditorLocationTag, L(QStringLiteral("Change location")), 240, *edit,
                           [this] { ChangeLocation(); });
    // Without a registered location form PickLocation could only return null, so the link is
    // disabled.
    locationLink->setEnabled(FRegistry.IsRegistered<ISelectLocationForm>());
    QLabel* pathLabel = EnsurePathLabel(panel, FolderEditorPathTag);

    LoadFolderLinkIcon(*iconLink, info->Path, info->Icon);
    edit->setText(info->Title);
    pathLabel->setText(info->Path);
    pathLabel->adjustSize();
}

void TLinkListEditorFolder::UpdateItemFromEditor(ILinkItemSelectForm* /*sender*/, TDataObject* data,
                                                 IFormLinkItemEditorData* editorData) {
    auto* info = dynamic_cast<TFolderLinkInfo*>(data);
    if (!info || !editorData)
        return;
    // Assign has to come before the title is read. If the editing data says "Docs" and the box
    // says "Work", the row ends as "Work"; in the reverse order "Docs" would overwrite it. Without
    // an edit box the editing data's title stands.
    info->Assign(editorData->GetEditingData());
    if (auto* edit = FindChildByTag<TWatermarkedEdit>(editorData->GetEditorPanel(), FolderEditorTitleTag))
        info->Title = edit->text();
}

void TLinkListEditorFolder::FillActions(const TAddActionProcedure& addActions) {
    addActions({AddAction, CurrentDirectoryAction}, [this](const QString& actionName, TWebLink* link) {
        if (!link)
            return;
        if (actionName == AddAction) {
            link->SetText(L(QStringLiteral("Add directory")));
            link->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
            link->setEnabled(FRegistry.IsRegistered<ISelectLocationForm>());
        } else if (actionName == CurrentDirectoryAction) {
            link->SetText(L(QStringLiteral("Current directory")));
            // Shows the current path's own image, and the DIRECTORY resource when no item can be
            // made or its image does not load.
            const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(FCurrentPath);
            if (item && item->LoadImage(ActionImageOptions, SmallImageSize) && item->Image())
                link->LoadFromPathImage(item->Image());
            else
                link->LoadFromResource(QStringLiteral("DIRECTORY"));
        }
    });
}

// Folder rows have no condition that forbids removal.
bool TLinkListEditorFolder::OnDelete(ILinkItemSelectForm* /*sender*/, TDataObject* /*data*/,
                                     QWidget* /*editor*/) {
    return true;
}

bool TLinkListEditorFolder::OnApply(ILinkItemSelectForm* /*sender*/) {
    TProgramStatInfo::FolderLinksUsed();
    return true;
}

void TLinkListEditorFolder::ChangeIcon(TWebLink* link) {
    const std::shared_ptr<IChangeIconDialog> dialog = ChangeIconDialog();
    TFolderLinkInfo* info = EditingInfo();
    if (!dialog || !info)
        return;
    // The dialog works on a copy, so an unconfirmed choice leaves the row's icon as it was.
    QString location = info->Icon;
    if (!dialog->Execute(FOwner ? FOwner->window() : nullptr, location))
        return;
    info->Icon = location;
    LoadFolderLinkIcon(*link, info->Path, info->Icon);
}

void TLinkListEditorFolder::ChangeLocation() {
    TFolderLinkInfo* info = EditingInfo();
    if (!info)
        return;
    const std::unique_ptr<TFolderLinkInfo> picked = PickLocation(info->Path);
    if (!picked)
        return;
    // Only the path is taken over. The picked display name is dropped, so a row titled "Work"
    // keeps that title at its new location.
    info->Path = picked->Path;
    if (auto* label = FindChildByTag<QLabel>(FForm->GetEditorPanel(), FolderEditorPathTag)) {
        label->setText(info->Path);
        label->adjustSize();
    }
}
