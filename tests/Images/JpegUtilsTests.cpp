/*
 * Exercises JPEG helper routines and the person preview maker on pictures built in memory:
 * choosing a decode scale, swapping in an Exif preview, searching for a quality that meets a byte
 * size, resampling, copying decoded pixels and applying saved options. The expected bytes and
 * sizes mostly come from encoding the same source again with the same settings, so the tests rely
 * on the encoder giving identical output for identical input. Noisy pictures serve where size must
 * react to quality, flat colours where the origin of a pixel must be recognised. The settings
 * store and the installed preview maker are shared by the whole process, so the tests that replace
 * them put them back.
 */
#include "uJpegUtils.h"

#include "ExifTestSupport.h"
#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uExifData.h"
#include "uExceptions.h"
#include "uPersonPreviewMaker.h"
#include "uPersons.h"
#include "uPixelFormat.h"
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gradients under noise, so that every quality step changes the encoded size.
QImage Photo(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    // The fixed seed gives the same noise on every run, so a picture built twice with the same
    // size is identical and encodings of it can be compared byte for byte.
    quint32 state = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Three bytes per pixel matches the pf24bit format requested above; another format
            // would need a different step.
            uchar* pixel = picture.scanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                // Unsigned 32-bit arithmetic wraps around by definition, so the overflow here is
                // intended and harmless.
                state = state * 1664525u + 1013904223u;
                // The shift keeps the top five bits, noise from 0 to 31. Each channel climbs at
                // its own rate along x, and the mask wraps sums over 255: 250 + 20 becomes 14.
                pixel[c] = static_cast<uchar>((x * (c + 1) + y * 2 + (state >> 27)) & 0xFF);
            }
        }
    return picture;
}

// One flat colour survives JPEG compression almost unchanged, so a test can tell from a single
// decoded pixel which source picture it came from.
QImage Solid(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    return picture;
}

TJPEGImage Jpeg(const QImage& picture, int quality = 90) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions returning void.
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg;
}

// The same JPEG compressed again as the routines under test should have done it.
QByteArray Recompressed(const TJPEGImage& jpeg, int quality, bool progressive) {
    // Working on a copy leaves the argument as it was, so one source can be encoded at many
    // qualities without the losses adding up.
    TJPEGImage copy(jpeg);
    copy.SetCompressionQuality(quality);
    copy.SetProgressiveEncoding(progressive);
    EXPECT_TRUE(copy.Compress());
    return copy.Bytes();
}

// Only the headers matter for choosing a scale: a grey frame and the start of its scan, no pixels.
TJPEGImage HeaderOnly(int width, int height) {
    // The length is passed explicitly because the literal contains a zero byte, at which a plain C
    // string would end. The frame header continues with height before width, high byte first: 3000
    // becomes 0x0B, 0xB8.
    QByteArray bytes("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
    for (int value : {height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01, 0x01, 0x11, 0x00})
        bytes.append(static_cast<char>(value));
    bytes.append(QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10));
    return TJPEGImage(bytes);
}

// Each ratio is the picture's side divided by the limit, and the larger of the two decides. For
// 4000 x 3000, a limit of 500 gives 8 and 6, so an eighth is enough; 1001 gives just under 4,
// where a quarter would fall short of the target, so a half is taken. A limit of zero or below
// drops out of the comparison.
TEST(JpegUtils, JPEGScaleTakesTheSmallestScaleThatCoversTheTarget) {
    struct TCase {
        const char* Name;
        int Width;
        int Height;
        TJPEGScale Scale;
    };
    const TCase cases[] = {
        {"500: ratio 8", 500, 500, TJPEGScale::jsEighth},
        {"1000: ratio 4", 1000, 1000, TJPEGScale::jsQuarter},
        {"1001: ratio below 4", 1001, 1001, TJPEGScale::jsHalf},
        {"2001: ratio below 2", 2001, 2001, TJPEGScale::jsFullSize},
        {"the larger ratio counts", 4000, 375, TJPEGScale::jsEighth},
        {"no width limit", 0, 750, TJPEGScale::jsQuarter},
        {"no limit at all", 0, -1, TJPEGScale::jsFullSize},
    };
    for (const TCase& c : cases) {
        TJPEGImage jpeg = HeaderOnly(4000, 3000);
        JPEGScale(jpeg, c.Width, c.Height);
        EXPECT_EQ(jpeg.Scale(), c.Scale) << c.Name;
        EXPECT_EQ(jpeg.Performance(), TJPEGPerformance::jpBestSpeed) << c.Name;
    }
    // A graphic that is not a JPEG passes through with its size unchanged.
    TBitmap bitmap(Solid(8, 8, Qt::red));
    JPEGScale(bitmap, 1, 1);
    EXPECT_EQ(bitmap.Width(), 8);
}

TEST(JpegUtils, AnEmbeddedPreviewStandsInOnlyWhenItFillsTheThumbnailWithTheWholePicture) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Its size and proportions would suit an 800 x 600 picture, so the case using it can be
    // refused only because no pixels can be decoded.
    const QByteArray damaged = HeaderOnly(320, 240).Bytes();
    struct TCase {
        const char* Name;
        int Width;
        int Height;
        QSize Preview; // empty: no preview
        int Size;
        bool Used;
        const QByteArray* Bytes = nullptr; // instead of a preview of that size
    };
    // At size 200 an 800 x 600 picture needs 200 x 150, so 199 x 149 is too small. Proportions may
    // be off by rounding: 1000 x 667 scaled to a width of 300 is 200.1 high, which matches 200.
    // For 800 x 600 the same width calls for 225, so 300 x 200 must be a crop.
    const TCase cases[] = {
        {"just the thumbnail's size", 800, 600, {200, 150}, 200, true},
        {"larger, decoded at a smaller scale", 800, 600, {640, 480}, 80, true},
        {"a pixel short", 800, 600, {199, 149}, 200, false},
        {"proportions rounded to a pixel", 1000, 667, {300, 200}, 200, true},
        {"letterboxed into a square", 800, 600, {320, 320}, 200, false},
        {"cropped to 3:2", 800, 600, {300, 200}, 200, false},
        {"no preview", 800, 600, {}, 200, false},
        {"damaged preview", 800, 600, {320, 240}, 200, false, &damaged},
    };
    for (const TCase& c : cases) {
        QByteArray preview;
        if (c.Bytes)
            preview = *c.Bytes;
        else if (!c.Preview.isEmpty())
            preview = Jpeg(Solid(c.Preview.width(), c.Preview.height(), Qt::blue)).Bytes();
        // The case's index in the array names the file, so each case writes its own.
        const QString path = WriteFixture(
            folder.path(), QStringLiteral("%1.jpg").arg(&c - cases),
            [&](TMetadata& metadata) {
                // Written for every case, so that the file without a preview still carries Exif
                // data.
                metadata.Exif["Exif.Image.Orientation"] = uint16_t(1);
                if (!preview.isEmpty())
                    Exiv2::ExifThumb(metadata.Exif)
                        .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(preview.constData()),
                                          static_cast<long>(preview.size()));
            },
            Jpeg(Solid(c.Width, c.Height, Qt::red)).Bytes());
        TExifData exif;
        exif.LoadFromFile(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::unique_ptr<TGraphic> picture = std::make_unique<TJPEGImage>(file.readAll());
        EXPECT_EQ(PreferEmbeddedPreview(picture, &exif, c.Size), c.Used) << c.Name;
        JPEGScale(*picture, c.Size, c.Size);
        QImage bitmap;
        // The cast relies on the graphic still being a TJPEGImage after a preview has taken the
        // picture's place.
        AssignJpeg(bitmap, static_cast<TJPEGImage&>(*picture));
        ASSERT_FALSE(bitmap.isNull()) << c.Name;
        // Blue is the preview's, red the picture's; the decode covers the thumbnail either way.
        EXPECT_EQ(QColor(bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2)).blue() > 128, c.Used) << c.Name;
        // ProportionalSize rewrites both values in place, turning 800 x 600 into 200 x 150 for
        // size 200. These are the least dimensions the decode must reach.
        int width = c.Width, height = c.Height;
        ProportionalSize(c.Size, c.Size, width, height);
        EXPECT_GE(bitmap.width(), width) << c.Name;
        EXPECT_GE(bitmap.height(), height) << c.Name;
        if (c.Used) {
            // Width reports the full encoded width even after a reduced decode: 640 for the
            // preview that is decoded for an 80-pixel thumbnail.
            EXPECT_EQ(picture->Width(), c.Preview.width()) << c.Name;
        }
    }
    // Only a JPEG picture with metadata takes a preview.
    std::unique_ptr<TGraphic> bitmap = std::make_unique<TBitmap>(Solid(800, 600, Qt::red));
    TExifData none;
    EXPECT_FALSE(PreferEmbeddedPreview(bitmap, &none, 200));
    std::unique_ptr<TGraphic> jpeg = std::make_unique<TJPEGImage>(Jpeg(Solid(800, 600, Qt::red)));
    EXPECT_FALSE(PreferEmbeddedPreview(jpeg, nullptr, 200));
}

// The search starts at 50 and moves by 25, 12, 6, 3, 2 and then 1, down while the result is too
// large and up while it fits. A size equal to the target counts as too large, which is why the
// last case steps back from 100 to 99. An unreachable target still succeeds, with quality 1.
TEST(JpegUtils, TheQualitySearchHalvesItsStep) {
    const TJPEGImage jpeg = Jpeg(Photo(64, 48));
    const qint64 sizeAt100 = Recompressed(jpeg, 100, false).size();
    struct TCase {
        const char* Name;
        qint64 Target;
        std::vector<int> Tried;
    };
    const TCase cases[] = {
        {"out of reach", 1, {50, 25, 13, 7, 4, 2, 1}},
        {"undercut by 100", sizeAt100 + 1, {50, 75, 87, 93, 96, 98, 99, 100}},
        {"100 too large", sizeAt100, {50, 75, 87, 93, 96, 98, 99, 100, 99}},
    };
    for (const TCase& c : cases) {
        std::vector<int> tried;
        std::vector<qint64> sizes;
        // Goes in as the wanted size and comes back as the size reached, so each case needs its
        // own variable.
        qint64 target = c.Target;
        int quality = 0;
        const bool found = CompressJPEGToSize(
            jpeg, target, false,
            [&](qint64 size, int q, bool&) {
                tried.push_back(q);
                sizes.push_back(size);
            },
            quality);
        EXPECT_TRUE(found) << c.Name;
        EXPECT_EQ(tried, c.Tried) << c.Name;
        EXPECT_EQ(quality, c.Tried.back()) << c.Name;
        EXPECT_EQ(target, Recompressed(jpeg, quality, false).size()) << c.Name;
        EXPECT_EQ(target, sizes.back()) << c.Name;
    }
    const qint64 progressiveAt50 = Recompressed(jpeg, 50, true).size();
    // If both encodings had the same size, the check in the callback could not tell progressive
    // from baseline.
    ASSERT_NE(progressiveAt50, Recompressed(jpeg, 50, false).size());
    qint64 target = 1;
    int quality = 0;
    CompressJPEGToSize(
        jpeg, target, true,
        [&](qint64 size, int q, bool& cancel) {
            EXPECT_EQ(size, progressiveAt50) << "encoded progressive";
            // Stopping at the first call keeps the comparison at quality 50; a target of 1 byte
            // would otherwise drive the search on to lower qualities.
            cancel = true;
        },
        quality);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(target, -1);
}

TEST(JpegUtils, ACancelAtOnceGivesNoResult) {
    const TJPEGImage jpeg = Jpeg(Photo(32, 32));
    const QByteArray before = jpeg.Bytes();
    qint64 target = 1 << 20;
    // Starts at a value other than -1, so that the check below proves the routine wrote its result
    // on cancelling.
    int quality = 77;
    int calls = 0;
    EXPECT_FALSE(CompressJPEGToSize(
        jpeg, target, false,
        [&](qint64, int, bool& cancel) {
            ++calls;
            cancel = true;
        },
        quality));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(target, -1);
    EXPECT_EQ(jpeg.Bytes(), before);

    // Begins like a JPEG but holds no valid frame. The missing callback is allowed, so the
    // exception comes from the data.
    TJPEGImage garbage(QByteArray("\xFF\xD8\xFF\x01\x02\x03", 6));
    EXPECT_THROW(CompressJPEGToSize(garbage, target, false, nullptr, quality), Exception);
}

TEST(JpegUtils, BitmapSizeClampsTheQuality) {
    const QImage bitmap = Photo(40, 30);
    const auto encoded = [&](int quality) { return Jpeg(bitmap, quality).Bytes(); };
    struct TCase {
        int Given;
        int Used;
        // A quality next to the expected one. Its bytes must differ, which shows that a match pins
        // down the exact quality and is no coincidence.
        int Neighbour;
    };
    // Qualities are limited to 1 to 100: 0 and -3 become 1, 255 becomes 100, and 60 stays.
    const TCase cases[] = {{0, 1, 2}, {-3, 1, 2}, {255, 100, 99}, {60, 60, 61}};
    for (const TCase& c : cases) {
        std::unique_ptr<TJPEGImage> made;
        const qint64 size = CalcBitmapToJpegSize(bitmap, c.Given, made);
        ASSERT_TRUE(made) << c.Given;
        EXPECT_EQ(made->Bytes(), encoded(c.Used)) << c.Given;
        EXPECT_NE(made->Bytes(), encoded(c.Neighbour)) << c.Given;
        EXPECT_EQ(size, made->Bytes().size()) << c.Given;
        EXPECT_EQ(made->Width(), 40) << c.Given;
    }
    std::unique_ptr<TJPEGImage> none;
    EXPECT_EQ(CalcBitmapToJpegSize(QImage(), 50, none), 0);
    // A null bitmap reports size 0 but still hands back an object, an empty JPEG, so callers get a
    // non-null pointer here too.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Empty());
}

TEST(JpegUtils, ResampledSizeShrinksOnlyToFit) {
    struct TCase {
        int Size;
        int Width;
        int Height;
    };
    // The size bounds the longer side and the proportions are kept: 64 x 48 limited to 16 becomes
    // 16 x 12. A limit of 200 does not enlarge the picture.
    const TCase cases[] = {{16, 16, 12}, {64, 64, 48}, {200, 64, 48}};
    for (const TCase& c : cases) {
        TJPEGImage jpeg = Jpeg(Photo(64, 48));
        std::unique_ptr<TJPEGImage> made;
        const qint64 size = CalcJpegResampledSize(jpeg, c.Size, 70, made);
        ASSERT_TRUE(made) << c.Size;
        EXPECT_EQ(made->Width(), c.Width) << c.Size;
        EXPECT_EQ(made->Height(), c.Height) << c.Size;
        EXPECT_EQ(size, made->Bytes().size()) << c.Size;
    }
    TJPEGImage garbage(QByteArray("\xFF\xD8\xFF\x01\x02\x03", 6));
    std::unique_ptr<TJPEGImage> made;
    EXPECT_THROW(CalcJpegResampledSize(garbage, 16, 70, made), Exception);
}

TEST(JpegUtils, AssignJpegCopiesWhatCouldBeDecoded) {
    const TJPEGImage whole = Jpeg(Photo(64, 64));
    // Keeping 60 percent of the bytes cuts off the end of the scan data. The decode is still
    // expected to yield a bitmap of full size.
    TJPEGImage cut(whole.Bytes().left(whole.Bytes().size() * 6 / 10));
    QImage bitmap;
    AssignJpeg(bitmap, cut);
    EXPECT_EQ(cut.Performance(), TJPEGPerformance::jpBestSpeed);
    ASSERT_EQ(bitmap.size(), QSize(64, 64));
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
    ASSERT_FALSE(GetJpegBitmap(cut).isNull());
    // constBits does not detach a shared QImage, so differing pointers mean separate pixel
    // buffers. Calling bits here could itself make the copy being tested for.
    EXPECT_NE(bitmap.constBits(), GetJpegBitmap(cut).constBits()) << "a copy, not the JPEG's own";
    // Compares the first row only: 64 pixels of 3 bytes are 192 bytes, a multiple of four, so no
    // row padding is involved.
    EXPECT_EQ(0, std::memcmp(bitmap.constBits(), GetJpegBitmap(cut).constBits(), 64 * 3));
    FreeJpegBitmap(cut);
    EXPECT_TRUE(GetJpegBitmap(cut).isNull());

    QImage kept = Solid(3, 3, Qt::blue);
    TJPEGImage garbage(QByteArray("\xFF\xD8\xFF\x01\x02\x03", 6));
    // A failed decode raises nothing here and leaves the destination bitmap with its former
    // contents.
    AssignJpeg(kept, garbage);
    EXPECT_EQ(kept.size(), QSize(3, 3));
    EXPECT_EQ(kept.pixelColor(1, 1), QColor(Qt::blue));
}

// The settings store in files of a temporary folder for the length of a test.
class JpegSaveOptions : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The store is redirected before the cache is cleared, so that whatever is read afterwards
        // comes from the new files.
        TRegistryStore::SetRootFiles(FDir.filePath(QStringLiteral("user.reg")),
                                     FDir.filePath(QStringLiteral("machine.reg")));
        AppSettings().ClearCache();
    }
    // Runs after a failed assertion in the test body as well, so later tests do not keep using
    // this folder.
    void TearDown() override {
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
    }

    // GoogleTest builds a new fixture object for each test, which gives each its own folder. It is
    // removed with the object, after TearDown.
    QTemporaryDir FDir;
};

TEST_F(JpegSaveOptions, AreReadFromTheCallersSection) {
    const QString section = QStringLiteral("Converter");
    const TJPEGImage original = Jpeg(Photo(160, 120), 100);
    // A target in the middle of the range, so that the search has something to find.
    const int targetKiB = static_cast<int>(Recompressed(original, 60, true).size() / 1024);
    int searched = 0;
    qint64 target = targetKiB * 1024;
    CompressJPEGToSize(original, target, true, nullptr, searched);
    // A result at either end could also come from a search that ran out of range, so only a
    // quality strictly between them makes the size case meaningful.
    ASSERT_GT(searched, 1);
    ASSERT_LT(searched, 100);
    struct TCase {
        const char* Name;
        std::function<void()> Write;
        int Quality;
        bool Progressive;
    };
    const TCase cases[] = {
        {"defaults", [] {}, 85, false},
        {"fixed quality, progressive",
         [&] {
             AppSettings().WriteInteger(section, QStringLiteral("JPEGCompression"), 30);
             AppSettings().WriteBool(section, QStringLiteral("JPEGProgressiveMode"), true);
         },
         30, true},
        {"another section's values do not count",
         [&] { AppSettings().WriteInteger(QStringLiteral("Editor"), QStringLiteral("JPEGCompression"), 30); },
         85, false},
        {"size search",
         [&] {
             AppSettings().WriteBool(section, QStringLiteral("JPEGOptimizeMode"), true);
             AppSettings().WriteInteger(section, QStringLiteral("JPEGOptimizeSize"), targetKiB);
             AppSettings().WriteBool(section, QStringLiteral("JPEGProgressiveMode"), true);
             // A decoy: with the size search switched on, the fixed quality of 30 must be ignored.
             AppSettings().WriteInteger(section, QStringLiteral("JPEGCompression"), 30);
         },
         searched, true},
    };
    for (const TCase& c : cases) {
        // Without this, values would carry over: the 30 written for the second case would still be
        // there when the third expects the default of 85.
        AppSettings().DeleteKey(section);
        AppSettings().DeleteKey(QStringLiteral("Editor"));
        c.Write();
        TJPEGImage jpeg(original);
        SetJPEGGraphicSaveOptions(section, jpeg);
        EXPECT_EQ(jpeg.CompressionQuality(), c.Quality) << c.Name;
        EXPECT_EQ(jpeg.ProgressiveEncoding(), c.Progressive) << c.Name;
        // The bytes must already be encoded with the new options when the call returns; setting
        // the properties alone would not satisfy this.
        EXPECT_EQ(jpeg.Bytes(), Recompressed(original, c.Quality, c.Progressive)) << c.Name;
    }

    TBitmap bitmap(Solid(4, 4, Qt::red));
    SetJPEGGraphicSaveOptions(section, bitmap);
    EXPECT_EQ(bitmap.Image().pixelColor(2, 2), QColor(Qt::red));
    // The section still holds the last case's values, so the exception is expected with the size
    // search switched on.
    TJPEGImage garbage(QByteArray("\xFF\xD8\xFF\x01\x02\x03", 6));
    EXPECT_THROW(SetJPEGGraphicSaveOptions(section, garbage), Exception);
}

TEST(PersonPreviewMaker, DrawsThePictureCentredOnATransparentSquare) {
    // The installed maker is global, so the previous one is kept here and put back at the end.
    const std::shared_ptr<IPersonPreviewMaker> saved = PersonPreviewMaker();
    InstallPersonPreviewMaker();
    ASSERT_TRUE(std::dynamic_pointer_cast<TPersonPreviewMaker>(PersonPreviewMaker()));

    TPerson person;
    const TJPEGImage picture = Jpeg(Solid(40, 20, Qt::red), 100);
    person.SetImage(&picture);
    const QImage preview = person.GetPreview(16, 16);
    ASSERT_EQ(preview.size(), QSize(16, 16));
    EXPECT_EQ(preview.format(), QImage::Format_ARGB32);
    EXPECT_EQ(preview.pixelColor(8, 8).alpha(), 255);
    // JPEG is lossy even at quality 100, so the colour is checked within a margin and not for pure
    // red.
    EXPECT_GT(preview.pixelColor(8, 8).red(), 230);
    EXPECT_LT(preview.pixelColor(8, 8).green(), 25);
    // 40 x 20 shrinks to 16 x 8, placed at rows 4 to 11.
    EXPECT_EQ(preview.pixelColor(8, 3).alpha(), 0);
    EXPECT_EQ(preview.pixelColor(8, 4).alpha(), 255);
    EXPECT_EQ(preview.pixelColor(8, 11).alpha(), 255);
    EXPECT_EQ(preview.pixelColor(8, 12).alpha(), 0);
    // JPEGScale and AssignJpeg both leave a JPEG at jpBestSpeed, so finding jpBestQuality shows
    // that the preview was not decoded through the stored object.
    EXPECT_EQ(person.Image->Performance(), TJPEGPerformance::jpBestQuality)
        << "the person's picture untouched";

    TPerson nobody;
    // Without an image the preview still has the requested size, filled with white at zero alpha;
    // the colour is compared along with the alpha.
    const QImage blank = nobody.GetPreview(8, 8);
    ASSERT_EQ(blank.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(blank.pixel(x, y), qRgba(255, 255, 255, 0));
    // A size of zero yields a null image, not an exception.
    EXPECT_TRUE(TPersonPreviewMaker().MakePreview(picture, 0).isNull());
    SetPersonPreviewMaker(saved);
}

} // namespace
