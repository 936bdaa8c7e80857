// The explorer's Info tab after the picture's information was changed elsewhere (the properties window,
// the item menu, the viewer): it shows what is stored now, and its Save writes only what was edited
// there, in the collection and in the file; while an edit is pending, the fields not edited follow. The
// properties window of several pictures follows such a change too. A save that touches no date writes
// none into the file. A file the collection refuses for good is told about, and its editors take no
// more edits.
#include "InfoEditSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerSelectionInfo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>

using namespace Scenario;

namespace {

// The change helpers build the picture's path from these two names, while the tests take the path
// MakePhotos returns first. Both must lead to the same file, or a change would land on a picture
// the test does not look at.
const QString Trip = QStringLiteral("Pictures/Trip");
const QString Photo = QStringLiteral("IMG_0001.jpg");

// What the picture holds after the other editor's change and the Info tab's save.
struct TExpected {
    // The rating after the Info tab's save: the star clicked there if the case has one, otherwise
    // the one the change elsewhere gave.
    int Rating = 0;
    // The words are split at spaces and looked for one by one, so their order does not matter.
    // Left empty, the loops over them do not run and the keywords go unchecked.
    QString KeyWords; // every word of it among the stored ones
    QString Comment;
    // Kept apart from DaysOn because a year's step is turned into days by the calendar, while
    // DaysOn is taken as it stands.
    int YearsOn = 0; // the date's year after the change, from the photo's 2021
    int DaysOn = 0;  // and its days from the day loaded
};

struct TStaleCase {
    const char* Name;
    // The change made elsewhere while the Info tab shows the picture.
    std::function<void(TExplorer&)> Change;
    // The edit made in the Info tab afterwards: a star, or else a comment typed.
    int Star;
    // Read only when Star is 0; a case with a star leaves it empty.
    QString TypedComment;
    TExpected Expected;
};

// Edits the comment, keywords, rating and date in one go, so that a later save elsewhere has four
// values it could put back wrongly. It returns void because ASSERT macros need that. A failed one
// leaves only this function, and the calling test runs on with a failure recorded.
void ChangeInProperties(TExplorer& explorer) {
    QWidget* window = OpenProperties(explorer, Photo);
    ASSERT_NE(window, nullptr) << "no properties window opened";
    auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
    auto* date = qobject_cast<QDateEdit*>(Child(window, QStringLiteral("DateEdit")));
    auto* comment = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("CommentMemo")));
    auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
    QWidget* rating = Child(window, QStringLiteral("RatingEdit"));
    ASSERT_TRUE(save && date && comment && keywords && rating);
    // The editors are touched only once the date is enabled and reads 2021, the year of the photo.
    // That shows the picture's values have arrived, so loading them can not overwrite what is
    // typed next.
    ASSERT_TRUE(WaitFor([&] { return date->isEnabled() && date->date().year() == 2021; }))
        << "the date reads " << date->date().toString(Qt::ISODate).toStdString();
    Click(comment);
    Type(comment, QStringLiteral("harbour at dawn"));
    Click(keywords);
    Type(keywords, QStringLiteral("harbour boats"));
    ClickStar(rating, 2);
    // The year section is chosen after the focus is given, as a date edit gaining the focus by Tab
    // selects a section itself. Key up then steps that section alone, from 2021 to 2022, which is
    // the YearsOn of 1 in the case's expectation.
    date->setFocus(Qt::TabFocusReason);
    date->setCurrentSection(QDateTimeEdit::YearSection);
    Key(date, Qt::Key_Up);
    ASSERT_EQ(date->date().year(), 2022);
    ASSERT_TRUE(save->isEnabled());
    Click(save);
    // Waits for the comment to reach the collection before Done is clicked, so the window is not
    // left while its save is still under way.
    ASSERT_TRUE(WaitFor([&] {
        return Stored(HomePath(Trip + u'/' + Photo), QStringLiteral("Comment")).toString() ==
               QStringLiteral("harbour at dawn");
    })) << "the properties window did not save";
    Click(Child(window, QStringLiteral("BtDone")));
}

// The 3 given here has to match what the tables expect: Rating 3, Stars 3, and the two checks for
// 3 in the pending Info tab case.
void RateThroughTheItemMenu(TExplorer& explorer) {
    RatePictureThroughItemMenu(explorer, HomePath(Trip + u'/' + Photo), 3);
}

// Moves the date on by seven days and gives no star, which is why its case expects DaysOn 7 and
// takes the rating from the tab.
void DateThroughTheItemMenu(TExplorer& explorer) {
    DatePictureAWeekOnThroughItemMenu(explorer, HomePath(Trip + u'/' + Photo));
}

// Gives 2 stars, the Rating its case expects to survive a comment typed in the tab.
void RateInTheViewer(TExplorer& explorer) {
    RatePictureInViewer(explorer, HomePath(Trip + u'/' + Photo), 2);
}

// GoogleTest finds this by the argument's type and prints the case by name in its messages instead
// of as raw bytes. It has to stay in the namespace of the type to be found.
void PrintTo(const TStaleCase& c, std::ostream* out) {
    *out << c.Name;
}

// WithParamInterface adds GetParam to a fixture whose base, TScenario, knows nothing of
// parameters. The other fixtures with cases below are built the same way.
class StaleInfoTab : public TScenario, public testing::WithParamInterface<TStaleCase> {};

// Shows the picture in the tab, changes it elsewhere, then edits a single field in the tab and
// saves. The fields not edited must come out as the other editor left them, first in the
// collection and then in the file.
TEST_P(StaleInfoTab, SavingItKeepsWhatWasStoredMeanwhile) {
    const TStaleCase& c = GetParam();
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    // Kept from before the program runs, so a case that changes no date can compare the whole tag
    // at the end. The year must be 2021 because YearsOn is counted from there.
    const QString taken = RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal");
    ASSERT_TRUE(taken.startsWith(QStringLiteral("2021:"))) << taken.toStdString();
    // Declared outside the lambda but filled inside it, once the collection has settled and holds
    // the photo. The later day checks measure from this value.
    int loadedDay = 0;
    // The lambda is the user's session. A failed ASSERT in it returns from the lambda only, so the
    // check of the exit code after it still runs.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        // With a single record, the values read by path later on can not come from a duplicate.
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);
        loadedDay = StoredDay(photo);
        ShowInfoOf(explorer, Photo);
        const TInfoTab info(explorer);

        // Comes after the tab has loaded the picture and before the tab's own edit. In any other
        // order the tab would hold no outdated values, and the test would show nothing.
        c.Change(explorer);
        // The tab shows the rating stored now.
        EXPECT_TRUE(WaitFor(
            [&] { return info.ShownRating() == Stored(photo, QStringLiteral("Rating")).toInt(); }, 5000))
            << "the Info tab shows the rating " << info.ShownRating() << ", the collection holds "
            << Stored(photo, QStringLiteral("Rating")).toInt();

        // Just one field is edited. In the first case the star goes from 2 to 4 while the comment,
        // keywords and date must stay; in the comment cases it is the rating that must stay.
        if (c.Star > 0) {
            ClickStar(info.Rating, c.Star);
        } else {
            Click(info.Comment);
            Type(info.Comment, c.TypedComment);
        }
        info.SaveEdits();
        // The collection is polled rather than read once, since the save need not have ended when
        // SaveEdits returns. The checks after this one read the remaining values directly.
        ASSERT_TRUE(WaitFor(
            [&] { return Stored(photo, QStringLiteral("Rating")).toInt() == c.Expected.Rating; }, 10000))
            << "the collection holds the rating " << Stored(photo, QStringLiteral("Rating")).toInt();
        const QString keywords = Stored(photo, QStringLiteral("KeyWords")).toString();
        for (const QString& word : c.Expected.KeyWords.split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(keywords.contains(word))
                << "the collection lost the keyword " << word.toStdString() << ": " << keywords.toStdString();
        EXPECT_EQ(Stored(photo, QStringLiteral("Comment")).toString().trimmed(), c.Expected.Comment);
        // The days moved, less DaysOn, must equal the length of the years moved. After the
        // properties window that is 365 - 0 against the 365 days from 1 January 2021 to 1 January
        // 2022; after the item menu's week it is 7 - 7 against 0.
        EXPECT_EQ(StoredDay(photo) - loadedDay - c.Expected.DaysOn,
                  QDate(2021, 1, 1).daysTo(QDate(2021 + c.Expected.YearsOn, 1, 1)))
            << "the collection's date moved by " << StoredDay(photo) - loadedDay << " days";

        // The file follows the collection.
        const auto fileHolds = [&] {
            // The file is read afresh at each poll, and both values must be there in the same
            // reading, so a half-finished update does not pass.
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
            return file.Tag("Exif.Image.Rating") == QString::number(c.Expected.Rating) &&
                   WindowsText(file, "Exif.Image.XPComment") == c.Expected.Comment;
        };
        EXPECT_TRUE(WaitFor(fileHolds, 10000))
            << "the file holds the rating "
            << RealPhoto::ReadBack(photo).Tag("Exif.Image.Rating").toStdString() << " and the comment "
            << WindowsText(RealPhoto::ReadBack(photo), "Exif.Image.XPComment").toStdString();
        // Once the collection is quiet, some more time is given before the file is read again. A
        // late write that drops the keywords or shifts the date then shows in the checks below.
        ASSERT_TRUE(WaitForCollectionToSettle());
        Pause(1500);
        const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
        const QString fileWords = WindowsText(file, "Exif.Image.XPKeywords");
        for (const QString& word : c.Expected.KeyWords.split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(fileWords.contains(word))
                << "the file lost the keyword " << word.toStdString() << ": " << fileWords.toStdString();
        // Only the year is compared here, which suits the cases that move the date; the exact
        // comparison follows for those that do not.
        EXPECT_TRUE(
            file.Tag("Exif.Photo.DateTimeOriginal").startsWith(QString::number(2021 + c.Expected.YearsOn)))
            << "the file is dated " << file.Tag("Exif.Photo.DateTimeOriginal").toStdString();
        // With no date change expected, the tag must match to the second what the file held at the
        // start. A save that rewrote the date with another time of day would fail here though the
        // year is right.
        if (c.Expected.DaysOn == 0 && c.Expected.YearsOn == 0) {
            EXPECT_EQ(file.Tag("Exif.Photo.DateTimeOriginal"), taken);
        }
    });
    EXPECT_EQ(code, 0);
}

// In the first row the properties window gives 2 stars and the tab 4, so 4 is expected, with
// everything else from the window. The names become parts of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scenario, StaleInfoTab,
    testing::Values(TStaleCase{"AfterSaveInProperties",
                               ChangeInProperties,
                               4,
                               {},
                               {4, QStringLiteral("harbour boats"), QStringLiteral("harbour at dawn"), 1, 0}},
                    TStaleCase{"AfterRatingInTheItemMenu",
                               RateThroughTheItemMenu,
                               0,
                               QStringLiteral("calm sea"),
                               {3, {}, QStringLiteral("calm sea"), 0, 0}},
                    TStaleCase{"AfterDateInTheItemMenu", DateThroughTheItemMenu, 4, {}, {4, {}, {}, 0, 7}},
                    TStaleCase{"AfterRatingInTheViewer",
                               RateInTheViewer,
                               0,
                               QStringLiteral("calm sea"),
                               {2, {}, QStringLiteral("calm sea"), 0, 0}}),
    [](const testing::TestParamInfo<TStaleCase>& info) { return std::string(info.param.Name); });

// The Info tab's thumbnail carries the picture's rating mark as the list does: a rating given elsewhere
// redraws it, as a fresh pick of the picture would draw it.
struct TRatingElsewhere {
    const char* Name;
    // Has to leave the picture with a rating other than 0, which the test asserts; otherwise there
    // would be no mark for the thumbnail to gain.
    std::function<void(TExplorer&)> Change;
};

class StaleInfoThumbnail : public TScenario, public testing::WithParamInterface<TRatingElsewhere> {};

// Compares three drawings of one thumbnail: before the change, after it, and after the picture is
// picked anew. Two photos are made because the fresh pick needs another picture to go to in
// between.
TEST_P(StaleInfoThumbnail, ShowsTheRatingGivenElsewhere) {
    const QString photo = MakePhotos(HomePath(Trip), 2).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ShowInfoOf(explorer, Photo);
        const TExplorerSelectionInfo& selection = explorer.Form().SelectionInfo();
        ASSERT_TRUE(WaitFor([&] { return !selection.InfoPicture().isNull(); }, 10000)) << "no thumbnail";
        // The first drawing that is not null may still be replaced by a later one. The pause lets
        // that happen before the picture is kept, or the replacement would be taken for the answer
        // to the change.
        Pause(1000);
        const QImage before = selection.InfoPicture();

        GetParam().Change(explorer);
        // Tells a change that never reached the collection from a thumbnail that did not follow
        // it.
        ASSERT_NE(Stored(photo, QStringLiteral("Rating")).toInt(), 0);
        // The comparison of two QImage values goes by their contents, so a redraw that gives the
        // same picture does not count as a change.
        EXPECT_TRUE(WaitFor([&] { return selection.InfoPicture() != before; }, 10000))
            << "the Info tab's thumbnail still shows the rating it had";
        // Again lets the drawing come to rest, as this one serves as the model for the fresh pick.
        Pause(1000);
        const QImage followed = selection.InfoPicture();
        // Going to the second picture and back makes the tab load the first one anew instead of
        // keeping what it shows.
        ShowInfoOf(explorer, QStringLiteral("IMG_0002.jpg"));
        ShowInfoOf(explorer, Photo);
        EXPECT_TRUE(WaitFor([&] { return selection.InfoPicture() == followed; }, 10000))
            << "a fresh pick of the picture draws another thumbnail than the one shown after the change";
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, StaleInfoThumbnail,
                         testing::Values(TRatingElsewhere{"SaveInProperties", ChangeInProperties},
                                         TRatingElsewhere{"ItemMenu", RateThroughTheItemMenu},
                                         TRatingElsewhere{"Viewer", RateInTheViewer}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A comment typed into the properties window, not saved yet, while the picture is rated elsewhere (the
// item menu, the Info tab): the window keeps the typed text, its stars show the rating stored now with
// no mark of a change it did not show, and its Save keeps the rating.
struct TRatedElsewhere {
    const char* Name;
    std::function<void(TExplorer&)> Rate;
    // Must be the number Rate gives: 3 through the item menu, 4 in the Info tab. The test waits
    // for it in the collection and in the window.
    int Stars;
};

void PrintTo(const TRatedElsewhere& c, std::ostream* out) {
    *out << c.Name;
}

// Rates and saves through the explorer's own tab while the properties window stays open on the
// same picture, so two editors hold it at once.
void RateFourInTheInfoTab(TExplorer& explorer) {
    ShowInfoOf(explorer, Photo);
    const TInfoTab info(explorer);
    ClickStar(info.Rating, 4);
    info.SaveEdits();
}

// Two fixtures are needed because a TEST_P test takes its case from the fixture, while a TEST_F
// test has no case to give.
class PendingPropertiesEdit : public TScenario {};
class PendingPropertiesRating : public TScenario, public testing::WithParamInterface<TRatedElsewhere> {};

// The window is opened and a comment typed first, then the rating is given elsewhere, and only
// then does the window save. This order makes the window's loaded rating outdated while its edit
// is still pending.
TEST_P(PendingPropertiesRating, StaysWhileThePictureIsRatedElsewhere) {
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    const int stars = GetParam().Stars;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        QWidget* window = OpenProperties(explorer, Photo);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* comment = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("CommentMemo")));
        // The cast is not checked at run time, so the child of this name has to stay a
        // Zarvik::TRating. The ASSERT below notices only a missing child.
        auto* rating = static_cast<Zarvik::TRating*>(Child(window, QStringLiteral("RatingEdit")));
        QWidget* reload = Child(window, QStringLiteral("ImgReloadInfo"));
        ASSERT_TRUE(save && comment && rating && reload);
        ASSERT_TRUE(WaitFor([&] { return comment->isEnabled(); }));
        Click(comment);
        Type(comment, QStringLiteral("typed first"));
        // Save being offered is the sign that the window counts the typed text as a pending edit;
        // without one there would be nothing for the change to disturb.
        ASSERT_TRUE(save->isEnabled());

        GetParam().Rate(explorer);
        // The collection is waited for first, so a failure in the next check can only mean that
        // the window did not follow.
        ASSERT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Rating")).toInt() == stars; }));
        EXPECT_TRUE(WaitFor([&] { return rating->Rating() == stars; }, 5000))
            << "the window shows " << rating->Rating() << " stars";
        EXPECT_FALSE(reload->isVisible()) << "the window marks a change it shows";
        EXPECT_EQ(comment->toPlainText(), QStringLiteral("typed first")) << "the typed comment was dropped";
        ASSERT_TRUE(save->isEnabled()) << "the typed comment cannot be saved any more";
        Click(save);
        EXPECT_TRUE(WaitFor([&] {
            return Stored(photo, QStringLiteral("Comment")).toString() == u"typed first";
        })) << "the collection holds the comment "
            << Stored(photo, QStringLiteral("Comment")).toString().toStdString();
        // Read after the comment has arrived, that is, after the window's save has written. A save
        // that also sent the rating loaded at the start would show here.
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), stars)
            << "the save put the old rating back";
        Click(Child(window, QStringLiteral("BtDone")));
        EXPECT_TRUE(WaitFor([&] {
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
            return file.Tag("Exif.Image.Rating") == QString::number(stars) &&
                   WindowsText(file, "Exif.Image.XPComment") == u"typed first";
        })) << "the file holds the rating "
            << RealPhoto::ReadBack(photo).Tag("Exif.Image.Rating").toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, PendingPropertiesRating,
                         testing::Values(TRatedElsewhere{"ItemMenu", RateThroughTheItemMenu, 3},
                                         TRatedElsewhere{"InfoTab", RateFourInTheInfoTab, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two pictures picked whose ratings differ: neither the Info tab nor their properties window shows one
// picture's stars as theirs; with the same rating, both show it.
TEST_F(PendingPropertiesEdit, SeveralPicturesShowOnlyTheRatingTheyShare) {
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        // The first round rates the two pictures 1 and 5, which share nothing, so 0 stars are
        // expected. The second rates both 1, so 1 is expected, which also shows that the 0 before
        // was not simply an editor that never fills.
        for (const int second : {5, 1}) {
            RatePictureThroughItemMenu(explorer, photos[0], 1);
            RatePictureThroughItemMenu(explorer, photos[1], second);
            const int shared = second == 1 ? 1 : 0;
            // Opened anew in each round, after both ratings were given, so this checks what the
            // window loads and not how it follows a change.
            QWidget* window = OpenPropertiesOfTheFirstTwo(explorer);
            ASSERT_NE(window, nullptr) << "no properties window opened";
            auto* rating = static_cast<Zarvik::TRating*>(Child(window, QStringLiteral("RatingEdit")));
            ASSERT_NE(rating, nullptr);
            EXPECT_TRUE(WaitFor([&] { return rating->Rating() == shared; }, 5000))
                << "the window of 1 and " << second << " stars shows " << rating->Rating();
            Click(Child(window, QStringLiteral("BtDone")));
            // The tab is only brought to the front. Showing a single picture with ShowInfoOf would
            // give up the selection of two that the tab has to speak for.
            ShowLeftTab(explorer, QStringLiteral("Info"));
            const TInfoTab info(explorer);
            EXPECT_TRUE(WaitFor([&] { return info.ShownRating() == shared; }, 5000))
                << "the Info tab of 1 and " << second << " stars shows " << info.ShownRating();
        }
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

// A comment typed into the Info tab, not saved yet, while the picture's rating, date or keywords change
// elsewhere: the fields not edited show the new values at once, the typed comment stays, and Save
// keeps both in the collection and the file.
struct TPendingCase {
    const char* Name;
    std::function<void(TExplorer&)> Change;
    // The tab's untouched field shows what is stored now; what it shows otherwise.
    std::function<bool(TExplorer&, const QString& photo, std::string& shown)> Follows;
    // The stored value of the change still there after the Save.
    std::function<bool(const QString& photo)> Kept;
};

void PrintTo(const TPendingCase& c, std::ostream* out) {
    *out << c.Name;
}

// Changes nothing but the keywords, so the case shows that single field being followed. It starts
// from keywords that are enabled and ends only when the collection holds them.
void SaveKeywordsInProperties(TExplorer& explorer) {
    QWidget* window = OpenProperties(explorer, Photo);
    ASSERT_NE(window, nullptr) << "no properties window opened";
    auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
    auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
    ASSERT_TRUE(save && keywords);
    ASSERT_TRUE(WaitFor([&] { return keywords->isEnabled(); }));
    Click(keywords);
    Type(keywords, QStringLiteral("harbour boats"));
    ASSERT_TRUE(save->isEnabled());
    Click(save);
    ASSERT_TRUE(WaitFor([&] {
        return Stored(HomePath(Trip + u'/' + Photo), QStringLiteral("KeyWords"))
            .toString()
            .contains(u"boats");
    })) << "the properties window did not save";
    Click(Child(window, QStringLiteral("BtDone")));
}

class PendingInfoTabEdit : public TScenario, public testing::WithParamInterface<TPendingCase> {};

// The tab's edit comes before the change elsewhere, the reverse of the first test. Here the tab
// must refresh the untouched fields around a pending edit without dropping it, and then save both.
TEST_P(PendingInfoTabEdit, TheFieldsNotEditedFollowAChangeMadeElsewhere) {
    const TPendingCase& c = GetParam();
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    const QString typed = QStringLiteral("typed first");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);
        ShowInfoOf(explorer, Photo);
        const TInfoTab info(explorer);
        Click(info.Comment);
        Type(info.Comment, typed);
        // Makes sure the typed comment is pending before the change comes; otherwise the tab could
        // simply reload and the test would pass without an edit at stake.
        ASSERT_TRUE(info.Save->isEnabled());

        c.Change(explorer);
        std::string shown;
        EXPECT_TRUE(WaitFor([&] { return c.Follows(explorer, photo, shown); }, 5000))
            << "the Info tab still shows " << shown;
        EXPECT_EQ(info.Comment->toPlainText(), typed) << "the typed comment was dropped";
        ASSERT_TRUE(info.Save->isEnabled()) << "the typed comment cannot be saved any more";

        info.SaveEdits();
        EXPECT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Comment")).toString() == typed; }))
            << "the collection holds the comment "
            << Stored(photo, QStringLiteral("Comment")).toString().toStdString();
        // Looks at the collection and the file for the value the other editor gave, now that the
        // tab's save has stored the comment.
        EXPECT_TRUE(c.Kept(photo)) << "the save undid the change made elsewhere";
        EXPECT_TRUE(WaitFor([&] {
            return WindowsText(RealPhoto::ReadBack(photo), "Exif.Image.XPComment") == typed;
        })) << "the file did not get the comment";
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Asked again once the collection is quiet, because the save itself could have made the
        // tab go back to the values it had loaded.
        EXPECT_TRUE(c.Follows(explorer, photo, shown)) << "after the save the tab shows " << shown;
    });
    EXPECT_EQ(code, 0);
    // Repeated after the session, so that a write made while the program was closing is covered
    // too.
    EXPECT_TRUE(c.Kept(photo)) << "the change made elsewhere is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, PendingInfoTabEdit,
    testing::Values(
        TPendingCase{"RatingFromTheItemMenu", RateThroughTheItemMenu,
                     [](TExplorer& explorer, const QString&, std::string& shown) {
                         const TInfoTab info(explorer);
                         shown = "the rating " + std::to_string(info.ShownRating());
                         return info.ShownRating() == 3;
                     },
                     [](const QString& photo) {
                         return Stored(photo, QStringLiteral("Rating")).toInt() == 3 &&
                                RealPhoto::ReadBack(photo).Tag("Exif.Image.Rating") == u"3";
                     }},
        TPendingCase{
            "DateFromTheItemMenu", DateThroughTheItemMenu,
            [](TExplorer& explorer, const QString& photo, std::string& shown) {
                // Looked up in the form at each poll, as the date is not taken from TInfoTab here.
                auto* date = qobject_cast<QDateEdit*>(Child(&explorer.Form(), QStringLiteral("DteDate")));
                shown = "the date " + date->date().toString(Qt::ISODate).toStdString();
                // The collection's day is a count from 30 December 1899, which is day 0. By that
                // count 1 January 2021 is day 44197.
                return QDate(1899, 12, 30).daysTo(date->date()) == StoredDay(photo);
            },
            [](const QString& photo) {
                // The way back from the count to a date, written as Exif writes it: 44197 gives
                // "2021:01:01". Only the beginning of the tag is compared, so the time of day is
                // left out.
                const QString stored =
                    QDate(1899, 12, 30).addDays(StoredDay(photo)).toString(QStringLiteral("yyyy:MM:dd"));
                return RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").startsWith(stored);
            }},
        TPendingCase{
            "KeywordsFromProperties", SaveKeywordsInProperties,
            [](TExplorer& explorer, const QString&, std::string& shown) {
                const TInfoTab info(explorer);
                shown = "the keywords \"" + info.KeyWords->toPlainText().toStdString() + '"';
                return info.KeyWords->toPlainText().contains(QStringLiteral("harbour boats"));
            },
            [](const QString& photo) {
                // The collection must hold the two words together, as they were typed; in the file
                // the second word is enough.
                return Stored(photo, QStringLiteral("KeyWords")).toString().contains(u"harbour boats") &&
                       WindowsText(RealPhoto::ReadBack(photo), "Exif.Image.XPKeywords")
                           .contains(QStringLiteral("boats"));
            }}),
    [](const testing::TestParamInfo<TPendingCase>& info) { return std::string(info.param.Name); });

// The properties window of two pictures, open while the first one's keywords are given in the Info tab:
// keywords added in the window afterwards join those, in the collection and the file, instead of
// putting the words it loaded back.
void KeywordsInTheInfoTab(TExplorer& explorer) {
    // Picks the first picture alone in the explorer, while the properties window in the test stays
    // on both.
    ShowInfoOf(explorer, Photo);
    const TInfoTab info(explorer);
    Click(info.KeyWords);
    Type(info.KeyWords, QStringLiteral("lighthouse"));
    info.SaveEdits();
}

class StaleSeveralProperties : public TScenario {};

// The window of two pictures loads their keywords, the first picture then gets a word elsewhere,
// and a further word is added in the window. The first picture must end up with both words, and
// the second must get the added one.
TEST_F(StaleSeveralProperties, KeywordsAddedThereKeepThoseGivenInTheInfoTabMeanwhile) {
    const QString given = QStringLiteral("lighthouse");
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        // A QPointer turns null when its widget is destroyed. The window may be gone after the
        // save, and the check before Done relies on this.
        QPointer<QWidget> window = OpenPropertiesOfTheFirstTwo(explorer);
        ASSERT_TRUE(window) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
        ASSERT_TRUE(save && keywords);
        ASSERT_TRUE(WaitFor([&] { return keywords->isEnabled(); }));

        KeywordsInTheInfoTab(explorer);
        ASSERT_TRUE(WaitFor([&] {
            return Stored(photos[0], QStringLiteral("KeyWords")).toString().contains(given);
        })) << "the words were not given elsewhere";
        // The word is in the collection by now; the pause gives the open window time to take in
        // the change before its keywords are edited.
        Pause(500);

        // The Info tab was used last, so the window is activated again before it is given keys.
        window->activateWindow();
        Click(keywords);
        // The cursor goes to the very end and the text begins with a space, so the new word is
        // added after what the window shows: "lighthouse" would become "lighthouse pier".
        Key(keywords, Qt::Key_End, Qt::ControlModifier);
        Type(keywords, QStringLiteral(" pier"));
        ASSERT_TRUE(save->isEnabled()) << "new keywords do not offer Save";
        Click(save);
        // Waits on the second picture, which the Info tab did not touch, so the word can have come
        // only from this window's save.
        ASSERT_TRUE(WaitFor([&] {
            return Stored(photos[1], QStringLiteral("KeyWords")).toString().contains(u"pier");
        })) << "the keywords were not saved";
        const QString first = Stored(photos[0], QStringLiteral("KeyWords")).toString();
        EXPECT_TRUE(first.contains(u"pier") && first.contains(given))
            << "the first picture holds the keywords " << first.toStdString();
        if (window)
            Click(Child(window, QStringLiteral("BtDone")));
        // Leaves time for the files to be written before the session ends, since the first one is
        // read after it.
        ASSERT_TRUE(WaitForCollectionToSettle());
        Pause(1500);
    });
    EXPECT_EQ(code, 0);
    const QString inFile = WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords");
    EXPECT_TRUE(inFile.contains(u"pier") && inFile.contains(given))
        << "the first picture's file holds the keywords " << inFile.toStdString();
}

class UndatedPhoto : public TScenario {};

TEST_F(UndatedPhoto, GroupsSavedInPropertiesWriteNoDateIntoIt) {
    const QString photo = PhotoWithoutDateTaken(HomePath(Trip));
    // The starting point the last check rests on: had the file a date already, an unchanged tag
    // would say nothing about the save.
    ASSERT_TRUE(RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").isEmpty());
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        QWidget* window = OpenProperties(explorer, Photo);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, QStringLiteral("Family"));
        Click(Child(window, QStringLiteral("BtSave")));
        Click(Child(window, QStringLiteral("BtDone")));
        // The group has to arrive in the file itself, in the form [#Family#]. This proves that the
        // file was written, so the missing date afterwards is not just a save that never reached
        // it.
        ASSERT_TRUE(WaitFor([&] { return GroupsInFile(photo).contains(QStringLiteral("[#Family#]")); }))
            << "the photo holds the groups " << GroupsInFile(photo).toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal"), QString())
        << "the groups' save dated the photo";
}

// The same rule for the other editor: a rating alone is saved, and the file must still have no
// date taken.
TEST_F(UndatedPhoto, AStarSavedInTheInfoTabWritesNoDateIntoIt) {
    const QString photo = PhotoWithoutDateTaken(HomePath(Trip));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ShowInfoOf(explorer, Photo);
        const TInfoTab info(explorer);
        ClickStar(info.Rating, 3);
        info.SaveEdits();
        // Waits for the star in the file and not just in the collection, so the check for a
        // missing date looks at a file that was written.
        ASSERT_TRUE(WaitFor([&] { return RealPhoto::ReadBack(photo).Tag("Exif.Image.Rating") == u"3"; }))
            << "the file did not get the rating";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal"), QString())
        << "the rating's save dated the photo";
}

// Files outside the collection that it will not take: the Info tab's Save ends at once with the reason,
// and the edit stays in the tab to be kept elsewhere.
class RefusedFileInfoTab : public TScenario {};

struct TRefusedCase {
    // The first name is picked alone and the others are added to it, so the order here is the
    // order of picking.
    QStringList Selected;
    QString Told;              // in the message
    // Has a default so that rows with nothing to save can leave it out. Empty means that nothing
    // selected is in the collection, and the test then expects the editors to be switched off.
    QString Saved = QString(); // a collection picture of the selection, whose rating is stored
};

// Goes through three files refused on their own and one picked together with a picture the
// collection holds. The refused ones must lose the edit and their editors; the mixed selection
// must still save what it can.
TEST_F(RefusedFileInfoTab, ASaveForAFileTheCollectionRefusesEndsAtOnceWithTheReason) {
    MakePhotos(HomePath(Trip), 1);
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile file(HomePath(Trip + u'/' + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The first file begins as a JPEG and goes on with filler; the second is plain text under a
    // picture's name. The space after \xE0 ends the escape, which would otherwise take in the c of
    // "cut" as a further digit.
    write(QStringLiteral("corrupt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 cut short ") + QByteArray(4000, 'x'));
    write(QStringLiteral("fake.jpg"), QByteArray("just some text"));
    // A sound picture, but at 100x80 below 240 on both sides, so it is refused for its size and
    // not because it can not be read.
    QImage small(100, 80, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    ASSERT_TRUE(small.save(HomePath(Trip + QStringLiteral("/small.png"))));
    // The last row asks for more of the message than the reason: the refused file must be named,
    // as two pictures are selected.
    const std::vector<TRefusedCase> cases = {
        {{QStringLiteral("corrupt.jpg")}, QStringLiteral("can not be read")},
        {{QStringLiteral("fake.jpg")}, QStringLiteral("can not be read")},
        {{QStringLiteral("small.png")}, QStringLiteral("smaller than 240x240")},
        {{Photo, QStringLiteral("fake.jpg")},
         QStringLiteral("fake.jpg\": The picture can not be read"),
         Photo},
    };
    // The answers are given before the session starts, one for each row. Two rows have the same
    // text and so register it twice.
    for (const TRefusedCase& c : cases)
        Answer(c.Told, ID_OK);
    // A file refused for good cannot take the edit: it is not left pending, so leaving it for the next
    // case, or the window at the end, asks nothing (a question would fail the scenario).
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("small.png")); }))
            << explorer.Names().join(u',').toStdString();
        // Each case clicks one star more, from 1 to 4, so a rating left from an earlier case can
        // not pass for the one just given.
        int star = 1;
        for (const TRefusedCase& c : cases) {
            SCOPED_TRACE(c.Selected.join(u',').toStdString());
            ShowInfoOf(explorer, c.Selected.front());
            for (int i = 1; i < c.Selected.size(); ++i)
                explorer.Select(c.Selected[i], Qt::ControlModifier);
            Pause(1000);
            const TInfoTab info(explorer);
            // The number of messages so far. Only when it has grown is the last message the one
            // this Save brought up.
            const size_t asked = Asked().size();
            ClickStar(info.Rating, star);
            ASSERT_TRUE(info.Save->isEnabled()) << "the star does not offer Save";
            Click(info.Save);
            ASSERT_TRUE(WaitFor([&] { return Asked().size() > asked; }, 10000)) << "Save said nothing";
            const TMessageBoxRequest& told = Asked().back().Request;
            EXPECT_TRUE(told.Content.contains(c.Told)) << told.Content.toStdString();
            // An edit that stayed pending would bring up a question as soon as the next case picks
            // another picture, and nothing has been prepared to answer that.
            EXPECT_TRUE(WaitFor([&] { return !info.Save->isEnabled(); }, 5000))
                << "the edit nothing can keep is still offered for saving";
            if (!c.Saved.isEmpty()) {
                // In the mixed selection the picture from the collection must get the star, 4 in
                // this row, though its companion was refused.
                EXPECT_TRUE(WaitFor([&] {
                    return Stored(HomePath(Trip + u'/' + c.Saved), QStringLiteral("Rating")).toInt() == star;
                })) << "the picture in the collection did not get the rating";
                EXPECT_TRUE(info.Rating->isEnabled()) << "the picture in the collection can not be rated";
            } else {
                // The star clicked must go back to 0, as showing it would suggest that it was
                // kept.
                EXPECT_TRUE(WaitFor([&] { return info.ShownRating() == 0; }, 5000))
                    << "the tab shows " << info.ShownRating() << " stars nothing keeps";
                EXPECT_FALSE(info.Rating->isEnabled() || info.KeyWords->isEnabled() ||
                             info.Comment->isEnabled())
                    << "the editors of a picture that keeps nothing are enabled";
            }
            ++star;
        }
        // Picked again, the refused picture's editors are still off; a picture of the collection's on.
        for (const QString& name : {QStringLiteral("small.png"), Photo}) {
            ShowInfoOf(explorer, name);
            const TInfoTab info(explorer);
            // The comparison gives the expected state for both names: off for small.png, on for
            // the photo. It shows that the editors are switched per picture and do not stay off
            // after a refusal.
            EXPECT_EQ(info.Rating->isEnabled(), name == Photo) << name.toStdString();
            EXPECT_EQ(info.Comment->isEnabled(), name == Photo) << name.toStdString();
        }
    });
    EXPECT_EQ(code, 0);
    // A file without a record has no ID to read, so a valid value would mean that one of the
    // refused saves had created a record.
    for (const QString& name :
         {QStringLiteral("corrupt.jpg"), QStringLiteral("fake.jpg"), QStringLiteral("small.png")})
        EXPECT_FALSE(Stored(HomePath(Trip + u'/' + name), QStringLiteral("ID")).isValid())
            << name.toStdString() << " got a record";
}

} // namespace
