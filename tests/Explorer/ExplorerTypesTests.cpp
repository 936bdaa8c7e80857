/*
 * Checks how explorer records are built, copied and classified. Path items for folders, groups,
 * devices, calendar entries and other places go through CreateFromPathItem, and the resulting info
 * is compared with the item it came from. Further tests follow an info into a list, through a copy
 * made by way of its base class, and into the updater record that owns a private copy of it. The
 * rest cover small pure helpers and the view options, which are read back from the user settings
 * after each write. Apart from the settings, the tests share no state, so their order does not
 * matter.
 */
#include "../Database/SchemeTestSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerSearchProviders.h"
#include "uExplorerShelfProvider.h"
#include "uExplorerTypes.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uPersons.h"
#include "uSettings.h"
#include "uTextFormats.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Zarvik;

namespace {

// Passed to nearly every path item built here, with 0 as the argument after it. The tests compare
// paths, names and numbers, so no item needs a picture.
constexpr int NoImage = PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST;

// Make is a factory and not a finished item, so construction happens inside the loop under the
// row's trace, and a failure there is reported with its Name.
struct TKindCase {
    const char* Name;
    std::function<std::unique_ptr<TPathItem>()> Make;
    int Kind;
};

// The lambda keeps the pointer and not the text, so path must outlive the returned function.
// String literals do; the c_str() of a temporary would dangle by the time Make is called.
template <class T> std::function<std::unique_ptr<TPathItem>()> Made(const char* path) {
    return [path] { return std::make_unique<T>(QString::fromUtf8(path), NoImage, 0); };
}

TEST(ExplorerTypes, EachPlaceClassGivesItsKind) {
    // FileType is coarser than the class: the file row expects the same kind as the folder row,
    // and the three search classes share one kind. Code that has just the info cannot tell these
    // classes apart by FileType. The home row writes its own lambda because THomeItem is built
    // without arguments, which Made cannot do.
    const TKindCase cases[] = {
        {"folder", Made<TDirectoryItem>("/tmp"), EXPLORER_ITEM_FOLDER},
        {"file", Made<TFileItem>("/tmp/a.txt"), EXPLORER_ITEM_FOLDER},
        {"drive", Made<TDriveItem>("/"), EXPLORER_ITEM_DRIVE},
        {"home", [] { return std::make_unique<THomeItem>(); }, EXPLORER_ITEM_MYCOMPUTER},
        {"groups", Made<TGroupsItem>("Groups"), EXPLORER_ITEM_GROUP_LIST},
        {"group", Made<TGroupItem>("Groups\\Sea"), EXPLORER_ITEM_GROUP},
        {"persons", Made<TPersonsItem>("Persons"), EXPLORER_ITEM_PERSON_LIST},
        {"person", Made<TPersonItem>("Persons\\Ann"), EXPLORER_ITEM_PERSON},
        {"network", Made<TNetworkItem>("Network"), EXPLORER_ITEM_NETWORK},
        {"workgroup", Made<TWorkGroupItem>("WORKGROUP"), EXPLORER_ITEM_WORKGROUP},
        {"computer", Made<TComputerItem>("\\\\pc"), EXPLORER_ITEM_COMPUTER},
        {"share", Made<TShareItem>("\\\\pc\\share"), EXPLORER_ITEM_SHARE},
        {"device", Made<TPortableDeviceItem>("Devices\\Cam"), EXPLORER_ITEM_DEVICE},
        {"storage", Made<TPortableStorageItem>("Devices\\Cam\\Card"), EXPLORER_ITEM_DEVICE_STORAGE},
        {"device folder", Made<TPortableDirectoryItem>("Devices\\Cam\\Card\\DCIM"),
         EXPLORER_ITEM_DEVICE_DIRECTORY},
        {"device image", Made<TPortableImageItem>("Devices\\Cam\\Card\\a.jpg"), EXPLORER_ITEM_DEVICE_IMAGE},
        {"device video", Made<TPortableVideoItem>("Devices\\Cam\\Card\\a.mp4"), EXPLORER_ITEM_DEVICE_VIDEO},
        {"device file", Made<TPortableFileItem>("Devices\\Cam\\Card\\a.txt"), EXPLORER_ITEM_DEVICE_FILE},
        {"shelf", Made<TShelfItem>("Shelf"), EXPLORER_ITEM_SHELF},
        {"calendar", Made<TDateStackItem>("Calendar"), EXPLORER_ITEM_CALENDAR},
        {"year", Made<TDateStackYearItem>("Calendar\\2012"), EXPLORER_ITEM_CALENDAR_YEAR},
        {"month", Made<TDateStackMonthItem>("Calendar\\2012\\5"), EXPLORER_ITEM_CALENDAR_MONTH},
        {"day", Made<TDateStackDayItem>("Calendar\\2012\\5\\17"), EXPLORER_ITEM_CALENDAR_DAY},
        {"collection search", Made<TDBSearchItem>("::db://sea"), EXPLORER_ITEM_SEARCH},
        {"file search", Made<TFileSearchItem>("/tmp::files://a"), EXPLORER_ITEM_SEARCH},
        {"image search", Made<TImageSearchItem>("/tmp::images://a"), EXPLORER_ITEM_SEARCH},
        {"collection", Made<TCollectionItem>("Collection"), EXPLORER_ITEM_COLLECTION},
        {"collection folder", Made<TCollectionFolder>("Collection\\Browse"),
         EXPLORER_ITEM_COLLECTION_DIRECTORY},
        {"deleted", Made<TCollectionDeletedItemsFolder>("Collection\\Missed"),
         EXPLORER_ITEM_COLLECTION_DELETED},
        {"duplicates", Made<TCollectionDuplicateItemsFolder>("Collection\\Duplicates"),
         EXPLORER_ITEM_COLLECTION_DUPLICATES},
    };
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TPathItem> item = c.Make();
        const auto info = TExplorerFileInfo::CreateFromPathItem(*item);
        EXPECT_EQ(info->FileType, c.Kind);
        // Compared with the item's own path and not with the literal in the table, so the test
        // holds even if an item class rewrites the path it is given.
        EXPECT_EQ(info->FileName, item->GetPath());
        EXPECT_EQ(info->Name, item->GetDisplayName());
        // A fresh info must already carry an identity, because lists and updates find their items
        // by GUID and not by path.
        EXPECT_FALSE(info->ItemGUID.isNull());
        EXPECT_FALSE(info->Loaded);
        EXPECT_FALSE(info->IsBigImage);
        EXPECT_TRUE(info->Include);
        // Index -1 goes together with Loaded being false. Zero would not do as a mark for "none",
        // since it is an ordinary index.
        EXPECT_EQ(info->ImageIndex, -1);
        EXPECT_EQ(info->Exists, 1);
    }
}

// Fields that exist for certain places must survive the conversion: group keywords, a person's ID,
// the size of a device image. The sources name them differently, so GroupComment arrives as
// Comment and GroupKW as KeyWords.
TEST(ExplorerTypes, PlacesBringTheirOwnFields) {
    TGroup group;
    group.GroupName = QStringLiteral("Sea");
    group.GroupComment = QStringLiteral("waves");
    group.GroupKW = QStringLiteral("blue");
    TGroupItem groupItem(QStringLiteral("Groups\\Sea"), NoImage, 0);
    // The item gets its comment and keywords from the group here, not from its path, so this has
    // to run before the conversion below.
    groupItem.ReadFromGroup(group, NoImage, 0);
    const auto groupInfo = TExplorerFileInfo::CreateFromPathItem(groupItem);
    EXPECT_EQ(groupInfo->Comment, QStringLiteral("waves"));
    EXPECT_EQ(groupInfo->KeyWords, QStringLiteral("blue"));

    TPerson person;
    person.Name = QStringLiteral("Ann");
    person.Comment = QStringLiteral("friend");
    // A value other than 0, which is what an unset ID reads as elsewhere in these tests, so a lost
    // ID cannot pass unnoticed.
    person.ID = 42;
    TPersonItem personItem(QStringLiteral("Persons\\Ann"), NoImage, 0);
    personItem.ReadFromPerson(person, NoImage, 0);
    const auto personInfo = TExplorerFileInfo::CreateFromPathItem(personItem);
    EXPECT_EQ(personInfo->Comment, QStringLiteral("friend"));
    EXPECT_EQ(personInfo->ID, 42);

    TPortableImageItem image(QStringLiteral("Devices\\Cam\\Card\\a.jpg"), NoImage, 0);
    // Set by hand, since no device stands behind this path. The two numbers differ so that
    // swapping width and height would fail.
    image.Width = 640;
    image.Height = 480;
    const auto imageInfo = TExplorerFileInfo::CreateFromPathItem(image);
    EXPECT_EQ(imageInfo->Width, 640);
    EXPECT_EQ(imageInfo->Height, 480);

    // The root is always mounted and has a size.
    TDriveItem drive(QStringLiteral("/"), NoImage, 0);
    // The sizes depend on the machine that runs the test, so the text itself cannot be compared,
    // just that there is one.
    EXPECT_FALSE(TExplorerFileInfo::CreateFromPathItem(drive)->Comment.isEmpty());
}

// The first argument is the free space and the second the total. A total of 0 or below gives no
// text, even when the free part is positive, as with 100 and -1.
TEST(ExplorerTypes, ADriveWithoutSizeGetsNoComment) {
    EXPECT_TRUE(DriveSizeComment(0, 0).isEmpty());
    EXPECT_TRUE(DriveSizeComment(100, -1).isEmpty());
    // The expected text is built with the same formatter, so the check is about the order of the
    // two sizes and not about how 1024 is written out.
    EXPECT_EQ(DriveSizeComment(1024, 4096),
              FormatEx(QStringLiteral("{0} free of {1}"), {SizeInText(1024), SizeInText(4096)}));
}

TEST(ExplorerTypes, InfoDependentPathTypes) {
    // Membership is by exclusion: a type counts as dependent unless it is listed. Of the 33 values
    // from -1 to 31, seven are independent and 26 dependent, -1 among them. A new path type is
    // therefore dependent until someone lists it.
    const QList<int> independent = {0, 3, 8, 11, 17, 18, 22};
    for (int type = -1; type <= 31; ++type)
        EXPECT_EQ(IsInfoDependentPathType(type), !independent.contains(type)) << type;
    // Two answers written out by hand, so the test does not rest on the list alone.
    EXPECT_TRUE(IsInfoDependentPathType(9));
    EXPECT_FALSE(IsInfoDependentPathType(22));
}

// The endings are those SQLite adds to a database file's name. The match ignores case and must sit
// at the very end, so "a.lumoria-wal.txt" fails. It also needs the dot, so a bare "lumoria-wal"
// fails, as does an empty name.
TEST(ExplorerTypes, CollectionSideFiles) {
    const struct {
        const char* Name;
        bool Side;
    } cases[] = {
        {"Photos.lumoria-wal", true}, {"Photos.lumoria-shm", true}, {"Photos.lumoria-journal", true},
        {"PHOTOS.LUMORIA-WAL", true}, {"Photos.lumoria", false},    {"Photos.ldb", false},
        {"lumoria-wal", false},       {"a.lumoria-wal.txt", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCollectionSideFile(QString::fromUtf8(c.Name)), c.Side) << c.Name;
}

TEST(ExplorerTypes, NewItemsHaveExactlyTheGivenFields) {
    TExplorerFileInfos list;
    TExplorerFileInfoFields fields;
    fields.FileName = QStringLiteral("/p/a.jpg");
    fields.FileType = EXPLORER_ITEM_IMAGE;
    fields.ImageIndex = 7;
    fields.ItemGUID = GetRandomGUID();
    fields.ID = 3;
    fields.Rating = 4;
    fields.Rotation = 2;
    fields.Access = 1;
    // 2 to the power of 33 is 8589934592, too large for 32 bits. Cut down to an int it would
    // become 0, so the check below catches any narrowing on the way.
    fields.FileSize = 1LL << 33;
    fields.Comment = QStringLiteral("c");
    fields.KeyWords = QStringLiteral("k");
    fields.Groups = QStringLiteral("g");
    fields.Date = 40000;
    fields.IsDate = true;
    fields.Encrypted = true;
    fields.Include = true;
    // The reference points at the entry inside the list, not at a copy, as the address check below
    // proves. Changes made through it are changes to the list.
    TExplorerFileInfo& info = NewExplorerFileInfo(list, fields);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(&list[0], &info);
    EXPECT_EQ(info.FileName, fields.FileName);
    EXPECT_EQ(info.FileType, EXPLORER_ITEM_IMAGE);
    EXPECT_EQ(info.ImageIndex, 7);
    EXPECT_EQ(info.ItemGUID, fields.ItemGUID);
    EXPECT_EQ(info.ID, 3);
    EXPECT_EQ(info.Rating, 4);
    EXPECT_EQ(info.Rotation, 2);
    EXPECT_EQ(info.Access, 1);
    EXPECT_EQ(info.FileSize, 1LL << 33);
    EXPECT_EQ(info.Comment, QStringLiteral("c"));
    EXPECT_EQ(info.KeyWords, QStringLiteral("k"));
    EXPECT_EQ(info.Groups, QStringLiteral("g"));
    EXPECT_EQ(info.Date, 40000);
    EXPECT_TRUE(info.IsDate);
    EXPECT_TRUE(info.Encrypted);
    EXPECT_TRUE(info.Include);
    // Nothing above sets these three, so they show the defaults of a new entry: not loaded, no big
    // image, Exists at 1.
    EXPECT_FALSE(info.Loaded);
    EXPECT_FALSE(info.IsBigImage);
    EXPECT_EQ(info.Exists, 1);
    // A plain media item in the list is not an explorer item.
    list.TMediaItemCollection::Add(std::make_unique<TMediaItem>());
    // Entry 0 is the explorer item and entry 1 the plain one. The base class's Add accepts any
    // media item, so the type is checked on reading, and a mismatch throws instead of returning a
    // wrongly cast reference.
    EXPECT_THROW(list.GetValueByIndex(1), EInvalidOperation);
}

TEST(ExplorerTypes, CopiesKeepTheExplorerFields) {
    TExplorerFileInfo info;
    info.FileName = QStringLiteral("/p/a.jpg");
    info.IsBigImage = true;
    info.ItemGUID = GetRandomGUID();
    info.FileType = EXPLORER_ITEM_FILE;
    info.Tag = 1;
    info.Loaded = true;
    info.ImageIndex = 5;
    // Copied through a reference to the base class, as code that knows just media items would do.
    // The copy must still be a TExplorerFileInfo, otherwise the fields that class adds would be
    // lost.
    const std::unique_ptr<TMediaItem> copy = static_cast<const TMediaItem&>(info).Copy();
    auto* copied = dynamic_cast<TExplorerFileInfo*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->FileName, info.FileName);
    EXPECT_TRUE(copied->IsBigImage);
    EXPECT_EQ(copied->ItemGUID, info.ItemGUID);
    EXPECT_EQ(copied->FileType, EXPLORER_ITEM_FILE);
    EXPECT_EQ(copied->Tag, 1);
    EXPECT_TRUE(copied->Loaded);
    EXPECT_EQ(copied->ImageIndex, 5);
    // The temporary owner lives until the end of the full expression, so the raw pointer is still
    // valid while dynamic_cast looks at it.
    EXPECT_NE(dynamic_cast<TExplorerFileInfo*>(info.CreateEmpty().get()), nullptr);
}

TEST(ExplorerTypes, UpdaterInfoCopiesAreDeep) {
    // An updater without an item answers with neutral values, so callers may ask for name, ID or
    // GUID without checking FileInfo first.
    TUpdaterInfo empty;
    EXPECT_TRUE(empty.FileName().isEmpty());
    EXPECT_EQ(empty.ID(), 0);
    EXPECT_TRUE(empty.ItemGUID().isNull());

    TExplorerFileInfo item;
    item.FileName = QStringLiteral("/p/a.jpg");
    item.ID = 12;
    item.ItemGUID = GetRandomGUID();
    // The updater takes its own copy of the item. The rename of item further down therefore does
    // not show in source, which keeps a.jpg.
    auto source = TUpdaterInfo::CreateForItem(nullptr, item);
    source->IsUpdater = true;
    source->UpdateDB = true;
    source->NewFileItem = true;
    source->SkipPreviewReload = true;
    int called = 0;
    // Captures called by reference, so the count reveals that the copied updater carries a working
    // callback: one call through copy leaves called at 1.
    source->ProcHelpAfterUpdate = [&called](QObject*) { ++called; };
    item.FileName = QStringLiteral("/p/changed.jpg");
    EXPECT_EQ(source->FileName(), QStringLiteral("/p/a.jpg"));

    const auto copy = TUpdaterInfo::CopyOf(*source);
    ASSERT_NE(copy->FileInfo, nullptr);
    EXPECT_NE(copy->FileInfo.get(), source->FileInfo.get());
    EXPECT_EQ(copy->FileName(), QStringLiteral("/p/a.jpg"));
    EXPECT_EQ(copy->ID(), 12);
    EXPECT_EQ(copy->ItemGUID(), item.ItemGUID);
    EXPECT_TRUE(copy->IsUpdater && copy->UpdateDB && copy->NewFileItem && copy->SkipPreviewReload);
    copy->ProcHelpAfterUpdate(nullptr);
    EXPECT_EQ(called, 1);
    // Changed after the copy was made. If both updaters shared one item, copy would now answer
    // b.jpg.
    source->FileInfo->FileName = QStringLiteral("/p/b.jpg");
    EXPECT_EQ(copy->FileName(), QStringLiteral("/p/a.jpg"));

    copy->ClearFileInfo();
    EXPECT_EQ(copy->FileInfo, nullptr);
    EXPECT_EQ(copy->ID(), 0);
    // Assigning an updater without item drops the held one.
    source->Assign(*copy);
    EXPECT_EQ(source->FileInfo, nullptr);
}

TEST(ExplorerTypes, ViewOptionsComeFromTheSettings) {
    // Declared before the first read, so the defaults below are read with it already in place.
    TScopedUserSettings settings;
    const TExplorerViewInfo defaults = ReadExplorerViewOptions();
    EXPECT_TRUE(defaults.ShowFolders && defaults.ShowSimpleFiles && defaults.ShowImageFiles &&
                defaults.ShowAttributes && defaults.ShowThumbnailsForFolders &&
                defaults.SaveThumbnailsForFolders && defaults.ShowThumbnailsForImages &&
                defaults.ShowThumbnailsForVideo);
    EXPECT_FALSE(defaults.ShowHiddenFiles);
    EXPECT_FALSE(defaults.ShowPrivate);

    const QString section = QStringLiteral("Options");
    // Pairs a settings key with a pointer to the member it controls, so a key wired to the wrong
    // field fails under its own name.
    const struct {
        const char* Key;
        bool TExplorerViewInfo::*Field;
    } keys[] = {
        {"Explorer_ShowFolders", &TExplorerViewInfo::ShowFolders},
        {"Explorer_ShowSimpleFiles", &TExplorerViewInfo::ShowSimpleFiles},
        {"Explorer_ShowImageFiles", &TExplorerViewInfo::ShowImageFiles},
        {"Explorer_ShowHiddenFiles", &TExplorerViewInfo::ShowHiddenFiles},
        {"Explorer_ShowAttributes", &TExplorerViewInfo::ShowAttributes},
        {"Explorer_ShowThumbnailsForFolders", &TExplorerViewInfo::ShowThumbnailsForFolders},
        {"Explorer_SaveThumbnailsForFolders", &TExplorerViewInfo::SaveThumbnailsForFolders},
        {"Explorer_ShowThumbnailsForImages", &TExplorerViewInfo::ShowThumbnailsForImages},
        {"Explorer_ShowThumbnailsForVideo", &TExplorerViewInfo::ShowThumbnailsForVideo},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Key);
        // Writing the opposite of the default proves that the key is really read. ShowHiddenFiles,
        // for example, starts false, is written as true, must read true, and is then put back to
        // false so the next row starts from the defaults.
        const bool flipped = !(defaults.*key.Field);
        AppSettings().WriteBool(section, QString::fromUtf8(key.Key), flipped);
        // Reads the options afresh after the write: a change counts from the next read, while a
        // record read earlier, such as defaults, keeps its old values.
        EXPECT_EQ(ReadExplorerViewOptions().*key.Field, flipped);
        AppSettings().WriteBool(section, QString::fromUtf8(key.Key), !flipped);
    }
}

// Just the path and its type are given; Tag must come out as 0 and FocusedItem empty, not
// uninitialised.
TEST(ExplorerTypes, ExplorerPathSetsPathAndTypeOnly) {
    const TExplorerPath path = ExplorerPath(QStringLiteral("Groups"), EXPLORER_ITEM_GROUP_LIST);
    EXPECT_EQ(path.Path, QStringLiteral("Groups"));
    EXPECT_EQ(path.PType, EXPLORER_ITEM_GROUP_LIST);
    EXPECT_EQ(path.Tag, 0);
    EXPECT_TRUE(path.FocusedItem.isEmpty());
}

} // namespace
