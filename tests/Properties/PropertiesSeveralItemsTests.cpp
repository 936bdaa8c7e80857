/*
 * Drives the property window in its several-items mode against a collection database, from
 * building the queries to writing the edits back. Most tests insert pictures into FFile, open a
 * window with ExecuteIDs or ExecuteItems, change its child widgets (found by object name), call
 * BtSaveClick and read ImageTable again. Changes made elsewhere are imitated by sending them
 * through CollectionEvents, and the event loop is run before the window is checked. The window
 * either follows such a change or only shows a mark, depending on whether it holds unsaved edits.
 */
#include "PropertiesTestSupport.h"
#include "Zarvik.Controls.Rating.h"
#include "uMessageBoxService.h"
#include "uPropertiesSeveralItems.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace N = PropertiesFormNames;
namespace S = PropertiesSeveralNames;

namespace {

using PropertiesSeveral = TPropertiesTest;

// Returns the stored value as text, so numbers compare as "1" or "3" whatever the column's type.
// The column name goes straight into the SQL text because a name can't be a bound parameter, and
// the brackets quote it.
QString Column(const QString& file, qint32 id, const QString& column) {
    return ReadValue(file, QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID=%2").arg(column).arg(id))
        .toString();
}

// The list of IDs is cut into queries of at most 1000 IDs each, with the remainder in the last
// one.
TEST(PropertiesSeveralQueries, BlocksOfAThousandIDs) {
    // The text is compared exactly, spaces included, and $DB$ is still in it in place of a table
    // name.
    EXPECT_EQ(SeveralItemsQueries({5, 6}),
              QStringList{QStringLiteral("Select * FROM $DB$ Where ID in ( 5  , 6 )")});
    // No IDs must give no query at all, not one with an empty list in its brackets.
    EXPECT_TRUE(SeveralItemsQueries({}).isEmpty());
    struct TCase {
        int Count;
        QList<int> Blocks;
    };
    // 1000 and 1001 stand on either side of the limit: exactly 1000 IDs must not leave an empty
    // second block, and one more ID must open a block of its own.
    for (const TCase& c :
         {TCase{1, {1}}, TCase{1000, {1000}}, TCase{1001, {1000, 1}}, TCase{2500, {1000, 1000, 500}}}) {
        QList<qint32> ids;
        for (int i = 1; i <= c.Count; ++i)
            ids << i;
        // A block's size is read from its separators: n IDs have n - 1 of them, so "( 5  , 6 )"
        // holds one " , " and counts as 2.
        QList<int> blocks;
        for (const QString& sql : SeveralItemsQueries(ids))
            blocks << int(sql.count(QStringLiteral(" , "))) + 1;
        EXPECT_EQ(blocks, c.Blocks) << c.Count;
    }
}

TEST_F(PropertiesSeveral, TwoThousandFiveHundredRecordsAreShownTogether) {
    // One record, copied 2499 times by one statement.
    const qint32 first = InsertImage(FFile, Path(QStringLiteral("p.jpg")), 1);
    // Used both as the target list and as the source list of the INSERT, so the two can't get out
    // of step. ID is left out for the database to assign, and Name and FFileName are left out
    // because each copy gets its own.
    const QString columns = QStringLiteral(
        "FolderCRC, Thum, StrTh, Histogram, Comment, KeyWords, Groups, Links, Colors, IsDate, DateToAdd, "
        "Rating, "
        "FileSize, StrThCrc, Attr, Access, Width, Height, Include, aTime, IsTime, Rotated, PreviewSize, "
        "ViewCount, DateUpdated");
    // The recursion starts at 1 and adds a row while i < 2499, so n holds 1 to 2499. Joined with
    // the single source row that makes 2499 copies, and 2500 records with the original. The first
    // arg fills both places of %1, the second fills %2 with the source ID.
    Execute(FFile,
            {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2499) "
                            "INSERT INTO ImageTable (Name, FFileName, %1) SELECT 'p' || i || '.jpg', "
                            "FFileName || i, %1 FROM n, ImageTable WHERE ID = %2")
                 .arg(columns)
                 .arg(first)});
    QList<qint32> ids;
    {
        // The inner block closes the query and then its connection before the window starts to
        // work on the same file.
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("SELECT ID FROM ImageTable ORDER BY ID"));
        for (query.Open(); !query.Eof(); query.Next())
            ids << query.Fields(0).AsInteger();
    }
    ASSERT_EQ(ids.size(), 2500);
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs(ids);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->Mode(), TPropertyMode::Several);
    EXPECT_EQ(window->Items().Count(), 2500);
    EXPECT_EQ(Text(window, N::IDLabel), QStringLiteral("2500 files are selected"));
    EXPECT_EQ(Text(window, N::LabelName), QStringLiteral("Different files"));
}

// Comments that differ are replaced in the memo by a notice, which must not be taken for a comment
// to save. Only the menu entry turns the memo into an editable one, and what is typed then goes to
// both records.
TEST_F(PropertiesSeveral, DifferingCommentsStayReadOnlyUntilSetComment) {
    const qint32 a =
        AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{QStringLiteral("Comment"), "one"}});
    const qint32 b =
        AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30), {{QStringLiteral("Comment"), "two"}});
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    auto* memo = Find<QPlainTextEdit>(window, N::CommentMemo);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Different comments"));
    EXPECT_EQ(memo->contextMenuPolicy(), Qt::CustomContextMenu);
    // The notice was put in by the window, so it doesn't count as a change.
    EXPECT_FALSE(window->Changes().Comment);
    auto* menu = Find<QMenu>(window, S::PmComment);
    // The signal is emitted by hand so that the menu's entries are set up as for a real opening,
    // without a popup on the screen.
    emit menu->aboutToShow();
    QAction* setComment = menu->findChild<QAction*>(S::SetComent1);
    ASSERT_NE(setComment, nullptr);
    EXPECT_TRUE(setComment->isVisible());
    setComment->trigger();
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // The change is already pending while the memo is empty, so choosing the entry counts as an
    // edit before anything is typed.
    EXPECT_TRUE(window->Changes().Comment);
    memo->setPlainText(QStringLiteral("both"));
    window->BtSaveClick();
    EXPECT_EQ(Column(FFile, a, "Comment"), QStringLiteral("both"));
    EXPECT_EQ(Column(FFile, b, "Comment"), QStringLiteral("both"));
    // Reloaded by IDs: the comment is shared now.
    EXPECT_FALSE(Find<QPlainTextEdit>(window, N::CommentMemo)->isReadOnly());
    EXPECT_EQ(Find<QPlainTextEdit>(window, N::CommentMemo)->toPlainText(), QStringLiteral("both"));
}

// Two records that agree on comment and rating but differ in keywords, include flag and date show
// how each field is merged, and then which of them a save writes.
TEST_F(PropertiesSeveral, SharedValuesAndWhatDiffers) {
    const qint32 a = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{"Comment", "same"},
                                                                                {"KeyWords", "sky sea"},
                                                                                {"Include", 1},
                                                                                {"IsDate", 1},
                                                                                {"DateToAdd", 45000.0},
                                                                                {"Rating", 3}});
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30), {{"Comment", "same"},
                                                                                {"KeyWords", "sky sun"},
                                                                                {"Include", 0},
                                                                                {"IsDate", 1},
                                                                                {"DateToAdd", 45001.0},
                                                                                {"Rating", 3}});
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    EXPECT_EQ(Find<QPlainTextEdit>(window, N::CommentMemo)->toPlainText(), QStringLiteral("same"));
    EXPECT_FALSE(Find<QPlainTextEdit>(window, N::CommentMemo)->isReadOnly());
    // Only words found in both records are shown: "sky sea" and "sky sun" have "sky" in common.
    EXPECT_EQ(Find<QPlainTextEdit>(window, N::KeyWordsMemo)->toPlainText(), QStringLiteral("sky"));
    EXPECT_EQ(Find<QCheckBox>(window, N::CbInclude)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(Find<QCheckBox>(window, N::DateCheck)->isChecked()) << "the dates differ";
    // The widths are added up: 40 + 40 = 80.
    EXPECT_EQ(Text(window, N::WidthMemo), QStringLiteral("All - 80px."));
    EXPECT_TRUE(Text(window, N::LabelPath).startsWith(QStringLiteral("All in ")));
    auto* rating = Find<Zarvik::TRating>(window, N::RatingEdit);
    // The rating is faded even though both records have 3. The shared value is still shown, but it
    // is not a pending change.
    EXPECT_TRUE(rating->Islayered());
    EXPECT_EQ(rating->Rating(), 3);
    // Filling the fields on loading must not enable saving.
    EXPECT_FALSE(Find<QPushButton>(window, N::BtSave)->isEnabled());
    // The title names the first item only, and the dots stand for the others.
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("a.jpg...")));

    // A keyword edit saves with the box still grayed: each item keeps its own include flag.
    Find<QPlainTextEdit>(window, N::KeyWordsMemo)->setPlainText(QStringLiteral("sky tree"));
    ASSERT_TRUE(Find<QPushButton>(window, N::BtSave)->isEnabled());
    window->BtSaveClick();
    // The edit replaces the shared words and leaves each record's own. For the first record "sky"
    // goes out of "sky sea", "sea" stays, and the edited "sky tree" follows it.
    EXPECT_EQ(Column(FFile, a, "KeyWords"), QStringLiteral("sea sky tree"));
    EXPECT_EQ(Column(FFile, b, "KeyWords"), QStringLiteral("sun sky tree"));
    EXPECT_EQ(Column(FFile, a, "Include"), QStringLiteral("1"));
    EXPECT_EQ(Column(FFile, b, "Include"), QStringLiteral("0"));
    EXPECT_EQ(Column(FFile, a, "Rating"), QStringLiteral("3")) << "a faded rating saves nothing";

    // Ticking the box and the date writes them to all.
    Find<QCheckBox>(window, N::CbInclude)->setCheckState(Qt::Checked);
    Find<QCheckBox>(window, N::DateCheck)->setChecked(true);
    window->BtSaveClick();
    EXPECT_EQ(Column(FFile, b, "Include"), QStringLiteral("1"));
    // The dates began one day apart, 45000 and 45001, so they can be equal only if the save wrote
    // at least one of them.
    EXPECT_EQ(Column(FFile, a, "DateToAdd"), Column(FFile, b, "DateToAdd"));
}

// The faded state decides whether the rating is saved: a press on the control ends it and makes
// the rating a change, and the menu entry restores it and takes the change back.
TEST_F(PropertiesSeveral, ARatingPressEndsItsFadedStateAndTheMenuFadesItAgain) {
    const qint32 a = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{"Rating", 1}});
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30), {{"Rating", 4}});
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    auto* rating = Find<Zarvik::TRating>(window, N::RatingEdit);
    auto* menu = Find<QMenu>(window, S::PmRatingNotAvaliable);
    QAction* notSet = menu->findChild<QAction*>(S::Ratingnotsets1);
    ASSERT_NE(notSet, nullptr);
    emit menu->aboutToShow();
    EXPECT_FALSE(notSet->isVisible()) << "already faded";
    QTest::mousePress(rating, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(rating->Islayered());
    EXPECT_TRUE(window->Changes().Rating);
    // Emitted again because the entry's visibility is worked out when the menu is about to show,
    // not when the rating changes.
    emit menu->aboutToShow();
    EXPECT_TRUE(notSet->isVisible());
    notSet->trigger();
    EXPECT_TRUE(rating->Islayered());
    EXPECT_FALSE(window->Changes().Rating);
}

TEST_F(PropertiesSeveral, AChangeOfOneItemWhileEditingOnlyShowsTheReloadMark) {
    const qint32 a = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{"Comment", "x"}});
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30), {{"Comment", "x"}});
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    auto* mark = Find<QLabel>(window, S::ImgReloadInfo);
    // Checked before the event, so that the mark seen later can only come from it.
    EXPECT_FALSE(mark->isVisible());
    auto* keywords = Find<QPlainTextEdit>(window, N::KeyWordsMemo);
    keywords->setPlainText(QStringLiteral("typed"));
    // An enabled save button shows that the window really holds an unsaved edit, which the rest of
    // the test depends on.
    ASSERT_TRUE(Find<QPushButton>(window, N::BtSave)->isEnabled());
    TEventValues values;
    values.Comment = QStringLiteral("elsewhere");
    // Only the event is sent and the record itself isn't changed. The window must keep its old
    // comment "x" beside the typed keywords.
    CollectionEvents().DoIDEvent(nullptr, b, {cfComment}, values);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(window->Mode(), TPropertyMode::Several);
    EXPECT_EQ(Find<QPlainTextEdit>(window, N::CommentMemo)->toPlainText(), QStringLiteral("x"));
    EXPECT_EQ(keywords->toPlainText(), QStringLiteral("typed"));
    SaveScreenshot(*window, QStringLiteral("properties-several"));
}

TEST_F(PropertiesSeveral, WithoutEditsTheWindowFollowsAChangeOfOneItem) {
    const qint32 a = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{"KeyWords", "sea"}});
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30), {{"KeyWords", "sea"}});
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    auto* keywords = Find<QPlainTextEdit>(window, N::KeyWordsMemo);
    ASSERT_EQ(keywords->toPlainText().trimmed(), QStringLiteral("sea"));
    TEventValues values;
    values.KeyWords = QStringLiteral("sea boat");
    // Both records need the change, since only shared words are shown: with one of them updated,
    // the common part would still be "sea". Each record is written before its event, so the event
    // and the database agree when the window reacts.
    for (const qint32 id : {a, b}) {
        Execute(FFile, {QStringLiteral("UPDATE ImageTable SET KeyWords='sea boat' WHERE ID=%1").arg(id)});
        CollectionEvents().DoIDEvent(nullptr, id, {cfKeyWords}, values);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Mode(), TPropertyMode::Several);
    EXPECT_FALSE(Find<QLabel>(window, S::ImgReloadInfo)->isVisible());
    EXPECT_EQ(keywords->toPlainText().trimmed(), QStringLiteral("sea boat"));
    // Text taken over from elsewhere is not an edit by the user, so there is still nothing to
    // save.
    EXPECT_FALSE(Find<QPushButton>(window, N::BtSave)->isEnabled());
    // A word added now keeps the one given elsewhere.
    keywords->setPlainText(QStringLiteral("sea boat pier"));
    window->BtSaveClick();
    // Comparing word lists ignores extra spaces but still checks the order of the words.
    for (const qint32 id : {a, b})
        EXPECT_EQ(Column(FFile, id, "KeyWords").split(u' ', Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("sea"), QStringLiteral("boat"), QStringLiteral("pier")}))
            << id;
}

// Records what the window tells, answering OK.
class TToldBoxes : public IMessageBoxService {
public:
    // Returns at once without opening a dialog, so a test isn't held up waiting for a button.
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Told << request.Content;
        return ID_OK;
    }
    QStringList Told;
};

TEST_F(PropertiesSeveral, ADeletedItemIsToldAndLeavesTheWindowUnlessTheUserIsEditing) {
    const auto boxes = std::make_shared<TToldBoxes>();
    // The previous service is kept so that the end of the test can put it back for the tests that
    // follow.
    const std::shared_ptr<IMessageBoxService> saved = SetMessageBoxService(boxes);
    const QString gone = WritePicture(QStringLiteral("gone.jpg"), 40, 30);
    const qint32 a = AddPicture(gone);
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    const qint32 c = AddPicture(WritePicture(QStringLiteral("c.jpg"), 40, 30));
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b, c});
    ASSERT_TRUE(QFile::remove(gone));
    // Editing: the edit and the items stay, the mark tells the window is behind.
    auto* keywords = Find<QPlainTextEdit>(window, N::KeyWordsMemo);
    keywords->setPlainText(QStringLiteral("typed"));
    // The record stays in the table; only the event says that the item is gone.
    CollectionEvents().DoIDEvent(nullptr, a, {cfDeleted}, TEventValues());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes->Told.size(), 1);
    EXPECT_TRUE(boxes->Told.front().contains(gone)) << boxes->Told.front().toStdString();
    EXPECT_TRUE(Find<QLabel>(window, S::ImgReloadInfo)->isVisible());
    EXPECT_EQ(window->Items().Count(), 3);
    EXPECT_EQ(keywords->toPlainText(), QStringLiteral("typed"));
    // Not editing: the deleted item leaves the window.
    TPropertiesForm* other = Track(PropertyManager().NewSimpleProperty());
    other->ExecuteIDs({a, b, c});
    ASSERT_EQ(other->Items().Count(), 3);
    // The first window is still open, so both windows hear this event: one message from before and
    // two now make 3.
    CollectionEvents().DoIDEvent(nullptr, a, {cfDeleted}, TEventValues());
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->Told.size(), 3) << "each window tells";
    EXPECT_EQ(other->Mode(), TPropertyMode::Several);
    ASSERT_EQ(other->Items().Count(), 2);
    // Checks the remaining IDs without relying on their order.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(other->Items().Items(i).ID, a);
    SetMessageBoxService(saved);
}

TEST_F(PropertiesSeveral, OneRecordLeftAfterSaveMakesItModeItem) {
    const qint32 a = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    const qint32 b = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteIDs({a, b});
    // Deleted directly in the table with no event, so the window still has two items when it saves
    // and finds the loss only on reloading.
    Execute(FFile, {QStringLiteral("DELETE FROM ImageTable WHERE ID=%1").arg(b)});
    Find<QPlainTextEdit>(window, N::KeyWordsMemo)->setPlainText(QStringLiteral("kept"));
    window->BtSaveClick();
    EXPECT_EQ(window->Mode(), TPropertyMode::Item);
    EXPECT_EQ(window->ItemID(), a);
}

// Mixes a file that has no record yet with one that has. Saving must bring the first into the
// collection, give it the typed keywords and reload both items by their IDs.
TEST_F(PropertiesSeveral, AFileAndARecordBothComeBackByIDAfterSave) {
    // Large enough for the updater, which skips small pictures.
    const QString file = WritePicture(QStringLiteral("new.jpg"), 320, 240);
    const QString recorded = WritePicture(QStringLiteral("old.jpg"), 40, 30);
    const qint32 id = AddPicture(recorded);
    TMediaItemCollection given;
    given.AddFile(file);
    // Setting the ID ties this item to its existing record; the item before it is left without
    // one.
    given.AddFile(recorded).ID = id;
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteItems(given, QImage());
    ASSERT_EQ(window->Mode(), TPropertyMode::Several);
    EXPECT_TRUE(window->Items().Items(0).Include) << "a file without record is included";
    Find<QPlainTextEdit>(window, N::KeyWordsMemo)->setPlainText(QStringLiteral("both"));
    // Should the updater never add the file, its failed result ends the wait and the test fails.
    QTimer::singleShot(HangTimeoutMs, window, [file] {
        TEventValues failed;
        failed.FileName = file;
        CollectionEvents().DoIDEvent(nullptr, 0, {cfAddResult}, failed);
    });
    window->BtSaveClick();
    ASSERT_EQ(window->Items().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(window->Items().Items(i).ID, 0) << i;
    EXPECT_EQ(window->Mode(), TPropertyMode::Several);
    // The order after reloading isn't assumed: whichever item doesn't have the known ID is the
    // added one.
    const qint32 added =
        window->Items().Items(0).ID == id ? window->Items().Items(1).ID : window->Items().Items(0).ID;
    EXPECT_EQ(Column(FFile, added, "KeyWords"), QStringLiteral("both"));
    EXPECT_EQ(Column(FFile, id, "KeyWords").trimmed(), QStringLiteral("both"));
}

// An empty collection gives exactly one message, and the window stays hidden.
TEST_F(PropertiesSeveral, NothingToShowSaysSo) {
    TPropertiesForm* window = Track(PropertyManager().NewSimpleProperty());
    window->ExecuteItems(TMediaItemCollection(), QImage());
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Unable to load info: item not found!")});
    EXPECT_FALSE(window->isVisible());
}

} // namespace
