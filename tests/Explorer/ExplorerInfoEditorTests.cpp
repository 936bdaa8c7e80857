/*
 * Tests the explorer's Info tab, from the rules that decide what counts as a change to the rows a
 * save leaves in the database. The rule tests compare three things: the editors as filled, the
 * editors now and the items as stored now. The window tests add items to a list, select them, run
 * the selection summary that fills the editors, and then edit or click as a user would. The save
 * tests add database records behind the items and read them back. A fill reaches the editors only
 * while the Info tab is the current one, so the fixture chooses it before opening the window.
 */
#include "CmpUnit.h"
#include "ExplorerReactionsSupport.h"
#include "ScreenshotSupport.h"
#include "UnitLinksSupport.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uCollectionEvents.h"
#include "uDBFiles.h"
#include "uDBForm.h"
#include "uExplorerInfoEditor.h"
#include "uExplorerInfoTabs.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uFormInterfaces.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uSettings.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(InfoChangeRules, DateAndTimeChangeTests) {
    const TDateTime day = 45000;
    const TDateTime noon = 0.5;
    // Checked and CheckedAtFill are the box now and when the editors were filled, Shown and
    // MostFrequent the value in the editor and the one it was filled from. Differ says that the
    // selected items do not agree. Date and Time are the answers expected.
    struct TCase {
        const char* Name;
        bool Checked;
        bool CheckedAtFill;
        TDateTime Shown;
        TDateTime MostFrequent;
        bool Differ;
        bool Date;
        bool Time;
    } cases[] = {
        {"untouched", true, true, day + noon, day + noon, false, false, false},
        {"ticked over differing values", true, false, day + noon, day + noon, true, true, true},
        {"another value", true, true, day + 1 + noon + 0.1, day + noon, false, true, true},
        {"a fifth of a second off", true, true, day + noon + 0.2 / 86400, day + noon, false, false, false},
        {"half a second off", true, true, day + noon + 0.5 / 86400, day + noon, false, false, true},
        {"unticked, as filled", false, false, day, day + noon, true, false, false},
        {"unticked after being ticked", false, true, day, day, false, true, true},
    };
    // A box whose state has changed counts for both rules, even over equal values. An unticked box
    // that was unticked at fill counts for neither, whatever the values.
    for (const TCase& c : cases) {
        // The date rule gets whole days, so an edit to the time alone cannot pass as a change of
        // date: half a second off changes only the time.
        EXPECT_EQ(InfoDateChanged(c.Checked, c.CheckedAtFill, std::floor(c.Shown), std::floor(c.MostFrequent),
                                  c.Differ),
                  c.Date)
            << c.Name;
        // Values are in days, so 0.2 / 86400 is a fifth of a second. That much is taken as equal,
        // half a second is not.
        EXPECT_EQ(InfoTimeChanged(c.Checked, c.CheckedAtFill, c.Shown, c.MostFrequent, c.Differ), c.Time)
            << c.Name;
    }
}

TEST(InfoChangeRules, TheInputMapsTheEditorsAndTheItems) {
    TExplorerFileInfos items;
    for (const int rating : {3, 3}) {
        TExplorerFileInfoFields fields;
        fields.FileType = EXPLORER_ITEM_IMAGE;
        fields.Rating = rating;
        fields.Include = true;
        fields.Date = 45000;
        fields.IsDate = true;
        NewExplorerFileInfo(items, fields);
    }
    // Both items carry the same links, so the links are shared and unedited, and the input must
    // report no change for them.
    items.Items(0).Links = QStringLiteral("[1]{a}http://a;");
    items.Items(1).Links = QStringLiteral("[1]{a}http://a;");
    TInfoEditorValues values;
    values.KeyWords = QStringLiteral("sky sea");
    values.Groups = QStringLiteral("${c}[#g#]");
    values.Comment = QStringLiteral("note");
    values.RatingLayered = true;
    values.Rating = 4;
    values.DateChecked = true;
    values.Date = 45000;
    values.TimeChecked = false;
    values.Time = 45000.25;
    TInfoEditorValues filled = values;
    // Only the words, groups and comment differ between the two sets; rating, date and time are
    // the same in both.
    filled.KeyWords = QStringLiteral("sky");
    filled.Groups.clear();
    filled.Comment.clear();
    const TUserDBInfoInput input = MakeUserDBInfoInput(filled, values, items);
    EXPECT_EQ(input.KeyWords, values.KeyWords);
    EXPECT_EQ(input.Groups, values.Groups);
    EXPECT_TRUE(input.CommentChanged);
    EXPECT_EQ(input.Comment, QStringLiteral("note"));
    EXPECT_FALSE(input.LinksChanged);
    // The input carries links in their coded text form, so the expected text is built by coding
    // the items' shared links.
    QString links;
    CodeLinksInfo(items.SharedLinks(), links);
    EXPECT_EQ(input.Links, links);
    EXPECT_FALSE(input.IncludeChanged);
    EXPECT_TRUE(input.Include);
    // While the rating is layered it is no change, although the number 4 differs from the items' 3
    // and is still handed on.
    EXPECT_FALSE(input.RatingChanged);
    EXPECT_EQ(input.Rating, 4);
    EXPECT_FALSE(input.DateChanged); // the shown day is the one filled
    EXPECT_TRUE(input.IsDate);
    EXPECT_EQ(input.Date, 45000);
    EXPECT_FALSE(input.TimeChanged);
    EXPECT_FALSE(input.IsTime);
    // The editor's value holds a day as well; only the fraction goes on, 0.25 out of 45000.25.
    EXPECT_DOUBLE_EQ(input.Time, 0.25);

    // The number stays 4, but filled is still layered, so ending the layered look is itself the
    // change.
    values.RatingLayered = false;
    // A read-only comment is never a change, even though its text still differs from the filled
    // one.
    values.CommentReadOnly = true;
    values.Date = 45001.6;
    const TUserDBInfoInput other = MakeUserDBInfoInput(filled, values, items);
    EXPECT_TRUE(other.RatingChanged);
    EXPECT_FALSE(other.CommentChanged);
    EXPECT_TRUE(other.DateChanged);
    // The day is cut down, not rounded: 45001.6 gives 45001.
    EXPECT_EQ(other.Date, 45001);
}

// The items were changed elsewhere after the editors were filled: what the user did not edit is
// given as stored now, and edited words move the stored ones.
TEST(InfoChangeRules, WhatWasNotEditedIsGivenAsStoredNow) {
    TExplorerFileInfos items;
    TExplorerFileInfoFields fields;
    fields.FileType = EXPLORER_ITEM_IMAGE;
    fields.Rating = 2;
    fields.Date = 45100;
    fields.IsDate = true;
    NewExplorerFileInfo(items, fields);
    TMediaItem& stored = items.Items(0);
    stored.KeyWords = QStringLiteral("harbour boats");
    stored.Comment = QStringLiteral("at dawn");
    stored.Groups = QStringLiteral("${f}[#Family#]");
    TInfoEditorValues filled; // as the editors showed the item before
    // The editors show day 45000 while the item now holds 45100. That gap came from elsewhere, so
    // it must not count as the user's edit.
    filled.Date = 45000;
    filled.DateChecked = true;
    TInfoEditorValues values = filled;
    values.Rating = 4;
    TUserDBInfoInput input = MakeUserDBInfoInput(filled, values, items);
    EXPECT_TRUE(input.RatingChanged);
    EXPECT_EQ(input.Rating, 4);
    EXPECT_FALSE(input.DateChanged);
    EXPECT_FALSE(input.TimeChanged);
    EXPECT_FALSE(input.CommentChanged);
    EXPECT_EQ(input.Comment, stored.Comment);
    // Words and groups are compared by meaning rather than as text, since the input need not spell
    // them the way the item does.
    EXPECT_FALSE(WordsDiffer(input.KeyWords, stored.KeyWords)) << input.KeyWords.toStdString();
    EXPECT_TRUE(TGroups::SameGroupStrings(input.Groups, stored.Groups)) << input.Groups.toStdString();

    // A word typed in: added to the stored ones; the rating as filled is no change.
    values = filled;
    // The filled words were empty, so "sea" is the whole edit, and it is applied to the stored
    // "harbour boats" instead of replacing them.
    values.KeyWords = QStringLiteral("sea");
    input = MakeUserDBInfoInput(filled, values, items);
    EXPECT_FALSE(input.RatingChanged);
    EXPECT_FALSE(WordsDiffer(input.KeyWords, QStringLiteral("harbour boats sea"))) << input.KeyWords.toStdString();
    // A box ticked over no date is a change, at the day shown.
    filled.DateChecked = false;
    values = filled;
    values.DateChecked = true;
    input = MakeUserDBInfoInput(filled, values, items);
    EXPECT_TRUE(input.DateChanged);
    // The day shown, 45000, wins over the stored 45100, because ticking the box makes it the
    // user's choice.
    EXPECT_EQ(input.Date, 45000);
}

// The groups dialog: hands back what it was given, as a cancelled dialog does.
class TCancelledGroupsDialog : public TDBForm, public IGroupsSelectForm {
public:
    QString GetFormID() const override { return QStringLiteral("EditGroups"); }
    void InterfaceDestroyed() override { deleteLater(); }
    // Leaves both references untouched, which is what the caller sees after a cancel, and notes
    // what it was given.
    void Execute(QString& groups, QString& keyWords, bool canNew) override {
        ++Runs;
        CanNew = canNew;
        Given = groups + u'|' + keyWords;
    }
    // Static because the dialog is created through the form registry and the test never holds the
    // instance. Nothing resets these between tests.
    static inline int Runs = 0;
    static inline bool CanNew = false;
    static inline QString Given;
};

// Opens the explorer with the Info tab as the remembered one and offers helpers to add, select and
// read. Items must be given their fields before SelectAndSummarise, which copies them into the
// editors.
class ExplorerInfoEditor : public TExplorerReactionsTest {
protected:
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // The Info tab is the one the user chose last.
        AppSettings().WriteInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelTabIndex"), 1);
        Open();
        // Notes the menu's name instead of opening it, so a test can call the menu's handlers
        // directly.
        Editor().PopupMenu = [this](QMenu* menu, const QPoint&) { FMenus << menu->objectName(); };
    }
    TExplorerInfoEditor& Editor() { return FExplorer->InfoEditor(); }
    // Makes the picture on disk and its list item, and returns the item so the test can set its
    // fields. An id of 0 is a picture without a record.
    TExplorerFileInfo& AddImage(const QString& name, qint32 id = 0) {
        MakeImage(name);
        return AddListItem(Path(name), EXPLORER_ITEM_IMAGE, id);
    }
    // Selects the rows and runs the summary at once, so a test need not wait for the timer.
    void SelectAndSummarise(const QList<int>& rows) {
        Select(rows);
        FExplorer->SelectionInfo().DoSelectItem();
        // The selection's own delayed summary would fill the tab again later, over a test's edits.
        if (auto* timer = FExplorer->SelectionInfo().findChild<QTimer*>(QStringLiteral("SelectTimer")))
            timer->stop();
        // Lets the work the summary has posted run before the test looks at the editors.
        QApplication::processEvents();
    }
    // The texts of the group list from first to last, both links and plain labels; other widgets
    // are passed over.
    QStringList GroupTexts() {
        QStringList texts;
        for (QWidget* element : Editor().WllGroups()->Elements()) {
            if (auto* link = qobject_cast<Zarvik::TWebLink*>(element))
                texts << link->Text();
            else if (auto* label = qobject_cast<QLabel*>(element))
                texts << label->text();
        }
        return texts;
    }
    // Gives nullptr when no link has that text. The tests use the result unchecked, so the name
    // must be in the list.
    Zarvik::TWebLink* GroupLink(const QString& name) {
        for (QWidget* element : Editor().WllGroups()->Elements())
            if (auto* link = qobject_cast<Zarvik::TWebLink*>(element); link && link->Text() == name)
                return link;
        return nullptr;
    }
    QString AddGroupWithWords(const QString& name, const QString& words) {
        TGroup group;
        group.GroupName = name;
        group.GroupCode = QStringLiteral("code-") + name;
        group.GroupKW = words;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return one.
        EXPECT_TRUE(FContext->GroupsRepository()->Add(group));
        return group.ToString();
    }

    // Names of the menus asked for, oldest first.
    QStringList FMenus;
};

TEST_F(ExplorerInfoEditor, OneImageWithADateAndNoTimeTicksOnlyTheDate) {
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"));
    info.Date = 45000;
    info.IsDate = true;
    info.IsTime = false;
    info.Rating = 4;
    info.KeyWords = QStringLiteral("sky");
    info.Comment = QStringLiteral("note");
    info.Groups = AddGroupWithWords(QStringLiteral("Trips"), QString()) +
                  AddGroupWithWords(QStringLiteral("Sea"), QString());
    SelectAndSummarise({0});
    // Without the tab in front the editors would not have been filled and the checks below would
    // say nothing.
    ASSERT_EQ(FExplorer->Frame().PcTasks->currentIndex(), 1);
    EXPECT_TRUE(Editor().DteDateCheck()->isChecked());
    EXPECT_FALSE(Editor().DteTimeCheck()->isChecked());
    // Day 0 is 30 December 1899, so 45000 is 15 March 2023.
    EXPECT_EQ(Editor().DteDate()->date(), QDate(1899, 12, 30).addDays(45000));
    EXPECT_EQ(Editor().ReRating()->Rating(), 4);
    EXPECT_FALSE(Editor().ReRating()->Islayered());
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("sky"));
    EXPECT_EQ(Editor().MemComments()->toPlainText(), QStringLiteral("note"));
    // Filling the editors sets their texts too, but that must not pass as an edit; only the change
    // below enables Save.
    EXPECT_FALSE(Editor().BtnSaveInfo()->isEnabled());
    EXPECT_TRUE(SaveScreenshot(*FExplorer, QStringLiteral("explorer-info-editor")));
    Editor().MemComments()->setPlainText(QStringLiteral("changed"));
    EXPECT_TRUE(Editor().BtnSaveInfo()->isEnabled());
}

TEST_F(ExplorerInfoEditor, TwoDifferingDatesLeaveTheDateUnticked) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        TExplorerFileInfo& info = AddImage(QString::fromUtf8(name));
        info.IsDate = true;
        // Two of the three agree on 45000, and the single 45001 is enough to leave the box
        // unticked.
        info.Date = name[0] == 'c' ? 45001 : 45000;
    }
    SelectAndSummarise({0, 1, 2});
    EXPECT_FALSE(Editor().DteDateCheck()->isChecked());
    // The test gives the items no ratings, and with several selected the control is layered all
    // the same.
    EXPECT_TRUE(Editor().ReRating()->Islayered());
    EXPECT_EQ(Editor().ReRating()->Layered(), 100);
}

TEST_F(ExplorerInfoEditor, NothingIsFilledBeforeTheTabIsFirstShown) {
    // Written after SetUp has opened the window and still in time: the summary leaves another tab
    // in front.
    AppSettings().WriteInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelTabIndex"), 0);
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"));
    info.KeyWords = QStringLiteral("sky");
    SelectAndSummarise({0});
    EXPECT_NE(FExplorer->Frame().PcTasks->currentIndex(), 1);
    EXPECT_TRUE(Editor().MemKeyWords()->toPlainText().isEmpty());
    // 1 marks a fill that is still owed. Showing the tab pays it and sets the mark back to 0, as
    // checked at the end.
    EXPECT_EQ(FExplorer->InfoTabs().InfoTag, 1);
    FExplorer->Frame().PcTasks->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("sky"));
    EXPECT_EQ(FExplorer->InfoTabs().InfoTag, 0);
}

TEST_F(ExplorerInfoEditor, AnEmptySelectionOfImagesHidesTheTabAndKeepsTheEditors) {
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"));
    info.KeyWords = QStringLiteral("sky");
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("f"))));
    AddListItem(Path(QStringLiteral("f")), EXPLORER_ITEM_FOLDER);
    // Rows are looked up by name, so the test does not rely on where the folder lands in the list.
    SelectAndSummarise({RowOfName(QStringLiteral("a.jpg"))});
    SelectAndSummarise({RowOfName(QStringLiteral("f"))});
    EXPECT_FALSE(FExplorer->Frame().PcTasks->isTabVisible(1));
    // The tab is only hidden. The editors still hold the last picture's words.
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("sky"));
}

TEST_F(ExplorerInfoEditor, TwoImagesWithoutCommonGroupsOfferToEditGroups) {
    const QString trips = AddGroupWithWords(QStringLiteral("Trips"), QString());
    const QString sea = AddGroupWithWords(QStringLiteral("Sea"), QString());
    // One group each and none in common, so the list shows the label for no groups, then the link.
    AddImage(QStringLiteral("a.jpg")).Groups = trips;
    AddImage(QStringLiteral("b.jpg")).Groups = sea;
    SelectAndSummarise({0, 1});
    EXPECT_EQ(GroupTexts(),
              (QStringList{QStringLiteral("There are no groups"), QStringLiteral("Edit groups")}));
    // Disabled until the dialog is registered.
    const bool mine = !FormInterfaces().IsRegistered<IGroupsSelectForm>();
    // mine is true while no dialog is registered. If one already is, the link is enabled from the
    // start and the test leaves that registration alone.
    EXPECT_EQ(GroupLink(QStringLiteral("Edit groups"))->isEnabled(), !mine);

    // Once the dialog is there, cancelling it still offers Save.
    if (mine)
        FormInterfaces().RegisterFormInterface<IGroupsSelectForm, TCancelledGroupsDialog>();
    // The link's enabled state is worked out here, so this has to run again after the
    // registration.
    Editor().InitEditGroups();
    ASSERT_TRUE(GroupLink(QStringLiteral("Edit groups"))->isEnabled());
    Editor().InfoGroupLinkClick(GroupLink(QStringLiteral("Edit groups")));
    if (mine) {
        EXPECT_EQ(TCancelledGroupsDialog::Runs, 1);
        EXPECT_TRUE(TCancelledGroupsDialog::CanNew);
        // The selection had no common groups and the dialog changed nothing, so the groups stay
        // empty, yet Save is offered.
        EXPECT_EQ(Editor().InfoGroups(), QString());
    }
    EXPECT_TRUE(Editor().BtnSaveInfo()->isEnabled());
}

TEST_F(ExplorerInfoEditor, RemoveFromListTakesTheGroupAndItsWords) {
    const QString group = AddGroupWithWords(QStringLiteral("Trips"), QStringLiteral("a b"));
    const QString other = AddGroupWithWords(QStringLiteral("Sea"), QString());
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"));
    info.Groups = group + other;
    info.KeyWords = QStringLiteral("a b c");
    SelectAndSummarise({0});
    // The edit link comes first, then the groups in the order of the item's group string.
    EXPECT_EQ(GroupTexts(),
              (QStringList{QStringLiteral("Edit groups"), QStringLiteral("Trips"), QStringLiteral("Sea")}));
    // Both pictures arrive for the list they were loaded for.
    EXPECT_TRUE(ProcessEventsUntil([this] {
        // Index 0 is the edit link's picture, so a group link above 0 has received its own.
        return GroupLink(QStringLiteral("Trips"))->ImageIndex() > 0 &&
               GroupLink(QStringLiteral("Sea"))->ImageIndex() > 0;
    }));
    // One picture for the edit link and one for each of the two groups.
    EXPECT_GE(Editor().ImGroups().Count(), 3);
    EXPECT_EQ(GroupLink(QStringLiteral("Edit groups"))->ImageIndex(), 0);

    // The click also sets which group the menu's handlers act on, so it has to come before
    // MiInfoGroupRemoveClick.
    Editor().InfoGroupLinkClick(GroupLink(QStringLiteral("Trips")));
    EXPECT_EQ(FMenus, QStringList{QStringLiteral("PmInfoGroup")});
    Editor().MiInfoGroupRemoveClick();
    // The group's own words "a b" leave with it, and of "a b c" only "c" is left.
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("c"));
    EXPECT_EQ(Editor().InfoGroups(), other);
    EXPECT_TRUE(Editor().BtnSaveInfo()->isEnabled());
    // The editor's values are right straight after the click; the links are read only once the
    // posted events have run.
    QApplication::processEvents();
    EXPECT_EQ(GroupTexts(), (QStringList{QStringLiteral("Edit groups"), QStringLiteral("Sea")}));
}

TEST_F(ExplorerInfoEditor, AGroupTheCollectionNoLongerKnowsStaysInTheList) {
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"));
    // This group is named by the item but was never added to the repository, so the removal cannot
    // look it up and leaves both groups and words alone.
    info.Groups = QStringLiteral("${gone}[#Gone#]");
    info.KeyWords = QStringLiteral("a");
    SelectAndSummarise({0});
    Editor().InfoGroupLinkClick(GroupLink(QStringLiteral("Gone")));
    Editor().MiInfoGroupRemoveClick();
    EXPECT_EQ(Editor().InfoGroups(), QStringLiteral("${gone}[#Gone#]"));
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("a"));
}

TEST_F(ExplorerInfoEditor, FindPicturesOpensTheGroupsPlace) {
    const QString group = AddGroupWithWords(QStringLiteral("Trips"), QString());
    AddImage(QStringLiteral("a.jpg")).Groups = group;
    SelectAndSummarise({0});
    Editor().InfoGroupLinkClick(GroupLink(QStringLiteral("Trips")));
    Editor().MiInfoGroupFindClick();
    // The click ends in a single SetNewPathW call, whose path is Groups, a backslash and the
    // group's name.
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW Groups\\Trips 15 0")});
}

TEST_F(ExplorerInfoEditor, FocusGivesTheMemoInUseTheLargerHeight) {
    // The enter handlers are called directly, so the test does not depend on the window really
    // getting the focus.
    Editor().MemKeyWordsEnter();
    EXPECT_EQ(Editor().MemKeyWords()->height(), 100);
    EXPECT_EQ(Editor().MemComments()->height(), 50);
    Editor().MemCommentsEnter();
    EXPECT_EQ(Editor().MemKeyWords()->height(), 50);
    EXPECT_EQ(Editor().MemComments()->height(), 100);
    // The button has to move down with the taller memo, or it would lie under it.
    EXPECT_GT(Editor().BtnSaveInfo()->y(), Editor().MemComments()->y() + 100);
    // Entering an editor that is not a memo shrinks the last one, so neither is large.
    Editor().DteTimeEnter();
    EXPECT_EQ(Editor().MemComments()->height(), 50);
}

// Adds access to the collection's database to the editor fixture, so that a save can be checked in
// the table itself.
class ExplorerInfoSave : public ExplorerInfoEditor {
protected:
    // Inserts a row for the picture, dated 45000, and returns its ID. Give that ID to AddImage, or
    // the item counts as one without a record.
    qint32 Record(const QString& name, qint32 rating) {
        return InsertImage(FFile, Path(name), FolderPathCRC(Path(name), true),
                           {{QStringLiteral("Rating"), rating},
                            {QStringLiteral("IsDate"), 1},
                            {QStringLiteral("DateToAdd"), 45000}});
    }
    // Reads from the database file, so it shows what was stored rather than what the window holds.
    QVariant Column(qint32 id, const QString& column) {
        return ReadValue(FFile, QStringLiteral("SELECT %1 FROM ImageTable WHERE ID=%2").arg(column).arg(id));
    }
};

TEST_F(ExplorerInfoSave, OneItemWithAnIDIsWrittenWholeAndAnUntouchedDateStays) {
    const qint32 id = Record(QStringLiteral("a.jpg"), 2);
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"), id);
    // The item repeats the row's values by hand, so that what the test does not edit is equal on
    // both sides.
    info.Rating = 2;
    info.IsDate = true;
    info.Date = 45000;
    SelectAndSummarise({0});
    Editor().MemComments()->setPlainText(QStringLiteral("saved note"));
    Editor().ReRating()->SetRating(5);
    Editor().BtnSaveInfoClick();
    // The window is disabled during a save and must be usable again when the click returns.
    EXPECT_TRUE(FExplorer->isEnabled());
    EXPECT_FALSE(Editor().BtnSaveInfo()->isEnabled());
    EXPECT_EQ(Column(id, QStringLiteral("Comment")).toString(), QStringLiteral("saved note"));
    EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 5);
    EXPECT_EQ(Column(id, QStringLiteral("IsDate")).toInt(), 1);
    EXPECT_EQ(Column(id, QStringLiteral("DateToAdd")).toInt(), 45000);
}

// Another window stores a rating, then keywords, announcing each: the tab shows the first; with an
// edit pending it keeps the user's text, and Save writes only that edit over what is stored.
TEST_F(ExplorerInfoSave, AChangeMadeElsewhereIsShownAndNotOverwritten) {
    const qint32 id = Record(QStringLiteral("a.jpg"), 2);
    TExplorerFileInfo& info = AddImage(QStringLiteral("a.jpg"), id);
    info.Rating = 2;
    info.IsDate = true;
    info.Date = 45000;
    SelectAndSummarise({0});
    // Plays the other window: writes the row over its own connection, then announces it. The
    // fields name what changed and the values carry the new contents.
    const auto storeElsewhere = [&](const QString& set, const TChangedFields& fields, const TEventValues& values) {
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("UPDATE ImageTable SET %1 WHERE ID=%2").arg(set).arg(id));
        query.ExecSQL();
        CollectionEvents().DoIDEvent(nullptr, id, fields, values);
        QApplication::processEvents();
    };
    TEventValues values;
    values.Rating = 4;
    storeElsewhere(QStringLiteral("Rating=4"), {cfRating}, values);
    EXPECT_EQ(Editor().ReRating()->Rating(), 4);
    // With no edit pending the tab takes over the new rating, and that refill must not look like
    // an edit.
    EXPECT_FALSE(Editor().BtnSaveInfo()->isEnabled());

    // From here an edit is pending, so the next announcement must not refill the tab.
    Editor().MemComments()->setPlainText(QStringLiteral("mine"));
    values.KeyWords = QStringLiteral("newer");
    // values still carries the rating from before, but only the keywords are named as changed.
    storeElsewhere(QStringLiteral("KeyWords='newer'"), {cfKeyWords}, values);
    EXPECT_EQ(Editor().MemComments()->toPlainText(), QStringLiteral("mine"));
    EXPECT_TRUE(Editor().BtnSaveInfo()->isEnabled());
    Editor().BtnSaveInfoClick();
    EXPECT_EQ(Column(id, QStringLiteral("Comment")).toString(), QStringLiteral("mine"));
    // The tab was never refilled with "newer", so writing its editors whole would have lost the
    // word. The rating must likewise stay at 4, not go back to the first 2.
    EXPECT_EQ(Column(id, QStringLiteral("KeyWords")).toString(), QStringLiteral("newer"));
    EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 4);
    EXPECT_EQ(Column(id, QStringLiteral("DateToAdd")).toInt(), 45000);
    // Then the tab shows what is stored.
    QApplication::processEvents();
    EXPECT_EQ(Editor().MemKeyWords()->toPlainText(), QStringLiteral("newer"));
}

TEST_F(ExplorerInfoSave, SeveralItemsGoThroughTheBatchAndKeepTheirRatings) {
    const qint32 first = Record(QStringLiteral("a.jpg"), 1);
    const qint32 second = Record(QStringLiteral("b.jpg"), 3);
    // The ratings differ on purpose: writing one value to both rows would show up at the end.
    AddImage(QStringLiteral("a.jpg"), first).Rating = 1;
    AddImage(QStringLiteral("b.jpg"), second).Rating = 3;
    SelectAndSummarise({0, 1});
    Editor().MemComments()->setPlainText(QStringLiteral("both"));
    // The save serves events: a selection summary meanwhile leaves the items being saved alone.
    QTimer::singleShot(0, FExplorer.get(), [this] { SelectAndSummarise({0}); });
    // The timer set above cannot fire before this call, as no events are served in between. It
    // selects the first row alone in the middle of the save, and both rows must still get the
    // comment.
    Editor().BtnSaveInfoClick();
    EXPECT_TRUE(FExplorer->isEnabled());
    for (const qint32 id : {first, second})
        EXPECT_EQ(Column(id, QStringLiteral("Comment")).toString(), QStringLiteral("both")) << id;
    // The rating kept its mixed look: not saved.
    EXPECT_EQ(Column(first, QStringLiteral("Rating")).toInt(), 1);
    EXPECT_EQ(Column(second, QStringLiteral("Rating")).toInt(), 3);
}

TEST_F(ExplorerInfoSave, APictureWithoutARecordIsQueuedAndTheSaveEndsWhenItIsAnnounced) {
    AddImage(QStringLiteral("new.jpg"));
    SelectAndSummarise({0});
    Editor().MemComments()->setPlainText(QStringLiteral("first words"));
    // Plays the updater while the save waits: the collection announces the file under a new ID.
    QTimer announce;
    // Looks every 10 ms whether the window is disabled, which is the sign that the save has begun;
    // until then an announcement would come too early.
    QObject::connect(&announce, &QTimer::timeout, [this, &announce] {
        if (FExplorer->isEnabled())
            return;
        // Stopped first, so the file is announced once even if handling the event lets timers run.
        announce.stop();
        TEventValues values;
        // The item has no ID to be matched by, so the announcement names the file.
        values.FileName = Path(QStringLiteral("new.jpg"));
        CollectionEvents().DoIDEvent(nullptr, 4321, {cfAdded}, values);
    });
    announce.start(10);
    Editor().BtnSaveInfoClick();
    FreeUpdaterStorage();
    // The save waited for the announcement and ended with it.
    EXPECT_FALSE(announce.isActive());
    EXPECT_TRUE(FExplorer->isEnabled());
}

TEST_F(ExplorerInfoSave, AFailingSaveEnablesTheWindowAgainAndRaises) {
    const qint32 id = Record(QStringLiteral("a.jpg"), 2);
    AddImage(QStringLiteral("a.jpg"), id);
    SelectAndSummarise({0});
    Editor().MemComments()->setPlainText(QStringLiteral("lost"));
    {
        // The inner block closes this connection before the save opens the database.
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("DROP TABLE ImageTable"));
        query.ExecSQL();
    }
    // The error has to reach the caller, and the window must not stay disabled because of it.
    EXPECT_ANY_THROW(Editor().BtnSaveInfoClick());
    EXPECT_TRUE(FExplorer->isEnabled());
    EXPECT_FALSE(Editor().BtnSaveInfo()->isEnabled());
}

} // namespace
