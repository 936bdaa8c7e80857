/*
 * Tests the people repository against a real collection file: persons, their areas on photos, the
 * list of latest persons and the error reports. Calls go through FPeople, and the results are read
 * back with plain SQL, from the settings or from recorded events, so a wrong write can't hide
 * behind a matching wrong read. The person cache is shared by the whole process, not owned by the
 * repository, and is therefore cleared around each test. Persons are looked up in that cache,
 * while some tests change the tables behind its back to tell the two apart.
 */
#include "RepositoryTestSupport.h"
#include "uDBFiles.h"
#include "uExceptions.h"
#include "uGroupsRepository.h"
#include "uPeopleRepository.h"
#include "uPersonCache.h"
#include "uSettings.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// The latest persons are kept per collection: the second level of the section is the collection's
// file name.
const QString LatestSection = QStringLiteral("FaceDetection\\Photos.lumoria");
const QString LatestPersonsSection = LatestSection + QStringLiteral("\\LatestPersons");

class PeopleRepository : public TRepositoryTest {
protected:
    void SetUp() override {
        // Persons cached by an earlier test would answer for IDs that this test's new file gives
        // out again.
        ClearPersonCache();
        TRepositoryTest::SetUp();
        FPeople = std::make_shared<TPeopleRepository>(FContext);
    }
    void TearDown() override {
        ClearPersonCache();
        TRepositoryTest::TearDown();
    }

    // Creates the person through the repository, so that the cache learns of it too. The
    // repository must also clear IsNew on the object it was given.
    qint32 CreatePerson(const QString& name, const QString& relatedGroups = QString()) {
        TPerson person;
        person.Name = name;
        person.RelatedGroups = relatedGroups;
        const qint32 id = FPeople->CreatePerson(person);
        EXPECT_GT(id, 0) << name.toStdString();
        EXPECT_FALSE(person.IsNew);
        return id;
    }

    // The photo's record is inserted directly, without the repository. The default of a single
    // space stands for a photo with no groups or keywords.
    qint32 InsertPhoto(const QString& groups = QStringLiteral(" "),
                       const QString& keywords = QStringLiteral(" ")) {
        const QString path = QStringLiteral("/home/u/Pictures/a.jpg");
        return InsertImage(FFile, path, FolderPathCRC(path, true),
                           {{QStringLiteral("Groups"), groups}, {QStringLiteral("KeyWords"), keywords}});
    }

    // An area not stored yet, its ID still unset. The table keeps edges instead of sizes: X 10
    // with width 100 becomes Left 10 and Right 110, and Y 20 with height 80 becomes Top 20 and
    // Bottom 100.
    static TPersonArea Area(qint32 imageId, qint32 personId) {
        TPersonArea area;
        area.X = 10;
        area.Y = 20;
        area.Width = 100;
        area.Height = 80;
        area.FullWidth = 640;
        area.FullHeight = 480;
        area.ImageID = imageId;
        area.PersonID = personId;
        area.Page = 1;
        return area;
    }

    // One string per stored area, its columns joined by "|" in the order of the SELECT; ObjectID
    // is the person.
    QStringList Mappings() const {
        return ReadRows(FFile,
                        QStringLiteral("SELECT ObjectID, [Left], [Top], [Right], [Bottom], ImageWidth, "
                                       "ImageHeight, PageNumber, ImageID FROM ObjectMapping ORDER BY 1"));
    }

    // Reads the list straight from the settings, where entries count from 1: Person1 is the person
    // used last. An entry that is missing shows as 0 instead of shortening the list.
    QList<qint32> Latest() const {
        QList<qint32> ids;
        const qint32 count = AppSettings().ReadInteger(LatestSection, QStringLiteral("LatestCount"), 0);
        for (qint32 i = 1; i <= count; ++i)
            ids.append(AppSettings().ReadInteger(LatestPersonsSection, QStringLiteral("Person%1").arg(i), 0));
        return ids;
    }

    std::shared_ptr<IPeopleRepository> FPeople;
};

TEST_F(PeopleRepository, AddPersonToPhotoAddsRelatedGroupsOnceTheirKeywordsAndTheName) {
    TGroupsRepository groups(FContext);
    TGroup g1;
    g1.GroupCode = QStringLiteral("aaaa-aaaa-aaaa");
    g1.GroupName = QStringLiteral("Sea");
    g1.GroupKW = QStringLiteral("sea sun");
    TGroup g2;
    g2.GroupCode = QStringLiteral("bbbb-bbbb-bbbb");
    g2.GroupName = QStringLiteral("Hills");
    g2.GroupKW = QStringLiteral("sun,mountain");
    ASSERT_TRUE(groups.Add(g1));
    ASSERT_TRUE(groups.Add(g2));
    const qint32 anna = CreatePerson(QStringLiteral("Anna"), g1.ToString() + g2.ToString());
    // The photo already has the first of Anna's two groups, so adding that group a second time
    // would show in the result.
    const qint32 photo = InsertPhoto(g1.ToString(), QStringLiteral("beach"));

    TEventRecorder events;
    QObject sender;
    TPersonArea area = Area(photo, anna);
    ASSERT_TRUE(FPeople->AddPersonToPhoto(&sender, area));

    // The new row's ID is written back into the caller's area; later updates of the area depend on
    // it.
    EXPECT_GT(area.ID, 0);
    EXPECT_EQ(Mappings(), QStringList{QStringLiteral("%1|10|20|110|100|640|480|1|%2").arg(anna).arg(photo)});
    const QString expectedGroups = g1.ToString() + g2.ToString();
    // "beach" stays in front, the first group adds "sea sun", the second adds only "mountain"
    // because "sun" is there already, and the person's name comes last.
    const QString expectedKeywords = QStringLiteral("beach sea sun mountain Anna");
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT Groups, KeyWords FROM ImageTable")),
              QStringList{expectedGroups + u'|' + expectedKeywords});
    // One event carries all three changes. Listeners get the new groups and keywords in its
    // values, and the sender they were called with, so they can recognize their own change.
    ASSERT_EQ(events.Events.size(), 1u);
    const TEventRecorder::TEvent& event = events.Events[0];
    EXPECT_EQ(event.Sender, &sender);
    EXPECT_EQ(event.ID, photo);
    EXPECT_EQ(event.Fields, (TChangedFields{cfPersons, cfKeyWords, cfGroups}));
    EXPECT_EQ(event.Values.Groups, expectedGroups);
    EXPECT_EQ(event.Values.KeyWords, expectedKeywords);
    EXPECT_EQ(Latest(), QList<qint32>{anna}) << "the person was marked used";
}

TEST_F(PeopleRepository, AddPersonToPhotoWithoutRelatedGroupsOrForAnUnknownPerson) {
    const qint32 bob = CreatePerson(QStringLiteral("Bob"));
    const qint32 photo = InsertPhoto(QStringLiteral(" "), QStringLiteral("beach"));
    TEventRecorder events;

    // No person has this ID. The call must fail before it writes a row, sends an event or sets the
    // area's ID.
    TPersonArea unknown = Area(photo, bob + 100);
    EXPECT_FALSE(FPeople->AddPersonToPhoto(nullptr, unknown));
    EXPECT_TRUE(Mappings().isEmpty());
    EXPECT_TRUE(events.Events.empty());
    EXPECT_EQ(unknown.ID, 0);

    TPersonArea area = Area(photo, bob);
    ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, area));
    EXPECT_EQ(Mappings().size(), 1);
    // Without related groups the person's name isn't added to the keywords either, and so the
    // event below names cfPersons alone.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT KeyWords FROM ImageTable")).toString(),
              QStringLiteral("beach"))
        << "the photo is left alone";
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Fields, TChangedFields{cfPersons});
    EXPECT_EQ(events.Events[0].ID, photo);
}

TEST_F(PeopleRepository, MarkPersonUsedMovesThePersonToTheFrontOfABoundedList) {
    struct TCase {
        const char* Name;
        QList<qint32> Stored;
        qint32 MaxCount; // 0: the setting is absent
        qint32 Used;
        QList<qint32> Expected;
    };
    // In "oldest dropped" 12 goes in front of eleven stored IDs, which makes twelve; the limit of
    // 10 then cuts 10 and 11 off the end. In "zero entries skipped" 0 and -2 are no valid IDs and
    // vanish, and 6 moves ahead of 4.
    const TCase cases[] = {
        {"moves up", {3, 5, 7}, 0, 5, {5, 3, 7}},
        {"new in front", {3, 5}, 0, 9, {9, 3, 5}},
        {"oldest dropped", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 10, 12, {12, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"zero entries skipped", {0, 4, -2, 6}, 0, 6, {6, 4}},
    };
    for (const TCase& c : cases) {
        // Clears the entries and the limit of the case before, as a LatestMaxCount of 10 would
        // otherwise carry over to the next one.
        AppSettings().DeleteKey(LatestSection);
        AppSettings().WriteInteger(LatestSection, QStringLiteral("LatestCount"), c.Stored.size());
        if (c.MaxCount > 0)
            AppSettings().WriteInteger(LatestSection, QStringLiteral("LatestMaxCount"), c.MaxCount);
        for (int i = 0; i < c.Stored.size(); ++i)
            AppSettings().WriteInteger(LatestPersonsSection, QStringLiteral("Person%1").arg(i + 1),
                                       c.Stored[i]);
        // No persons exist at this point: the list takes an ID without looking the person up.
        FPeople->MarkPersonUsed(c.Used);
        EXPECT_EQ(Latest(), c.Expected) << c.Name;
    }

    // The latest persons come from the cache, newest first; IDs it lacks are skipped.
    AppSettings().DeleteKey(LatestSection);
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    const qint32 bob = CreatePerson(QStringLiteral("Bob"));
    FPeople->MarkPersonUsed(anna);
    // This ID belongs to nobody. It lands between Bob and Anna in the list, and loading has to
    // step over it instead of stopping there or returning an empty person.
    FPeople->MarkPersonUsed(bob + 50);
    FPeople->MarkPersonUsed(bob);
    TPersonCollection latest;
    FPeople->LoadLatestPersons(latest);
    ASSERT_EQ(latest.Count(), 2);
    EXPECT_EQ(latest.Items(0).Name, QStringLiteral("Bob"));
    EXPECT_EQ(latest.Items(1).Name, QStringLiteral("Anna"));
    // A collection constructed with false is refused with an exception instead of being filled.
    TPersonCollection borrowing(false);
    EXPECT_THROW(FPeople->LoadLatestPersons(borrowing), Exception);

    // The collection's file name is one level of the section, escaped.
    const QString odd = Path(QStringLiteral("Trip\\100%.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(odd));
    TPeopleRepository(std::make_shared<TDBContext>(odd)).MarkPersonUsed(anna);
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("FaceDetection\\Trip%5C100%25.lumoria\\LatestPersons"),
                                        QStringLiteral("Person1"), 0),
              anna);
    RemoveConnectionsForFile(odd, true);
}

TEST_F(PeopleRepository, RenameRefusesAnotherPersonsNameInAnyCase) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    CreatePerson(QStringLiteral("Ёлка"));
    struct TCase {
        const char* OldName;
        const char* NewName;
        bool Renamed;
    };
    // The cases run in order and build on each other: the third leaves the name "ANNA", which the
    // fourth then renames. The Cyrillic name is there because SQLite's own case folding covers
    // ASCII letters only.
    const TCase cases[] = {
        {"Anna", "ёЛКА", false},  // another person's name
        {"Nobody", "Ann", false}, // not in the cache
        {"Anna", "ANNA", true},   // its own name in another case
        {"ANNA", "Anne", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FPeople->RenamePerson(QString::fromUtf8(c.OldName), QString::fromUtf8(c.NewName)),
                  c.Renamed)
            << c.OldName << " -> " << c.NewName;
    // The refused renames must have left both rows alone, and the accepted ones must show in the
    // table as well as in the cache, which is checked next.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT ObjectName FROM Objects ORDER BY ObjectID")),
              (QStringList{QStringLiteral("Anne"), QStringLiteral("Ёлка")}));
    TPerson cached;
    ASSERT_TRUE(FPeople->FindPersonByNameInCache(QStringLiteral("Anne"), cached));
    EXPECT_EQ(cached.ID, anna);
    EXPECT_FALSE(FPeople->GetPersonByName(QStringLiteral("aNNE"))->IsNew) << "names are found in any case";
}

TEST_F(PeopleRepository, DeletingAPersonDeletesItsAreas) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    const qint32 bob = CreatePerson(QStringLiteral("Bob"));
    const qint32 photo = InsertPhoto();
    // Anna gets two areas on the same photo, so the deletion has to remove more than one row and
    // still spare Bob's.
    for (const qint32 person : {anna, anna, bob}) {
        TPersonArea area = Area(photo, person);
        ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, area));
    }
    ASSERT_EQ(FPeople->GetAreasOnImage(photo)->Count(), 3);

    // The name is given in another case than it is stored in.
    EXPECT_TRUE(FPeople->DeletePersonByName(QStringLiteral("anna")));
    const std::unique_ptr<TPersonAreaCollection> areas = FPeople->GetAreasOnImage(photo);
    ASSERT_EQ(areas->Count(), 1);
    EXPECT_EQ(areas->Items(0).PersonID, bob);
    TPerson cached;
    EXPECT_FALSE(FPeople->FindPersonByIDInCache(anna, cached));
    // A person that isn't found comes back as an object with IsNew set, not as null, so callers
    // have to test the flag.
    EXPECT_TRUE(FPeople->GetPersonByID(anna, false)->IsNew);
    EXPECT_FALSE(FPeople->DeletePersonByName(QStringLiteral("Anna"))) << "an unknown name";
    const std::unique_ptr<TPersonCollection> onPhoto = FPeople->GetPersonsOnImage(photo);
    ASSERT_EQ(onPhoto->Count(), 1);
    EXPECT_EQ(onPhoto->Items(0).Name, QStringLiteral("Bob"));
}

TEST_F(PeopleRepository, ListsPersonsByUsageAndByNames) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    const qint32 brien = CreatePerson(QStringLiteral("O'Brien"));
    CreatePerson(QStringLiteral("Carl"));
    const qint32 photo = InsertPhoto();
    for (const qint32 person : {brien, anna, anna}) {
        TPersonArea area = Area(photo, person);
        ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, area));
    }

    QStringList walked;
    FPeople->LoadPersonsWithUsage([&](std::unique_ptr<TPerson> person, bool&) {
        walked.append(QStringLiteral("%1:%2").arg(person->Name).arg(person->Count));
    });
    // Carl has no area and is left out of the walk. Anna counts 2 although both of her areas are
    // on the same photo: areas are counted, not photos.
    EXPECT_EQ(walked, (QStringList{QStringLiteral("Anna:2"), QStringLiteral("O'Brien:1")}));
    walked.clear();
    FPeople->LoadPersonsWithUsage([&](std::unique_ptr<TPerson> person, bool& stop) {
        walked.append(person->Name);
        // Setting stop ends the walk after the current person, so O'Brien is never passed to the
        // callback.
        stop = true;
    });
    EXPECT_EQ(walked, QStringList{QStringLiteral("Anna")});

    // The apostrophe must not end the SQL string early, and "%" must be taken as a plain name: as
    // a wildcard it would bring in Carl too.
    const std::unique_ptr<TPersonCollection> named =
        FPeople->GetPersonsByNames({QStringLiteral("o'brien"), QStringLiteral("ANNA"), QStringLiteral("%")});
    QList<qint32> ids;
    for (int i = 0; i < named->Count(); ++i)
        ids.append(named->Items(i).ID);
    // The order of the result isn't part of what is tested, so the IDs are sorted before they are
    // compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint32>{anna, brien}));
    EXPECT_EQ(FPeople->GetPersonsByNames({})->Count(), 0);
}

TEST_F(PeopleRepository, UpdateAreasTriesEveryAreaAndFailsForOneWithoutID) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    const qint32 photo = InsertPhoto();
    TPersonArea stored = Area(photo, anna);
    ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, stored));

    TPersonAreaCollection areas;
    auto moved = std::make_unique<TPersonArea>(stored);
    // Turning left puts the old Y of 20 into X, and 640 - (10 + 100) = 530 into Y. Width and
    // height swap, as do the full sizes, which gives the edges 20, 530, 100 and 630 in a picture
    // of 480 by 640.
    moved->RotateLeft();
    areas.Add(std::move(moved));
    // This area was never stored and has no ID, so there is no row to update. It makes the whole
    // call answer false, yet the update of the first area stays written.
    areas.Add(std::make_unique<TPersonArea>(Area(photo, anna)));
    EXPECT_FALSE(FPeople->UpdateAreas(areas));
    EXPECT_EQ(Mappings(), QStringList{QStringLiteral("%1|20|530|100|630|480|640|1|%2").arg(anna).arg(photo)});
    EXPECT_TRUE(FPeople->UpdateAreas(TPersonAreaCollection())) << "nothing to write";
}

TEST_F(PeopleRepository, ClearPersonCacheMakesTheNextLookupReload) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    TPerson person;
    // The first lookup fills the cache, which the rest of the test relies on.
    ASSERT_TRUE(FPeople->FindPersonByIDInCache(anna, person));
    EXPECT_EQ(person.Name, QStringLiteral("Anna"));

    // Bob is inserted past the repository, so nothing tells the cache about him. Until it is
    // cleared, a lookup goes by the cache alone and doesn't fall back to the table.
    const qint32 bob = static_cast<qint32>(InsertRow(FFile, QStringLiteral("Objects"),
                                                     {{QStringLiteral("ObjectType"), 1},
                                                      {QStringLiteral("ObjectUniqID"), QStringLiteral("{x}")},
                                                      {QStringLiteral("ObjectName"), QStringLiteral("Bob")},
                                                      {QStringLiteral("RelatedGroups"), QString()},
                                                      {QStringLiteral("BirthDate"), 0},
                                                      {QStringLiteral("Phone"), QString()},
                                                      {QStringLiteral("Address"), QString()},
                                                      {QStringLiteral("Company"), QString()},
                                                      {QStringLiteral("JobTitle"), QString()},
                                                      {QStringLiteral("IMNumber"), QString()},
                                                      {QStringLiteral("Email"), QString()},
                                                      {QStringLiteral("Sex"), 0},
                                                      {QStringLiteral("ObjectComment"), QString()},
                                                      {QStringLiteral("CreateDate"), 0}}));
    EXPECT_FALSE(FPeople->FindPersonByIDInCache(bob, person)) << "the cache was loaded before";
    ClearPersonCache();
    ASSERT_TRUE(FPeople->FindPersonByIDInCache(bob, person));
    EXPECT_EQ(person.Name, QStringLiteral("Bob"));
    EXPECT_TRUE(FPeople->FindPersonByIDInCache(anna, person));
}

TEST_F(PeopleRepository, AFailingStatementIsLoggedAndShownOnceWhereTheCallShowsErrors) {
    const qint32 anna = CreatePerson(QStringLiteral("Anna"));
    const qint32 photo = InsertPhoto();
    TPersonArea area = Area(photo, anna);
    // Stored while the table still exists, so the area has a valid ID and the calls below fail
    // because of the missing table, not for want of an ID.
    ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, area));
    Execute(FFile, {QStringLiteral("DROP TABLE ObjectMapping")});

    struct TCase {
        const char* Name;
        std::function<bool()> Call; // what the call answered as success
        int Boxes;
    };
    // GetAreasOnImage returns no success flag; on failure it still returns a collection, an empty
    // one, which its lambda turns into false.
    const TCase cases[] = {
        {"GetAreasOnImage shows", [&] { return FPeople->GetAreasOnImage(photo)->Count() > 0; }, 1},
        {"ChangeAreaPerson shows", [&] { return FPeople->ChangeAreaPerson(area, anna); }, 1},
        {"RemovePersonFromPhoto only logs", [&] { return FPeople->RemovePersonFromPhoto(photo, area); }, 0},
        {"UpdateArea only logs", [&] { return FPeople->UpdateArea(area); }, 0},
    };
    for (const TCase& c : cases) {
        // Both recorders live for one case only, so their counts start at zero each time.
        const TScopedMessageBoxes boxes;
        const TLogCapture log;
        EXPECT_FALSE(c.Call()) << c.Name;
        // An ASSERT, because the checks below read Requests[0], which must exist.
        ASSERT_EQ(boxes.Boxes->Requests.size(), c.Boxes) << c.Name;
        // The statement's own failure lines end in ";", the chain this call logs in ".".
        EXPECT_EQ(log.Count(QStringLiteral("no such table: ObjectMapping.")), 1) << c.Name;
        if (c.Boxes == 0)
            continue;
        const TMessageBoxRequest& box = boxes.Boxes->Requests[0];
        EXPECT_EQ(box.Title, QStringLiteral("Error"));
        EXPECT_EQ(box.Icon, TD_ICON_ERROR);
        EXPECT_EQ(box.Buttons, TD_BUTTON_OK);
        EXPECT_TRUE(box.Content.contains(QStringLiteral("ObjectMapping"))) << box.Content.toStdString();
    }

    // From a worker the box comes up on the GUI thread while the worker waits for it.
    const TScopedMessageBoxes boxes;
    const TLogCapture log;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        TPeopleRepository(FContext).GetAreasOnImage(photo);
        done = true;
    });
    // This thread has to keep handling events until the worker is done. Joining at once would
    // block the GUI thread, which the worker needs to show its box, and neither would get any
    // further.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(boxes.Boxes->Requests.size(), 1);
    EXPECT_FALSE(boxes.Boxes->OffMainThread);
    EXPECT_EQ(log.Count(QStringLiteral("no such table: ObjectMapping.")), 1);
}

} // namespace
