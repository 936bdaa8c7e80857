/*
 * Checks that folder changes, mount changes and direct Notify calls come out as the right events
 * with the right paths. TRecorder subscribes to a component and keeps its events as text in the
 * order they arrive. The ShellNotification tests mostly feed made-up records straight into the
 * component, while the ShellNotificationFolder tests change a real folder and pump the event loop
 * until the reports come in. Both fixtures end by waiting until no watch thread is left, because
 * that count is shared by the whole process and some tests compare it.
 */
#include "WaitSupport.h"
#include "Zarvik.Controls.ShellNotification.h"
#include "uMounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// Every event the component raises, as "Name|path1|path2".
class TRecorder {
public:
    // The handlers hold a pointer to this recorder and stay connected as long as the component
    // lives, so the component must raise nothing once the recorder is gone.
    explicit TRecorder(TShellNotification& notification) {
        // These two build handlers for events with one path and with two. The name is kept as a
        // bare pointer, so only string literals should be passed.
        auto one = [this](const char* name) {
            return [this, name](QObject*, const QString& path) { Add(name, path); };
        };
        auto two = [this](const char* name) {
            return [this, name](QObject*, const QString& path1, const QString& path2) {
                Add(name, path1, path2);
            };
        };
        auto* n = &notification;
        QObject::connect(n, &TShellNotification::OnAssociationChange,
                         [this](QObject*) { Add("AssociationChange"); });
        QObject::connect(n, &TShellNotification::OnAttributesChange, two("AttributesChange"));
        QObject::connect(n, &TShellNotification::OnFileCreate, one("FileCreate"));
        QObject::connect(n, &TShellNotification::OnFolderRename, two("FolderRename"));
        QObject::connect(n, &TShellNotification::OnFolderUpdate, one("FolderUpdate"));
        QObject::connect(n, &TShellNotification::OnFileDelete, one("FileDelete"));
        QObject::connect(n, &TShellNotification::OnDriveAdd, one("DriveAdd"));
        QObject::connect(n, &TShellNotification::OnFolderRemove, one("FolderRemove"));
        QObject::connect(n, &TShellNotification::OnItemRename, two("ItemRename"));
        QObject::connect(n, &TShellNotification::OnDriveAddGui, one("DriveAddGui"));
        QObject::connect(n, &TShellNotification::OnDriveRemove, one("DriveRemove"));
        QObject::connect(n, &TShellNotification::OnMediaInserted, one("MediaInserted"));
        QObject::connect(n, &TShellNotification::OnMediaRemove, one("MediaRemove"));
        QObject::connect(n, &TShellNotification::OnDirCreate, one("DirCreate"));
        QObject::connect(n, &TShellNotification::OnNetShare, one("NetShare"));
        QObject::connect(n, &TShellNotification::OnNetUnShare, one("NetUnShare"));
        QObject::connect(n, &TShellNotification::OnServerDisconnect, one("ServerDisconnect"));
    }

    void Add(const char* name, const QString& path1 = QString(), const QString& path2 = QString()) {
        // An absent path still leaves its bar, so a creation of /a reads "FileCreate|/a|" and an
        // event without paths ends in two bars.
        Events << QLatin1String(name) + u'|' + path1 + u'|' + path2;
    }
    // Takes what was recorded, leaving the readiness markers out.
    QStringList Take() {
        QStringList kept;
        // The marker text is matched anywhere in the event, so markers in subfolders and marker
        // folders are left out too. A test must not use it in a name it expects to see.
        for (const QString& event : std::as_const(Events))
            if (!event.contains(QStringLiteral(".ready")))
                kept << event;
        // Emptying the list makes the next Take return just what has arrived since this one.
        Events.clear();
        return kept;
    }
    // The whole text must match, bars included. Unlike Take it leaves the list as it is, so it can
    // be polled.
    bool Seen(const QString& event) const { return Events.contains(event); }

    QStringList Events;
};

TInfoCallBackDirectoryChangedArray Records(std::initializer_list<TInfoCallback> records) {
    return TInfoCallBackDirectoryChangedArray(records);
}

// Watch threads end after their watches: each test waits for them, so none outlives the process.
class ShellNotification : public ::testing::Test {
protected:
    void TearDown() override {
        // Event processing goes on while waiting. A thread that stays fails the test that started
        // it instead of upsetting the thread counts of a later one.
        EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    }
};

TEST_F(ShellNotification, TheMaskIsTheOrOfTheMembersFlags) {
    TShellNotification notification;
    EXPECT_EQ(notification.WatchEvents(), TNotificationEvents::All());
    EXPECT_TRUE(notification.Path().isEmpty());
    EXPECT_FALSE(notification.WatchSubTree());
    EXPECT_FALSE(notification.Active());
    EXPECT_EQ(NotificationEventMask(TNotificationEvents::All()), 0x0807FFFFL);
    EXPECT_EQ(NotificationEventMask({}), 0L);
    // Two members give the OR of their two flags, so their order in the list does not matter.
    EXPECT_EQ(NotificationEventMask({TNotificationEvent::neFolderRename, TNotificationEvent::neFileRename}),
              SHCNE_RENAMEFOLDER | SHCNE_RENAMEITEM);
    // The member and flag names do not line up for these two, so the pairing is fixed here.
    EXPECT_EQ(NotificationEventFlag(TNotificationEvent::neShellDriveAdd), SHCNE_DRIVEADDGUI);
    EXPECT_EQ(NotificationEventFlag(TNotificationEvent::neFileChange), SHCNE_UPDATEITEM);
}

TEST_F(ShellNotification, EachEventReachesItsHandler) {
    TShellNotification notification;
    // The folder update and server disconnect cases below expect this path, not the /a that is
    // passed in.
    notification.SetPath(QStringLiteral("/watched"));
    TRecorder recorder(notification);
    struct TCase {
        long Event;
        const char* Raised; // empty: nothing
    };
    // An update of an item has a flag and a member, yet raises nothing, like the image and free
    // space events. In the last case the extra interrupt bit must not change which event is
    // raised.
    const TCase cases[] = {
        {SHCNE_RENAMEITEM, "ItemRename|/a|/b"},
        {SHCNE_CREATE, "FileCreate|/a|"},
        {SHCNE_DELETE, "FileDelete|/a|"},
        {SHCNE_MKDIR, "DirCreate|/a|"},
        {SHCNE_RMDIR, "FolderRemove|/a|"},
        {SHCNE_MEDIAINSERTED, "MediaInserted|/a|"},
        {SHCNE_MEDIAREMOVED, "MediaRemove|/a|"},
        {SHCNE_DRIVEREMOVED, "DriveRemove|/a|"},
        {SHCNE_DRIVEADD, "DriveAdd|/a|"},
        {SHCNE_NETSHARE, "NetShare|/a|"},
        {SHCNE_NETUNSHARE, "NetUnShare|/a|"},
        {SHCNE_ATTRIBUTES, "AttributesChange|/a|/b"},
        {SHCNE_UPDATEDIR, "FolderUpdate|/watched|"},
        {SHCNE_SERVERDISCONNECT, "ServerDisconnect|/watched|"},
        {SHCNE_DRIVEADDGUI, "DriveAddGui|/a|"},
        {SHCNE_RENAMEFOLDER, "FolderRename|/a|/b"},
        {SHCNE_ASSOCCHANGED, "AssociationChange||"},
        {SHCNE_UPDATEITEM, ""},
        {SHCNE_UPDATEIMAGE, ""},
        {SHCNE_FREESPACE, ""},
        {SHCNE_CREATE | SHCNE_INTERRUPT, "FileCreate|/c|"},
    };
    for (const TCase& c : cases) {
        // A different path first, so no case repeats the one before it.
        notification.Notify(c.Event, QStringLiteral("/c"), QString());
        // Drops the event of the priming call, so just the call under test is compared.
        recorder.Events.clear();
        // The interrupt case passes the same /c as the priming call, and its event must be raised
        // all the same.
        notification.Notify(c.Event, c.Event & SHCNE_INTERRUPT ? QStringLiteral("/c") : QStringLiteral("/a"),
                            QStringLiteral("/b"));
        const QStringList expected = *c.Raised ? QStringList{QLatin1String(c.Raised)} : QStringList{};
        EXPECT_EQ(recorder.Events, expected) << std::hex << c.Event;
    }
}

TEST_F(ShellNotification, AnAssociationChangeNeedsItsMember) {
    TShellNotification notification;
    TRecorder recorder(notification);
    // Leaving out this one member silences the event, although it is passed straight to Notify.
    notification.SetWatchEvents(TNotificationEvents::All().Exclude(TNotificationEvent::neAssociationChange));
    notification.Notify(SHCNE_ASSOCCHANGED, QString(), QString());
    EXPECT_TRUE(recorder.Events.isEmpty());
}

TEST_F(ShellNotification, ARepeatIsRaisedOnceAndPathsCompareExactly) {
    QTemporaryDir root;
    TShellNotification notification;
    notification.SetPath(root.path());
    // Records are dropped while the component is not registered, so a real folder is needed even
    // though the records below are made up.
    notification.SetActive(true);
    ASSERT_TRUE(notification.Active());
    TRecorder recorder(notification);
    const QString a = root.path() + QStringLiteral("/a.jpg");
    const QString upper = root.path() + QStringLiteral("/A.jpg");
    // The third argument names the watch, 2 for files and 1 for folders; action 1 is a creation, 2
    // a deletion and 5 a rename. The second record repeats the one just before it and is dropped.
    // The fifth equals the first but is kept, because other events came between. A.jpg and a.jpg
    // differ in case alone and still count as two paths.
    notification.DirectoryChanged(nullptr, TGUID(), 2,
                                  Records({{1, {}, a}, {1, {}, a}, {1, {}, upper}, {2, {}, a}, {1, {}, a}}));
    EXPECT_EQ(
        recorder.Take(),
        QStringList({QStringLiteral("FileCreate|%1|").arg(a), QStringLiteral("FileCreate|%1|").arg(upper),
                     QStringLiteral("FileDelete|%1|").arg(a), QStringLiteral("FileCreate|%1|").arg(a)}));
    // The same record from the other watch is another event.
    notification.DirectoryChanged(nullptr, TGUID(), 1, Records({{1, {}, a}, {5, a, upper}, {5, a, upper}}));
    // The rename was last reported by the folder watch, so from the file watch it is new and
    // becomes an ItemRename. Of the two records with action 0, the one naming the watched folder
    // itself raises FolderUpdate and the other raises nothing.
    notification.DirectoryChanged(nullptr, TGUID(), 2,
                                  Records({{5, a, upper}, {0, {}, root.path()}, {0, {}, a}}));
    EXPECT_EQ(recorder.Take(), QStringList({QStringLiteral("DirCreate|%1|").arg(a),
                                            QStringLiteral("FolderRename|%1|%2").arg(a, upper),
                                            QStringLiteral("ItemRename|%1|%2").arg(a, upper),
                                            QStringLiteral("FolderUpdate|%1|").arg(root.path())}));
}

TEST_F(ShellNotification, RecordsOutsideWatchEventsAreDropped) {
    QTemporaryDir root;
    TShellNotification notification;
    notification.SetPath(root.path());
    notification.SetWatchEvents({TNotificationEvent::neFileDelete, TNotificationEvent::neFolderCreate});
    TRecorder recorder(notification);
    const QString a = root.path() + QStringLiteral("/a");
    // Not registered: nothing passes.
    notification.DirectoryChanged(nullptr, TGUID(), 2, Records({{2, {}, a}}));
    EXPECT_TRUE(recorder.Events.isEmpty());
    notification.SetActive(true);
    ASSERT_TRUE(notification.Active());
    // Only deletions of files and creations of folders are wanted, so of the seven records in
    // these two calls two get through.
    notification.DirectoryChanged(nullptr, TGUID(), 2,
                                  Records({{1, {}, a}, {2, {}, a}, {3, {}, a}, {5, a, a}}));
    notification.DirectoryChanged(nullptr, TGUID(), 1, Records({{1, {}, a}, {2, {}, a}, {0, {}, a}}));
    EXPECT_EQ(recorder.Take(),
              QStringList({QStringLiteral("FileDelete|%1|").arg(a), QStringLiteral("DirCreate|%1|").arg(a)}));
}

TEST_F(ShellNotification, MountChangesBecomeDriveAndMediaEvents) {
    TShellNotification notification;
    // No path is set, yet registration succeeds: mount changes do not depend on a watched folder.
    notification.SetActive(true);
    ASSERT_TRUE(notification.Active());
    TRecorder recorder(notification);
    const QString card = QStringLiteral("/media/anna/CARD");
    // The second insertion repeats the first and is dropped, so the five changes in the two calls
    // give four events.
    notification.MountsChanged({{TMountChangeKind::DriveAdd, card},
                                {TMountChangeKind::MediaInsert, card},
                                {TMountChangeKind::MediaInsert, card}});
    notification.MountsChanged(
        {{TMountChangeKind::DriveRemove, card}, {TMountChangeKind::MediaRemove, card}});
    EXPECT_EQ(recorder.Take(), QStringList({QStringLiteral("DriveAdd|%1|").arg(card),
                                            QStringLiteral("MediaInserted|%1|").arg(card),
                                            QStringLiteral("DriveRemove|%1|").arg(card),
                                            QStringLiteral("MediaRemove|%1|").arg(card)}));
}

TEST_F(ShellNotification, APathThatIsNoFolderCannotBeRegistered) {
    QTemporaryDir root;
    QFile file(root.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // One path exists but is a file, the other does not exist at all. Both must fail in the same
    // way, without an exception.
    for (const QString& path : {file.fileName(), root.path() + QStringLiteral("/missing")}) {
        TShellNotification notification;
        notification.SetPath(path);
        // Registration fails here, but the request is remembered: SetPath with a real folder later
        // makes the component active without another SetActive.
        notification.SetActive(true);
        EXPECT_FALSE(notification.Active()) << path.toStdString();
        // Repaired while set: the registration is renewed.
        notification.SetPath(root.path());
        EXPECT_TRUE(notification.Active());
    }
}

// On a real folder, through inotify.
class ShellNotificationFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(FRoot.isValid());
        Root = FRoot.path() + QStringLiteral("/");
    }
    void TearDown() override {
        // The component goes before events are pumped. The test's recorder is already destroyed by
        // now, so its handlers must not be called again, and the watches have to end for the count
        // to reach 0.
        Notification.reset();
        EXPECT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    }
    // The watches are set by their threads after Active returns: markers, made until both watches
    // report them, prove the watches are in place.
    bool WaitForWatches(TRecorder& recorder) {
        // Each poll needs a fresh number: a marker made before a watch is in place is never
        // reported.
        int n = 0;
        return ProcessEventsUntil([&] {
            const QString marker = Root + QStringLiteral(".ready") + QString::number(n++);
            QFile(marker).open(QIODevice::WriteOnly);
            QFile::remove(marker);
            QDir().mkdir(marker + QStringLiteral("d"));
            QDir().rmdir(marker + QStringLiteral("d"));
            // Files are reported by one watch and folders by the other, so one event of each kind
            // proves both. The recorder must hold no such events beforehand, and both kinds of
            // creation must be watched, or the wait runs out.
            return std::any_of(
                       recorder.Events.begin(), recorder.Events.end(),
                       [](const QString& e) { return e.startsWith(QStringLiteral("FileCreate|")); }) &&
                   std::any_of(recorder.Events.begin(), recorder.Events.end(),
                               [](const QString& e) { return e.startsWith(QStringLiteral("DirCreate|")); });
        });
    }
    void Write(const QString& path) {
        QFile file(path);
        // The file is closed when the function returns. A failed ASSERT leaves this helper and not
        // the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    QTemporaryDir FRoot;
    QString Root;
    // Declared after FRoot, so even without the reset in TearDown it would be destroyed before the
    // folder is deleted.
    std::unique_ptr<TShellNotification> Notification = std::make_unique<TShellNotification>();
};

TEST_F(ShellNotificationFolder, ActiveSetTwiceRegistersOnce) {
    const int before = ActiveWatchThreads();
    Notification->SetPath(FRoot.path());
    Notification->SetActive(true);
    // One thread watches files and the other folders. They are counted as soon as SetActive
    // returns, before either watch need be in place.
    EXPECT_EQ(ActiveWatchThreads(), before + 2);
    Notification->SetActive(true);
    EXPECT_EQ(ActiveWatchThreads(), before + 2);
    EXPECT_TRUE(Notification->Active());

    TRecorder recorder(*Notification);
    ASSERT_TRUE(WaitForWatches(recorder));
    // Throws away what the waiting produced. Markers reported later are left out by the next Take.
    recorder.Take();
    const QString file = Root + QStringLiteral("one.jpg");
    Write(file);
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return recorder.Seen(QStringLiteral("FileCreate|%1|").arg(file)); }));
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("FileCreate|%1|").arg(file)});

    Notification->SetActive(false);
    EXPECT_FALSE(Notification->Active());
    Write(Root + QStringLiteral("two.jpg"));
    // There is no event to wait for when none is expected, so the condition stays false and the
    // loop runs to its time limit, giving a wrong event the chance to arrive.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(recorder.Take().isEmpty());
}

TEST_F(ShellNotificationFolder, CreateDeleteAndRenameCarryTheirPaths) {
    Notification->SetPath(FRoot.path());
    // The files below live in a subfolder, which is watched only with the subtree included.
    Notification->SetWatchSubTree(true);
    Notification->SetActive(true);
    TRecorder recorder(*Notification);
    ASSERT_TRUE(WaitForWatches(recorder));
    recorder.Take();

    const QString sub = Root + QStringLiteral("Sub");
    const QString moved = Root + QStringLiteral("Moved");
    const QString a = sub + QStringLiteral("/a.jpg");
    const QString b = sub + QStringLiteral("/b.jpg");
    ASSERT_TRUE(QDir().mkdir(sub));
    // Each watch adds the subfolder as it reads its creation: the file watch has when it sees a file there.
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Seen(QStringLiteral("DirCreate|%1|").arg(sub)); }));
    const QString marker = sub + QStringLiteral("/.ready");
    // A file made before the subfolder's watch exists goes unreported, so the marker is deleted
    // and made again on each poll until one is seen.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        QFile::remove(marker);
        Write(marker);
        return recorder.Seen(QStringLiteral("FileCreate|%1|").arg(marker));
    }));
    ASSERT_TRUE(QFile::remove(marker));
    Write(a);
    ASSERT_TRUE(QFile::rename(a, b));
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QDir().rename(sub, moved));
    ASSERT_TRUE(QDir().rmdir(moved));
    // The two watches read on threads of their own: either may report first.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return recorder.Seen(QStringLiteral("FolderRemove|%1|").arg(moved)) &&
               recorder.Seen(QStringLiteral("FileDelete|%1|").arg(b));
    }));
    const QStringList events = recorder.Take();
    // Each event must occur exactly once, but the order is not compared, since it can vary between
    // the two threads. Other events are tolerated.
    for (const QString& expected :
         {QStringLiteral("DirCreate|%1|").arg(sub), QStringLiteral("FileCreate|%1|").arg(a),
          QStringLiteral("ItemRename|%1|%2").arg(a, b), QStringLiteral("FileDelete|%1|").arg(b),
          QStringLiteral("FolderRename|%1|%2").arg(sub, moved),
          QStringLiteral("FolderRemove|%1|").arg(moved)})
        EXPECT_EQ(events.count(expected), 1) << expected.toStdString() << "\n"
                                             << events.join(u'\n').toStdString();
}

TEST_F(ShellNotificationFolder, ChangingWhatIsWatchedRenewsTheRegistration) {
    Notification->SetPath(FRoot.path());
    Notification->SetActive(true);
    const int both = ActiveWatchThreads();
    // Folder events only: the file watch goes.
    TNotificationEvents folders{TNotificationEvent::neFolderCreate, TNotificationEvent::neFolderDelete};
    Notification->SetWatchEvents(folders);
    EXPECT_TRUE(Notification->Active());
    // The component is active again at once, but the old threads end in their own time, so the
    // count is waited for. One watch fewer remains.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ActiveWatchThreads() == both - 1; }));
    TRecorder recorder(*Notification);
    const QString folder = Root + QStringLiteral("f");
    // WaitForWatches cannot serve here, as it needs a FileCreate that is no longer watched. The
    // folder is made and removed until the renewed watch reports it.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // Written on purpose: a file watch that was still running would report this and fail the
        // check below.
        Write(Root + QStringLiteral("file.jpg"));
        QDir().mkdir(folder);
        QDir().rmdir(folder);
        return recorder.Seen(QStringLiteral("FolderRemove|%1|").arg(folder));
    }));
    for (const QString& event : recorder.Take())
        EXPECT_TRUE(event.startsWith(QStringLiteral("DirCreate|")) ||
                    event.startsWith(QStringLiteral("FolderRemove|")))
            << event.toStdString();
}

TEST_F(ShellNotificationFolder, TheWatchedFolderGoingIsOneFolderRemoval) {
    // A folder inside the temporary one is watched, so removing it leaves FRoot itself intact.
    QDir(FRoot.path()).mkdir(QStringLiteral("w"));
    const QString watched = Root + QStringLiteral("w");
    Notification->SetPath(watched);
    Notification->SetActive(true);
    TRecorder recorder(*Notification);
    // WaitForWatches makes its markers under Root, so Root has to point into the watched folder.
    Root = watched + u'/';
    ASSERT_TRUE(WaitForWatches(recorder));
    recorder.Take();
    ASSERT_TRUE(QDir().rmdir(watched));
    // Both watches end by themselves once their folder is gone, without SetActive(false).
    ASSERT_TRUE(ProcessEventsUntil([] { return ActiveWatchThreads() == 0; }));
    // Either watch could report the removal, so events are pumped a little longer to catch a
    // second one before the list is compared.
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(recorder.Take(), QStringList{QStringLiteral("FolderRemove|%1|").arg(watched)});
}

} // namespace
