#pragma once
// Places as path items, the providers that resolve paths to items and list their children in packets,
// and the manager that asks the registered providers in order.
//
// Threads: everything here may be called from any thread. Items and images are not shared between
// threads: a thread makes its own item (or a Copy) and hands items on only through its caller. The
// provider list is fixed once start-up registration is over; lookups copy it under the manager's lock and
// ask the providers outside it, so a slow provider never stalls other threads. Listings of different
// items run at the same time, each with its own list.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Zarvik {

class TPathProvider;

// Option bits of item creation, image loading and listings; a listing passes them on to every item.
constexpr int PATH_LOAD_NO_IMAGE = 1;          // the image is loaded later, through GetImage
constexpr int PATH_LOAD_DIRECTORIES_ONLY = 2;  // listings leave out files and plain device objects
constexpr int PATH_LOAD_FOR_IMAGE_LIST = 8;    // thumbnails centred on a transparent square
constexpr int PATH_LOAD_FAST = 16;             // a drive is named by its mount point, asking it nothing
constexpr int PATH_LOAD_ONLY_FILE_SYSTEM = 32; // the collection's places add nothing and call nothing
constexpr int PATH_LOAD_CHECK_CHILDREN = 64;   // drives and folders find out whether they hold a folder

// Feature names of ExecuteFeature, compared case-sensitively.
inline const QString PATH_FEATURE_CHILD_LIST = QStringLiteral("child_list");
inline const QString PATH_FEATURE_DELETE = QStringLiteral("delete");
inline const QString PATH_FEATURE_PROPERTIES = QStringLiteral("properties");
inline const QString PATH_FEATURE_RENAME = QStringLiteral("rename");

// The picture of an item: one image, an icon (Format_ARGB32) or a bitmap. Copies are value copies.
class TPathImage {
public:
    TPathImage() = default;
    static std::unique_ptr<TPathImage> CreateFromIcon(QImage icon);
    static std::unique_ptr<TPathImage> CreateFromBitmap(QImage bitmap);

    void Clear();
    // Hands the picture over; the image is empty afterwards.
    QImage DetachImage();
    std::unique_ptr<TPathImage> Copy() const;
    const QImage& GetGraphic() const { return FImage; }
    bool IsIcon() const { return FIsIcon; }

private:
    QImage FImage;
    bool FIsIcon = false;
};

// One place: its path in its provider's syntax, the text shown for it, its picture and a parent made on
// first use. An item owns its image and its parent (and so the whole chain of parents).
class TPathItem {
public:
    // An empty item: no image, no parent, Tag 0, ChildHint false.
    TPathItem();
    // Path and display name set to the path, ChildHint true. Subclasses then name the place and, unless
    // PATH_LOAD_NO_IMAGE, load the image.
    TPathItem(const QString& path, int options, int imageSize);
    virtual ~TPathItem();
    TPathItem(const TPathItem&) = delete;
    TPathItem& operator=(const TPathItem&) = delete;

    virtual QString GetPath() const { return FPath; }
    virtual QString GetDisplayName() const { return FDisplayName; }
    virtual void SetDisplayName(const QString& text) { FDisplayName = text; }
    // Loads the stored image first when there is none; still owned by the item (may be null).
    virtual TPathImage* GetImage();
    // Made on the first call and kept: two calls give the same object, owned by the item; null at the top.
    virtual TPathItem* GetParent();
    // The first registered provider that supports the item.
    virtual TPathProvider* GetProvider();
    virtual bool GetIsInternalIcon() const { return false; }
    virtual bool GetCanHaveChildren() const { return false; }
    virtual qint64 GetFileSize() { return 0; }
    // An item of the same class with path, name, ChildHint and an independent copy of the image.
    virtual std::unique_ptr<TPathItem> Copy() const;
    // Drops own image and parent; takes ChildHint, path, name and a copy of the other's image.
    virtual void Assign(const TPathItem& other);
    // Replaces the image with the class's icon or thumbnail; false when there is none.
    virtual bool LoadImage(int options, int imageSize);

    bool LoadStoredImage() { return LoadImage(FOptions, FImageSize); }
    // The other item exists and has the same path (letter case counting).
    bool EqualsTo(const TPathItem* other) const;
    // The image as it is, without loading; the caller owns what ExtractImage hands over.
    TPathImage* Image() const { return FImage.get(); }
    std::unique_ptr<TPathImage> ExtractImage() { return std::move(FImage); }
    void UpdateImage(std::unique_ptr<TPathImage> image) { FImage = std::move(image); }
    // Run the process's hooks, when set, on this item.
    void ApplyDisplayNameHook();
    void ApplyImageHook(int imageSize);

    int Options() const { return FOptions; }
    int ImageSize() const { return FImageSize; }
    // Free for the item's user (the folder tree keeps an image index here).
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    // Whether a tree shows an expand button (together with GetCanHaveChildren).
    bool ChildHint() const { return FChildHint; }
    void SetChildHint(bool hint) { FChildHint = hint; }

protected:
    // A new item for the parent place; null at the top.
    virtual std::unique_ptr<TPathItem> InternalGetParent() const { return nullptr; }
    // A new empty item of the object's own class: every item class overrides it.
    virtual std::unique_ptr<TPathItem> InternalCreateNewInstance() const;
    // For classes that keep a path other than the one they were given.
    void SetPath(const QString& path) { FPath = path; }

private:
    QString FPath;
    std::unique_ptr<TPathItem> FParent;
    std::unique_ptr<TPathImage> FImage;
    QString FDisplayName;
    int FOptions = 0;
    int FImageSize = 0;
    int FTag = 0;
    bool FChildHint = false;
};

// The process's hooks, set once at start-up (the explorer translates names and gives the program's
// icons to the home and network places). Called on whatever thread makes an item or loads its image.
using TPathItemDisplayNameHook = std::function<void(TPathItem& item)>;
using TPathItemImageHook = std::function<void(TPathItem& item, int imageSize)>;
// Each returns the hook it replaces; an empty one removes it.
TPathItemDisplayNameHook SetOnPathItemDisplayName(TPathItemDisplayNameHook hook);
TPathItemImageHook SetOnPathItemImage(TPathItemImageHook hook);

// The items passing between providers and their callers; it owns them.
class TPathItemCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TPathItem* operator[](int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    void Add(std::unique_ptr<TPathItem> item);
    // Moves every item out; the collection is empty afterwards.
    std::vector<std::unique_ptr<TPathItem>> TakeAll();
    void FreeItems() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TPathItem>> FItems;
};

class TPathFeatureOptions {
public:
    virtual ~TPathFeatureOptions() = default;
};

class TPathFeatureEditOptions : public TPathFeatureOptions {
public:
    QString NewName;
};

class TPathFeatureDeleteOptions : public TPathFeatureOptions {
public:
    bool Silent = false; // skips the confirmation question
};

// Called by a listing with the item whose children are listed and the list being filled. It may move
// items out of the list; setting breakLoop stops the provider adding more.
using TLoadListCallBack =
    std::function<void(QObject* sender, TPathItem* item, TPathItemCollection& currentItems, bool& breakLoop)>;
// One callback type serves both listing calls.
using TLoadListCallBackRef = TLoadListCallBack;

// One family of paths. A provider lists an item's children into a list in packets:
// - items are only appended, made with the caller's options and image size;
// - after each append, when the list's count is a multiple of the packet size, the callback runs;
// - at the end of its listing (also when it added nothing) the callback runs once more;
// - after the call the items left in the list are the caller's.
class TPathProvider {
public:
    virtual ~TPathProvider();

    // This provider's own listing; false when its source failed (later sub-providers are skipped then).
    virtual bool InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                       int options, int imageSize, int packetSize,
                                       const TLoadListCallBack& callBack);
    // Fills `bitmap` with a preview that fits width x height; false when the provider makes none.
    virtual bool ExtractPreview(TPathItem* item, int width, int height, QImage& bitmap);
    virtual bool Supports(const QString& path);
    // Own item classes, else Supports of the item's path.
    virtual bool SupportsItem(TPathItem* item);
    virtual bool SupportsFeature(const QString& feature);
    // Runs the feature on items of this provider (they stay the caller's). The base answers false for a
    // supported feature and raises Exception "Not supported!" for any other; overrides call it first.
    // "rename" takes its new name from TPathFeatureEditOptions and answers false without them.
    virtual bool ExecuteFeature(QObject* sender, TPathItemCollection& items, const QString& feature,
                                TPathFeatureOptions* options);
    // The item for a supported path; null when there is none. The caller owns it.
    virtual std::unique_ptr<TPathItem> CreateFromPath(const QString& path);

    // This provider's listing, then each sub-provider's in order while the result stays true.
    bool FillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                       int imageSize, int packetSize, const TLoadListCallBack& callBack);
    // FillChildList; an empty callback runs it without one.
    bool FillChildListRef(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                          int imageSize, int packetSize, const TLoadListCallBackRef& callBack);
    // This provider's listing alone, in one packet (the import lists a folder in one go).
    bool FillChildListAll(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                          int imageSize);
    // Start-up only: the manager owns the provider; it is asked after this one's own listing.
    void RegisterSubProvider(TPathProvider* provider, bool insertFirst);

protected:
    // The packet test after an append: true when the callback asked to stop. A size below 1 counts as 1.
    static bool PacketBreak(QObject* sender, TPathItem* item, TPathItemCollection& list, int packetSize,
                            const TLoadListCallBack& callBack);
    // The call at the end of a provider's listing.
    static void FinalCallBack(QObject* sender, TPathItem* item, TPathItemCollection& list,
                              const TLoadListCallBack& callBack);

private:
    std::vector<TPathProvider*> FSubProviders;
};

// Every provider, in registration order; owns them.
class TPathProviderManager {
public:
    TPathProviderManager();
    ~TPathProviderManager();
    TPathProviderManager(const TPathProviderManager&) = delete;
    TPathProviderManager& operator=(const TPathProviderManager&) = delete;

    // The item of the first provider that supports the path (whatever it makes); null when none does.
    std::unique_ptr<TPathItem> CreatePathItem(const QString& path) const;
    bool Supports(const QString& path) const;
    // The feature on the path's item alone, without options; false when no provider has the item or
    // its provider lacks the feature.
    bool ExecuteFeature(QObject* sender, const QString& path, const QString& feature) const;
    // The first provider that is a T (or derives from it); null when none.
    template <class T> T* FindByClass() const {
        for (TPathProvider* provider : Providers())
            if (auto* found = dynamic_cast<T*>(provider))
                return found;
        return nullptr;
    }
    TPathProvider* FindForItem(TPathItem* item) const;
    int GetCount() const;
    std::vector<TPathProvider*> Providers() const;

    // Start-up only.
    void RegisterProvider(std::unique_ptr<TPathProvider> provider);
    // Asked before every provider registered so far: for paths that also read as another provider's
    // (a search of a folder is a file-system path too).
    void RegisterProviderFirst(std::unique_ptr<TPathProvider> provider);
    // Every registered TSub becomes a sub-provider of the first registered TParent, in registration
    // order, each at the front or at the end; nothing happens without a TParent.
    template <class TParent, class TSub> void RegisterSubProvider(bool insertFirst) {
        const auto parent = FindByClass<TParent>();
        if (!parent)
            return;
        for (TPathProvider* provider : Providers())
            if (dynamic_cast<TSub*>(provider))
                parent->RegisterSubProvider(provider, insertFirst);
    }

private:
    mutable std::mutex FLock;
    std::vector<std::unique_ptr<TPathProvider>> FProviders;
};

// The process's manager, made on first use.
TPathProviderManager& PathProviderManager();

} // namespace Zarvik
