/*
 * Checks what an explorer thread tells its window: the order of calls, the packets, the filters,
 * the selection, the updates of one file and how a thread stops. Most tests put files into a
 * temporary folder, run one request through the fixture and compare the window's record. A window
 * keeps what earlier runs gave it, so a test with several listings makes a new window for each.
 * The kinds in the expected maps are 0 for a folder, 1 for an image and 2 for another file.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "uAssociatedIcons.h"
#include "uDBFiles.h"
#include "uDBThreadManager.h"
#include "uExplorerThread.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uRuntime.h"
#include "uThreadForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <map>

namespace {

class ExplorerThread : public TExplorerThreadTest {
protected:
    // Hides the fixture's MakeFile. The bytes are only a run of 'x', so a "jpg" made here is no
    // readable picture and is listed as an image by its name alone.
    void MakeFile(const QString& name, int size = 3) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    void MakeFolder(const QString& name) { ASSERT_TRUE(QDir().mkpath(Path(name))); }

    // Starts with a fresh window so that the returned map of names to kinds holds this listing
    // alone. FWindow is replaced, so pointers taken from it earlier are no longer valid.
    QMap<QString, int> ListKinds(const TExplorerViewInfo& view) {
        FWindow = MakeForm<TRecordingExplorerWindow>();
        FWindow->NewFormState();
        Run(Request(FFolder.path(), view));
        return FWindow->Kinds();
    }
};

// The calls of one packet of `size` items, the progress position riding in front when given.
QStringList PacketCalls(int size, int position) {
    // A position of 0 stands for no progress call at all, as with the last, incomplete packet.
    // PacketCalls(5, 0) gives 14 lines: two to open, five pairs of icon and item, two to close.
    QStringList calls;
    if (position > 0)
        calls << QStringLiteral("Position %1").arg(position);
    calls << "BeginListUpdate" << QStringLiteral("AddInfoAboutFile %1").arg(size);
    for (int i = 0; i < size; ++i)
        calls << "AddIcon"
              << "AddItem packet -1";
    calls << "EndListUpdate"
          << "SetItemToSelect";
    return calls;
}

TEST_F(ExplorerThread, TwentyFiveImagesArriveInPacketsOfTenTenAndFive) {
    // Two digits with a leading zero, img_00.jpg to img_24.jpg.
    for (int i = 0; i < 25; ++i)
        MakeFile(QStringLiteral("img_%1.jpg").arg(i, 2, 10, QChar(u'0')));
    Run(Request(FFolder.path()));

    // A packet goes out when ten items are gathered, and the remaining 5 of the 25 are sent at the
    // end of the images.
    EXPECT_EQ(FWindow->Packets, (QList<int>{10, 10, 5}));
    EXPECT_EQ(FWindow->Added.size(), 25);
    QStringList expected = {"Status 'Initialization...'", "Max 1", "Position 0", "ShowLoadingSign",
                            // Until the private folders are loaded every folder may hold private pictures.
                            "Status 'Query in collection...'", "Max 1", "Position 0",
                            "Status 'Reading directory...'", "Max 1", "Position 0",
                            "Status 'Loading info...'", "ProgressNormal", "Status 'Loading directories...'",
                            "Max 25", "Position 0", "Status 'Loading images...'"};
    // The position is reported with the full packets only, as 10 and 20 of "Max 25". The last five
    // arrive without one, so the bar is not moved to 25 here.
    expected << PacketCalls(10, 10) << PacketCalls(10, 20) << PacketCalls(5, 0);
    // There are no plain files in the folder, so this step goes straight on to the sorting without
    // a packet.
    expected << "Status 'Loading files...'"
             << "ReSort"
             << "Status 'Loading thumbnails...'"
             << "Max 25"
             << "Position 0"
             << "HideLoadingSign";
    // Only the beginning is compared: the calls of the thumbnail pass that follows may come in
    // varying order when several workers share it.
    EXPECT_EQ(FWindow->Calls.mid(0, expected.size()), expected);
    // The thumbnail pass (on the pool's workers where there are several processors), then the end.
    const QStringList end = {"HideProgress",    "Status ''",     "FinishLoading",
                             "HideLoadingSign", "FinishLoading", "HideLoadingSign"};
    EXPECT_EQ(FWindow->Calls.mid(FWindow->Calls.size() - end.size()), end);
}

TEST_F(ExplorerThread, AnEmptyFolderDeliversNoPacketButEndsTheListing) {
    // With nothing to list the thread must still sort and take the loading sign away, or the
    // window would seem to load for ever.
    Run(Request(FFolder.path()));
    EXPECT_TRUE(FWindow->Packets.isEmpty());
    EXPECT_FALSE(FWindow->Calls.contains(QStringLiteral("BeginListUpdate")));
    EXPECT_TRUE(FWindow->Calls.contains(QStringLiteral("ReSort")));
    EXPECT_EQ(FWindow->Calls.last(), QStringLiteral("HideLoadingSign"));
}

TEST_F(ExplorerThread, FoldersComeFirstThenImagesThenFiles) {
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("b.jpg"));
    MakeFolder(QStringLiteral("c"));
    MakeFile(QStringLiteral("d.jpg"));
    Run(Request(FFolder.path()));
    // Added keeps the order of arrival, and the names are chosen so that plain alphabetical order
    // (a.txt, b.jpg, c, d.jpg) would fail.
    QStringList order;
    for (const TGUID& guid : FWindow->Added)
        order.append(FWindow->NameOf(guid));
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order[0], QStringLiteral("c"));
    // The two images take places 1 and 2, but which comes first is left open, since the directory
    // may be read in either order.
    EXPECT_TRUE(order.mid(1, 2).contains(QStringLiteral("b.jpg")) &&
                order.mid(1, 2).contains(QStringLiteral("d.jpg")));
    EXPECT_EQ(order[3], QStringLiteral("a.txt"));
}

TEST_F(ExplorerThread, FilesWithIconsOfTheirOwnGetAPlaceholderFirst) {
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("README"));
    MakeFile(QStringLiteral("setup.exe"));
    Run(Request(FFolder.path()));
    // ByName is keyed by the full path. A Tag of 1 marks an item whose first icon is a
    // placeholder, 0 one that has its final icon at once; at() throws if the file was not listed.
    const auto tag = [this](const char* name) {
        return FWindow->ByName.at(Path(QString::fromUtf8(name)))->Tag;
    };
    EXPECT_EQ(tag("a.txt"), 0);
    EXPECT_EQ(tag("README"), 1);
    EXPECT_EQ(tag("setup.exe"), 1);
}

TEST_F(ExplorerThread, AVideoWaitsForItsThumbnailOnlyInTheThumbnailsView) {
    // The file is never made: only its name goes into the decision, as the check with IsVideoFile
    // shows.
    TExplorerFileInfo video;
    video.FileName = Path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(IsVideoFile(video.FileName));
    const struct {
        const char* Name;
        int View;
        bool ShowVideoThumbnails;
        bool Placeholder;
    } cases[] = {
        {"thumbnails", ExplorerViewThumbnails, true, true},
        {"thumbnails without video thumbnails", ExplorerViewThumbnails, false, false},
        {"list", ExplorerViewList, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TExplorerViewInfo view;
        view.View = c.View;
        view.ShowThumbnailsForVideo = c.ShowVideoThumbnails;
        // The thread is built but not started, so FileIcon runs directly in the test and no
        // listing takes place.
        TExplorerThread thread(Request(FFolder.path(), view));
        // Starts with the opposite of the expected answer, so a FileIcon that leaves the argument
        // untouched fails in each of the cases.
        bool placeholder = !c.Placeholder;
        thread.FileIcon(video, placeholder);
        EXPECT_EQ(placeholder, c.Placeholder);
    }
}

TEST_F(ExplorerThread, TheShowSwitchesDecideWhatIsListed) {
    MakeFile(QStringLiteral("a.jpg"));
    MakeFile(QStringLiteral("b.txt"));
    MakeFile(QStringLiteral(".c.jpg"));
    MakeFolder(QStringLiteral("sub"));
    MakeFolder(QStringLiteral(".hidden"));
    using TKinds = QMap<QString, int>;
    struct TCase {
        const char* Name;
        // Changes one or two switches of a default view, so each case shows the effect of those
        // switches alone.
        std::function<void(TExplorerViewInfo&)> Change;
        TKinds Listed;
    };
    // The names with a leading dot count as hidden, files and folders alike, and appear only in
    // the "hidden on" case. Turning a kind off removes that kind and leaves the others as they
    // were.
    const TCase cases[] = {
        {"defaults", [](TExplorerViewInfo&) {}, TKinds{{"a.jpg", 1}, {"b.txt", 2}, {"sub", 0}}},
        {"folders off", [](TExplorerViewInfo& v) { v.ShowFolders = false; },
         TKinds{{"a.jpg", 1}, {"b.txt", 2}}},
        {"hidden on", [](TExplorerViewInfo& v) { v.ShowHiddenFiles = true; },
         TKinds{{"a.jpg", 1}, {"b.txt", 2}, {"sub", 0}, {".c.jpg", 1}, {".hidden", 0}}},
        {"images off", [](TExplorerViewInfo& v) { v.ShowImageFiles = false; },
         TKinds{{"b.txt", 2}, {"sub", 0}}},
        {"plain files off", [](TExplorerViewInfo& v) { v.ShowSimpleFiles = false; },
         TKinds{{"a.jpg", 1}, {"sub", 0}}},
        {"images and plain files off",
         [](TExplorerViewInfo& v) {
             v.ShowImageFiles = false;
             v.ShowSimpleFiles = false;
         },
         TKinds{{"sub", 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TExplorerViewInfo view;
        c.Change(view);
        EXPECT_EQ(ListKinds(view), c.Listed);
    }
}

TEST_F(ExplorerThread, AMaskNarrowsTheEntries) {
    MakeFile(QStringLiteral("a.jpg"));
    MakeFile(QStringLiteral("b.png"));
    MakeFile(QStringLiteral("noext"));
    TExplorerThreadRequest request = Request(FFolder.path());
    request.Mask = QStringLiteral("*.jpg");
    Run(std::move(request));
    EXPECT_EQ(FWindow->Kinds(), (QMap<QString, int>{{"a.jpg", 1}}));
    // "*.*" takes names without a dot too.
    FWindow = MakeForm<TRecordingExplorerWindow>();
    FWindow->NewFormState();
    request = Request(FFolder.path());
    request.Mask = QStringLiteral("*.*");
    Run(std::move(request));
    EXPECT_EQ(FWindow->Kinds().size(), 3);
}

TEST_F(ExplorerThread, APortableCopyNeverListsTheCollectionsSideFiles) {
    MakeFile(QStringLiteral("Photos.lumoria-wal"));
    MakeFile(QStringLiteral("Photos.lumoria-shm"));
    MakeFile(QStringLiteral("Photos.lumoria-journal"));
    MakeFile(QStringLiteral("Photos.ldb"));
    MakeFile(QStringLiteral("notes.txt"));
    // Outside the folder view the side files are files like others, so all five are listed. This
    // also proves that the shorter list below comes from the switch and not from files that were
    // never made.
    EXPECT_EQ(ListKinds(TExplorerViewInfo()).size(), 5);
    SetFolderView(true);
    // The switch is global to the process. The guard turns it off however the test is left, so
    // that later tests list as usual.
    const auto restore = qScopeGuard([] { SetFolderView(false); });
    // The three side files disappear, but the collection file itself, Photos.ldb, stays visible.
    EXPECT_EQ(ListKinds(TExplorerViewInfo()), (QMap<QString, int>{{"Photos.ldb", 2}, {"notes.txt", 2}}));
}

TEST_F(ExplorerThread, APrivateFolderHidesExactlyItsPrivateNames) {
    // Two of the names differ only in the case of one letter, so the test needs a file system that
    // keeps them apart.
    for (const char* name : {"secret.jpg", "Secret.jpg", "open.jpg"})
        MakeFile(QString::fromUtf8(name));
    MakeFolder(QStringLiteral("sub"));
    // Writes a record for the name with the CRC of its folder path, which ties the record to that
    // folder. Access 1 makes the picture private, 0 leaves it open.
    const auto record = [this](const QString& name, int access) {
        const QString path = Path(name);
        InsertImage(FFile, path, FolderPathCRC(path, true), {{QStringLiteral("Access"), access}});
    };
    record(QStringLiteral("secret.jpg"), 1);
    record(QStringLiteral("open.jpg"), 0);
    // A private picture of another folder hides nothing here.
    record(QStringLiteral("sub/Secret.jpg"), 1);

    // Only secret.jpg is hidden. Secret.jpg stays, because names are compared with their letter
    // case and the private record with that spelling belongs to the folder "sub".
    EXPECT_EQ(ListKinds(TExplorerViewInfo()),
              (QMap<QString, int>{{"Secret.jpg", 1}, {"open.jpg", 1}, {"sub", 0}}));
    TExplorerViewInfo showPrivate;
    showPrivate.ShowPrivate = true;
    // With private pictures shown all entries return: three images and the folder.
    EXPECT_EQ(ListKinds(showPrivate).size(), 4);
}

TEST_F(ExplorerThread, AMissingFolderShowsTheErrorAndGoesBack) {
    const QString missing = Path(QStringLiteral("gone"));
    // The request ends in a slash, but the message is expected to name the folder without it.
    Run(Request(missing + u'/'));
    EXPECT_EQ(FBoxes->Texts(), (QStringList{QStringLiteral("Folder \"%1\" not found!").arg(missing)}));
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(FBoxes->Requests[0].Icon, TD_ICON_ERROR);
    EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_OK);
    EXPECT_TRUE(FWindow->Packets.isEmpty());
    // The calls are compared from the first clearing of the status text: the progress is reset,
    // the window is sent back and the loading sign goes last. What was reported before the folder
    // was found missing is not checked.
    const qsizetype cleared = FWindow->Calls.indexOf(QStringLiteral("Status ''"));
    ASSERT_GE(cleared, 0);
    EXPECT_EQ(FWindow->Calls.mid(cleared, 5),
              (QStringList{"Status ''", "Max 1", "Position 0", "GoBackOrHome", "HideLoadingSign"}));
}

TEST_F(ExplorerThread, TheFileToSelectIsSelected) {
    for (int i = 0; i < 15; ++i)
        MakeFile(QStringLiteral("img_%1.jpg").arg(i));
    TExplorerViewInfo view;
    // The trailing slash is deliberate: the name must be matched without it. With 15 files there
    // are two packets, so the file may also be found after the first one.
    view.FileToSelect = Path(QStringLiteral("img_12.jpg/"));
    Run(Request(FFolder.path(), view));
    EXPECT_EQ(FWindow->NameOf(FWindow->Selected), QStringLiteral("img_12.jpg"));
    // Exactly: another letter case selects nothing.
    FWindow = MakeForm<TRecordingExplorerWindow>();
    FWindow->NewFormState();
    // This differs from img_12.jpg in letter case only, and the selection must stay null.
    view.FileToSelect = Path(QStringLiteral("IMG_12.jpg"));
    Run(Request(FFolder.path(), view));
    EXPECT_TRUE(FWindow->Selected.isNull());
}

TEST_F(ExplorerThread, ANewWindowStateAfterTheFirstPacketStopsEverything) {
    for (int i = 0; i < 25; ++i)
        MakeFile(QStringLiteral("img_%1.jpg").arg(i));
    // SetItemToSelect closes a packet, so the state changes between the first packet and the
    // second. From then on the state ID in the request no longer matches that of the window.
    FWindow->OnCall = [this](const QString& call) {
        if (call == QLatin1String("SetItemToSelect") && FWindow->Packets.size() == 1)
            FWindow->NewFormState();
    };
    Run(Request(FFolder.path()));
    // Of the 25 files only the first ten arrive, and neither the sorting nor the end of loading is
    // reported. Run still waits for the thread, so it must end by itself.
    EXPECT_EQ(FWindow->Packets, (QList<int>{10}));
    EXPECT_EQ(FWindow->Calls.last(), QStringLiteral("SetItemToSelect"));
}

TEST_F(ExplorerThread, AWindowClosedDuringTheListingReceivesNothingMore) {
    for (int i = 0; i < 25; ++i)
        MakeFile(QStringLiteral("img_%1.jpg").arg(i));
    // The record is kept in the test, because the window's own lists are gone once it is deleted.
    QStringList calls;
    int packets = 0;
    // Has to be built before the release below, since Request reads FWindow.
    TExplorerThreadRequest request = Request(FFolder.path());
    // The fixture gives up the window, which from here on is deleted by its own deleteLater.
    // Otherwise TearDown would delete it a second time.
    TRecordingExplorerWindow* window = FWindow.release();
    window->OnCall = [&calls, &packets, window](const QString& call) {
        calls.append(call);
        if (call.startsWith(QLatin1String("AddInfoAboutFile")))
            ++packets;
        // deleteLater waits for the event loop, so the call that is running can still return into
        // a living window.
        if (call == QLatin1String("SetItemToSelect") && packets == 1)
            window->deleteLater();
    };
    // Run cannot be used, as it asks FWindow for its thread count. The ID is taken at once and the
    // thread manager is asked instead, so neither the window nor the thread object is touched
    // later.
    const TGUID thread = TExplorerThread::Start(std::move(request))->UniqID();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(thread); }));
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(calls.last(), QStringLiteral("SetItemToSelect"));
}

struct TOneFileCase {
    const char* Name;
    int Kind;
};

TEST_F(ExplorerThread, TheOneFileUpdateAddsTheItemWithoutAListUpdate) {
    MakeFolder(QStringLiteral("made"));
    MakeFile(QStringLiteral("photo.jpg"), 10);
    MakeFile(QStringLiteral("notes.txt"), 4);
    // The kind given here is compared with the FileType of the item that arrives.
    const TOneFileCase cases[] = {{"made", 0}, {"photo.jpg", 1}, {"notes.txt", 2}};
    for (const TOneFileCase& c : cases) {
        for (const bool newFileItem : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (newFileItem ? " new" : ""));
            FWindow = MakeForm<TRecordingExplorerWindow>();
            FWindow->NewFormState();
            TExplorerFileInfo item;
            item.FileName = Path(QString::fromUtf8(c.Name));
            // For an update the Folder of the request carries the path of the single file or
            // folder, not that of the folder around it.
            TExplorerThreadRequest request = Request(item.FileName);
            request.UpdaterInfo = TUpdaterInfo::CreateForItem(FContext, item);
            request.UpdaterInfo->IsUpdater = true;
            request.UpdaterInfo->NewFileItem = newFileItem;
            Run(std::move(request));
            // Neither BeginListUpdate nor EndListUpdate surrounds the item, and it is added as
            // "single" instead of "packet". With NewFileItem the window is told the item's GUID
            // before the item is added.
            QStringList expected = {"AddInfoAboutFile 1", "AddIcon"};
            if (newFileItem)
                expected << "SetNewItemGUID before";
            expected << "AddItem single -1";
            ASSERT_GE(FWindow->Calls.size(), expected.size()) << FWindow->Calls.join(u", ").toStdString();
            EXPECT_EQ(FWindow->Calls.mid(0, expected.size()), expected);
            // Then the picture gets its information, the folder its preview.
            const QStringList after = FWindow->Calls.mid(expected.size());
            if (c.Kind == 1)
                EXPECT_TRUE(after.contains(QStringLiteral("SetInfoToItem"))) << after.join(u", ").toStdString();
            else if (c.Kind == 2)
                EXPECT_TRUE(after.isEmpty()) << after.join(u", ").toStdString();
            ASSERT_EQ(FWindow->ByName.size(), 1u);
            EXPECT_EQ(FWindow->ByName.begin()->second->FileType, c.Kind);
        }
    }
    // A file that is gone gives nothing.
    FWindow = MakeForm<TRecordingExplorerWindow>();
    FWindow->NewFormState();
    TExplorerFileInfo gone;
    gone.FileName = Path(QStringLiteral("gone.jpg"));
    TExplorerThreadRequest request = Request(gone.FileName);
    request.UpdaterInfo = TUpdaterInfo::CreateForItem(FContext, gone);
    request.UpdaterInfo->IsUpdater = true;
    Run(std::move(request));
    // Not even an empty packet or a status text reaches the window when the file does not exist.
    EXPECT_TRUE(FWindow->Calls.isEmpty());
}

TEST_F(ExplorerThread, OtherModesAndRequestsWithoutWindowAreRefused) {
    // The constructor itself must throw, before any thread is started. The first two requests have
    // a window and fail by their mode alone, 1 and 22; the last is left as built by default.
    TExplorerThreadRequest request = Request(FFolder.path());
    request.Mode = 1; // not a mode
    EXPECT_THROW(TExplorerThread thread(std::move(request)), Exception);
    TExplorerThreadRequest tooHigh = Request(FFolder.path());
    tooHigh.Mode = 22;
    EXPECT_THROW(TExplorerThread thread(std::move(tooHigh)), Exception);
    TExplorerThreadRequest noWindow;
    EXPECT_THROW(TExplorerThread thread(std::move(noWindow)), Exception);
}

TEST(ExplorerThreadRules, IconSizeFollowsTheView) {
    // The index is the number of the view, 0 to 5, so the order of the table matters: view 1 takes
    // icons of 32, view 4 of 48.
    const int sizes[] = {48, 32, 16, 16, 48, 16};
    for (int view = 0; view < 6; ++view)
        EXPECT_EQ(TExplorerThread::IconSizeForView(view), sizes[view]) << view;
}

} // namespace
