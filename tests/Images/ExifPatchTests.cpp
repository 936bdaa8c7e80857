/*
 * Checks how edited values get from the program into the metadata of picture files, and what must
 * stay as it was. The first tests build a fixture file, call the patching functions directly and
 * compare bytes, metadata and the last-write time. The tests on ExifWriteBackTest add a collection
 * and a TExifPatchManager whose worker does the writing, so they wait for its hook and for the
 * threads to end before they look at the files. The last test runs a separate writer process,
 * kills it after various delays and uses Generation to tell whether a picture holds the values of
 * a single change.
 */
#include "../Database/RepositoryTestSupport.h"
#include "ExifTestSupport.h"
#include "RealPhotoSupport.h"
#include "WaitSupport.h"
#include "uExifPatch.h"
#include "uExifPatchThread.h"
#include "uExifUtils.h"
#include "uExifWriting.h"

#include "uCryptFiles.h"
#include "uDBClasses.h"
#include "uDBThreadManager.h"
#include "uDateTime.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uPlatformFiles.h"
#include "uSessionPasswords.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <tiffio.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// GoogleTest finds this overload through QString's own namespace and uses it to show readable text
// when a comparison fails.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString Password = QStringLiteral("Kennwort 7");
// An old last-write time with a nanosecond part: a write must put it back exactly.
constexpr qint64 OldTime = 981173045123456789; // 2001-02-03

// A file that does not open gives empty bytes, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing date becomes -1, which cannot equal OldTime, so the time checks fail instead of
// passing by accident.
qint64 ModifiedNs(const QString& path) {
    return GetFileModifiedDate(path).value_or(-1);
}

// What the program reads back from a file.
QString Summary(const QString& path) {
    TExifData exif;
    if (!LoadExifFromFile(exif, path, false))
        return QStringLiteral("none");
    const TXMPPacket& packet = exif.XMPPacket();
    // One line holds all the fields, so a single comparison also catches a field that changed
    // without being asked to. The four texts go into one arg call, which keeps a percent marker
    // inside one of them from being taken for the place of the next.
    return QStringLiteral("rating %1, orientation %2, keywords [%3], comment [%4], groups [%5], links [%6], "
                          "access %7, include %8, people %9")
        .arg(exif.UserRating())
        .arg(exif.Orientation())
        .arg(exif.XPKeywords(), exif.Comments(), GetXMPGroups(packet), GetXMPLinks(packet))
        .arg(GetXMPAccess(packet))
        .arg(GetXMPInclude(packet) ? "yes" : "no")
        .arg(packet.HasProperty(TXMPNamespace::XMPBasic, XMPPeopleProperty) ? "yes" : "no");
}

// The TIFF stays on disk at the given path as well; callers pass the returned bytes on as the base
// of a second file.
QByteArray SmallTiff(const QString& path) {
    RealPhoto::PlainTiff(path);
    return ReadAll(path);
}

// The rating is stored twice, in EXIF and in XMP, so a change has to reach both. There is no
// orientation and no comment, which is why Summary shows 0 and an empty text for an untouched
// fixture.
void ThreeStars(TMetadata& m) {
    m.Exif["Exif.Image.Rating"] = uint16_t(3);
    m.Xmp["Xmp.xmp.Rating"] = "3";
    SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("sea;sun")));
}

// Values that differ from ThreeStars in each field it has. The spaces around the keywords are
// there to be trimmed, rotation 3 becomes orientation 8, and Include is false because a file
// without that property reads as included.
TEventValues Values() {
    TEventValues values;
    values.Rating = 4;
    values.Rotation = 3;
    values.KeyWords = QStringLiteral("  sea;sun;sand  ");
    values.Comment = QStringLiteral("Grüße vom Meer");
    values.Groups = QStringLiteral("$holiday$");
    values.Links = QStringLiteral("links");
    values.Access = 2;
    values.Include = false;
    return values;
}

class ExifPatchTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TExifData().LoadFromBytes(SmallJpeg()); }

    // The time is set after the file is written, since the writing itself would stamp it with the
    // present. A later time equal to OldTime therefore means that the patch left it or put it
    // back.
    QString Fixture(const QString& name, const TFiller& fill) {
        const QString path = WriteFixture(FFolder.path(), name, fill);
        EXPECT_TRUE(PlatformSetFileModifiedNs(path, OldTime));
        return path;
    }

    TScopedSettingsFiles FSettings;
    QTemporaryDir FFolder;
};

} // namespace

TEST(ExifPatchRules, ValuesForTheFile) {
    // Rotations 0 to 3 have their own orientations; values outside that range, here 4 and -1, fall
    // back to 1, the upright one.
    const std::vector<std::pair<int, int>> orientations = {{0, 1}, {1, 6}, {2, 3}, {3, 8}, {4, 1}, {-1, 1}};
    for (const auto& [rotation, orientation] : orientations)
        EXPECT_EQ(RotationToExifOrientation(rotation), orientation) << rotation;
    // A missing orientation reads as 0 and an upright one as 1. They count as the same in both
    // directions, so an upright picture is not rewritten just to turn one into the other.
    EXPECT_TRUE(IsSameOrientation(0, 1));
    EXPECT_TRUE(IsSameOrientation(1, 0));
    EXPECT_FALSE(IsSameOrientation(0, 6));
    EXPECT_FALSE(IsSameOrientation(3, 8));
    // A rating out of range becomes 0 and is not clamped: 6 gives 0, not 5.
    for (const auto& [rating, expected] :
         std::vector<std::pair<int, int>>{{-30, 0}, {0, 0}, {1, 1}, {5, 5}, {6, 0}})
        EXPECT_EQ(RatingToExifRating(rating), expected) << rating;

    TExifRational d, m, s;
    // The sign is dropped here; the position test finds it again in the reference letter. For
    // 12.5125 the fraction 0.5125 * 60 is 30.75, so 30 minutes, and 0.75 * 60 is 45 seconds, kept
    // in thousandths as 45000/1000.
    DegreesToExifFractions(-12.5125, d, m, s);
    EXPECT_EQ(std::make_pair(d.Numerator, d.Denominator), std::make_pair(qint64(12), qint64(1)));
    EXPECT_EQ(std::make_pair(m.Numerator, m.Denominator), std::make_pair(qint64(30), qint64(1)));
    EXPECT_EQ(std::make_pair(s.Numerator, s.Denominator), std::make_pair(qint64(45000), qint64(1000)));
}

// Other programs read the rating and the comment from their own tags: those are written too.
TEST_F(ExifPatchTest, SettersWriteEveryCopyOfAValue) {
    // The fixture already has a rating of 3, so the test sees old copies replaced and not just new
    // ones added.
    const QString path = Fixture(QStringLiteral("copies.jpg"), ThreeStars);
    TExifData exif;
    exif.LoadFromFile(path);
    exif.SetUserRating(4);
    exif.SetComments(QStringLiteral("Grüße"));
    exif.SaveToFile(path);
    {
        // Reading through exiv2 itself shows the separate tags, which TExifData would merge into
        // one value. The block ends this image's life before the file is saved again below.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        EXPECT_EQ(image->exifData()["Exif.Image.Rating"].toLong(), 4);
        // Four stars are expected as 75 percent, not 80.
        EXPECT_EQ(image->exifData()["Exif.Image.RatingPercent"].toLong(), 75);
        EXPECT_EQ(image->xmpData()["Xmp.xmp.Rating"].toString(), "4");
        // The cast to a reference throws if the tag holds another kind of value, so a comment
        // stored as plain bytes cannot pass. The character set is checked on its own because the
        // text alone would not show it.
        const auto& comment =
            dynamic_cast<const Exiv2::CommentValue&>(image->exifData()["Exif.Photo.UserComment"].value());
        EXPECT_EQ(comment.charsetId(), Exiv2::CommentValue::unicode);
        EXPECT_EQ(QString::fromStdString(comment.comment()), QStringLiteral("Grüße"));
    }
    // Zero and a null text mean removal: the tags must be gone from the file, not present with a 0
    // or an empty string.
    exif.SetUserRating(0);
    exif.SetComments(QString());
    exif.SaveToFile(path);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    for (const char* key :
         {"Exif.Image.Rating", "Exif.Image.RatingPercent", "Exif.Photo.UserComment", "Exif.Image.XPComment"})
        EXPECT_EQ(image->exifData().findKey(Exiv2::ExifKey(key)), image->exifData().end()) << key;
    EXPECT_EQ(image->xmpData().findKey(Exiv2::XmpKey("Xmp.xmp.Rating")), image->xmpData().end());
}

TEST_F(ExifPatchTest, WritesOnlyWhatDiffers) {
    // Params names the fields that changed, while Values may carry others too. RatingZeroClears
    // passes a full set of values with just cfRating, and its expected comment, groups and links
    // stay empty.
    struct TCase {
        const char* Name;
        TFiller Fill;
        TChangedFields Params;
        TEventValues Values;
        const char* Expected; // null: the file keeps its bytes
    };
    TEventValues unrated = Values();
    unrated.Rating = 0;
    // One quarter turn: rotation 1 has to arrive in the file as orientation 6.
    TEventValues turned;
    turned.Rotation = 1;
    TEventValues upright;
    TEventValues sameKeywords;
    // Trimmed, this equals the "sea;sun" that ThreeStars stored, so there is nothing to write.
    sameKeywords.KeyWords = QStringLiteral(" sea;sun ");
    // Tagged by other programs, each field saying something else; rated "rejected".
    const auto everything = [](TMetadata& m) {
        for (const char* word : {"new york", "Eiffel"})
            AddDataset(m.Iptc, "Iptc.Application2.Keywords", word);
        AddDataset(m.Iptc, "Iptc.Application2.Caption", "Two wings");
        SetBag(m.Xmp, "Xmp.dc.subject", {"new york", "Eiffel"});
        m.Xmp["Xmp.dc.description"] = "lang=x-default From the XMP";
        m.Xmp["Xmp.xmp.Rating"] = "-1";
        m.Exif["Exif.Image.ImageDescription"] = "From the image description";
    };
    // Include has to be true: a file without that property reads as included, so false would be a
    // real difference and the file would be written.
    TEventValues emptyRecord;
    emptyRecord.Include = true;
    // What the reader keeps of such a file: the words, one of the descriptions, no stars.
    TEventValues asRead;
    asRead.KeyWords = QStringLiteral("new york Eiffel");
    asRead.Comment = QStringLiteral("Two wings");
    asRead.Include = true;
    // With cfAdded the file wins over the record. In AddedFillsOnlyWhatTheFileLacks the record
    // says 4 stars and three keywords, yet the file's 3 stars and two keywords stay, while the
    // missing orientation is filled in as 8 from rotation 3.
    const std::vector<TCase> cases = {
        {"RatingZeroClears",
         ThreeStars,
         {cfRating},
         unrated,
         "rating 0, orientation 0, keywords [sea;sun], comment [], groups [], links [], access 0, include "
         "yes, "
         "people no"},
        {"RotationWritesOrientation",
         [](TMetadata&) {},
         {cfRotation},
         turned,
         "rating 0, orientation 6, keywords [], comment [], groups [], links [], access 0, include yes, "
         "people no"},
        {"OrientationZeroCountsAsOne",
         [](TMetadata& m) { m.Exif["Exif.Image.Orientation"] = uint16_t(0); },
         {cfRotation},
         upright,
         nullptr},
        {"KeywordsTrimmed",
         ThreeStars,
         {cfKeyWords},
         Values(),
         "rating 3, orientation 0, keywords [sea;sun;sand], comment [], groups [], links [], access 0, "
         "include "
         "yes, people no"},
        {"TrimmedKeywordsKept", ThreeStars, {cfKeyWords}, sameKeywords, nullptr},
        // A picture just added: the file keeps its rating and keywords and gets only what it lacks.
        {"AddedFillsOnlyWhatTheFileLacks",
         ThreeStars,
         {cfAdded},
         Values(),
         "rating 3, orientation 8, keywords [sea;sun], comment [Grüße vom Meer], groups [$holiday$], "
         "links "
         "[links], access 2, include no, people no"},
        // Added with the file's info not read: the empty record wipes nothing.
        {"AddedEmptyRecordLeavesTheFile", everything, {cfAdded}, emptyRecord, nullptr},
        {"AddedAsReadLeavesEveryDescription", everything, {cfAdded}, asRead, nullptr},
        {"AttributesOnly", ThreeStars, {cfAttr}, Values(), nullptr},
    };
    for (const TCase& c : cases) {
        const QString path = Fixture(QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), c.Fill);
        const QByteArray before = ReadAll(path);
        // The null context means that no collection stands behind the patch, so the values can
        // come from c.Values alone.
        const TExifPatchInfo info(nullptr, 1, c.Params, c.Values);
        EXPECT_TRUE(ExifPatch(path, info)) << c.Name;
        // ExifPatch returns true in both branches: finding nothing to write counts as success, and
        // the byte comparison is what shows that the file was left alone.
        if (c.Expected == nullptr)
            EXPECT_EQ(ReadAll(path), before) << c.Name;
        else
            EXPECT_EQ(Summary(path), QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_EQ(ModifiedNs(path), OldTime) << c.Name;
    }
}

// KeywordEntriesFor fits the file's list of entries to the record's words. An entry stays, in the
// file's order, when all its words are still wanted, and wanted words that no remaining entry
// covers are added at the end.
TEST(ExifPatchRules, KeywordEntriesOfOtherPrograms) {
    // For {"New York", "Paris"} and the words "York Paris", the phrase has lost "New" and goes
    // whole, "Paris" stays, and the uncovered "York" is added, giving {"Paris", "York"}. Words are
    // matched without regard to case: "Bird" gives way to the record's "bird", and the record's
    // "Sea" adds nothing beside "sea". The phrase "blue water" covers both of its words, so the
    // single entries "blue" and "water" go.
    const struct {
        const char* Name;
        QStringList Entries;
        const char* KeyWords;
        QStringList Expected;
    } cases[] = {
        {"Unchanged", {"Paris", "New York"}, "New York Paris", {"Paris", "New York"}},
        {"OneGoesOneComes", {"Paris", "Eiffel"}, "Paris Louvre", {"Paris", "Louvre"}},
        {"APhraseWithAWordGoneGoesWhole", {"New York", "Paris"}, "York Paris", {"Paris", "York"}},
        {"RepeatsGo", {"Paris", "Paris"}, "Paris", {"Paris"}},
        {"AllCleared", {"Paris"}, "", {}},
        {"CaseTwinsGoTheRecordsSpellingStays", {"sea", "Bird", "Sea"}, "sea bird", {"sea", "bird"}},
        {"ASemicolonPartsAnEntry", {"blue;water", "sea"}, "blue;water sea Sea", {"sea", "blue", "water"}},
        {"AnEntrySayingNothingNewGoes", {"blue water", "blue", "water"}, "blue water", {"blue water"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeywordEntriesFor(c.Entries, QString::fromUtf8(c.KeyWords)), c.Expected) << c.Name;
}

// A photo tagged by another program: its fields are written along with the program's own. XMP, which
// every written format holds, is added where it was missing; IPTC only to a photo that has IPTC.
TEST_F(ExifPatchTest, TheFieldsOfOtherProgramsFollowTheEdit) {
    // The same caption stands in IPTC, XMP and EXIF, so the edit has three copies to bring along.
    const auto everyField = [](TMetadata& m) {
        for (const char* word : {"Paris", "Eiffel"})
            AddDataset(m.Iptc, "Iptc.Application2.Keywords", word);
        AddDataset(m.Iptc, "Iptc.Application2.Caption", "Evening");
        SetBag(m.Xmp, "Xmp.dc.subject", {"Paris", "Eiffel"});
        m.Xmp["Xmp.dc.description"] = "lang=x-default Evening";
        m.Xmp["Xmp.xmp.Rating"] = "4";
        m.Exif["Exif.Image.ImageDescription"] = "Evening";
    };
    // In the expected results a camera's own text in ImageDescription survives the edit, whereas
    // the "Evening" of everyField is replaced by "Rain". The file with just a byline has no
    // ImageDescription and gets none.
    const auto cameraOnly = [](TMetadata& m) { m.Exif["Exif.Image.ImageDescription"] = "SONY DSC"; };
    const auto bylineOnly = [](TMetadata& m) { AddDataset(m.Iptc, "Iptc.Application2.Byline", "Anna"); };
    struct TCase {
        const char* Name;
        TFiller Fill;
        TEventValues Values;
        QStringList Keywords; // IPTC and XMP
        QString Comment;      // caption and description
        QString Rating;       // XMP
        QString ImageDescription;
        bool Iptc = true; // the keywords and the caption are in IPTC too
    };
    TEventValues edited;
    edited.KeyWords = QStringLiteral("Paris Louvre");
    edited.Comment = QStringLiteral("Rain");
    edited.Rating = 2;
    // Nothing is set, so the patch sees empty keywords, an empty comment and rating 0. The
    // expected XMP rating is then an empty text, not "0".
    TEventValues cleared;
    const std::vector<TCase> cases = {
        {"Edited", everyField, edited, {"Paris", "Louvre"}, "Rain", "2", "Rain"},
        {"Cleared", everyField, cleared, {}, {}, {}, {}},
        {"XmpAddedIptcNot", cameraOnly, edited, {"Paris", "Louvre"}, "Rain", "2", "SONY DSC", false},
        {"IptcAddedBesideIptc", bylineOnly, edited, {"Paris", "Louvre"}, "Rain", "2", {}},
    };
    for (const TCase& c : cases) {
        const QString path = Fixture(QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), c.Fill);
        const TExifPatchInfo info(nullptr, 1, {cfKeyWords, cfComment, cfRating}, c.Values);
        EXPECT_TRUE(ExifPatch(path, info)) << c.Name;
        const RealPhoto::TReadBack file = RealPhoto::ReadBack(path);
        // IPTC keeps one dataset per keyword, so the whole list is compared, order included.
        // Without IPTC in the file before the patch, the list must stay empty.
        EXPECT_EQ(file.Datasets("Iptc.Application2.Keywords"), c.Iptc ? c.Keywords : QStringList()) << c.Name;
        EXPECT_EQ(file.Datasets("Iptc.Application2.Caption"),
                  c.Comment.isEmpty() || !c.Iptc ? QStringList() : QStringList{c.Comment})
            << c.Name;
        // The read-back joins the entries of the XMP bag with a comma and a space, as in "Paris,
        // Louvre".
        EXPECT_EQ(file.Property("Xmp.dc.subject"), c.Keywords.join(QStringLiteral(", "))) << c.Name;
        EXPECT_EQ(file.Property("Xmp.dc.description"),
                  c.Comment.isEmpty() ? QString() : QStringLiteral("lang=\"x-default\" ") + c.Comment)
            << c.Name;
        EXPECT_EQ(file.Property("Xmp.xmp.Rating"), c.Rating) << c.Name;
        EXPECT_EQ(file.Tag("Exif.Image.ImageDescription"), c.ImageDescription) << c.Name;
        EXPECT_EQ(ModifiedNs(path), OldTime) << c.Name;
        // Read again, the file gives the edit back.
        TExifData exif;
        // The copies in the several fields must not add up: the reader has to return "Paris
        // Louvre" once, in the record's order.
        exif.LoadFromFile(path);
        EXPECT_EQ(ReadPhotoKeywords(exif), c.Values.KeyWords) << c.Name;
        EXPECT_EQ(ReadPhotoComment(exif), c.Values.Comment) << c.Name;
        EXPECT_EQ(ExifRatingToRating(exif), c.Values.Rating) << c.Name;
    }
    // What another program's fields already say is not written again.
    const QString same = Fixture(QStringLiteral("same.jpg"), everyField);
    TEventValues agreeing;
    agreeing.KeyWords = QStringLiteral("Paris Eiffel");
    agreeing.Comment = QStringLiteral("Evening");
    agreeing.Rating = 4;
    // The fixture has just the fields of other programs. Saving the program's own fields first
    // means that the patch below has nothing left to add, so a changed byte would come from
    // rewriting values that already agree.
    TExifData exif;
    exif.LoadFromFile(same);
    exif.SetXPKeywords(agreeing.KeyWords);
    exif.SetComments(agreeing.Comment);
    exif.SetUserRating(4);
    exif.SaveToFile(same);
    const QByteArray before = ReadAll(same);
    EXPECT_TRUE(ExifPatch(same, TExifPatchInfo(nullptr, 1, {cfKeyWords, cfComment, cfRating}, agreeing)));
    EXPECT_EQ(ReadAll(same), before);
}

// The date and time the user set become the moment the photo was taken; a file just added and a date
// taken off the record leave it, and a lone time keeps the file's day.
TEST_F(ExifPatchTest, TheDateAndTimeSetBecomeTheMomentTaken) {
    const auto taken = [](TMetadata& m) { m.Exif["Exif.Photo.DateTimeOriginal"] = "2021:03:03 10:23:00"; };
    const auto undated = [](TMetadata&) {};
    // One value has a day without a time and the other a time without a day, so a right result has
    // to be put together from the proper halves.
    const TDateTime day = DateTimeOfDate(QDate(2022, 3, 3));
    const TDateTime evening = DateTimeOfTime(QTime(18, 30, 5));
    // Params says what changed, and IsDate and IsTime say whether the record has a value at all.
    // DateTakenOff reports a change with IsDate false, and the file keeps its date.
    struct TCase {
        const char* Name;
        TFiller Fill;
        TChangedFields Params;
        bool IsDate;
        bool IsTime;
        const char* Expected; // null: the file keeps its bytes
    };
    // A date for an undated file brings midnight with it, while a time for an undated file has no
    // day to attach to and writes nothing. AddedLeavesIt expects a date instead of null because
    // other fields may still be written there.
    const std::vector<TCase> cases = {
        {"DateKeepsTheFilesTime", taken, {cfDate, cfIsDate}, true, false, "2022:03:03 10:23:00"},
        {"DateAndTime", taken, {cfDate, cfIsDate, cfTime, cfIsTime}, true, true, "2022:03:03 18:30:05"},
        {"TimeKeepsTheFilesDay", taken, {cfTime, cfIsTime}, false, true, "2021:03:03 18:30:05"},
        {"UndatedFileGetsTheDate", undated, {cfDate, cfIsDate}, true, false, "2022:03:03 00:00:00"},
        {"TimeAloneNeedsADay", undated, {cfTime, cfIsTime}, false, true, nullptr},
        {"DateTakenOff", taken, {cfIsDate}, false, false, nullptr},
        {"AddedLeavesIt", taken, {cfAdded}, true, true, "2021:03:03 10:23:00"},
    };
    for (const TCase& c : cases) {
        const QString path = Fixture(QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), c.Fill);
        const QByteArray before = ReadAll(path);
        TEventValues values;
        // Day and time are filled in for each case, even where they must not be used, so the flags
        // and Params alone decide what reaches the file.
        values.Date = day;
        values.IsDate = c.IsDate;
        values.Time = evening;
        values.IsTime = c.IsTime;
        EXPECT_TRUE(ExifPatch(path, TExifPatchInfo(nullptr, 1, c.Params, values))) << c.Name;
        if (c.Expected == nullptr) {
            EXPECT_EQ(ReadAll(path), before) << c.Name;
            continue;
        }
        TExifData exif;
        ASSERT_TRUE(LoadExifFromFile(exif, path, false)) << c.Name;
        EXPECT_EQ(exif.TagText("Exif.Photo.DateTimeOriginal"), QString::fromLatin1(c.Expected)) << c.Name;
        EXPECT_EQ(ModifiedNs(path), OldTime) << c.Name;
    }
}

// TIFF and PNG hold the info as JPEG does; GIF and BMP have no room for it, nor can an encrypted file
// be patched in place.
TEST_F(ExifPatchTest, WritesATiffAndAPngAndRefusesWhatItCannotWrite) {
    // The fixture writer takes the TIFF's bytes as its base, so the tags land in a real TIFF and
    // not in a JPEG with another name.
    const QString tiff = WriteFixture(FFolder.path(), QStringLiteral("page.tif"), ThreeStars,
                                      SmallTiff(FFolder.filePath(QStringLiteral("source.tif"))));
    const QString png = FFolder.filePath(QStringLiteral("drawing.png"));
    ASSERT_TRUE(QImage(QSize(6, 4), QImage::Format_RGB32).save(png, "PNG"));
    for (const QString& path : {tiff, png}) {
        // Neither file was made through Fixture, so the old time has to be set here.
        ASSERT_TRUE(PlatformSetFileModifiedNs(path, OldTime));
        EXPECT_TRUE(ExifPatch(
            path, TExifPatchInfo(nullptr, 1,
                                 {cfRating, cfKeyWords, cfComment, cfGroups, cfLinks, cfAccess, cfInclude},
                                 Values())))
            << path.toStdString();
        // Just the rating is compared for both formats; the PNG, which started without any
        // metadata, is compared in full below.
        EXPECT_EQ(Summary(path).section(u',', 0, 0), QStringLiteral("rating 4"))
            << Summary(path).toStdString();
        EXPECT_EQ(ModifiedNs(path), OldTime) << path.toStdString();
        EXPECT_TRUE(CanSaveEXIF(path)) << path.toStdString();
    }
    // The orientation stays 0 although the values carry rotation 3, because cfRotation is not
    // among the fields passed.
    EXPECT_EQ(Summary(png),
              QStringLiteral("rating 4, orientation 0, keywords [sea;sun;sand], comment [Grüße vom "
                             "Meer], groups [$holiday$], links [links], access 2, include no, "
                             "people no"));
    // The metadata is added inside the picture file, so the pixels have to be checked too.
    EXPECT_FALSE(QImage(png).isNull()) << "the PNG no longer decodes";

    TScopedSettingsFiles settings;
    const QString plain = Fixture(QStringLiteral("plain.jpg"), ThreeStars);
    const QString encrypted = EncryptFile(plain, FFolder.filePath(QStringLiteral("secret.jpg")), Password);
    const QString gif = FFolder.filePath(QStringLiteral("picture.gif"));
    const QString bmp = FFolder.filePath(QStringLiteral("picture.bmp"));
    // JPEG bytes under the other names: the format is the name's, whatever the content.
    QFile::copy(plain, gif);
    QFile::copy(plain, bmp);
    for (const QString& path : {encrypted, gif, bmp}) {
        // A refusal has two sides: false is returned and not one byte of the file changes.
        const QByteArray before = ReadAll(path);
        EXPECT_FALSE(ExifPatch(path, TExifPatchInfo(nullptr, 1, {cfRating}, Values()))) << path.toStdString();
        EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_FALSE(CanSaveEXIF(gif));
    EXPECT_FALSE(CanSaveEXIF(bmp));
    // None of these files exists, so the answer comes from the extension, and upper or lower case
    // makes no difference.
    for (const char* name : {"a.jpg", "b.JPEG", "c.tif", "d.psd", "e.mpo", "f.PNG"})
        EXPECT_TRUE(CanSaveEXIF(FFolder.filePath(QString::fromLatin1(name)))) << name;
}

TEST_F(ExifPatchTest, PositionIsSetAndRemovedWhole) {
    TScopedSettingsFiles settings;
    // The encrypted picture can be written as long as its password is known to the session; the
    // end of the test takes it away again.
    SessionPasswords().AddForSession(Password);
    const auto withAltitude = [](TMetadata& m) {
        // The fixture starts with an altitude and an XMP latitude. Both belong to the old
        // position, so deletion must remove them along with the coordinates that the test sets
        // itself.
        SetRationals(m.Exif, "Exif.GPSInfo.GPSAltitude", "120/1");
        m.Exif["Exif.GPSInfo.GPSAltitudeRef"] = uint8_t(0);
        m.Xmp["Xmp.exif.GPSLatitude"] = "10,30.0N";
    };
    const QString jpeg = Fixture(QStringLiteral("photo.jpg"), withAltitude);
    const QString tiff = WriteFixture(FFolder.path(), QStringLiteral("page.tif"), withAltitude,
                                      SmallTiff(FFolder.filePath(QStringLiteral("source.tif"))));
    const QString encrypted = EncryptFile(Fixture(QStringLiteral("plain.jpg"), withAltitude),
                                          FFolder.filePath(QStringLiteral("secret.jpg")), Password);
    // A stereo picture: its second picture follows the first.
    const QByteArray second = SmallJpeg(QColor(250, 10, 10));
    const QString stereo = FFolder.filePath(QStringLiteral("pair.mpo"));
    {
        QFile file(stereo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReadAll(jpeg) + second);
    }
    for (const QString& path : {jpeg, tiff, encrypted, stereo}) {
        ASSERT_TRUE(PlatformSetFileModifiedNs(path, OldTime));
        // Negative latitude is south and positive longitude is east, so this position checks one
        // sign of each kind.
        ASSERT_TRUE(SaveFileGPSLocation(path, TGeoLocation(-33.8675, 151.2070), false)) << path.toStdString();
        EXPECT_EQ(ModifiedNs(path), OldTime);
        TExifData exif;
        ASSERT_TRUE(LoadExifFromFile(exif, path, true));
        EXPECT_EQ(exif.GPSLatitude().Reference, u'S');
        EXPECT_EQ(exif.GPSLongitude().Reference, u'E');
        // The conversion puts the sign back from the reference letter. Seconds kept in
        // thousandths, as DegreesToExifFractions gives them, have a step of about 2.8e-7 degrees,
        // which the tolerance of 1e-6 leaves room for.
        EXPECT_NEAR(GPSCoordinateToDegrees(exif.GPSLatitude()), -33.8675, 1e-6);
        EXPECT_NEAR(GPSCoordinateToDegrees(exif.GPSLongitude()), 151.2070, 1e-6);

        ASSERT_TRUE(DeleteFileGPSLocation(path, false));
        EXPECT_EQ(ModifiedNs(path), OldTime);
        // The object still holds the position loaded above, so this call also has to clear it. Its
        // result is not checked, because a file without metadata left may count as not loaded.
        LoadExifFromFile(exif, path, true); // nothing may be left to find
        EXPECT_FALSE(exif.GPSLatitude().Present);
        EXPECT_FALSE(exif.GPSLongitude().Present);
        EXPECT_FALSE(exif.XMPPacket().HasProperty(TXMPNamespace::XMPBasic, QStringLiteral("GPSLatitude")));
        if (path == stereo) {
            // The first picture changes its length when metadata goes in or out, yet what follows
            // it must stay byte for byte.
            EXPECT_TRUE(ReadAll(path).endsWith(second));
        }
    }
    // Two writes later the file must still be encrypted and not have been replaced by its plain
    // content.
    EXPECT_TRUE(IsEncryptedFile(encrypted));
    // exiv2 itself finds nothing of the position in the plain files.
    for (const QString& path : {jpeg, tiff}) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        for (const char* key :
             {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLongitude",
              "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSAltitude", "Exif.GPSInfo.GPSAltitudeRef"})
            EXPECT_EQ(image->exifData().findKey(Exiv2::ExifKey(key)), image->exifData().end()) << key;
        EXPECT_EQ(image->xmpData().findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")), image->xmpData().end());
    }
    // Without its password the encrypted picture cannot be written.
    SessionPasswords().ClearSession();
    // The last argument chooses how failure is told: false returns false, true throws EExifError.
    EXPECT_FALSE(SaveFileGPSLocation(encrypted, TGeoLocation(1, 2), false));
    EXPECT_THROW(SaveFileGPSLocation(encrypted, TGeoLocation(1, 2), true), EExifError);
}

TEST_F(ExifPatchTest, ADamagedStreamIsLeftAsItWas) {
    // One input has no JPEG in it at all; the other begins as a JPEG and breaks off after 40
    // bytes. The buffer works on the copy in bytes, so content stays as the reference.
    for (const QByteArray& content : {QByteArray("no picture at all"), SmallJpeg().left(40)}) {
        QByteArray bytes = content;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        // A position other than 0 tells a restored position from a mere rewind.
        buffer.seek(5);
        FixJPEGStreamExif(buffer, 8, 4);
        EXPECT_EQ(bytes, content);
        EXPECT_EQ(buffer.pos(), 5);
    }
}

// ---- with a collection ------------------------------------------------------------------------

namespace {

// Records each patch the manager reports, with its file, id, outcome and thread. The report may
// come from a worker thread, so FPatched is touched only under FLock.
class ExifWriteBackTest : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        TExifData().LoadFromBytes(SmallJpeg());
        FManager.SetTimings({5, 300, 1000});
        FManager.SetPatchedHook([this](const QString& fileName, const TExifPatchInfo& info, bool written) {
            const std::lock_guard lock(FLock);
            FPatched.push_back({fileName, info.ID, written, std::this_thread::get_id()});
        });
    }

    struct TPatched {
        QString FileName;
        qint32 ID;
        bool Written;
        std::thread::id Thread;
    };
    // Returns a copy, so the tests can go through it without holding the lock while a worker may
    // still add entries.
    std::vector<TPatched> Patched() {
        const std::lock_guard lock(FLock);
        return FPatched;
    }
    // The count is the total since the start of the test, as the list is not cleared in between.
    // Waiting for the workers and the database threads to end as well means that files and the
    // collection are no longer in use when the checks run. FLock must not be held here, because
    // Patched takes it and it is not recursive.
    bool WaitForPatched(size_t count) {
        return ProcessEventsUntil([&] {
            return Patched().size() >= count && FManager.WorkerCount() == 0 &&
                   DBThreadManager().ThreadCount() == 0;
        });
    }

    std::mutex FLock;
    std::vector<TPatched> FPatched;
    // Declared last and so destroyed first: its hook uses FLock and FPatched, which must outlive
    // it.
    TExifPatchManager FManager;
};

TEventValues Rated(const QString& fileName, int rating) {
    TEventValues values;
    values.FileName = fileName;
    values.Rating = rating;
    return values;
}

} // namespace

TEST_F(ExifWriteBackTest, WritesInArrivalOrderByOneWorker) {
    std::vector<QString> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(WriteFixture(FFolder.path(), QStringLiteral("p%1.jpg").arg(i), [](TMetadata&) {}));
    // The ratings run from 1 to 5 and start over: i = 4 gives 5, i = 5 gives 1. No image with
    // these ids was inserted, so the file name in the values is what leads to the file.
    for (int i = 0; i < 20; ++i)
        FManager.AddPatchInfo(FContext, i + 1, {cfRating}, Rated(files[size_t(i)], i % 5 + 1));
    ASSERT_TRUE(WaitForPatched(20));
    const std::vector<TPatched> patched = Patched();
    // The count of started workers and the equal thread ids below say the same from two sides; the
    // ids 1 to 20 in sequence show that the queue keeps its order.
    EXPECT_EQ(FManager.StartedWorkerCount(), 1);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(patched[size_t(i)].ID, i + 1);
        EXPECT_TRUE(patched[size_t(i)].Written);
        EXPECT_EQ(patched[size_t(i)].Thread, patched[0].Thread);
        TExifData exif;
        exif.LoadFromFile(files[size_t(i)]);
        EXPECT_EQ(exif.UserRating(), i % 5 + 1);
    }
    // After the idle time the worker has ended; the next change starts a new one.
    FManager.AddPatchInfo(FContext, 1, {cfRating}, Rated(files[0], 2));
    // 21 is the 20 patches from before plus the new one.
    ASSERT_TRUE(WaitForPatched(21));
    EXPECT_EQ(FManager.StartedWorkerCount(), 2);
}

TEST_F(ExifWriteBackTest, ARenamedFileIsWrittenUnderItsNewName) {
    const QString renamed = WriteFixture(FFolder.path(), QStringLiteral("renamed.jpg"), [](TMetadata&) {});
    // The record holds the new name while the queued values still carry "old.jpg", which does not
    // exist here. The id has to win over the file name for the write to succeed.
    const qint32 id = InsertImage(FFile, renamed, 0);
    FManager.AddPatchInfo(FContext, id, {cfRating}, Rated(FFolder.filePath(QStringLiteral("old.jpg")), 5));
    ASSERT_TRUE(WaitForPatched(1));
    EXPECT_EQ(Patched()[0].FileName, renamed);
    TExifData exif;
    exif.LoadFromFile(renamed);
    EXPECT_EQ(exif.UserRating(), 5);
}

TEST_F(ExifWriteBackTest, ClosingEndsTheWorkerWithinOnePoll) {
    // Atomic, so that a worker can read the flag while the test's thread sets it.
    std::atomic<bool> closing{false};
    FManager.SetClosingCheck([&] { return closing.load(); });
    FManager.SetTimings({20, 60000, 1000});
    const QString file = WriteFixture(FFolder.path(), QStringLiteral("one.jpg"), [](TMetadata&) {});
    FManager.AddPatchInfo(FContext, 1, {cfRating}, Rated(file, 1));
    // WaitForPatched would not do here, since it also waits for the worker to end, and this test
    // needs the worker still alive after its job.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Patched().size() == 1; }));
    EXPECT_EQ(FManager.WorkerCount(), 1);
    closing = true;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return FManager.WorkerCount() == 0; }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() == 0; }));
    EXPECT_LT(timer.elapsed(), 1000);
    // Nothing new starts while the program closes.
    FManager.AddPatchInfo(FContext, 1, {cfRating}, Rated(file, 2));
    // Checked right after the call, without handling events in between: the request itself must
    // not start a worker.
    EXPECT_EQ(FManager.WorkerCount(), 0);
}

TEST_F(ExifWriteBackTest, PeopleXmlFollowsTheAreas) {
    TPeopleRepository people(FContext);
    const QString file = WriteFixture(FFolder.path(), QStringLiteral("faces.jpg"), [](TMetadata&) {});
    const qint32 image = InsertImage(FFile, file, 0);
    TPerson anna;
    // The ampersand and the quotes have to be escaped in the XML and come back unchanged.
    anna.Name = QStringLiteral("Anna & \"Co\"");
    ASSERT_GT(people.CreatePerson(anna), 0);
    TPersonArea face;
    face.X = 10;
    face.Y = 20;
    face.Width = 30;
    face.Height = 40;
    face.FullWidth = 640;
    face.FullHeight = 480;
    face.ImageID = image;
    // The area refers to the person by id, so the person has to be created before the area is
    // filled in.
    face.PersonID = anna.ID;
    face.Page = 1;
    ASSERT_TRUE(people.AddPersonToPhoto(nullptr, face));

    // Round trip: what the XML says is what the areas were; a person no longer there is an empty element.
    TPersonAreaCollection withGone;
    // Clone returns a pointer to the base type; release and the cast hand the same object to a
    // pointer of the type that the collection takes, so ownership passes on without a second copy.
    withGone.Add(std::unique_ptr<TPersonArea>(static_cast<TPersonArea*>(face.Clone().release())));
    auto gone = std::unique_ptr<TPersonArea>(static_cast<TPersonArea*>(face.Clone().release()));
    // No person has this id. The area is written as an empty element, and reading the XML gives
    // one area back from two.
    gone->PersonID = 99999;
    withGone.Add(std::move(gone));
    const QString twoAreas = PersonAreasToXML(withGone, people);
    EXPECT_TRUE(twoAreas.contains(QStringLiteral("<person/>"))) << twoAreas.toStdString();
    const std::unique_ptr<TPersonAreaCollection> read = XMLToPersonAreas(twoAreas);
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->Items(0).X, 10);
    EXPECT_EQ(read->Items(0).FullWidth, 640);
    EXPECT_EQ(read->Items(0).PersonName, anna.Name);
    EXPECT_EQ(read->Items(0).PersonUniqID, anna.UniqID);
    // No areas give an empty text, not an XML frame without content.
    EXPECT_EQ(PersonAreasToXML(TPersonAreaCollection(), people), QString());

    const std::unique_ptr<TPersonAreaCollection> areas = people.GetAreasOnImage(image);
    ASSERT_EQ(areas->Count(), 1);
    const QString xml = PersonAreasToXML(*areas, people);
    // The values are empty and just cfPersons is named: the areas come from the collection through
    // the context and the image id. That is why the same info object can be used again after the
    // area has moved.
    const TExifPatchInfo info(FContext, image, {cfPersons}, TEventValues());
    ASSERT_TRUE(ExifPatch(file, info));
    TExifData exif;
    exif.LoadFromFile(file);
    EXPECT_EQ(GetXMPPeople(exif.XMPPacket()), xml);
    // Unchanged areas leave the file alone; a face moved by one pixel rewrites the XML.
    const QByteArray written = ReadAll(file);
    ASSERT_TRUE(ExifPatch(file, info));
    EXPECT_EQ(ReadAll(file), written);
    // A reference into the areas collection, which therefore has to stay alive until the update is
    // done.
    TPersonArea& moved = areas->Items(0);
    moved.X += 1;
    ASSERT_TRUE(people.UpdateArea(moved));
    ASSERT_TRUE(ExifPatch(file, info));
    exif.LoadFromFile(file);
    // The X of 10 moved by one.
    EXPECT_EQ(XMLToPersonAreas(GetXMPPeople(exif.XMPPacket()))->Items(0).X, 11);
}

// A photo another program tagged anew (its IPTC and XMP keywords and caption; the Windows fields it left
// as they were) after the record read it, and the watcher not having told the record: a rating given in
// the program takes the edit into the record first and writes only the rating, so the edit stays in the
// file and reaches the collection. A record read after the file's last change is left as it is.
TEST_F(ExifWriteBackTest, AnOutsideEditTheRecordHasNotSeenIsTakenInAndKept) {
    const struct {
        const char* Name;
        // A day is 1.0 in these date values. An age of 1.0 puts the record's reading a day before
        // the fixture was written, and -1.0 puts it a day ahead, so the record counts as newer
        // than the file.
        double RecordAgeDays; // how long before now the record last read the file
        bool TakenIn;
    } cases[] = {{"EditedAfterTheRecordRead", 1.0, true}, {"RecordReadAfterTheEdit", -1.0, false}};
    for (const auto& c : cases) {
        // Written without the old time of the other fixtures: the file's last change has to be the
        // present for the comparison with DateUpdated to work.
        const QString file = WriteFixture(
            FFolder.path(), QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), [](TMetadata& m) {
                // The EXIF fields hold the same words as the record, while IPTC and XMP hold the
                // outside edit, so the reader has to notice the disagreement.
                SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("beach")));
                SetBytes(m.Exif, "Exif.Image.XPComment", Utf16WithTerminator(QStringLiteral("old")));
                AddDataset(m.Iptc, "Iptc.Application2.Keywords", "sunset");
                AddDataset(m.Iptc, "Iptc.Application2.Caption", "evening");
                SetBag(m.Xmp, "Xmp.dc.subject", {"sunset"});
            });
        const qint32 id = InsertImage(FFile, file, 0,
                                      {{QStringLiteral("KeyWords"), QStringLiteral("beach")},
                                       {QStringLiteral("Comment"), QStringLiteral("old")},
                                       {QStringLiteral("DateUpdated"), Now() - c.RecordAgeDays}});
        // Starts after the insert, so the events counted below are those of the patch.
        TEventRecorder events;
        ASSERT_TRUE(ExifPatch(file, TExifPatchInfo(FContext, id, {cfRating}, Rated(file, 4)))) << c.Name;
        const std::unique_ptr<TMediaItem> record = FContext->MediaRepository()->LoadItemByID(id);
        ASSERT_TRUE(record) << c.Name;
        EXPECT_EQ(record->KeyWords, c.TakenIn ? QStringLiteral("sunset") : QStringLiteral("beach")) << c.Name;
        EXPECT_EQ(record->Comment, c.TakenIn ? QStringLiteral("evening") : QStringLiteral("old")) << c.Name;
        // The patch writes the rating to the file; the record's own rating is not its task and
        // stays at 0.
        EXPECT_EQ(record->Rating, 0) << c.Name;
        const RealPhoto::TReadBack after = RealPhoto::ReadBack(file);
        EXPECT_EQ(after.Tag("Exif.Image.Rating"), QStringLiteral("4")) << c.Name;
        // Expected in both cases: even where the record keeps "beach", that older word must not be
        // written over the edit, because just cfRating was passed.
        EXPECT_EQ(after.Datasets("Iptc.Application2.Keywords"), QStringList{QStringLiteral("sunset")})
            << c.Name;
        EXPECT_EQ(after.Datasets("Iptc.Application2.Caption"), QStringList{QStringLiteral("evening")})
            << c.Name;
        EXPECT_EQ(after.Property("Xmp.dc.subject"), QStringLiteral("sunset")) << c.Name;
        // The windows hear of what the record took.
        ASSERT_EQ(events.Events.size(), c.TakenIn ? 1u : 0u) << c.Name;
        if (c.TakenIn) {
            EXPECT_TRUE(events.Events[0].Fields.Contains(cfKeyWords)) << c.Name;
            EXPECT_EQ(events.Events[0].Values.KeyWords, QStringLiteral("sunset")) << c.Name;
        }
    }
}

// ---- a writer killed on the way -----------------------------------------------------------------

namespace {

// The generation of a queued picture's metadata: -1 for the fixture's own values, k for change k's;
// -2 for a picture that does not decode, whose metadata does not read or whose values are mixed.
int Generation(const QString& path, bool tiff) {
    const QByteArray bytes = ReadAll(path);
    if (tiff) {
        // The pixels are decoded as well, because a broken write can leave readable tags around a
        // damaged picture.
        TIFF* image = TIFFOpen(path.toUtf8().constData(), "r");
        if (image == nullptr)
            return -2;
        // Zero stands for a tag that was not found; the width is then 0 and the picture counts as
        // not decoded.
        uint32_t width = 0, height = 0;
        TIFFGetField(image, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(image, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> raster(size_t(width) * height);
        const bool decoded = width > 0 && TIFFReadRGBAImage(image, width, height, raster.data(), 0) == 1;
        // Closed before the result is looked at, so both ways on from here release the handle.
        TIFFClose(image);
        if (!decoded)
            return -2;
    } else {
        TJPEGImage jpeg;
        // A picture that decodes just in part counts as broken.
        if (!jpeg.LoadFromBytes(bytes) || jpeg.Decode() != TJPEGDecodeResult::Whole)
            return -2;
    }
    TExifData exif;
    try {
        exif.LoadFromFile(path);
    } catch (const EExifError&) {
        return -2;
    }
    const QString keywords = exif.XPKeywords();
    if (keywords == QStringLiteral("original"))
        return exif.Comments() == QStringLiteral("original") && exif.UserRating() == 3 ? -1 : -2;
    bool ok = false;
    // Skips the three characters of "kw;", so "kw;16" gives 16. The comparison below builds the
    // text again from k, which rejects other prefixes and spellings such as "kw;016".
    const int k = keywords.mid(3).toInt(&ok);
    // All four values must belong to the same k: for 16 they are "kw;16", "comment 16", "$g 16$"
    // and the rating 16 % 5 + 1 = 2. One value from another change makes the result -2.
    const bool whole = ok && keywords == QStringLiteral("kw;%1").arg(k) &&
                       exif.Comments() == QStringLiteral("comment %1").arg(k) &&
                       GetXMPGroups(exif.XMPPacket()) == QStringLiteral("$g %1$").arg(k) &&
                       exif.UserRating() == k % 5 + 1;
    return whole ? k : -2;
}

// These three values are the ones that Generation recognises as -1, so the two have to change
// together.
void Original(TMetadata& m) {
    m.Exif["Exif.Image.Rating"] = uint16_t(3);
    SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("original")));
    SetBytes(m.Exif, "Exif.Image.XPComment", Utf16WithTerminator(QStringLiteral("original")));
}

} // namespace

TEST_F(ExifPatchTest, AKilledWriterLeavesEveryPhotoWhole) {
    const QString dir = FFolder.path();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WriteFixture(dir, QString::fromLatin1(name), Original);
    const QString tiff = WriteFixture(dir, QStringLiteral("page.tif"), Original,
                                      SmallTiff(FFolder.filePath(QStringLiteral("source.tif"))));
    // The encrypted picture begins with the same original values, and its keywords must still be
    // the original ones at each check.
    const QString secret = EncryptFile(WriteFixture(dir, QStringLiteral("plain.jpg"), Original),
                                       FFolder.filePath(QStringLiteral("secret.jpg")), Password);

    // Returns nothing, as GoogleTest's ASSERT macros require. A failed ASSERT leaves just this
    // lambda, and the test goes on with the next delay.
    const auto checkWhole = [&](const std::string& when) {
        // The first letter selects the decoder: among these names just "page.tif" begins with p.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "page.tif"})
            EXPECT_NE(Generation(FFolder.filePath(QString::fromLatin1(name)), name[0] == 'p'), -2)
                << name << " " << when;
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::ReadWrite);
        ASSERT_TRUE(IsEncryptedFile(secret)) << when;
        ASSERT_TRUE(DecryptFileToMemory(secret, Password, buffer)) << when;
        TJPEGImage jpeg;
        EXPECT_TRUE(jpeg.LoadFromBytes(plain) && jpeg.Decode() == TJPEGDecodeResult::Whole) << when;
        TExifData exif;
        EXPECT_NO_THROW(exif.LoadFromBytes(plain)) << when;
        EXPECT_EQ(exif.XPKeywords(), QStringLiteral("original")) << when;
        // The position may not have been written yet when the writer dies. Where it is present,
        // longitude minus latitude must be 10, so a latitude of one change beside a longitude of
        // another would show.
        if (exif.GPSLatitude().Present) {
            EXPECT_NEAR(GPSCoordinateToDegrees(exif.GPSLongitude()) -
                            GPSCoordinateToDegrees(exif.GPSLatitude()),
                        10.0, 1e-6)
                << when;
        }
    };

    const auto run = [&](int killAfterMs) {
        QProcess helper;
        helper.start(QStringLiteral(EXIF_WRITE_BACK_HELPER), {dir, Password});
        EXPECT_TRUE(helper.waitForStarted());
        // The delay counts from the helper's first output, so the time it needs to start up does
        // not use it up.
        EXPECT_TRUE(helper.waitForReadyRead(HangTimeoutMs));
        if (killAfterMs < 0) {
            EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        helper.kill(); // SIGKILL
        // The process has to be gone before the files are checked, or it could still be changing
        // them.
        helper.waitForFinished();
    };
    // The pictures are not made anew between the runs, so each writer starts from whatever the
    // killed one left behind.
    for (const int killAfterMs : {0, 3, 10, 25, 50, 100, 200, 400}) {
        run(killAfterMs);
        checkWhole("after a kill at " + std::to_string(killAfterMs) + " ms");
    }
    // Left alone, the writer ends with every picture at its last change.
    run(-1);
    checkWhole("at the end");
    // By Generation's rule, 19 for the TIFF means "kw;19", "comment 19" and the rating 19 % 5 + 1
    // = 5. The final run has to reach these numbers whatever the killed runs had already written.
    const std::vector<std::pair<const char*, int>> last = {
        {"a.jpg", 16}, {"b.jpg", 17}, {"c.jpg", 18}, {"page.tif", 19}};
    for (const auto& [name, generation] : last)
        EXPECT_EQ(Generation(FFolder.filePath(QString::fromLatin1(name)), name[0] == 'p'), generation)
            << name;
}
