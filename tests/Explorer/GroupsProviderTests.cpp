/*
 * Tests the provider that shows a collection's groups as places in the explorer: listing, paths,
 * thumbnails, and the rename, delete, move and properties features. A test stores groups and
 * records with AddGroup and AddRecord, gets an item with Item and sends it through Run or Rename
 * to ExecuteFeature. The outcome is then read in up to three places: the groups and records in the
 * store, the questions and messages caught by FBoxes, and the events caught by a TEventRecorder.
 * Where a question needs a certain answer, it is queued in FBoxes before the feature runs.
 */
#include "PlacesTestSupport.h"
#include "ProgressActionUnit.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDBForm.h"
#include "uExplorerGroupsProvider.h"
#include "uFormCollection.h"
#include "uWindowInterfaces.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace Zarvik;

namespace {

// Compared item by item with what Elements gives for an event, so the order inside each list
// matters.
const QList<int> RenamedElements{cfRepaint, cfReload, cfGroupList, cfGroupsView, cfGroupChanged};
// The group's end is told before the question about its records; the records' change after the scan.
const QList<int> DeletedElements{cfGroupList, cfGroupDeleted};
const QList<int> ScannedElements{cfRepaint, cfReload};
const QList<int> RestoredElements{cfGroupList, cfGroupAdded};

class GroupsProvider : public TPlacesTest {
protected:
    // The windows the registry made are the test's to free.
    void TearDown() override {
        // Counted down, so a form that leaves the registry does not shift the indexes still to
        // come.
        for (int i = TFormCollection::Instance().Count() - 1; i >= 0; --i) {
            QObject* form = TFormCollection::Instance().GetFormByIndex(i);
            form->deleteLater();
            // deleteLater only posts the deletion; sending it here frees the form before the base
            // is torn down.
            QCoreApplication::sendPostedEvents(form, QEvent::DeferredDelete);
        }
        TPlacesTest::TearDown();
    }
    // Goes through the provider's own path parsing and does not need the group to exist, which
    // gives the tests their "Ghost" items. The result is null if the provider makes no group item
    // from the path.
    std::unique_ptr<TGroupItem> Item(const QString& name) {
        auto item = FProvider.CreateFromPath(GroupsPathPrefix + name);
        return std::unique_ptr<TGroupItem>(dynamic_cast<TGroupItem*>(item.release()));
    }
    bool Run(const QString& feature, std::initializer_list<TPathItem*> items,
             TPathFeatureOptions* options = nullptr) {
        TPathItemCollection list;
        // The feature gets copies, so a change it makes to an item does not show in the caller's;
        // Rename below passes the item itself for that reason.
        for (TPathItem* item : items)
            list.Add(item->Copy());
        return FProvider.ExecuteFeature(&FSender, list, feature, options);
    }
    bool Rename(TGroupItem& item, const QString& newName) {
        TPathFeatureEditOptions options;
        options.NewName = newName;
        TPathItemCollection list;
        // The list owns the very item for the time of the call, so that its new path can be read
        // afterwards. Without the release below, the list and the test's own pointer would both
        // delete it.
        list.Add(std::unique_ptr<TPathItem>(&item));
        const bool result = FProvider.ExecuteFeature(&FSender, list, PATH_FEATURE_RENAME, &options);
        list.TakeAll().front().release();  // the item stays the test's
        QCoreApplication::processEvents(); // the rename is announced once the caller is done
        return result;
    }
    bool GroupExists(const QString& name) { return FContext->GroupsRepository()->HasGroupWithName(name); }

    TGroupProvider FProvider;
    QObject FSender;
};

TEST_F(GroupsProvider, ListsTheGroupsInPacketsSortedByName) {
    AddGroup(QStringLiteral("Eve"), PictureBytes(64, 32));
    for (const char* name : {"Bob", "Dan", "Ann", "Cid"})
        AddGroup(QString::fromLatin1(name));
    TGroupsItem root(GroupsPlace, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    TCallBackLog log;
    EXPECT_TRUE(
        FProvider.FillChildList(nullptr, &root, list, PATH_LOAD_FOR_IMAGE_LIST, 32, 2, log.CallBack()));
    // Packets of 2 out of 5 groups: the callback sees the growing list at 2 and 4, then once more
    // with the odd one at 5.
    EXPECT_EQ(log.Counts, (QList<int>{2, 4, 5}));
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list[i]->GetDisplayName());
    EXPECT_EQ(names, QStringList({"Ann", "Bob", "Cid", "Dan", "Eve"}));
    auto* eve = dynamic_cast<TGroupItem*>(list[4]);
    ASSERT_NE(eve, nullptr);
    EXPECT_EQ(eve->GetPath(), QStringLiteral("Groups\\Eve"));
    EXPECT_EQ(eve->Comment(), QStringLiteral("Eve comment"));
    EXPECT_EQ(eve->KeyWords(), QStringLiteral("Eve words"));
    ASSERT_NE(eve->Image(), nullptr);
    const QImage& thumbnail = eve->Image()->GetGraphic();
    // The 64 x 32 picture keeps its shape and becomes 32 x 16, which leaves 16 of the 32 rows
    // clear. Row 0 is one of them, row 16 is not.
    EXPECT_EQ(thumbnail.size(), QSize(32, 32));
    EXPECT_EQ(thumbnail.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(thumbnail.pixel(0, 0)), 0); // the square above the picture is transparent
    EXPECT_EQ(qAlpha(thumbnail.pixel(16, 16)), 255);
    EXPECT_EQ(list[0]->Image(), nullptr); // no picture, no image
}

TEST_F(GroupsProvider, ABreakStopsTheListingAndFileSystemListingsGetNothing) {
    for (const char* name : {"A", "B", "C"})
        AddGroup(QString::fromLatin1(name));
    TGroupsItem root(GroupsPlace, PATH_LOAD_NO_IMAGE, 0);
    TPathItemCollection list;
    int calls = 0;
    // A packet size of 1 brings the first call after one group. That call sets stop; the second
    // sets it back to false, since calls is 2 by then.
    FProvider.FillChildList(
        nullptr, &root, list, 0, 0, 1,
        [&](QObject*, TPathItem*, TPathItemCollection&, bool& stop) { stop = ++calls == 1; });
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(calls, 2); // the break, then the final call

    TPathItemCollection none;
    TCallBackLog log;
    // Both parents answer true with nothing added and no callback, so an empty result here counts
    // as success.
    EXPECT_TRUE(
        FProvider.FillChildList(nullptr, &root, none, PATH_LOAD_ONLY_FILE_SYSTEM, 0, 1, log.CallBack()));
    THomeItem home;
    EXPECT_TRUE(
        FProvider.FillChildList(nullptr, &home, none, PATH_LOAD_ONLY_FILE_SYSTEM, 0, 1, log.CallBack()));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(log.Counts.isEmpty());
}

TEST_F(GroupsProvider, TheHomeItemGetsThePlace) {
    THomeItem home;
    TPathItemCollection list;
    TCallBackLog log;
    FProvider.FillChildList(nullptr, &home, list, 0, 16, 10, log.CallBack());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_NE(dynamic_cast<TGroupsItem*>(list[0]), nullptr);
    EXPECT_EQ(list[0]->GetPath(), QStringLiteral("Groups"));
    EXPECT_EQ(list[0]->GetDisplayName(), QStringLiteral("Groups"));
    ASSERT_NE(list[0]->Image(), nullptr);
    EXPECT_EQ(list[0]->Image()->GetGraphic().size(), QSize(16, 16));
    EXPECT_EQ(log.Counts, QList<int>{1});
    EXPECT_NE(dynamic_cast<THomeItem*>(list[0]->GetParent()), nullptr);
}

TEST_F(GroupsProvider, SupportsTheGroupsPathsOnly) {
    // Supports ignores case, and so does the prefix of a group's path, but a bare "groups" makes
    // no item although it is supported. A third part, as in the 2012 row, is refused.
    const struct {
        QString Path;
        bool Supported;
        const char* Item; // "root", "group" or "" for none
    } cases[] = {
        {"Groups", true, "root"},
        {"Groups\\Family", true, "group"},
        {"groups\\Family", true, "group"},
        {"GROUPS\\Family", true, "group"},
        {"groups", true, ""},
        {"Groups\\x\\2012", false, ""},
        {"Persons\\x", false, ""},
        {"Group", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(FProvider.Supports(c.Path), c.Supported);
        const auto item = FProvider.CreateFromPath(c.Path);
        const QString kind = QString::fromLatin1(c.Item);
        EXPECT_EQ(dynamic_cast<TGroupsItem*>(item.get()) != nullptr, kind == QStringLiteral("root"));
        EXPECT_EQ(dynamic_cast<TGroupItem*>(item.get()) != nullptr, kind == QStringLiteral("group"));
    }
    const auto family = Item(QStringLiteral("Family"));
    EXPECT_EQ(family->GroupName(), QStringLiteral("Family"));
    EXPECT_TRUE(FProvider.SupportsItem(family.get()));
    EXPECT_NE(dynamic_cast<TGroupsItem*>(family->GetParent()), nullptr);
    EXPECT_TRUE(family->GetCanHaveChildren());
    // A child list is not among the provider's features: asking for it throws instead of returning
    // false.
    EXPECT_THROW(Run(PATH_FEATURE_CHILD_LIST, {family.get()}), Exception);
}

TEST_F(GroupsProvider, AnItemReadsItsGroupAndKeepsItsNameWhenTheGroupIsGone) {
    AddGroup(QStringLiteral("Sea"), PictureBytes(40, 20));
    const auto sea = Item(QStringLiteral("Sea"));
    EXPECT_TRUE(sea->LoadImage(0, 20));
    ASSERT_NE(sea->Image(), nullptr);
    // 40 x 20 fits into 20 as 20 x 10: an item's own picture is not padded to a square, unlike the
    // one in a listing.
    EXPECT_EQ(sea->Image()->GetGraphic().size(), QSize(20, 10));
    EXPECT_EQ(sea->Comment(), QStringLiteral("Sea comment"));
    const std::unique_ptr<TPathItem> copy = sea->Copy();
    EXPECT_EQ(dynamic_cast<TGroupItem*>(copy.get())->KeyWords(), QStringLiteral("Sea words"));

    QImage preview;
    EXPECT_TRUE(FProvider.ExtractPreview(sea.get(), 10, 10, preview));
    EXPECT_EQ(preview.size(), QSize(10, 5));

    const auto ghost = Item(QStringLiteral("Ghost"));
    EXPECT_FALSE(ghost->LoadImage(0, 20));
    EXPECT_EQ(ghost->Image(), nullptr);
    EXPECT_EQ(ghost->GetDisplayName(), QStringLiteral("Ghost"));
    EXPECT_FALSE(FProvider.ExtractPreview(ghost.get(), 10, 10, preview));
    // A feature on a missing group fails quietly: neither the delete nor the rename raises a
    // message box, as the empty Requests below shows.
    EXPECT_FALSE(Run(PATH_FEATURE_DELETE, {ghost.get()}));
    EXPECT_FALSE(Rename(*ghost, QStringLiteral("Other")));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
}

TEST_F(GroupsProvider, RenameRefusesItsOwnNameAndAnotherGroupsName) {
    AddGroup(QStringLiteral("Sea"));
    AddGroup(QStringLiteral("Sun"));
    TEventRecorder events;
    const auto sea = Item(QStringLiteral("Sea"));
    // The group's own name is refused without a message, another group's name with a warning.
    EXPECT_FALSE(Rename(*sea, QStringLiteral("Sea")));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    EXPECT_FALSE(Rename(*sea, QStringLiteral("Sun")));
    EXPECT_EQ(FBoxes->Texts(), QStringList{"Group with this name already exists!"});
    EXPECT_EQ(FBoxes->Requests[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(FBoxes->Requests[0].Icon, TD_ICON_WARNING);
    EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_OK);
    // Names that cannot be a group's are refused with a message, before any question.
    for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral("Sea\\2019")}) {
        FBoxes->Requests.clear();
        EXPECT_FALSE(Rename(*sea, name)) << name.toStdString();
        ASSERT_EQ(FBoxes->Requests.size(), 1) << name.toStdString();
        EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_OK);
    }
    // Without the new name there is nothing to rename to.
    EXPECT_FALSE(Run(PATH_FEATURE_RENAME, {sea.get()}));
    // Here the name is fine and the question is asked; the cancel alone stops the rename.
    FBoxes->Answers = {ID_CANCEL};
    EXPECT_FALSE(Rename(*sea, QStringLiteral("Ocean")));
    EXPECT_TRUE(GroupExists(QStringLiteral("Sea")));
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(GroupsProvider, RenameRewritesEveryRecordHoldingTheCode) {
    // AddGroup returns the group's entry as a record stores it, a code followed by a name, in the
    // form of the literal below. Joined entries make a record with several groups.
    const QString sea = AddGroup(QStringLiteral("Sea"));
    const QString sun = AddGroup(QStringLiteral("Sun"));
    const qint32 both = AddRecord(sun + sea);
    // An entry under an old name still counts by its code.
    const qint32 oldName = AddRecord(QStringLiteral("${code-Sea}[#Seaside#]"));
    const qint32 other = AddRecord(sun);
    TEventRecorder events;
    const auto item = Item(QStringLiteral("Sea"));
    EXPECT_TRUE(Rename(*item, QStringLiteral("Ocean")));
    EXPECT_EQ(FBoxes->Texts(), QStringList{"Do you really want to change name of this group?"});
    EXPECT_EQ(FBoxes->Requests[0].Buttons, TD_BUTTON_OK | TD_BUTTON_CANCEL);
    // Only the name between the # signs changes. The code stays, so the entry keeps its place
    // after Sun's, and the record that said Seaside is matched as well.
    EXPECT_EQ(GroupsOf(both), sun + QStringLiteral("${code-Sea}[#Ocean#]"));
    EXPECT_EQ(GroupsOf(oldName), QStringLiteral("${code-Sea}[#Ocean#]"));
    EXPECT_EQ(GroupsOf(other), sun);
    EXPECT_EQ(item->GetPath(), QStringLiteral("Groups\\Ocean"));
    EXPECT_EQ(item->GroupName(), QStringLiteral("Ocean"));
    EXPECT_TRUE(GroupExists(QStringLiteral("Ocean")));
    EXPECT_FALSE(GroupExists(QStringLiteral("Sea")));
    // Each record rewritten is told with its new groups, then the rename itself.
    ASSERT_EQ(events.Events.size(), 3u);
    QList<qint32> rewritten;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Elements(events.Events[i].Fields), QList<int>{cfGroups});
        EXPECT_EQ(events.Events[i].Values.Groups, GroupsOf(events.Events[i].ID));
        rewritten << events.Events[i].ID;
    }
    // The order in which the records are rewritten is left open, so the IDs are sorted before they
    // are compared.
    std::sort(rewritten.begin(), rewritten.end());
    EXPECT_EQ(rewritten, (QList<qint32>{std::min(both, oldName), std::max(both, oldName)}));
    const auto& renamed = events.Events[2];
    EXPECT_EQ(Elements(renamed.Fields), RenamedElements);
    // The rename concerns a group and no single record, so the ID is 0; the old name travels in
    // FileName and the new one in NewName.
    EXPECT_EQ(renamed.ID, 0);
    EXPECT_EQ(renamed.Sender, &FSender);
    EXPECT_EQ(renamed.Values.FileName, QStringLiteral("Sea"));
    EXPECT_EQ(renamed.Values.NewName, QStringLiteral("Ocean"));
}

struct TKeyWordRename {
    const char* Old;
    const char* New;
    const char* KeyWords;
    bool Renamed;
    const char* After;
};

class GroupKeyWordRename : public testing::TestWithParam<TKeyWordRename> {};

TEST_P(GroupKeyWordRename, TheOldNamesWordsGiveWayToTheNewOnesOnlyWhenAllAreHeld) {
    const TKeyWordRename& row = GetParam();
    QString keyWords = QString::fromUtf8(row.KeyWords);
    // keyWords is changed in place, so it is checked after a refusal too: it must then be just as
    // before.
    EXPECT_EQ(RenameGroupKeyWords(QString::fromUtf8(row.Old), QString::fromUtf8(row.New), keyWords),
              row.Renamed);
    EXPECT_EQ(keyWords, QString::fromUtf8(row.After));
}

// Words are matched in any order: "friends dog Old" holds both words of "Old friends", loses them
// and gets Pals at the end. With Old missing, "friends dog" stays whole. An unchanged name, Sea to
// Sea, returns false even though the word is held.
INSTANTIATE_TEST_SUITE_P(
    Rows, GroupKeyWordRename,
    testing::Values(TKeyWordRename{"Friends", "Pals", "Friends", true, "Pals"},
                    TKeyWordRename{"Friends", "Pals", "Family Friends", true, "Family Pals"},
                    TKeyWordRename{"Old friends", "Pals", "friends dog Old", true, "dog Pals"},
                    TKeyWordRename{"Old friends", "Pals", "friends dog", false, "friends dog"},
                    TKeyWordRename{"Friends", "Pals", "Family", false, "Family"},
                    TKeyWordRename{"Friends", "Best pals", "Friends", true, "Best pals"},
                    TKeyWordRename{"Sea", "Sea", "Sea", false, "Sea"},
                    TKeyWordRename{"Sea", "Ocean", "", false, ""}));

TEST_F(GroupsProvider, DeletesOneGroupAtATime) {
    AddGroup(QStringLiteral("Sea"));
    AddGroup(QStringLiteral("Sun"));
    const auto sea = Item(QStringLiteral("Sea"));
    const auto sun = Item(QStringLiteral("Sun"));
    // An empty list is refused without a message; the single text checked below belongs to the
    // attempt with two groups.
    TPathItemCollection none;
    EXPECT_FALSE(FProvider.ExecuteFeature(&FSender, none, PATH_FEATURE_DELETE, nullptr));
    EXPECT_FALSE(Run(PATH_FEATURE_DELETE, {sea.get(), sun.get()}));
    EXPECT_EQ(FBoxes->Texts(), QStringList{"Please delete only one group at time!"});
    EXPECT_TRUE(GroupExists(QStringLiteral("Sea")));
    EXPECT_TRUE(GroupExists(QStringLiteral("Sun")));
}

TEST_F(GroupsProvider, DeleteAsksTwiceAndStripsTheEntriesWhenAllowed) {
    const struct {
        const char* Name;
        // One answer for each question expected; their number also says how many questions must
        // come.
        std::deque<int> Answers;
        bool Result;
        bool GroupKept;
        bool EntriesKept;
        QList<QList<int>> Events;
    } cases[] = {
        {"refused", {ID_CANCEL}, false, true, true, {}},
        // Each record stripped is told first, so that its photo's own groups follow.
        {"deleted and scanned",
         {ID_OK, ID_OK},
         true,
         false,
         false,
         {DeletedElements, {cfGroups}, ScannedElements}},
        // Its photos still point to it, so it comes back.
        {"deleted, scan refused", {ID_OK, ID_CANCEL}, false, true, true, {DeletedElements, RestoredElements}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString sea = AddGroup(QStringLiteral("Sea"));
        const QString sun = AddGroup(QStringLiteral("Sun"));
        const qint32 both = AddRecord(sea + sun);
        const qint32 other = AddRecord(sun);
        FBoxes->Requests.clear();
        FBoxes->Answers = c.Answers;
        TEventRecorder events;
        // The events raised by the time each question is up.
        QList<int> raisedWhenAsked;
        // Holds references to two locals of this round, so it is emptied again right after the
        // feature has run.
        FBoxes->OnShow = [&] { raisedWhenAsked.append(int(events.Events.size())); };
        const auto item = Item(QStringLiteral("Sea"));
        EXPECT_EQ(Run(PATH_FEATURE_DELETE, {item.get()}), c.Result);
        FBoxes->OnShow = {};
        // No event before the first question, one before the second: the group's end is announced
        // between them.
        if (c.Answers.size() == 2)
            EXPECT_EQ(raisedWhenAsked, (QList<int>{0, 1})) << "the scan was asked about a listed group";
        QStringList questions{"Do you really want to delete group \"Sea\"?",
                              "Scan collection and remove all pointers to group \"Sea\"?"};
        EXPECT_EQ(FBoxes->Texts(), questions.mid(0, int(c.Answers.size())));
        EXPECT_EQ(GroupExists(QStringLiteral("Sea")), c.GroupKept);
        EXPECT_EQ(GroupsOf(both), c.EntriesKept ? sea + sun : sun);
        EXPECT_EQ(GroupsOf(other), sun);
        QList<QList<int>> raised;
        for (const auto& event : events.Events)
            raised.append(Elements(event.Fields));
        // With the scan refused, the delete is announced and then taken back by an add, and the
        // feature returns false as the group is there again.
        EXPECT_EQ(raised, c.Events);
        // Both tables are emptied so that the next round can add Sea and Sun again and finds no
        // record of this one.
        Execute(FFile, {QStringLiteral("DELETE FROM Groups"), QStringLiteral("DELETE FROM ImageTable")});
    }
}

TEST_F(GroupsProvider, MoveReplacesTheMovedGroupByTheTarget) {
    AddGroup(QStringLiteral("Sea"));
    const QString sun = AddGroup(QStringLiteral("Sun"));
    const QString sky = AddGroup(QStringLiteral("Sky"));
    // Sea stands first and the target is absent: Sea's entry goes and Sun's is put at the end,
    // after Sky.
    const qint32 moved = AddRecord(QStringLiteral("${code-Sea}[#Sea#]") + sky);
    // Already in the target group: Sea's entry goes and Sun's is not added a second time.
    const qint32 merged = AddRecord(sun + QStringLiteral("${code-Sea}[#Sea#]"));
    const qint32 other = AddRecord(sky);
    const auto repository = FContext->GroupsRepository();
    const auto sea = repository->GetByName(QStringLiteral("Sea"), false);
    const auto target = repository->GetByName(QStringLiteral("Sun"), false);
    MoveGroupInRecords(FContext, *sea, *target);
    EXPECT_EQ(GroupsOf(moved), sky + sun);
    EXPECT_EQ(GroupsOf(merged), sun);
    EXPECT_EQ(GroupsOf(other), sky);
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
}

TEST_F(GroupsProvider, AMaintenanceErrorIsShownAndEndsTheScan) {
    AddGroup(QStringLiteral("Sea"));
    const auto group = FContext->GroupsRepository()->GetByName(QStringLiteral("Sea"), false);
    // Without ImageTable there are no records to scan, so each of the three calls below runs into
    // an error. Three messages are expected, which shows that one failure does not keep the next
    // call from running.
    Execute(FFile, {QStringLiteral("DROP TABLE ObjectMapping"), QStringLiteral("DROP TABLE ImageTable")});
    // The scan's progress window is up, application-modal, while its error is shown.
    QList<bool> modalProgress;
    // Runs while the message is up. The cast gives null for another kind of window, or for none,
    // and the entry is then false.
    FBoxes->OnShow = [&] {
        const QWidget* modal = QApplication::activeModalWidget();
        modalProgress.append(dynamic_cast<const TProgressActionForm*>(modal) &&
                             modal->windowModality() == Qt::ApplicationModal);
    };
    RenameGroupInRecords(FContext, *group, QStringLiteral("Ocean"));
    DeleteGroupFromRecords(FContext, *group);
    MoveGroupInRecords(FContext, *group, *group);
    const QStringList texts = FBoxes->Texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(modalProgress, (QList<bool>{true, true, true}));
    // Deletions still waiting are carried out here, so that no progress window is left over when
    // the count is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ManagerProgresses().Count(), 0);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("An error occurred during the rename group ")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("An error occurred during the delete group ")))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("An error occurred during the move group ")))
        << texts[2].toStdString();
    for (const TMessageBoxRequest& request : FBoxes->Requests) {
        EXPECT_EQ(request.Title, QStringLiteral("Error"));
        EXPECT_EQ(request.Icon, TD_ICON_ERROR);
    }
}

// A group card that remembers what it was asked to show.
class TTestGroupCard : public TDBForm, public IGroupInfoForm {
public:
    QString GetFormID() const override { return QStringLiteral("GroupInfo"); }
    void ExecuteByName(QWidget* owner, const QString& groupName, bool closeOwner) override {
        Shown.append(groupName);
        // Stays true once a call came with an owner or with closeOwner set, so one check at the
        // end covers them all.
        OwnerGiven = OwnerGiven || owner != nullptr || closeOwner;
    }
    // Static, because the registry makes the card and the test has no pointer to it.
    static inline QStringList Shown;
    static inline bool OwnerGiven = false;
};

TEST_F(GroupsProvider, PropertiesOpenTheGroupCardOnceOneIsRegistered) {
    const auto ghost = Item(QStringLiteral("Ghost"));
    // With no card registered there is nothing to open and the feature answers false, for the same
    // item that succeeds further down.
    EXPECT_FALSE(Run(PATH_FEATURE_PROPERTIES, {ghost.get()}));
    FormInterfaces().RegisterFormInterface<IGroupInfoForm, TTestGroupCard>();
    TPathItemCollection none;
    EXPECT_FALSE(FProvider.ExecuteFeature(&FSender, none, PATH_FEATURE_PROPERTIES, nullptr));
    // The card itself tells that the group is not found.
    EXPECT_TRUE(Run(PATH_FEATURE_PROPERTIES, {ghost.get()}));
    EXPECT_EQ(TTestGroupCard::Shown, QStringList{"Ghost"});
    EXPECT_FALSE(TTestGroupCard::OwnerGiven);
}

} // namespace
