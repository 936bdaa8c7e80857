#pragma once
// The base of the explorer's own providers (the collection's places, devices, the shelf): translation
// in a scope of the provider's own and the current collection. Any thread.

#include "Zarvik.PathProviders.h"
#include "uDBContext.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class TExplorerPathProvider : public Zarvik::TPathProvider {
public:
    // The scope of the provider's texts.
    virtual QString GetTranslateID() const;
    // The text translated in that scope (the text itself without a translation).
    QString L(const QString& text) const;
    // The current collection, taken afresh on each call; empty before one is loaded. Listings on workers
    // take it once and keep it for the listing.
    std::shared_ptr<IDBContext> Context() const;
};

class TJPEGImage;
class TChangedFields;
struct TEventValues;

// A family of the collection's places, "<place>" and "<place>\<name>", whose named places can be
// deleted, renamed and shown. Features on the GUI thread.
class TNamedPlacesProvider : public TExplorerPathProvider {
public:
    explicit TNamedPlacesProvider(const QString& place) : FPlace(place) {}

    // The place's word (in any ASCII case) first, and no backslash after the one that ends it.
    bool Supports(const QString& path) override;
    // "delete", "properties" and "rename".
    bool SupportsFeature(const QString& feature) override;
    // The base's check first; "rename" without TPathFeatureEditOptions answers false.
    bool ExecuteFeature(QObject* sender, Zarvik::TPathItemCollection& items, const QString& feature,
                        Zarvik::TPathFeatureOptions* options) override;

protected:
    virtual bool DeletePlace(QObject* sender, Zarvik::TPathItemCollection& items) = 0;
    virtual bool RenamePlace(QObject* sender, Zarvik::TPathItemCollection& items, const QString& newName) = 0;
    virtual bool ShowPlaceProperties(Zarvik::TPathItemCollection& items) = 0;
    // Raises the collection event of a rename once the caller is done: a list renames in place from
    // inside its own edit, and the event reopens that list.
    static void AnnounceRename(QObject* sender, int id, const TChangedFields& fields,
                               const TEventValues& values);

private:
    const QString FPlace;
};

// A place right below the home item ("Groups", "Persons", "Date", "Collection", "Shelf"): named by the
// translation of its place (in the scope "Path" unless named otherwise), drawn with the program's icon
// of the place.
class TCollectionPlaceRootItem : public Zarvik::TPathItem {
public:
    TCollectionPlaceRootItem() = default;

    bool GetCanHaveChildren() const override { return true; }
    // The family's icon at the image size; true.
    bool LoadImage(int options, int imageSize) override;

protected:
    // Finishes the construction of a subclass (the icon name is virtual).
    void Init(const QString& place, int options, int imageSize);
    // The same for a place named otherwise; the path stays as given.
    void InitNamed(const QString& displayName, int options, int imageSize);
    TCollectionPlaceRootItem(const QString& path, int options, int imageSize)
        : TPathItem(path, options, imageSize) {}
    virtual QString IconName() const = 0;
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
};

// The item's image becomes the program's icon `name` at the size; none when there is no such icon.
void SetResourceIcon(Zarvik::TPathItem& item, const QString& name, int imageSize);
// What follows the first backslash of the item's path (the name of a group or person); nothing when the
// path has none.
std::optional<QString> NameAfterPlace(const Zarvik::TPathItem& item);

// Only the letters A-Z fold, so that no other letter turns into a place's prefix or marker; positions
// stay those of the text.
QString AsciiLowered(const QString& text);
bool StartsWithAsciiCI(const QString& text, const QString& prefix);

// A group's or person's picture as an item's thumbnail: decoded at the scale for size x size, shrunk to
// fit it and, with PATH_LOAD_FOR_IMAGE_LIST, centred on a transparent size x size square. Null for an
// empty picture or one without pixels. Any thread.
QImage PictureThumbnail(TJPEGImage& picture, int options, int size);
// The picture decoded whole and shrunk to fit width x height; null as above.
QImage PicturePreview(TJPEGImage& picture, int width, int height);
