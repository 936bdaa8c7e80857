/*
 * Exercises the life of a collection around the manager: the list of known collections in the
 * settings store, choosing the current file, making one at the first start, and reporting errors.
 * A selection passes through a version check, perhaps a question to the user, then the stored
 * default, the current context and an event. The tests check each of these, and that a refusal
 * leaves them as they were. Message boxes, the browser and the home folders are replaced before
 * each test, and the boxes and browser are put back afterwards. The last test follows changes
 * through the runtime's collection manager.
 */
#include "SchemeTestSupport.h"

#include "../Core/FileTestSupport.h"
#include "uCollectionEvents.h"
#include "uDBCollectionManager.h"
#include "uDBConnection.h"
#include "uDBManager.h"
#include "uDatabaseDirectories.h"
#include "uExceptions.h"
#include "uGroupReplace.h"
#include "uMessageBoxService.h"
#include "uProgramInfo.h"
#include "uSQLiteConnection.h"
#include "uSettingsRepository.h"
#include "uSiteLinks.h"
#include "uSysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <thread>

namespace {

const QString CollectionsKey = QStringLiteral("Software\\Lumoria\\dbs");

// Answers questions from a list (No once it is used up) and keeps what it was asked.
class TAnsweringMessageBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        // Every request is noted, even when no answer is left for it. The thread flag is stored at
        // the same index, so OnMainThread[1] belongs to Asked[1].
        Asked.append(request);
        OnMainThread.append(IsMainThread());
        return Answers.isEmpty() ? ID_NO : Answers.takeFirst();
    }

    QList<int> Answers;
    QList<TMessageBoxRequest> Asked;
    QList<bool> OnMainThread;
};

// A copy of the parts the tests look at, made during the call, so nothing points into the raiser's
// values later.
struct TRaisedEvent {
    QObject* Sender;
    int ID;
    TChangedFields Fields;
    QString NewName;
};

// Records from its construction to its destruction. The tests create it after their preparations,
// so only the events of the call under test are in the list.
class TEventRecorder : public QObject {
public:
    TEventRecorder() { CollectionEvents().Subscribe(this, TDBEventHandler(this, &TEventRecorder::Changed)); }
    ~TEventRecorder() override {
        // The handler is built again from the same object and method as in the constructor, which
        // is how the subscription is found.
        CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TEventRecorder::Changed));
    }
    void Changed(QObject* sender, int id, const TChangedFields& fields, const TEventValues& values) {
        Events.append({sender, id, fields, values.NewName});
    }
    int Count(TChangedField field) const {
        return int(std::count_if(Events.begin(), Events.end(), [field](const TRaisedEvent& event) {
            return event.Fields.Contains(field);
        }));
    }

    QList<TRaisedEvent> Events;
};

QString ReadKeyString(const QString& key, const QString& name) {
    TBDRegistry registry(RootCurrentUser, true);
    // A missing key gives this marker, so it cannot be mistaken for a key whose value is empty.
    return registry.OpenKey(key, false) ? registry.ReadString(name) : QStringLiteral("<no key>");
}

qint32 ReadKeyInteger(const QString& key, const QString& name) {
    TBDRegistry registry(RootCurrentUser, true);
    // Tells two failures apart: -1 when the key has no such value, -2 when the key itself is
    // missing.
    return registry.OpenKey(key, false) ? registry.ReadInteger(name, -1) : -2;
}

QStringList CollectionKeys() {
    TBDRegistry registry(RootCurrentUser, true);
    // The result is not checked: with no collections stored yet the key may be absent, and the
    // name list simply stays empty. Sorting below makes the result independent of the order in the
    // store.
    registry.OpenKey(CollectionsKey, false);
    QStringList names;
    registry.GetKeyNames(names);
    names.sort();
    return names;
}

void WriteEntryKey(const QString& title, const QStringList& values, qint32 order) {
    TBDRegistry registry(RootCurrentUser, false);
    // A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(registry.OpenKey(CollectionsKey + u'\\' + title, true));
    // Each named value gets the same path, so "First" has "/photos/First.lumoria" as file name,
    // icon and description alike. Leaving a name out is how a test makes an incomplete entry.
    for (const QString& name : values)
        registry.WriteString(name, QStringLiteral("/photos/") + title + QStringLiteral(".lumoria"));
    registry.WriteInteger(QStringLiteral("Order"), order);
}

QString DefaultCollection() {
    return AppSettings().GetDataBase();
}

QString CollectionName(const QString& fileName) {
    // Gives name and description in one string, as in "New|Our trips". A null in either column
    // would make the whole result null and so an empty text here.
    return ReadValue(fileName, QStringLiteral("SELECT DBName || '|' || DBDescription FROM DBSettings"))
        .toString();
}

// A home, configuration and data folder of its own, the settings store, the message boxes, the browser
// and the change bus under the test's eyes. Every collection is made inside the home folder.
class DBManagerTest : public testing::Test {
protected:
    // Collections are remembered by their path with links resolved: the folder is taken that way.
    DBManagerTest()
        : FRoot(QFileInfo(FDir.path()).canonicalFilePath()),
          FHome("HOME", (FRoot + QStringLiteral("/home")).toUtf8()),
          FConfig("XDG_CONFIG_HOME", (FRoot + QStringLiteral("/config")).toUtf8()),
          FData("XDG_DATA_HOME", (FRoot + QStringLiteral("/data")).toUtf8()) {}

    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(Home()));
        FSavedBoxes = SetMessageBoxService(FBoxes);
        // Notes the address and reports success, so no browser is started.
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            OpenedPages.append(url.toString());
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener(FSavedOpener);
        SetMessageBoxService(FSavedBoxes);
        // Pooled connections are closed before the members are destroyed and the temporary folder
        // with them. Both folders are covered because the first start puts its collection in
        // Documents.
        for (const QString& file : QDir(Home()).entryList({QStringLiteral("*.lumoria")}, QDir::Files))
            RemoveConnectionsForFile(QDir(Home()).filePath(file), true);
        for (const QString& file : QDir(Documents()).entryList({QStringLiteral("*.lumoria")}, QDir::Files))
            RemoveConnectionsForFile(QDir(Documents()).filePath(file), true);
    }

    QString Home() const { return FRoot + QStringLiteral("/home"); }
    QString Documents() const { return Home() + QStringLiteral("/Documents"); }
    QString InHome(const QString& name) const { return Home() + u'/' + name; }
    // A new collection of the current version.
    QString MakeCollection(const QString& name) {
        const QString fileName = InHome(name);
        // An assertion that returns cannot be used in a function with a result, so a failure is
        // noted here and the name is returned anyway.
        EXPECT_TRUE(TDBScheme::CreateCollection(fileName));
        return fileName;
    }

    // The order of these members matters. The root is taken from the temporary folder and the
    // three environment values from the root, and members are built in the order they are
    // declared.
    QTemporaryDir FDir;
    const QString FRoot;
    TScopedEnvironment FHome;
    TScopedEnvironment FConfig;
    TScopedEnvironment FData;
    TScopedUserSettings FSettings;
    std::shared_ptr<TAnsweringMessageBoxes> FBoxes = std::make_shared<TAnsweringMessageBoxes>();
    QStringList OpenedPages;

private:
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    TUrlOpener FSavedOpener;
};

using ManagerCollectionList = DBManagerTest;

TEST_F(ManagerCollectionList, ReadSkipsKeysWithoutIconOrFileNameAndSortsByOrder) {
    const QStringList all = {QStringLiteral("FileName"), QStringLiteral("Icon"),
                             QStringLiteral("Description")};
    // Written in the reverse of the expected order, so the result must come from the stored
    // numbers 7 and 1. The two incomplete entries have order 0 and would come first if they were
    // not skipped.
    WriteEntryKey(QStringLiteral("Later"), all, 7);
    WriteEntryKey(QStringLiteral("First"), all, 1);
    WriteEntryKey(QStringLiteral("NoIcon"), {QStringLiteral("FileName")}, 0);
    WriteEntryKey(QStringLiteral("NoFile"), {QStringLiteral("Icon")}, 0);

    // Reading must clear the list first, so this entry may not survive.
    TDatabaseInfoList list;
    list.push_back(
        std::make_unique<TDatabaseInfo>(QStringLiteral("Stale"), QString(), QString(), QString(), 0));
    TDBManager::ReadUserCollections(list);

    ASSERT_EQ(list.size(), 2u)
        << "the list is refilled, and keys without \"Icon\" or \"FileName\" are skipped";
    EXPECT_EQ(list[0]->Title, QStringLiteral("First"));
    // The title as stored is remembered beside the one that can be edited, so a later rename knows
    // which key to replace.
    EXPECT_EQ(list[0]->OldTitle, QStringLiteral("First"));
    EXPECT_EQ(list[0]->Path, QStringLiteral("/photos/First.lumoria"));
    EXPECT_EQ(list[0]->Icon, QStringLiteral("/photos/First.lumoria"));
    EXPECT_EQ(list[0]->Order, 1);
    EXPECT_EQ(list[1]->Title, QStringLiteral("Later"));
    EXPECT_EQ(list[1]->Order, 7);
}

TEST_F(ManagerCollectionList, WriteListStoresListPositionsAndAnnouncesOnce) {
    // This key is not in the list being written, so it has to disappear from the store.
    WriteEntryKey(QStringLiteral("Gone"), {QStringLiteral("FileName"), QStringLiteral("Icon")}, 0);
    TDatabaseInfoList list;
    const struct {
        const char* Title;
        qint32 Order;
    } entries[] = {{"Summer", 5}, {"Trips\\2012 100%", 1}, {"Winter", 9}};
    // The orders 5, 1 and 9 are replaced by the positions 0, 1 and 2. The second title contains
    // the separator of the store, which taken literally would make a key inside a key. The
    // collection file does not exist, and the entries must be stored all the same.
    for (const auto& entry : entries)
        list.push_back(std::make_unique<TDatabaseInfo>(
            QString::fromUtf8(entry.Title), InHome(QStringLiteral("missing.lumoria")),
            QStringLiteral("/bin/lumoria,0"), QStringLiteral("d"), entry.Order));
    TEventRecorder recorder;

    TDBManager::WriteCollectionList(list);

    // Three entries are written, but listeners hear of the list once, with no sender, no ID and no
    // name.
    ASSERT_EQ(recorder.Events.size(), 1);
    EXPECT_EQ(recorder.Events[0].Fields, TChangedFields({cfCollectionList}));
    EXPECT_EQ(recorder.Events[0].Sender, nullptr);
    EXPECT_EQ(recorder.Events[0].ID, 0);
    EXPECT_TRUE(recorder.Events[0].NewName.isEmpty());

    TDatabaseInfoList read;
    TDBManager::ReadUserCollections(read);
    ASSERT_EQ(read.size(), 3u) << "the old key went";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->Title, QString::fromUtf8(entries[i].Title)) << "a \"\\\" in a title stays one key";
        EXPECT_EQ(read[i]->Order, i);
        EXPECT_EQ(read[i]->Icon, QStringLiteral("/bin/lumoria,0"));
        EXPECT_EQ(read[i]->Description, QStringLiteral("d"));
    }
    EXPECT_EQ(CollectionKeys().size(), 3);
}

TEST_F(ManagerCollectionList, WriteEntryRenamesAndNamesTheCollectionFile) {
    const QString fileName = MakeCollection(QStringLiteral("Photos.lumoria"));
    WriteEntryKey(QStringLiteral("Old"), {QStringLiteral("FileName"), QStringLiteral("Icon")}, 4);
    TDatabaseInfo info(QStringLiteral("Old"), fileName, QStringLiteral("/bin/lumoria,0"),
                       QStringLiteral("Our trips"), 4);
    // Only the new title changes. The old one still says which key has to go.
    info.SetTitle(QStringLiteral("New"));
    TEventRecorder recorder;

    // With -1 the entry is written on its own: it keeps its order of 4 and is announced with the
    // new title. The name and description are also written into the collection file.
    TDBManager::WriteCollectionEntry(info, -1);

    EXPECT_EQ(CollectionKeys(), QStringList{QStringLiteral("New")});
    EXPECT_EQ(ReadKeyString(CollectionsKey + QStringLiteral("\\New"), QStringLiteral("FileName")), fileName);
    EXPECT_EQ(ReadKeyInteger(CollectionsKey + QStringLiteral("\\New"), QStringLiteral("Order")), 4);
    ASSERT_EQ(recorder.Events.size(), 1);
    EXPECT_EQ(recorder.Events[0].Fields, TChangedFields({cfCollectionList}));
    EXPECT_EQ(recorder.Events[0].NewName, QStringLiteral("New"));
    EXPECT_EQ(CollectionName(fileName), QStringLiteral("New|Our trips"));

    // In a list write the index is the order and nothing is announced per entry.
    info.Description = QStringLiteral("Later");
    // Position 2 replaces the order of 4, and the event count stays at 1 because the announcement
    // is left to whoever writes the whole list.
    TDBManager::WriteCollectionEntry(info, 2);
    EXPECT_EQ(ReadKeyInteger(CollectionsKey + QStringLiteral("\\New"), QStringLiteral("Order")), 2);
    EXPECT_EQ(recorder.Events.size(), 1);
    EXPECT_EQ(CollectionName(fileName), QStringLiteral("New|Later"));
    EXPECT_TRUE(FBoxes->Asked.isEmpty());
}

using ManagerSelectDB = DBManagerTest;

TEST_F(ManagerSelectDB, RefusesMissingAndOldFilesAndChangesNothing) {
    const QString current = MakeCollection(QStringLiteral("Current.lumoria"));
    std::shared_ptr<IDBContext> context;
    // Sets up a known current collection. Each refused file below must leave this context and this
    // stored default in place.
    DBManagerInstance().SetDataBase(current, context);
    ASSERT_NE(context, nullptr);
    const QString version2 = InHome(QStringLiteral("Old.lumoria"));
    MakeVersion2Layout(version2);
    const QString bare = InHome(QStringLiteral("Bare.lumoria"));
    // A database with no collection version, which reads as 0. It is refused without a question,
    // since there is nothing to upgrade.
    WriteSampleCollection(bare);
    const QString missing = InHome(QStringLiteral("Missing.lumoria"));

    const struct {
        const char* Name;
        QString FileName;
        QString Error;
        // The number of boxes expected. Only the version 2 file is worth an upgrade question, and
        // with no answers prepared the box replies No.
        int Questions;
    } cases[] = {
        {"missing", missing, QStringLiteral("Can't find collection file: ") + missing + u'!', 0},
        {"version 2, upgrade declined", version2,
         QStringLiteral("Can't select old version of collection file!"), 1},
        {"no collection", bare, QStringLiteral("Can't select old version of collection file!"), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        FBoxes->Asked.clear();
        TEventRecorder recorder;
        // The message itself is checked, so the error is caught here. The failure noted after the
        // call does not throw and cannot land in the handler.
        try {
            DBManagerInstance().SelectDB(&recorder, test.FileName);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), test.Error);
        }
        EXPECT_EQ(FBoxes->Asked.size(), test.Questions);
        EXPECT_TRUE(recorder.Events.isEmpty());
        EXPECT_EQ(DefaultCollection(), current);
        // The same object as before, not just a context for the same file.
        EXPECT_EQ(DBManagerInstance().DBContext(), context);
    }
    EXPECT_EQ(TDBScheme::GetCollectionVersion(version2), 2) << "a declined upgrade leaves the file";
    EXPECT_EQ(TDBScheme::GetCollectionVersion(bare), 0);
}

// Another program holding the file locked makes it unreadable for a moment, which is no old version:
// the user is told what is wrong, and the current collection stays.
TEST_F(ManagerSelectDB, ACollectionThatCannotBeReadJustNowSaysWhy) {
    const QString current = MakeCollection(QStringLiteral("Current.lumoria"));
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(current, context);
    const QString locked = MakeCollection(QStringLiteral("Holidays.lumoria"));
    // Making the collection may leave a pooled connection, which could get in the way of the
    // exclusive lock taken next.
    RemoveConnectionsForFile(locked, true);
    TSQLiteConnection holder(locked);
    holder.ExecuteSQL(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    // From here on the holder has the file to itself, so the version check meets a locked database
    // and not an old one.
    holder.ExecuteSQL(QStringLiteral("BEGIN EXCLUSIVE"));
    TEventRecorder recorder;
    try {
        DBManagerInstance().SelectDB(&recorder, locked);
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        // The reason given by SQLite is part of the message, which is how the user learns that the
        // file is only busy.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The collection file \"") + locked +
                                           QStringLiteral("\" cannot be read just now: database is locked")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(
            QStringLiteral("The current collection stays open; try again in a few seconds.")));
    }
    holder.ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(recorder.Events.isEmpty());
    // The stored default is checked as well as the open context. If only one of them had moved,
    // the next start would open another file.
    EXPECT_EQ(DefaultCollection(), current);
    EXPECT_EQ(DBManagerInstance().DBContext(), context);
}

TEST_F(ManagerSelectDB, AsksTheUpgradeQuestion) {
    const QString version2 = InHome(QStringLiteral("Old.lumoria"));
    MakeVersion2Layout(version2);
    // No answer is prepared, so the question gets No and the selection raises. The request is
    // recorded before that and examined below.
    EXPECT_THROW(DBManagerInstance().SelectDB(nullptr, version2), Exception);

    ASSERT_EQ(FBoxes->Asked.size(), 1);
    const TMessageBoxRequest& asked = FBoxes->Asked[0];
    EXPECT_EQ(asked.Content,
              QStringLiteral("Collection \"") + version2 +
                  QStringLiteral("\" should be updated to work with this program version. After "
                                 "updating this collection may not work with previous program "
                                 "versions. Update now?"));
    EXPECT_EQ(asked.Title, QStringLiteral("Warning"));
    EXPECT_EQ(asked.Icon, TD_ICON_WARNING);
    EXPECT_EQ(asked.Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
}

TEST_F(ManagerSelectDB, MakesTheFileCurrentAndAnnouncesIt) {
    const QString current = MakeCollection(QStringLiteral("Current.lumoria"));
    const QString version2 = InHome(QStringLiteral("Old.lumoria"));
    MakeVersion2Layout(version2);
    // One Yes is enough: the first case asks nothing, so the answer is still there for the version
    // 2 file.
    FBoxes->Answers = {ID_YES};

    const struct {
        const char* Name;
        QString FileName;
        int Questions;
    } cases[] = {{"current version", current, 0}, {"version 2, upgrade accepted", version2, 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        FBoxes->Asked.clear();
        TEventRecorder recorder;

        // Success moves three things together: the stored default, the current context and a
        // single event. The recorder doubles as the sender, to show that it is passed on.
        EXPECT_TRUE(DBManagerInstance().SelectDB(&recorder, test.FileName));

        EXPECT_EQ(FBoxes->Asked.size(), test.Questions);
        EXPECT_EQ(DefaultCollection(), test.FileName);
        const auto context = DBManagerInstance().DBContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->FileName(), test.FileName);
        EXPECT_TRUE(context->VersionOk());
        ASSERT_EQ(recorder.Events.size(), 1);
        EXPECT_EQ(recorder.Events[0].Fields, TChangedFields({cfCollection}));
        EXPECT_EQ(recorder.Events[0].Sender, &recorder);
        EXPECT_EQ(recorder.Events[0].ID, 0);
    }
    // Accepting the upgrade changed the file itself, not only the context opened on it.
    EXPECT_EQ(TDBScheme::GetCollectionVersion(version2), CollectionVersion);
}

TEST_F(ManagerSelectDB, SetDataBaseOfAMissingFileChangesNothing) {
    const QString current = MakeCollection(QStringLiteral("Current.lumoria"));
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(current, context);
    // This is the output argument of the call. It stays null because no context is made for a file
    // that does not exist, and no error is raised either.
    std::shared_ptr<IDBContext> untouched;

    DBManagerInstance().SetDataBase(InHome(QStringLiteral("Missing.lumoria")), untouched);

    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(DBManagerInstance().DBContext(), context);
    EXPECT_EQ(DefaultCollection(), current);
}

// Workers read the current collection without the manager: every change is published to them.
TEST_F(ManagerSelectDB, WorkersSeeEveryChangeOfTheCurrentCollection) {
    const QString first = MakeCollection(QStringLiteral("First.lumoria"));
    const QString second = MakeCollection(QStringLiteral("Second.lumoria"));
    const auto onWorker = [] {
        std::shared_ptr<IDBContext> seen;
        // The thread is joined at once, so the value is read on another thread and is ready,
        // without a race, when the lambda returns.
        std::thread([&seen] { seen = CurrentCollectionContext(); }).join();
        return seen;
    };
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(first, context);
    EXPECT_EQ(onWorker(), context);
    // The current collection can change by SetDataBase or by SelectDB, and workers have to see the
    // new context after either.
    ASSERT_TRUE(DBManagerInstance().SelectDB(nullptr, second));
    ASSERT_NE(onWorker(), nullptr);
    EXPECT_EQ(onWorker(), DBManagerInstance().DBContext());
    EXPECT_EQ(onWorker()->FileName(), second);
}

TEST_F(ManagerSelectDB, IsCollectionFileTellsAStoredVersion) {
    const QString version2 = InHome(QStringLiteral("Old.lumoria"));
    MakeVersion2Layout(version2);
    const QString bare = InHome(QStringLiteral("Bare.lumoria"));
    WriteSampleCollection(bare);
    const QString junk = InHome(QStringLiteral("Junk.lumoria"));
    // Not a database at all. It must give a plain false like the missing file, without an error
    // reaching the caller.
    ASSERT_TRUE(WriteFile(junk, "not a database"));
    TLogCapture log;

    EXPECT_TRUE(TDBManager::IsCollectionFile(MakeCollection(QStringLiteral("New.lumoria"))));
    // An old collection is still a collection: a stored version is what counts, not that it is the
    // current one.
    EXPECT_TRUE(TDBManager::IsCollectionFile(version2));
    EXPECT_FALSE(TDBManager::IsCollectionFile(bare));
    EXPECT_FALSE(TDBManager::IsCollectionFile(junk));
    EXPECT_FALSE(TDBManager::IsCollectionFile(InHome(QStringLiteral("Missing.lumoria"))));
}

using ManagerFirstStart = DBManagerTest;

TEST_F(ManagerFirstStart, MakesTheUserCollectionInTheDocumentsAndOpensItAgainNextTime) {
    const QString user = GetWindowsUserName();
    const QString title = QStringLiteral("Photos - ") + user;
    const QString fileName = Documents() + u'/' + title + QStringLiteral(".lumoria");
    // Both checks make sure this is a real first start: no documents folder and no default to
    // open.
    ASSERT_FALSE(QFileInfo::exists(Documents()));
    ASSERT_TRUE(DefaultCollection().isEmpty());

    OpenDefaultCollection();

    ASSERT_TRUE(QFileInfo::exists(fileName)) << "the missing documents folder is made too";
    EXPECT_EQ(TDBScheme::GetCollectionVersion(fileName), CollectionVersion);
    EXPECT_EQ(DefaultCollection(), fileName);
    auto context = DBManagerInstance().DBContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->FileName(), fileName);
    EXPECT_TRUE(context->VersionOk());
    // The empty description leaves nothing behind the separator.
    EXPECT_EQ(CollectionName(fileName), title + u'|') << "named by the registered entry, no description";

    TDatabaseInfoList registered;
    TDBManager::ReadUserCollections(registered);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0]->Title, title);
    EXPECT_EQ(registered[0]->Path, fileName);
    EXPECT_EQ(registered[0]->Icon, GetProgramFilePath() + QStringLiteral(",0"));
    EXPECT_EQ(registered[0]->Order, 0);

    // The expected rows are built in the order of creation, and an account without a name gives no
    // group of its own. Each row holds the name, the same name again as keyword, the flags 1, 1
    // and 0, and a final 1 for a picture that is not empty.
    QStringList groups;
    for (const QString& name : {user, QStringLiteral("Friends"), QStringLiteral("Family")})
        if (!name.isEmpty())
            groups.append(name + u'|' + name + QStringLiteral("|1|1|0|1"));
    EXPECT_EQ(
        ReadRows(fileName, QStringLiteral("SELECT GroupName, GroupKW, GroupAddKW, IncludeInQuickList, "
                                          "GroupAccess, length(GroupImage) > 0 FROM Groups ORDER BY ID")),
        groups);
    // As many different codes as groups, so no two groups share one.
    EXPECT_EQ(ReadRows(fileName, QStringLiteral("SELECT COUNT(DISTINCT GroupCode) FROM Groups")),
              QStringList{QString::number(groups.size())});

    TDatabaseDirectoryList folders;
    ReadDatabaseSyncDirectories(folders, fileName);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->Path, Home() + QStringLiteral("/Pictures"));
    EXPECT_EQ(folders[0]->Name, QStringLiteral("My Pictures"));
    // The counter starts from 0, so one creation leaves 1.
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("DB"), 0), 1);

    // The next start opens the same file and makes nothing.
    EXPECT_TRUE(DBManagerInstance().LoadDefaultCollection());
    context = DBManagerInstance().DBContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->FileName(), fileName);
    // A single file in the folder shows that the second start did not make another one.
    EXPECT_EQ(QDir(Documents()).entryList({QStringLiteral("*.lumoria")}, QDir::Files),
              QStringList{title + QStringLiteral(".lumoria")});
    // The list still holds the earlier entry. Reading refills it, so a size of 1 means one
    // registered key and not one added to the old.
    TDBManager::ReadUserCollections(registered);
    EXPECT_EQ(registered.size(), 1u);
    EXPECT_TRUE(FBoxes->Asked.isEmpty());
}

TEST_F(ManagerFirstStart, TakesAnExistingMyCollectionFile) {
    ASSERT_TRUE(QDir().mkpath(Documents()));
    const QString fileName = Documents() + QStringLiteral("/My collection.lumoria");
    ASSERT_TRUE(TDBScheme::CreateCollection(fileName));

    OpenDefaultCollection();

    EXPECT_EQ(DefaultCollection(), fileName);
    EXPECT_EQ(QDir(Documents()).entryList({QStringLiteral("*.lumoria")}, QDir::Files),
              QStringList{QStringLiteral("My collection.lumoria")});
    // The starting groups belong to a newly made collection. A file that was already there gets
    // none.
    EXPECT_EQ(ReadRows(fileName, QStringLiteral("SELECT COUNT(*) FROM Groups")),
              QStringList{QStringLiteral("0")});
    // The file keeps its own name on disk, but is registered under the usual title, and that title
    // is written into it.
    EXPECT_EQ(CollectionName(fileName), QStringLiteral("Photos - ") + GetWindowsUserName() + u'|');
}

TEST_F(ManagerFirstStart, AFileThatStaysNoCollectionIsNeitherRegisteredNorSelected) {
    ASSERT_TRUE(QDir().mkpath(Documents()));
    const QString fileName =
        Documents() + QStringLiteral("/Photos - ") + GetWindowsUserName() + QStringLiteral(".lumoria");
    // The name the first start would use is already taken by something that is no collection. No
    // answer is prepared, so replacing it is declined.
    ASSERT_TRUE(WriteFile(fileName, "the user's own file"));
    TLogCapture log;

    OpenDefaultCollection();

    EXPECT_EQ(ReadFile(fileName), QByteArray("the user's own file"));
    EXPECT_FALSE(FBoxes->Asked.isEmpty()) << "replacing the file was asked";
    EXPECT_TRUE(DefaultCollection().isEmpty());
    // Registering an unusable file would offer it in the list and try it again at the next start.
    EXPECT_TRUE(CollectionKeys().isEmpty());
}

using ManagerCreateDBbyName = DBManagerTest;

TEST_F(ManagerCreateDBbyName, ReplacesAnExistingFileOnlyWhenTheUserSaysYes) {
    // A box that could not be shown gives ID_NONE, which must count as a refusal: only a clear Yes
    // may cost the user a file.
    const struct {
        const char* Name;
        int Answer;
        bool Created;
    } cases[] = {{"No", ID_NO, false}, {"no box shown", ID_NONE, false}, {"Yes", ID_YES, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString fileName = InHome(QString::fromUtf8(test.Name) + QStringLiteral(".lumoria"));
        ASSERT_TRUE(WriteFile(fileName, "keep me"));
        FBoxes->Asked.clear();
        FBoxes->Answers = {test.Answer};

        EXPECT_EQ(TDBManager::CreateDBbyName(fileName), test.Created);

        ASSERT_EQ(FBoxes->Asked.size(), 1);
        EXPECT_EQ(FBoxes->Asked[0].Content,
                  QStringLiteral("Collection \"") + fileName +
                      QStringLiteral("\" already exists! Delete this collection file?"));
        EXPECT_EQ(FBoxes->Asked[0].Title, QStringLiteral("Warning"));
        EXPECT_EQ(FBoxes->Asked[0].Icon, TD_ICON_WARNING);
        EXPECT_EQ(FBoxes->Asked[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
        // After Yes the old content has given way to a collection of the current version. After
        // any other answer the bytes are the same as before.
        if (test.Created)
            EXPECT_EQ(TDBScheme::GetCollectionVersion(fileName), CollectionVersion);
        else
            EXPECT_EQ(ReadFile(fileName), QByteArray("keep me"));
    }
}

TEST_F(ManagerCreateDBbyName, ShowsAFailureOnTheGuiThreadAndReturnsFalse) {
    const QString blocker = InHome(QStringLiteral("plain"));
    // A folder cannot be made below a plain file, so the creation fails whatever rights the test
    // runs with.
    ASSERT_TRUE(WriteFile(blocker, "a file where a folder should be"));
    TLogCapture log;

    EXPECT_FALSE(TDBManager::CreateDBbyName(blocker + QStringLiteral("/sub/New.lumoria")));

    ASSERT_EQ(FBoxes->Asked.size(), 1);
    EXPECT_EQ(FBoxes->Asked[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(FBoxes->Asked[0].Icon, TD_ICON_ERROR);
    EXPECT_EQ(FBoxes->Asked[0].Buttons, TD_BUTTON_OK);
    EXPECT_FALSE(FBoxes->Asked[0].Content.isEmpty());
    // Besides the box, a failure opens one help page. Only a part of its address is checked.
    ASSERT_EQ(OpenedPages.size(), 1);
    EXPECT_TRUE(OpenedPages[0].contains(QStringLiteral("ole-exception")));
    EXPECT_EQ(log.Count(QStringLiteral(":TDBKernel::CreateDBbyName() throw exception: ")), 1);

    // A worker's error reaches the user through the GUI thread.
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        TDBManager::HandleError(Exception(QStringLiteral("Disk full")));
        done = true;
    });
    // Events are processed before the thread is joined. The box has to be shown by this thread, so
    // joining first could leave the worker waiting for a box that never comes.
    EXPECT_TRUE(ProcessEventsUntil([&done] { return done.load(); }));
    worker.join();
    ASSERT_EQ(FBoxes->Asked.size(), 2);
    EXPECT_EQ(FBoxes->Asked[1].Content, QStringLiteral("Disk full"));
    EXPECT_TRUE(FBoxes->OnMainThread[1]);
    // The worker's error opened a help page too, the second in this test.
    EXPECT_EQ(OpenedPages.size(), 2);
    EXPECT_EQ(log.Count(QStringLiteral("Disk full")), 1);
}

using ManagerPortableDefault = DBManagerTest;

TEST_F(ManagerPortableDefault, IsTheFileNamedLikeTheProgramElseFolderDB) {
    const QString program = InHome(QStringLiteral("Lumoria"));
    // Neither file exists yet, so the fallback name is returned without a check that it is there.
    EXPECT_EQ(PortableDefaultCollection(program), InHome(QStringLiteral("FolderDB.lumoria")));
    ASSERT_TRUE(WriteFile(InHome(QStringLiteral("lumoria.lumoria")), "x"));
    EXPECT_EQ(PortableDefaultCollection(program), InHome(QStringLiteral("FolderDB.lumoria")))
        << "the name is matched in its exact case";
    ASSERT_TRUE(WriteFile(InHome(QStringLiteral("Lumoria.lumoria")), "x"));
    EXPECT_EQ(PortableDefaultCollection(program), InHome(QStringLiteral("Lumoria.lumoria")));
}

} // namespace

namespace {

// The runtime's view of the collection: the current file, its active records and the change bus in
// the runtime's form, without the raiser's borrowed picture.
TEST_F(DBManagerTest, TheRuntimeSeesTheCurrentCollectionAndItsChanges) {
    const auto manager = CreateDBCollectionManager();
    const QString fileName = MakeCollection(QStringLiteral("Served.lumoria"));
    ASSERT_TRUE(DBManagerInstance().SelectDB(nullptr, fileName));
    EXPECT_EQ(manager->CurrentCollectionFile(), DBManagerInstance().DBContext()->FileName());
    EXPECT_EQ(manager->ActiveRecordCount(), 0);

    QList<TCollectionChange> seen;
    // The subscriber only keeps what it receives, so the checks run after the raising call is
    // over. That is why the values passed on must not depend on the raiser.
    manager->SubscribeChanges([&seen](const TCollectionChange& change) { seen.append(change); });
    TJPEGImage picture;
    TEventValues values;
    values.FileName = QStringLiteral("/a/B.jpg");
    values.Attr = 4;
    // Lent for the length of the event only. A subscriber that kept this pointer could outlive the
    // picture behind it.
    values.JPEGImage = &picture;
    CollectionEvents().DoIDEvent(nullptr, 7, {cfAttr, cfImage}, values);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].ID, 7);
    EXPECT_TRUE(seen[0].Elements.test(cfAttr) && seen[0].Elements.test(cfImage));
    // With both flags tested above, a count of 2 rules out any other element.
    EXPECT_EQ(seen[0].Elements.count(), 2u);
    EXPECT_EQ(seen[0].FileName, values.FileName);
    EXPECT_EQ(seen[0].Attr, 4);
    // The runtime's form carries the values without their type, so they are cast back. They have
    // to be a copy of what was raised.
    const auto* copied = static_cast<const TEventValues*>(seen[0].Values.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->FileName, values.FileName);
    EXPECT_EQ(copied->JPEGImage, nullptr) << "the raiser's picture goes with the call";

    TGroupAction action;
    action.Action = TGroupAction::SkipGroup;
    action.OutGroup = std::make_unique<TGroup>();
    action.OutGroup->GroupCode = QStringLiteral("a-b-c");
    AddGroupAction(GroupsActions().Actions, action);
    // Makes sure there is something to clear, so the empty list below proves that the switch did
    // it.
    ASSERT_EQ(GroupsActions().Actions.size(), 1u);
    manager->CollectionSwitched();
    EXPECT_TRUE(GroupsActions().Actions.empty()) << "the group decisions belong to the old collection";
}

} // namespace
