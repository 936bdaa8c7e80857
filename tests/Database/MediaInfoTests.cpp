/*
 * Checks how a picture file becomes a hash, a thumbnail, palette colours and a histogram, and how
 * that hash then finds matching rows in the image table. The hash is text of 100 UTF-16 codes, one
 * for each cell of a 10 x 10 reduction, so plain colours give codes that can be predicted. Lookup
 * tests write a picture, load it once as a probe to learn its hash, insert rows, and then run the
 * single lookup, the batch lookup or both. The rows must exist before the lookup runs, because the
 * results hold their IDs.
 */
#include "RepositoryTestSupport.h"
#include "uBitmap.h"
#include "uCRC32.h"
#include "uColorUtils.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBFiles.h"
#include "uFileAssociations.h"
#include "uImageHashStorage.h"
#include "uMediaInfo.h"
#include "uPixelFormat.h"
#include "uSessionPasswords.h"
#include "uSettingsRepository.h"
#include "uStrongCrypt.h"

#include <QColor>
#include <QFile>

#include <numeric>
#include <optional>
#include <ostream>

namespace {

// A channel loses its low three bits and the remaining five are packed: red from bit 11, green
// from bit 6, blue from bit 1. Full red gives 255 >> 3 = 31 and 31 << 11 = 0xF800. Bit 0 stays
// clear in such a code.
constexpr char16_t Red = 0xF800;  // r = 31
constexpr char16_t Blue = 0x003E; // b = 31
// r = 27 puts the code among the surrogates: (27 shl 11) or (16 shl 6) or (16 shl 1).
const QColor SurrogateColor(220, 132, 132);
// 220 >> 3 = 27 and 132 >> 3 = 16, so the code is 0xD800 + 0x0400 + 0x0020 = 0xDC20. That is a low
// surrogate without its partner, which a conversion to UTF-8 cannot carry through unchanged.
constexpr char16_t SurrogateCode = 0xDC20;

// The default count of 100 is the length of a whole hash; smaller counts build the runs of a
// patterned one.
QString Repeated(char16_t code, int count = 100) {
    return QString(count, QChar(code));
}

// Scaling a single colour gives that colour again, so the hash of this picture does not depend on
// its size or on how it is reduced.
QImage Solid(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    return picture;
}

// Left half red, right half blue.
QImage Halves(int width, int height) {
    // Callers pass even widths that put the border between the fifth and sixth hash columns. At
    // width 50 red covers x = 0 to 24, which is five cells of 5 pixels, and no cell mixes the two
    // colours.
    QImage picture = Solid(width, height, Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            picture.setPixelColor(x, y, Qt::red);
    return picture;
}

// Detail that JPEG quality shows in the size.
QImage Noise(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    // The fixed seed makes the same picture on each run. The unsigned arithmetic wraps modulo 2^32
    // by definition, and the colours come from the upper three bytes because the low bits of such
    // a generator repeat after short periods.
    quint32 seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            picture.setPixel(x, y, qRgb(seed >> 24, seed >> 16, seed >> 8));
        }
    return picture;
}

// A failed conversion is reported with EXPECT_TRUE, since the ASSERT macros need a function
// returning void. The caller therefore goes on with whatever bytes the image holds.
QByteArray JpegBytes(const QImage& picture) {
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed open skips the write, and a short write also gives false. The file closes when the
    // function returns, so the bytes are flushed before a test loads the path.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Readable values in failure messages.
[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Compares hashes as hexadecimal codes, so a mismatch shows which cell differs and lone surrogates
// stay readable: red followed by blue becomes "f800 3e".
QString HashText(const QString& hash) {
    QStringList codes;
    for (const QChar c : hash)
        codes.append(QString::number(c.unicode(), 16));
    return codes.join(u' ');
}

class MediaInfo : public TRepositoryTest {
protected:
    // Runs once, before the first test of this fixture. The BitmapHash tests work on images in
    // memory and are outside the fixture, so they do without it.
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }

    // A lossless picture, so every pixel value is known.
    QString Bitmap(const QString& name, const QImage& picture) {
        const QString path = Path(name);
        // The format is named outright, so the extension in the file name does not choose the
        // encoder.
        EXPECT_TRUE(picture.save(path, "BMP"));
        return path;
    }

    // Stored as the image table keeps hashes; the checksum is the hash's own unless one is given.
    qint32 InsertHash(const QString& storedName, const QString& hash, qint32 attr = 0,
                      std::optional<qint32> crc = std::nullopt) {
        // The optional checksum lets a test store one that contradicts the hash; an absent value
        // is distinct from a given 0. The cast keeps the 32 bits and reads them as signed, the
        // form used for the column and for comparisons here. The returned row ID is what lookups
        // later report.
        return InsertImage(FFile, storedName, FolderPathCRC(storedName, true),
                           {{QStringLiteral("StrTh"), ImageHashToStored(hash)},
                            {QStringLiteral("StrThCrc"), crc.value_or(static_cast<qint32>(StringCRC(hash)))},
                            {QStringLiteral("Attr"), attr}});
    }

    // The items come from files rather than rows. Result i belongs to files[i], which the tests
    // rely on when they index the array.
    TMediaInfoArray Batch(const QStringList& files) {
        TMediaItemCollection items;
        for (const QString& file : files)
            items.Add(TMediaItem::CreateFromFile(file));
        TMediaInfoArray infos;
        GetMediaInfoForFiles(*FContext, items, infos);
        return infos;
    }
};

// Each dim colour uses 12, since 12 >> 3 = 1 shows where the channel's lowest kept bit lands: 1 <<
// 11 = 0x0800, 1 << 6 = 0x0040, 1 << 1 = 0x0002. Black would pack to 0, so it is replaced by
// 0x0101; 7 >> 3 = 0 brings (7, 7, 7) to the same code.
TEST(BitmapHash, CodesEachPixelInFiveBitsPerChannel) {
    struct TCase {
        const char* Name;
        QColor Color;
        char16_t Code;
    } cases[] = {
        {"black is never NUL", QColor(0, 0, 0), 0x0101},
        {"below 8 in every channel counts as black", QColor(7, 7, 7), 0x0101},
        {"white", QColor(255, 255, 255), 0xFFFE},
        {"red", QColor(12, 0, 0), 0x0800},
        {"green", QColor(0, 12, 0), 0x0040},
        {"blue", QColor(0, 0, 12), 0x0002},
        {"a lone surrogate", SurrogateColor, SurrogateCode},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Neither 37 nor 23 divides by 10, so the reduction also has to cope with cells that do
        // not cover whole pixels.
        EXPECT_EQ(GetBitmapHash(Solid(37, 23, c.Color)), Repeated(c.Code));
    }
    EXPECT_TRUE(GetBitmapHash(QImage()).isEmpty());
}

TEST(BitmapHash, RunsRowsTopToBottomAndPixelsLeftToRight) {
    // A vertical border makes each of the ten rows five red codes and then five blue ones. Swapped
    // axes would give 50 red codes followed by 50 blue ones.
    QString row = Repeated(Red, 5) + Repeated(Blue, 5);
    EXPECT_EQ(HashText(GetBitmapHash(Halves(50, 30))), HashText(row.repeated(10)));

    // Four of 40 lines are one tenth of the height, exactly the first hash row. A bottom-up walk
    // would put the ten red codes at the end.
    QImage topRed = Solid(30, 40, Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x)
            topRed.setPixelColor(x, y, Qt::red);
    EXPECT_EQ(HashText(GetBitmapHash(topRed)), HashText(Repeated(Red, 10) + Repeated(Blue, 90)));
}

TEST_F(MediaInfo, BlackPictureHashesToTheNoNulCode) {
    const QString file = Path(QStringLiteral("Black.jpg"));
    // JPEG is used here to take the replacement code for black through a file and its decoder, not
    // just through an image in memory.
    ASSERT_TRUE(WriteBytes(file, JpegBytes(Solid(640, 480, Qt::black))));
    TMediaInfo info;
    LoadMediaInfo(file, 0, 100, info, 75);
    EXPECT_EQ(info.Hash, Repeated(0x0101));
}

TEST_F(MediaInfo, SamePictureAtAnotherSizeGivesTheSameHash) {
    TMediaInfo small;
    TMediaInfo large;
    LoadMediaInfo(Bitmap(QStringLiteral("small.bmp"), Halves(60, 30)), 0, 100, small, 75);
    // Larger than the working bitmap, so it is reduced twice.
    LoadMediaInfo(Bitmap(QStringLiteral("large.bmp"), Halves(1000, 500)), 0, 100, large, 75);
    EXPECT_EQ(small.Width, 60);
    EXPECT_EQ(large.Width, 1000);
    EXPECT_EQ(large.Height, 500);
    EXPECT_EQ(HashText(small.Hash), HashText((Repeated(Red, 5) + Repeated(Blue, 5)).repeated(10)));
    EXPECT_EQ(HashText(large.Hash), HashText(small.Hash));
}

TEST_F(MediaInfo, FlagsChooseThumbnailColoursAndHistogram) {
    // The channels reduce to 204 >> 3 = 25 and 44 >> 3 = 5, which gives the hash expected for each
    // flag combination below. The hash and the sizes are filled in even with flags 0.
    const QColor color(204, 44, 44);
    const QString file = Bitmap(QStringLiteral("Solid.bmp"), Solid(640, 480, color));
    QList<TColor> expectedColors;
    // The expected palette comes from a 100 x 75 picture because the colours are taken from the
    // reduced bitmap: 480 * 100 / 640 = 75.
    FindPaletteColorsOnImage(Solid(100, 75, color), expectedColors, 3);
    ASSERT_FALSE(expectedColors.isEmpty());

    struct TCase {
        int Flags;
        bool Thumbnail, Colors, Histogram;
    } cases[] = {{0, false, false, false},
                 {MediaInfoThumbnail, true, false, false},
                 {MediaInfoColors, false, true, false},
                 {MediaInfoHistogram, false, false, true},
                 {MediaInfoThumbnail | MediaInfoColors | MediaInfoHistogram, true, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.Flags);
        TMediaInfo info;
        LoadMediaInfo(file, c.Flags, 100, info, 75);
        EXPECT_EQ(info.Width, 640);
        EXPECT_EQ(info.Height, 480);
        EXPECT_EQ(info.ThumbnailSize, 100);
        EXPECT_FALSE(info.Encrypted);
        EXPECT_EQ(info.Hash, Repeated((25 << 11) | (5 << 6) | (5 << 1)));
        EXPECT_EQ(info.SameCount, 0);

        // This has to be fatal: the size checks below dereference the thumbnail whenever the case
        // expects one.
        ASSERT_EQ(info.Thumbnail != nullptr, c.Thumbnail);
        if (c.Thumbnail) {
            EXPECT_EQ(info.Thumbnail->Width(), 100);
            EXPECT_EQ(info.Thumbnail->Height(), 75);
        }
        EXPECT_EQ(ColorsToString(info.Colors), c.Colors ? ColorsToString(expectedColors) : QString());
        EXPECT_EQ(info.Histogram.Loaded != 0, c.Histogram);
        // The histogram counts the thumbnail-sized bitmap.
        EXPECT_EQ(info.Histogram.Red[204], c.Histogram ? 100 * 75 : 0);
        // Each pixel adds one to a single grey bucket, so the buckets sum to the 7500 pixels of
        // the reduced bitmap, or to 0 when no histogram was asked for.
        EXPECT_EQ(std::accumulate(info.Histogram.Gray.begin(), info.Histogram.Gray.end(), 0),
                  c.Histogram ? 100 * 75 : 0);
    }
}

TEST_F(MediaInfo, ThumbnailTakesTheGivenSizeAndQuality) {
    const QString file = Bitmap(QStringLiteral("Noise.bmp"), Noise(640, 480));
    TMediaInfo low;
    TMediaInfo high;
    // The given size sets the longer side and the height follows the 4:3 shape: 480 * 60 / 640 =
    // 45 here and 480 * 120 / 640 = 90 for the other.
    LoadMediaInfo(file, MediaInfoThumbnail, 60, low, 20);
    LoadMediaInfo(file, MediaInfoThumbnail, 120, high, 95);
    ASSERT_TRUE(low.Thumbnail && high.Thumbnail);
    EXPECT_EQ(low.Thumbnail->Width(), 60);
    EXPECT_EQ(low.Thumbnail->Height(), 45);
    EXPECT_EQ(low.Thumbnail->CompressionQuality(), 20);
    EXPECT_EQ(high.Thumbnail->Width(), 120);
    EXPECT_EQ(high.Thumbnail->Height(), 90);
    EXPECT_EQ(high.Thumbnail->CompressionQuality(), 95);

    // The same 60-pixel bitmap at a higher quality takes more bytes.
    TMediaInfo sameSize;
    LoadMediaInfo(file, MediaInfoThumbnail, 60, sameSize, 95);
    ASSERT_TRUE(sameSize.Thumbnail);
    EXPECT_LT(low.Thumbnail->Bytes().size(), sameSize.Thumbnail->Bytes().size());
}

TEST_F(MediaInfo, EncryptedFileOpensWithAKnownPassword) {
    // The ciphers have to be set up before the file is encrypted in place; the same path is then
    // loaded first without and later with the password.
    InitCiphers();
    const QString file = Bitmap(QStringLiteral("Secret.bmp"), Solid(80, 60, SurrogateColor));
    ASSERT_EQ(CryptGraphicFileV3(file, QStringLiteral("Open 9"), 0), CryptResultOk);

    // Session passwords outlive a single test, so the list is emptied before the locked load, and
    // again after the second load to leave none for other tests.
    SessionPasswords().ClearSession();
    TMediaInfo locked;
    LoadMediaInfo(file, MediaInfoThumbnail, 100, locked, 75);
    EXPECT_TRUE(locked.Hash.isEmpty());
    EXPECT_FALSE(locked.Thumbnail);

    SessionPasswords().AddForSession(QStringLiteral("Open 9"));
    TMediaInfo info;
    LoadMediaInfo(file, MediaInfoThumbnail, 100, info, 75);
    SessionPasswords().ClearSession();
    EXPECT_TRUE(info.Encrypted);
    EXPECT_EQ(info.Password, QStringLiteral("Open 9"));
    EXPECT_EQ(info.Width, 80);
    EXPECT_EQ(info.Hash, Repeated(SurrogateCode));
    EXPECT_TRUE(info.Thumbnail);
}

TEST_F(MediaInfo, UnreadableFilesGiveAnEmptyRecord) {
    const QString garbage = Path(QStringLiteral("Garbage.jpg"));
    ASSERT_TRUE(WriteBytes(garbage, QByteArray("no picture in here")));
    const QString empty = Path(QStringLiteral("Empty.bmp"));
    ASSERT_TRUE(WriteBytes(empty, QByteArray()));
    const QString damaged = Path(QStringLiteral("Damaged.bmp"));
    // A bitmap file header cut off before its info header, claiming a file size of 0x7FFFFFFF and
    // pixel data at offset 54. The length 14 is passed because the zero bytes would otherwise end
    // the string early.
    ASSERT_TRUE(WriteBytes(damaged, QByteArray("BM\xFF\xFF\xFF\x7F\0\0\0\0\x36\0\0\0", 14)));
    const QString missing = Path(QStringLiteral("Missing.jpg"));
    const QString unknown = Path(QStringLiteral("Picture.xyz"));
    // The content is a valid bitmap, yet an empty record is expected: the extension decides
    // whether a file is tried as a picture.
    ASSERT_TRUE(Solid(20, 20, Qt::red).save(unknown, "BMP"));

    for (const QString& file : {garbage, empty, damaged, missing, unknown}) {
        SCOPED_TRACE(file.toStdString());
        TMediaInfo info;
        // Old values are planted first, so the checks prove that a failed load resets the record
        // instead of leaving it as it was.
        info.Hash = QStringLiteral("left over");
        info.SameCount = 1;
        LoadMediaInfo(file, MediaInfoThumbnail | MediaInfoColors | MediaInfoHistogram, 100, info, 75);
        EXPECT_TRUE(info.Hash.isEmpty());
        EXPECT_FALSE(info.Thumbnail);
        EXPECT_EQ(info.Width, 0);
        EXPECT_EQ(info.SameCount, 0);
        EXPECT_TRUE(info.Colors.isEmpty());
        EXPECT_EQ(info.Histogram.Loaded, 0);
    }
}

TEST_F(MediaInfo, ClearingLetsGoOfASharedThumbnail) {
    TMediaInfo info;
    LoadMediaInfo(Bitmap(QStringLiteral("a.bmp"), Solid(50, 50, Qt::red)), 7, 40, info, 75);
    ASSERT_TRUE(info.Thumbnail);
    // A second owner of the thumbnail. Clearing must drop the record's own reference and not empty
    // the shared image, which this pointer can still observe at the end.
    const std::shared_ptr<TJPEGImage> kept = info.Thumbnail;
    info.SameIDs = {1};
    info.SameCount = 1;
    ClearMediaInfo(info);
    EXPECT_FALSE(info.Thumbnail);
    EXPECT_TRUE(info.Hash.isEmpty());
    EXPECT_EQ(info.SameCount, 0);
    EXPECT_TRUE(info.SameIDs.isEmpty());
    EXPECT_TRUE(info.Colors.isEmpty());
    EXPECT_EQ(info.Histogram.Loaded, 0);
    // Pure red pixels fall into bucket 255, so this is where counts from the loaded picture would
    // remain.
    EXPECT_EQ(info.Histogram.Red[255], 0);
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(info.ThumbnailSize, 0);
    EXPECT_FALSE(kept->Empty()) << "another holder keeps its thumbnail";
}

TEST_F(MediaInfo, OneFileUsesTheGivenOrTheCollectionSettings) {
    const QString file = Bitmap(QStringLiteral("Photo.bmp"), Noise(640, 480));
    std::unique_ptr<TSettings> stored = FContext->SettingsRepository()->Get();
    stored->ThumbnailSize = 80;
    stored->JpegCompressionQuality = 40;
    // The changed settings must be written back before the call, which reads them from the
    // repository when no settings are passed.
    FContext->SettingsRepository()->Update(*stored);

    TMediaInfo fromCollection;
    GetMediaInfoForFile(*FContext, file, true, fromCollection);
    ASSERT_TRUE(fromCollection.Thumbnail);
    EXPECT_EQ(fromCollection.ThumbnailSize, 80);
    EXPECT_EQ(fromCollection.Thumbnail->Width(), 80);
    EXPECT_EQ(fromCollection.Thumbnail->CompressionQuality(), 40);
    EXPECT_FALSE(fromCollection.Colors.isEmpty());
    EXPECT_EQ(fromCollection.Histogram.Loaded, 1);

    // Size and quality both differ from the stored 80 and 40, so the result shows that passed
    // settings win over the collection's.
    TSettings given;
    given.ThumbnailSize = 120;
    given.JpegCompressionQuality = 85;
    TMediaInfo fromGiven;
    GetMediaInfoForFile(*FContext, file, true, fromGiven, &given);
    ASSERT_TRUE(fromGiven.Thumbnail);
    EXPECT_EQ(fromGiven.Thumbnail->Width(), 120);
    EXPECT_EQ(fromGiven.Thumbnail->CompressionQuality(), 85);
}

TEST_F(MediaInfo, OneFileFindsTheRecordsOfItsPictureUnlessToldToSkip) {
    const QString file = Bitmap(QStringLiteral("Photo.bmp"), Halves(200, 100));
    TMediaInfo probe;
    LoadMediaInfo(file, 0, 100, probe, 75);
    // The attributes 1 and 4 differ so that the parallel result lists can be checked for order:
    // entry i of IDs, names and attributes describes the same row.
    const qint32 first = InsertHash(QStringLiteral("/Photos/Trip/IMG_1.JPG"), probe.Hash, 1);
    const qint32 second = InsertHash(QStringLiteral("/Photos/Other/img_2.jpg"), probe.Hash, 4);
    // A row with another hash, which must stay out of the result.
    InsertHash(QStringLiteral("/Photos/Other/red.jpg"), Repeated(Red));

    TMediaInfo info;
    GetMediaInfoForFile(*FContext, file, false, info);
    EXPECT_EQ(info.Hash, probe.Hash);
    EXPECT_EQ(info.SameCount, 2);
    EXPECT_EQ(info.SameIDs, (QList<qint32>{first, second}));
    EXPECT_EQ(info.SameFileNames, (QStringList{QStringLiteral("/Photos/Trip/IMG_1.JPG"),
                                               QStringLiteral("/Photos/Other/img_2.jpg")}));
    EXPECT_EQ(info.SameAttr, (QList<qint32>{1, 4}));
    EXPECT_TRUE(info.SameFlags.isEmpty());

    TMediaInfo skipped;
    // Passing true skips the search for matching rows, while the hash is still computed.
    GetMediaInfoForFile(*FContext, file, true, skipped);
    EXPECT_EQ(skipped.Hash, probe.Hash);
    EXPECT_EQ(skipped.SameCount, 0);
    EXPECT_TRUE(skipped.SameIDs.isEmpty());
}

TEST_F(MediaInfo, SurrogateHashSurvivesStorageAndBothLookups) {
    const QString file = Bitmap(QStringLiteral("Surrogates.bmp"), Solid(64, 64, SurrogateColor));
    TMediaInfo probe;
    LoadMediaInfo(file, 0, 100, probe, 75);
    ASSERT_EQ(probe.Hash, Repeated(SurrogateCode));

    const qint32 id = InsertHash(QStringLiteral("/Photos/Surrogates.bmp"), probe.Hash);
    const QByteArray stored =
        ReadValue(FFile, QStringLiteral("SELECT StrTh FROM ImageTable WHERE ID = %1").arg(id)).toByteArray();
    // 0xDC20 is stored low byte first, as 20 DC, one hundred times. A detour through UTF-8 would
    // have replaced the lone surrogates and changed these bytes.
    EXPECT_EQ(stored, QByteArray("\x20\xDC", 2).repeated(100)) << "UTF-16LE, byte for byte";
    quint32 crcOfBytes = 0;
    // The checksum must cover the UTF-16 bytes exactly as stored. If it were taken over another
    // encoding, rows could not be found by a checksum computed from the text.
    CalcBufferCRC32(stored.constData(), stored.size(), crcOfBytes, CRC32StandardStart);
    EXPECT_EQ(static_cast<qint32>(StringCRC(probe.Hash)), static_cast<qint32>(crcOfBytes));

    TMediaInfo single;
    FindRecordsWithSameHash(*FContext, probe.Hash, single);
    EXPECT_EQ(single.SameIDs, QList<qint32>{id});
    EXPECT_EQ(single.Hash, probe.Hash);

    const TMediaInfoArray batch = Batch({file});
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].SameIDs, QList<qint32>{id});
    EXPECT_EQ(batch[0].SameFileNames, QStringList{QStringLiteral("/Photos/Surrogates.bmp")});
    EXPECT_EQ(batch[0].Hash, probe.Hash);
    EXPECT_TRUE(batch[0].Thumbnail);
}

TEST_F(MediaInfo, ChecksumCollisionCountsOnlyForTheSingleLookup) {
    const QString file = Bitmap(QStringLiteral("Photo.bmp"), Halves(200, 100));
    TMediaInfo probe;
    LoadMediaInfo(file, 0, 100, probe, 75);
    const qint32 crc = static_cast<qint32>(StringCRC(probe.Hash));
    const qint32 same = InsertHash(QStringLiteral("/Photos/same.bmp"), probe.Hash);
    // The hash is blue but the checksum is the probe's, which imitates two hashes sharing one
    // checksum without having to find a real pair.
    const qint32 collision = InsertHash(QStringLiteral("/Photos/other.bmp"), Repeated(Blue), 2, crc);

    TMediaInfo single;
    FindRecordsWithSameHash(*FContext, probe.Hash, single);
    // The single lookup matches by checksum alone and so reports both rows; the batch lookup below
    // also compares the hash text and drops the second.
    EXPECT_EQ(single.SameIDs, (QList<qint32>{same, collision}));
    EXPECT_EQ(single.SameAttr, (QList<qint32>{0, 2}));
    EXPECT_EQ(single.SameCount, 2);

    const TMediaInfoArray batch = Batch({file});
    EXPECT_EQ(batch[0].SameIDs, QList<qint32>{same});
    EXPECT_EQ(batch[0].SameCount, 1);
}

TEST_F(MediaInfo, EmptyHashMatchesNoRecord) {
    // Records without a hash keep "" and the checksum of "", 0.
    InsertImage(FFile, QStringLiteral("/Photos/video.mp4"),
                FolderPathCRC(QStringLiteral("/Photos/video.mp4"), true));
    TMediaInfo info;
    // The row above has the checksum an empty text gives, so a plain checksum search would match
    // it. An empty hash must therefore give no match.
    FindRecordsWithSameHash(*FContext, QString(), info);
    EXPECT_EQ(info.SameCount, 0);
    EXPECT_TRUE(info.SameIDs.isEmpty());
}

TEST_F(MediaInfo, BatchWithAnUnreadableFileStillMatchesTheOthers) {
    const QString halves = Bitmap(QStringLiteral("Halves.bmp"), Halves(200, 100));
    const QString broken = Path(QStringLiteral("Broken.jpg"));
    // The first two bytes are a JPEG start marker, so the content begins like a picture and fails
    // further on.
    ASSERT_TRUE(WriteBytes(broken, QByteArray("\xFF\xD8 not really", 13)));
    const QString surrogates = Bitmap(QStringLiteral("Surrogates.bmp"), Solid(64, 64, SurrogateColor));
    TMediaInfo probe;
    LoadMediaInfo(halves, 0, 100, probe, 75);
    const qint32 halvesRow = InsertHash(QStringLiteral("/Photos/halves.bmp"), probe.Hash);
    const qint32 surrogateRow = InsertHash(QStringLiteral("/Photos/s.bmp"), Repeated(SurrogateCode));
    // A record without a picture (hash "", checksum 0) is not taken for the broken file's.
    InsertImage(FFile, QStringLiteral("/Photos/clip.mp4"),
                FolderPathCRC(QStringLiteral("/Photos/clip.mp4"), true));

    // The broken file sits in the middle to show that its empty record keeps its place and does
    // not shift the matches of the file after it.
    const TMediaInfoArray infos = Batch({halves, broken, surrogates});
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].SameIDs, QList<qint32>{halvesRow});
    EXPECT_TRUE(infos[0].Thumbnail);
    EXPECT_TRUE(infos[1].Hash.isEmpty());
    EXPECT_FALSE(infos[1].Thumbnail);
    EXPECT_EQ(infos[1].SameCount, 0);
    EXPECT_TRUE(infos[1].SameIDs.isEmpty());
    EXPECT_EQ(infos[2].SameIDs, QList<qint32>{surrogateRow});
    EXPECT_EQ(infos[2].SameCount, 1);
    EXPECT_TRUE(infos[2].Thumbnail);

    EXPECT_TRUE(Batch({}).empty());
}

TEST_F(MediaInfo, FailedLookupsLeaveNothingToAdd) {
    const QString file = Bitmap(QStringLiteral("Photo.bmp"), Halves(200, 100));
    TMediaInfo probe;
    LoadMediaInfo(file, 0, 100, probe, 75);
    InsertHash(QStringLiteral("/Photos/same.bmp"), probe.Hash);
    // Renaming the table makes the lookups' queries fail. The probe is loaded and its row inserted
    // before this, as both steps must still succeed.
    Execute(FFile, {QStringLiteral("ALTER TABLE ImageTable RENAME TO Elsewhere")});

    TLogCapture log;
    TMediaInfo single;
    FindRecordsWithSameHash(*FContext, probe.Hash, single);
    // The record is emptied, including the hash that was passed in, so a caller cannot mistake a
    // failed search for a picture that has no duplicates.
    EXPECT_TRUE(single.Hash.isEmpty());
    EXPECT_EQ(single.SameCount, 0);

    const TMediaInfoArray batch = Batch({file});
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_TRUE(batch[0].Hash.isEmpty());
    EXPECT_FALSE(batch[0].Thumbnail);
    EXPECT_EQ(batch[0].SameCount, 0);
    // Each function catches its own failure and logs it once; no exception reaches the caller.
    EXPECT_EQ(log.Count(QStringLiteral(":FindRecordsWithSameHash() throw exception")), 1);
    EXPECT_EQ(log.Count(QStringLiteral(":GetMediaInfoForFiles() throw exception")), 1);
}

} // namespace
