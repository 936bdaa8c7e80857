#pragma once
// A family of test places, "Held" and "Held\<name>\…", whose listings and icons a test can hold back
// until it releases them, to decide in which order the workers of a window deliver. Each place lists
// the children the test gave it; it counts its living items, so a test sees that workers freed theirs.
// Register once per process with RegisterHeldPlaces (optionally also as My Computer's last
// sub-provider, which puts "Held" on the home item's listing).

#include "WaitSupport.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

inline const QString HeldRoot = QStringLiteral("Held");

class THeldPlaces {
public:
    static THeldPlaces& Instance() {
        static THeldPlaces places;
        return places;
    }

    // The children of a place, by name; they are listed in this order.
    void SetChildren(const QString& path, const QStringList& names) {
        std::lock_guard guard(FLock);
        FChildren[path] = names;
    }
    // Listings (or icon loads) of the path wait until released.
    void HoldListing(const QString& path) { Hold(FHeldListings, path); }
    void HoldIcon(const QString& path) { Hold(FHeldIcons, path); }
    void ReleaseListing(const QString& path) { Release(FHeldListings, path); }
    void ReleaseIcon(const QString& path) { Release(FHeldIcons, path); }
    // How many listings of the path have reached the hold or run (held or not).
    int ListingsStarted(const QString& path) {
        std::lock_guard guard(FLock);
        return FStarted.value(path);
    }
    // How many listings of the path have ended (before their caller has delivered them).
    int ListingsFinished(const QString& path) {
        std::lock_guard guard(FLock);
        return FFinished.value(path);
    }
    void ListingFinished(const QString& path) {
        std::lock_guard guard(FLock);
        ++FFinished[path];
    }
    void Reset() {
        {
            std::lock_guard guard(FLock);
            FChildren.clear();
            FHeldListings.clear();
            FHeldIcons.clear();
            FStarted.clear();
            FFinished.clear();
        }
        FChanged.notify_all();
    }

    QStringList ChildrenOf(const QString& path) {
        std::lock_guard guard(FLock);
        return FChildren.value(path);
    }
    void WaitListing(const QString& path) {
        {
            std::lock_guard guard(FLock);
            ++FStarted[path];
        }
        Wait(FHeldListings, path);
    }
    void WaitIcon(const QString& path) { Wait(FHeldIcons, path); }

    std::atomic<int> LiveItems{0};

private:
    void Hold(QSet<QString>& set, const QString& path) {
        std::lock_guard guard(FLock);
        set.insert(path);
    }
    void Release(QSet<QString>& set, const QString& path) {
        {
            std::lock_guard guard(FLock);
            set.remove(path);
        }
        FChanged.notify_all();
    }
    // Bounded: a test that forgets a release fails by its own checks instead of hanging.
    void Wait(QSet<QString>& set, const QString& path) {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, std::chrono::milliseconds(HangTimeoutMs),
                          [&] { return !set.contains(path); });
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    QMap<QString, QStringList> FChildren;
    QSet<QString> FHeldListings;
    QSet<QString> FHeldIcons;
    QMap<QString, int> FStarted;
    QMap<QString, int> FFinished;
};

class THeldItem : public Zarvik::TPathItem {
public:
    THeldItem() { ++THeldPlaces::Instance().LiveItems; }
    THeldItem(const QString& path, int options, int imageSize) : TPathItem(path, options, imageSize) {
        ++THeldPlaces::Instance().LiveItems;
        const int cut = path.lastIndexOf(QLatin1Char('\\'));
        SetDisplayName(cut < 0 ? path : path.mid(cut + 1));
        if (!(options & Zarvik::PATH_LOAD_NO_IMAGE))
            LoadImage(options, imageSize);
    }
    ~THeldItem() override { --THeldPlaces::Instance().LiveItems; }

    bool GetCanHaveChildren() const override { return true; }
    // A grey square after the hold; none for places named "NoIcon".
    bool LoadImage(int, int imageSize) override {
        THeldPlaces::Instance().WaitIcon(GetPath());
        if (GetPath().endsWith(QStringLiteral("NoIcon")))
            return false;
        const int size = imageSize > 0 ? imageSize : 16;
        QImage square(size, size, QImage::Format_ARGB32);
        square.fill(QColor(120, 120, 120));
        UpdateImage(Zarvik::TPathImage::CreateFromIcon(square));
        return true;
    }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override {
        const int cut = GetPath().lastIndexOf(QLatin1Char('\\'));
        if (cut < 0)
            return std::make_unique<Zarvik::THomeItem>();
        return std::make_unique<THeldItem>(GetPath().left(cut), Zarvik::PATH_LOAD_NO_IMAGE, 0);
    }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override {
        return std::make_unique<THeldItem>();
    }
};

class THeldProvider : public Zarvik::TPathProvider {
public:
    bool Supports(const QString& path) override {
        return path == HeldRoot || path.startsWith(HeldRoot + QLatin1Char('\\'));
    }
    bool SupportsItem(Zarvik::TPathItem* item) override { return dynamic_cast<THeldItem*>(item) != nullptr; }
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override {
        return std::make_unique<THeldItem>(path, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    }
    // The home item gets "Held"; a held place its children; each packet and the end as the rules say.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override {
        QStringList paths;
        const QString listed = dynamic_cast<Zarvik::THomeItem*>(item) ? QString() : item->GetPath();
        if (dynamic_cast<Zarvik::THomeItem*>(item)) {
            THeldPlaces::Instance().WaitListing(QString());
            paths.append(HeldRoot);
        } else if (dynamic_cast<THeldItem*>(item)) {
            THeldPlaces::Instance().WaitListing(item->GetPath());
            for (const QString& name : THeldPlaces::Instance().ChildrenOf(item->GetPath()))
                paths.append(item->GetPath() + QLatin1Char('\\') + name);
        } else {
            return true;
        }
        bool stopped = false;
        for (const QString& path : paths) {
            list.Add(std::make_unique<THeldItem>(path, options, imageSize));
            if ((stopped = PacketBreak(sender, item, list, packetSize, callBack)))
                break;
        }
        THeldPlaces::Instance().ListingFinished(listed);
        if (!stopped)
            FinalCallBack(sender, item, list, callBack);
        return true;
    }
};

// Once per process; `onHome` also puts "Held" on the home item's listing (after the other places).
inline void RegisterHeldPlaces(bool onHome) {
    static std::once_flag registered;
    std::call_once(registered, [onHome] {
        Zarvik::PathProviderManager().RegisterProvider(std::make_unique<THeldProvider>());
        if (onHome)
            Zarvik::PathProviderManager().RegisterSubProvider<Zarvik::TMyComputerProvider, THeldProvider>(
                false);
    });
}
