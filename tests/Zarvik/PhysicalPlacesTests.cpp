// The providers of physical places over temporary trees: volumes are folders of the test, given through
// the replaceable volume source.
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uPlatformFiles.h"

#include "FakeAvahiSupport.h"
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <typeinfo>

using namespace Zarvik;

namespace {

// Runs the providers of drives, folders, files and network places against a small tree in a
// temporary folder. The fixture builds that tree afresh for each of its tests, registers the
// providers once for the suite and swaps the volume source, so two plain folders count as mounted
// volumes until TearDown puts the old source back. Tests get a provider or an item from the shared
// provider manager, or construct items directly, then let the provider fill a list. TCalls records
// how the list grew from call to call and can ask for a break, which pins down both the content of
// a listing and its packet protocol.
constexpr int NoImageFast = PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST;

// Sets the file system type and the network flag from the same argument, so an entry cannot claim
// to be a network mount with a local type. With the defaults it is a local volume without a
// source.
TMountEntry Volume(const QString& mountPoint, const QString& source = QString(), bool network = false) {
    TMountEntry entry;
    entry.MountPoint = mountPoint;
    entry.Source = source;
    entry.FileSystemType = network ? QStringLiteral("cifs") : QStringLiteral("ext4");
    entry.IsNetwork = network;
    return entry;
}

// Keeps the order of the list. A test that expects a certain order compares the result directly;
// one that does not must sort it first.
QStringList Paths(const TPathItemCollection& list) {
    QStringList paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.append(list[i]->GetPath());
    return paths;
}

// Each call of the callback as the path of the list's last item.
struct TCalls {
    // An empty list is recorded as "-", so a call made without any item still leaves a trace and
    // is counted.
    QStringList Calls;
    // Compared with the number of calls so far, counting from 1. The call is appended before the
    // comparison, so 0 matches no call and means "do not break".
    int BreakAtCall = 0;
    TLoadListCallBack CallBack() {
        // The callback holds a pointer to this object, so the TCalls must outlive the listing it
        // is passed to and must not be moved or copied in between.
        return [this](QObject*, TPathItem*, TPathItemCollection& list, bool& breakLoop) {
            Calls.append(list.Count() ? list[list.Count() - 1]->GetPath() : QStringLiteral("-"));
            // Assigned on each call, not just set on a match: the call after the chosen one puts
            // the flag back to false. With BreakAtCall 2 the answers are false, true, false.
            breakLoop = Calls.size() == BreakAtCall;
        };
    }
};

// Two volumes, "Card A" holding a tree of photos, and the empty "Disk:B" (":" is an ordinary character).
class TPhysicalPlaces : public testing::Test {
protected:
    // Runs once before the first test of the suite. FileSystem() and the lookups by class rely on
    // it, as they search the registered providers.
    static void SetUpTestSuite() { RegisterPathProviders(); }

    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // mkpath also makes the missing parents, so "Card A", "Photos" and "Sub" come into being
        // here and the files below can be written. ".cache" and ".hidden" are there to be left out
        // of listings and child hints.
        for (const QString& folder : {Photos + "/2012", Photos + "/Sub/Deeper", Photos + "/Empty/.cache",
                                      Photos + "/.hidden", VolumeB})
            ASSERT_TRUE(QDir().mkpath(folder));
        Write(Photos + "/2012/a.jpg", "jpeg");
        Write(Photos + "/b.txt", "abc");
        Write(Photos + "/.dot.jpg", "x");
        // The time is given in milliseconds and multiplied by 1000000 for nanoseconds. The
        // product, 1.357e18, still fits in a signed 64-bit integer. A fixed time lets the listing
        // test compare time stamps exactly.
        ASSERT_TRUE(PlatformSetFileModifiedNs(Photos + "/b.txt", qint64(1357000000000) * 1000000));
        // This link resolves to b.txt and so shows its 3 bytes and its time, while the next one
        // points at nothing and must not be listed.
        ASSERT_TRUE(QFile::link(Photos + "/b.txt", Photos + "/link.jpg"));
        ASSERT_TRUE(QFile::link(Photos + "/missing", Photos + "/dangling.jpg"));
        // A named pipe is neither a regular file nor a folder, which makes it the special file the
        // listing has to skip.
        ASSERT_EQ(::mkfifo(QFile::encodeName(Photos + "/pipe").constData(), 0600), 0);
        UseVolumes({Volume(VolumeA), Volume(VolumeB)});
    }
    void TearDown() override { SetVolumeSource(FOldSource); }

    // May be called again within a test. The first call alone saves the source it replaced; a
    // later call gets back the test's own lambda, and saving that would make TearDown leave the
    // fake volumes in place for the next test. The lambda holds its own copy of the list, so it
    // does not depend on the argument's lifetime.
    void UseVolumes(const QList<TMountEntry>& volumes) {
        TVolumeSource old = SetVolumeSource([volumes] { return volumes; });
        if (!FSourceSet)
            FOldSource = old;
        FSourceSet = true;
    }
    // A failed ASSERT here leaves just this helper, not the calling test, though the test is still
    // marked as failed. The file is closed on return, so the data is on disk before SetUp changes
    // its time.
    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }
    static TFileSystemProvider& FileSystem() {
        return *PathProviderManager().FindByClass<TFileSystemProvider>();
    }

    // Members are initialised in the order of declaration: FRoot must stay ahead of the paths
    // built from it, and VolumeA ahead of Photos. The tree is removed when FRoot is destroyed,
    // after TearDown.
    QTemporaryDir FRoot;
    const QString VolumeA = FRoot.filePath(QStringLiteral("Card A"));
    const QString VolumeB = FRoot.filePath(QStringLiteral("Disk:B"));
    const QString Photos = VolumeA + QStringLiteral("/Photos");
    TVolumeSource FOldSource;
    bool FSourceSet = false;
};

TEST_F(TPhysicalPlaces, FolderListingLeavesOutHiddenEntriesAndSpecialFiles) {
    TDirectoryItem folder(Photos, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCalls calls;
    // A packet size of 100 is more than the five entries found, so no packet fills up on the way
    // and the callback runs once, at the end.
    EXPECT_TRUE(
        FileSystem().FillChildList(nullptr, &folder, list, PATH_LOAD_NO_IMAGE, 0, 100, calls.CallBack()));
    QStringList paths = Paths(list);
    // The order of a directory listing is not part of the check. After this case-sensitive sort
    // the digits come first, then capitals, then small letters, which is the order of the expected
    // list.
    paths.sort();
    const QString p = Photos + u'/';
    EXPECT_EQ(paths, QStringList({p + "2012", p + "Empty", p + "Sub", p + "b.txt", p + "link.jpg"}));
    EXPECT_EQ(calls.Calls.size(), 1); // the final call only
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(list[i]->GetPath().toStdString());
        // isDir follows links, so link.jpg is judged by its target b.txt and has to be a file
        // item.
        const bool isFolder = QFileInfo(list[i]->GetPath()).isDir();
        EXPECT_EQ(dynamic_cast<TDirectoryItem*>(list[i]) != nullptr, isFolder);
        EXPECT_EQ(dynamic_cast<TFileItem*>(list[i]) != nullptr, !isFolder);
        // Without PATH_LOAD_CHECK_CHILDREN nobody looks for children and the hint stays true, even
        // for files and for "Empty". The next test sets that option and gets false for the same
        // folder.
        EXPECT_TRUE(list[i]->ChildHint());
        EXPECT_EQ(list[i]->Image(), nullptr);
        if (auto* file = dynamic_cast<TFileItem*>(list[i])) {
            EXPECT_TRUE(file->SizeKnown());
            // Both files of the listing show 3 bytes: b.txt holds "abc" and link.jpg leads to it.
            EXPECT_EQ(file->Size(), 3);
            EXPECT_EQ(file->TimeStamp(), FileTimeToLocalDateTime(1357000000000));
            EXPECT_EQ(file->GetDisplayName(), QFileInfo(file->GetPath()).fileName());
        }
    }
}

TEST_F(TPhysicalPlaces, FoldersOnlyWithTheirChildHints) {
    TDirectoryItem folder(Photos, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    const int options = PATH_LOAD_NO_IMAGE | PATH_LOAD_DIRECTORIES_ONLY | PATH_LOAD_CHECK_CHILDREN;
    // The empty callback with a packet size of 1 also checks that a listing works when there is
    // nobody to call.
    EXPECT_TRUE(FileSystem().FillChildList(nullptr, &folder, list, options, 0, 1, TLoadListCallBack()));
    // Collected in a map by name, so the order of the listing plays no part. "2012" gets false
    // although it holds a.jpg, because with folders only a file does not count as a child.
    QMap<QString, bool> hints;
    for (int i = 0; i < list.Count(); ++i)
        hints.insert(list[i]->GetDisplayName(), list[i]->ChildHint());
    // "Empty" holds only a hidden folder.
    const QMap<QString, bool> expected = {{"2012", false}, {"Empty", false}, {"Sub", true}};
    EXPECT_EQ(hints, expected);
}

TEST_F(TPhysicalPlaces, UnreadableFolderListsNothingAndSucceeds) {
    // Three ways to have nothing to list: a folder that does not exist, a regular file and an
    // empty path. Each one still gets the final call, on an empty list, and the result is true, so
    // callers cannot tell such a path from an empty folder by the result.
    for (const QString& path : {FRoot.filePath("Gone"), Photos + "/b.txt", QString()}) {
        SCOPED_TRACE(path.toStdString());
        TDirectoryItem folder(path, PATH_LOAD_NO_IMAGE, 0);
        TPathItemCollection list;
        TCalls calls;
        EXPECT_TRUE(FileSystem().FillChildList(nullptr, &folder, list, 0, 0, 1, calls.CallBack()));
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(calls.Calls, QStringList{"-"});
    }
}

TEST_F(TPhysicalPlaces, PacketsStopOnBreak) {
    TDirectoryItem folder(Photos, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCalls calls;
    // Five entries in packets of two: the first call sees 2 items and the second sees 4 and
    // breaks. The fifth entry is not added, yet the final call still comes, which makes 4 items
    // and 3 calls.
    calls.BreakAtCall = 2;
    FileSystem().FillChildListRef(nullptr, &folder, list, PATH_LOAD_NO_IMAGE, 0, 2, calls.CallBack());
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(calls.Calls.size(), 3);
}

TEST_F(TPhysicalPlaces, PathsBecomeItems) {
    TPathProviderManager& manager = PathProviderManager();
    const auto file = manager.CreatePathItem(Photos + "/b.txt");
    // The manager makes a directory item even for the path of a regular file; file items come from
    // listings or from direct construction.
    ASSERT_NE(dynamic_cast<TDirectoryItem*>(file.get()), nullptr);
    EXPECT_EQ(file->GetDisplayName(), QStringLiteral("b.txt"));
    EXPECT_EQ(file->GetPath(), Photos + "/b.txt");
    EXPECT_EQ(file->GetProvider(), &FileSystem());

    // Both spellings of a mount point must be recognised as the drive, with and without the slash
    // at the end. The display name keeps the spelling it was given.
    for (const QString& path : {VolumeB, VolumeB + u'/'}) {
        const auto drive = manager.CreatePathItem(path);
        ASSERT_NE(dynamic_cast<TDriveItem*>(drive.get()), nullptr);
        EXPECT_EQ(drive->GetDisplayName(), path); // named fast, by its mount point
        EXPECT_EQ(drive->GetProvider(), &FileSystem());
    }
    // For a folder the slash at the end is dropped before the name is taken, otherwise the name
    // would be empty.
    const auto trailing = manager.CreatePathItem(Photos + "/Sub/");
    EXPECT_EQ(trailing->GetDisplayName(), QStringLiteral("Sub"));
    // A path has to start at "/" to belong to the file system. Neither a relative path nor a drive
    // letter is accepted by any provider, so the manager returns null and callers must check for
    // it.
    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("relative/folder")), nullptr);
    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("C:\\Photos")), nullptr);
}

TEST_F(TPhysicalPlaces, DeepFolderParentsReachTheDriveAndHome) {
    const auto deep = PathProviderManager().CreatePathItem(Photos + "/Sub/Deeper/");
    ASSERT_NE(deep, nullptr);
    TPathItem* sub = deep->GetParent();
    // Asking twice gives the same object, so a parent is made once and kept. The raw pointers
    // below are used while "deep" is still alive.
    EXPECT_EQ(sub, deep->GetParent());
    ASSERT_NE(dynamic_cast<TDirectoryItem*>(sub), nullptr);
    EXPECT_EQ(sub->GetPath(), Photos + "/Sub");
    TPathItem* photos = sub->GetParent();
    ASSERT_NE(dynamic_cast<TDirectoryItem*>(photos), nullptr);
    EXPECT_EQ(photos->GetDisplayName(), QStringLiteral("Photos"));
    TPathItem* drive = photos->GetParent();
    // "Card A" is an ordinary folder on disk. It becomes a drive because the volume source names
    // it as a mount point, and that ends the run of folders.
    ASSERT_NE(dynamic_cast<TDriveItem*>(drive), nullptr);
    EXPECT_EQ(drive->GetPath(), VolumeA);
    EXPECT_EQ(drive->GetDisplayName(), VolumeA);
    TPathItem* home = drive->GetParent();
    ASSERT_NE(dynamic_cast<THomeItem*>(home), nullptr);
    EXPECT_EQ(home->GetParent(), nullptr);

    // Above the volumes the chain runs through "/" to the home item, as a drive when "/" is mounted.
    const auto outside = PathProviderManager().CreatePathItem(QStringLiteral("/Lumoria-none"));
    TPathItem* root = outside->GetParent();
    // "/" is not among the fixture's two volumes, so at this point it is a plain directory item.
    // The folder below it need not exist, since parents are derived from the path.
    ASSERT_NE(dynamic_cast<TDirectoryItem*>(root), nullptr);
    EXPECT_EQ(root->GetPath(), QStringLiteral("/"));
    EXPECT_EQ(root->GetDisplayName(), QStringLiteral("/"));
    EXPECT_NE(dynamic_cast<THomeItem*>(root->GetParent()), nullptr);
    UseVolumes({Volume(QStringLiteral("/"))});
    // A new item is needed after the change of volumes, because the earlier one goes on returning
    // the parent it already has.
    TDirectoryItem again(QStringLiteral("/Lumoria-none"), PATH_LOAD_NO_IMAGE, 0);
    EXPECT_NE(dynamic_cast<TDriveItem*>(again.GetParent()), nullptr);
}

TEST_F(TPhysicalPlaces, CopyKeepsClassPathNameHintAndAnIndependentImage) {
    auto file = std::make_unique<TFileItem>(Photos + "/b.txt", PATH_LOAD_NO_IMAGE, 0);
    // 99 differs from the 3 bytes on disk, so the checks at the end can tell a remembered size
    // from one read again.
    file->SetFileInfo(99, 0);
    std::vector<std::unique_ptr<TPathItem>> items;
    items.push_back(std::make_unique<THomeItem>());
    items.push_back(std::make_unique<TDriveItem>(VolumeA, NoImageFast, 0));
    items.push_back(std::make_unique<TDirectoryItem>(Photos, PATH_LOAD_NO_IMAGE, 0));
    items.push_back(std::move(file));
    items.push_back(std::make_unique<TNetworkItem>(QStringLiteral("Network"), PATH_LOAD_NO_IMAGE, 0));
    items.push_back(std::make_unique<TWorkGroupItem>(QStringLiteral("Workgroup"), PATH_LOAD_NO_IMAGE, 0));
    items.push_back(std::make_unique<TComputerItem>(QStringLiteral("\\\\nas\\"), PATH_LOAD_NO_IMAGE, 0));
    items.push_back(std::make_unique<TShareItem>(QStringLiteral("\\\\nas\\photos"), PATH_LOAD_NO_IMAGE, 0));
    // Names expected for the items above, in the same order. The workgroup is shown in capitals,
    // the computer loses its last backslash and the share is shown without its computer.
    const QStringList names = {"My Computer", VolumeA,     "Photos",  "b.txt",
                               "Network",     "WORKGROUP", "\\\\nas", "photos"};
    for (size_t i = 0; i < items.size(); ++i) {
        TPathItem& item = *items[i];
        SCOPED_TRACE(typeid(item).name());
        EXPECT_EQ(item.GetDisplayName(), names[int(i)]);
        // Alternates between true and false, so a copy that simply kept a default hint would fail
        // for half of the items.
        item.SetChildHint(i % 2 == 0);
        QImage picture(4, 4, QImage::Format_BGR888);
        picture.fill(Qt::red);
        item.UpdateImage(TPathImage::CreateFromBitmap(picture));

        std::unique_ptr<TPathItem> copy = item.Copy();
        // typeid on the references compares the real classes. A class whose copy came out as its
        // base class would be caught here.
        EXPECT_EQ(typeid(*copy), typeid(item));
        EXPECT_EQ(copy->GetPath(), item.GetPath());
        EXPECT_EQ(copy->GetDisplayName(), item.GetDisplayName());
        EXPECT_EQ(copy->ChildHint(), item.ChildHint());
        ASSERT_NE(copy->Image(), nullptr);
        EXPECT_NE(copy->Image(), item.Image());
        // Painting the copy's picture green and then destroying the copy must leave the original's
        // picture in place and red; a shared picture would show up as green or missing.
        QImage copied = copy->Image()->DetachImage();
        copied.fill(Qt::green);
        copy.reset();
        ASSERT_NE(item.Image(), nullptr);
        EXPECT_EQ(item.Image()->GetGraphic().pixelColor(1, 1), QColor(Qt::red));
    }
    // A copied file reads its size again.
    const auto fileCopy = items[3]->Copy();
    auto* copiedFile = dynamic_cast<TFileItem*>(fileCopy.get());
    ASSERT_NE(copiedFile, nullptr);
    // These two checks must come before GetFileSize, which looks the file up and fills in both the
    // size and the time.
    EXPECT_FALSE(copiedFile->SizeKnown());
    EXPECT_EQ(copiedFile->TimeStamp(), 0);
    EXPECT_EQ(copiedFile->GetFileSize(), 3);
    EXPECT_TRUE(copiedFile->SizeKnown());
    EXPECT_EQ(copiedFile->TimeStamp(), FileTimeToLocalDateTime(1357000000000));
    EXPECT_EQ(items[3]->GetFileSize(), 99);
    // Until a file is looked up its time is the moment the item was made.
    TFileItem fresh(Photos + "/b.txt", PATH_LOAD_NO_IMAGE, 0);
    // Times are counted in days, so 60.0 / 86400 allows a difference of one minute.
    EXPECT_NEAR(fresh.TimeStamp(), Now(), 60.0 / 86400);
}

TEST_F(TPhysicalPlaces, DrivesAreNamedByTheirState) {
    // With an empty path there is neither a label nor a mount point to show, so a fixed name is
    // used.
    EXPECT_EQ(TDriveItem(QString(), PATH_LOAD_NO_IMAGE, 0).GetDisplayName(), QStringLiteral("unknown drive"));
    // Readable: the volume's label and the mount point, or the mount point alone when it is the label.
    const QString named = TDriveItem(VolumeA, PATH_LOAD_NO_IMAGE, 0).GetDisplayName();
    // Whether the volume has a label depends on the machine the test runs on, so both forms are
    // accepted. The same holds for the mount point below that does not exist.
    EXPECT_TRUE(named == VolumeA || named.endsWith(QStringLiteral(" (") + VolumeA + u')'))
        << named.toStdString();
    const QString gone = FRoot.filePath(QStringLiteral("Gone"));
    const QString missing = TDriveItem(gone, PATH_LOAD_NO_IMAGE, 0).GetDisplayName();
    EXPECT_TRUE(missing == gone || missing.endsWith(QStringLiteral(" (") + gone + u')'))
        << missing.toStdString();

    // "Card A" contains Photos and "Disk:B" is empty, so checking for children gives true and
    // false. The last line shows the empty drive without the check, where the hint keeps its
    // default of true.
    EXPECT_TRUE(TDriveItem(VolumeA, NoImageFast | PATH_LOAD_CHECK_CHILDREN, 0).ChildHint());
    EXPECT_FALSE(TDriveItem(VolumeB, NoImageFast | PATH_LOAD_CHECK_CHILDREN, 0).ChildHint());
    EXPECT_TRUE(TDriveItem(VolumeB, NoImageFast, 0).ChildHint());
}

TEST_F(TPhysicalPlaces, HomeListingGivesHomeFolderDrivesThenNetwork) {
    auto* computer = PathProviderManager().FindByClass<TMyComputerProvider>();
    ASSERT_NE(computer, nullptr);
    const auto home = PathProviderManager().CreatePathItem(QString());
    const QString homeFolder = QDir::homePath();
    // Each row lists with a packet size of 1. The calls show the last item growing from the home
    // folder over the drives, one more call after the last drive with nothing added, and the final
    // call once "Network" is there. In the "break" row the second call stops the drives at "Card
    // A", but that extra call and "Network" still follow. The file system option makes no
    // difference to the items.
    const struct {
        const char* Name;
        int Options;
        int BreakAtCall;
        QStringList Items;
        QStringList Calls;
    } cases[] = {
        {"packets of one",
         NoImageFast,
         0,
         {homeFolder, VolumeA, VolumeB, "Network"},
         {homeFolder, VolumeA, VolumeB, VolumeB, "Network"}},
        {"file system only",
         NoImageFast | PATH_LOAD_ONLY_FILE_SYSTEM,
         0,
         {homeFolder, VolumeA, VolumeB, "Network"},
         {homeFolder, VolumeA, VolumeB, VolumeB, "Network"}},
        {"break",
         NoImageFast,
         2,
         {homeFolder, VolumeA, "Network"},
         {homeFolder, VolumeA, VolumeA, "Network"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TPathItemCollection list;
        TCalls calls;
        calls.BreakAtCall = row.BreakAtCall;
        EXPECT_TRUE(computer->FillChildList(nullptr, home.get(), list, row.Options, 0, 1, calls.CallBack()));
        EXPECT_EQ(Paths(list), row.Items);
        EXPECT_EQ(calls.Calls, row.Calls);
        // Stops before the indexing below if the list came out too short. The shortest valid
        // result is the "break" row with three items.
        ASSERT_GE(list.Count(), 3);
        EXPECT_NE(dynamic_cast<TDirectoryItem*>(list[0]), nullptr);
        EXPECT_NE(dynamic_cast<TDriveItem*>(list[1]), nullptr);
        EXPECT_NE(dynamic_cast<TNetworkItem*>(list[list.Count() - 1]), nullptr);
    }
}

TEST_F(TPhysicalPlaces, NetworkPlaces) {
    // No Avahi daemon listens on this system bus.
    UsePrivateSystemBus();
    TPathProviderManager& manager = PathProviderManager();
    const auto server = manager.CreatePathItem(QStringLiteral("\\\\nas\\"));
    // A single name after the two backslashes is a computer, a second name makes a share, and a
    // third level is refused further down. The backslash at the end is dropped from the path.
    ASSERT_NE(dynamic_cast<TComputerItem*>(server.get()), nullptr);
    EXPECT_EQ(server->GetPath(), QStringLiteral("\\\\nas"));
    const auto share = manager.CreatePathItem(QStringLiteral("\\\\nas\\photos"));
    ASSERT_NE(dynamic_cast<TShareItem*>(share.get()), nullptr);
    EXPECT_EQ(share->GetDisplayName(), QStringLiteral("photos"));
    TPathItem* computer = share->GetParent();
    ASSERT_NE(dynamic_cast<TComputerItem*>(computer), nullptr);
    EXPECT_EQ(computer->GetPath(), QStringLiteral("\\\\nas"));
    ASSERT_NE(dynamic_cast<TNetworkItem*>(computer->GetParent()), nullptr);
    EXPECT_NE(dynamic_cast<THomeItem*>(computer->GetParent()->GetParent()), nullptr);
    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("\\\\nas\\photos\\2012")), nullptr);
    EXPECT_NE(dynamic_cast<TNetworkItem*>(manager.CreatePathItem(QStringLiteral("Network")).get()), nullptr);

    // "Network" lists the mounted network file systems, named by their share; without the daemon no
    // workgroup is found, and the provider keeps why.
    UseVolumes({Volume(VolumeA), Volume(QStringLiteral("/mnt/nas"), QStringLiteral(" //nas/photos "), true)});
    auto* network = manager.FindByClass<TNetworkProvider>();
    TNetworkItem networkItem(QStringLiteral("Network"), PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCalls calls;
    EXPECT_TRUE(network->FillChildList(nullptr, &networkItem, list, NoImageFast, 0, 0, calls.CallBack()));
    ASSERT_EQ(list.Count(), 1);
    ASSERT_NE(dynamic_cast<TDriveItem*>(list[0]), nullptr);
    EXPECT_EQ(list[0]->GetPath(), QStringLiteral("/mnt/nas"));
    EXPECT_EQ(list[0]->GetDisplayName(), QStringLiteral("//nas/photos"));
    // The mounted share belongs to the file system provider although the network provider listed
    // it, so its content is then read like that of any drive.
    EXPECT_EQ(list[0]->GetProvider(), &FileSystem());
    EXPECT_EQ(calls.Calls, QStringList({"/mnt/nas", "/mnt/nas"}));
    // The listing itself succeeded, so its result does not reveal the failed search. That has to
    // be read from WorkgroupsResult. With no workgroup known, the bare name below is not accepted
    // as a path either.
    EXPECT_TRUE(network->Workgroups().isEmpty());
    EXPECT_EQ(network->WorkgroupsResult(), 1222);
    EXPECT_EQ(manager.CreatePathItem(QStringLiteral("WORKGROUP")), nullptr);

    // A workgroup without the daemon and a computer that is no host name have nothing to enumerate:
    // their listings fail with one final call.
    const std::unique_ptr<TPathItem> places[] = {
        std::make_unique<TWorkGroupItem>(QStringLiteral("WORKGROUP"), PATH_LOAD_NO_IMAGE, 0),
        std::make_unique<TComputerItem>(QStringLiteral("\\\\no such host"), PATH_LOAD_NO_IMAGE, 0)};
    for (const auto& place : places) {
        SCOPED_TRACE(place->GetPath().toStdString());
        EXPECT_EQ(place->GetProvider(), network);
        TPathItemCollection children;
        TCalls placeCalls;
        EXPECT_FALSE(network->FillChildList(nullptr, place.get(), children, 0, 0, 0, placeCalls.CallBack()));
        EXPECT_EQ(children.Count(), 0);
        EXPECT_EQ(placeCalls.Calls, QStringList{"-"});
    }
    // A share is listed by the file system, which finds no such folder here.
    TPathItemCollection shareChildren;
    TCalls shareCalls;
    // Like an unreadable folder, this succeeds with an empty list. The callback runs twice, where
    // the failing listings above made a single call.
    EXPECT_TRUE(network->FillChildList(nullptr, share.get(), shareChildren, 0, 0, 0, shareCalls.CallBack()));
    EXPECT_EQ(shareCalls.Calls, QStringList({"-", "-"}));
    EXPECT_FALSE(network->SupportsFeature(PATH_FEATURE_DELETE));
}

TEST(WorkgroupComputerList, ReplacesAWorkgroupsComputers) {
    TWorkgroupComputerList list;
    list.AddWorkgroup(QStringLiteral("Home"), {QStringLiteral("\\\\nas"), QStringLiteral("\\\\pc")});
    EXPECT_EQ(list.FindWorkgroup(QStringLiteral("\\\\NAS")), QStringLiteral("Home"));
    // Workgroup names are compared without regard to case, so this replaces the computers of
    // "Home" instead of adding a second group. nas is then unknown, and the group keeps its first
    // spelling.
    list.AddWorkgroup(QStringLiteral("HOME"), {QStringLiteral("\\\\other")});
    EXPECT_EQ(list.FindWorkgroup(QStringLiteral("\\\\nas")), QString());
    EXPECT_EQ(list.FindWorkgroup(QStringLiteral("\\\\Other")), QStringLiteral("Home"));
    list.AddWorkgroup(QStringLiteral("Office"), {QStringLiteral("\\\\print")});
    EXPECT_EQ(list.FindWorkgroup(QStringLiteral("\\\\print")), QStringLiteral("Office"));
}

TEST_F(TPhysicalPlaces, DeleteUnlinksFilesAndLinksButNeverAFolder) {
    const QString folder = FRoot.filePath("Keep");
    const QString folderLink = FRoot.filePath("KeepLink");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, folderLink));
    TPathItemCollection items;
    items.Add(std::make_unique<TFileItem>(Photos + "/b.txt", PATH_LOAD_NO_IMAGE, 0));
    // The folder is second in the list on purpose for the checks: a.jpg, the last item, must still
    // be deleted after it fails. One failure makes the whole result false.
    items.Add(std::make_unique<TDirectoryItem>(folder, PATH_LOAD_NO_IMAGE, 0));
    items.Add(std::make_unique<TDirectoryItem>(folderLink, PATH_LOAD_NO_IMAGE, 0));
    items.Add(std::make_unique<TFileItem>(Photos + "/2012/a.jpg", PATH_LOAD_NO_IMAGE, 0));
    // Must exist before the deletion starts, since the refused folder is reported in the log.
    TLogCapture log;
    EXPECT_FALSE(FileSystem().ExecuteFeature(nullptr, items, PATH_FEATURE_DELETE, nullptr));
    EXPECT_FALSE(QFileInfo::exists(Photos + "/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(Photos + "/2012/a.jpg"));
    // isSymLink looks at the link itself. The link must be gone while the folder it pointed to
    // stays.
    EXPECT_FALSE(QFileInfo(folderLink).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(log.Text().contains(folder));
    EXPECT_EQ(items.Count(), 4); // the items stay the caller's

    TPathFeatureDeleteOptions silent;
    silent.Silent = true;
    TPathItemCollection files;
    // b.txt was deleted above, so by now both links lead nowhere. Deleting them must act on the
    // link and not depend on its target.
    files.Add(std::make_unique<TFileItem>(Photos + "/link.jpg", PATH_LOAD_NO_IMAGE, 0));
    files.Add(std::make_unique<TFileItem>(Photos + "/dangling.jpg", PATH_LOAD_NO_IMAGE, 0));
    EXPECT_TRUE(FileSystem().ExecuteFeature(nullptr, files, PATH_FEATURE_DELETE, &silent));
    EXPECT_FALSE(FileSystem().ExecuteFeature(nullptr, files, PATH_FEATURE_DELETE, &silent)); // gone already
    // Two kinds of refusal: the child list feature is answered with false, whereas renaming
    // without options throws, so callers need to be ready for both.
    EXPECT_FALSE(FileSystem().ExecuteFeature(nullptr, files, PATH_FEATURE_CHILD_LIST, nullptr));
    EXPECT_THROW(FileSystem().ExecuteFeature(nullptr, files, PATH_FEATURE_RENAME, nullptr), Exception);
}

TEST(FileSystemPaths, Tests) {
    // No row is true in both columns: a path inside a share is not a file system path. After a
    // leading "/", colons and backslashes are ordinary characters. To lie inside a share a path
    // needs something after the share's name, so "\\nas\photos\" does not count, nor does a path
    // with three leading backslashes.
    const struct {
        const char* Path;
        bool FileSystem;
        bool InShare;
    } cases[] = {
        {"/", true, false},
        {"/home/anna/Photos", true, false},
        {"/home/anna/a:b\\c", true, false},
        {"relative/folder", false, false},
        {"", false, false},
        {"C:\\Photos", false, false},
        {"\\\\nas\\photos\\2012", false, true},
        {"\\\\nas\\photos\\", false, false},
        {"\\\\nas\\photos", false, false},
        {"\\\\nas", false, false},
        {"\\\\\\nas\\photos\\x", false, false},
    };
    // A provider of its own, as this test runs outside the fixture and cannot count on the
    // registration. Supports has to agree with IsFileSystemPath for each row.
    TFileSystemProvider provider;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Path);
        const QString path = QString::fromUtf8(row.Path);
        EXPECT_EQ(IsFileSystemPath(path), row.FileSystem);
        EXPECT_EQ(provider.Supports(path), row.FileSystem);
        EXPECT_EQ(IsUNCPathInShare(path), row.InShare);
    }
}

TEST_F(TPhysicalPlaces, ItemsLoadTheDesktopsIcons) {
    // Without PATH_LOAD_NO_IMAGE the constructor itself loads the icon, here at 16 pixels.
    TDirectoryItem folder(Photos, 0, 16);
    ASSERT_NE(folder.Image(), nullptr);
    EXPECT_TRUE(folder.Image()->IsIcon());
    EXPECT_EQ(folder.Image()->GetGraphic().size(), QSize(16, 16));
    // Size 0 draws nothing; a file item still takes the empty icon, a drive none.
    TFileItem file(Photos + "/b.txt", 0, 0);
    EXPECT_EQ(file.Image(), nullptr);
    ASSERT_NE(file.GetImage(), nullptr);
    EXPECT_TRUE(file.GetImage()->GetGraphic().isNull());
    TDriveItem drive(VolumeA, PATH_LOAD_FAST, 0);
    EXPECT_EQ(drive.Image(), nullptr);
    // Size 0 is reported as a failure to load, and the same drive can still load its icon
    // afterwards at a real size.
    EXPECT_FALSE(drive.LoadImage(0, 0));
    EXPECT_TRUE(drive.LoadImage(0, 24));
    EXPECT_EQ(drive.Image()->GetGraphic().size(), QSize(24, 24));
}

// Each thread makes its own items and lists the same places again and again.
TEST_F(TPhysicalPlaces, ListingsOnEightThreadsAtOnce) {
    const QString p = Photos + u'/';
    const QStringList expectedFolder = {p + "2012", p + "Empty", p + "Sub", p + "b.txt", p + "link.jpg"};
    // The threads count their failures here instead of checking by themselves; the single check
    // follows once all of them have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. Everything
        // else is shared by reference, of which the threads write to nothing but the atomic
        // counter.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Odd threads pass the folder without a slash at the end and even ones with it.
                // Both must give the same paths, without a doubled slash.
                const auto folder = PathProviderManager().CreatePathItem(t % 2 ? Photos : Photos + u'/');
                const auto home = PathProviderManager().CreatePathItem(QString());
                if (!folder || !home) {
                    ++failures;
                    continue;
                }
                QStringList seen;
                TPathItemCollection list;
                folder->GetProvider()->FillChildList(
                    nullptr, folder.get(), list, PATH_LOAD_NO_IMAGE, 0, 2,
                    [&seen](QObject*, TPathItem*, TPathItemCollection& packet, bool&) {
                        // Taking the items empties the packet, so an item is counted once and
                        // destroyed after its path is read. The paths gather in a list local to
                        // this round, which needs no lock.
                        for (const auto& item : packet.TakeAll())
                            seen.append(item->GetPath());
                    });
                seen.sort();
                if (seen != expectedFolder)
                    ++failures;
                TPathItemCollection places;
                home->GetProvider()->FillChildList(nullptr, home.get(), places, NoImageFast, 0, 1, {});
                // The home folder, the two volumes and "Network".
                if (places.Count() != 4)
                    ++failures;
                const auto copy = folder->Copy();
                // The copy works out its parent from its own path, which reads the replaced volume
                // source from several threads at once.
                if (!dynamic_cast<TDriveItem*>(copy->GetParent()))
                    ++failures;
            }
        });
    }
    // Joining must come before the counter is read, and before the test returns: the threads use
    // its local variables and the volumes that TearDown takes away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
