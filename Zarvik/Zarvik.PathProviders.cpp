/*
 * Implements the base behaviour of items, providers and their manager, which concrete places
 * override. A path goes to the manager, which asks the providers in order and lets the first that
 * supports it make the item; the item later finds its provider through the same manager. Listings
 * run through a provider and then its sub-providers, filling one shared list and reporting through
 * a callback. The two hooks and the provider list are the state shared between threads, and each
 * is copied under its lock before use.
 */
#include "Zarvik.PathProviders.h"

#include "uExceptions.h"

#include <algorithm>
#include <climits>

namespace Zarvik {

namespace {

const QString NotSupportedText = QStringLiteral("Not supported!");

// The hooks are set at start-up and read on every thread that makes items.
std::mutex HooksLock;
TPathItemDisplayNameHook DisplayNameHook;
TPathItemImageHook ImageHook;

} // namespace

std::unique_ptr<TPathImage> TPathImage::CreateFromIcon(QImage icon) {
    auto image = std::make_unique<TPathImage>();
    // A null icon skips the conversion and stays null, though the result still counts as an icon.
    if (!icon.isNull() && icon.format() != QImage::Format_ARGB32)
        icon = icon.convertToFormat(QImage::Format_ARGB32);
    image->FImage = std::move(icon);
    image->FIsIcon = true;
    return image;
}

// Unlike an icon, a bitmap keeps the pixel format it came in.
std::unique_ptr<TPathImage> TPathImage::CreateFromBitmap(QImage bitmap) {
    auto image = std::make_unique<TPathImage>();
    image->FImage = std::move(bitmap);
    return image;
}

void TPathImage::Clear() {
    FImage = QImage();
    FIsIcon = false;
}

QImage TPathImage::DetachImage() {
    QImage image = std::move(FImage);
    // Clearing after the move also drops the icon flag, so the object reads like a newly made one.
    Clear();
    return image;
}

std::unique_ptr<TPathImage> TPathImage::Copy() const {
    auto image = std::make_unique<TPathImage>();
    // QImage shares its pixels until one side writes, so this costs little and the two stay
    // independent.
    image->FImage = FImage;
    image->FIsIcon = FIsIcon;
    return image;
}

TPathItem::TPathItem() = default;

// Options and image size are kept so that LoadStoredImage can load the picture later with the same
// settings.
TPathItem::TPathItem(const QString& path, int options, int imageSize)
    : FPath(path), FDisplayName(path), FOptions(options), FImageSize(imageSize), FChildHint(true) {}

TPathItem::~TPathItem() = default;

TPathImage* TPathItem::GetImage() {
    // A failed load is not remembered: while there is no image, each call tries again.
    if (!FImage)
        LoadStoredImage();
    return FImage.get();
}

TPathItem* TPathItem::GetParent() {
    // A null answer is not kept either, so an item at the top asks again on each call.
    if (!FParent)
        FParent = InternalGetParent();
    return FParent.get();
}

TPathProvider* TPathItem::GetProvider() {
    return PathProviderManager().FindForItem(this);
}

std::unique_ptr<TPathItem> TPathItem::Copy() const {
    // The virtual call picks the class and Assign then fills in the values; a subclass without its
    // own override would be copied as a plain TPathItem.
    std::unique_ptr<TPathItem> copy = InternalCreateNewInstance();
    copy->Assign(*this);
    return copy;
}

void TPathItem::Assign(const TPathItem& other) {
    FImage.reset();
    // The old parent belonged to the old path; the next GetParent makes one for the new path.
    // Options, image size and tag are not taken over from the other item.
    FParent.reset();
    FChildHint = other.FChildHint;
    // Read through the virtual getters, so a subclass that computes its path or name hands over
    // what it shows.
    FPath = other.GetPath();
    FDisplayName = other.GetDisplayName();
    if (other.FImage)
        FImage = other.FImage->Copy();
}

bool TPathItem::LoadImage(int, int) {
    return false;
}

bool TPathItem::EqualsTo(const TPathItem* other) const {
    return other && GetPath() == other->GetPath();
}

void TPathItem::ApplyDisplayNameHook() {
    TPathItemDisplayNameHook hook;
    {
        // The lock covers only the copying. The hook runs after it is released, so it may be slow,
        // make other items or replace a hook without deadlocking on this non-recursive mutex.
        const std::lock_guard<std::mutex> lock(HooksLock);
        hook = DisplayNameHook;
    }
    if (hook)
        hook(*this);
}

void TPathItem::ApplyImageHook(int imageSize) {
    TPathItemImageHook hook;
    {
        const std::lock_guard<std::mutex> lock(HooksLock);
        hook = ImageHook;
    }
    if (hook)
        hook(*this, imageSize);
}

std::unique_ptr<TPathItem> TPathItem::InternalCreateNewInstance() const {
    return std::make_unique<TPathItem>();
}

TPathItemDisplayNameHook SetOnPathItemDisplayName(TPathItemDisplayNameHook hook) {
    const std::lock_guard<std::mutex> lock(HooksLock);
    std::swap(DisplayNameHook, hook);
    return hook;
}

TPathItemImageHook SetOnPathItemImage(TPathItemImageHook hook) {
    const std::lock_guard<std::mutex> lock(HooksLock);
    std::swap(ImageHook, hook);
    return hook;
}

void TPathItemCollection::Add(std::unique_ptr<TPathItem> item) {
    // Null items are dropped, so Count, and with it the packet test, covers real items only.
    if (item)
        FItems.push_back(std::move(item));
}

std::vector<std::unique_ptr<TPathItem>> TPathItemCollection::TakeAll() {
    std::vector<std::unique_ptr<TPathItem>> items;
    items.swap(FItems);
    return items;
}

TPathProvider::~TPathProvider() = default;

bool TPathProvider::InternalFillChildList(QObject*, TPathItem*, TPathItemCollection&, int, int, int,
                                          const TLoadListCallBack&) {
    return false;
}

bool TPathProvider::ExtractPreview(TPathItem*, int, int, QImage&) {
    return false;
}

bool TPathProvider::Supports(const QString&) {
    return false;
}

bool TPathProvider::SupportsItem(TPathItem*) {
    return false;
}

bool TPathProvider::SupportsFeature(const QString&) {
    return false;
}

bool TPathProvider::ExecuteFeature(QObject*, TPathItemCollection&, const QString& feature,
                                   TPathFeatureOptions*) {
    // Overrides that call this first get the exception for unsupported features and go on only
    // with supported ones.
    if (!SupportsFeature(feature))
        throw Exception(NotSupportedText);
    return false;
}

std::unique_ptr<TPathItem> TPathProvider::CreateFromPath(const QString&) {
    return nullptr;
}

bool TPathProvider::FillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                                  int imageSize, int packetSize, const TLoadListCallBack& callBack) {
    // The result alone decides whether the chain goes on; a breakLoop set by the callback is not
    // seen here. All providers append to the same list, so items left by one count towards the
    // packets of the next.
    bool result = InternalFillChildList(sender, item, list, options, imageSize, packetSize, callBack);
    for (TPathProvider* provider : FSubProviders) {
        if (!result)
            break;
        result =
            provider->InternalFillChildList(sender, item, list, options, imageSize, packetSize, callBack);
    }
    return result;
}

bool TPathProvider::FillChildListRef(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                                     int imageSize, int packetSize, const TLoadListCallBackRef& callBack) {
    return FillChildList(sender, item, list, options, imageSize, packetSize, callBack);
}

bool TPathProvider::FillChildListAll(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                                     int imageSize) {
    const TLoadListCallBack goOn = [](QObject*, TPathItem*, TPathItemCollection&, bool& breakLoop) {
        breakLoop = false;
    };
    // Calling the internal listing leaves the sub-providers out. With INT_MAX as packet size no
    // realistic count after an append is a multiple of it, so the packet test does not fire.
    return InternalFillChildList(sender, item, list, options, imageSize, INT_MAX, goOn);
}

void TPathProvider::RegisterSubProvider(TPathProvider* provider, bool insertFirst) {
    if (!provider)
        return;
    // Repeated front inserts reverse the order: A, then B, both inserted first, are asked as B, A.
    if (insertFirst)
        FSubProviders.insert(FSubProviders.begin(), provider);
    else
        FSubProviders.push_back(provider);
}

bool TPathProvider::PacketBreak(QObject* sender, TPathItem* item, TPathItemCollection& list, int packetSize,
                                const TLoadListCallBack& callBack) {
    // With a packet size of 10 the callback runs at 10, 20 and 30 items if they stay in the list;
    // if it takes them out, the count starts again and it runs after every 10 appended. Raising
    // the size to at least 1 avoids a division by zero and makes 0 report every item.
    if (!callBack || list.Count() % std::max(packetSize, 1) != 0)
        return false;
    bool breakLoop = false;
    callBack(sender, item, list, breakLoop);
    return breakLoop;
}

void TPathProvider::FinalCallBack(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                  const TLoadListCallBack& callBack) {
    if (!callBack)
        return;
    // The callback's signature needs the flag, but the listing is over, so its value is ignored.
    bool breakLoop = false;
    callBack(sender, item, list, breakLoop);
}

TPathProviderManager::TPathProviderManager() = default;

TPathProviderManager::~TPathProviderManager() = default;

std::unique_ptr<TPathItem> TPathProviderManager::CreatePathItem(const QString& path) const {
    // The first supporting provider settles it: if it makes no item, the null is returned and
    // later providers are not asked.
    for (TPathProvider* provider : Providers())
        if (provider->Supports(path))
            return provider->CreateFromPath(path);
    return nullptr;
}

bool TPathProviderManager::Supports(const QString& path) const {
    for (TPathProvider* provider : Providers())
        if (provider->Supports(path))
            return true;
    return false;
}

bool TPathProviderManager::ExecuteFeature(QObject* sender, const QString& path,
                                          const QString& feature) const {
    std::unique_ptr<TPathItem> item = CreatePathItem(path);
    if (!item)
        return false;
    // Found before the item moves into the collection, as the pointer is null afterwards. It comes
    // from SupportsItem, so it need not be the provider that made the item.
    TPathProvider* provider = item->GetProvider();
    // Asking first turns an unsupported feature into false, where the base ExecuteFeature would
    // throw.
    if (!provider || !provider->SupportsFeature(feature))
        return false;
    TPathItemCollection items;
    // The collection owns the item from here and frees it on return, unless the feature took it
    // out.
    items.Add(std::move(item));
    return provider->ExecuteFeature(sender, items, feature, nullptr);
}

TPathProvider* TPathProviderManager::FindForItem(TPathItem* item) const {
    if (!item)
        return nullptr;
    for (TPathProvider* provider : Providers())
        if (provider->SupportsItem(item))
            return provider;
    return nullptr;
}

int TPathProviderManager::GetCount() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FProviders.size());
}

std::vector<TPathProvider*> TPathProviderManager::Providers() const {
    const std::lock_guard<std::mutex> lock(FLock);
    // The plain pointers stay valid after the lock is released, because the manager owns the
    // providers and registration only adds to them.
    std::vector<TPathProvider*> providers;
    providers.reserve(FProviders.size());
    for (const auto& provider : FProviders)
        providers.push_back(provider.get());
    return providers;
}

void TPathProviderManager::RegisterProvider(std::unique_ptr<TPathProvider> provider) {
    if (!provider)
        return;
    const std::lock_guard<std::mutex> lock(FLock);
    FProviders.push_back(std::move(provider));
}

void TPathProviderManager::RegisterProviderFirst(std::unique_ptr<TPathProvider> provider) {
    if (!provider)
        return;
    const std::lock_guard<std::mutex> lock(FLock);
    FProviders.insert(FProviders.begin(), std::move(provider));
}

TPathProviderManager& PathProviderManager() {
    // C++ makes a local static once even when several threads arrive together, so first use needs
    // no lock of its own.
    static TPathProviderManager manager;
    return manager;
}

} // namespace Zarvik
