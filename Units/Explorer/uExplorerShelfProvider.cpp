/*
 * Offers the photo shelf as one place under the home item and recognises that place by its path.
 * The provider creates the item, which sets its own translated caption. Whether the place appears
 * is decided anew each time the children of the home item are filled.
 */
#include "uExplorerShelfProvider.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uPhotoShelf.h"
#include "uTranslate.h"

using namespace Zarvik;

TShelfItem::TShelfItem(const QString& path, int options, int imageSize)
    : TCollectionPlaceRootItem(path, options, imageSize) {
    SetChildHint(false);
    InitNamed(TranslateText(QStringLiteral("Photo shelf"), QStringLiteral("PhotoShelf")), options, imageSize);
}

std::unique_ptr<TPathItem> TShelfItem::InternalCreateNewInstance() const {
    return std::make_unique<TShelfItem>();
}

bool TShelfProvider::Supports(const QString& path) {
    return StartsWithAsciiCI(path, ShelfPlace);
}

bool TShelfProvider::SupportsItem(TPathItem* item) {
    // An item of another class is accepted when its path names the shelf. A null item fails both
    // tests and gives false.
    return dynamic_cast<TShelfItem*>(item) || (item && Supports(item->GetPath()));
}

std::unique_ptr<TPathItem> TShelfProvider::CreateFromPath(const QString& path) {
    if (!Supports(path))
        return nullptr;
    return std::make_unique<TShelfItem>(path, PATH_LOAD_NO_IMAGE, 0);
}

bool TShelfProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                           int options, int imageSize, int,
                                           const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    if (dynamic_cast<THomeItem*>(item) && PhotoShelf().Count() > 0)
        list.Add(std::make_unique<TShelfItem>(ShelfPlace, options, imageSize));
    FinalCallBack(sender, item, list, callBack);
    return true;
}
