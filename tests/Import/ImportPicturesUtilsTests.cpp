/*
 * Checks how an import names its folders and which date it gives an item. The pattern tests go in
 * layers: expanding tokens into text, turning that text into clean relative folder levels, and
 * joining those to a root. The date tests write small files with a fixed modification time, wrap
 * them in file items and compare the result with the metadata day, the file's own time or a marker
 * for no date. Both use tables whose case names appear in failure messages.
 */
#include "ImportTestSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uImportPicturesUtils.h"
#include "uNeighbourServices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ImportTest;

namespace {

[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

struct TPatternCase {
    const char* Name;
    const char* Pattern;
    const char* Label;
    const char* Expected;
};

TEST(ImportPatterns, ExpandsTokens) {
    // Declared first so that it spans all expansions below, whose expected month and weekday names
    // are English.
    const TNoLanguage noLanguage;
    const TDateTime july5 = Day(2012, 7, 5); // a Thursday
    // Runs are consumed from the left: DDDD is the weekday DDD followed by the day D, hence
    // "Thursday5". The lower-case forms mmm, mmmm and ddd are tokens as well, while yyyy, mm and
    // label stay text. Letters inside the label are not expanded. An empty label takes its round
    // brackets with it but leaves the spaces around it.
    const TPatternCase cases[] = {
        {"run of tokens", "YYYYMMDD", "", "20120705"},
        {"month name, capital", "MMMM", "", "July"},
        {"month in a date", "mmmm", "", "july"},
        {"month alone", "MMM mmm", "", "July july"},
        {"month number alone", "M", "", "7"},
        {"weekday then day", "DDDD", "", "Thursday5"},
        {"weekday, day, month", "DDD D MMMM", "", "Thursday 5 July"},
        {"lower case weekday", "ddd", "", "thursday"},
        {"lower-case letters stay", "yyyy\\mm", "", "yyyy\\mm"},
        {"two-digit year and month", "YY\\MM", "", "12\\07"},
        {"label in square brackets", "[LABEL]", "Trip [2]", "[Trip [2]]"},
        {"label in quotes", "'LABEL'", "Sea", "'Sea'"},
        {"label holding D and M", "LABEL D", "DMY MM", "DMY MM 5"},
        {"empty label in brackets", "YYYY.MM.DD (LABEL)", "", "2012.07.05 "},
        {"empty bare label", "x LABEL y", "", "x  y"},
        {"lower-case label is text", "label", "Sea", "label"},
        {"word starting with M", "Mine", "", "7ine"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandImportPattern(QString::fromUtf8(c.Pattern), QString::fromUtf8(c.Label), july5),
                  QString::fromUtf8(c.Expected))
            << c.Name;
}

TEST(ImportPatterns, FolderLevelsAreCleanedAndStayBelowTheRoot) {
    const TNoLanguage noLanguage;
    const TDateTime july5 = Day(2012, 7, 5);
    // Both slashes separate levels in the pattern, but are removed from the label, so "../x"
    // becomes the single level "..x". Dot levels are dropped, not resolved: "YYYY/../x" gives
    // "2012/x", not "x". Unlike plain expansion, a level loses its trailing space when the label
    // is empty.
    const TPatternCase cases[] = {
        {"default pattern", "YYYY\\MMM\\YY.MM.DD = DDD, D mmmm, YYYY (LABEL)", "Sea",
         "2012/July/12.07.05 = Thursday, 5 july, 2012 (Sea)"},
        {"default pattern, no label", "YYYY\\MMM\\YY.MM.DD = DDD, D mmmm, YYYY (LABEL)", "",
         "2012/July/12.07.05 = Thursday, 5 july, 2012"},
        {"label with a slash is one level", "YYYY\\LABEL", "a/b", "2012/ab"},
        {"label climbing up is one level", "LABEL", "../x", "..x"},
        {"label with a backslash", "LABEL", "a\\b", "ab"},
        {"dot levels dropped", "..\\.\\YYYY/../x", "", "2012/x"},
        {"empty and blank levels dropped", "\\\\  \\YYYY\\ ", "", "2012"},
        {"forbidden characters", "YYYY:*?\"<>|", "", "2012"},
        {"only a label, empty", "LABEL", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportRelativeFolder(QString::fromUtf8(c.Pattern), QString::fromUtf8(c.Label), july5),
                  QString::fromUtf8(c.Expected))
            << c.Name;
    // A slash at the end of the root must not be doubled.
    EXPECT_EQ(ImportDestinationFolder(QStringLiteral("/photos/"), QStringLiteral("YYYY"), QString(), july5),
              QStringLiteral("/photos/2012"));
    // A pattern that leaves no level at all gives the root itself.
    EXPECT_EQ(ImportDestinationFolder(QStringLiteral("/photos"), QStringLiteral(".."), QString(), july5),
              QStringLiteral("/photos"));
}

TEST(ImportPatterns, DefaultsInOrder) {
    const QStringList patterns = ImportDefaultPatterns();
    ASSERT_EQ(patterns.size(), 4);
    // The position matters here: the first entry has to be the default pattern.
    EXPECT_EQ(patterns[0], ImportDefaultPattern);
    EXPECT_EQ(patterns[3], QStringLiteral("YYYY.MM.DD (LABEL)"));
    // The marker lies far from 0.0, which a RAW file without DateTime yields below, so the two
    // results can be told apart.
    EXPECT_EQ(ImportNoDate, -657434.0);
}

class ImportItemDates : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        RegisterFreeImagePictureFormats(); // the camera RAW extensions
        SetFileAssociations(TFileAssociations::SharedInstance());
    }
    void TearDown() override { SetFileAssociations(nullptr); }

    // A file item of a new file dated 3 March 2011 10:30.
    std::unique_ptr<Zarvik::TFileItem> File(const QString& name, const QByteArray& bytes) {
        // The time is set after writing, because writing the bytes would replace it with the
        // current time.
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        EXPECT_TRUE(SetFileTime(path, FileTime()));
        return std::make_unique<Zarvik::TFileItem>(path, 0, 0);
    }
    static QDateTime FileTime() { return QDateTime(QDate(2011, 3, 3), QTime(10, 30)); }
    // Keeps the 10:30, so a result taken from the file's time differs from a bare day.
    static TDateTime FileDate() { return DateTimeFromQDateTime(FileTime()); }

    QTemporaryDir FDir;
};

TEST_F(ImportItemDates, PicturesTakeTheirMetadataDay) {
    // Tag 306 is DateTime and 271 is Make. A metadata date counts as a day without its time, and
    // one in 1900 falls back to the file's date. A readable RAW file without DateTime gives 0.0,
    // while an unreadable one gives the file's date. The damaged JPEG declares a segment longer
    // than its data; its length of 16 is passed because the bytes contain zeros, and its literal
    // is split so that the E of Exif isn't read as part of the hex escape.
    const struct {
        const char* Name;
        const char* File;
        QByteArray Bytes;
        TDateTime Expected;
    } cases[] = {
        {"EXIF date", "a.jpg", JpegWithExifTexts({{306, "2012:07:15 14:05:33"}}), Day(2012, 7, 15)},
        {"EXIF date of 1900", "b.jpg", JpegWithExifTexts({{306, "1900:01:01 00:00:00"}}), FileDate()},
        {"no EXIF", "c.jpg", JpegBytes(), FileDate()},
        {"damaged JPEG", "d.jpg",
         QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF"
                    "Exif\0\0II*\0",
                    16),
         FileDate()},
        {"not a picture", "e.txt", QByteArray("2012:07:15"), FileDate()},
        {"RAW without DateTime", "f.cr2", JpegWithExifTexts({{271, "Lumoria"}}), 0.0},
        {"RAW with DateTime", "g.cr2", JpegWithExifTexts({{306, "2012:07:15 14:05:33"}}), Day(2012, 7, 15)},
        {"RAW unreadable", "h.nef", QByteArray("not a picture"), FileDate()},
    };
    for (const auto& c : cases) {
        auto item = File(QString::fromUtf8(c.File), c.Bytes);
        // Allows for rounding in the last digits, since the file's date has a fractional time of
        // day.
        EXPECT_DOUBLE_EQ(GetImportItemDate(item.get()), c.Expected) << c.Name;
    }
}

// A folder has a modification time too, but must give the marker just as a null item does.
TEST_F(ImportItemDates, OtherItemsHaveNoDate) {
    Zarvik::TDirectoryItem folder(FDir.path(), 0, 0);
    EXPECT_EQ(GetImportItemDate(&folder), ImportNoDate);
    EXPECT_EQ(GetImportItemDate(nullptr), ImportNoDate);
}

} // namespace
