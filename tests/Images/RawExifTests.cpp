/*
 * Checks how EXIF data is read and turned into display text, from single values up to whole files.
 * The lower tests make one FreeImage tag from raw little-endian bytes and compare the text that
 * TRAWExif gives for it, or feed rationals and date strings in directly. The upper ones assemble
 * an EXIF block by hand, have FreeImage put it into a JPEG and load that from a file, a stream and
 * an encrypted file, all compared with one list of records. Locale and language are global state,
 * so scoped objects set them for a test and put them back afterwards.
 */
#include "uFIRational.h"
#include "uRawExif.h"

#include "uCryptFileFormat.h"
#include "uExceptions.h"
#include "uFreeImageImage.h"
#include "uLanguage.h"
#include "uRegistryStore.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uTranslate.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {

[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The tag texts print numbers in the current locale.
class TEnglishLocale {
public:
    TEnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TEnglishLocale() { QLocale::setDefault(FSaved); }
    TEnglishLocale(const TEnglishLocale&) = delete;
    TEnglishLocale& operator=(const TEnglishLocale&) = delete;

private:
    // A default-constructed QLocale copies the current default. As members are initialised before
    // the constructor body runs, this holds the locale from before the change.
    QLocale FSaved;
};

// A language for the length of a test; without XML, none at all, so texts come back as written.
class TTestLanguage {
public:
    explicit TTestLanguage(const QString& xml = QString()) {
        // The loader captures the XML by value because it can be called after the constructor's
        // argument is gone. For an empty XML it returns without touching its output arguments.
        FSaved = SetLanguageLoader([xml](std::unique_ptr<TLanguage>& language, QString& code) {
            if (xml.isEmpty())
                return;
            language = TLanguage::CreateFromXML(xml);
            code = language->Code();
        });
        // Comes after the new loader is set, so a manager created from now on gets its language
        // from that loader.
        FreeTranslateManager();
    }
    ~TTestLanguage() {
        // The manager with the test's language goes first, then the earlier loader returns; the
        // other way round, the test's texts would outlive the test.
        FreeTranslateManager();
        SetLanguageLoader(FSaved);
    }
    TTestLanguage(const TTestLanguage&) = delete;
    TTestLanguage& operator=(const TTestLanguage&) = delete;

private:
    TLanguageLoader FSaved;
};

// Day 0 is 30 December 1899, so 15 July 2012 is day 41105. The result is a whole number; Clock
// supplies the fraction to add.
TDateTime Day(int year, int month, int day) {
    return TDateTime(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// The time as a fraction of a day: 14:05:33 is 50733 seconds, and 50733 / 86400 is about 0.5872.
TDateTime Clock(int hour, int minute, int second) {
    return QTime(hour, minute, second).msecsSinceStartOfDay() / 86400000.0;
}

// Little-endian value bytes, as FreeImage keeps tag values and as the EXIF blocks below are written.
QByteArray U16(std::initializer_list<quint16> values) {
    // Low byte first: 400 (0x0190) becomes 0x90, 0x01.
    QByteArray bytes;
    for (const quint16 v : values)
        bytes.append(char(v & 0xFF)).append(char(v >> 8));
    return bytes;
}

// Negative numbers are passed as quint32(-2), which gives the bytes FE FF FF FF, the two's
// complement form that signed rationals use.
QByteArray U32(std::initializer_list<quint32> values) {
    QByteArray bytes;
    for (const quint32 v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((v >> shift) & 0xFF));
    return bytes;
}

// Includes the terminating zero, which EXIF counts as part of the text: "N" gives 2 bytes.
QByteArray Ascii(const char* text) {
    return QByteArray(text, qsizetype(std::strlen(text)) + 1);
}

struct TTagDeleter {
    void operator()(FITAG* tag) const noexcept { FreeImage_DeleteTag(tag); }
};
using TTag = std::unique_ptr<FITAG, TTagDeleter>;

// Bytes per value, used to work out a tag's count. A rational is two 32-bit numbers, hence 8.
int TypeWidth(FREE_IMAGE_MDTYPE type) {
    switch (type) {
    case FIDT_SHORT:
    case FIDT_SSHORT:
        return 2;
    case FIDT_LONG:
    case FIDT_SLONG:
        return 4;
    case FIDT_RATIONAL:
    case FIDT_SRATIONAL:
        return 8;
    // Right for bytes, ASCII and undefined data. A wider type needs its own case before a test can
    // use it, or its count comes out too large.
    default:
        return 1;
    }
}

// Id, type, count and length are set before the value, because FreeImage checks count times width
// against the length when it copies the value. 24 bytes of rationals make a count of 3.
TTag MakeTag(WORD id, FREE_IMAGE_MDTYPE type, const QByteArray& value) {
    EnsureFreeImage();
    TTag tag(FreeImage_CreateTag());
    FreeImage_SetTagID(tag.get(), id);
    FreeImage_SetTagType(tag.get(), type);
    FreeImage_SetTagCount(tag.get(), DWORD(value.size() / TypeWidth(type)));
    FreeImage_SetTagLength(tag.get(), DWORD(value.size()));
    // An empty array leaves the tag without a value, as in a damaged file.
    if (!value.isEmpty())
        FreeImage_SetTagValue(tag.get(), value.constData());
    return tag;
}

TEST(FIRational, ReducesAndPrints) {
    const struct {
        qint32 Numerator;
        qint32 Denominator;
        // The stored pair is in lowest terms: -6/4 is divided by 2 to -3/2. A zero or negative
        // denominator turns the whole value into 0/0.
        qint32 StoredNumerator;
        qint32 StoredDenominator;
        const char* Text;
        // 0/0 counts as an integer too, and prints as "0".
        bool IsInteger;
        // Cut towards zero, not rounded down: -3/2 gives -1 and -2/3 gives 0.
        qint32 IntValue;
        // 0/0 has to give 0 here, so there must be no division when the denominator is 0.
        double AsDouble;
    } cases[] = {
        {-6, 4, -3, 2, "-3/2", false, -1, -1.5},
        {-2, 3, -2, 3, "-2/3", false, 0, -2.0 / 3},
        {10, 1, 10, 1, "10", true, 10, 10},
        {20, 2, 10, 1, "10", true, 10, 10},
        {0, 5, 0, 1, "0", true, 0, 0},
        {1, 200, 1, 200, "1/200", false, 0, 0.005},
        {400, 2000, 1, 5, "1/5", false, 0, 0.2},
        {7, 0, 0, 0, "0", true, 0, 0},
        {7, -3, 0, 0, "0", true, 0, 0},
        {INT_MIN, 2, INT_MIN / 2, 1, "-1073741824", true, INT_MIN / 2, INT_MIN / 2.0},
        {INT_MIN, 3, INT_MIN, 3, "-2147483648/3", false, INT_MIN / 3, INT_MIN / 3.0},
    };
    for (const auto& c : cases) {
        TFIRational rational;
        rational.SetValue(c.Numerator, c.Denominator);
        // Names the failing case by the values put in, not by the reduced ones.
        const std::string name = std::to_string(c.Numerator) + "/" + std::to_string(c.Denominator);
        EXPECT_EQ(rational.Numerator(), c.StoredNumerator) << name;
        EXPECT_EQ(rational.Denominator(), c.StoredDenominator) << name;
        EXPECT_EQ(rational.ToString(), QString::fromLatin1(c.Text)) << name;
        EXPECT_EQ(rational.IsInteger(), c.IsInteger) << name;
        EXPECT_EQ(rational.IntValue(), c.IntValue) << name;
        EXPECT_DOUBLE_EQ(rational.AsDouble(), c.AsDouble) << name;
    }
}

TEST(FIRational, TakesTheFirstValueOfRationalTagsOnly) {
    const struct {
        const char* Name;
        FREE_IMAGE_MDTYPE Type;
        QByteArray Value;
        // From the first pair only: {30, 4, 1, 2} gives 30/4, reduced to 15/2. Unsigned rationals
        // are read as signed 32-bit numbers too, so 0xFFFFFFFF becomes -1, and 0x80000000 as a
        // denominator is negative and gives 0/0.
        qint32 Numerator;
        qint32 Denominator;
    } cases[] = {
        {"rational", FIDT_RATIONAL, U32({30, 4, 1, 2}), 15, 2},
        {"all bits set read as -1", FIDT_RATIONAL, U32({0xFFFFFFFF, 1}), -1, 1},
        {"signed rational", FIDT_SRATIONAL, U32({quint32(-8), 6}), -4, 3},
        {"denominator above 2^31 reads negative", FIDT_RATIONAL, U32({1, 0x80000000}), 0, 0},
        {"long", FIDT_LONG, U32({5, 1}), 0, 0},
        {"no value", FIDT_RATIONAL, QByteArray(), 0, 0},
    };
    for (const auto& c : cases) {
        // The id is the same for all cases; type and value alone decide the result.
        const TTag tag = MakeTag(37386, c.Type, c.Value);
        const TFIRational rational(tag.get());
        EXPECT_EQ(rational.Numerator(), c.Numerator) << c.Name;
        EXPECT_EQ(rational.Denominator(), c.Denominator) << c.Name;
    }
    // A null tag is accepted and acts like a tag without a value.
    EXPECT_EQ(TFIRational(nullptr).ToString(), QStringLiteral("0"));
}

struct TTagCase {
    const char* Name;
    // The metadata model goes to the converter beside the tag, since ids are separate in each
    // model: id 2 is a latitude in the GPS directory.
    int Model;
    WORD Id;
    FREE_IMAGE_MDTYPE Type;
    QByteArray Value;
    QString Text;
};

// Uses EXPECT, so one wrong row doesn't hide the rows after it.
void ExpectTexts(const std::vector<TTagCase>& cases) {
    for (const auto& c : cases) {
        const TTag tag = MakeTag(c.Id, c.Type, c.Value);
        EXPECT_EQ(TRAWExif::MetadataValueToText(c.Model, tag.get()), c.Text) << c.Name;
    }
}

constexpr int MainModel = FIMD_EXIF_MAIN;
constexpr int ExifModel = FIMD_EXIF_EXIF;
constexpr int GPSModel = FIMD_EXIF_GPS;

TEST(RAWExifTagText, ExifNumbers) {
    // Fixes the decimal point, so 52.5 can't come out as "52,5" on a machine with another locale.
    const TEnglishLocale english;
    const TTestLanguage noLanguage;
    // Shutter speed is stored as a power of two: 7 gives 2^7 = 128, so "1/128 sec". Negative
    // exponents and those above 30 give no text. Apertures are stored as twice the logarithm: 3
    // gives 2^(3/2), about 2.83, so "F2.8". Component codes are read from the first four bytes at
    // most, and unknown ones are skipped: 4, 7, 5, 6, 1 gives R, G, B, as 7 has no letter and the
    // 1 is the fifth byte.
    ExpectTexts({
        {"shutter speed", ExifModel, 37377, FIDT_SRATIONAL, U32({7, 1}), "1/128 sec"},
        {"shutter speed of one second", ExifModel, 37377, FIDT_SRATIONAL, U32({0, 1}), "1/1 sec"},
        {"shutter speed 30", ExifModel, 37377, FIDT_SRATIONAL, U32({30, 1}), "1/1073741824 sec"},
        {"long exposure", ExifModel, 37377, FIDT_SRATIONAL, U32({quint32(-2), 1}), ""},
        {"shutter speed beyond 30", ExifModel, 37377, FIDT_SRATIONAL, U32({31, 1}), ""},
        {"aperture", ExifModel, 37378, FIDT_RATIONAL, U32({4, 1}), "F4"},
        {"largest aperture", ExifModel, 37381, FIDT_RATIONAL, U32({3, 1}), "F2.8"},
        {"f-number", ExifModel, 33437, FIDT_RATIONAL, U32({28, 10}), "F2.8"},
        {"ISO below 50 is a step", ExifModel, 34855, FIDT_SHORT, U16({2}), "400"},
        {"ISO", ExifModel, 34855, FIDT_SHORT, U16({100}), "100"},
        {"subject at infinity", ExifModel, 37382, FIDT_RATIONAL, U32({0xFFFFFFFF, 1}), "Infinity"},
        {"subject distance unknown", ExifModel, 37382, FIDT_RATIONAL, U32({0, 1}), "Distance unknown"},
        {"subject distance", ExifModel, 37382, FIDT_RATIONAL, U32({12, 1}), "12 meters"},
        {"exposure time", ExifModel, 33434, FIDT_RATIONAL, U32({1, 200}), "1/200 sec"},
        {"exposure bias", ExifModel, 37380, FIDT_SRATIONAL, U32({quint32(-2), 6}), "-1/3"},
        {"resolution", MainModel, 282, FIDT_RATIONAL, U32({72, 1}), "72"},
        {"focal length", ExifModel, 37386, FIDT_RATIONAL, U32({105, 2}), "52.5 mm"},
        {"focal length in 35 mm film", ExifModel, 41989, FIDT_SHORT, U16({50}), "50 mm"},
        {"one bit a pixel", ExifModel, 37122, FIDT_RATIONAL, U32({2, 2}), "1 bit/pixel"},
        {"bits a pixel", ExifModel, 37122, FIDT_RATIONAL, U32({4, 1}), "4 bits/pixel"},
        {"components", ExifModel, 37121, FIDT_UNDEFINED, QByteArray("\x01\x02\x03\x00", 4), "YCbCr"},
        {"components beyond four bytes", ExifModel, 37121, FIDT_UNDEFINED,
         QByteArray("\x04\x07\x05\x06\x01", 5), "RGB"},
    });
}

TEST(RAWExifTagText, ExifValueTables) {
    const TEnglishLocale english;
    const TTestLanguage noLanguage;
    // What an unknown value gives depends on the tag: compression 99 shows its number, colour
    // space 2 gives a bare "Unknown", and orientation 9 or metering mode 7 gives an empty text. A
    // shared fallback would break some of these rows.
    ExpectTexts({
        {"compression", MainModel, 259, FIDT_SHORT, U16({7}), "JPEG (7)"},
        {"unknown compression", MainModel, 259, FIDT_SHORT, U16({99}), "Unknown type (99)"},
        {"orientation", MainModel, 274, FIDT_SHORT, U16({6}), "right side, top"},
        {"unknown orientation", MainModel, 274, FIDT_SHORT, U16({9}), ""},
        {"resolution unit", MainModel, 296, FIDT_SHORT, U16({2}), "inches"},
        {"focal plane unit", ExifModel, 41488, FIDT_SHORT, U16({3}), "cm"},
        {"exposure program", ExifModel, 34850, FIDT_SHORT, U16({3}), "Aperture priority"},
        {"unknown exposure program", ExifModel, 34850, FIDT_SHORT, U16({9}), "Unknown program (9)"},
        {"metering mode", ExifModel, 37383, FIDT_SHORT, U16({255}), "(Other)"},
        {"unknown metering mode", ExifModel, 37383, FIDT_SHORT, U16({7}), ""},
        {"light source", ExifModel, 37384, FIDT_SHORT, U16({12}), "Daylight fluorescent (D 5700 - 7100K)"},
        {"flash", ExifModel, 37385, FIDT_SHORT, U16({25}), "Flash fired, auto mode"},
        {"unknown flash", ExifModel, 37385, FIDT_SHORT, U16({100}), "Unknown (100)"},
        {"colour space", ExifModel, 40961, FIDT_SHORT, U16({65535}), "Undefined"},
        {"unknown colour space", ExifModel, 40961, FIDT_SHORT, U16({2}), "Unknown"},
        {"exposure mode", ExifModel, 41986, FIDT_SHORT, U16({2}), "Auto bracket"},
        {"unknown exposure mode", ExifModel, 41986, FIDT_SHORT, U16({5}), "Unknown mode (5)"},
        {"white balance", ExifModel, 41987, FIDT_SHORT, U16({1}), "Manual white balance"},
        {"scene", ExifModel, 41990, FIDT_SHORT, U16({3}), "Night scene"},
        {"contrast", ExifModel, 41992, FIDT_SHORT, U16({1}), "Soft"},
        {"sharpness", ExifModel, 41994, FIDT_SHORT, U16({4}), "Unknown (4)"},
        {"saturation", ExifModel, 41993, FIDT_SHORT, U16({2}), "High saturation"},
        {"distance range", ExifModel, 41996, FIDT_SHORT, U16({0}), "unknown"},
        {"damaged tag without value", MainModel, 274, FIDT_SHORT, QByteArray(), ""},
    });
}

TEST(RAWExifTagText, TextsAndOtherModels) {
    const TTestLanguage noLanguage;
    // Text that isn't valid UTF-8 is read as Windows-1252: the lone byte E9 becomes é and 80 the
    // euro sign. Ordinary text loses one trailing zero at most, so "ab" with two zeros keeps one.
    // A user comment loses its 8-byte character code prefix and both closing zeros.
    ExpectTexts({
        {"camera maker", MainModel, 271, FIDT_ASCII, Ascii("Lumoria"), "Lumoria"},
        {"UTF-8 text", MainModel, 315, FIDT_ASCII, Ascii("Jos\xC3\xA9"), "Jos\u00E9"},
        {"Windows-1252 text", MainModel, 315, FIDT_ASCII, Ascii("Jos\xE9 \x80"), "Jos\u00E9 \u20AC"},
        {"one trailing zero only", MainModel, 271, FIDT_UNDEFINED, QByteArray("ab\0\0", 4),
         QString::fromLatin1("ab\0", 3)},
        {"number tag without text", MainModel, 256, FIDT_LONG, U32({640}), ""},
        {"user comment", ExifModel, 37510, FIDT_UNDEFINED, QByteArray("ASCII\0\0\0Hello\xE9\0\0", 16),
         "Hello\u00E9"},
        {"user comment without text", ExifModel, 37510, FIDT_UNDEFINED, QByteArray("ASCII\0\0\0", 8), ""},
        {"IPTC text", FIMD_IPTC, 0x0219, FIDT_ASCII, Ascii("holiday"), "holiday"},
        {"number in another model", FIMD_EXIF_MAKERNOTE, 1, FIDT_SHORT, U16({3}), ""},
    });
    EXPECT_EQ(TRAWExif::MetadataValueToText(MainModel, nullptr), QString());
}

TEST(RAWExifTagText, GPSPositions) {
    const TEnglishLocale english;
    // Three rationals become degrees, minutes and seconds. A fraction of a minute moves into the
    // seconds: 305/10 is 30.5 minutes, so "10:30:30". A zero denominator counts as 0 for its own
    // part, but with fewer than three rationals there is no text at all.
    ExpectTexts({
        {"latitude", GPSModel, 2, FIDT_RATIONAL, U32({55, 1, 45, 1, 75, 10}), "55:45:7.5"},
        {"longitude", GPSModel, 4, FIDT_RATIONAL, U32({55, 1, 29, 1, 0, 1}), "55:29:0"},
        {"minutes with a fraction", GPSModel, 2, FIDT_RATIONAL, U32({10, 1, 305, 10, 0, 1}), "10:30:30"},
        {"zero denominators count 0", GPSModel, 7, FIDT_RATIONAL, U32({14, 1, 5, 0, 33, 1}), "14:0:33"},
        {"two rationals only", GPSModel, 2, FIDT_RATIONAL, U32({55, 1, 45, 1}), ""},
        {"other GPS tag", GPSModel, 6, FIDT_RATIONAL, U32({55, 1, 45, 1, 75, 10}), ""},
    });
}

// Each row translates its own way; these entries tell the ways apart.
const char* const ExifLanguage = R"xml(<language name="Test" code="TS">
  <scope name="EXIF">
    <item name="sec" value="s"/>
    <item name="1/{0} sec" value="1/{0} s"/>
    <item name="Unknown ({0})" value="?({0})"/>
    <item name="?(100)" value="flash 100"/>
    <item name="Unknown (4)" value="sharpness 4"/>
    <item name="Unknown program ({0})" value="program {0}"/>
    <item name="Soft" value="weich"/>
  </scope>
</language>)xml";

TEST(RAWExifTagText, TranslatesAsEachRowSays) {
    const TTestLanguage language(QString::fromUtf8(ExifLanguage));
    // Flash 100 goes through the table twice: "Unknown ({0})" becomes "?({0})", is filled to
    // "?(100)" and is then found again as "flash 100". Sharpness is filled first and looked up
    // once as "Unknown (4)"; taking the flash way it would read "?(4)". Exposure time translates
    // just the word "sec", shutter speed the whole pattern.
    ExpectTexts({
        {"translated word", ExifModel, 33434, FIDT_RATIONAL, U32({1, 200}), "1/200 s"},
        {"translated pattern", ExifModel, 37377, FIDT_SRATIONAL, U32({7, 1}), "1/128 s"},
        {"pattern translated, filled, looked up again", ExifModel, 37385, FIDT_SHORT, U16({100}),
         "flash 100"},
        {"pattern translated and filled", ExifModel, 34850, FIDT_SHORT, U16({9}), "program 9"},
        {"filled, then looked up", ExifModel, 41994, FIDT_SHORT, U16({4}), "sharpness 4"},
        {"fixed text", ExifModel, 41994, FIDT_SHORT, U16({1}), "weich"},
        {"not translated", MainModel, 259, FIDT_SHORT, U16({99}), "Unknown type (99)"},
    });
}

TEST(RAWExifDates, ReadsEXIFDateTexts) {
    const TEnglishLocale english;
    const struct {
        const char* Name;
        QString Text;
        // 0 stands for "no date". Date and time are judged separately: 30 February gives 0 here,
        // while its 10:00:00 is still read.
        TDateTime Date;
        TDateTime Time;
    } cases[] = {
        {"EXIF text through the fallbacks", "2012:07:15 14:05:33", Day(2012, 7, 15), Clock(14, 5, 33)},
        {"user's format", "7/15/2012 2:05:33 PM", Day(2012, 7, 15), Clock(14, 5, 33)},
        {"user's date, EXIF time", "7/15/2012 14:05:33", Day(2012, 7, 15), Clock(14, 5, 33)},
        {"no such day", "2012:02:30 10:00:00", 0, Clock(10, 0, 0)},
        {"year 1990 is too early", "1990:07:15", 0, 0},
        {"year 2050 is too late", "2050:07:15", 0, 0},
        {"month 13", "2012:13:15", 0, 0},
        {"day 32", "2012:07:32", 0, 0},
        {"not a date", "abcd:ef:gh ij:kl:mn", 0, 0},
        {"short text", "2012", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        // Days are whole numbers and compare exactly; times are fractions of a day and get the
        // tolerant comparison.
        EXPECT_EQ(TRAWExif::RawDateStringToDate(c.Text), c.Date) << c.Name;
        EXPECT_DOUBLE_EQ(TRAWExif::RawDateStringToTime(c.Text), c.Time) << c.Name;
    }
}

TEST(RAWExifDates, LastDateTimeRecordWins) {
    const TEnglishLocale english;
    TRAWExif exif;
    EXPECT_FALSE(exif.IsEXIF());
    // Without any records the date is 0, the same value as for unreadable text.
    EXPECT_EQ(exif.GetDateTime(), 0);
    exif.AddRecord(QStringLiteral("Date"), QStringLiteral("DateTime"), QStringLiteral("2011:01:02 03:04:05"));
    exif.AddRecord(QStringLiteral("Date"), QStringLiteral("DateTimeOriginal"),
                   QStringLiteral("2013:01:01 00:00:00"));
    // DateTimeOriginal was added later but isn't used, because the key must be exactly "DateTime".
    EXPECT_DOUBLE_EQ(exif.GetDateTime(), Day(2011, 1, 2) + Clock(3, 4, 5));
    exif.AddRecord(QStringLiteral("Date"), QStringLiteral("DateTime"), QStringLiteral("2012:07:15 14:05:33"));
    exif.AddRecord(QStringLiteral("Date"), QStringLiteral("datetime"), QStringLiteral("2014:01:01 00:00:00"));
    // The second "DateTime" replaces the first. The lower-case "datetime" after it is ignored, so
    // the key is compared with case.
    EXPECT_DOUBLE_EQ(exif.GetDateTime(), Day(2012, 7, 15) + Clock(14, 5, 33));
    EXPECT_TRUE(exif.IsEXIF());
    // Records with a repeated key are kept, not merged. They stay in the order they were added,
    // and index 4 is already past the end.
    ASSERT_EQ(exif.Count(), 4);
    EXPECT_EQ(exif.GetValueByIndex(1).Key, QStringLiteral("DateTimeOriginal"));
    EXPECT_THROW(exif.GetValueByIndex(4), std::out_of_range);
}

// An EXIF block ("Exif\0\0" and a little-endian TIFF structure) with a main, an EXIF and a GPS
// directory.
struct TIfdEntry {
    quint16 Tag;
    // FreeImage's FIDT numbers are the TIFF type codes, so they are written to the block
    // unchanged.
    quint16 Type;
    // Counts values, not bytes: three rationals have a count of 3 and 24 bytes of value.
    quint32 Count;
    QByteArray Value;
};
using TIfd = std::vector<TIfdEntry>;

// Two bytes for the entry count, 12 per entry and 4 for the offset of the next directory, then the
// values longer than 4 bytes, each rounded up to an even size. The GPS directory takes 2 + 24 + 4
// + 24 = 54 bytes, as "N" fits into its entry. This has to match what WriteIfd writes, or the
// offsets computed from it point to the wrong place.
qsizetype IfdSize(const TIfd& ifd) {
    qsizetype size = 2 + 12 * qsizetype(ifd.size()) + 4;
    for (const TIfdEntry& entry : ifd)
        size += entry.Value.size() > 4 ? (entry.Value.size() + 1) / 2 * 2 : 0;
    return size;
}

QByteArray WriteIfd(const TIfd& ifd, quint32 offset) {
    QByteArray entries = U16({quint16(ifd.size())});
    QByteArray data;
    // Where the first long value lands, right behind the entry table. Like all offsets here it
    // counts from the start of the TIFF header.
    quint32 dataOffset = offset + quint32(2 + 12 * ifd.size() + 4);
    for (const TIfdEntry& entry : ifd) {
        entries += U16({entry.Tag, entry.Type}) + U32({entry.Count});
        // TIFF keeps values of up to 4 bytes in the entry itself, at the front of the field, in
        // place of an offset.
        if (entry.Value.size() <= 4) {
            entries += entry.Value.leftJustified(4, '\0');
        } else {
            entries += U32({dataOffset + quint32(data.size())});
            data += entry.Value;
            // Keeps the next value at an even offset; IfdSize rounds up the same way.
            if (data.size() % 2 != 0)
                data += '\0';
        }
    }
    // A next-directory offset of 0 ends the chain. The EXIF and GPS directories are reached
    // through tags of the main one instead.
    return entries + U32({0}) + data;
}

QByteArray ExifBlock() {
    TIfd gps = {
        {1, FIDT_ASCII, 2, Ascii("N")},
        {2, FIDT_RATIONAL, 3, U32({55, 1, 45, 1, 75, 10})},
    };
    TIfd exif = {
        {33434, FIDT_RATIONAL, 1, U32({1, 200})},
        {33437, FIDT_RATIONAL, 1, U32({28, 10})},
        {34855, FIDT_SHORT, 1, U16({400})},
        {37377, FIDT_SRATIONAL, 1, U32({7, 1})},
    };
    // Entries go in ascending order of tag, as TIFF requires. The last two hold the offsets of the
    // other directories and start as 0. Their 4 bytes stay inside the entry, so IfdSize is already
    // right before the real offsets are known.
    TIfd main = {
        {271, FIDT_ASCII, 8, Ascii("Lumoria")},
        {274, FIDT_SHORT, 1, U16({6})},
        {306, FIDT_ASCII, 20, Ascii("2012:07:15 14:05:33")},
        {34665, FIDT_LONG, 1, U32({0})},
        {34853, FIDT_LONG, 1, U32({0})},
    };
    // The TIFF header takes 8 bytes: "II", the number 42 and this offset. The main directory is 94
    // bytes and the EXIF one 78, which puts them at 8 and 102 and the GPS directory at 180.
    const quint32 mainOffset = 8;
    const quint32 exifOffset = mainOffset + quint32(IfdSize(main));
    const quint32 gpsOffset = exifOffset + quint32(IfdSize(exif));
    // These indexes follow the order of the rows above; a new main tag placed before them shifts
    // both.
    main[3].Value = U32({exifOffset});
    main[4].Value = U32({gpsOffset});
    // The six bytes "Exif\0\0" stand before the TIFF header and aren't counted in the offsets.
    return QByteArray("Exif\0\0II", 8) + U16({42}) + U32({mainOffset}) + WriteIfd(main, mainOffset) +
           WriteIfd(exif, exifOffset) + WriteIfd(gps, gpsOffset);
}

// A small JPEG carrying the block, written by FreeImage's own encoder.
QByteArray JpegWithExif() {
    EnsureFreeImage();
    const TFreeImageBitmap bitmap(FreeImage_Allocate(16, 16, 24));
    const QByteArray block = ExifBlock();
    const TTag raw = MakeTag(0, FIDT_BYTE, block);
    FreeImage_SetTagKey(raw.get(), "ExifRaw");
    // FreeImage stores a copy of the tag, so the tag made here is still freed by its own pointer.
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", raw.get());
    return FreeImageSaveToBytes(FIF_JPEG, bitmap.get(), 0);
}

bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // Also true for an empty array, where 0 bytes are written and 0 expected. The file is closed
    // when the function returns, so the tests can open it straight away.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the first record with the key, or null. The pointer leads into the given object and is
// good only while that object lives unchanged.
const TRAWExifRecord* FindRecord(const TRAWExif& exif, const QString& key) {
    for (int i = 0; i < exif.Count(); ++i) {
        if (exif.GetValueByIndex(i).Key == key)
            return &exif.GetValueByIndex(i);
    }
    return nullptr;
}

void ExpectPhotoRecords(const TRAWExif& exif) {
    const struct {
        const char* Key;
        const char* Value;
    } expected[] = {
        {"Make", "Lumoria"},
        {"Orientation", "right side, top"},
        {"DateTime", "2012:07:15 14:05:33"},
        {"ExposureTime", "1/200 sec"},
        {"FNumber", "F2.8"},
        {"ISOSpeedRatings", "400"},
        {"ShutterSpeedValue", "1/128 sec"},
        {"GPSLatitude", "55:45:7.5"},
    };
    for (const auto& e : expected) {
        const TRAWExifRecord* record = FindRecord(exif, QString::fromLatin1(e.Key));
        // Stops this helper at a missing key, because the next line reads through the pointer. The
        // calling test carries on.
        ASSERT_NE(record, nullptr) << e.Key;
        EXPECT_EQ(record->Value, QString::fromLatin1(e.Value)) << e.Key;
    }
    // Goes through the records not listed above as well, since FreeImage may supply further tags.
    for (int i = 0; i < exif.Count(); ++i)
        EXPECT_FALSE(exif.GetValueByIndex(i).Description.isEmpty())
            << exif.GetValueByIndex(i).Key.toStdString();
    EXPECT_DOUBLE_EQ(exif.GetDateTime(), Day(2012, 7, 15) + Clock(14, 5, 33));
    // Model by model: the main directory's tags come before the GPS ones.
    int make = -1;
    int latitude = -1;
    for (int i = 0; i < exif.Count(); ++i) {
        if (exif.GetValueByIndex(i).Key == u"Make")
            make = i;
        else if (exif.GetValueByIndex(i).Key == u"GPSLatitude")
            latitude = i;
    }
    // Both keys were found above, so neither index is still -1 here.
    EXPECT_LT(make, latitude);
}

class TRAWExifFiles : public testing::Test {
protected:
    // Puts the settings files into the temporary folder, so a test neither reads nor changes those
    // of the user. The cache is cleared afterwards because it may hold values read from the
    // earlier files.
    TRAWExifFiles() {
        TRegistryStore::SetRootFiles(FDir.filePath(QStringLiteral("user.reg")),
                                     FDir.filePath(QStringLiteral("machine.reg")));
        AppSettings().ClearCache();
    }
    ~TRAWExifFiles() override {
        // Goes back to empty file names while the folder still exists, as members are destroyed
        // after this body. Clearing the cache then drops the values read during the test.
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Members are ready before the constructor body runs, so the paths built there already lie in
    // this folder.
    QTemporaryDir FDir;
    const TEnglishLocale FEnglish;
    const TTestLanguage FNoLanguage;
};

TEST_F(TRAWExifFiles, ListsTheTagsOfAFileAndOfAStream) {
    const QByteArray jpeg = JpegWithExif();
    ASSERT_FALSE(jpeg.isEmpty());
    const QString fileName = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteFile(fileName, jpeg));

    TRAWExif fromFile;
    fromFile.LoadFromFile(fileName);
    EXPECT_TRUE(fromFile.IsEXIF());
    ExpectPhotoRecords(fromFile);

    QByteArray bytes = QByteArray("prefix") + jpeg;
    QBuffer stream(&bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // Skips the six bytes of "prefix". Loading has to begin at the stream's current position;
    // starting from 0 it would meet bytes that aren't a JPEG.
    ASSERT_TRUE(stream.seek(6));
    TRAWExif fromStream;
    fromStream.LoadFromStream(stream);
    ExpectPhotoRecords(fromStream);
    // Catches tags lost or doubled on one of the two ways, which the shared list of expected
    // records wouldn't show.
    EXPECT_EQ(fromStream.Count(), fromFile.Count());
}

TEST_F(TRAWExifFiles, FilesFreeImageCannotOpenGiveNoRecords) {
    const QByteArray jpeg = JpegWithExif();
    const struct {
        const char* Name;
        const char* FileName;
        // An empty array isn't null: QByteArray("") creates a file of 0 bytes, QByteArray()
        // creates none.
        QByteArray Bytes; // null: no file
    } cases[] = {
        {"text under a RAW name", "text.cr2", "not a picture at all"},
        {"text under an unknown name", "text.xyz", "not a picture at all"},
        {"empty file", "empty.nef", QByteArray("")},
        {"cut JPEG", "cut.jpg", jpeg.left(40)},
        {"missing file", "missing.cr2", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString fileName = Path(QString::fromLatin1(c.FileName));
        if (!c.Bytes.isNull()) {
            ASSERT_TRUE(WriteFile(fileName, c.Bytes)) << c.Name;
        }
        TRAWExif exif;
        // Must not throw for unreadable or missing files; an exception here would fail the test.
        exif.LoadFromFile(fileName);
        EXPECT_FALSE(exif.IsEXIF()) << c.Name;
        EXPECT_EQ(exif.GetDateTime(), 0) << c.Name;
    }
}

TEST_F(TRAWExifFiles, EncryptedFilesOpenWithTheSessionsPassword) {
    QByteArray jpeg = JpegWithExif();
    QBuffer plain(&jpeg);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QByteArray encrypted;
    QBuffer out(&encrypted);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Encrypts the same JPEG that the other tests load, so the expected records stay the same.
    ASSERT_TRUE(EncryptStreamV3(plain, out, QStringLiteral("raw secret")));
    const QString fileName = Path(QStringLiteral("locked.jpg"));
    ASSERT_TRUE(WriteFile(fileName, encrypted));

    // A password left by an earlier test could open the file and spoil the locked case.
    SessionPasswords().ClearSession();
    TRAWExif locked;
    EXPECT_NO_THROW(locked.LoadFromFile(fileName)) << "without a password nothing is read";
    EXPECT_FALSE(locked.IsEXIF());
    EXPECT_EQ(locked.Count(), 0);

    // From now on the same file name gives the records: the password comes from the session, not
    // from an argument.
    SessionPasswords().AddForSession(QStringLiteral("raw secret"));
    TRAWExif opened;
    opened.LoadFromFile(fileName);
    // Cleared before the checks, so the password doesn't stay behind for later tests.
    SessionPasswords().ClearSession();
    ExpectPhotoRecords(opened);
}

} // namespace
