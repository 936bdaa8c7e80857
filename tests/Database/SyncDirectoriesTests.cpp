/*
 * Checks how a collection's folder list is kept in the settings: reading, saving, adding a default
 * folder and testing whether a path lies inside one. Folders are stored as numbered or named keys
 * under the collection's Directories key, and the fixture writes and lists those keys directly, so
 * the tested functions are compared with the raw storage. Saving and adding a default must also
 * send one event, which TFolderEvents counts. Its counter has to be created before the call it
 * watches.
 */
#include "SettingsTestSupport.h"
#include "uCollectionEvents.h"
#include "uDatabaseDirectories.h"
#include "uExceptions.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <gtest/gtest.h>

#include <QObject>

#include <limits>

namespace {

// Serves as the key under which the folders are stored; the tests create no file at this path.
const QString Collection = QStringLiteral("/home/ann/Photos.lumoria");

// Counts the folder-list announcements while it lives.
class TFolderEvents : public QObject {
public:
    TFolderEvents() { CollectionEvents().Subscribe(this, Handler()); }
    // Handler builds a new value on each call, so unsubscribing relies on two handlers for the
    // same object and method being equal. It must happen here, or a later event would reach a
    // destroyed object.
    ~TFolderEvents() override { CollectionEvents().Unsubscribe(this, Handler()); }

    int Count = 0;

private:
    TDBEventHandler Handler() { return TDBEventHandler(this, &TFolderEvents::Changed); }
    // The expectations run inside the event: the change belongs to no sender and no record, and it
    // names the folder list as the one thing changed.
    void Changed(QObject* sender, int id, const TChangedFields& params, const TEventValues&) {
        EXPECT_EQ(sender, nullptr);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(params, TChangedFields{cfCollectionFolders});
        ++Count;
    }
};

class SyncDirectories : public testing::Test {
protected:
    // Writes a folder key by hand; a null text leaves the value out.
    static void StoreFolder(const QString& keyName, const QString& name, const QString& path,
                            std::optional<qint32> sortOrder) {
        TBDRegistry registry(RootCurrentUser, false);
        // The true creates the key when it is absent, so a folder without values still exists as a
        // key.
        registry.OpenKey(DirectoriesKey() + u'\\' + keyName, true);
        // Tests for null, not for empty, so an empty text is written as an empty value. The
        // reading test needs both cases.
        if (!name.isNull())
            registry.WriteString(QStringLiteral("Name"), name);
        if (!path.isNull())
            registry.WriteString(QStringLiteral("Path"), path);
        if (sortOrder)
            registry.WriteInteger(QStringLiteral("SortOrder"), *sortOrder);
    }
    static QString DirectoriesKey() {
        return GetCollectionRegKey(Collection) + QStringLiteral("\\Directories");
    }
    static QStringList StoredKeys() {
        TBDRegistry registry(RootCurrentUser, true);
        registry.OpenKey(DirectoriesKey(), false);
        QStringList names;
        registry.GetKeyNames(names);
        // Sorted so that the comparison does not depend on the order in which the keys are listed.
        names.sort();
        return names;
    }
    // "name|path|order" of each folder read back, in list order.
    static QStringList ReadBack(const QString& collection = Collection) {
        TDatabaseDirectoryList list;
        ReadDatabaseSyncDirectories(list, collection);
        QStringList folders;
        for (const auto& folder : list)
            folders << QStringLiteral("%1|%2|%3").arg(folder->Name, folder->Path).arg(folder->SortOrder);
        return folders;
    }
    // The list owns its folders through pointers that cannot be copied, so each folder is built
    // anew from the const initializer. Note the constructor's order: path, sort order, name.
    static TDatabaseDirectoryList MakeList(std::initializer_list<TDatabaseDirectory> folders) {
        TDatabaseDirectoryList list;
        for (const TDatabaseDirectory& folder : folders)
            list.push_back(std::make_unique<TDatabaseDirectory>(folder.Path, folder.SortOrder, folder.Name));
        return list;
    }

    TScopedSettingsFiles FSettings;
};

} // namespace

TEST_F(SyncDirectories, ReadsTheStoredFoldersInSortOrder) {
    // The two extremes catch a comparison by subtraction, which would overflow between them.
    constexpr qint32 Lowest = std::numeric_limits<qint32>::min();
    constexpr qint32 Highest = std::numeric_limits<qint32>::max();
    // Without a stored name the key name 7 is used, and without a stored order 0.
    StoreFolder(QStringLiteral("7"), QString(), QStringLiteral("/p/Photos"), std::nullopt);
    // A folder with no path, like the next one with an empty path, is left out of the list.
    StoreFolder(QStringLiteral("x"), QStringLiteral("No path"), QString(), 1);
    StoreFolder(QStringLiteral("e"), QStringLiteral("Empty path"), QStringLiteral(""), 1);
    StoreFolder(QStringLiteral("b"), QStringLiteral("Holidays"), QStringLiteral("/p/Holidays"), 5);
    StoreFolder(QStringLiteral("c"), QStringLiteral("First"), QStringLiteral("/p/First"), Lowest);
    StoreFolder(QStringLiteral("d"), QStringLiteral("Last"), QStringLiteral("/p/Last"), Highest);

    // The orders are lowest, 0, 5, highest, which is neither the order of writing nor that of the
    // key names.
    EXPECT_EQ(ReadBack(),
              QStringList({QStringLiteral("First|/p/First|%1").arg(Lowest), QStringLiteral("7|/p/Photos|0"),
                           QStringLiteral("Holidays|/p/Holidays|5"),
                           QStringLiteral("Last|/p/Last|%1").arg(Highest)}));
    EXPECT_EQ(ReadBack(QStringLiteral("/home/ann/Other.lumoria")), QStringList())
        << "each collection its own";

    TDatabaseDirectoryList list;
    // A leftover entry: appending would give five folders, replacing gives four.
    list.push_back(std::make_unique<TDatabaseDirectory>(QStringLiteral("/old"), 1, QStringLiteral("old")));
    ReadDatabaseSyncDirectories(list, Collection);
    ASSERT_EQ(list.size(), 4u) << "the list is emptied first";

    // Index 1 is the folder read from key 7, so the copy also carries the name that was taken from
    // the key.
    const auto copy = list[1]->Clone();
    TDatabaseDirectory target(QString(), 0, QString());
    target.Assign(copy.get());
    EXPECT_EQ(target.Name, QStringLiteral("7"));
    EXPECT_EQ(target.Path, QStringLiteral("/p/Photos"));
    // Another kind of object, which Assign has to refuse instead of copying part of it.
    const TDatabaseInfo other(QStringLiteral("t"), QStringLiteral("p"), QString(), QString(), 0);
    EXPECT_THROW(target.Assign(&other), Exception);
}

TEST_F(SyncDirectories, SavingReplacesTheFoldersByPositionAndAnnouncesIt) {
    // Key 7 lies outside the positions 0 and 1 written below, so it goes away only if saving
    // clears the old keys.
    StoreFolder(QStringLiteral("7"), QStringLiteral("Old"), QStringLiteral("/p/Old"), 0);
    const TFolderEvents events;
    // Keys are numbered by place in the list, not by sort order. Ten comes first and gets key 0
    // with order 10, yet reading back puts Three, with order 3, ahead of it.
    SaveDatabaseSyncDirectories(
        MakeList({TDatabaseDirectory(QStringLiteral("/p/Ten"), 10, QStringLiteral("Ten")),
                  TDatabaseDirectory(QStringLiteral("/p/Three"), 3, QStringLiteral("Three"))}),
        Collection);
    EXPECT_EQ(events.Count, 1);
    EXPECT_EQ(StoredKeys(), QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    TBDRegistry first(RootCurrentUser, true);
    first.OpenKey(DirectoriesKey() + QStringLiteral("\\0"), false);
    EXPECT_EQ(first.ReadString(QStringLiteral("Name")), QStringLiteral("Ten"));
    // The default -1 differs from the stored 10, so a missing value would be noticed.
    EXPECT_EQ(first.ReadInteger(QStringLiteral("SortOrder"), -1), 10);
    EXPECT_EQ(ReadBack(), QStringList({QStringLiteral("Three|/p/Three|3"), QStringLiteral("Ten|/p/Ten|10")}));

    // An empty list still counts as a save: it removes the keys and is announced.
    SaveDatabaseSyncDirectories({}, Collection);
    EXPECT_EQ(events.Count, 2);
    EXPECT_EQ(StoredKeys(), QStringList());
}

TEST_F(SyncDirectories, ADefaultFolderOnlyForACollectionWithout) {
    const TFolderEvents events;
    StoreFolder(QStringLiteral("0"), QStringLiteral("Mine"), QStringLiteral("/p/Mine"), 4);
    // One stored folder is enough to leave the list alone, and then no event is sent.
    CheckDefaultSyncDirectories(Collection);
    EXPECT_EQ(events.Count, 0);
    EXPECT_EQ(ReadBack(), QStringList({QStringLiteral("Mine|/p/Mine|4")}));

    const QString empty = QStringLiteral("/home/ann/New.lumoria");
    CheckDefaultSyncDirectories(empty);
    EXPECT_EQ(events.Count, 1);
    const QString pictures = GetMyPicturesFolder();
    ASSERT_FALSE(pictures.isEmpty());
    // The default folder's name is the translated text, its path the pictures folder and its order
    // 0.
    EXPECT_EQ(ReadBack(empty),
              QStringList({TranslateText(QStringLiteral("My Pictures"), QStringLiteral("Explorer")) + u'|' +
                           pictures + QStringLiteral("|0")}));
}

TEST_F(SyncDirectories, PathsLieInAFolderOnlyBeyondASeparator) {
    // One folder is stored without a closing separator and the other with one; both forms must
    // behave alike.
    StoreFolder(QStringLiteral("0"), QStringLiteral("Photos"), QStringLiteral("/p/Photos"), 0);
    StoreFolder(QStringLiteral("1"), QStringLiteral("Other"), QStringLiteral("/q/Other/"), 1);
    const struct {
        const char* Path;
        bool IsFolder;
        bool Inside;
    } cases[] = {
        {"/p/Photos/2012/a.jpg", false, true},
        {"/p/Photos/a.jpg", false, true},
        {"/p/Photos/", true, true},
        {"/p/Photos", true, true},
        {"/p/Photos/2012", true, true},
        {"/q/Other/x.jpg", false, true},
        {"/q/Other", true, true},
        {"/p/PHOTOS/2012/a.jpg", false, false},
        {"/p/Photos2/b.jpg", false, false},
        {"/p/Photos2", true, false},
        {"/d/Photos/c.jpg", false, false},
        {"/p/Photos", false, false}, // a file named so, in /p
        {"/p", true, false},
        {"a.jpg", false, false},
        {"/", true, false},
        {"", false, false},
        {"", true, false},
    };
    // A shared beginning is not enough: /p/Photos2/b.jpg starts with /p/Photos, but the next
    // character is no separator. Case counts too. The flag decides for /p/Photos itself, which is
    // inside as a folder but as a file belongs to /p.
    for (const auto& c : cases)
        EXPECT_EQ(PathInCollectionFolders(Collection, QString::fromUtf8(c.Path), c.IsFolder), c.Inside)
            << c.Path << (c.IsFolder ? " as folder" : " as file");

    const QString rooted = QStringLiteral("/home/ann/Root.lumoria");
    // The root already ends in its separator; adding another would ask for paths starting with two
    // and match neither path below.
    SaveDatabaseSyncDirectories(MakeList({TDatabaseDirectory(QStringLiteral("/"), 0, QStringLiteral("All"))}),
                                rooted);
    EXPECT_TRUE(PathInCollectionFolders(rooted, QStringLiteral("/a.jpg"), false));
    EXPECT_TRUE(PathInCollectionFolders(rooted, QStringLiteral("/p/q"), true));
    EXPECT_FALSE(
        PathInCollectionFolders(QStringLiteral("/home/ann/None.lumoria"), QStringLiteral("/p/a.jpg"), false));
}
