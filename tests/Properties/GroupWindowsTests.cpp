/*
 * Tests the layout arithmetic of the group card as plain functions, then the group picker and the
 * card as real windows over groups made in the test's collection. The windows run inside the call
 * that opens them, so each test first queues a step with Inside, and that step finds the shown
 * window, checks it and closes it. Groups are mostly handed to the card with only their code set,
 * which shows that the rest is read from the collection. Messages and explorer calls are recorded
 * by the fixture and compared as lists, so their order counts too.
 */
#include "GroupsTestSupport.h"
#include "SelectGroupForm.h"
#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.ComboBoxExDB.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uPropertiesFormRegistration.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

namespace G = QuickGroupInfoNames;

namespace {

using GroupWindows = TGroupsTest;

QByteArray PictureOfSize(int width, int height) {
    return PictureBytes(width, height);
}

// Runs the card on the group; the step looks at it while it is up and closes it.
void RunCard(const TGroup& group, std::function<void(TFormQuickGroupInfo&)> step) {
    // Holds the card's interface while Execute runs. There is no built-in check that the step
    // played; a test that depends on it keeps a flag of its own.
    const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm();
    ASSERT_NE(card, nullptr);
    Inside([step] {
        TFormQuickGroupInfo* shown = ShownWindow<TFormQuickGroupInfo>();
        ASSERT_NE(shown, nullptr);
        step(*shown);
        // A step may have closed the card itself, as a command on the card can; otherwise it is
        // closed here so that Execute returns.
        if (shown->isVisible())
            shown->BtnOkClick();
    });
    card->Execute(nullptr, group, false);
}

} // namespace

TEST(GroupCardLayout, MemoHeightAndTheColumnUnderThePictureOrTheName) {
    EXPECT_EQ(MemoLineCount(QString()), 0);
    EXPECT_EQ(MemoLineCount(QStringLiteral("one")), 1);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\nb\nc\nd\ne")), 5);
    // A carriage return with its line feed counts as one break, and a break at the end opens no
    // further line.
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\r\nb\r\n")), 2);
    // The height is one line more than the text has, at the font height plus 2, and 3 more: for
    // five lines at font height 13 that is 6 * 15 + 3 = 93.
    EXPECT_EQ(GroupCommentMemoHeight(0, 13), 1 * 15 + 3) << "an empty comment: one line and the margin";
    EXPECT_EQ(GroupCommentMemoHeight(5, 13), 6 * 15 + 3);

    // Made-up heights, mostly different from one another, so a top computed from the wrong row
    // tends to show in the sums below.
    TGroupCardHeights heights;
    heights.CommentLabel = 14;
    heights.CommentMemo = 18;
    heights.KeyWordsLabel = 14;
    heights.KeyWordsMemo = 40;
    heights.AddKeywords = 20;
    heights.GroupsLabel = 14;
    heights.Groups = 48;
    heights.Include = 20;
    heights.DateLabel = 14;
    heights.DateEdit = 22;
    heights.AccessLabel = 14;
    heights.AccessEdit = 22;
    heights.Buttons = 25;
    const struct {
        const char* Name;
        // The column starts 3 below the lower of the two bottoms: 56 + 3 = 59 under the tall
        // picture, 30 + 3 = 33 under the tall name field, 40 + 3 = 43 when they are equal.
        int NameBottom, ImageBottom, CommentTop;
    } cases[] = {{"a tall picture", 30, 56, 59}, {"a tall name field", 30, 20, 33}, {"equal", 40, 40, 43}};
    for (const auto& c : cases) {
        heights.NameBottom = c.NameBottom;
        heights.ImageBottom = c.ImageBottom;
        const TGroupCardTops tops = LayoutGroupCard(heights);
        EXPECT_EQ(tops.CommentLabel, c.CommentTop) << c.Name;
        // Each top is the one above plus that row's height and a gap. For the tall picture the
        // memo lies at 59 + 14 + 3 = 76 and the keywords label at 76 + 18 + 3 = 97.
        EXPECT_EQ(tops.CommentMemo, c.CommentTop + 14 + 3) << c.Name;
        EXPECT_EQ(tops.KeyWordsLabel, tops.CommentMemo + 18 + 3) << c.Name;
        // The gap is 2 below the date label and the date field, and 3 in the other rows checked
        // here.
        EXPECT_EQ(tops.DateEdit, tops.DateLabel + 14 + 2) << c.Name;
        EXPECT_EQ(tops.AccessLabel, tops.DateEdit + 22 + 2) << c.Name;
        EXPECT_EQ(tops.AccessEdit, tops.AccessLabel + 14 + 3) << c.Name;
        EXPECT_EQ(tops.Buttons, tops.AccessEdit + 22 + 3) << c.Name;
        EXPECT_EQ(tops.ClientHeight, tops.Buttons + 25 + 3) << c.Name;
    }
}

TEST_F(GroupWindows, ThePickerListsGroupsByNameAndReturnsACopy) {
    // The groups are made out of alphabetical order, so the sorted list can't come from the order
    // of creation. Zoo is kept out of the quick list and must be listed all the same.
    MakeGroup(QStringLiteral("Zoo"), QString(), QString(), false);
    MakeGroup(QStringLiteral("Alps"), QString(), QString(), true, PictureOfSize(40, 30));
    MakeGroup(QStringLiteral("Mountains"), QString());
    std::unique_ptr<TFormSelectGroup> form(CreateForm<TFormSelectGroup>());
    auto* list = form->findChild<Zarvik::TComboBoxExDB*>(SelectGroupFormNames::CbeGroupList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3) << "groups outside the quick list are listed too";
    const QStringList names{list->itemText(0), list->itemText(1), list->itemText(2)};
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Alps"), QStringLiteral("Mountains"), QStringLiteral("Zoo")}));
    // One image more than there are groups: row i uses image i + 1, so Alps in row 0 has image 1.
    EXPECT_EQ(form->GroupsImageList().Count(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->itemData(i, Zarvik::TComboBoxExDB::ImageIndexRole).toInt(), i + 1)
            << "image 0 is unused";
    EXPECT_EQ(list->currentIndex(), 0);
    // The picture fills the top 16 x 16 of Alps' image; the row below keeps the window colour.
    const QImage alps = form->GroupsImageList().Image(1);
    const QImage plain = form->GroupsImageList().Image(2);
    // Alps has a picture and Mountains has none, so they differ at (8, 8), inside the picture's
    // area, and agree at (8, 17), just below it.
    EXPECT_NE(alps.pixel(8, 8), plain.pixel(8, 8));
    EXPECT_EQ(alps.pixel(8, 17), plain.pixel(8, 17));
    SaveScreenshot(*form, QStringLiteral("group-picker"));
    // This window is freed before the runs below, so that the picker opened by SelectGroup is the
    // one their steps find.
    form.reset();

    const struct {
        const char* Name;
        bool Confirm;
        int Index;
        bool Result;
        // Both runs select the second row, Mountains. Cancel must still give no group, which shows
        // that a selection alone is not an answer.
        QString Chosen;
    } runs[] = {{"OK on the second", true, 1, true, QStringLiteral("Mountains")},
                {"Cancel", false, 1, false, QString()}};
    for (const auto& r : runs) {
        Inside([&r] {
            TFormSelectGroup* shown = ShownWindow<TFormSelectGroup>();
            ASSERT_NE(shown, nullptr);
            shown->findChild<Zarvik::TComboBoxExDB*>(SelectGroupFormNames::CbeGroupList)
                ->SetItemIndex(r.Index);
            r.Confirm ? shown->BtOkClick() : shown->BtCancelClick();
        });
        // A new empty pointer for each run, so a group chosen in the first can't be mistaken for a
        // result of the second.
        std::unique_ptr<TGroup> group;
        EXPECT_EQ(SelectGroup(group), r.Result) << r.Name;
        EXPECT_EQ(group ? group->GroupName : QString(), r.Chosen) << r.Name;
        Flush();
    }
}

TEST_F(GroupWindows, ThePickerWithoutGroupsGivesFalse) {
    Inside([] {
        TFormSelectGroup* shown = ShownWindow<TFormSelectGroup>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Groups().Count(), 0);
        // Even OK gives false here, because with an empty list there is nothing to choose, and the
        // caller's pointer stays null.
        shown->BtOkClick();
    });
    std::unique_ptr<TGroup> group;
    EXPECT_FALSE(SelectGroup(group));
    EXPECT_EQ(group, nullptr);
}

TEST_F(GroupWindows, TheCardShowsTheGroupAndItsRelatedGroupsInOrder) {
    RegisterPropertiesFormInterfaces();
    const QString sea =
        MakeGroup(QStringLiteral("Sea"), QStringLiteral("water"), QString(), true, PictureOfSize(40, 40));
    const QString lake = MakeGroup(QStringLiteral("Lake"), QStringLiteral("fresh"));
    // The missing group stands between the two that exist, so a card that dropped it or moved it
    // to the end would fail the order check.
    const QString related = sea + Entry(QStringLiteral("Gone")) + lake;
    MakeGroup(QStringLiteral("Coast"), QStringLiteral("sand beach"), related, false, PictureOfSize(80, 90),
              QStringLiteral("l1\nl2\nl3\nl4\nl5"));
    TGroup coast;
    coast.GroupCode = QStringLiteral("code-Coast");
    coast.GroupName = QStringLiteral("stale name"); // the card reads the group anew
    bool ran = false;
    RunCard(coast, [&](TFormQuickGroupInfo& card) {
        ran = true;
        EXPECT_EQ(card.findChild<QLineEdit*>(G::GroupNameEdit)->text(), QStringLiteral("Coast"));
        auto* memo = card.findChild<QPlainTextEdit*>(G::CommentMemo);
        EXPECT_EQ(memo->height(), GroupCommentMemoHeight(5, memo->fontMetrics().height()));
        const QWidget* picture = card.findChild<QWidget*>(G::GroupImage);
        EXPECT_EQ(picture->height(), 90);
        // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row below
        // it and 3 is the gap. The picture, 90 high, reaches lower than the name field here.
        EXPECT_EQ(card.findChild<QWidget*>(G::CommentLabel)->y(), picture->geometry().bottom() + 1 + 3);
        EXPECT_EQ(card.findChild<QPlainTextEdit*>(G::KeyWordsMemo)->toPlainText(),
                  QStringLiteral("sand beach"));
        EXPECT_FALSE(card.findChild<QCheckBox*>(G::CbInclude)->isChecked());
        EXPECT_EQ(card.findChild<QLineEdit*>(G::AccessEdit)->text(), QStringLiteral("Public group"));
        // The expected text is built from the group's own date and the system locale, so the test
        // does not depend on the day or the language it runs in.
        const QDate created = QDateTimeFromDateTime(card.Group()->GroupDate).date();
        EXPECT_EQ(card.findChild<QLineEdit*>(G::DateEdit)->text(),
                  QStringLiteral("Created ") +
                      QLocale::system().toString(created, QStringLiteral("d MMMM yyyy ")));
        EXPECT_TRUE(card.findChild<QPushButton*>(G::BtnEdit)->isVisibleTo(&card));

        const auto* links = card.findChild<Zarvik::TWebLinkList*>(G::WllGroups);
        QStringList texts;
        for (QWidget* element : links->Elements())
            if (auto* link = qobject_cast<Zarvik::TWebLink*>(element))
                texts << link->Text();
        EXPECT_EQ(texts,
                  (QStringList{QStringLiteral("Sea"), QStringLiteral("Gone"), QStringLiteral("Lake")}));
        // The card's images start at 0 with the first related group, without the extra first image
        // of the change dialog.
        ASSERT_EQ(card.RelatedImages().Count(), 3);
        EXPECT_NE(card.RelatedImages().Image(0).pixel(8, 8), card.RelatedImages().Image(1).pixel(8, 8))
            << "Sea's picture, a blank square for the deleted group";
        // Lake exists but was made without a picture, so it shows the same blank square as the
        // deleted group.
        EXPECT_EQ(card.RelatedImages().Image(1).pixel(8, 8), card.RelatedImages().Image(2).pixel(8, 8));
        SaveScreenshot(card, QStringLiteral("group-card"));

        // The deleted related group gets a card that tells it is not found.
        card.RelatedGroupClick(1);
        EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Group not found!")});
        // A related group that exists opens a card of its own.
        bool nested = false;
        // The outer card is visible too and has the same type, so the step walks through the
        // top-level windows and skips it by address. Closing the nested card lets
        // RelatedGroupClick return.
        Inside([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<TFormQuickGroupInfo*>(widget);
                    other && other != &card && other->isVisible()) {
                    nested = other->Group() && other->Group()->GroupName == QStringLiteral("Lake");
                    other->BtnOkClick();
                }
        });
        card.RelatedGroupClick(2);
        EXPECT_TRUE(nested);
    });
    EXPECT_TRUE(ran);
    Flush();
}

TEST_F(GroupWindows, TheCardOfAMissingGroupOrOneWithoutRelatedGroups) {
    RegisterPropertiesFormInterfaces();
    TGroup missing;
    missing.GroupCode = QStringLiteral("nowhere");
    // Looked up once by code and once by name. Each call reports its own message and returns
    // without a card, so no step is queued.
    GroupInfoForm()->Execute(nullptr, missing, false);
    GroupInfoForm()->ExecuteByName(nullptr, QStringLiteral("Nobody"), false);
    EXPECT_EQ(FBoxes->Texts(),
              (QStringList{QStringLiteral("Group not found!"), QStringLiteral("Group not found!")}));
    // Leftover events are run first, so the check below sees the state after both calls have fully
    // ended.
    Flush();
    EXPECT_EQ(ShownWindow<TFormQuickGroupInfo>(), nullptr);

    MakeGroup(QStringLiteral("Alone"), QString(), QString(), true, PictureOfSize(20, 10));
    TGroup alone;
    alone.GroupCode = QStringLiteral("code-Alone");
    RunCard(alone, [](TFormQuickGroupInfo& card) {
        const auto* links = card.findChild<Zarvik::TWebLinkList*>(G::WllGroups);
        ASSERT_EQ(links->Elements().size(), 1u);
        // With no related groups the list holds one plain label instead of links.
        auto* label = qobject_cast<QLabel*>(links->Elements()[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("There are no related groups"));
        auto* memo = card.findChild<QPlainTextEdit*>(G::CommentMemo);
        // An empty comment still gets the height of one line, as the layout test above works out.
        EXPECT_EQ(memo->height(), GroupCommentMemoHeight(0, memo->fontMetrics().height()));
        const QWidget* name = card.findChild<QWidget*>(G::GroupNameEdit);
        // The picture is only 10 high, so the column starts under the name field: the other branch
        // of the rule seen with Coast.
        EXPECT_EQ(card.findChild<QWidget*>(G::CommentLabel)->y(), name->geometry().bottom() + 1 + 3)
            << "the name field is taller than the small picture";
    });
    Flush();
}

TEST_F(GroupWindows, SearchingTheGroupsPhotosOpensAnExplorerAndClosesTheOwner) {
    RegisterPropertiesFormInterfaces();
    MakeGroup(QStringLiteral("Trips"), QString());
    // Created with new and never deleted by hand, because WA_DeleteOnClose makes Qt delete the
    // widget once it is closed. The QPointer then tells whether that happened.
    auto* owner = new QWidget();
    owner->setAttribute(Qt::WA_DeleteOnClose);
    owner->show();
    QPointer<QWidget> watched(owner);
    TGroup trips;
    trips.GroupCode = QStringLiteral("code-Trips");
    Inside([] {
        TFormQuickGroupInfo* shown = ShownWindow<TFormQuickGroupInfo>();
        ASSERT_NE(shown, nullptr);
        // The step presses nothing else: the search itself must close the card, or Execute would
        // not return.
        shown->SearchForGroupClick();
    });
    GroupInfoForm()->Execute(owner, trips, true);
    // Deletion on close is left to the event loop, so the events have to run before the owner's
    // pointer is checked.
    Flush();
    // The path is set before the explorer is shown. Its last part, Trips, must come from the
    // collection, since the group passed in carries only a code.
    EXPECT_EQ(FExplorers->Calls,
              (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("SetPath Groups\\Trips"),
                           QStringLiteral("Show")}));
    EXPECT_TRUE(watched.isNull()) << "the owner closes";
    EXPECT_EQ(ShownWindow<TFormQuickGroupInfo>(), nullptr);
}
