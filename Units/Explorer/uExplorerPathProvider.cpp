/*
 * Holds what the providers and items of the collection's places share: translated texts, the
 * current collection, path matching, command dispatch and picture scaling. Matching and name
 * extraction both rest on the path form "<place>\<name>". TNamedPlacesProvider turns a feature
 * name into a call of a virtual method that the subclass implements. Root items finish their
 * construction through Init or InitNamed, which set the name and then load the icon.
 */
#include "uExplorerPathProvider.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uDBManager.h"
#include "uIconUtils.h"
#include "uJpegUtils.h"
#include "uTranslate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

const QString PathScope = QStringLiteral("Path");

} // namespace

QString TExplorerPathProvider::GetTranslateID() const {
    return PathScope;
}

// GetTranslateID is virtual, so a subclass that overrides it moves its L texts into its own scope.
QString TExplorerPathProvider::L(const QString& text) const {
    return TranslateText(text, GetTranslateID());
}

std::shared_ptr<IDBContext> TExplorerPathProvider::Context() const {
    return CurrentCollectionContext();
}

bool TNamedPlacesProvider::Supports(const QString& path) {
    // The + 1 steps over the separator: for "Persons", the path "Persons\Ann" leaves "Ann" and
    // matches, "Persons\Ann\2010" leaves "Ann\2010" and does not. The bare "Persons" leaves an
    // empty rest and matches.
    return StartsWithAsciiCI(path, FPlace) && !path.mid(FPlace.size() + 1).contains(u'\\');
}

bool TNamedPlacesProvider::SupportsFeature(const QString& feature) {
    return feature == Zarvik::PATH_FEATURE_DELETE || feature == Zarvik::PATH_FEATURE_PROPERTIES ||
           feature == Zarvik::PATH_FEATURE_RENAME;
}

bool TNamedPlacesProvider::ExecuteFeature(QObject* sender, Zarvik::TPathItemCollection& items,
                                          const QString& feature, Zarvik::TPathFeatureOptions* options) {
    TExplorerPathProvider::ExecuteFeature(sender, items, feature, options);
    if (feature == Zarvik::PATH_FEATURE_DELETE)
        return DeletePlace(sender, items);
    if (feature == Zarvik::PATH_FEATURE_PROPERTIES)
        return ShowPlaceProperties(items);
    // Reached for any feature but the two above. The cast gives null both for null options and for
    // options of another class.
    const auto* edit = dynamic_cast<Zarvik::TPathFeatureEditOptions*>(options);
    return edit && RenamePlace(sender, items, edit->NewName);
}

void TNamedPlacesProvider::AnnounceRename(QObject* sender, int id, const TChangedFields& fields,
                                          const TEventValues& values) {
    // The zero timer fires from the application's event loop, after the caller has returned, so
    // the lambda keeps its own copies of the arguments. Should the sender be destroyed before
    // that, the QPointer is null and the event goes out without a sender.
    QTimer::singleShot(0, QCoreApplication::instance(), [sender = QPointer<QObject>(sender), id, fields, values] {
        CollectionEvents().DoIDEvent(sender.data(), id, fields, values);
    });
}

void TCollectionPlaceRootItem::Init(const QString& place, int options, int imageSize) {
    // The path keeps the untranslated word, so matching by path does not depend on the language;
    // only the display name is translated.
    SetPath(place);
    InitNamed(TranslateText(place, PathScope), options, imageSize);
}

// Call it from the constructor of a class that defines IconName: LoadImage needs that name, and it
// is pure virtual here.
void TCollectionPlaceRootItem::InitNamed(const QString& displayName, int options, int imageSize) {
    SetDisplayName(displayName);
    if (!(options & Zarvik::PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TCollectionPlaceRootItem::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, IconName(), imageSize);
    return true;
}

std::unique_ptr<Zarvik::TPathItem> TCollectionPlaceRootItem::InternalGetParent() const {
    return std::make_unique<Zarvik::THomeItem>();
}

void SetResourceIcon(Zarvik::TPathItem& item, const QString& name, int imageSize) {
    // The old image goes first, so a name without an icon leaves no stale picture behind.
    item.UpdateImage(nullptr);
    QImage icon = LoadIconFromResourceEx(name, imageSize);
    if (!icon.isNull())
        item.UpdateImage(Zarvik::TPathImage::CreateFromIcon(std::move(icon)));
}

std::optional<QString> NameAfterPlace(const Zarvik::TPathItem& item) {
    const QString path = item.GetPath();
    const qsizetype slash = path.indexOf(u'\\');
    // "Persons" gives nothing, while "Persons\" gives an empty name; callers can tell the two
    // apart.
    if (slash < 0)
        return std::nullopt;
    return path.mid(slash + 1);
}

QString AsciiLowered(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    return result;
}

bool StartsWithAsciiCI(const QString& text, const QString& prefix) {
    return text.size() >= prefix.size() && AsciiLowered(text.left(prefix.size())) == AsciiLowered(prefix);
}

QImage PictureThumbnail(TJPEGImage& picture, int options, int size) {
    if (picture.Empty() || size <= 0)
        return QImage();
    // The scale must be set before AssignJpeg decodes the picture. The decoded size need not fit
    // the square exactly, so KeepProportions does the final fit.
    JPEGScale(picture, size, size);
    QImage bitmap;
    AssignJpeg(bitmap, picture);
    FreeJpegBitmap(picture);
    if (bitmap.isNull())
        return bitmap;
    KeepProportions(bitmap, size, size);
    if (options & Zarvik::PATH_LOAD_FOR_IMAGE_LIST)
        CenterBitmap24To32(bitmap, size);
    return bitmap;
}

QImage PicturePreview(TJPEGImage& picture, int width, int height) {
    if (picture.Empty())
        return QImage();
    QImage bitmap;
    AssignJpeg(bitmap, picture);
    FreeJpegBitmap(picture);
    if (!bitmap.isNull())
        KeepProportions(bitmap, width, height);
    return bitmap;
}
