/*
 * Tests the groups page and the links page of the properties window, first their rules as plain
 * functions with tables of cases, then the pages inside a real window. The window tests put groups
 * and links into a test record, open it on the wanted page through Open, and call the page's
 * handlers as a click would. Edits stay in the window until Save, so tests compare the window's
 * state with what the database holds. Openers, explorers and message boxes are replaced by
 * recorders, and several of these lists are cleared between steps so that a check sees just the
 * calls after it.
 */
#include "GroupsTestSupport.h"
#include "SelectGroupForm.h"
#include "UnitEditLinkForm.h"
#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.WebLink.h"
#include "uMediaInfo.h"
#include "uPictureConversion.h"
#include "uPropertiesFormRegistration.h"
#include "uPropertiesGroupsPage.h"
#include "uPropertiesLinksPage.h"
#include "uSettings.h"
#include "uThemesUtils.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace GN = PropertiesGroupsNames;

namespace {

// Encodes links in the form of the Links column, so a test can store them in a record before the
// window reads it.
QString LinksText(const TLinksInfo& links) {
    QString text;
    CodeLinksInfo(links, text);
    return text;
}

// Parses the text form of the groups so that a test can count them.
TGroups GroupsOfString(const QString& text) {
    return TGroups::CreateFromString(text);
}

// Adds recorders for opened files and web addresses to the group fixture, so that clicking a link
// in a test starts no other program.
class PropertiesPages : public TGroupsTest {
protected:
    // The base is set up first. Each setter returns the opener it replaces, which is kept for
    // TearDown.
    void SetUp() override {
        TGroupsTest::SetUp();
        FSavedFiles = SetLinkFileOpener([this](const QString& file) {
            OpenedFiles << file;
            // Reports success, so the page carries on as if the file had been opened.
            return true;
        });
        FSavedUrls = SetLinkUrlOpener([this](const QUrl& url) {
            OpenedUrls << url.toString();
            return true;
        });
    }
    // The recorders capture this fixture, so they must be taken out before it is destroyed; a
    // later call through them would use a dead object. The order is the reverse of SetUp.
    void TearDown() override {
        SetLinkFileOpener(FSavedFiles);
        SetLinkUrlOpener(FSavedUrls);
        TGroupsTest::TearDown();
    }

    // Loads the record, checks that the window is shown and selects the page. EXPECT is used
    // because ASSERT works only in functions returning void, so after a failure the window is
    // still returned and the test goes on.
    TPropertiesForm* Open(qint32 id, int page) {
        TPropertiesForm* window = ForID(id);
        window->ExecuteID(id);
        EXPECT_TRUE(window->isVisible());
        Find<QTabWidget>(window, PropertiesFormNames::PcMain)->setCurrentIndex(page);
        return window;
    }
    static QListWidget* List(TPropertiesForm* window, const QString& name) {
        return Find<QListWidget>(window, name);
    }
    // Returns the texts from top to bottom, so comparing with a list checks the order as well.
    static QStringList Lines(QListWidget* list) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // Makes the selection exactly the given texts by clearing it first. A text that is not in the
    // list is skipped silently, and selecting several lines needs a list that allows more than
    // one.
    static void Select(QListWidget* list, const QStringList& lines) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (lines.contains(list->item(i)->text()))
                list->item(i)->setSelected(true);
    }
    static QString KeyWords(TPropertiesForm* window) {
        return Find<QPlainTextEdit>(window, PropertiesFormNames::KeyWordsMemo)->toPlainText();
    }
    // Reads the stored column and not the window's links, which is how a test tells a saved link
    // from one that is still only edited.
    QString LinksOf(qint32 id) const {
        return ReadValue(FFile, QStringLiteral("SELECT Links FROM ImageTable WHERE ID=%1").arg(id))
            .toString();
    }
    // Calculates the hash from the file itself, for comparison with a link to a file that has no
    // record.
    QString HashOf(const QString& file) {
        TMediaInfo info;
        GetMediaInfoForFile(*FContext, file, true, info);
        EXPECT_FALSE(info.Hash.isEmpty());
        return info.Hash;
    }

    // What the replaced openers were asked for, in the order of the calls.
    QStringList OpenedFiles;
    QStringList OpenedUrls;
    // The openers that were active before the test, put back by TearDown.
    TLinkFileOpener FSavedFiles;
    TLinkUrlOpener FSavedUrls;
};

} // namespace

// A filter without wildcards is lowered and wrapped, so "TRIP" becomes "*trip*" and matches
// "Summer Trip". A filter with a wildcard is only lowered, so "trip*" must match from the start
// and fails for the same group. The text may be found in the name, the comment or the keywords.
TEST(GroupsPageRules, FilterMaskAndQuickList) {
    TGroup group;
    group.GroupName = QStringLiteral("Summer Trip");
    group.GroupComment = QStringLiteral("Greek islands");
    group.GroupKW = QStringLiteral("sea beach");
    TGroup hidden;
    hidden.GroupName = QStringLiteral("Archive");
    // Such a group stays out of the list even with an empty filter, unless all groups are shown.
    // The filter still applies then: "arch" has to match "Archive".
    hidden.IncludeInQuickList = false;
    const struct {
        const char* Name;
        const TGroup* Group;
        QString Filter;
        bool ShowAll;
        bool Matches;
    } cases[] = {
        {"empty filter", &group, QString(), false, true},
        {"in the name, other case", &group, QStringLiteral("TRIP"), false, true},
        {"in the comment", &group, QStringLiteral("greek"), false, true},
        {"in the keywords", &group, QStringLiteral("beach"), false, true},
        {"nowhere", &group, QStringLiteral("winter"), false, false},
        {"a mask is used as it is", &group, QStringLiteral("summer*"), false, true},
        {"a mask anchored at the start", &group, QStringLiteral("trip*"), false, false},
        {"a question mark", &group, QStringLiteral("s?mmer*"), false, true},
        {"outside the quick list", &hidden, QString(), false, false},
        {"outside the quick list, all shown", &hidden, QStringLiteral("arch"), true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupMatchesFilter(*c.Group, GroupFilterMask(c.Filter), c.ShowAll), c.Matches) << c.Name;
    EXPECT_EQ(GroupFilterMask(QStringLiteral("AbC")), QStringLiteral("*abc*"));
    EXPECT_EQ(GroupFilterMask(QStringLiteral("A*")), QStringLiteral("a*"));
}

// Checks how a line is drawn from four lists: the whole collection, the lines listed, the groups
// assigned now and those assigned when the record was loaded. Bold marks a change since the load:
// on the left a group that was removed, on the right one that was added. Dimmed marks a left line
// that is already assigned.
TEST(GroupsPageRules, LineStyles) {
    // Builds separate group objects for every list. The same letter gives the same name and code,
    // so the style functions have to recognise a group by its content and not by its address.
    auto groups = [](std::initializer_list<const char*> names) {
        TGroups list;
        for (const char* name : names) {
            auto group = std::make_unique<TGroup>();
            group->GroupName = QString::fromLatin1(name);
            group->GroupCode = QStringLiteral("code-") + group->GroupName;
            list.Add(std::move(group));
        }
        return list;
    };
    const TGroups all = groups({"A", "B", "C", "D"});
    const TGroups listed = groups({"A", "B", "C", "D"});
    const TGroups loaded = groups({"A", "B"});
    const TGroups current = groups({"A", "C", "X"}); // B removed, C added, X not in the collection
    const struct {
        const char* Name;
        bool Right;
        int Line;
        TGroupLineStyle Style;
    } cases[] = {
        {"left: assigned since the load", false, 0, {1, false, false, true}},
        {"left: removed since the load", false, 1, {2, false, true, false}},
        {"left: added, so assigned", false, 2, {3, false, false, true}},
        {"left: untouched", false, 3, {4, false, false, false}},
        {"right: kept", true, 0, {1, false, false, false}},
        {"right: added", true, 1, {3, false, true, false}},
        {"right: missing in the collection", true, 2, {0, true, true, false}},
    };
    for (const auto& c : cases) {
        const TGroupLineStyle style = c.Right ? CurrentLineStyle(all, current, c.Line, loaded)
                                              : AvailableLineStyle(all, listed, c.Line, current, loaded);
        EXPECT_EQ(style.ImageIndex, c.Style.ImageIndex) << c.Name;
        EXPECT_EQ(style.Missing, c.Style.Missing) << c.Name;
        EXPECT_EQ(style.Bold, c.Style.Bold) << c.Name;
        EXPECT_EQ(style.Dimmed, c.Style.Dimmed) << c.Name;
    }
    // Of the width of 300, the buttons take 40 and the gaps 12, which leaves 248 for the two
    // lists, 124 each. The filter must end at the same right edge as the left list, and the
    // buttons keep a gap of 3 on both sides.
    const TGroupsPageLayout layout = LayoutGroupsPage(300, 40, 19);
    EXPECT_EQ(layout.LeftListWidth, 124);
    EXPECT_EQ(layout.FilterLeft, 22);
    EXPECT_EQ(layout.FilterLeft + layout.FilterWidth, layout.LeftListLeft + layout.LeftListWidth);
    EXPECT_EQ(layout.ButtonsLeft, layout.LeftListLeft + 124 + 3);
    EXPECT_EQ(layout.RightListLeft, layout.ButtonsLeft + 40 + 3);
    EXPECT_EQ(layout.RightListWidth, 248 - 124);
}

// Holiday names Beach and Coast as related, so adding it brings both along. Keywords are appended
// only if they are not there yet: "trip" is in the record already, Holiday adds "sea", Beach adds
// "sand" and Coast adds "rocks", which gives "trip sea sand rocks".
TEST_F(PropertiesPages, AddingAGroupAddsItsRelatedGroupsAndEachKeywordOnce) {
    const QString b = MakeGroup(QStringLiteral("Beach"), QStringLiteral("sand sea"));
    const QString c = MakeGroup(QStringLiteral("Coast"), QStringLiteral("sea rocks"));
    // MakeGroup returns the group's text form, so joining two results gives the list of related
    // groups.
    MakeGroup(QStringLiteral("Holiday"), QStringLiteral("trip sea"), b + c);
    MakeGroup(QStringLiteral("Hidden"), QString(), QString(), false);
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("KeyWords"), QStringLiteral("trip")}});
    TPropertiesForm* window = Open(id, ppGroups);
    QListWidget* left = List(window, GN::LstAvaliableGroups);
    QListWidget* right = List(window, GN::lstCurrentGroups);
    EXPECT_EQ(Lines(left),
              (QStringList{QStringLiteral("Beach"), QStringLiteral("Coast"), QStringLiteral("Holiday")}))
        << "a group outside the quick list needs \"Show all groups\"";
    Select(left, {QStringLiteral("Holiday")});
    Find<QPushButton>(window, GN::BtnAddGroup)->click();
    EXPECT_EQ(Lines(right),
              (QStringList{QStringLiteral("Holiday"), QStringLiteral("Beach"), QStringLiteral("Coast")}));
    EXPECT_EQ(KeyWords(window), QStringLiteral("trip sea sand rocks"));
    // The window's own text of the groups must agree with the list shown, because the page edits
    // one and displays the other.
    EXPECT_EQ(GroupsOfString(window->CurrentGroups()).Count(), 3);
    EXPECT_TRUE(window->Changes().Groups);
    EXPECT_TRUE(Find<QPushButton>(window, PropertiesFormNames::BtSave)->isEnabled());
    // Already assigned: nothing is added twice.
    Select(left, {QStringLiteral("Beach"), QStringLiteral("Holiday")});
    // Adds again while both groups are assigned; neither the groups themselves nor Holiday's
    // related ones may appear twice.
    window->GroupsPage()->BtnAddGroupClick();
    EXPECT_EQ(right->count(), 3);
    EXPECT_EQ(window->GroupsPage()->LineStyle(left, 0).Dimmed, true);
    EXPECT_EQ(window->GroupsPage()->LineStyle(right, 0).Bold, true);

    Find<QCheckBox>(window, GN::CbShowAllGroups)->click();
    EXPECT_EQ(left->count(), 4);
    // The default passed here is the opposite of the expected value, so an entry that was not
    // written makes the check fail. The section and key names must be spelled exactly as the page
    // writes them.
    EXPECT_TRUE(AppSettings().ReadBool(QStringLiteral("Propetry"), QStringLiteral("ShowAllGroups"), false));
    Find<QCheckBox>(window, GN::CbRemoveKeywordsForGroups)->click();
    EXPECT_FALSE(AppSettings().ReadBool(QStringLiteral("Propetry"), QStringLiteral("DeleteKeyWords"), true));
    // Switches back to the quick list, so the screenshot shows the page without the hidden group.
    Find<QCheckBox>(window, GN::CbShowAllGroups)->click();
    window->resize(420, 560);
    Flush();
    SaveScreenshot(*window, QStringLiteral("properties-groups"));
}

// Removing a group takes along only keywords that no other assigned group has. From "own sand sea
// rocks", removing Beach drops "sand" but keeps "sea", which Coast has too, and "own", which
// belongs to no group.
TEST_F(PropertiesPages, RemovingKeepsKeywordsAnotherAssignedGroupHas) {
    const QString beach = MakeGroup(QStringLiteral("Beach"), QStringLiteral("sand sea"));
    const QString coast = MakeGroup(QStringLiteral("Coast"), QStringLiteral("sea rocks"));
    // Entry gives the text of a group that was not created in the collection, so "Gone" is
    // assigned but unknown there.
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("KeyWords"), QStringLiteral("own sand sea rocks")},
                                  {QStringLiteral("Groups"), beach + coast + Entry(QStringLiteral("Gone"))}});
    TPropertiesForm* window = Open(id, ppGroups);
    QListWidget* right = List(window, GN::lstCurrentGroups);
    ASSERT_EQ(Lines(right),
              (QStringList{QStringLiteral("Beach"), QStringLiteral("Coast"), QStringLiteral("Gone")}));
    EXPECT_TRUE(window->GroupsPage()->LineStyle(right, 2).Missing);
    // The keyword option must be on for this part; the test switches it off further down.
    ASSERT_TRUE(window->RemoveKeywordsForGroups());
    Select(right, {QStringLiteral("Beach")});
    Find<QPushButton>(window, GN::BtnRemoveGroup)->click();
    EXPECT_EQ(KeyWords(window), QStringLiteral("own sea rocks")) << "sea stays: Coast has it";
    EXPECT_EQ(Lines(right), (QStringList{QStringLiteral("Coast"), QStringLiteral("Gone")}));
    // The removed group shows bold on the left.
    QListWidget* left = List(window, GN::LstAvaliableGroups);
    EXPECT_TRUE(window->GroupsPage()->LineStyle(left, 0).Bold);
    // A group the collection lacks takes no keywords along.
    Select(right, {QStringLiteral("Gone")});
    window->GroupsPage()->BtnRemoveGroupClick();
    EXPECT_EQ(KeyWords(window), QStringLiteral("own sea rocks"));
    // With the option off, removing the last group leaves even "rocks", although no assigned group
    // has it any more.
    Find<QCheckBox>(window, GN::CbRemoveKeywordsForGroups)->setChecked(false);
    Select(right, {QStringLiteral("Coast")});
    window->GroupsPage()->BtnRemoveGroupClick();
    EXPECT_EQ(KeyWords(window), QStringLiteral("own sea rocks"));
    EXPECT_EQ(right->count(), 0);
}

// Typing does not filter at once but starts a timer of 200 milliseconds. "ROCK" matches the
// keyword "rocks" of Mountains, not its name, and in the other case.
TEST_F(PropertiesPages, TypingFiltersAfterTheTimer) {
    MakeGroup(QStringLiteral("Beach"), QStringLiteral("sand"));
    MakeGroup(QStringLiteral("Mountains"), QStringLiteral("rocks"));
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    TPropertiesForm* window = Open(id, ppGroups);
    auto* timer = window->findChild<QTimer*>(GN::TmrFilter);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 200);
    Find<QLineEdit>(window, GN::WedGroupsFilter)->setText(QStringLiteral("ROCK"));
    EXPECT_TRUE(timer->isActive());
    // No events run between setting the text and this line, so the timer cannot have fired and
    // both groups are still listed.
    EXPECT_EQ(List(window, GN::LstAvaliableGroups)->count(), 2) << "not before the timer fires";
    // Runs the event loop until the filtered list appears, so the test does not depend on an exact
    // delay.
    EXPECT_TRUE(ProcessEventsUntil([&] { return List(window, GN::LstAvaliableGroups)->count() == 1; }));
    EXPECT_EQ(Lines(List(window, GN::LstAvaliableGroups)), QStringList{QStringLiteral("Mountains")});
    // The page's own list of groups must shrink together with the widget, since a line number is
    // used to look up the group.
    EXPECT_EQ(window->GroupsPage()->ListedGroups().Items(0).GroupName, QStringLiteral("Mountains"));
}

// Clearing goes through the window's state first and reaches the record with Save. An empty group
// text has to count as a change and be written, or the old groups would stay in the database.
TEST_F(PropertiesPages, ClearThenSaveRemovesEveryGroup) {
    const QString groups =
        MakeGroup(QStringLiteral("Beach"), QString()) + MakeGroup(QStringLiteral("Coast"), QString());
    const qint32 id =
        AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{QStringLiteral("Groups"), groups}});
    TPropertiesForm* window = Open(id, ppGroups);
    QListWidget* right = List(window, GN::lstCurrentGroups);
    // A right click on empty space offers "Clear"; on a line the group menu.
    QMenu* menu = window->GroupsPage()->lstCurrentGroupsContextPopup(QPoint(5, 400));
    ASSERT_EQ(menu, window->GroupsPage()->ClearMenu());
    window->GroupsPage()->PmClearPopup();
    EXPECT_TRUE(menu->actions().first()->isVisible());
    // Aims at the middle of the second line. The page remembers that line, and the menu handlers
    // work on it, so the popup has to come before the click handler.
    menu = window->GroupsPage()->lstCurrentGroupsContextPopup(right->visualItemRect(right->item(1)).center());
    ASSERT_EQ(menu, window->GroupsPage()->GroupsMenu());
    EXPECT_EQ(window->GroupsPage()->MenuLine(), 1);
    // Searching for a group opens a new explorer on the path of the remembered line, here Coast.
    window->GroupsPage()->SearchForGroup1Click();
    EXPECT_EQ(FExplorers->Calls,
              (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("SetPath Groups\\Coast"),
                           QStringLiteral("Show")}));
    window->GroupsPage()->Clear1Click();
    EXPECT_EQ(right->count(), 0);
    EXPECT_TRUE(window->CurrentGroups().isEmpty());
    window->BtSaveClick();
    // Lets the save finish its pending work before the stored groups are read.
    Flush();
    EXPECT_TRUE(GroupsOf(id).isEmpty());
}

// "Old" is assigned to two records but does not exist in the collection, so the menu offers to
// create it or to move its pictures to another group. Moving has to reach the second record as
// well, although only the first is open.
TEST_F(PropertiesPages, AGroupTheCollectionLacksOffersMoveToGroup) {
    RegisterPropertiesFormInterfaces();
    MakeGroup(QStringLiteral("Target"), QString());
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("Groups"), Entry(QStringLiteral("Old"))}});
    const qint32 other = AddRecord(Entry(QStringLiteral("Old")));
    TPropertiesForm* window = Open(id, ppGroups);
    QListWidget* right = List(window, GN::lstCurrentGroups);
    // Sets the line the menu is for; PopupMenuGroupsPopup then decides which actions fit that
    // group.
    window->GroupsPage()->lstCurrentGroupsContextPopup(right->visualItemRect(right->item(0)).center());
    window->GroupsPage()->PopupMenuGroupsPopup();
    QStringList visible;
    for (QAction* action : window->GroupsPage()->GroupsMenu()->actions())
        if (action->isVisible())
            visible << action->text();
    EXPECT_EQ(visible, (QStringList{QStringLiteral("Delete"), QStringLiteral("Create group"),
                                    QStringLiteral("Move to group"), QStringLiteral("Search group photos"),
                                    QStringLiteral("Info")}));
    // Has to be arranged before the click, because it accepts the picker that MoveToGroup1Click
    // opens. Target is the only group created here, so the picker is accepted as it stands.
    Inside([] {
        TFormSelectGroup* picker = ShownWindow<TFormSelectGroup>();
        ASSERT_NE(picker, nullptr);
        picker->BtOkClick();
    });
    window->GroupsPage()->MoveToGroup1Click();
    Flush();
    // The other record must have the new group and no longer the old one; checking just one of the
    // two would miss a copy instead of a move.
    EXPECT_TRUE(GroupsOf(other).contains(QStringLiteral("code-Target")));
    EXPECT_FALSE(GroupsOf(other).contains(QStringLiteral("code-Old")));
    EXPECT_TRUE(FBoxes->Texts().contains(QStringLiteral("Reload info")));
}

TEST(LinksPageRules, MenuVisibility) {
    const struct {
        const char* Name;
        TLinkMenuFacts Facts;
        TLinkMenuVisibility Shown;
    } cases[] = {
        {"first of three", {3, 1, 0, 3, false, false, true}, {true, true, false, false, true, true, true}},
        {"last of three", {3, 1, 2, 3, false, false, true}, {true, true, false, true, false, true, true}},
        {"editor open", {3, 1, 1, 3, true, false, true}, {true, true, false, true, true, false, false}},
        {"busy", {3, 1, 1, 3, false, true, true}, {true, true, false, false, false, false, false}},
        {"differing values",
         {0, 4, 1, 3, false, false, true},
         {false, false, false, false, false, true, true}},
        {"an ID link", {0, 1, 0, 1, false, false, true}, {true, true, true, false, false, true, true}},
        {"an ID link without a viewer",
         {1, 1, 0, 1, false, false, false},
         {false, true, true, false, false, true, true}},
        {"a folder", {4, 1, 0, 1, false, false, true}, {false, true, false, false, false, true, true}},
        {"a text", {5, 1, 0, 1, false, false, true}, {true, false, false, false, false, true, true}},
        {"a web link", {6, 1, 0, 1, false, false, true}, {true, false, false, false, false, true, true}},
    };
    // Compares field by field, so a failure names the action as well as the row.
    for (const auto& c : cases) {
        const TLinkMenuVisibility v = LinkMenuVisibility(c.Facts);
        EXPECT_EQ(v.Open, c.Shown.Open) << c.Name;
        EXPECT_EQ(v.OpenFolder, c.Shown.OpenFolder) << c.Name;
        EXPECT_EQ(v.IDMenu, c.Shown.IDMenu) << c.Name;
        EXPECT_EQ(v.Up, c.Shown.Up) << c.Name;
        EXPECT_EQ(v.Down, c.Shown.Down) << c.Name;
        EXPECT_EQ(v.Change, c.Shown.Change) << c.Name;
        EXPECT_EQ(v.Delete, c.Shown.Delete) << c.Name;
    }
    const struct {
        const char* Value;
        bool Allowed;
    } addresses[] = {{"https://example.com/a", true},
                     {"http://example.com", true},
                     {"mailto:a@b.c", true},
                     {"www.example.com", true},
                     {"file:///bin/sh", false},
                     {"javascript:x", false},
                     {"/bin/sh", false},
                     {"ftp://example.com", false}};
    for (const auto& a : addresses) {
        QUrl url;
        EXPECT_EQ(AllowedWebLink(QString::fromLatin1(a.Value), url), a.Allowed) << a.Value;
    }
    // A drop takes exactly one file and needs a record to hold the link, so it works for one item
    // or several but not for a file outside the collection.
    EXPECT_TRUE(AcceptsLinkDrop(TPropertyMode::Item, {QStringLiteral("/a")}));
    EXPECT_TRUE(AcceptsLinkDrop(TPropertyMode::Several, {QStringLiteral("/a")}));
    EXPECT_FALSE(AcceptsLinkDrop(TPropertyMode::File, {QStringLiteral("/a")}));
    EXPECT_FALSE(AcceptsLinkDrop(TPropertyMode::Item, {QStringLiteral("/a"), QStringLiteral("/b")}));
}

// Clicks one link of each kind and checks what was started. The numbers passed to LinkClick are
// positions in the list below, so a new link belongs at its end. Type 4 is a folder, 6 a web
// address, 3 a file and 2 a picture.
TEST_F(PropertiesPages, OpeningLinks) {
    QDir().mkpath(Path(QStringLiteral("folder")));
    // The link keeps the trailing slash, but the explorer gets the path without it, hence
    // chopped(1) below. The message for the missing folder leaves it out as well.
    const QString folder = Path(QStringLiteral("folder")) + u'/';
    const QString missing = Path(QStringLiteral("nowhere"));
    const QString file = WritePicture(QStringLiteral("doc.jpg"), 20, 20);
    const TLinksInfo links{MakeLink(4, QStringLiteral("Folder"), folder),
                           MakeLink(4, QStringLiteral("Missing"), missing + u'/'),
                           MakeLink(4, QStringLiteral("Empty"), QString()),
                           MakeLink(6, QStringLiteral("Shell"), QStringLiteral("file:///bin/sh")),
                           MakeLink(6, QStringLiteral("Script"), QStringLiteral("javascript:x")),
                           MakeLink(6, QStringLiteral("Site"), QStringLiteral("https://example.com/")),
                           MakeLink(3, QStringLiteral("File"), file),
                           MakeLink(3, QStringLiteral("Gone"), missing + QStringLiteral(".txt")),
                           MakeLink(2, QStringLiteral("Gone picture"), missing + QStringLiteral(".jpg"))};
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("Links"), LinksText(links)}});
    TPropertiesForm* window = Open(id, ppAdditional);
    TPropertiesLinksPage* page = window->LinksPage();
    ASSERT_EQ(page->LinkControls().size(), 9);
    EXPECT_EQ(page->LinkControls()[1]->geometry().top(), 34);
    page->LinkClick(0);
    EXPECT_EQ(FExplorers->Calls,
              (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("SetPath ") + folder.chopped(1),
                           QStringLiteral("Show")}));
    // Cleared so that the next check can prove that a missing folder opens no explorer at all.
    FExplorers->Calls.clear();
    page->LinkClick(1);
    EXPECT_TRUE(FExplorers->Calls.isEmpty());
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Directory \"%1\" not found!").arg(missing)});
    page->LinkClick(2);
    EXPECT_EQ(FExplorers->Calls, (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("Show")}))
        << "an empty folder opens an explorer without a path";
    // Clicks three web links, and only the https one may reach the opener.
    page->LinkClick(3);
    page->LinkClick(4);
    page->LinkClick(5);
    EXPECT_EQ(OpenedUrls, QStringList{QStringLiteral("https://example.com/")});
    page->LinkClick(6);
    EXPECT_EQ(OpenedFiles, QStringList{file});
    // A missing file or picture is named; neither the opener nor the viewer is asked.
    FBoxes->Requests.clear();
    page->LinkClick(7);
    page->LinkClick(8);
    EXPECT_EQ(OpenedFiles, QStringList{file});
    EXPECT_EQ(FBoxes->Texts(), (QStringList{QStringLiteral("File \"%1.txt\" not found!").arg(missing),
                                            QStringLiteral("File \"%1.jpg\" not found!").arg(missing)}));
    FExplorers->Calls.clear();
    // Opens the folder that contains the file. The file to select is given before the path, so
    // that it is already known when the folder is loaded.
    page->OpenFolderClick(6);
    EXPECT_EQ(
        FExplorers->Calls,
        (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("SetFileToSelect ") + file,
                     QStringLiteral("SetPath ") + QFileInfo(file).absolutePath(), QStringLiteral("Show")}));
    window->resize(420, 560);
    Flush();
    SaveScreenshot(*window, QStringLiteral("properties-additional"));
}

// Follows the link menu and the editor through one session: move a link, rename it, then close the
// window with a new link still open in the editor.
TEST_F(PropertiesPages, TheLinkMenuAndTheEditor) {
    const TLinksInfo links{MakeLink(5, QStringLiteral("A"), QStringLiteral("1")),
                           MakeLink(5, QStringLiteral("B"), QStringLiteral("2")),
                           MakeLink(5, QStringLiteral("C"), QStringLiteral("3"))};
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("Links"), LinksText(links)}});
    TPropertiesForm* window = Open(id, ppAdditional);
    TPropertiesLinksPage* page = window->LinksPage();
    auto visible = [page](int index) {
        QStringList shown;
        for (QAction* action : page->PmLinksPopup(index)->actions())
            if (action->isVisible() && !action->isSeparator())
                shown << action->text();
        return shown;
    };
    // The first line cannot move up and the last cannot move down. A text link has no folder, so
    // no action for one appears.
    EXPECT_EQ(visible(0), (QStringList{QStringLiteral("Open"), QStringLiteral("Move down"),
                                       QStringLiteral("Change"), QStringLiteral("Delete")}));
    EXPECT_EQ(visible(2), (QStringList{QStringLiteral("Open"), QStringLiteral("Move up"),
                                       QStringLiteral("Change"), QStringLiteral("Delete")}));
    // The order changes from A, B, C to B, A, C, in the controls and in the window's links alike.
    // From here on, index 1 means A.
    page->DownClick(0);
    EXPECT_EQ(page->LinkControls()[0]->Text(), QStringLiteral("B"));
    EXPECT_EQ(window->Links()[1].LinkName, QStringLiteral("A"));

    page->ChangeClick(1);
    ASSERT_NE(page->Editor(), nullptr);
    EXPECT_EQ(page->Editor()->EditIndex(), 1);
    // While the editor is open, the links can still be moved, but they cannot be changed or
    // deleted from the menu.
    EXPECT_EQ(visible(1),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Move up"), QStringLiteral("Move down")}));
    page->PmAddLinkPopup();
    // The action for adding a link is hidden for the same time, which keeps the page to one
    // editor.
    EXPECT_FALSE(page->AddLinkMenu()->actions().first()->isVisible());
    TFormEditLink* editor = page->Editor();
    editor->findChild<QLineEdit*>(EditLinkFormNames::EdName)->setText(QStringLiteral("Renamed"));
    editor->BtnOkClick();
    // The editor goes away through the event loop, so the page reports none only after this call.
    // The local pointer must not be used any more.
    Flush();
    EXPECT_EQ(page->Editor(), nullptr);
    EXPECT_EQ(window->Links()[1].LinkName, QStringLiteral("Renamed"));
    EXPECT_EQ(window->Links()[1].Tag, 0);
    page->PmAddLinkPopup();
    EXPECT_TRUE(page->AddLinkMenu()->actions().first()->isVisible());

    page->AddNewLinkClick();
    ASSERT_NE(page->Editor(), nullptr);
    EXPECT_TRUE(page->Editor()->IsNew());
    // A guarded pointer turns null when the editor is destroyed, so it can be checked after the
    // window is closed.
    QPointer<TFormEditLink> open = page->Editor();
    FBoxes->Requests.clear();
    // The answer has to be ready before the close, which asks at once because the new order and
    // the new name are not saved.
    FBoxes->Answers = {ID_NO};
    window->close(); // the window's close closes its editor, once the edits not saved are discarded
    Flush();
    EXPECT_EQ(FBoxes->Texts(),
              QStringList{QStringLiteral(
                  "The information of \"a.jpg\" was changed. Do you want to save the changes?")});
    EXPECT_TRUE(open.isNull());
}

// Links to pictures store a hash. For a file outside the collection it is calculated from the
// file, and for one with a record it comes from that record. The made-up hashes "ownhash" and
// "orighash" therefore show which source was used.
TEST_F(PropertiesPages, DroppingAProcessedFileConnectsItOnceAndWritesTheBackLink) {
    const QString own = WritePicture(QStringLiteral("own.jpg"), 40, 30, {}, 3);
    const qint32 id = AddPicture(own, {{QStringLiteral("StrTh"), QStringLiteral("ownhash")}});
    const QString processed = WritePicture(QStringLiteral("processed.jpg"), 40, 30, {}, 4);
    const QString original = WritePicture(QStringLiteral("original.jpg"), 40, 30, {}, 5);
    const qint32 originalID = AddPicture(
        original,
        {{QStringLiteral("StrTh"), QStringLiteral("orighash")},
         {QStringLiteral("Links"), LinksText({MakeLink(5, QStringLiteral("Note"), QStringLiteral("x"))})}});
    TPropertiesForm* window = Open(id, ppAdditional);
    TPropertiesLinksPage* page = window->LinksPage();
    // Two files at once are refused, even with a single item open.
    EXPECT_FALSE(page->DropFiles({processed, original}, QPoint()));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(page->DropFiles({processed}, QPoint()));
        // The drop remembers the file and shows a menu; the test closes that and calls the action
        // itself.
        page->ImageConnectMenu()->close();
        page->AddImThLink1Click();
    }
    ASSERT_EQ(window->Links().size(), 1) << "the same file dropped twice adds one link";
    EXPECT_EQ(window->Links()[0].LinkName, QStringLiteral("Processing"));
    EXPECT_EQ(window->Links()[0].LinkType, 1);
    QString hash;
    // The stored value is an encoded form, so it must be decoded before it can be compared with a
    // hash.
    DeCodeExtID(window->Links()[0].LinkValue, hash);
    EXPECT_EQ(hash, HashOf(processed)) << "a file outside the collection: its hash from the file";

    // Created only now, so it records no events from the earlier drops.
    TEventRecorder events;
    ASSERT_TRUE(page->DropFiles({original}, QPoint()));
    page->PmImageConnectPopup();
    QStringList shown;
    for (QAction* action : page->ImageConnectMenu()->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    // Two more than with several items open, where the actions for the back link are missing.
    EXPECT_EQ(shown.size(), 5) << "mode item offers the back links";
    page->ImageConnectMenu()->close();
    // Does two things: it adds "Original" to the open window's links, and it writes "Processing"
    // into the record of the original at once.
    page->AddOriginalImThAndAddProcessngToOriginalImTh1Click();
    ASSERT_EQ(window->Links().size(), 2);
    EXPECT_EQ(window->Links()[1].LinkName, QStringLiteral("Original"));
    DeCodeExtID(window->Links()[1].LinkValue, hash);
    EXPECT_EQ(hash, QStringLiteral("orighash"));
    TLinksInfo back;
    ParseLinksInfo(LinksOf(originalID), back);
    // The back link is appended, so the note that was there before must survive as the first
    // entry.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].LinkName, QStringLiteral("Note"));
    EXPECT_EQ(back[1].LinkName, QStringLiteral("Processing"));
    DeCodeExtID(back[1].LinkValue, hash);
    EXPECT_EQ(hash, QStringLiteral("ownhash"));
    bool linksEvent = false;
    // The other record was changed outside its own window, so an event with its ID and the links
    // field has to announce it.
    for (const auto& event : events.Events)
        linksEvent = linksEvent || (event.ID == originalID && event.Fields.Contains(cfLinks));
    EXPECT_TRUE(linksEvent);
    EXPECT_TRUE(LinksOf(id).trimmed().isEmpty()) << "the item's own links wait for Save";
}

// Two records have a link with the same name but different addresses. The page merges them into
// one line, drawn in a mix of the text and background colours, and the menu offers only Change and
// Delete because there is no single address to open.
TEST_F(PropertiesPages, SeveralItemsDimADifferingLinkAndOfferNoBackLinks) {
    const qint32 a =
        AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                   {{QStringLiteral("Links"),
                     LinksText({MakeLink(6, QStringLiteral("Site"), QStringLiteral("https://a"))})}});
    const qint32 b =
        AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30, {}, 2),
                   {{QStringLiteral("Links"),
                     LinksText({MakeLink(6, QStringLiteral("Site"), QStringLiteral("https://b"))})}});
    // This window is not created through ForID, so it is handed to Track to be followed like the
    // others.
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    ASSERT_EQ(window->Mode(), TPropertyMode::Several);
    Find<QTabWidget>(window, PropertiesFormNames::PcMain)->setCurrentIndex(ppAdditional);
    TPropertiesLinksPage* page = window->LinksPage();
    ASSERT_EQ(page->LinkControls().size(), 1);
    EXPECT_EQ(page->LinkControls()[0]->FontColor(),
              MixColors(Theme().GetPanelFontColor(), Theme().GetPanelColor()));
    QStringList shown;
    for (QAction* action : page->PmLinksPopup(0)->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Change"), QStringLiteral("Delete")}));
    // One file may be dropped with several items open, but only the three plain actions are
    // offered, as there is no single item a back link could point to.
    ASSERT_TRUE(page->DropFiles({Path(QStringLiteral("a.jpg"))}, QPoint()));
    page->PmImageConnectPopup();
    int visible = 0;
    for (QAction* action : page->ImageConnectMenu()->actions())
        visible += action->isVisible() && !action->isSeparator();
    EXPECT_EQ(visible, 3);
    page->ImageConnectMenu()->close();
}
