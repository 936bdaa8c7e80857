// The path model with fake providers: the order providers are asked in, features, and the rhythm of
// packets in listings.
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

#include <QColor>

#include <vector>

using namespace Zarvik;

namespace {

class TFakeProvider;

// Names its provider, so that a test sees who made it and the manager finds the provider without
// asking the process's manager.
class TFakeItem : public TPathItem {
public:
    // Makes an item with no provider; InternalCreateNewInstance needs such a bare instance of the
    // same type.
    TFakeItem() = default;
    TFakeItem(const QString& path, TPathProvider* provider) : TPathItem(path, PATH_LOAD_NO_IMAGE, 0) {
        FProvider = provider;
    }
    TPathProvider* GetProvider() override { return FProvider; }

protected:
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override {
        return std::make_unique<TFakeItem>();
    }

private:
    // Not owned, and may be null. An item must not outlive the provider it names if GetProvider()
    // is still to be used.
    TPathProvider* FProvider = nullptr;
};

// Supports paths starting with its prefix and lists `Items` children named prefix + number.
class TFakeProvider : public TPathProvider {
public:
    // The result is what the listing returns at its end. With false, a parent asks none of the
    // sub-providers that come after this one.
    TFakeProvider(QString prefix, int items, bool result = true)
        : Prefix(std::move(prefix)), Items(items), Result(result) {}

    // Works in the order a real listing follows: add one item, let PacketBreak decide whether to
    // report, stop if it says so. FinalCallBack runs after the loop in either case, so a listing
    // that was broken off still reports once more.
    bool InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int, int,
                               int packetSize, const TLoadListCallBack& callBack) override {
        ++Listings;
        for (int i = 0; i < Items; ++i) {
            list.Add(std::make_unique<TFakeItem>(Prefix + QString::number(i), this));
            if (PacketBreak(sender, item, list, packetSize, callBack))
                break;
        }
        FinalCallBack(sender, item, list, callBack);
        return Result;
    }
    // Every string starts with an empty prefix, so that case is ruled out first; otherwise such a
    // provider would claim all paths.
    bool Supports(const QString& path) override { return !Prefix.isEmpty() && path.startsWith(Prefix); }
    bool SupportsFeature(const QString& feature) override { return Features.contains(feature); }
    bool ExecuteFeature(QObject* sender, TPathItemCollection& items, const QString& feature,
                        TPathFeatureOptions* options) override {
        // The base raises for a feature that SupportsFeature refuses, so what is recorded below
        // was really supported.
        TPathProvider::ExecuteFeature(sender, items, feature, options);
        for (int i = 0; i < items.Count(); ++i)
            Executed.append(feature + u':' + items[i]->GetPath());
        return true;
    }
    // Accepts a path without checking the prefix; asking Supports first is up to the caller.
    std::unique_ptr<TPathItem> CreateFromPath(const QString& path) override {
        return std::make_unique<TFakeItem>(path, this);
    }

    QString Prefix;
    int Items = 0;
    bool Result = true;
    // Compared as whole strings with case, so "Delete" does not match "delete".
    QStringList Features;
    QStringList Executed;
    // How often a listing was run, which shows whether a sub-provider was asked at all.
    int Listings = 0;
};

// Behaves just like its base. It exists as a second type, so that lookups by class have something
// to tell apart.
class TOtherFakeProvider : public TFakeProvider {
public:
    using TFakeProvider::TFakeProvider;
};

// Passes ownership to the manager and keeps a plain pointer for the test, valid as long as the
// manager lives.
TFakeProvider* Register(TPathProviderManager& manager, std::unique_ptr<TFakeProvider> provider) {
    TFakeProvider* raw = provider.get();
    manager.RegisterProvider(std::move(provider));
    return raw;
}

// Each call of the callback as the path of the list's last item, or "-" for an empty list.
struct TCallRecorder {
    QStringList Calls;
    int BreakAtCall = 0;    // 0: never
    bool TakeItems = false; // moves the items out, as a window does
    std::vector<std::unique_ptr<TPathItem>> Taken;

    // The function keeps a pointer to the recorder, which must therefore outlive the listing.
    TLoadListCallBack CallBack() {
        return [this](QObject*, TPathItem*, TPathItemCollection& list, bool& breakLoop) {
            // Noted before the items are taken, or each call would be recorded as an empty list.
            Calls.append(list.Count() ? list[list.Count() - 1]->GetPath() : QStringLiteral("-"));
            if (TakeItems)
                for (auto& item : list.TakeAll())
                    Taken.push_back(std::move(item));
            // Written on each call, so one call alone asks to stop. The count is at least 1 by now
            // and never equals a BreakAtCall of 0.
            breakLoop = Calls.size() == BreakAtCall;
        };
    }
};

TEST(PathProviderManager, FirstRegisteredProviderWins) {
    TPathProviderManager manager;
    manager.RegisterProvider(std::make_unique<TMyComputerProvider>());
    TFakeProvider* wide = Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("Groups"), 0));
    Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("Groups\\"), 0));

    // Both group providers support this path. The one registered first makes the item, although
    // the other's prefix is longer and fits more closely.
    const auto group = manager.CreatePathItem(QStringLiteral("Groups\\Family"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetProvider(), wide);
    EXPECT_EQ(group->GetPath(), QStringLiteral("Groups\\Family"));

    const auto home = manager.CreatePathItem(QString());
    EXPECT_NE(dynamic_cast<THomeItem*>(home.get()), nullptr);
    EXPECT_EQ(home->GetDisplayName(), QStringLiteral("My Computer"));

    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("xyz")), nullptr);
    EXPECT_FALSE(manager.Supports(QStringLiteral("xyz")));
    EXPECT_TRUE(manager.Supports(QStringLiteral("Groups\\x")));
    EXPECT_EQ(manager.GetCount(), 3);
    // A derived class counts as a match too, and the search again runs in order of registration.
    EXPECT_EQ(manager.FindByClass<TFakeProvider>(), wide);
    EXPECT_NE(manager.FindByClass<TOtherFakeProvider>(), nullptr);
    EXPECT_NE(manager.FindByClass<TMyComputerProvider>(), nullptr);
    EXPECT_EQ(manager.FindForItem(home.get()), manager.FindByClass<TMyComputerProvider>());
    EXPECT_EQ(manager.FindForItem(nullptr), nullptr);
}

// A provider that supports a path has the last word on it. If it then makes no item, the result is
// null and the second provider, which could have made one, is not asked.
TEST(PathProviderManager, ProviderThatMakesNoItemEndsTheSearch) {
    class TRefusing : public TFakeProvider {
    public:
        using TFakeProvider::TFakeProvider;
        std::unique_ptr<TPathItem> CreateFromPath(const QString&) override { return nullptr; }
    };
    TPathProviderManager manager;
    manager.RegisterProvider(std::make_unique<TRefusing>(QStringLiteral("A"), 0));
    Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("A"), 0));
    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("A1")), nullptr);
}

TEST(PathProviderManager, FeaturesRunOnTheItemAloneOrRaise) {
    TPathProviderManager manager;
    TFakeProvider* groups = Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("Groups"), 0));
    groups->Features = QStringList{PATH_FEATURE_DELETE};

    // The manager makes an item from the path and passes it on in a list of its own, which is why
    // the record holds exactly this one path.
    EXPECT_TRUE(manager.ExecuteFeature(nullptr, QStringLiteral("Groups\\A"), PATH_FEATURE_DELETE));
    EXPECT_EQ(groups->Executed, QStringList{QStringLiteral("delete:Groups\\A")});
    // The manager asks first and answers false; the provider itself raises.
    EXPECT_FALSE(manager.ExecuteFeature(nullptr, QStringLiteral("Groups\\A"), PATH_FEATURE_RENAME));
    EXPECT_FALSE(manager.ExecuteFeature(nullptr, QStringLiteral("xyz"), PATH_FEATURE_DELETE));

    TPathItemCollection items;
    items.Add(groups->CreateFromPath(QStringLiteral("Groups\\A")));
    TPathFeatureEditOptions rename;
    rename.NewName = QStringLiteral("B");
    for (const QString& feature : {PATH_FEATURE_RENAME, QStringLiteral("Delete"), QString()}) {
        SCOPED_TRACE(feature.toStdString());
        // Caught by hand instead of with EXPECT_THROW, because the message is checked as well.
        try {
            groups->ExecuteFeature(nullptr, items, feature, &rename);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Not supported!"));
        }
    }
    // The base provider answers false for what it supports.
    TMyComputerProvider computer;
    EXPECT_FALSE(computer.ExecuteFeature(nullptr, items, PATH_FEATURE_CHILD_LIST, nullptr));
    EXPECT_THROW(computer.ExecuteFeature(nullptr, items, PATH_FEATURE_DELETE, nullptr), Exception);
}

// The parent lists "P" items; sub-providers "A" and "B" follow while the result stays true.
TEST(PathProviderListing, PacketRhythm) {
    // A packet is reported when the number of items in the list is a multiple of the packet size,
    // and each provider adds one final report. The count covers the whole list, not the provider's
    // own share. Size 2: P1 at 2 items, P3 at 4, P4 as final; A0 is the sixth and is reported
    // twice, B0 the seventh and is reported once, as final.
    const struct {
        const char* Name;
        int PacketSize;
        int BreakAtCall;
        // Emptying the list in the callback restarts the count. With size 2, A0 is then alone in
        // the list and gets its final report only, where it got two before.
        bool TakeItems;
        bool SubAResult;
        QStringList Calls;
        // Items left in the caller's list. After the break at P1 that is P0, P1, A0 and B0: the
        // break ends the parent's own loop, not the sub-providers that follow.
        int Kept;
        bool Result;
    } cases[] = {
        {"size 1", 1, 0, false, true, {"P0", "P1", "P2", "P3", "P4", "P4", "A0", "A0", "B0", "B0"}, 7, true},
        {"size 2", 2, 0, false, true, {"P1", "P3", "P4", "A0", "A0", "B0"}, 7, true},
        {"size 3", 3, 0, false, true, {"P2", "P4", "A0", "A0", "B0"}, 7, true},
        {"size 0 counts as 1",
         0,
         0,
         false,
         true,
         {"P0", "P1", "P2", "P3", "P4", "P4", "A0", "A0", "B0", "B0"},
         7,
         true},
        {"items taken, size 2", 2, 0, true, true, {"P1", "P3", "P4", "A0", "B0"}, 0, true},
        {"break stops the provider", 1, 2, false, true, {"P0", "P1", "P1", "A0", "A0", "B0", "B0"}, 4, true},
        {"false skips later providers", 2, 0, false, false, {"P1", "P3", "P4", "A0", "A0"}, 6, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TPathProviderManager manager;
        TFakeProvider* parent = Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("P"), 5));
        TFakeProvider* subA =
            Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("A"), 1, row.SubAResult));
        TFakeProvider* subB = Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("B"), 1));
        // With false a sub-provider goes to the end of the line, so A is asked before B.
        parent->RegisterSubProvider(subA, false);
        parent->RegisterSubProvider(subB, false);

        TCallRecorder recorder;
        recorder.BreakAtCall = row.BreakAtCall;
        recorder.TakeItems = row.TakeItems;
        TPathItemCollection list;
        TFakeItem item(QStringLiteral("P"), parent);
        const bool result =
            parent->FillChildList(nullptr, &item, list, 0, 0, row.PacketSize, recorder.CallBack());
        EXPECT_EQ(result, row.Result);
        EXPECT_EQ(recorder.Calls, row.Calls);
        EXPECT_EQ(list.Count(), row.Kept);
        // A sub-provider that returns false ends the round, and the parent hands that false on to
        // the caller.
        EXPECT_EQ(subB->Listings, row.SubAResult ? 1 : 0);
    }
}

// An empty callback is allowed: the list simply fills, three items from the parent and two from
// the sub-provider. FillChildListAll stays with the provider's own three.
TEST(PathProviderListing, WithoutCallbackAndAllInOne) {
    TPathProviderManager manager;
    TFakeProvider* parent = Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("P"), 3));
    TFakeProvider* sub = Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("A"), 2));
    parent->RegisterSubProvider(sub, true);
    TFakeItem item(QStringLiteral("P"), parent);

    TPathItemCollection list;
    EXPECT_TRUE(parent->FillChildListRef(nullptr, &item, list, 0, 0, 1, TLoadListCallBack()));
    EXPECT_EQ(list.Count(), 5);

    // One go: no sub-provider, no packets.
    list.FreeItems();
    EXPECT_TRUE(parent->FillChildListAll(nullptr, &item, list, 0, 0));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2]->GetPath(), QStringLiteral("P2"));
    // Still the one run from the first call, so the second one did not touch the sub-provider.
    EXPECT_EQ(sub->Listings, 1);
}

TEST(PathProviderManager, SubProvidersByClassInRegistrationOrder) {
    TPathProviderManager manager;
    TFakeProvider* parent = Register(manager, std::make_unique<TFakeProvider>(QStringLiteral("P"), 0));
    Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("A"), 1));
    Register(manager, std::make_unique<TOtherFakeProvider>(QStringLiteral("B"), 1));
    // Every TFakeProvider but the parent itself is a TOtherFakeProvider; the parent is found first.
    manager.RegisterSubProvider<TFakeProvider, TOtherFakeProvider>(true);
    manager.RegisterSubProvider<TOtherFakeProvider, TMyComputerProvider>(false); // no such sub: nothing

    TCallRecorder recorder;
    TPathItemCollection list;
    TFakeItem item(QStringLiteral("P"), parent);
    // The parent has no items of its own and the packet is larger than the whole list, so what
    // remains is the order of the sub-providers.
    parent->FillChildList(nullptr, &item, list, 0, 0, 100, recorder.CallBack());
    ASSERT_EQ(list.Count(), 2);
    // Each put at the front: the later registered comes first.
    EXPECT_EQ(list[0]->GetPath(), QStringLiteral("B0"));
    EXPECT_EQ(list[1]->GetPath(), QStringLiteral("A0"));
}

// The hooks apply to the whole process. Each setter returns the hook it replaces, and both are put
// back at the end, so that later tests see plain names again.
TEST(PathItem, ParentImageAndHooks) {
    // The display-name hook sees every home item made; the image hook gives it its picture.
    const auto oldName = SetOnPathItemDisplayName(
        [](TPathItem& item) { item.SetDisplayName(QStringLiteral("Computer of ") + item.GetDisplayName()); });
    const auto oldImage = SetOnPathItemImage([](TPathItem& item, int size) {
        QImage icon(size, size, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        item.UpdateImage(TPathImage::CreateFromIcon(icon));
    });
    // Without PATH_LOAD_NO_IMAGE the item asks for its picture while it is being constructed, here
    // 16 pixels in size.
    THomeItem home(QString(), 0, 16);
    EXPECT_EQ(home.GetDisplayName(), QStringLiteral("Computer of My Computer"));
    ASSERT_NE(home.Image(), nullptr);
    EXPECT_TRUE(home.Image()->IsIcon());
    EXPECT_EQ(home.Image()->GetGraphic().size(), QSize(16, 16));
    EXPECT_EQ(home.GetParent(), nullptr);

    // Without an image yet, GetImage loads it with the stored size.
    THomeItem later(QString(), PATH_LOAD_NO_IMAGE, 24);
    EXPECT_EQ(later.Image(), nullptr);
    ASSERT_NE(later.GetImage(), nullptr);
    EXPECT_EQ(later.GetImage()->GetGraphic().size(), QSize(24, 24));
    // The caller becomes the owner of the picture and the item is left without one.
    const std::unique_ptr<TPathImage> taken = later.ExtractImage();
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(later.Image(), nullptr);

    SetOnPathItemDisplayName(oldName);
    SetOnPathItemImage(oldImage);
    EXPECT_EQ(THomeItem().GetDisplayName(), QStringLiteral("My Computer"));
}

TEST(PathImage, CopiesAndDetaches) {
    QImage bitmap(4, 4, QImage::Format_BGR888);
    bitmap.fill(Qt::blue);
    auto image = TPathImage::CreateFromBitmap(bitmap);
    EXPECT_FALSE(image->IsIcon());
    auto copy = image->Copy();
    EXPECT_FALSE(copy->IsIcon());
    // Takes the picture out of the copy, which then holds a null image. The original must not
    // notice, not even when the detached pixels are changed.
    QImage detached = copy->DetachImage();
    EXPECT_TRUE(copy->GetGraphic().isNull());
    detached.setPixelColor(0, 0, Qt::white);
    EXPECT_EQ(image->GetGraphic().pixelColor(0, 0), QColor(Qt::blue));

    // Icons are kept as 32-bit pictures with straight alpha.
    QImage premultiplied(2, 2, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(Qt::transparent);
    EXPECT_EQ(TPathImage::CreateFromIcon(premultiplied)->GetGraphic().format(), QImage::Format_ARGB32);
    // A null picture still gives an object, one whose graphic is null, so it can be used without
    // testing the pointer.
    EXPECT_TRUE(TPathImage::CreateFromIcon(QImage())->GetGraphic().isNull());
}

// Case counts, so "/Photos" and "/photos" are different places. A null item equals nothing, and
// the providers play no part, being null here.
TEST(PathItem, EqualsToComparesPathsExactly) {
    TFakeItem a(QStringLiteral("/Photos"), nullptr), b(QStringLiteral("/Photos"), nullptr),
        c(QStringLiteral("/photos"), nullptr);
    EXPECT_TRUE(a.EqualsTo(&b));
    EXPECT_FALSE(a.EqualsTo(&c));
    EXPECT_FALSE(a.EqualsTo(nullptr));
}

TEST(VirtualPaths, MarkerIsTheLastDoubleColonBeforeTheScheme) {
    // The path is cut at the last "::" in front of the first "://". In the fifth row that is the
    // one before "db"; the later "q::r" lies behind the scheme and is ignored. A path without such
    // a pair is not virtual and comes back whole, as "://x::y" does, where the double colon stands
    // on the wrong side.
    const struct {
        const char* Path;
        bool Virtual;
        const char* Real;
    } cases[] = {
        {"::db://Family", true, ""},
        {"/home/anna/Photos::files://*.jpg", true, "/home/anna/Photos"},
        {"/home/anna/a::b/Photos::images://x", true, "/home/anna/a::b/Photos"},
        {"/home/anna/a::b/Photos", false, "/home/anna/a::b/Photos"},
        {"/home/anna/a::b/c::d::db://q::r://s", true, "/home/anna/a::b/c::d"},
        {"/home/anna/Photos://x", false, "/home/anna/Photos://x"},
        {"://x::y", false, "://x::y"},
        {"", false, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Path);
        EXPECT_EQ(IsVirtualPath(QString::fromUtf8(row.Path)), row.Virtual);
        EXPECT_EQ(GetRealPath(QString::fromUtf8(row.Path)), QString::fromUtf8(row.Real));
    }
}

} // namespace
