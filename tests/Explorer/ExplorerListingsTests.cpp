/*
 * Checks what the explorer's listing code delivers for file, image and collection searches, and
 * for groups, network places, persons, dates and the shelf. The fixture tests put files or records
 * in place, pass a request to Run, and then read what the recording window and the scripted
 * message boxes kept. Kinds gives the listed names with their item kinds, Calls the statuses and
 * hints, Packets the sizes of the deliveries. Where a test runs several requests it takes a new
 * window for each, so that one run's results cannot pass for another's. The mask and query tests
 * need no window and call the parsing functions directly.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "uBitmap.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uExplorerListings.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerThread.h"
#include "uFileAssociations.h"
#include "uJPEGImage.h"
#include "uPeopleRepository.h"
#include "uPhotoShelf.h"
#include "uRuntime.h"
#include "uSearchQuery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

class ExplorerListings : public TExplorerThreadTest {
protected:
    // The base fixture is prepared first, and the providers are registered on top of it for every
    // test.
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        RegisterExplorerProviders();
    }
    // Writes a one-byte file and makes its missing parent folders, so "sub/deep_abc.txt" also
    // creates "sub". An ASSERT in a helper leaves only the helper: the test goes on, with the
    // failure already recorded.
    void MakeFile(const QString& name) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The names the search listed, in any order.
    QStringList Search(const QString& mask, int mode = ExplorerModeFileSearch) {
        TExplorerViewInfo view;
        view.View = 3; // no thumbnail work queued
        TExplorerThreadRequest request = Request(FFolder.path(), view, mode);
        request.Mask = mask;
        Run(std::move(request));
        // Kinds is a map keyed by the bare file name, without its folder. Names in one test must
        // therefore differ, as two hits of the same name would show as one.
        QStringList names = FWindow->Kinds().keys();
        names.sort();
        return names;
    }
    // Starts from a default view. Callers that need a mask or another view set it on the returned
    // request before they hand it to Run. The folder is empty for places that have no path.
    TExplorerThreadRequest PlaceRequest(const QString& folder, int mode) {
        return Request(folder, TExplorerViewInfo(), mode);
    }
};

// A text without a star is wrapped in stars, so it matches anywhere in a name; one with a star
// keeps its shape. Both are lower-cased: "ABC" gives "*abc*" and "A*.JPG" gives "a*.jpg".
TEST(ExplorerFileSearchMask, ATextWithoutStarIsSearchedInsideNames) {
    EXPECT_EQ(FileSearchMask("abc"), "*abc*");
    EXPECT_EQ(FileSearchMask("ABC"), "*abc*");
    EXPECT_EQ(FileSearchMask("*."), "*.");
    EXPECT_EQ(FileSearchMask("A*.JPG"), "a*.jpg");
}

// The text before the first semicolon is the searched word, and the parts after it are options.
// Without SortBy the sort code is 3, and the order is descending unless SortAsc=1 is given:
// "sunset;SortBy=Name;SortAsc=1" gives the word "sunset", code 1, ascending.
TEST(ExplorerSearchQuery, TheSearchPlaceBecomesTheCollectionQueryWithItsSortCode) {
    const struct {
        const char* Name;
        const char* Text;
        int SortMode;
        bool Descending;
    } cases[] = {
        {"a plain word sorts by rating, highest first", "sunset", 3, true},
        {"by ID", "sunset;SortBy=ID", 0, true},
        {"by name, ascending", "sunset;SortBy=Name;SortAsc=1", 1, false},
        {"by date and time", "sunset;SortBy=Date", 2, true},
        {"by file size", "sunset;SortBy=FileSize", 4, true},
        {"by picture area", "sunset;SortBy=ImageSize", 5, true},
        {"comparing sorts by ID", "sunset;SortBy=Comparing", 6, true},
        {"by view count", "sunset;SortBy=Views", 8, true},
    };
    for (const auto& test : cases) {
        const std::unique_ptr<TSearchQuery> query =
            SearchQueryOfValues(SearchValuesFromText(QString::fromUtf8(test.Text)), 0);
        // The options must not stay in the text, or they would be searched for as words.
        EXPECT_EQ(query->Text, QStringLiteral("sunset")) << test.Name;
        EXPECT_EQ(query->SortMode, test.SortMode) << test.Name;
        EXPECT_EQ(query->SortDescending, test.Descending) << test.Name;
        EXPECT_TRUE(query->UseOrderBy) << test.Name;
    }

    // Sets every filter in one text. Lists split at commas, so "a,b" becomes two groups, and "and"
    // as the mode asks for all of them together. The 48 does not come from the text; it is the
    // second argument and ends up as the thumbnail size.
    const std::unique_ptr<TSearchQuery> query = SearchQueryOfValues(
        SearchValuesFromText(QStringLiteral("x;RatingFrom=2;RatingTo=4;DateFrom=2010.03.04;DateTo=2011.12.31;"
                                            "Groups=a,b;GroupsMode=and;Persons=p;PersonsMode=and;Private=1;"
                                            "Hidden=1;Colors=0000FF,BW")),
        48);
    EXPECT_EQ(query->ThumbnailSize, 48);
    EXPECT_EQ(query->RatingFrom, 2);
    EXPECT_EQ(query->RatingTo, 4);
    EXPECT_EQ(query->Groups, (QStringList{"a", "b"}));
    EXPECT_TRUE(query->GroupsAnd);
    EXPECT_EQ(query->Persons, QStringList{"p"});
    EXPECT_TRUE(query->PersonsAnd);
    EXPECT_EQ(query->Colors, (QStringList{"0000FF", "BW"}));
    EXPECT_TRUE(query->IncludePrivate);
    EXPECT_TRUE(query->IncludeHidden);
    // The dates are compared by order, not by value. A bound that was left at its outer limit
    // would fail one of the strict comparisons.
    EXPECT_LT(query->DateFrom, query->DateTo);
    EXPECT_GT(query->DateFrom, SearchMinDate);
    EXPECT_LT(query->DateTo, SearchMaxDate);
}

// The word must be found whatever its letter case, also outside ASCII: a.jpg holds "озеро" and
// c.jpg "Озеро". b.jpg has only the inflected "озере" in its comment, which does not contain the
// searched word, and d.jpg has nothing like it.
TEST_F(ExplorerListings, ACollectionWordSearchListsTheRecordsHoldingTheWord) {
    const auto add = [this](const QString& name, const QString& keywords, const QString& comment,
                            int rating) {
        const QString path = QStringLiteral("/home/u/Фото/") + name;
        // The folder checksum is computed from the same path as the record, so the two agree.
        InsertImage(FFile, path, FolderPathCRC(path, true),
                    {{QStringLiteral("KeyWords"), keywords},
                     {QStringLiteral("Comment"), comment},
                     {QStringLiteral("Rating"), rating},
                     {QStringLiteral("IsDate"), 1},
                     {QStringLiteral("DateToAdd"), 44000.0},
                     {QStringLiteral("Include"), 1}});
    };
    add(QStringLiteral("a.jpg"), QStringLiteral("озеро горы"), QStringLiteral(" "), 2);
    add(QStringLiteral("b.jpg"), QStringLiteral("море"), QStringLiteral("Отпуск на озере"), 5);
    add(QStringLiteral("c.jpg"), QStringLiteral("лес Озеро"), QStringLiteral(" "), 4);
    add(QStringLiteral("d.jpg"), QStringLiteral("море"), QStringLiteral(" "), 3);
    // The folder stays empty because this search covers the collection's records; none of the four
    // pictures exists on disk.
    TExplorerThreadRequest request = PlaceRequest(QString(), ExplorerModeCollectionSearch);
    request.Mask = QStringLiteral("озеро");
    request.ViewInfo.View = 3;
    Run(std::move(request));
    EXPECT_EQ(FWindow->Kinds(), (QMap<QString, int>{{"a.jpg", 1}, {"c.jpg", 1}}));
}

// Folders are matched like files and are entered whether they match or not. "abcdir" is listed
// itself, yet its "plain.txt" is not, as a matching folder does not bring in its contents.
TEST_F(ExplorerListings, ATextFindsNamesContainingItAndSearchesEveryFolder) {
    MakeFile("xABCx.txt");
    MakeFile("abc");
    MakeFile("other.txt");
    MakeFile("sub/deep_abc.txt"); // in a folder that does not match
    MakeFile("abcdir/inner_abc.txt");
    MakeFile("abcdir/plain.txt");
    EXPECT_EQ(Search("abc"), (QStringList{"abc", "abcdir", "deep_abc.txt", "inner_abc.txt", "xABCx.txt"}));
}

// "*." is a special mask for names without a dot. The folder "dir.d" has one, so neither it nor
// the file inside is listed.
TEST_F(ExplorerListings, StarDotFindsTheNamesWithoutExtension) {
    MakeFile("noext");
    MakeFile("with.txt");
    MakeFile("dir.d/inside.txt");
    EXPECT_EQ(Search("*."), (QStringList{"noext"}));
}

TEST_F(ExplorerListings, AnImageSearchAlsoMatchesThePicturesCommentKeywordsAndGroups) {
    // Writes a small grey JPEG and then adds the metadata in a second pass over the finished file.
    const auto writeJpeg = [this](const QString& name, const std::function<void(TExifData&)>& tag) {
        QImage pixels(16, 16, QImage::Format_BGR888);
        pixels.fill(Qt::gray);
        TJPEGImage jpeg;
        ASSERT_TRUE(jpeg.Assign(TBitmap(pixels)));
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg.Bytes());
        // Closing flushes the picture to disk; the metadata code opens the file again by its name.
        file.close();
        TExifData exif;
        exif.LoadFromFile(file.fileName());
        tag(exif);
        exif.SaveToFile(file.fileName());
    };
    writeJpeg("comment.jpg",
              [](TExifData& exif) { exif.SetComments(QStringLiteral("Sunset at the BEACH")); });
    writeJpeg("keywords.jpg", [](TExifData& exif) { exif.SetXPKeywords(QStringLiteral("dog;beach")); });
    writeJpeg("grouped.jpg",
              [](TExifData& exif) { SetXMPGroups(exif.XMPPacket(), QStringLiteral("${7}[#Beach trip#]")); });
    writeJpeg("other.jpg", [](TExifData& exif) { exif.SetComments(QStringLiteral("mountains")); });
    MakeFile("beach.txt");
    MakeFile("notes.txt");
    // The same files are searched in both modes. The image search adds the three pictures whose
    // comment, keyword or group name holds "beach" in any letter case, while the file search sees
    // names only. other.jpg and notes.txt match in neither.
    const struct {
        int Mode;
        QStringList Found;
    } cases[] = {
        {ExplorerModeImageSearch, {"beach.txt", "comment.jpg", "grouped.jpg", "keywords.jpg"}},
        {ExplorerModeFileSearch, {"beach.txt"}},
    };
    for (const auto& test : cases) {
        // A new window per case, or the second result would still contain the names of the first.
        NewWindow();
        EXPECT_EQ(Search("beach", test.Mode), test.Found) << test.Mode;
    }
}

// "sub/loop" leads back to the top folder and "again" is a second way into "sub". A walk that
// followed links without a limit would go round and never return from Run.
TEST_F(ExplorerListings, ALinkLoopEnds) {
    MakeFile("sub/zz.txt");
    ASSERT_TRUE(QFile::link(FFolder.path(), Path("sub/loop")));
    ASSERT_TRUE(QFile::link(Path("sub"), Path("again")));
    EXPECT_EQ(Search("zz"), (QStringList{"zz.txt"}));
}

TEST_F(ExplorerListings, AnUnresolvedGroupPathEndsInTheNotFoundBox) {
    Run(PlaceRequest(Path("no such group"), ExplorerModeGroup));
    // Asserted rather than expected, as the next line reads the first text and needs one to be
    // there.
    ASSERT_EQ(FBoxes->Texts().size(), 1);
    EXPECT_TRUE(FBoxes->Texts()[0].contains("not found")) << FBoxes->Texts()[0].toStdString();
}

// Opening the network as a whole lists nothing and raises no error. A named workgroup or computer
// that cannot be opened shows one box with its name and sends the window back. The two names must
// not exist on the network where the test runs.
TEST_F(ExplorerListings, NetworkPlacesListNothingHereAndAFailingOneSaysSoAndGoesBack) {
    const struct {
        int Mode;
        QString Folder;
        QString Status;
        QString Error; // the box's text, none when empty
    } cases[] = {
        {ExplorerModeNetwork, QString(), QStringLiteral("Scanning network..."), QString()},
        {ExplorerModeWorkgroup, QStringLiteral("NOGROUP"), QStringLiteral("Scanning workgroup"),
         QStringLiteral("Error opening network \"NOGROUP\"!")},
        {ExplorerModeComputer, QStringLiteral("\\\\nohost"), QStringLiteral("Opening computer"),
         QStringLiteral("Error opening computer \"\\\\nohost\"!")},
    };
    for (const auto& test : cases) {
        // Both the window's calls and the boxes are reset, because the checks below look at
        // everything recorded for the case.
        NewWindow();
        FBoxes->Requests.clear();
        Run(PlaceRequest(test.Folder, test.Mode));
        EXPECT_TRUE(FWindow->ByName.empty()) << test.Mode;
        EXPECT_TRUE(FWindow->Calls.contains(QStringLiteral("Status '%1'").arg(test.Status))) << test.Mode;
        if (test.Error.isEmpty()) {
            EXPECT_TRUE(FBoxes->Texts().isEmpty()) << test.Mode;
            EXPECT_FALSE(FWindow->Calls.contains("GoBackOrHome")) << test.Mode;
        } else {
            EXPECT_EQ(FBoxes->Texts(), QStringList{test.Error}) << test.Mode;
            EXPECT_TRUE(FWindow->Calls.contains("GoBackOrHome")) << test.Mode;
        }
    }
}

TEST_F(ExplorerListings, ThePersonsHintShowsOnlyForAnEmptyList) {
    Run(PlaceRequest(QString(), ExplorerModePersons));
    EXPECT_EQ(FWindow->Calls.count("ShowPersonsHint"), 1);
    TPerson person;
    person.Name = QStringLiteral("Ann");
    FContext->PeopleRepository()->CreatePerson(person);
    // The first window has already recorded the hint, so the count of zero below needs a window of
    // its own.
    FWindow = MakeForm<TRecordingExplorerWindow>();
    FWindow->NewFormState();
    Run(PlaceRequest(QString(), ExplorerModePersons));
    EXPECT_EQ(FWindow->Calls.count("ShowPersonsHint"), 0);
    EXPECT_EQ(FWindow->Kinds().size(), 1);
}

// Both ends of the month belong to it. 2012 is a leap year, so the days around the edges are 31
// January, 1 and 29 February and 1 March, stored as 1.jpg to 4.jpg; only 2.jpg and 3.jpg lie in
// February.
TEST_F(ExplorerListings, AMonthRunsFromItsFirstToItsLastDay) {
    Zarvik::RegisterPathProviders();
    const auto day = [](int year, int month, int date) {
        return DateTimeFromQDateTime(QDateTime(QDate(year, month, date), QTime(0, 0)));
    };
    for (const TDateTime date : {day(2012, 1, 31), day(2012, 2, 1), day(2012, 2, 29), day(2012, 3, 1)}) {
        const QString path = QStringLiteral("/home/u/Pictures/%1.jpg").arg(++FRecords);
        InsertImage(FFile, path, FolderPathCRC(path, true),
                    {{QStringLiteral("DateToAdd"), date}, {QStringLiteral("IsDate"), 1}});
    }
    TExplorerThreadRequest request =
        PlaceRequest(QStringLiteral("Date\\2012\\2"), ExplorerModeCollectionPlaces);
    request.ViewInfo.View = 3;
    Run(std::move(request));
    QStringList images;
    // Only image items are compared, so whatever else the place lists does not affect the result.
    for (const auto& [name, item] : FWindow->ByName)
        if (item->FileType == EXPLORER_ITEM_IMAGE)
            images << QFileInfo(name).fileName();
    images.sort();
    EXPECT_EQ(images, (QStringList{"2.jpg", "3.jpg"}));
}

TEST_F(ExplorerListings, TheShelfSkipsDeletedFilesAndDeliversTheFirstItemAtOnce) {
    MakeFile("a.jpg");
    MakeFile("b.txt");
    MakeFile("gone.jpg");
    QDir().mkpath(Path("folder"));
    // The shelf is shared by the whole program. It is emptied before use, and again before the
    // checks, so that a failing ASSERT cannot leave items behind for other tests.
    PhotoShelf().Clear();
    PhotoShelf().AddItems(nullptr, {Path("a.jpg"), Path("gone.jpg"), Path("b.txt"), Path("folder")});
    // Deleted only after it was shelved: the shelf still holds the path while the file is gone.
    QFile::remove(Path("gone.jpg"));
    TExplorerThreadRequest request = PlaceRequest(QString(), ExplorerModeShelf);
    request.ViewInfo.View = 3;
    Run(std::move(request));
    PhotoShelf().Clear();
    const QMap<QString, int> kinds = FWindow->Kinds();
    EXPECT_EQ(kinds, (QMap<QString, int>{{"a.jpg", 1}, {"b.txt", 2}, {"folder", 0}}));
    ASSERT_FALSE(FWindow->Packets.isEmpty());
    // The first packet carries a single item, so the window has something to show before the rest
    // is ready.
    EXPECT_EQ(FWindow->Packets.first(), 1);
}

} // namespace
