/*
 * Saves edits of media items through BatchUpdateDBInfo for a selection and UpdateDBInfo for a
 * single item, then compares three traces: the columns in the file, the change events and the
 * calls made to the progress window. Each test inserts rows, fills the matching items in FItems,
 * describes the edit in a TUserDBInfoInput and runs the save. The batch works per field, with
 * separate events, while the single save gathers its changes in one event.
 * ApplyUserInputToMediaItem is tested on a bare item without a database. The progress factory is
 * replaced for the length of each test.
 */
#include "RepositoryTestSupport.h"
#include "uActionProgress.h"
#include "uDBInfoEditorUtils.h"
#include "uGroups.h"
#include "uMediaItem.h"
#include "uUpdaterStorage.h"

#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Writes down what the save asked of its progress window.
class TRecordingProgress : public IActionProgress {
public:
    // The log is borrowed from the fixture, so it can still be read after the save has let go of
    // the window.
    explicit TRecordingProgress(QStringList& log) : FLog(log) {}
    void SetOneOperation(bool value) override { FLog << QStringLiteral("one %1").arg(value); }
    void SetXPosition(qint64 value) override { FLog << QStringLiteral("x %1").arg(value); }
    void SetMaxPosCurrentOperation(qint64 value) override { FLog << QStringLiteral("max %1").arg(value); }
    void SetOperationCount(qint64 value) override { FLog << QStringLiteral("count %1").arg(value); }
    void SetOperationPosition(qint64 value) override { FLog << QStringLiteral("op %1").arg(value); }
    void SetCanClosedByUser(bool value) override { FLog << QStringLiteral("closable %1").arg(value); }
    void DoFormShow() override { FLog << QStringLiteral("show"); }
    // No test here plays a user closing the window, so a save is never told to stop.
    bool Closed() const override { return false; }
    void Release() override { FLog << QStringLiteral("release"); }

private:
    QStringList& FLog;
};

// Holds the selection to be saved and the two recordings, events and progress calls, that the
// tests compare. The base class supplies the collection file and the context.
class DBInfoEditor : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        // The factory captures this fixture, so it must not stay installed after the test; the
        // previous one is kept for TearDown. Its bool argument is ignored.
        FSavedProgress = SetActionProgressFactory(
            [this](bool) { return std::make_shared<TRecordingProgress>(FProgressLog); });
    }
    void TearDown() override {
        SetActionProgressFactory(FSavedProgress);
        TRepositoryTest::TearDown();
    }

    // A record and its item as the window holds it.
    TMediaItem& AddRecord(const QString& name, const QVariantMap& values = {}) {
        const QString path = Path(name);
        // The row goes in first because the item needs its ID. Only the four texts below are
        // copied to the item: a Rating or Include given in the values reaches the row alone. A
        // text that is not given becomes a single blank in the item. Callers finish with the
        // returned reference before they add another record.
        const qint32 id = InsertImage(FFile, path, 1, values);
        TMediaItem& item = FItems.AddFile(path, 10);
        item.ID = id;
        item.KeyWords = values.value(QStringLiteral("KeyWords"), QStringLiteral(" ")).toString();
        item.Groups = values.value(QStringLiteral("Groups"), QStringLiteral(" ")).toString();
        item.Links = values.value(QStringLiteral("Links"), QStringLiteral(" ")).toString();
        item.Comment = values.value(QStringLiteral("Comment"), QStringLiteral(" ")).toString();
        return item;
    }
    QVariant Column(qint32 id, const QString& column) const {
        // Reads the file and not the item, so it shows what was really stored. The brackets quote
        // the column name.
        return ReadValue(FFile,
                         QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID=%2").arg(column).arg(id));
    }
    // The events of one field as "ID=value".
    QStringList EventsOf(TChangedField field, QString TEventValues::*value) const {
        QStringList list;
        // The match is exact: an event that carries the wanted field together with another one is
        // left out. The member pointer picks the text to print, so one helper serves keywords,
        // groups and links.
        for (const auto& event : FEvents.Events)
            if (event.Fields == TChangedFields{field})
                list << QStringLiteral("%1=%2").arg(event.ID).arg(event.Values.*value);
        return list;
    }

    TMediaItemCollection FItems;
    TEventRecorder FEvents;
    QStringList FProgressLog;
    TActionProgressFactory FSavedProgress;
};

TEST_F(DBInfoEditor, KeywordsSwapTheCommonWordsAndShareAStatementPerValue) {
    const qint32 sea = AddRecord("sea.jpg", {{"KeyWords", "sky sea"}}).ID;
    const qint32 sun = AddRecord("sun.jpg", {{"KeyWords", "sky sun"}}).ID;
    TUserDBInfoInput input;
    // The word both items share is "sky", and the input takes the place of that shared part. "sky
    // sea" gives up "sky", keeps its own "sea" and gains "sky tree", which ends as "sea sky tree".
    input.KeyWords = QStringLiteral("sky tree");
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    EXPECT_EQ(Column(sea, "KeyWords").toString(), QStringLiteral("sea sky tree"));
    EXPECT_EQ(Column(sun, "KeyWords").toString(), QStringLiteral("sun sky tree"));
    // Two statements, one event per ID in order; nothing else changed, so nothing else is raised.
    EXPECT_EQ(EventsOf(cfKeyWords, &TEventValues::KeyWords),
              (QStringList{QStringLiteral("%1=sea sky tree").arg(sea),
                           QStringLiteral("%1=sun sky tree").arg(sun)}));
    EXPECT_EQ(FEvents.Events.size(), 2u);
    // The exact order matters here. The window is set up before it is shown, "count 1" stands for
    // the one stepped operation, "x 1" and "x 2" follow the two different keyword values, and the
    // release comes last.
    EXPECT_EQ(FProgressLog, (QStringList{"closable 0", "count 1", "op 0", "one 0", "max 2", "x 0", "show",
                                         "op 1", "x 0", "max 0", "max 2", "x 1", "x 2", "release"}));
}

TEST_F(DBInfoEditor, ItemsEndingWithTheSameWordsShareOneStatement) {
    const qint32 first = AddRecord("a.jpg", {{"KeyWords", "sky sea"}}).ID;
    const qint32 second = AddRecord("b.jpg", {{"KeyWords", "sky sun"}}).ID;
    const qint32 third = AddRecord("c.jpg", {{"KeyWords", "sky"}}).ID;
    TUserDBInfoInput input;
    // Again only "sky" is shared, and the input adds "sea" and "sun". Each item ends with the same
    // three words whichever of them it had before, so the save can treat them as one value.
    input.KeyWords = QStringLiteral("sky sea sun");
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    // Their own texts would differ in order; the one statement writes the first's value to all three.
    for (const qint32 id : {first, second, third})
        EXPECT_EQ(Column(id, "KeyWords").toString(), QStringLiteral("sea sky sun")) << id;
    // One statement still means one event per item, each with the text that was written and not
    // the order its own words would have given.
    EXPECT_EQ(EventsOf(cfKeyWords, &TEventValues::KeyWords),
              (QStringList{QStringLiteral("%1=sea sky sun").arg(first),
                           QStringLiteral("%1=sea sky sun").arg(second),
                           QStringLiteral("%1=sea sky sun").arg(third)}));
    EXPECT_TRUE(FProgressLog.contains("max 1")) << "one packed entry";
}

TEST_F(DBInfoEditor, GroupsAndLinksKeepEachItemsOwn) {
    // Both items share group x and the link "[5]{a}1;", while group y and the link "[5]{c}x;"
    // belong to the second item alone. The edit replaces only the shared parts, so the second item
    // must keep y and its own link in front.
    const qint32 first = AddRecord("a.jpg", {{"Groups", "${x}[#X#]"}, {"Links", "[5]{a}1;"}}).ID;
    const qint32 second =
        AddRecord("b.jpg", {{"Groups", "${x}[#X#]${y}[#Y#]"}, {"Links", "[5]{c}x;[5]{a}1;"}}).ID;
    TUserDBInfoInput input;
    // Handing the shared keywords back is how a test leaves keywords alone. They carry no flag in
    // these inputs, unlike links, comment or rating.
    input.KeyWords = FItems.SharedKeyWords();
    input.Groups = QStringLiteral("${z}[#Z#]");
    input.Links = QStringLiteral("[5]{a}9;");
    input.LinksChanged = true;
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    EXPECT_TRUE(TGroups::SameGroupStrings(Column(first, "Groups").toString(), "${z}[#Z#]"));
    EXPECT_TRUE(TGroups::SameGroupStrings(Column(second, "Groups").toString(), "${y}[#Y#]${z}[#Z#]"));
    EXPECT_EQ(Column(first, "Links").toString(), QStringLiteral("[5]{a}9;"));
    EXPECT_EQ(Column(second, "Links").toString(), QStringLiteral("[5]{c}x;[5]{a}9;"));
    EXPECT_EQ(EventsOf(cfLinks, &TEventValues::Links),
              (QStringList{QStringLiteral("%1=[5]{a}9;").arg(first),
                           QStringLiteral("%1=[5]{c}x;[5]{a}9;").arg(second)}));
    EXPECT_EQ(EventsOf(cfGroups, &TEventValues::Groups).size(), 2);
    EXPECT_TRUE(EventsOf(cfKeyWords, &TEventValues::KeyWords).isEmpty());
}

TEST_F(DBInfoEditor, TextsAreStoredVerbatim) {
    const qint32 id = AddRecord("a.jpg", {{"Rating", 4}}).ID;
    // The texts are the name of a column, a mix of both quote characters, and characters that
    // would end a statement and start an SQL comment. Each would change the statement if it were
    // pasted in as it is.
    for (const QString& text :
         {QStringLiteral("Rating"), QStringLiteral("a\"b'c"), QStringLiteral("x);--")}) {
        TUserDBInfoInput input;
        input.KeyWords = text;
        input.Comment = text;
        input.CommentChanged = true;
        BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
        EXPECT_EQ(Column(id, "KeyWords").toString(), text);
        EXPECT_EQ(Column(id, "Comment").toString(), text);
        // Brings the item in line with the row, so the next text starts from what is stored.
        FItems.Items(0).KeyWords = text;
        FItems.Items(0).Comment = text;
    }
    // The rating was never flagged, so three saves with the text "Rating" in other columns must
    // leave its 4 alone.
    EXPECT_EQ(Column(id, "Rating").toInt(), 4);
}

TEST_F(DBInfoEditor, FlagsDatesAndTimesRunOneStatementForTheSelection) {
    const qint32 first =
        AddRecord("a.jpg", {{"DateToAdd", 45000.0}, {"IsDate", 1}, {"aTime", 0.25}, {"IsTime", 1}}).ID;
    const qint32 second = AddRecord("b.jpg", {{"DateToAdd", 45001.0}, {"IsDate", 1}, {"Include", 1}}).ID;
    TUserDBInfoInput input;
    input.KeyWords = FItems.SharedKeyWords();
    input.Groups = FItems.SharedGroups();
    input.DateChanged = true; // IsDate off: only the flag goes
    input.Date = 46000;
    input.TimeChanged = true;
    input.IsTime = true;
    // Only the fraction of the day is stored for a time: 45000.75 becomes 0.75.
    input.Time = 45000.75;
    input.IncludeChanged = true;
    input.Include = false;
    input.RatingChanged = true;
    input.Rating = 3;
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    EXPECT_EQ(Column(first, "IsDate").toInt(), 0);
    // With the date switched off, the 46000 in the input is ignored and each row keeps its own
    // day.
    EXPECT_EQ(Column(first, "DateToAdd").toDouble(), 45000.0);
    EXPECT_EQ(Column(second, "DateToAdd").toDouble(), 45001.0);
    EXPECT_DOUBLE_EQ(Column(second, "aTime").toDouble(), 0.75);
    EXPECT_EQ(Column(second, "IsTime").toInt(), 1);
    EXPECT_EQ(Column(first, "Include").toInt(), 0);
    EXPECT_EQ(Column(second, "Rating").toInt(), 3);
    // Shows the order of the statements: include, rating, date, time, with both items announced
    // before the next field. A date switched off announces its flag alone, while a time switched
    // on announces value and flag together.
    QList<TChangedFields> sets;
    for (const auto& event : FEvents.Events)
        sets << event.Fields;
    EXPECT_EQ(sets, (QList<TChangedFields>{{cfInclude},
                                           {cfInclude},
                                           {cfRating},
                                           {cfRating},
                                           {cfIsDate},
                                           {cfIsDate},
                                           {cfTime, cfIsTime},
                                           {cfTime, cfIsTime}}));
    EXPECT_TRUE(FProgressLog.isEmpty()) << "no stepped operation, no progress window";

    FEvents.Events.clear();
    // Clears the flags of the first save, so only the date runs this time. Now IsDate is on, and
    // the day and its flag are written and announced together.
    input = {};
    input.KeyWords = FItems.SharedKeyWords();
    input.Groups = FItems.SharedGroups();
    input.DateChanged = true;
    input.IsDate = true;
    input.Date = 46000;
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    EXPECT_EQ(Column(first, "DateToAdd").toDouble(), 46000.0);
    EXPECT_EQ(Column(first, "IsDate").toInt(), 1);
    ASSERT_EQ(FEvents.Events.size(), 2u);
    EXPECT_EQ(FEvents.Events[0].Fields, (TChangedFields{cfDate, cfIsDate}));
    EXPECT_EQ(FEvents.Events[0].Values.Date, 46000.0);
}

TEST_F(DBInfoEditor, AnUnchangedCommentRunsNothing) {
    const qint32 first = AddRecord("a.jpg", {{"Comment", "same"}}).ID;
    AddRecord("b.jpg", {{"Comment", "same"}});
    // Writing an equal comment would leave no trace in the row, so the trigger turns any write to
    // that column into an error.
    Execute(FFile, {"CREATE TRIGGER NoComment BEFORE UPDATE OF Comment ON ImageTable BEGIN "
                    "SELECT RAISE(ABORT, 'comment written'); END"});
    TUserDBInfoInput input;
    input.KeyWords = FItems.SharedKeyWords();
    input.Groups = FItems.SharedGroups();
    input.CommentChanged = true;
    input.Comment = QStringLiteral("same");
    EXPECT_NO_THROW(BatchUpdateDBInfo(*FContext, nullptr, FItems, input));
    EXPECT_TRUE(FEvents.Events.empty());
    EXPECT_EQ(Column(first, "Comment").toString(), QStringLiteral("same"));
}

TEST_F(DBInfoEditor, AFailingStatementRaisesAfterTheWindowIsReleased) {
    const qint32 id = AddRecord("a.jpg").ID;
    // The trigger makes the comment statement fail after the rating statement has already run.
    Execute(FFile, {"CREATE TRIGGER NoComment BEFORE UPDATE OF Comment ON ImageTable BEGIN "
                    "SELECT RAISE(ABORT, 'comment refused'); END"});
    TUserDBInfoInput input;
    input.KeyWords = FItems.SharedKeyWords();
    input.Groups = FItems.SharedGroups();
    input.RatingChanged = true;
    input.Rating = 5;
    input.CommentChanged = true;
    input.Comment = QStringLiteral("new");
    bool raised = false;
    try {
        BatchUpdateDBInfo(*FContext, nullptr, FItems, input);
    } catch (const std::exception&) {
        raised = true;
        // Checked inside the handler because the window must already be gone when the error
        // reaches the caller, who may want to show a message.
        EXPECT_EQ(FProgressLog.last(), QStringLiteral("release"));
    }
    EXPECT_TRUE(raised);
    // The statements do not share one transaction that is rolled back: the rating keeps its 5 and
    // has been announced, while the comment raises no event.
    EXPECT_EQ(Column(id, "Rating").toInt(), 5) << "what ran before stays";
    ASSERT_EQ(FEvents.Events.size(), 1u);
    EXPECT_EQ(FEvents.Events[0].Fields, TChangedFields{cfRating});
}

TEST_F(DBInfoEditor, FilesWithoutRecordsAreQueuedAndWaitedFor) {
    TUpdaterStorage store(FContext, false);
    const QString first = Path("new1.jpg");
    const QString second = Path("new2.jpg");
    // These files are only in the selection and have no row, so the save has to queue them and
    // wait for their IDs before it can finish.
    FItems.AddFile(first, 10);
    FItems.AddFile(second, 10);
    TUserDBInfoInput input;
    input.KeyWords = QStringLiteral("kw");
    input.RatingChanged = true;
    input.Rating = 2;
    input.IncludeChanged = true;
    input.Include = true;
    input.Comment = QStringLiteral("c");
    input.CommentChanged = true;
    // Plays the window: each added-file event gives the matching item its ID.
    TEventRecorder window;
    // Once both files are queued, the first is announced as added and then the second as failed.
    int announced = 0;
    // The save blocks this thread while it waits, so the timer can fire only if the save keeps
    // processing events. The outcomes are played from here, one per tick.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (announced == 0 && store.TaskCount() == 2) {
            EXPECT_TRUE(store.HasFileInQueue(first));
            EXPECT_TRUE(store.HasFileInQueue(second));
            // The ID is in place before the event goes out, so whoever reacts to the event already
            // finds it in the item.
            FItems.Items(0).ID = 71;
            TEventValues values;
            values.FileName = first;
            CollectionEvents().DoIDEvent(nullptr, 71, {cfAdded}, values);
            ++announced;
        } else if (announced == 1) {
            // A failed file is marked with -1 and announced without a record ID. It has to end the
            // wait as well, otherwise one bad file would hold the save forever.
            FItems.Items(1).ID = -1;
            CollectionEvents().DoIDEvent(nullptr, 0, {cfAddResult}, TEventValues());
            ++announced;
        }
    });
    poll.start(10);
    BatchUpdateDBInfo(*FContext, nullptr, FItems, input, &store);
    // A save that returned early would leave this below 2.
    EXPECT_EQ(announced, 2);
    // Nothing works through the store in this test, so both tasks are still queued; only the
    // events ended the wait.
    EXPECT_EQ(store.TaskCount(), 2);
    // Include and rating statements ran on "0" alone and raised nothing for the files.
    for (const auto& event : FEvents.Events)
        EXPECT_TRUE(event.Fields.Contains(cfAdded) || event.Fields.Contains(cfAddResult));
    EXPECT_TRUE(FProgressLog.contains("count 3")) << "keywords, comment and the wait";
    EXPECT_TRUE(FProgressLog.contains("x 1"));
    EXPECT_EQ(FProgressLog.last(), QStringLiteral("release"));
}

TEST_F(DBInfoEditor, ApplyUserInputToMediaItem) {
    TMediaItem item;
    // The first pass leaves the comment, keywords and groups of the input empty, and empty texts
    // do not overwrite what the item has.
    item.Comment = QStringLiteral("old");
    item.KeyWords = QStringLiteral("old");
    item.Rating = 2;
    item.Groups = QStringLiteral("${g}[#G#]");
    item.Links = QStringLiteral("[5]{a}1;");
    item.Date = 100;
    item.Time = 0.5;
    TUserDBInfoInput input;
    input.Rating = 4; // not changed: stays 2
    input.Include = true;
    input.IsDate = true;
    input.Date = 45000.9;
    input.Time = 45000.25; // IsTime off: the time stays
    // A text that cannot be read as links is dropped, so the item keeps its old link.
    input.Links = QStringLiteral("not links");
    ApplyUserInputToMediaItem(item, input);
    EXPECT_EQ(item.Comment, QStringLiteral("old"));
    EXPECT_EQ(item.KeyWords, QStringLiteral("old"));
    EXPECT_EQ(item.Rating, 2);
    EXPECT_EQ(item.Groups, QStringLiteral("${g}[#G#]"));
    EXPECT_TRUE(item.Include);
    // A date loses its time of day: 45000.9 is kept as 45000.0. Neither the date nor Include needs
    // a changed flag here; IsDate being on is enough.
    EXPECT_EQ(item.Date, 45000.0);
    EXPECT_EQ(item.Time, 0.5);
    EXPECT_TRUE(item.IsDate);
    EXPECT_FALSE(item.IsTime);
    EXPECT_EQ(item.Links, QStringLiteral("[5]{a}1;"));

    // The second pass reuses the same input. The comment goes over because it is no longer empty,
    // although CommentChanged is still off; the rating of 4 waits for its flag.
    input.Comment = QStringLiteral("c");
    input.KeyWords = QStringLiteral("k");
    input.RatingChanged = true;
    input.Groups = QStringLiteral("${h}[#H#]");
    input.IsTime = true;
    input.Links = QStringLiteral("[6]{w}u;");
    ApplyUserInputToMediaItem(item, input);
    EXPECT_EQ(item.Comment, QStringLiteral("c"));
    EXPECT_EQ(item.KeyWords, QStringLiteral("k"));
    EXPECT_EQ(item.Rating, 4);
    EXPECT_EQ(item.Groups, QStringLiteral("${h}[#H#]"));
    // With IsTime on, the time is the fraction of 45000.25, which replaces the old 0.5.
    EXPECT_DOUBLE_EQ(item.Time, 0.25);
    EXPECT_EQ(item.Links, QStringLiteral("[6]{w}u;"));
}

TEST_F(DBInfoEditor, UpdateDBInfoWritesWhatDiffersAndRaisesOneEvent) {
    const TMediaItem& item = AddRecord("a.jpg", {{"Rating", 5}, {"Include", 1}, {"IsDate", 1}});
    QObject sender;
    TUserDBInfoInput input;
    input.Comment = QStringLiteral("Rating");
    input.CommentChanged = true;
    input.KeyWords = QStringLiteral("a\"b'c");
    input.Groups = QStringLiteral("${g}[#G#]");
    input.Rating = 1;
    input.RatingChanged = true;
    // Stored and announced as the whole day, 45000.0.
    input.Date = 45000.6;
    input.IsDate = true;
    input.DateChanged = true;
    input.Time = 0.5;
    input.IsTime = true;
    input.TimeChanged = true;
    input.Links = QStringLiteral("[5]{a}1;");
    input.LinksChanged = true;
    input.IncludeChanged = true; // Include off
    UpdateDBInfo(*FContext, &sender, item, input);
    EXPECT_EQ(Column(item.ID, "Comment").toString(), QStringLiteral("Rating"));
    EXPECT_EQ(Column(item.ID, "KeyWords").toString(), QStringLiteral("a\"b'c"));
    EXPECT_EQ(Column(item.ID, "Groups").toString(), QStringLiteral("${g}[#G#]"));
    EXPECT_EQ(Column(item.ID, "Rating").toInt(), 1);
    EXPECT_EQ(Column(item.ID, "DateToAdd").toDouble(), 45000.0);
    EXPECT_EQ(Column(item.ID, "IsDate").toInt(), 1);
    EXPECT_EQ(Column(item.ID, "aTime").toDouble(), 0.5);
    EXPECT_EQ(Column(item.ID, "IsTime").toInt(), 1);
    EXPECT_EQ(Column(item.ID, "Links").toString(), QStringLiteral("[5]{a}1;"));
    EXPECT_EQ(Column(item.ID, "Include").toInt(), 0);
    // Ten fields change and still make a single event. The batch save would announce them field by
    // field.
    ASSERT_EQ(FEvents.Events.size(), 1u);
    const auto& event = FEvents.Events[0];
    EXPECT_EQ(event.Sender, &sender);
    EXPECT_EQ(event.ID, item.ID);
    EXPECT_EQ(event.Fields, (TChangedFields{cfRating, cfComment, cfKeyWords, cfDate, cfTime, cfIsDate,
                                            cfIsTime, cfGroups, cfInclude, cfLinks}));
    EXPECT_EQ(event.Values.KeyWords, QStringLiteral("a\"b'c"));
    EXPECT_EQ(event.Values.Date, 45000.0);
    // The record is named by the event's own ID, and the one inside the values stays unset.
    EXPECT_EQ(event.Values.ID, 0);
}

// What another window stored stays: a field not flagged, or equal to the item the editor loaded, is
// neither written nor announced (the file would get it through the event).
TEST_F(DBInfoEditor, UpdateDBInfoLeavesWhatTheEditDoesNotChange) {
    // This is the row as another window left it. The items built from it below are made stale on
    // purpose, so a field written back from the editor without need shows up as a changed column.
    const QVariantMap stored = {{"Rating", 4},           {"Comment", "newer"}, {"KeyWords", "sky sea"},
                                {"Groups", "${g}[#G#]"}, {"IsDate", 1},        {"DateToAdd", 45100},
                                {"IsTime", 1},           {"aTime", 0.25},      {"Links", "[5]{a}1;"},
                                {"Include", 1}};
    // Edit prepares the item as the editor loaded it and the input as the user left it. Fields is
    // the expected event, where an empty set means no event at all. Column names the one column
    // that may differ from the stored row afterwards, and null means none may.
    struct TCase {
        const char* Name;
        std::function<void(TMediaItem& loaded, TUserDBInfoInput& input)> Edit;
        TChangedFields Fields;
        const char* Column;
        QVariant Value;
    } cases[] = {
        {"nothing flagged, stale values", [](TMediaItem&, TUserDBInfoInput&) {}, {}, nullptr, {}},
        {"flagged but as loaded",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             input.CommentChanged = input.RatingChanged = input.LinksChanged = input.IncludeChanged = true;
             input.Comment = loaded.Comment = QStringLiteral("old");
             input.Rating = loaded.Rating = 2;
             input.Links = loaded.Links;
             input.Include = loaded.Include = true;
         },
         {},
         nullptr,
         {}},
        {"keywords as loaded, in another order",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             loaded.KeyWords = QStringLiteral("old words");
             // Compared as a set of words, so another order is no change and the stored "sky sea"
             // stays.
             input.KeyWords = QStringLiteral("words old");
         },
         {},
         nullptr,
         {}},
        {"the date as loaded",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             input.DateChanged = input.IsDate = loaded.IsDate = true;
             // The input still has a time of day and the loaded item does not. Both fall on day
             // 45000, so nothing differs.
             input.Date = 45000.7;
             loaded.Date = 45000;
         },
         {},
         nullptr,
         {}},
        {"only the rating edited",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             // Three ratings are in play: 4 in the row, 0 in the loaded item and 3 from the user.
             // The user's differs from the loaded one, so 3 is written.
             input.RatingChanged = true;
             input.Rating = 3;
             loaded.Rating = 0;
         },
         {cfRating},
         "Rating",
         3},
        {"only the groups edited",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             loaded.Groups = QStringLiteral("${g}[#G#]");
             input.Groups = QStringLiteral("${g}[#G#]${h}[#H#]");
         },
         {cfGroups},
         "Groups",
         QStringLiteral("${g}[#G#]${h}[#H#]")},
        {"the date taken off keeps the stored day",
         [](TMediaItem& loaded, TUserDBInfoInput& input) {
             // IsDate stays off in the input, so only the flag is written. The loop at the end
             // proves that the day 45100 is still there.
             input.DateChanged = true;
             loaded.IsDate = true;
         },
         {cfIsDate},
         "IsDate",
         0},
    };
    for (const TCase& c : cases) {
        FEvents.Events.clear();
        TMediaItem& loaded = AddRecord(QStringLiteral("%1.jpg").arg(c.Name), stored);
        // AddRecord copied the stored texts into the item. Emptying them makes the item older than
        // the row and equal to the untouched input, so a case that sets no text has no text
        // change.
        loaded.Comment.clear();
        loaded.KeyWords.clear();
        loaded.Groups.clear();
        loaded.Links.clear();
        TUserDBInfoInput input;
        c.Edit(loaded, input);
        UpdateDBInfo(*FContext, nullptr, loaded, input);
        if (c.Fields.Empty()) {
            EXPECT_TRUE(FEvents.Events.empty()) << c.Name;
        } else {
            ASSERT_EQ(FEvents.Events.size(), 1u) << c.Name;
            EXPECT_EQ(FEvents.Events[0].Fields, c.Fields) << c.Name;
            EXPECT_EQ(Column(loaded.ID, c.Column), c.Value) << c.Name;
        }
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!c.Column || it.key() != QLatin1String(c.Column)) {
                // Compared as text because a number may come back in another type than it was
                // given in, for example a day stored as an integer and read as a real.
                EXPECT_EQ(Column(loaded.ID, it.key()).toString(), it.value().toString())
                    << c.Name << ": " << it.key().toStdString();
            }
        }
    }
}

} // namespace
