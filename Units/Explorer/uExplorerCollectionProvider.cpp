/*
 * Makes the path items of the collection's places and lists their children. CreateFromPath turns a
 * path into an item, InternalFillChildList chooses the children by the item's class, and
 * InternalGetParent leads back up, so a place can be followed in both directions. Folder levels
 * come from a repository query: ChildrenPrefix supplies the prefix, and each row of the answer
 * becomes a child with its count. Items made from a path or as a parent carry no image until one
 * is loaded.
 */
#include "uExplorerCollectionProvider.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uDBContext.h"
#include "uMediaRepository.h"
#include "uTranslate.h"

using namespace Zarvik;

namespace {

const QString CollectionScope = QStringLiteral("CollectionProvider");

QString LC(const QString& text) {
    return TranslateText(text, CollectionScope);
}

// A stored folder is at the first level when it has no "/" after its first character ("/home",
// "::DISC::", "Pictures").
bool IsFirstLevelFolder(const QString& folder) {
    // The search starts at index 1 to pass over a leading "/": "/home" has no match, while
    // "/home/anna" has one at 5 and is deeper.
    return folder.indexOf(u'/', 1) < 0;
}

} // namespace

TCollectionItem::TCollectionItem() {
    SetChildHint(true);
    SetDisplayName(LC(QStringLiteral("Collection")));
}

TCollectionItem::TCollectionItem(const QString& path, int options, int imageSize)
    : TCollectionPlaceRootItem(path, options, imageSize) {
    SetChildHint(true);
    InitNamed(LC(QStringLiteral("Collection")), options, imageSize);
}

std::unique_ptr<TPathItem> TCollectionItem::InternalCreateNewInstance() const {
    return std::make_unique<TCollectionItem>();
}

// The root shows a fixed translated name, a first-level folder its whole stored name ("/home"), a
// deeper one its last part ("/home/anna" gives "anna"). The emptiness test also catches a root
// path written in other letter case, which the exact comparison misses.
TCollectionFolder::TCollectionFolder(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetChildHint(true);
    const QString folder = GetFolderPath();
    if (path.isEmpty() || path == CollectionBrowsePlace || folder.isEmpty())
        SetDisplayName(LC(QStringLiteral("Browse directories")));
    else if (IsFirstLevelFolder(folder))
        SetDisplayName(folder);
    else
        SetDisplayName(folder.mid(folder.lastIndexOf(u'/') + 1));
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

QString TCollectionFolder::GetDisplayName() const {
    const QString name = TPathItem::GetDisplayName();
    // A count of 0 is shown as no count: "anna" stays "anna", while 12 gives "anna (12)".
    return FItemCount != 0 ? name + QStringLiteral(" (") + QString::number(FItemCount) + u')' : name;
}

// The count is taken over only from another folder; with any other source the present count stays.
void TCollectionFolder::Assign(const TPathItem& other) {
    TPathItem::Assign(other);
    if (const auto* folder = dynamic_cast<const TCollectionFolder*>(&other)) {
        // The name without the count: the count is added when shown.
        SetDisplayName(folder->TPathItem::GetDisplayName());
        FItemCount = folder->FItemCount;
    }
}

bool TCollectionFolder::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, QStringLiteral("DIRECTORY"), imageSize);
    return true;
}

QString TCollectionFolder::GetFolderPath() const {
    // Cuts by length without comparing the prefix, so a path in other letter case works too.
    // "Collection\Browse" is one character shorter than the prefix and gives an empty text.
    return GetPath().mid(CollectionBrowsePrefix.size());
}

QString TCollectionFolder::ChildrenPrefix() const {
    // The closing "/" keeps siblings apart: "/home/" does not begin the name "/homework/a.jpg". A
    // folder that already ends in "/" gets no second one.
    QString prefix = GetFolderPath();
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    return prefix;
}

std::unique_ptr<TPathItem> TCollectionFolder::InternalGetParent() const {
    // Closing slashes go first, or the cut at the last "/" would return the same folder:
    // "/home/anna/" becomes "/home/anna" and its parent "/home". A lone "/" is kept and counts as
    // first level.
    QString folder = GetFolderPath();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return std::make_unique<TCollectionItem>(CollectionPlace, PATH_LOAD_NO_IMAGE, 0);
    if (IsFirstLevelFolder(folder))
        return std::make_unique<TCollectionFolder>(CollectionBrowsePlace, PATH_LOAD_NO_IMAGE, 0);
    return std::make_unique<TCollectionFolder>(CollectionBrowsePrefix + folder.left(folder.lastIndexOf(u'/')),
                                               PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TCollectionFolder::InternalCreateNewInstance() const {
    return std::make_unique<TCollectionFolder>();
}

// To be called from the constructor of a concrete class: LoadImage asks the virtual IconName,
// which has no implementation yet while this base class is being constructed.
void TCollectionRecordsFolder::Init(const QString& name, int options, int imageSize) {
    SetChildHint(true);
    SetDisplayName(LC(name));
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TCollectionRecordsFolder::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, IconName(), imageSize);
    return true;
}

std::unique_ptr<TPathItem> TCollectionRecordsFolder::InternalGetParent() const {
    return std::make_unique<TCollectionItem>(CollectionPlace, PATH_LOAD_NO_IMAGE, 0);
}

TCollectionDeletedItemsFolder::TCollectionDeletedItemsFolder(const QString& path, int options, int imageSize)
    : TCollectionRecordsFolder(path, options, imageSize) {
    Init(QStringLiteral("Missed items"), options, imageSize);
}

std::unique_ptr<TPathItem> TCollectionDeletedItemsFolder::InternalCreateNewInstance() const {
    return std::make_unique<TCollectionDeletedItemsFolder>();
}

TCollectionDuplicateItemsFolder::TCollectionDuplicateItemsFolder(const QString& path, int options,
                                                                 int imageSize)
    : TCollectionRecordsFolder(path, options, imageSize) {
    Init(QStringLiteral("Duplicates"), options, imageSize);
}

std::unique_ptr<TPathItem> TCollectionDuplicateItemsFolder::InternalCreateNewInstance() const {
    return std::make_unique<TCollectionDuplicateItemsFolder>();
}

bool TCollectionProvider::Supports(const QString& path) {
    return StartsWithAsciiCI(path, CollectionPlace);
}

bool TCollectionProvider::SupportsItem(TPathItem* item) {
    // The class test comes first, so a root item made without a path is recognized as well. A null
    // item gives false.
    return dynamic_cast<TCollectionItem*>(item) || (item && Supports(item->GetPath()));
}

// The order matters: "Collection" is a prefix of the three longer places, so testing it earlier
// would turn each of them into the root item.
std::unique_ptr<TPathItem> TCollectionProvider::CreateFromPath(const QString& path) {
    if (StartsWithAsciiCI(path, CollectionBrowsePlace))
        return std::make_unique<TCollectionFolder>(path, PATH_LOAD_NO_IMAGE, 0);
    if (StartsWithAsciiCI(path, CollectionMissedPlace))
        return std::make_unique<TCollectionDeletedItemsFolder>(path, PATH_LOAD_NO_IMAGE, 0);
    if (StartsWithAsciiCI(path, CollectionDuplicatesPlace))
        return std::make_unique<TCollectionDuplicateItemsFolder>(path, PATH_LOAD_NO_IMAGE, 0);
    if (StartsWithAsciiCI(path, CollectionPlace))
        return std::make_unique<TCollectionItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return nullptr;
}

bool TCollectionProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                                int options, int imageSize, int,
                                                const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    if (dynamic_cast<THomeItem*>(item)) {
        list.Add(std::make_unique<TCollectionItem>(CollectionPlace, options, imageSize));
    } else if (dynamic_cast<TCollectionItem*>(item)) {
        list.Add(std::make_unique<TCollectionFolder>(CollectionBrowsePlace, options, imageSize));
        list.Add(std::make_unique<TCollectionDeletedItemsFolder>(CollectionMissedPlace, options, imageSize));
        list.Add(
            std::make_unique<TCollectionDuplicateItemsFolder>(CollectionDuplicatesPlace, options, imageSize));
    } else if (auto* folder = dynamic_cast<TCollectionFolder*>(item)) {
        // Without a context the folder simply gets no children; the final call below is still
        // made. The same holds for "Missed" and "Duplicates", which match no branch here.
        if (const std::shared_ptr<IDBContext> context = Context()) {
            for (const TFolderRecordCount& count :
                 context->MediaRepository()->CountActiveRecordsBySubfolder(folder->ChildrenPrefix())) {
                // The query's folder is the full stored name, not just the last part, so it is
                // joined directly to the browse prefix: "/home/anna" gives
                // "Collection\Browse\/home/anna".
                auto child =
                    std::make_unique<TCollectionFolder>(CollectionBrowsePrefix + count.Folder, options, imageSize);
                child->SetItemCount(count.Count);
                list.Add(std::move(child));
            }
        }
    }
    FinalCallBack(sender, item, list, callBack);
    return true;
}
