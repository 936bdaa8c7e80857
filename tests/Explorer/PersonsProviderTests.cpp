/*
 * Checks how the explorer's persons place lists, previews, deletes, renames and edits persons,
 * using the repository of the collection that TPlacesTest makes current. A test writes persons
 * through that repository, builds items from paths and runs a command on them. It then compares
 * what the repository holds, which boxes were asked through FBoxes and which events a recorder
 * saw. Some events are sent after the command returns, so processEvents must run before they are
 * counted.
 */
#include "PlacesTestSupport.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerPersonsProvider.h"
#include "uPersonEditor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Zarvik;

namespace {

class PersonsProvider : public TPlacesTest {
protected:
    // The editor is program-wide state, and a test may install one that refers to its own local
    // variables. It has to go before the next test, which may expect HasPersonEditor to be false.
    void TearDown() override {
        SetPersonEditor(TPersonEditor());
        TPlacesTest::TearDown();
    }
    qint32 AddPerson(const QString& name, const QByteArray& picture = QByteArray()) {
        TPerson person;
        person.Name = name;
        person.Comment = name + QStringLiteral(" comment");
        if (!picture.isEmpty()) {
            TJPEGImage jpeg;
            EXPECT_TRUE(jpeg.LoadFromBytes(picture));
            person.SetImage(&jpeg);
        }
        return FContext->PeopleRepository()->CreatePerson(person);
    }
    // Puts the person on a photo of its own: each call makes a new image record first, so two
    // calls count as two photos.
    void AddFace(qint32 personID) {
        const qint32 image = AddRecord(QStringLiteral(" "));
        // Left and Right are SQL keywords, hence the brackets. The two arg calls fill %1 with the
        // person and then %2 with the image.
        Execute(FFile,
                {QStringLiteral("INSERT INTO ObjectMapping (ObjectID, [Left], [Right], [Top], [Bottom], "
                                "ImageWidth, ImageHeight, PageNumber, ImageID) "
                                "VALUES (%1, 1, 2, 3, 4, 10, 10, 0, %2)")
                     .arg(personID)
                     .arg(image)});
    }
    // Gives null when the path makes an item of another class, because the cast then fails.
    std::unique_ptr<TPersonItem> Item(const QString& name) {
        auto item = FProvider.CreateFromPath(PersonsPathPrefix + name);
        return std::unique_ptr<TPersonItem>(dynamic_cast<TPersonItem*>(item.release()));
    }
    bool Run(const QString& feature, std::initializer_list<TPathItem*> items,
             TPathFeatureOptions* options = nullptr) {
        // The provider gets copies, so the caller keeps its own items and can run further commands
        // on them.
        TPathItemCollection list;
        for (TPathItem* item : items)
            list.Add(item->Copy());
        return FProvider.ExecuteFeature(&FSender, list, feature, options);
    }
    bool Rename(TPathItem* item, const QString& newName) {
        TPathFeatureEditOptions options;
        options.NewName = newName;
        const bool result = Run(PATH_FEATURE_RENAME, {item}, &options);
        QCoreApplication::processEvents(); // the rename is announced once the caller is done
        return result;
    }
    bool PersonExists(const QString& name) {
        // An unknown name is expected back as a person marked IsNew and not as null, since the
        // result is read without a check.
        return !FContext->PeopleRepository()->GetPersonByName(name)->IsNew;
    }

    TPersonProvider FProvider;
    QObject FSender;
};

TEST_F(PersonsProvider, WithoutPersonsTheListingOnlyCallsBackAtTheEnd) {
    TPersonsItem root(PersonsPlace, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCallBackLog log;
    EXPECT_TRUE(FProvider.InternalFillChildList(nullptr, &root, list, 0, 0, 1, log.CallBack()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(log.Counts, QList<int>{0});
}

TEST_F(PersonsProvider, ListsThePersonsByNameWithTheirPictures) {
    // Cid is added first but must come last, which shows that the listing sorts by name and not by
    // order of creation.
    const qint32 cid = AddPerson(QStringLiteral("Cid"), PictureBytes(30, 60));
    AddPerson(QStringLiteral("Ann"));
    AddPerson(QStringLiteral("Bob"));
    TPersonsItem root(PersonsPlace, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCallBackLog log;
    FProvider.FillChildList(nullptr, &root, list, 0, 30, 2, log.CallBack());
    // Three persons in packets of 2 give a call at 2 and the closing call at 3.
    EXPECT_EQ(log.Counts, (QList<int>{2, 3}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->GetDisplayName(), QStringLiteral("Ann"));
    auto* cidItem = dynamic_cast<TPersonItem*>(list[2]);
    ASSERT_NE(cidItem, nullptr);
    EXPECT_EQ(cidItem->GetPath(), QStringLiteral("Persons\\Cid"));
    EXPECT_EQ(cidItem->PersonID(), cid);
    EXPECT_EQ(cidItem->Comment(), QStringLiteral("Cid comment"));
    ASSERT_NE(cidItem->Image(), nullptr);
    // The 30x60 picture is fitted into 30 by its longer side: 60 is halved to 30, so the width
    // becomes 15.
    EXPECT_EQ(cidItem->Image()->GetGraphic().size(), QSize(15, 30)); // no square without the image-list bit
    const std::unique_ptr<TPathItem> copy = cidItem->Copy();
    EXPECT_EQ(dynamic_cast<TPersonItem*>(copy.get())->PersonID(), cid);

    QImage preview;
    EXPECT_TRUE(FProvider.ExtractPreview(cidItem, 20, 20, preview));
    // Fitting into 20x20 divides both sides by 3, so 30x60 becomes 10x20.
    EXPECT_EQ(preview.size(), QSize(10, 20));
    EXPECT_FALSE(FProvider.ExtractPreview(list[0], 20, 20, preview));

    THomeItem home;
    TPathItemCollection homeList;
    FProvider.FillChildList(nullptr, &home, homeList, PATH_LOAD_NO_IMAGE, 0, 5, {});
    ASSERT_EQ(homeList.Count(), 1);
    EXPECT_EQ(homeList[0]->GetPath(), QStringLiteral("Persons"));
    TPathItemCollection none;
    // Persons are not files, so this option lists nothing and also skips the closing call: the log
    // keeps its two earlier entries.
    FProvider.FillChildList(nullptr, &root, none, PATH_LOAD_ONLY_FILE_SYSTEM, 0, 1, log.CallBack());
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(log.Counts.size(), 2);
}

TEST_F(PersonsProvider, SupportsThePersonsPathsOnly) {
    EXPECT_TRUE(FProvider.Supports(QStringLiteral("Persons")));
    EXPECT_TRUE(FProvider.Supports(QStringLiteral("persons\\Ann")));
    EXPECT_FALSE(FProvider.Supports(QStringLiteral("Persons\\Ann\\2012")));
    EXPECT_FALSE(FProvider.Supports(QStringLiteral("Groups\\Ann")));
    EXPECT_NE(dynamic_cast<TPersonsItem*>(FProvider.CreateFromPath(QStringLiteral("Persons")).get()),
              nullptr);
    // Supports ignores case, but making the root item does not.
    EXPECT_EQ(FProvider.CreateFromPath(QStringLiteral("persons")), nullptr);
    // Nobody of this name is stored, yet the item is made with the name from its path and ID 0.
    // The apostrophe would end a text literal if the name were pasted into SQL as it is.
    const auto ann = Item(QStringLiteral("Ann O'Neil"));
    EXPECT_EQ(ann->PersonName(), QStringLiteral("Ann O'Neil"));
    EXPECT_EQ(ann->PersonID(), 0);
    EXPECT_NE(dynamic_cast<TPersonsItem*>(ann->GetParent()), nullptr);
}

TEST_F(PersonsProvider, AnItemOfAPersonDeletedMeanwhileKeepsItsNameAndAsksNothing) {
    const qint32 ann = AddPerson(QStringLiteral("Ann"), PictureBytes(8, 8));
    const auto item = Item(QStringLiteral("Ann"));
    EXPECT_TRUE(item->LoadImage(0, 8));
    EXPECT_EQ(item->PersonID(), ann);
    ASSERT_TRUE(FContext->PeopleRepository()->DeletePerson(ann));
    // The second load finds the person gone, fails and leaves no picture on the item, although the
    // first load succeeded.
    EXPECT_FALSE(item->LoadImage(0, 8));
    EXPECT_EQ(item->Image(), nullptr);
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("Ann"));
    // Recording starts after the direct deletion, so what is checked here comes from the two
    // commands.
    TEventRecorder events;
    EXPECT_FALSE(Run(PATH_FEATURE_DELETE, {item.get()}));
    EXPECT_FALSE(Run(PATH_FEATURE_PROPERTIES, {item.get()}));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(PersonsProvider, DeleteAsksWithThePhotoCount) {
    const qint32 ann = AddPerson(QStringLiteral("Ann"));
    AddPerson(QStringLiteral("Bob"));
    AddFace(ann);
    AddFace(ann);
    const auto item = Item(QStringLiteral("Ann"));
    const auto bob = Item(QStringLiteral("Bob"));
    EXPECT_FALSE(Run(PATH_FEATURE_DELETE, {item.get(), bob.get()}));
    EXPECT_EQ(FBoxes->Texts(), QStringList{"Please delete only one person at time!"});

    TEventRecorder events;
    // Texts covers all requests so far, so the earlier notice is removed before the question is
    // compared.
    FBoxes->Requests.clear();
    FBoxes->Answers = {ID_CANCEL};
    EXPECT_FALSE(Run(PATH_FEATURE_DELETE, {item.get()}));
    EXPECT_EQ(FBoxes->Texts(),
              QStringList{"Do you really want to delete person \"Ann\" (Has 2 reference(s) on photo(s))?"});
    EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_OK | TD_BUTTON_CANCEL);
    EXPECT_TRUE(PersonExists(QStringLiteral("Ann")));
    EXPECT_TRUE(events.Events.empty());

    // The scripted Cancel was used up above, so the box now answers OK by default.
    EXPECT_TRUE(Run(PATH_FEATURE_DELETE, {item.get()}));
    QCoreApplication::processEvents(); // the folder trees are told once the caller is done
    EXPECT_FALSE(PersonExists(QStringLiteral("Ann")));
    EXPECT_TRUE(PersonExists(QStringLiteral("Bob")));
    // Then each of the two photos is told that its people changed, for the photo's own list of people,
    // and every folder tree to read its persons again.
    ASSERT_EQ(events.Events.size(), 4u);
    EXPECT_EQ(Elements(events.Events[3].Fields), QList<int>{cfGroupsView});
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>{cfPersonDeleted});
    EXPECT_EQ(events.Events[0].ID, ann);
    EXPECT_EQ(events.Events[0].Values.ID, ann);
    // The two photos may be announced in either order, so their IDs are checked to be positive and
    // different instead of being compared with fixed values.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Elements(events.Events[i].Fields), QList<int>{cfPersons});
        EXPECT_GT(events.Events[i].ID, 0);
    }
    EXPECT_NE(events.Events[1].ID, events.Events[2].ID);
}

TEST_F(PersonsProvider, RenameAsksNothingAndRaisesOnlyWhatTheRepositoryDid) {
    const qint32 ann = AddPerson(QStringLiteral("Ann"));
    AddPerson(QStringLiteral("Bob"));
    // Made from its path alone, as the list makes it: the item knows only the name.
    const auto item = Item(QStringLiteral("Ann"));
    TEventRecorder events;
    // Bob is taken, so the rename fails without a box or an event.
    EXPECT_FALSE(Rename(item.get(), QStringLiteral("Bob")));
    EXPECT_FALSE(Run(PATH_FEATURE_RENAME, {item.get()}));
    EXPECT_TRUE(events.Events.empty());
    EXPECT_TRUE(Rename(item.get(), QStringLiteral("Anna")));
    EXPECT_TRUE(PersonExists(QStringLiteral("Anna")));
    EXPECT_EQ(item->PersonName(), QStringLiteral("Ann")); // the item itself is left as it was
    // Then every folder tree is told to read its persons again.
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_EQ(Elements(events.Events[0].Fields), QList<int>{cfPersonChanged});
    EXPECT_EQ(events.Events[0].ID, ann);
    EXPECT_EQ(events.Events[0].Values.ID, ann);
    EXPECT_EQ(events.Events[0].Values.NewName, QStringLiteral("Anna"));
    EXPECT_EQ(events.Events[0].Values.FileName, QStringLiteral("Anna"));
    EXPECT_EQ(Elements(events.Events[1].Fields), QList<int>{cfGroupsView});
    EXPECT_EQ(events.Events[1].ID, 0);
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
}

TEST_F(PersonsProvider, PropertiesOpenThePersonWindowOnceOneIsInstalled) {
    const qint32 ann = AddPerson(QStringLiteral("Ann"));
    const auto item = Item(QStringLiteral("Ann"));
    // Holds only while earlier tests leave no editor behind, which TearDown takes care of.
    EXPECT_FALSE(HasPersonEditor());
    EXPECT_FALSE(Run(PATH_FEATURE_PROPERTIES, {item.get()}));
    QList<int> opened;
    SetPersonEditor([&](int id, const QImage* picture) {
        opened.append(id);
        EXPECT_EQ(picture, nullptr);
        return false; // cancelled: the command still ran
    });
    EXPECT_TRUE(HasPersonEditor());
    EXPECT_TRUE(Run(PATH_FEATURE_PROPERTIES, {item.get()}));
    EXPECT_EQ(opened, QList<int>{ann});
    // The editor is still installed, so this failure comes from the empty list.
    TPathItemCollection none;
    EXPECT_FALSE(FProvider.ExecuteFeature(&FSender, none, PATH_FEATURE_PROPERTIES, nullptr));
}

} // namespace
