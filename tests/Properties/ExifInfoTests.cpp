/*
 * Checks how the metadata of a photo becomes the lines of the info panel. Most tests write a small
 * JPEG with chosen EXIF or XMP values, load it back through TExifData and compare the lines that
 * BuildExifInfoLines makes. The later ones go on to the users of those lines: the lookup by ID and
 * the grid, which get them through a hook that the test sets first and clears at its end.
 */
#include "../Database/PictureTestSupport.h"
#include "uEXIFDisplayControl.h"
#include "uExifData.h"
#include "uExifInfo.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uRawExif.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A small JPEG with the metadata the setter puts in, written by exiv2.
QString WriteExifJpeg(const QTemporaryDir& folder, const QString& name,
                      const std::function<void(Exiv2::ExifData&, Exiv2::XmpData&)>& set) {
    const QString path = folder.filePath(name);
    // Each call starts from a new picture without metadata, so nothing is left over from an
    // earlier case.
    EXPECT_TRUE(WriteBytes(path, Jpeg(Noise(16, 16, 3))));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    // Both containers start empty and replace what the image holds, so the file carries just what
    // the setter put in.
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    set(exif, xmp);
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->writeMetadata();
    return path;
}

// "ID=value" of every line.
QStringList Lines(const QString& path) {
    TExifData exif;
    exif.LoadFromFile(path);
    TExifInfoLines lines;
    // The raw records are null here, so the lines come from the EXIF and XMP data alone.
    EXPECT_TRUE(BuildExifInfoLines(&exif, nullptr, lines));
    QStringList texts;
    for (const TExifInfoLine& line : lines)
        texts << line.ID + u'=' + line.Value;
    return texts;
}

// Values are shown with the decimal sign of the current locale. Building the expected text the
// same way keeps the tests independent of the machine's language.
QString Decimal(const QString& whole, const QString& fraction) {
    return whole + QLocale().decimalPoint() + fraction;
}

// Gives each test a folder of its own and puts the shared file associations in place, restoring
// the previous ones afterwards because they are global to the test program.
class ExifInfoLines : public testing::Test {
protected:
    // The picture formats are registered once for the whole suite and not for each test.
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
    }
    void TearDown() override { SetFileAssociations(FSavedAssociations); }

    QTemporaryDir FFolder;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
};

TEST_F(ExifInfoLines, FractionsAndTheirUnits) {
    struct TCase {
        const char* Name;
        const char* Key;
        Exiv2::URational Value;
        QString Line;
    };
    // Times up to one second stay fractions with a reduced numerator, so 10/2500 reads 1/250 and a
    // full second reads 1/1. Longer ones become numbers: 5/2 reads 2.5 with the locale's sign, and
    // 2/1 reads 2 without decimals. Focal length and f number keep one decimal, so 500/10 reads
    // 50.0. A zero numerator is left unreduced as 0/5.
    const TCase cases[] = {
        {"short exposure", "Exif.Photo.ExposureTime", {10, 2500}, "ExposureTime=1/250s"},
        {"a third", "Exif.Photo.ExposureTime", {1, 3}, "ExposureTime=1/3s"},
        {"one second", "Exif.Photo.ExposureTime", {1, 1}, "ExposureTime=1/1s"},
        {"two seconds", "Exif.Photo.ExposureTime", {2, 1}, "ExposureTime=2s"},
        {"two and a half seconds",
         "Exif.Photo.ExposureTime",
         {5, 2},
         "ExposureTime=" + Decimal("2", "5") + "s"},
        {"no time", "Exif.Photo.ExposureTime", {0, 5}, "ExposureTime=0/5s"},
        {"focal length", "Exif.Photo.FocalLength", {500, 10}, "FocalLength=" + Decimal("50", "0") + "mm"},
        {"f number", "Exif.Photo.FNumber", {28, 10}, "FNumber=" + Decimal("2", "8")},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // The counter gives every case its own file, so a failed write can not be hidden by the
        // file of the case before.
        const QString path = WriteExifJpeg(FFolder, QStringLiteral("f%1.jpg").arg(++n),
                                           [&](auto& exif, auto&) { exif[c.Key] = c.Value; });
        EXPECT_TRUE(Lines(path).contains(c.Line)) << c.Name << ": " << Lines(path).join(u'|').toStdString();
    }
}

TEST_F(ExifInfoLines, TheLinesOfAnExifBlock) {
    const QString path = WriteExifJpeg(FFolder, QStringLiteral("camera.jpg"), [](auto& exif, auto&) {
        exif["Exif.Image.Make"] = std::string("  Maker ");
        exif["Exif.Image.Model"] = std::string("   ");
        exif["Exif.Photo.PixelXDimension"] = uint32_t(640);
        exif["Exif.Photo.Flash"] = uint16_t(1);
    });
    // The order is fixed; Orientation missing reads Normal; a width without height gives neither; a
    // blank model gives no line.
    EXPECT_EQ(Lines(path), (QStringList{"CameraMake=Maker", "Orientation=Normal", "Flash=On"}));
    const QString sized = WriteExifJpeg(FFolder, QStringLiteral("sized.jpg"), [](auto& exif, auto&) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(640);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(480);
        // Orientation 6 reads Right. The flash tag is absent here and still gives a line,
        // Flash=Off.
        exif["Exif.Image.Orientation"] = uint16_t(6);
    });
    EXPECT_EQ(Lines(sized), (QStringList{"Orientation=Right", "Flash=Off", "Width=640px.", "Height=480px."}));
}

TEST_F(ExifInfoLines, TheProgramsOwnXMPValues) {
    const QString path = WriteExifJpeg(FFolder, QStringLiteral("xmp.jpg"), [](auto&, auto& xmp) {
        xmp["Xmp.xmp.lumoria_include"] = std::string("False");
        // The middle link has an empty name and is left out, so three links give only "Note,
        // Shots".
        xmp["Xmp.xmp.lumoria_links"] = std::string("[5]{Note}x;[4]{}y;[4]{Shots}z;");
        xmp["Xmp.xmp.lumoria_access"] = std::string("1");
    });
    // No Orientation or Flash line appears: those defaults come only with EXIF data, and this
    // photo has XMP alone.
    EXPECT_EQ(Lines(path), (QStringList{"Base search=No", "Links=Note, Shots", "Private=Yes"}));
    const QString included = WriteExifJpeg(FFolder, QStringLiteral("included.jpg"), [](auto&, auto& xmp) {
        xmp["Xmp.xmp.Rating"] = std::string("3");
    });
    // There is no "Exif header not found." line either, since the file does carry metadata, though
    // nothing in it is shown.
    EXPECT_TRUE(Lines(included).isEmpty()) << "no include flag, no Base search line";
}

// What other programs wrote shows as the collection reads it, also in a photo without EXIF.
TEST_F(ExifInfoLines, TheKeywordsAndCommentOfOtherPrograms) {
    const QString path = WriteExifJpeg(FFolder, QStringLiteral("tagged.jpg"), [](auto&, auto& xmp) {
        Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
        // Each read on an array value appends one item, so the bag ends up with two keywords.
        bag.read("harbour");
        bag.read("boats");
        xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &bag);
        // The "lang=x-default" part is exiv2's notation for the language of the text and must not
        // show up in the comment.
        xmp["Xmp.dc.description"] = std::string("lang=x-default Boats at dawn");
    });
    EXPECT_EQ(Lines(path), (QStringList{"Comments=Boats at dawn", "Keywords=harbour boats"}));
    const QString windows = WriteExifJpeg(FFolder, QStringLiteral("windows.jpg"), [](auto& exif, auto& xmp) {
        // The tag holds UTF-16 in little-endian order: seven characters of "sea;sun" and a closing
        // zero make 8 * 2 = 16 bytes. The length is given because the text would otherwise end at
        // its first zero byte.
        const std::string words("s\0e\0a\0;\0s\0u\0n\0\0\0", 16);
        Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(words.data()), long(words.size()));
        exif.add(Exiv2::ExifKey("Exif.Image.XPKeywords"), &value);
        Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
        bag.read("sun");
        bag.read("sand");
        xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &bag);
    });
    // The EXIF words come first, then the XMP ones that are new: "sea sun" and "sun sand" merge
    // into "sea sun sand". The file has EXIF data, so other lines are present and only this one is
    // looked for.
    EXPECT_TRUE(Lines(windows).contains(QStringLiteral("Keywords=sea sun sand")))
        << Lines(windows).join(u'|').toStdString();
}

TEST_F(ExifInfoLines, WithoutMetadataTheRawRecordsOrOneInfoLine) {
    const QString path = FFolder.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(WriteBytes(path, Jpeg(Noise(16, 16, 3))));
    EXPECT_EQ(Lines(path), QStringList{"Info=Exif header not found."});
    // With no metadata of its own, the photo shows the raw records. The first argument of
    // AddRecord becomes the name of a line and the second its ID.
    TExifData empty;
    TRAWExif raw;
    raw.AddRecord(QStringLiteral("Camera model"), QStringLiteral("Model"), QStringLiteral("X100"));
    raw.AddRecord(QStringLiteral("Date"), QStringLiteral("DateTime"), QStringLiteral("2012:07:15 14:05:33"));
    TExifInfoLines lines;
    ASSERT_TRUE(BuildExifInfoLines(&empty, &raw, lines));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].ID, QStringLiteral("Model"));
    EXPECT_EQ(lines[0].Name, QStringLiteral("Camera model"));
    EXPECT_EQ(lines[1].Value, QStringLiteral("2012:07:15 14:05:33"));
    // A missing EXIF object is a failure even when raw records exist. The two lines from the call
    // before must be gone, so a caller never sees stale ones.
    EXPECT_FALSE(BuildExifInfoLines(nullptr, &raw, lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ExifInfoLines, TheInfoLooksValuesUpByID) {
    // LoadExifInfo gets its lines through this hook, so it has to be set before the call. It is
    // global, hence the reset at the end.
    SetLoadExifInfoHook(BuildExifInfoLines);
    const QString path = WriteExifJpeg(FFolder, QStringLiteral("f.jpg"), [](auto& exif, auto&) {
        exif["Exif.Photo.FNumber"] = Exiv2::URational(4, 1);
    });
    TExifData exif;
    exif.LoadFromFile(path);
    const std::shared_ptr<IExifInfo> info = LoadExifInfo(&exif, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetValueByID(QStringLiteral("FNumber")), Decimal("4", "0"));
    EXPECT_EQ(info->GetNameByID(QStringLiteral("FNumber")), QStringLiteral("F number"));
    // An ID without a line gives an empty string and not an error.
    EXPECT_EQ(info->GetValueByID(QStringLiteral("Lens")), QString());
    SetLoadExifInfoHook({});
}

TEST_F(ExifInfoLines, TheGridGrowsARowToItsWrappedText) {
    TEXIFDisplayControl grid;
    // Size and first column are fixed before anything is measured, because the width of the value
    // column decides where the text wraps.
    grid.resize(300, 200);
    grid.setColumnWidth(0, 100);
    grid.InsertRow(QStringLiteral("Short: "), QStringLiteral("x"));
    const QFontMetrics metrics(grid.font());
    // Words of the value column's width each, so the text wraps into three lines.
    const int width = grid.columnWidth(1) - TEXIFDisplayControl::TextInset();
    QString word = QStringLiteral("w");
    // Stops when one more letter would reach the width less 4 pixels. One word therefore fits a
    // line, but two with a blank between them do not, so three words need three lines.
    while (metrics.horizontalAdvance(word + u'w') < width - 4)
        word += u'w';
    grid.InsertRow(QStringLiteral("Long: "), word + u' ' + word + u' ' + word);
    grid.AdjustRowsHeight();
    const int defaultHeight = grid.verticalHeader()->defaultSectionSize();
    EXPECT_EQ(grid.rowHeight(0), defaultHeight);
    // Measured with the same width, font and wrapping as the cell; the large height only keeps the
    // rectangle from limiting the result.
    const int wrapped = metrics
                            .boundingRect(QRect(0, 0, width, 10000),
                                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, grid.Value(1))
                            .height();
    EXPECT_GT(wrapped, 2 * metrics.height()) << "three lines";
    // A wrapped row is 4 pixels higher than its text, while the short row keeps the default
    // height.
    EXPECT_EQ(grid.rowHeight(1), wrapped + 4);
}

TEST_F(ExifInfoLines, FillingTheGridFromAFile) {
    SetLoadExifInfoHook(BuildExifInfoLines);
    const QString path = WriteExifJpeg(FFolder, QStringLiteral("g.jpg"), [](auto& exif, auto&) {
        exif["Exif.Image.Make"] = std::string("Maker");
    });
    TEXIFDisplayControl grid;
    FillExifValueList(grid, path);
    // One tag was written but three rows are expected: Orientation and Flash have a line with
    // their default whenever there is EXIF data.
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.Key(0), QStringLiteral("Make: "));
    EXPECT_EQ(grid.Value(0), QStringLiteral("Maker"));
    // Filled on top of the three rows, so this also shows that old rows are removed when loading
    // fails.
    FillExifValueList(grid, FFolder.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(grid.rowCount(), 0) << "a file that does not load gives no lines";
    SetLoadExifInfoHook({});
}

} // namespace
