/*
 * Tests for reading a picture's metadata and for what the program makes of it: rotation, degrees,
 * date, keywords, comment, media item fields and people areas. The suite writes its JPEG fixtures
 * once into a temporary folder, and the tests look up their paths in a map shared by the suite. A
 * test loads a fixture into its own TExifData and then asks the rule functions about it, mostly in
 * a loop over a table of named cases. Rules that need no file are tested with plain values. The
 * last test repeats the readings in several threads and compares them with those of a single one.
 */
#include "../Database/PictureTestSupport.h"
#include "ExifTestSupport.h"
#include "LogTestSupport.h"
#include "SettingsTestSupport.h"
#include "uExifUtils.h"

#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uPixelFormat.h"
#include "uRegistryStore.h"
#include "uSessionPasswords.h"
#include "uSettings.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// The fixtures are written with exiv2 itself; 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

// gtest finds a printer by argument-dependent lookup, in the namespace of the printed type.
// QString is a global class, so this has to stand outside the unnamed namespace below; without it
// a failed comparison would not show the text as readable words.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Encrypts the fixture in SetUpTestSuite and opens it again in the EncryptedFile test, so both
// places have to use this one constant.
const QString FixturePassword = QStringLiteral("Kennwort 7");
// The characters are single UTF-16 units, which Utf16WithTerminator writes low byte first: 日
// (U+65E5) goes into the tag as E5 65. A reader that took the tag for an 8-bit text would fail on
// all three words.
const QString NonAsciiKeywords = QStringLiteral("Grüße;日本;Ωmega");

// Settings in a temporary folder, EXIF reading switched on, for the length of a test.
class TScopedSettings : public TScopedSettingsFiles {
public:
    // The base is constructed first, so the switch is set in the temporary settings. The EXIF
    // functions under test refuse to fill anything while it is off, as NothingIsReadWhenNotAllowed
    // shows.
    TScopedSettings() { AppSettings().Exif().SetReadInfoFromExif(true); }
};

// Every fixture, written once for the whole suite.
class ExifUtilsTest : public testing::Test {
protected:
    // gtest calls this once, before the first test of the suite. What is entered in Files here is
    // also read by ThreadsReadAlike; files that a single test needs go into the folder but not
    // into the map.
    static void SetUpTestSuite() {
        // The first load sets the library up (the XMP toolkit with its lock) before the fixtures use it.
        TExifData().LoadFromBytes(SmallJpeg());
        // The member Settings belongs to a test object, and none exists yet while this static
        // function runs, so it needs settings of its own. They end with the function.
        TScopedSettings settings; // the cipher of the encrypted fixture is a setting
        Folder = std::make_unique<QTemporaryDir>();
        const QString dir = Folder->path();
        // The fixture with a value for nearly everything. Later expectations derive from these
        // numbers: orientation 6 becomes rotation 1, and rating 2 and access 3 are taken as they
        // are or times minus ten.
        Files["full"] = WriteFixture(dir, QStringLiteral("full.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(6);
            m.Exif["Exif.Image.Rating"] = uint16_t(2);
            SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("file keywords")));
            SetBytes(m.Exif, "Exif.Image.XPComment", Utf16WithTerminator(QStringLiteral("file comment")));
            m.Exif["Exif.Image.DateTime"] = "2024:03:15 14:30:45";
            // The digits are a decimal fraction of the second, not a count of milliseconds: "5" is
            // half a second, so the date test expects 45 seconds and 500 milliseconds.
            m.Exif["Exif.Photo.SubSecTime"] = "5";
            m.Exif["Exif.Photo.DateTimeOriginal"] = "1900:05:01 10:00:00";
            // 50 degrees, 30 minutes and 36 seconds are 50 + 30/60 + 36/3600 = 50.51, and the
            // reference S makes it negative. The longitude below gives its minutes as 3000/100 =
            // 30, so it is 12.5 only if the denominator is used.
            SetRationals(m.Exif, "Exif.GPSInfo.GPSLatitude", "50/1 30/1 36/1");
            m.Exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
            SetRationals(m.Exif, "Exif.GPSInfo.GPSLongitude", "12/1 3000/100 0/1");
            m.Exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
            m.Xmp["Xmp.xmp.lumoria_groups"] = "$file groups$";
            m.Xmp["Xmp.xmp.lumoria_links"] = "file links";
            m.Xmp["Xmp.xmp.lumoria_access"] = "3";
            m.Xmp["Xmp.xmp.lumoria_include"] = "False";
        });
        // Has an orientation (3, which is rotation 2) and an include of True, but no groups. The
        // cases on replacing an item's groups with nothing depend on that lack.
        Files["included"] = WriteFixture(dir, QStringLiteral("included.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(3);
            m.Xmp["Xmp.xmp.lumoria_include"] = "True";
        });
        Files["keywords"] = WriteFixture(dir, QStringLiteral("keywords.jpg"), [](TMetadata& m) {
            SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(NonAsciiKeywords));
            // exiv2 takes the charset= prefix as the encoding for the rest and does not store it
            // as part of the comment, so the text read back is "Überall Kommentar".
            m.Exif["Exif.Photo.UserComment"] = "charset=Unicode Überall Kommentar";
            m.Exif["Exif.Photo.DateTimeOriginal"] = "2021:07:04 08:09:10";
        });
        Files["other"] = WriteFixture(dir, QStringLiteral("other.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
            // The blanks at the end stand for the padding of a fixed-length field; Comments() is
            // expected to give "plain words" without them.
            m.Exif["Exif.Photo.UserComment"] = "charset=Ascii plain words   ";
            SetRationals(m.Exif, "Exif.GPSInfo.GPSLatitude", "1/1 0/1 0/1");
            m.Exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
            SetRationals(m.Exif, "Exif.GPSInfo.GPSLongitude", "2/1 0/1 0/1"); // no reference: missing
            // The EXIF rating is left out here on purpose of the test on ratings:
            // ExifRatingToRating has to fall back to this XMP value.
            m.Xmp["Xmp.xmp.Rating"] = "3";
            m.Xmp["Xmp.aux.Lens"] = "50.0 mm f/1.8";
            m.Xmp["Xmp.photoshop.ICCProfile"] = "Adobe RGB (1998)";
            // Neither this nor "perhaps" below can be converted. They have to read as 0 and false,
            // and the log has to name lumoria_access.
            m.Xmp["Xmp.xmp.lumoria_access"] = "many";
            m.Xmp["Xmp.xmp.lumoria_include"] = "perhaps";
            m.Profile = ValidProfile();
        });
        Files["badprofile"] = WriteFixture(dir, QStringLiteral("badprofile.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(8);
            m.Xmp["Xmp.xmp.lumoria_links"] = "still here";
            // The size field is made of the same bytes, 0x2A2A2A2A, and so claims 707406378 bytes
            // where there are 128. It can be written at all because WriteFixture passes false for
            // exiv2's own check of the profile.
            m.Profile = QByteArray(128, '\x2A'); // its size field says otherwise
        });
        Files["plain"] = WriteFixture(dir, QStringLiteral("plain.jpg"), [](TMetadata&) {});
        // Has to come after "full", whose finished file it reads. Once the password is known, the
        // copy must give the same values as the original.
        Files["encrypted"] =
            EncryptFile(Files["full"], dir + QStringLiteral("/encrypted.jpg"), FixturePassword);
    }
    // Destroying the QTemporaryDir removes the folder with everything in it, including the files
    // that single tests added. The map goes too, so no path to a deleted file stays behind.
    static void TearDownTestSuite() {
        Files.clear();
        Folder.reset();
    }

    // Only for fixtures that carry metadata, since it expects a true result; tests that use
    // "plain" call LoadExifFromFile themselves. Files.at throws on a misspelled name, where
    // operator[] would quietly add an empty path. Returning the argument lets a caller go on with
    // XMPPacket() in the same expression.
    static TExifData& Load(TExifData& exif, const char* fixture) {
        EXPECT_TRUE(LoadExifFromFile(exif, Files.at(fixture), true)) << fixture;
        return exif;
    }

    // gtest makes a new fixture object for each test, so this is constructed anew each time. A
    // test may therefore switch EXIF reading off without any effect on the next one.
    TScopedSettings Settings;
    static std::unique_ptr<QTemporaryDir> Folder;
    static std::map<std::string, QString> Files;
};

std::unique_ptr<QTemporaryDir> ExifUtilsTest::Folder;
std::map<std::string, QString> ExifUtilsTest::Files;

// ---- pure rules -------------------------------------------------------------------------------

TEST(ExifRules, OrientationToRotation) {
    // The rotation counts clockwise quarter turns: orientation 6 is one, 3 is two, 8 is three. The
    // mirrored orientations 2, 4, 5 and 7 give the same number as 1, 3, 6 and 8, so the mirroring
    // itself is dropped. Values outside 1 to 8 count as not rotated.
    const std::map<int, int> table = {{0, 0}, {1, 0}, {2, 0}, {3, 2}, {4, 2},  {5, 1},
                                      {6, 1}, {7, 3}, {8, 3}, {9, 0}, {10, 0}, {-1, 0}};
    for (const auto& [orientation, rotation] : table)
        EXPECT_EQ(ExifOrientationToRotation(orientation), rotation) << "orientation " << orientation;
}

TEST(ExifRules, GPSCoordinateToDegrees) {
    struct TCase {
        const char* Name;
        TGPSCoordinate Coordinate;
        double Degrees;
    };
    // Degrees and seconds get the denominator 1. The one for the minutes is a parameter, so that a
    // case can give decimal minutes or a zero denominator.
    const auto coordinate = [](qint64 d, qint64 m, qint64 mDen, qint64 s, char16_t reference) {
        TGPSCoordinate c;
        c.Present = c.Valid = true;
        c.Degrees = {d, 1};
        c.Minutes = {m, mDen};
        c.Seconds = {s, 1};
        c.Reference = reference;
        return c;
    };
    // Degrees + minutes/60 + seconds/3600, negative for S and W. For WestDecimalMinutes that is
    // 3045/100 = 30.45 minutes, 30.45/60 = 0.5075, so -12.5075. A part with denominator 0 counts
    // as zero instead of dividing: 7 degrees and 1/0 minutes stay 7.
    const TCase cases[] = {
        {"South", coordinate(50, 30, 1, 36, u'S'), -50.51},
        {"North", coordinate(50, 30, 1, 36, u'N'), 50.51},
        {"WestDecimalMinutes", coordinate(12, 3045, 100, 0, u'W'), -12.5075},
        {"East", coordinate(0, 0, 1, 36, u'E'), 0.01},
        {"ZeroDenominatorCountsZero", coordinate(7, 1, 0, 0, u'N'), 7.0},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(GPSCoordinateToDegrees(c.Coordinate), c.Degrees, 1e-12) << c.Name;
}

// ---- reading files ----------------------------------------------------------------------------

TEST_F(ExifUtilsTest, DateOfThePicture) {
    struct TCase {
        const char* Fixture;
        QDateTime Expected; // null: 0
    };
    const TCase cases[] = {
        // 1900-05-01 is no date of a photo: DateTime with its sub-second wins.
        {"full", QDateTime(QDate(2024, 3, 15), QTime(14, 30, 45, 500), Qt::UTC)},
        {"keywords", QDateTime(QDate(2021, 7, 4), QTime(8, 9, 10), Qt::UTC)},
        {"plain", QDateTime()},
    };
    for (const TCase& c : cases) {
        TExifData exif;
        // Called directly and not through Load, because "plain" has no metadata and returns false,
        // which Load would report as a failure.
        LoadExifFromFile(exif, Files.at(c.Fixture), true);
        const TDateTime expected = c.Expected.isNull() ? 0.0 : DateTimeFromQDateTime(c.Expected);
        EXPECT_NEAR(GetExifDateTime(exif), expected, 1e-9) << c.Fixture;
    }
}

TEST_F(ExifUtilsTest, TagValues) {
    TExifData full;
    Load(full, "full");
    EXPECT_EQ(full.Orientation(), 6);
    EXPECT_EQ(ExifRatingToRating(full), 2);
    EXPECT_EQ(full.XPKeywords(), QStringLiteral("file keywords"));
    EXPECT_EQ(full.Comments(), QStringLiteral("file comment"));
    EXPECT_NEAR(GPSCoordinateToDegrees(full.GPSLatitude()), -50.51, 1e-12);
    EXPECT_NEAR(GPSCoordinateToDegrees(full.GPSLongitude()), 12.5, 1e-12);

    TExifData keywords;
    Load(keywords, "keywords");
    EXPECT_EQ(keywords.XPKeywords(), NonAsciiKeywords);
    EXPECT_EQ(keywords.Comments(), QStringLiteral("Überall Kommentar"));
    // A tag that is not in the file reads as 0, which is not one of the valid orientations 1 to 8,
    // so a caller can tell it from "not rotated" (1).
    EXPECT_EQ(keywords.Orientation(), 0);
    EXPECT_EQ(ExifRatingToRating(keywords), 0);
    EXPECT_TRUE(keywords.GPSLatitude().MissingOrInvalid());

    TExifData other;
    Load(other, "other");
    EXPECT_EQ(ExifRatingToRating(other), 3); // XMP Basic "Rating" when EXIF has none
    EXPECT_EQ(other.ColorSpace(), 65535);
    EXPECT_EQ(other.Comments(), QStringLiteral("plain words"));
    EXPECT_EQ(other.ICCProfile(), ValidProfile());
    EXPECT_EQ(GetXMPLens(other.XMPPacket()), QStringLiteral("50.0 mm f/1.8"));
    EXPECT_EQ(ReadXMPString(other.XMPPacket(), TXMPNamespace::Photoshop, QStringLiteral("ICCProfile")),
              QStringLiteral("Adobe RGB (1998)"));
    EXPECT_FALSE(other.GPSLatitude().MissingOrInvalid());
    // The numbers are in the file, so Present holds. Without GPSLongitudeRef nobody can tell east
    // from west, so the coordinate still counts as missing or invalid: code that wants a position
    // has to ask MissingOrInvalid(), not Present.
    EXPECT_TRUE(other.GPSLongitude().Present);
    EXPECT_TRUE(other.GPSLongitude().MissingOrInvalid());
}

TEST_F(ExifUtilsTest, ProgramProperties) {
    TExifData full, other, plain;
    const TXMPPacket& packet = Load(full, "full").XMPPacket();
    EXPECT_EQ(GetXMPGroups(packet), QStringLiteral("$file groups$"));
    EXPECT_EQ(GetXMPLinks(packet), QStringLiteral("file links"));
    EXPECT_EQ(GetXMPAccess(packet), 3);
    EXPECT_FALSE(GetXMPInclude(packet));
    // No fixture sets the people property; a property that is absent reads as an empty text.
    EXPECT_EQ(GetXMPPeople(packet), QString());

    // Damaged values read as 0 and false; missing ones as empty, 0 and true.
    TLogCapture log;
    EXPECT_EQ(GetXMPAccess(Load(other, "other").XMPPacket()), 0);
    EXPECT_FALSE(GetXMPInclude(other.XMPPacket()));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("lumoria_access")));
    EXPECT_FALSE(LoadExifFromFile(plain, Files.at("plain"), true));
    EXPECT_EQ(GetXMPAccess(plain.XMPPacket()), 0);
    EXPECT_TRUE(GetXMPInclude(plain.XMPPacket()));
    EXPECT_EQ(GetXMPGroups(plain.XMPPacket()), QString());
}

TEST_F(ExifUtilsTest, LoadOutcomes) {
    const QString dir = Folder->path();
    QFile text(dir + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no picture here");
    text.close();
    // A JPEG whose EXIF segment claims more than it holds.
    QByteArray damaged = SmallJpeg();
    // Goes in behind the two bytes of the start marker. The length 0x0040 promises 64 bytes,
    // itself included, but only 18 of the 20 inserted bytes follow the segment's marker, so the
    // rest runs into the picture. The directory at offset 8 claims 65535 entries. The explicit
    // size 20 is needed because the data has zero bytes, and the literal is split because \x40
    // would otherwise take the E of Exif as another hex digit.
    damaged.insert(2, QByteArray("\xFF\xE1\x00\x40"
                                 "Exif\0\0"
                                 "II*\0\x08\0\0\0\xFF\xFF",
                                 20));
    QFile broken(dir + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(damaged);
    broken.close();

    struct TCase {
        const char* Name;
        QString Path;
        // What LoadExifFromFile returns when the last argument is false; no exception is expected
        // then, whatever is wrong with the path.
        bool Result;
        // Whether the same path throws EExifError when the last argument is true.
        bool RaisesWhenAsked;
    };
    // Only a file that can't be opened raises. A picture without metadata, a text file and a
    // device path just give false. The http address is taken for the name of a file, which does
    // not exist, so it behaves like the missing one.
    const TCase cases[] = {
        {"Metadata", Files.at("full"), true, false},
        {"NoMetadata", Files.at("plain"), false, false},
        {"NotAPicture", text.fileName(), false, false},
        {"Missing", dir + QStringLiteral("/missing.jpg"), false, true},
        {"DevicePath", QStringLiteral("Devices\\Camera\\DCIM\\a.jpg"), false, false},
        {"HttpLooksLikeAFile", QStringLiteral("http://127.0.0.1:9/a.jpg"), false, true},
    };
    TLogCapture log;
    for (const TCase& c : cases) {
        TExifData exif;
        EXPECT_EQ(LoadExifFromFile(exif, c.Path, false), c.Result) << c.Name;
        // The object holds something exactly when the load returned true; after a failed load it
        // is empty.
        EXPECT_EQ(exif.Empty(), !c.Result) << c.Name;
        if (c.RaisesWhenAsked)
            EXPECT_THROW(LoadExifFromFile(exif, c.Path, true), EExifError) << c.Name;
        else
            EXPECT_NO_THROW(LoadExifFromFile(exif, c.Path, true)) << c.Name;
    }
    // Damaged input never crashes: it reads as nothing, or as whatever survived.
    TExifData exif;
    LoadExifFromFile(exif, broken.fileName(), false);
    EXPECT_EQ(exif.Orientation(), 0);
    // These three bytes begin like a JPEG and then stop, which is a damaged picture and throws,
    // leaving the object empty. Bytes that don't look like a picture, and no bytes at all, return
    // false without an exception.
    EXPECT_THROW(exif.LoadFromBytes(QByteArray("\xFF\xD8\xFF", 3)), EExifError);
    EXPECT_TRUE(exif.Empty());
    EXPECT_FALSE(exif.LoadFromBytes(QByteArray("no picture here")));
    EXPECT_FALSE(exif.LoadFromBytes(QByteArray()));

    // A damaged colour profile costs only itself.
    EXPECT_TRUE(LoadExifFromFile(exif, Files.at("badprofile"), true));
    EXPECT_EQ(exif.Orientation(), 8);
    EXPECT_EQ(GetXMPLinks(exif.XMPPacket()), QStringLiteral("still here"));
    EXPECT_TRUE(exif.ICCProfile().isEmpty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("colour profile")));
}

// A camera or tool that writes odd tags makes the library remark on each one: the log tells the file once,
// in one line that names it, however many tags and however often it is read.
TEST_F(ExifUtilsTest, TheLibrarysRemarksOnAFileAreOneLineNamingIt) {
    // A TIFF header in little-endian order. The offset 8 that follows points right behind the
    // header, where the directory with its number of entries begins.
    QByteArray tiff("II*\0", 4);
    AppendLE32(tiff, 8);
    constexpr quint16 OddTags = 12;
    AppendLE16(tiff, OddTags);
    for (quint16 i = 0; i < OddTags; ++i)
        AppendEntry(tiff, quint16(0xC000 + i), 99, 1, 0); // type 99 is no TIFF type
    // The offset of the next directory; 0 says there is none.
    AppendLE32(tiff, 0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is big-endian, unlike the TIFF data, and counts its own two bytes but not
    // the marker. With twelve-byte entries the payload is 6 + 8 + 2 + 12 * 12 + 4 = 164 bytes, so
    // 166 is written as 00 A6.
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
    QByteArray jpeg = SmallJpeg();
    jpeg.insert(2, segment + payload);
    const QString path = Folder->path() + QStringLiteral("/odd tags.jpg");
    ASSERT_TRUE(WriteBytes(path, jpeg));

    TLogCapture log;
    // A fresh object for each reading, so the "once" that is checked below can't come from state
    // kept in a TExifData.
    for (int read = 0; read < 3; ++read) {
        TExifData exif;
        LoadExifFromFile(exif, path, false);
    }
    const QStringList lines = log.Lines();
    // Twelve odd tags read three times must mention the path once in all. The loop after it makes
    // sure that no remark reached the log without the file's name.
    EXPECT_EQ(log.Count(path), 1) << log.Text().toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(path)) << "a line without its file: " << line.toStdString();
}

TEST_F(ExifUtilsTest, FromMemory) {
    QFile file(Files.at("full"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TExifData exif;
    EXPECT_TRUE(exif.LoadFromBytes(file.readAll()));
    EXPECT_EQ(exif.Orientation(), 6);
    EXPECT_EQ(GetXMPLinks(exif.XMPPacket()), QStringLiteral("file links"));
    // Clear has to empty the XMP packet as well as the EXIF tags; a leftover packet would pass one
    // picture's groups and links on to the next.
    exif.Clear();
    EXPECT_TRUE(exif.Empty());
    EXPECT_TRUE(exif.XMPPacket().Empty());
}

TEST_F(ExifUtilsTest, EncryptedFile) {
    const QString path = Files.at("encrypted");
    // The session passwords are shared by the whole process. One left by an earlier test would
    // make the first load succeed.
    SessionPasswords().ClearSession();
    TExifData exif;
    EXPECT_FALSE(LoadExifFromFile(exif, path, false));
    EXPECT_TRUE(exif.Empty());
    // Written out instead of EXPECT_THROW because the message is checked too. Without the
    // ADD_FAILURE a load that doesn't throw would pass unnoticed.
    try {
        LoadExifFromFile(exif, path, true);
        ADD_FAILURE() << "no exception";
    } catch (const EExifError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't decrypt file %1!").arg(path));
    }

    SessionPasswords().AddForSession(FixturePassword);
    EXPECT_TRUE(LoadExifFromFile(exif, path, true));
    // Cleared before the values are looked at: they must already be in the object, and the
    // password must not reach later tests.
    SessionPasswords().ClearSession();
    EXPECT_EQ(exif.Orientation(), 6);
    EXPECT_EQ(GetXMPGroups(exif.XMPPacket()), QStringLiteral("$file groups$"));
}

// ---- filling media items ----------------------------------------------------------------------

struct TItemState {
    // The defaults let a case name just the leading fields: {4, 1} is rating 4 and rotation 1,
    // with include true and the rest empty. The cases rely on the order of the parameters, so a
    // new one belongs at the end.
    TItemState(qint32 rating = 0, qint32 rotation = 0, qint32 access = 0, bool include = true,
               QString keyWords = {}, QString comment = {}, QString groups = {}, QString links = {},
               bool hasPosition = false)
        : Rating(rating), Rotation(rotation), Access(access), Include(include), KeyWords(std::move(keyWords)),
          Comment(std::move(comment)), Groups(std::move(groups)), Links(std::move(links)),
          HasPosition(hasPosition) {}

    qint32 Rating;
    qint32 Rotation;
    qint32 Access;
    bool Include;
    QString KeyWords;
    QString Comment;
    QString Groups;
    QString Links;
    bool HasPosition;

    // The position is reduced to whether there is one; its numbers are checked in
    // RecordAndPositionFromTheFile.
    static TItemState Of(const TMediaItem& item) {
        return {item.Rating,  item.Rotation, item.Access,
                item.Include, item.KeyWords, item.Comment,
                item.Groups,  item.Links,    item.GeoLocation != nullptr};
    }
    // Leaves HasPosition out: the items start without a position, and setting it in a case's
    // Before would have no effect.
    void ApplyTo(TMediaItem& item) const {
        item.Rating = Rating;
        item.Rotation = Rotation;
        item.Access = Access;
        item.Include = Include;
        item.KeyWords = KeyWords;
        item.Comment = Comment;
        item.Groups = Groups;
        item.Links = Links;
    }
    // Compares every member, so a field added here takes part by itself. It also has to be filled
    // in Of and shown in PrintTo, or a difference can't be seen or understood.
    bool operator==(const TItemState&) const = default;
};

// Stands in the same unnamed namespace as TItemState, which is where gtest's lookup searches for
// it.
void PrintTo(const TItemState& s, std::ostream* out) {
    *out << "rating " << s.Rating << ", rotation " << s.Rotation << ", access " << s.Access << ", include "
         << s.Include << ", keywords \"" << s.KeyWords.toStdString() << "\", comment \""
         << s.Comment.toStdString() << "\", groups \"" << s.Groups.toStdString() << "\", links \""
         << s.Links.toStdString() << "\", position " << s.HasPosition;
}

TEST_F(ExifUtilsTest, FillMediaItem) {
    struct TCase {
        const char* Name;
        const char* Fixture;
        // A field that is zero or empty is a gap to fill, and so is a rotation of -1; what is
        // already there stays. In OnlyTheGaps rating 4 and the three texts "mine" survive, while
        // rotation, access, comment and position come from the file. Include goes one way: False
        // in the file switches it off, but True does not switch it on.
        TItemState Before;
        // With true the numbers are stored as read, with false times minus ten: rating 2 as -20,
        // rotation 1 as -10, access 3 as -30. Texts, include and position are stored the same way
        // in both cases.
        bool TakeValues;
        // With true the file's groups replace those of the item, even when the file has none:
        // "mine" becomes empty with "included". With false the item's groups stay as they are,
        // empty ones too, although "full" has some to offer.
        bool ReadGroups;
        // False when the item was left alone: it already had both a rating and a rotation, or the
        // metadata was empty.
        bool Result;
        TItemState After;
    };
    const QString mine = QStringLiteral("mine");
    const TCase cases[] = {
        {"RatedAndRotatedIsNotRead", "full", {4, 1}, true, true, false, {4, 1}},
        {"OnlyTheGaps",
         "full",
         {4, 0, 0, true, mine, {}, mine, mine},
         true,
         false,
         true,
         {4, 1, 3, false, mine, QStringLiteral("file comment"), mine, mine, true}},
        {"AllTaken",
         "full",
         {},
         true,
         true,
         true,
         {2, 1, 3, false, QStringLiteral("file keywords"), QStringLiteral("file comment"),
          QStringLiteral("$file groups$"), QStringLiteral("file links"), true}},
        {"NotTakenStoredTimesMinusTen",
         "full",
         {0, -1},
         false,
         false,
         true,
         {-20,
          -10,
          -30,
          false,
          QStringLiteral("file keywords"),
          QStringLiteral("file comment"),
          {},
          QStringLiteral("file links"),
          true}},
        {"GroupsReplacedWithReadGroups",
         "included",
         {0, 0, 0, true, {}, {}, mine},
         true,
         true,
         true,
         {0, 2, 0, true}},
        {"GroupsKeptWithoutReadGroups",
         "included",
         {0, 0, 0, true, {}, {}, mine},
         true,
         false,
         true,
         {0, 2, 0, true, {}, {}, mine}},
        {"IncludeTrueNeverSwitchesOn", "included", {0, 0, 0, false}, true, false, true, {0, 2, 0, false}},
        {"EmptyMetadata", "plain", {0, 0, 0, true, mine}, true, true, false, {0, 0, 0, true, mine}},
    };
    for (const TCase& c : cases) {
        TExifData exif;
        LoadExifFromFile(exif, Files.at(c.Fixture), true);
        TMediaItem item;
        // The name matters although the metadata is already loaded, since an item whose path lies
        // on a device is refused.
        item.FileName = Files.at(c.Fixture);
        c.Before.ApplyTo(item);
        EXPECT_EQ(FillMediaItemFromExif(item, exif, c.TakeValues, c.ReadGroups), c.Result) << c.Name;
        EXPECT_EQ(TItemState::Of(item), c.After) << c.Name;
    }
}

// Keywords and descriptions as the photo programs of every platform write them, read as one.
TEST_F(ExifUtilsTest, KeywordsAndCommentFromEveryProgram) {
    struct TCase {
        const char* Name;
        TFiller Fill;
        QString KeyWords;
        QString Comment;
        qint32 Rating;
    };
    const char* const keywordsKey = "Iptc.Application2.Keywords";
    const char* const captionKey = "Iptc.Application2.Caption";
    // The keywords are joined in the order XPKeywords, IPTC, XMP, and the parts of the comment in
    // the order EXIF, IPTC, XMP, image description. The fillers refer to the two keys above, so
    // they must run inside this function, as they do in the loop below.
    const std::vector<TCase> cases = {
        {"UnionInTheFilesOrder",
         [&](TMetadata& m) {
             // XPKeywords gives sea and sun. From IPTC sun is a repeat, sand is new and the blank
             // word is dropped. From the XMP bag only Sky is new. The result is "sea sun sand
             // Sky".
             SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("sea;sun")));
             for (const char* word : {"sun", "sand", "  "})
                 AddDataset(m.Iptc, keywordsKey, word);
             SetBag(m.Xmp, "Xmp.dc.subject", {"sand", "Sky", "sea"});
             SetBytes(m.Exif, "Exif.Image.XPComment", Utf16WithTerminator(QStringLiteral("windows comment")));
             AddDataset(m.Iptc, captionKey, "caption");
         },
         QStringLiteral("sea sun sand Sky"), QStringLiteral("windows comment\n\ncaption"), 0},
        {"IptcOnly",
         [&](TMetadata& m) {
             AddDataset(m.Iptc, keywordsKey, "Paris");
             // Keywords are handed over as one text with blanks between them, so this phrase can't
             // be told from two words in the expected "Paris New York".
             AddDataset(m.Iptc, keywordsKey, "New York");
             AddDataset(m.Iptc, captionKey, "Evening by the river");
             // A text that a camera writes by itself. It is recognised as a placeholder, so the
             // caption stays alone; a typed description, as in the next case, is added after a
             // blank line.
             m.Exif["Exif.Image.ImageDescription"] = "SONY DSC";
         },
         QStringLiteral("Paris New York"), QStringLiteral("Evening by the river"), 0},
        {"ImageDescriptionJoinsTheOthers",
         [&](TMetadata& m) {
             AddDataset(m.Iptc, captionKey, "Evening by the river");
             m.Exif["Exif.Image.ImageDescription"] = "Our first trip";
         },
         {},
         QStringLiteral("Evening by the river\n\nOur first trip"),
         0},
        {"XmpOnly",
         [](TMetadata& m) {
             SetBag(m.Xmp, "Xmp.dc.subject", {"harbour", "boats"});
             // exiv2 keeps one text per language here, so the second assignment adds to the first
             // and does not replace it. The x-default text is the comment, although the German one
             // was set before it.
             m.Xmp["Xmp.dc.description"] = "lang=de-DE Boote";
             m.Xmp["Xmp.dc.description"] = "lang=x-default Boats at dawn";
             m.Xmp["Xmp.xmp.Rating"] = "4";
         },
         QStringLiteral("harbour boats"), QStringLiteral("Boats at dawn"), 4},
        {"IptcInLatin1AndUtf8",
         [&](TMetadata& m) {
             // FC and DF are ü and ß in Latin-1 and no valid UTF-8, while the next keyword is
             // valid UTF-8. Both stand in one file, so the encoding has to be found for each
             // dataset. The literal is split because the e would otherwise count as a hex digit of
             // \xDF.
             AddDataset(m.Iptc, keywordsKey,
                        "Gr\xFC\xDF"
                        "e");
             AddDataset(m.Iptc, keywordsKey, "\xE6\x97\xA5\xE6\x9C\xAC");
             AddDataset(m.Iptc, captionKey, "Caf\xC3\xA9");
         },
         QStringLiteral("Grüße 日本"), QStringLiteral("Café"), 0},
        {"ImageDescriptionLast",
         [](TMetadata& m) { m.Exif["Exif.Image.ImageDescription"] = "A walk in the hills"; },
         {},
         QStringLiteral("A walk in the hills"),
         0},
        {"CameraPlaceholderIsNoComment",
         [](TMetadata& m) { m.Exif["Exif.Image.ImageDescription"] = "OLYMPUS DIGITAL CAMERA         "; },
         {},
         {},
         0},
        {"SemicolonsPartAndCaseTwinsAreOne",
         [&](TMetadata& m) {
             // The entry "blue;water" from IPTC is parted as well and brings nothing new. Words
             // that differ only in case are one, and the first spelling stays: Bird and Sea from
             // IPTC win over bird and sea from XMP.
             SetBytes(m.Exif, "Exif.Image.XPKeywords", Utf16WithTerminator(QStringLiteral("blue;water")));
             for (const char* word : {"water", "Bird", "blue;water", "Sea"})
                 AddDataset(m.Iptc, keywordsKey, word);
             SetBag(m.Xmp, "Xmp.dc.subject", {"bird", "sea"});
         },
         QStringLiteral("blue water Bird Sea"),
         {},
         0},
        {"MakerBeforeDigitalCameraIsNoComment",
         [](TMetadata& m) { m.Exif["Exif.Image.ImageDescription"] = "KONICA MINOLTA DIGITAL CAMERA"; },
         {},
         {},
         0},
        {"BlankFieldsGiveNothing",
         [&](TMetadata& m) {
             AddDataset(m.Iptc, captionKey, "   ");
             m.Xmp["Xmp.dc.description"] = "lang=x-default  ";
             m.Exif["Exif.Image.Make"] = "Olympus";
         },
         {},
         {},
         0},
    };
    QTemporaryDir folder;
    for (const TCase& c : cases) {
        const QString path =
            WriteFixture(folder.path(), QString::fromLatin1(c.Name) + QStringLiteral(".jpg"), c.Fill);
        TExifData exif;
        LoadExifFromFile(exif, path, true);
        EXPECT_EQ(ReadPhotoKeywords(exif), c.KeyWords) << c.Name;
        EXPECT_EQ(ReadPhotoComment(exif), c.Comment) << c.Name;
        // What the collection takes when the picture is added.
        TMediaItem item;
        item.FileName = path;
        // Reads the file again by the item's name, so it checks the whole way from file to record
        // and not just the two functions above. The item is new and has nothing that could hold a
        // value back.
        EXPECT_TRUE(UpdateImageRecordFromExif(item, true, true)) << c.Name;
        EXPECT_EQ(item.KeyWords, c.KeyWords) << c.Name;
        EXPECT_EQ(item.Comment, c.Comment) << c.Name;
        EXPECT_EQ(item.Rating, c.Rating) << c.Name;
    }
}

TEST(PhotoTextRules, WindowsKeywordsArePartedBySemicolonsAndTheOldFormsStillRead) {
    // If the text has a semicolon, only semicolons part it: "New York;Paris" gives two entries.
    // Without one, blanks do: "sea sun  sand" gives three. Blanks around an entry and empty
    // entries are dropped, and of two words that differ only in case the first stays.
    const struct {
        const char* Name;
        QString Text;
        QStringList Entries;
    } cases[] = {
        {"Semicolons",
         QStringLiteral("sea;sun;sand"),
         {QStringLiteral("sea"), QStringLiteral("sun"), QStringLiteral("sand")}},
        {"APhraseStaysOne",
         QStringLiteral("New York;Paris"),
         {QStringLiteral("New York"), QStringLiteral("Paris")}},
        {"OldFormWithBlanks",
         QStringLiteral("sea sun  sand"),
         {QStringLiteral("sea"), QStringLiteral("sun"), QStringLiteral("sand")}},
        {"OldFormBlanksAroundSemicolons",
         QStringLiteral(" sea ; sun;; "),
         {QStringLiteral("sea"), QStringLiteral("sun")}},
        {"CaseTwinsAreOne", QStringLiteral("Bird;bird;sea"), {QStringLiteral("Bird"), QStringLiteral("sea")}},
        {"Empty", QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XPKeywordEntries(c.Text), c.Entries) << c.Name;
    // The way back: blanks at the ends go, those inside shrink to one, blank entries are left out,
    // and semicolons join the rest.
    EXPECT_EQ(XPKeywordsText({QStringLiteral(" New  York "), QStringLiteral("Paris"), QStringLiteral(" ")}),
              QStringLiteral("New York;Paris"));
    EXPECT_EQ(XPKeywordsText({}), QString());
}

// The fields in the order XPKeywords, IPTC, XMP; the comment's in the order EXIF, IPTC, XMP, description.
TEST(PhotoTextRules, AFieldAnotherProgramEditedWinsOverTheStaleCopiesOfTheRecord) {
    const auto list = [](std::initializer_list<const char*> words) {
        QStringList entries;
        for (const char* word : words)
            entries.append(QString::fromUtf8(word));
        return entries;
    };
    const struct {
        const char* Name;
        // One list for each place in the file that holds keywords. An empty list adds nothing and
        // does not count as an edit.
        QList<QStringList> Fields;
        // The keywords the program last recorded. A field that equals them, whatever the case of
        // the letters, is a stale copy once another field differs, and the differing ones win:
        // beach, sunset, sunset with the record beach gives sunset. If no field equals the record,
        // there is no stale copy to drop and the union is taken.
        QString Recorded;
        QString Expected;
    } keywords[] = {
        {"NoRecordTakesTheUnion",
         {list({"sea", "sun"}), list({"sun", "sand"}), {}},
         {},
         QStringLiteral("sea sun sand")},
        {"AllAsRecorded",
         {list({"sea"}), list({"sea"}), list({"sea"})},
         QStringLiteral("sea"),
         QStringLiteral("sea")},
        {"IptcAndXmpReplaced",
         {list({"beach"}), list({"sunset"}), list({"sunset"})},
         QStringLiteral("beach"),
         QStringLiteral("sunset")},
        {"WindowsFieldReplaced",
         {list({"kite"}), list({"beach"}), list({"beach"})},
         QStringLiteral("beach"),
         QStringLiteral("kite")},
        {"AWordTakenOutOfOneField",
         {list({"sea", "sun"}), list({"sea"}), list({"sea", "sun"})},
         QStringLiteral("sea sun"),
         QStringLiteral("sea")},
        {"AWordAddedInOneField",
         {list({"sea"}), list({"sea", "dog"}), list({"sea"})},
         QStringLiteral("sea"),
         QStringLiteral("sea dog")},
        {"EveryFieldEditedTakesTheUnion",
         {list({"a"}), list({"b"}), {}},
         QStringLiteral("sea"),
         QStringLiteral("a b")},
        {"FieldsThatNeverAgreedStayTheUnion",
         {list({"beach"}), list({"sunset"}), {}},
         QStringLiteral("beach sunset"),
         QStringLiteral("beach sunset")},
        {"CaseDoesNotMakeAnEdit",
         {list({"Sea"}), list({"sea"}), list({"dog"})},
         QStringLiteral("sea"),
         QStringLiteral("dog")},
    };
    for (const auto& c : keywords)
        EXPECT_EQ(MergedPhotoKeywords(c.Fields, c.Recorded), c.Expected) << c.Name;

    const struct {
        const char* Name;
        QStringList Texts;
        // Works as for the keywords, but with whole texts. "A" and "B" each differ from the record
        // "A\n\nB", so they are joined and give the record again. If all texts are blank the
        // result is empty; the record is not brought back.
        QString Recorded;
        QString Expected;
    } comments[] = {
        {"OneText", list({"", "Boats", ""}), {}, QStringLiteral("Boats")},
        {"DistinctTextsJoinedExifFirst",
         list({"From EXIF", "From IPTC", "From XMP"}),
         {},
         QStringLiteral("From EXIF\n\nFrom IPTC\n\nFrom XMP")},
        {"RepeatedTextsOnce", list({"Same", " Same ", "Other", "Same"}), {}, QStringLiteral("Same\n\nOther")},
        {"EditedTextWinsOverTheStaleOnes", list({"old", "new", "new"}), QStringLiteral("old"),
         QStringLiteral("new")},
        {"AllAsRecorded", list({"old", "old"}), QStringLiteral("old"), QStringLiteral("old")},
        {"JoinedRecordStays", list({"A", "B"}), QStringLiteral("A\n\nB"), QStringLiteral("A\n\nB")},
        {"BlankGivesNothing", list({"  ", ""}), QStringLiteral("old"), QString()},
    };
    for (const auto& c : comments)
        EXPECT_EQ(MergedPhotoComment(c.Texts, c.Recorded), c.Expected) << c.Name;
}

TEST(CameraPlaceholder, MakersNamesBeforeDigitalCameraButNoTypedDescription) {
    // The phrase has to end the text and follow a maker's name in capitals; blanks at the ends
    // don't matter. Two words before it still pass as a name, four do not. "My new digital camera"
    // is a sentence somebody typed, and must not be lost as a placeholder.
    const struct {
        const char* Text;
        bool Placeholder;
    } cases[] = {
        {"OLYMPUS DIGITAL CAMERA", true},
        {"KONICA MINOLTA DIGITAL CAMERA", true},
        {"  NIKON DIGITAL CAMERA ", true},
        {"KODAK Digital Still Camera", true},
        {"SONY DSC", true},
        {"My new digital camera", false},
        {"Trying the digital camera", false},
        {"A walk in the hills", false},
        {"DIGITAL CAMERA IN THE RAIN", false},
        {"ONE TWO THREE FOUR DIGITAL CAMERA", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCameraPlaceholder(QString::fromLatin1(c.Text)), c.Placeholder) << c.Text;
}

TEST_F(ExifUtilsTest, NothingIsReadWhenNotAllowed) {
    TExifData exif;
    Load(exif, "full");
    TMediaItem onDevice;
    // The metadata is loaded and complete, so a refusal can come only from the item's device path.
    onDevice.FileName = QStringLiteral("Devices\\Phone\\DCIM\\full.jpg");
    EXPECT_FALSE(FillMediaItemFromExif(onDevice, exif, true, true));
    EXPECT_EQ(onDevice.Rating, 0);

    AppSettings().Exif().SetReadInfoFromExif(false);
    TMediaItem item;
    item.FileName = Files.at("full");
    // Taken before the calls and compared at the end: returning false is not enough, none of them
    // may have touched the item on the way.
    const TItemState before = TItemState::Of(item);
    EXPECT_FALSE(CanUpdateFromExif(item));
    EXPECT_FALSE(FillMediaItemFromExif(item, exif, true, true));
    EXPECT_FALSE(UpdateImageRecordFromExif(item, true, true));
    EXPECT_FALSE(UpdateImageGeoInfoFromExif(item, exif));
    EXPECT_FALSE(UpdateFileGeoInfo(item));
    EXPECT_EQ(TItemState::Of(item), before);
}

TEST_F(ExifUtilsTest, RecordAndPositionFromTheFile) {
    TMediaItem item;
    item.FileName = Files.at("full");
    EXPECT_TRUE(UpdateImageRecordFromExif(item, true, true));
    EXPECT_EQ(item.Rating, 2);
    EXPECT_EQ(item.Groups, QStringLiteral("$file groups$"));
    ASSERT_NE(item.GeoLocation, nullptr);
    EXPECT_NEAR(item.GeoLocation->Latitude, -50.51, 1e-12);
    EXPECT_NEAR(item.GeoLocation->Longitude, 12.5, 1e-12);

    // A missing file is swallowed: the record simply gets nothing.
    TMediaItem missing;
    missing.FileName = Folder->filePath(QStringLiteral("gone.jpg"));
    TLogCapture log;
    // True does not mean that something was read. For the same missing file UpdateFileGeoInfo
    // answers false.
    EXPECT_TRUE(UpdateImageRecordFromExif(missing, true, true));
    EXPECT_EQ(missing.Rating, 0);
    EXPECT_FALSE(UpdateFileGeoInfo(missing));

    // A position needs both coordinates with their references.
    TMediaItem half;
    half.FileName = Files.at("other");
    // The result is true although no position is set, because the longitude has no reference.
    // Whoever needs the position has to look at GeoLocation, which stays null.
    EXPECT_TRUE(UpdateFileGeoInfo(half));
    EXPECT_EQ(half.GeoLocation, nullptr);
    TMediaItem whole;
    whole.FileName = Files.at("full");
    EXPECT_TRUE(UpdateFileGeoInfo(whole));
    ASSERT_NE(whole.GeoLocation, nullptr);
    EXPECT_NEAR(whole.GeoLocation->Latitude, -50.51, 1e-12);
}

// ---- people XML -------------------------------------------------------------------------------

TEST(PeopleXml, Areas) {
    // A plain copy of the numbers of an area, so that a whole list can be compared at once.
    // ImageWidth and ImageHeight of the XML are FullWidth and FullHeight in TPersonArea.
    struct TArea {
        qint32 X, Y, Width, Height, ImageWidth, ImageHeight, Page;
        bool operator==(const TArea&) const = default;
    };
    struct TCase {
        const char* Name;
        QString Xml;
        std::vector<TArea> Areas;
        const char* Logged; // nullptr: nothing
    };
    // The six numbers a person needs besides the page. QString::arg puts them in at every %1 of a
    // case, so two persons in one text get the same ones.
    const QString full =
        QStringLiteral(R"(X="1" Y="2" Width="30" Height="40" ImageWidth="800" ImageHeight="600")");
    // A person counts if it is a direct child of the root and has a Page. A number that can't be
    // read is 0 and does not drop the person: "left", "", "4.5" and 99999999999, which exceeds 32
    // bits, all give 0, while " 7 " gives 7. A document type definition costs the whole text;
    // damage costs only what comes after it.
    const TCase cases[] = {
        {"TwoPeople",
         QStringLiteral(R"(<people><person %1 Page="0" PersonId="{A}" PersonName="Ann"/>)"
                        R"(<person %1 Page="2"/></people>)")
             .arg(full),
         {{1, 2, 30, 40, 800, 600, 0}, {1, 2, 30, 40, 800, 600, 2}},
         nullptr},
        {"WithoutPageSkipped",
         QStringLiteral(R"(<people><person %1/><person %1 Page="1"/></people>)").arg(full),
         {{1, 2, 30, 40, 800, 600, 1}},
         nullptr},
        {"NoNumberReadsZero",
         QStringLiteral(R"(<people><person X="left" Y=" 7 " Width="" Height="4.5" ImageWidth="9" )"
                        R"(ImageHeight="99999999999" Page="x"/></people>)"),
         {{0, 7, 0, 0, 9, 0, 0}},
         nullptr},
        {"OnlyChildrenOfTheRoot",
         QStringLiteral(R"(<people><group><person %1 Page="0"/></group><face %1 Page="0"/></people>)")
             .arg(full),
         {},
         nullptr},
        {"Empty", QString(), {}, nullptr},
        {"DtdRefused",
         QStringLiteral(R"(<?xml version="1.0"?><!DOCTYPE people [<!ENTITY n "5">]>)"
                        R"(<people><person %1 Page="&n;"/></people>)")
             .arg(full),
         {},
         "document type definition"},
        {"DamagedKeepsWhatWasRead",
         QStringLiteral(R"(<people><person %1 Page="3"/><person X=)").arg(full),
         {{1, 2, 30, 40, 800, 600, 3}},
         "People XML could not be read"},
    };
    for (const TCase& c : cases) {
        // A new capture for each case, so that the check for an empty log is not disturbed by the
        // remarks of the case before.
        TLogCapture log;
        const std::unique_ptr<TPersonAreaCollection> areas = XMLToPersonAreas(c.Xml);
        // The collection is there even for an empty or refused text; it is just empty then.
        ASSERT_NE(areas, nullptr);
        std::vector<TArea> read;
        for (int i = 0; i < areas->Count(); ++i) {
            const TPersonArea& a = areas->Items(i);
            read.push_back({a.X, a.Y, a.Width, a.Height, a.FullWidth, a.FullHeight, a.Page});
        }
        EXPECT_TRUE(read == c.Areas) << c.Name;
        // The count is asked again because the EXPECT above does not stop the test, and Items(1)
        // must not be reached when fewer areas were read.
        if (std::string_view(c.Name) == "TwoPeople" && areas->Count() == 2) {
            EXPECT_EQ(areas->Items(0).PersonUniqID, QStringLiteral("{A}"));
            EXPECT_EQ(areas->Items(0).PersonName, QStringLiteral("Ann"));
            EXPECT_TRUE(areas->Items(1).PersonName.isEmpty());
        }
        if (c.Logged != nullptr)
            EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Logged)))
                << c.Name << ": " << log.Text().toStdString();
        else
            EXPECT_TRUE(log.Text().isEmpty()) << c.Name << ": " << log.Text().toStdString();
    }
}

// ---- threads ----------------------------------------------------------------------------------

QString Summary(const QString& path) {
    // Puts everything that is read from a file into one line, so two readings can be compared as
    // texts. Each call has its own TExifData; what the threads share is the library and the
    // program's own global state.
    TExifData exif;
    const bool found = LoadExifFromFile(exif, path, false);
    const TXMPPacket& packet = exif.XMPPacket();
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(found)
               .arg(exif.Orientation())
               .arg(ExifRatingToRating(exif))
               .arg(exif.XPKeywords(), exif.Comments())
               .arg(GetExifDateTime(exif), 0, 'f', 9)
               .arg(GPSCoordinateToDegrees(exif.GPSLatitude()), 0, 'f', 9)
               .arg(GetXMPGroups(packet), GetXMPLens(packet)) +
           QStringLiteral("|%1|%2|%3")
               .arg(GetXMPAccess(packet))
               .arg(GetXMPInclude(packet))
               .arg(exif.ICCProfile().size());
}

TEST_F(ExifUtilsTest, ThreadsReadAlike) {
    std::vector<QString> paths;
    // The encrypted copy is left out because it can't be read without a session password.
    for (const auto& [name, path] : Files)
        if (name != "encrypted")
            paths.push_back(path);
    // Read in this thread before the others start, as the measure for what they read.
    QStringList expected;
    for (const QString& path : paths)
        expected << Summary(path);

    constexpr int ThreadCount = 8;
    constexpr int Rounds = 5;
    // Sized before the threads start and not resized afterwards. Each thread appends only to its
    // own element, so no lock is needed here.
    std::vector<QStringList> results(ThreadCount);
    std::vector<std::thread> threads;
    // The number t is captured by value because it changes while the threads start; the rest is
    // captured by reference and outlives them thanks to the join below.
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round)
                for (const QString& path : paths)
                    results[static_cast<std::size_t>(t)] << Summary(path);
        });
    for (std::thread& thread : threads)
        thread.join();

    // A thread goes through all paths in the same order in each round, so its list is the expected
    // one five times over: 6 paths make 30 entries.
    QStringList once;
    for (int round = 0; round < Rounds; ++round)
        once << expected;
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_EQ(results[static_cast<std::size_t>(t)], once) << "thread " << t;
}

} // namespace
