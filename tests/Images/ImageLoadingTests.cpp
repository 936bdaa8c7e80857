/*
 * Checks loading a picture with its EXIF data and colour profile, drawing it as a display bitmap
 * and writing the EXIF data back. The suite writes its fixture pictures once into a temporary
 * folder, and the tests look them up by short name in Files. A typical test wraps a path in a
 * media item, calls LoadImageFromPath with flags and then examines both the item and the returned
 * info object. Registered formats, profile lists, session passwords, the password form and the
 * device reader are shared by the whole process, so tests put back what they change.
 */
#include "DngTestSupport.h"
#include "GifTestSupport.h"
#include "LogTestSupport.h"
#include "SettingsTestSupport.h"
#include "uImageLoading.h"

#include "../Core/FileTestSupport.h"
#include "WaitSupport.h"
#include "uBitmap.h"
#include "uCachedFileStream.h"
#include "uCryptFileFormat.h"
#include "uDBThread.h"
#include "uDeviceStreams.h"
#include "uExceptions.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uICCProfiles.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uOwnPictureReaders.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uRAWImage.h"
#include "uRegistryStore.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uThreadBridge.h"
#include "uTiffImage.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>
#include <tiffio.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// The fixtures are written with exiv2 itself; 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

const QString FixturePassword = QStringLiteral("Loader 9");
const QString LinearProfileName = QStringLiteral("Lumoria Linear");
// A box of 32 halves this size to 32 by 24 and a box of 16 quarters it to 16 by 12, so the
// expected sizes come out without rounding.
constexpr int PhotoWidth = 64;
constexpr int PhotoHeight = 48;
constexpr TColor Background = 0x00102030; // blue 0x10, green 0x20, red 0x30

QByteArray Jpeg(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    TJPEGImage jpeg;
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// sRGB's primaries with a linear tone curve: mid grey taken from it comes out much lighter in sRGB.
QByteArray LinearProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    // With gamma 1.0 the value 128 means about 0.50 of full light, which sRGB encodes as about
    // 0.74, or 188 of 255.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", LinearProfileName.toLatin1().constData());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    // The first save only measures, the second one writes into the array of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// What a fixture wants written into its JPEG. An empty Profile or Thumbnail means that none is
// written.
struct TMetadata {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    QByteArray Profile;
    QByteArray Thumbnail;
};

// Writes a plain grey JPEG first and then lets exiv2 add the metadata in place. The path is
// returned so that the call can be stored straight into Files.
QString WriteJpeg(const QString& path, const std::function<void(TMetadata&)>& fill,
                  const QByteArray& trailer = {}) {
    EXPECT_TRUE(WriteFile(path, Jpeg(PhotoWidth, PhotoHeight, QColor(128, 128, 128))));
    TMetadata metadata;
    fill(metadata);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // The thumbnail is stored inside metadata.Exif, so this has to come before setExifData copies
    // that data into the image.
    if (!metadata.Thumbnail.isEmpty())
        Exiv2::ExifThumb(metadata.Exif)
            .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(metadata.Thumbnail.constData()),
                              static_cast<long>(metadata.Thumbnail.size()));
    image->setExifData(metadata.Exif);
    image->setXmpData(metadata.Xmp);
    if (!metadata.Profile.isEmpty()) {
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(metadata.Profile.constData()),
                               static_cast<long>(metadata.Profile.size()));
        // The false skips exiv2's own check of the profile bytes.
        image->setIccProfile(profile, false);
    }
    image->writeMetadata();
    // Appended after exiv2 has rewritten the file, so the trailer stays at the very end.
    if (!trailer.isEmpty()) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write(trailer);
    }
    return path;
}

// Both files are closed when the function returns, so the encrypted bytes are on disk before a
// test opens dest.
QString Encrypt(const QString& source, const QString& dest) {
    QFile in(source);
    QFile out(dest);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(EncryptStreamV3(in, out, FixturePassword));
    return dest;
}

// Left half opaque red, right half fully transparent green, so both the colour and the background show.
QString WriteAlphaPng(const QString& path) {
    QImage bitmap = NewBitmap(TPixelFormat::pf32bit, 20, 10);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.setPixel(x, y, x < 10 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
    TPNGImage png;
    AssignBitmapToPNG32(png, bitmap);
    EXPECT_TRUE(WriteFile(path, png.SaveToBytes()));
    return path;
}

QString WriteDng(const QString& path) {
    WriteTestDng(path, true);
    return path;
}

// ID 0 stands for an item that is not in the collection; the loader treats its rotation
// differently from that of an item with an ID.
std::unique_ptr<TMediaItem> ItemOf(const QString& path, qint32 id = 0) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = path;
    item->ID = id;
    return item;
}

// Mid grey: 128 when no profile touched it, about 188 after a conversion from the linear profile.
QImage Grey() {
    // A new bitmap for each call, because a conversion changes the pixels in place.
    QImage bitmap = NewBitmap(TPixelFormat::pf24bit, 2, 2);
    bitmap.fill(QColor(128, 128, 128));
    return bitmap;
}

// Hashes only the bytes that hold pixels. Rows are padded to four bytes, so a 24-bit row of 5
// pixels uses 15 of its 16 bytes, and the contents of the last one could make equal pictures look
// different.
QByteArray PixelHash(const QImage& bitmap) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < bitmap.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(bitmap.constScanLine(y)),
                                    bitmap.width() * bitmap.depth() / 8));
    return hash.result();
}

// The password window's stand-in: answers with a set password and notes where it was asked.
class TFakePasswordForm : public IRequestImagePassword {
public:
    explicit TFakePasswordForm(QString answer) : FAnswer(std::move(answer)) {}
    QString ForImage(const QString& fileName) override {
        Asked = fileName;
        OnMainThread = IsMainThread();
        return FAnswer;
    }
    // Stays empty while nobody asks, so a test can tell a question from silence once it has
    // cleared the field.
    QString Asked;
    bool OnMainThread = false;

private:
    QString FAnswer;
};

// Registers a form for one scope. The setter returns the form it replaces, and the destructor puts
// that one back, so scopes can be nested; a null form means that nothing is registered.
class TScopedPasswordForm {
public:
    explicit TScopedPasswordForm(std::shared_ptr<IRequestImagePassword> form)
        : FOld(SetImagePasswordRequest(std::move(form))) {}
    ~TScopedPasswordForm() { SetImagePasswordRequest(FOld); }

private:
    std::shared_ptr<IRequestImagePassword> FOld;
};

// A worker of the program loading one file, as the explorer's threads do.
class TLoadThread : public TDBThread {
public:
    TLoadThread(QString path, TImageLoadFlags flags)
        : TDBThread(nullptr), FPath(std::move(path)), FFlags(flags) {}
    // Atomic because the test polls it while the worker runs. The other results are plain fields
    // and may be read only after wait() has returned.
    std::atomic<bool> Done{false};
    bool Result = false;
    QString Password;
    QString Error;

protected:
    // An exception cannot reach the test from another thread, so its message is kept in Error.
    // Done is set after the try block, so the waiting test also goes on when loading failed.
    void Execute() override {
        auto item = ItemOf(FPath);
        std::shared_ptr<ILoadImageInfo> info;
        try {
            Result = LoadImageFromPath(*item, -1, QString(), FFlags, info, 0, 0, this);
            if (info)
                Password = info->GetPassword();
        } catch (const Exception& e) {
            Error = e.Message();
        }
        Done = true;
    }

private:
    QString FPath;
    TImageLoadFlags FFlags;
};

// Serves one file under one device path.
class TFakeDevice : public IDeviceStreams {
public:
    TFakeDevice(QString path, QByteArray bytes) : FPath(std::move(path)), FBytes(std::move(bytes)) {}
    // For another path nothing is written at all, because the comparison comes first. A short
    // write counts as failure too.
    bool ReadStreamFromDevice(const QString& path, QIODevice& stream) override {
        return path == FPath && stream.write(FBytes) == FBytes.size();
    }

private:
    QString FPath;
    QByteArray FBytes;
};

// The pictures are static and shared by the suite, so a test should read them but not change them.
// Settings is made anew for each test, and session passwords are cleared around it.
class ImageLoadingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        RegisterFreeImagePictureFormats();
        RegisterOwnPictureFormats();
        // No start-up routine registers the TIFF class yet.
        TPictureFormats::Instance().RegisterFileFormat(QStringLiteral("tif"), QStringLiteral("TIFF images"),
                                                       TTiffImage::GraphicClass());
        TExifData().LoadFromBytes(Jpeg(8, 8, Qt::white)); // sets exiv2's XMP toolkit up once
        // Path asks Folder, so nothing before this point may call it.
        Folder = std::make_unique<QTemporaryDir>();
        DataHome = std::make_unique<TScopedEnvironment>("XDG_DATA_HOME", Path("data").toUtf8());
        QDir().mkpath(Path("data/icc"));
        WriteFile(Path("data/icc/linear.icc"), LinearProfile());
        // Comes after the variable is set and linear.icc is written, so the next lookup scans the
        // temporary folder and finds the linear profile.
        ResetIccProfiles();
        TScopedSettingsFiles settings; // the cipher of the encrypted fixture is a setting

        const QByteArray profile = LinearProfile();
        // Declares sRGB in its EXIF data but embeds the linear profile. The tests expect no
        // conversion for it, so the declaration has to win over the embedded bytes.
        Files["srgb"] = WriteJpeg(Path("srgb.jpg"), [&](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(6);
            m.Exif["Exif.Photo.ColorSpace"] = uint16_t(1);
            m.Exif["Exif.Photo.DateTimeOriginal"] = "2024:03:15 14:30:45";
            m.Profile = profile;
        });
        Files["uncalibrated"] = WriteJpeg(Path("uncalibrated.jpg"), [&](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(6);
            m.Exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
            m.Xmp["Xmp.photoshop.ICCProfile"] = "No Such Profile"; // the embedded bytes come first
            m.Profile = profile;
        });
        // Holds no profile bytes, only a name. A conversion can succeed only by finding the
        // installed linear.icc by its description.
        Files["named"] = WriteJpeg(Path("named.jpg"), [&](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(6);
            m.Exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
            m.Xmp["Xmp.photoshop.ICCProfile"] = LinearProfileName.toStdString();
        });
        // Both date tags hold the old date, so the loader cannot fall back from one to a usable
        // date in the other.
        Files["old"] = WriteJpeg(Path("old.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Photo.DateTimeOriginal"] = "1899:12:31 10:00:00";
            m.Exif["Exif.Image.DateTime"] = "1899:12:31 10:00:00";
        });
        Files["thumb"] = WriteJpeg(Path("thumb.jpg"), [](TMetadata& m) {
            m.Exif["Exif.Image.Orientation"] = uint16_t(6);
            m.Thumbnail = Jpeg(16, 12, Qt::blue);
        });
        Files["plain"] = WriteJpeg(Path("plain.jpg"), [](TMetadata&) {});
        // The zeros behind the picture make the file longer than three copy chunks, which the
        // progress test needs; the picture itself stays small.
        Files["big"] = WriteJpeg(
            Path("big.jpg"), [](TMetadata& m) { m.Exif["Exif.Image.Orientation"] = uint16_t(3); },
            QByteArray(3 * 1048576, '\0'));
        Files["encrypted"] = Encrypt(Files["srgb"], Path("encrypted.jpg"));
        Files["png"] = WriteAlphaPng(Path("alpha.png"));
        Files["dng"] = WriteDng(Path("camera.dng"));
        // A good JPEG under an unknown extension, so that a refusal can come only from the name.
        Files["unsupported"] = Path("photo.xyz");
        QFile::copy(Files["srgb"], Files["unsupported"]);
        Files["notjpeg"] = Path("text.jpg");
        WriteFile(Files["notjpeg"], QByteArray("plain words, no picture"));
        Files["damaged"] = Path("damaged.jpg");
        // The length is given because the data contains zero bytes: six bytes, the four letters
        // and two zeros make 12. The literal is split because the E of Exif is a hexadecimal digit
        // and would be read as part of the escape before it.
        WriteFile(Files["damaged"], QByteArray("\xFF\xD8\xFF\xE1\xFF\xF0"
                                               "Exif\0\0",
                                               12));
    }
    static void TearDownTestSuite() {
        // The environment is restored before the folder disappears. The profile lists are reset
        // last, so whatever runs next builds them from the restored environment.
        Files.clear();
        DataHome.reset();
        Folder.reset();
        ResetIccProfiles();
    }
    static QString Path(const QString& name) { return Folder->filePath(name); }

    // A password left over from another test would open the encrypted fixture where a failure is
    // expected.
    void SetUp() override { SessionPasswords().ClearSession(); }
    void TearDown() override { SessionPasswords().ClearSession(); }

    // Loads a fixture for an item without ID; expects success unless told otherwise.
    static std::shared_ptr<ILoadImageInfo> Load(const char* fixture, TImageLoadFlags flags) {
        // at() throws on a misspelt fixture name, where operator[] would add an empty path. The
        // info can still be null after a failed load, so callers check it.
        auto item = ItemOf(Files.at(fixture));
        std::shared_ptr<ILoadImageInfo> info;
        EXPECT_TRUE(LoadImageFromPath(*item, -1, QString(), flags, info)) << fixture;
        return info;
    }

    // A member and not static, so each test gets its own. The object of the same type in
    // SetUpTestSuite ends with that function.
    TScopedSettingsFiles Settings;
    static std::unique_ptr<QTemporaryDir> Folder;
    static std::unique_ptr<TScopedEnvironment> DataHome;
    static std::map<std::string, QString> Files;
};

std::unique_ptr<QTemporaryDir> ImageLoadingTest::Folder;
std::unique_ptr<TScopedEnvironment> ImageLoadingTest::DataHome;
std::map<std::string, QString> ImageLoadingTest::Files;

} // namespace

// ---- what the flags load ----------------------------------------------------------------------

TEST_F(ImageLoadingTest, FlagsChooseWhatIsRead) {
    // Without ilfGraphic a load succeeds only if EXIF is asked for: the profile flag alone, or no
    // flag, gives false. The row with the added 512 expects the same as a load without it.
    const struct {
        const char* Fixture;
        TImageLoadFlags Flags;
        bool Result;
        bool Picture;
        bool Converts; // the profile the loader kept turns mid grey lighter
    } cases[] = {
        {"srgb", ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, true, true, false},
        {"uncalibrated", ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, true, true, true},
        {"named", ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, true, true, true},
        {"uncalibrated", ilfGraphic | ilfEXIF, true, true, false}, // no profile asked for
        {"named", ilfICCProfile | ilfEXIF | ilfPassword, true, false, true},
        {"srgb", ilfICCProfile | ilfEXIF | ilfPassword, true, false, false},
        {"srgb", ilfICCProfile, false, false, false},
        {"srgb", 0, false, false, false},
        {"srgb", ilfGraphic | ilfEXIF | 512, true, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Fixture << " with flags " << test.Flags);
        auto item = ItemOf(Files.at(test.Fixture));
        std::shared_ptr<ILoadImageInfo> info;
        ASSERT_EQ(LoadImageFromPath(*item, -1, QString(), test.Flags, info), test.Result);
        // A failed load leaves info null, so there is nothing further to examine.
        if (!test.Result) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->GetHasExif());
        EXPECT_EQ(info->GetRotation(), 1); // orientation 6
        EXPECT_EQ(info->GetImageTotalPages(), 0);
        EXPECT_FALSE(info->GetIsImageEncrypted());
        EXPECT_EQ(info->GetRAWExif(), nullptr);
        const QSize size(info->GetGraphicWidth(), info->GetGraphicHeight());
        EXPECT_EQ(size, test.Picture ? QSize(PhotoWidth, PhotoHeight) : QSize(0, 0));
        std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
        EXPECT_EQ(graphic != nullptr, test.Picture);
        // The first call handed over ownership of the picture, so a second one has nothing to
        // give.
        EXPECT_EQ(info->ExtractGraphic(), nullptr);
        QImage grey = Grey();
        EXPECT_EQ(info->TryUpdateICCProfile(grey), test.Converts);
        // The limit of 170 lies between the untouched 128 and the converted value of about 188.
        EXPECT_EQ(qGray(grey.pixel(0, 0)) > 170, test.Converts) << qGray(grey.pixel(0, 0));
    }
}

TEST_F(ImageLoadingTest, TheJpegKeepsItsBytesUntilDrawn) {
    std::shared_ptr<ILoadImageInfo> info = Load("srgb", ilfGraphic | ilfEXIF);
    ASSERT_NE(info, nullptr);
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get());
    ASSERT_NE(jpeg, nullptr);
    // The bytes must equal the file, and the null bitmap shows that loading has not decoded them.
    EXPECT_EQ(jpeg->Bytes(), ReadFile(Files.at("srgb")));
    EXPECT_TRUE(jpeg->Bitmap().isNull());
}

TEST_F(ImageLoadingTest, FailuresGiveFalseOrOurException) {
    const TImageLoadFlags picture = ilfGraphic | ilfEXIF;
    // Each row is loaded twice, first without and then with ilfThrowError. Message is compared as
    // a prefix, so the empty text of the damaged row accepts whatever message comes.
    const struct {
        const char* Name;
        QString Path;
        TImageLoadFlags Flags;
        QString Message; // with ilfThrowError; empty: false even then
    } cases[] = {
        {"unsupported extension", Files.at("unsupported"), picture, {}},
        {"no extension", Path("noextension"), picture, {}},
        {"missing file", Path("missing.jpg"), ilfGraphic, QStringLiteral("Can't open file")},
        {"not a JPEG", Files.at("notjpeg"), ilfGraphic,
         QStringLiteral("Can't load image \"%1\"").arg(Files.at("notjpeg"))},
        {"damaged EXIF", Files.at("damaged"), picture, QStringLiteral("")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // A new capture for each row, so the path found in the log below was logged for this row.
        TLogCapture log;
        auto item = ItemOf(test.Path);
        std::shared_ptr<ILoadImageInfo> info;
        EXPECT_FALSE(LoadImageFromPath(*item, -1, QString(), test.Flags, info));
        EXPECT_EQ(info, nullptr);
        bool raised = false;
        try {
            EXPECT_FALSE(LoadImageFromPath(*item, -1, QString(), test.Flags | ilfThrowError, info));
        } catch (const Exception& e) {
            raised = true;
            EXPECT_TRUE(e.Message().startsWith(test.Message)) << e.Message().toStdString();
        }
        // The rows that must not raise are picked by name, because an empty Message cannot tell
        // them from the damaged row. A further row that gives false even with ilfThrowError has to
        // be added here.
        EXPECT_EQ(raised, std::string_view(test.Name) != "unsupported extension" &&
                              std::string_view(test.Name) != "no extension");
        EXPECT_EQ(info, nullptr);
        if (raised) {
            EXPECT_TRUE(log.Text().contains(test.Path)) << log.Text().toStdString();
        }
    }
}

// ---- the media item ---------------------------------------------------------------------------

TEST_F(ImageLoadingTest, TheItemTakesRotationDateAndMarker) {
    // The time is a fraction of a day, so 0.25 is six o'clock. In the same way 14:30:45 is 52245
    // of 86400 seconds, about 0.6047, and trunc separates it from the day.
    const TDateTime presetDate = 40000, presetTime = 0.25;
    const TDateTime taken = DateTimeFromQDateTime(QDateTime(QDate(2024, 3, 15), QTime(14, 30, 45)));
    // Loading the picture of an item without ID sets Rotation to the EXIF rotation plus 8: 1 + 8 =
    // 9, or 8 alone when no rotation was read. Without a picture, with an ID or with
    // ilfDontUpdateInfo the preset 3 stays. Date and time follow the EXIF data even for an item
    // with an ID.
    const struct {
        const char* Name;
        const char* Fixture;
        qint32 ID;
        TImageLoadFlags Flags;
        qint32 Rotation;
        bool HasExif;
        TDateTime Date, Time;
    } cases[] = {
        {"new item, EXIF rotation", "srgb", 0, ilfGraphic | ilfEXIF, 1 + 8, true, std::trunc(taken),
         taken - std::trunc(taken)},
        {"new item without EXIF", "plain", 0, ilfGraphic | ilfEXIF, 8, false, presetDate, presetTime},
        {"EXIF not read", "srgb", 0, ilfGraphic, 8, false, presetDate, presetTime},
        {"no picture, rotation kept", "srgb", 0, ilfEXIF, 3, true, std::trunc(taken),
         taken - std::trunc(taken)},
        {"collection item keeps its own", "srgb", 7, ilfGraphic | ilfEXIF, 3, true, std::trunc(taken),
         taken - std::trunc(taken)},
        {"left alone", "srgb", 0, ilfGraphic | ilfEXIF | ilfDontUpdateInfo, 3, false, presetDate, presetTime},
        {"year 1899", "old", 0, ilfGraphic | ilfEXIF, 8, true, presetDate, presetTime},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        auto item = ItemOf(Files.at(test.Fixture), test.ID);
        // Presets that differ from the expected new values, so that an untouched field can be told
        // from a written one.
        item->Rotation = 3;
        item->Date = presetDate;
        item->Time = presetTime;
        std::shared_ptr<ILoadImageInfo> info;
        ASSERT_TRUE(LoadImageFromPath(*item, -1, QString(), test.Flags, info));
        EXPECT_EQ(item->Rotation, test.Rotation);
        EXPECT_EQ(item->HasExif, test.HasExif);
        EXPECT_DOUBLE_EQ(item->Date, test.Date);
        // The tolerance is about 0.09 seconds; it allows for the digits lost when the whole day is
        // subtracted.
        EXPECT_NEAR(item->Time, test.Time, 1e-6);
        EXPECT_FALSE(item->Encrypted);
    }
}

TEST_F(ImageLoadingTest, InfoFillsTheItemFromExif) {
    std::shared_ptr<ILoadImageInfo> info = Load("srgb", ilfEXIF);
    ASSERT_NE(info, nullptr);
    AppSettings().Exif().SetReadInfoFromExif(true);
    auto item = ItemOf(Files.at("srgb"));
    EXPECT_TRUE(info->UpdateImageInfo(*item, true, false));
    // UpdateImageInfo gives the bare EXIF rotation, without the 8 that LoadImageFromPath adds.
    EXPECT_EQ(item->Rotation, 1);
    // The answer is true although no position was found. The plain fixture, which has no EXIF
    // data, gets false below.
    EXPECT_TRUE(info->UpdateImageGeoInfo(*item));
    EXPECT_EQ(item->GeoLocation, nullptr); // the file holds no position
    std::shared_ptr<ILoadImageInfo> plain = Load("plain", ilfEXIF);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->GetHasExif());
    EXPECT_FALSE(plain->UpdateImageGeoInfo(*item));
    EXPECT_FALSE(plain->UpdateImageInfo(*item, true, false));
}

// ---- encrypted files --------------------------------------------------------------------------

TEST_F(ImageLoadingTest, EncryptedFiles) {
    TLogCapture quiet; // the failures on the way are logged
    const QString path = Files.at("encrypted");
    auto item = ItemOf(path);
    std::shared_ptr<ILoadImageInfo> info;
    try {
        // No session password exists yet, so ilfPassword finds nothing that could open the file.
        LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfPassword | ilfThrowError, info);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't decrypt image \"%1\"").arg(path));
    }
    // The item is marked as encrypted even though loading it failed.
    EXPECT_TRUE(item->Encrypted);
    EXPECT_FALSE(LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfPassword, info));
    // The stored passwords replace the one given, even when they know none.
    EXPECT_FALSE(LoadImageFromPath(*item, -1, FixturePassword, ilfGraphic | ilfPassword, info));
    // A wrong password fails quietly: the decrypted stream is empty.
    EXPECT_FALSE(LoadImageFromPath(*item, -1, QStringLiteral("wrong"), ilfGraphic | ilfThrowError, info));

    // Without ilfPassword the password passed in is used, and the info object remembers it.
    ASSERT_TRUE(LoadImageFromPath(*item, -1, FixturePassword, ilfGraphic | ilfEXIF, info));
    EXPECT_EQ(info->GetPassword(), FixturePassword);

    SessionPasswords().AddForSession(FixturePassword);
    // A new item, so that Encrypted and Rotation below can come only from this load.
    item = ItemOf(path);
    ASSERT_TRUE(
        LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info));
    EXPECT_TRUE(item->Encrypted);
    EXPECT_TRUE(info->GetIsImageEncrypted());
    EXPECT_EQ(info->GetPassword(), FixturePassword);
    EXPECT_EQ(info->GetRotation(), 1);
    EXPECT_EQ(item->Rotation, 9);
    EXPECT_EQ(info->GetGraphicWidth(), PhotoWidth);
    // Without a picture EXIF comes from the file by name, which decrypts it too.
    ASSERT_TRUE(LoadImageFromPath(*item, -1, QString(), ilfEXIF | ilfPassword, info));
    EXPECT_TRUE(info->GetHasExif());
    EXPECT_EQ(info->GetRotation(), 1);
}

TEST_F(ImageLoadingTest, AWorkersPasswordQuestionGoesToTheFormOnTheGuiThread) {
    TLogCapture quiet; // the failures on the way are logged
    const QString path = Files.at("encrypted");
    const auto form = std::make_shared<TFakePasswordForm>(FixturePassword);
    // Error is the expected exception text, which stays empty without ilfThrowError. Password is
    // not listed, since it follows from Result.
    const struct {
        const char* Name;
        bool Registered;
        bool Closing; // the GUI thread refuses the call
        TImageLoadFlags Flags;
        bool Result;
        QString Error;
    } cases[] = {
        {"answered", true, false, ilfGraphic | ilfPassword | ilfAskUserPassword, true, {}},
        {"not asked without 64", true, false, ilfGraphic | ilfPassword, false, {}},
        {"nothing registered", false, false, ilfGraphic | ilfPassword | ilfAskUserPassword, false, {}},
        {"closing", true, true, ilfGraphic | ilfPassword | ilfAskUserPassword, false, {}},
        {"closing, errors raised", true, true, ilfGraphic | ilfPassword | ilfAskUserPassword | ilfThrowError,
         false, QStringLiteral("Can't decrypt image \"%1\"").arg(path)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        form->Asked.clear();
        form->OnMainThread = false;
        // Lives for one row only, so the next row starts from the form that was registered before.
        TScopedPasswordForm registration(test.Registered ? form : nullptr);
        // Created suspended, so that the closing row can open its scope before the worker is able
        // to ask.
        TThreadPtr<TLoadThread> thread = CreateSuspendedThread<TLoadThread>(path, test.Flags);
        if (test.Closing) {
            // The GUI thread refuses calls while this scope lasts, so the worker gets its refusal
            // without events being handled here.
            TMainThreadWaitScope closing;
            thread->start();
            ASSERT_TRUE(WaitUntil([&] { return thread->Done.load(); }));
        } else {
            thread->start();
            // The question is answered on this thread, so events have to be processed during the
            // wait; otherwise the worker would wait for an answer that cannot come.
            ASSERT_TRUE(ProcessEventsUntil([&] { return thread->Done.load(); }));
        }
        // Only after this are Result, Password and Error settled and readable from here.
        thread->wait();
        EXPECT_EQ(thread->Result, test.Result);
        EXPECT_EQ(thread->Error, test.Error);
        EXPECT_EQ(thread->Password, test.Result ? FixturePassword : QString());
        const bool asked = test.Registered && !test.Closing && (test.Flags & ilfAskUserPassword);
        EXPECT_EQ(form->Asked, asked ? path : QString());
        EXPECT_EQ(form->OnMainThread, asked);
    }
}

// ---- camera RAW, TIFF pages, devices, memory copy ---------------------------------------------

TEST_F(ImageLoadingTest, RawFilesLoadTheirPreviewUnlessAskedForAll) {
    // MaxSize is the limit the preview is expected to get: 300, the larger of the 100 and 300
    // passed below. With ilfFullRAW there is no preview and the limit is 0.
    const struct {
        TImageLoadFlags Flags;
        bool Preview;
        int MaxSize;
        bool HalfSize;
    } cases[] = {
        {ilfGraphic | ilfEXIF, true, 300, false},
        {ilfGraphic | ilfHalfRawImage, true, 300, true},
        {ilfGraphic | ilfFullRAW, false, 0, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << test.Flags);
        auto item = ItemOf(Files.at("dng"));
        std::shared_ptr<ILoadImageInfo> info;
        int copies = 0;
        // Serves only as a counter: a copy into memory would report progress at least once.
        const TLoadImageProgress progress = [&](QObject*, bool&, qint64, qint64) { ++copies; };
        ASSERT_TRUE(LoadImageFromPath(*item, -1, QString(), test.Flags, info, 100, 300, nullptr, progress));
        EXPECT_EQ(copies, 0); // camera files are read where they lie
        EXPECT_EQ(info->GetRAWExif() != nullptr, true);
        std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
        auto* raw = dynamic_cast<TRAWImage*>(graphic.get());
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->IsPreview(), test.Preview);
        EXPECT_EQ(raw->PreviewMaxSize(), test.MaxSize);
        EXPECT_EQ(raw->HalfSize(), test.HalfSize);
    }
    // Here no sizes are passed, and the RAW EXIF data must still be there.
    std::shared_ptr<ILoadImageInfo> info = Load("dng", ilfGraphic | ilfEXIF);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->GetRAWExif(), nullptr);
    EXPECT_TRUE(info->GetRAWExif()->IsEXIF());
}

TEST_F(ImageLoadingTest, TiffPagesAreCounted) {
    // A two-page TIFF written with libtiff; the second page is 6 pixels wide.
    const QString path = Path("pages.tif");
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
    ASSERT_NE(tiff, nullptr);
    // Each pass describes and writes one page. TIFFWriteDirectory closes the page, so the tags
    // have to be set again for the next one.
    for (const int width : {4, 6}) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // One row of three bytes per pixel, written for both lines of the page.
        std::vector<uint8_t> row(size_t(width) * 3, 90);
        for (uint32_t y = 0; y < 2; ++y)
            TIFFWriteScanline(tiff, row.data(), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    // Page -1 means that none was chosen and gives the first page, as 0 does. The differing widths
    // show which page was decoded.
    for (const auto& [page, width] : {std::pair{-1, 4}, std::pair{0, 4}, std::pair{1, 6}}) {
        SCOPED_TRACE(page);
        auto item = ItemOf(path);
        std::shared_ptr<ILoadImageInfo> info;
        ASSERT_TRUE(LoadImageFromPath(*item, page, QString(), ilfGraphic | ilfEXIF, info));
        EXPECT_EQ(info->GetImageTotalPages(), 2);
        EXPECT_EQ(info->GetGraphicWidth(), width);
    }
}

TEST_F(ImageLoadingTest, DeviceItemsComeThroughTheRegisteredReader) {
    const QString path = QStringLiteral("Devices\\Camera\\DCIM\\100\\photo.jpg");
    {
        // With no reader registered the load has to fail, and the log must name the path.
        TLogCapture log;
        auto item = ItemOf(path);
        std::shared_ptr<ILoadImageInfo> info;
        EXPECT_FALSE(LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfEXIF, info));
        EXPECT_TRUE(log.Text().contains(path)) << log.Text().toStdString();
    }
    TLogCapture quiet;
    const auto device = std::make_shared<TFakeDevice>(path, ReadFile(Files.at("srgb")));
    const std::shared_ptr<IDeviceStreams> before = SetDeviceStreams(device);
    // Confirms that the failure above happened without a reader.
    EXPECT_EQ(before, nullptr);
    auto item = ItemOf(path);
    std::shared_ptr<ILoadImageInfo> info;
    EXPECT_TRUE(LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfEXIF, info));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetRotation(), 1);
    EXPECT_EQ(item->Rotation, 9);
    EXPECT_EQ(info->GetGraphicWidth(), PhotoWidth);
    // The reader is still registered but does not know this path, so its refusal must become a
    // failed load.
    item = ItemOf(QStringLiteral("Devices\\Camera\\DCIM\\100\\other.jpg"));
    EXPECT_FALSE(LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfEXIF, info));
    // Takes the reader out again for later tests and checks that it was the one still registered.
    EXPECT_EQ(SetDeviceStreams(nullptr), device);
}

TEST_F(ImageLoadingTest, TheMemoryCopyReportsProgressAndStopsWhenCancelled) {
    const QString path = Files.at("big");
    const qint64 size = QFileInfo(path).size();
    // The expected positions need three full chunks and a shorter rest, so the fixture has to be
    // longer than three chunks but not longer than four.
    ASSERT_GT(size, 3 * LoadImageCopyChunkSize);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        std::vector<qint64> positions;
        const TLoadImageProgress progress = [&](QObject* sender, bool& stop, qint64 total, qint64 position) {
            EXPECT_EQ(sender, nullptr);
            EXPECT_EQ(total, size);
            positions.push_back(position);
            // When cancelling, the first report already asks to stop, so just one chunk is copied
            // and the load gives false.
            stop = cancel;
        };
        auto item = ItemOf(path);
        std::shared_ptr<ILoadImageInfo> info;
        EXPECT_EQ(
            LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfEXIF, info, 0, 0, nullptr, progress),
            !cancel);
        const std::vector<qint64> expected =
            cancel ? std::vector<qint64>{LoadImageCopyChunkSize}
                   : std::vector<qint64>{LoadImageCopyChunkSize, 2 * LoadImageCopyChunkSize,
                                         3 * LoadImageCopyChunkSize, size};
        EXPECT_EQ(positions, expected);
        if (!cancel) {
            // The fixture carries orientation 3, which is rotation 2.
            EXPECT_EQ(info->GetRotation(), 2);
        }
    }
}

TEST(CopyStreamWithProgress, CopiesInChunksAndReturnsWhatWasCopied) {
    const QByteArray data(10, 'x');
    // A Count of 0 means the whole source from its beginning, whatever its position: 10 bytes in
    // chunks of 4 report 4, 8 and 10, although the source stands at 7. A Count of 5 starts at the
    // current position 2 and reports 4 and 5.
    const struct {
        const char* Name;
        qint64 StartAt;
        qint64 Count;
        int CancelAfter; // calls; 0 never
        qint64 Copied;
        std::vector<qint64> Positions;
    } cases[] = {
        {"all from the start", 7, 0, 0, 10, {4, 8, 10}},
        {"a count from the position", 2, 5, 0, 5, {4, 5}},
        {"cancelled", 0, 0, 1, 4, {4}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        source.seek(test.StartAt);
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        std::vector<qint64> positions;
        const qint64 copied = CopyStreamWithProgress(
            dest, source, 4, test.Count, [&](QObject*, bool& cancel, qint64 total, qint64 position) {
                // The total is the count asked for, or the size of the source when the count is 0.
                EXPECT_EQ(total, test.Count ? test.Count : 10);
                positions.push_back(position);
                // At least one position is stored by now, so a CancelAfter of 0 never matches.
                cancel = int(positions.size()) == test.CancelAfter;
            });
        EXPECT_EQ(copied, test.Copied);
        EXPECT_EQ(dest.size(), test.Copied);
        EXPECT_EQ(positions, test.Positions);
    }
    // Asking for 20 bytes of a source that holds 10 must raise an error instead of returning a
    // short count. The progress function is left empty here.
    QBuffer shortSource;
    shortSource.setData(data);
    shortSource.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_THROW(CopyStreamWithProgress(dest, shortSource, 4, 20, {}), EStreamError);
}

// ---- display bitmaps --------------------------------------------------------------------------

TEST_F(ImageLoadingTest, GenerateBitmapFitsDrawsAndDecorates) {
    // A Width of 0 switches the box off. Fitting 64 by 48 into 32 by 32 gives 32 by 24, the
    // quarter turn in rotation 9 makes that 24 by 32, and a shadow adds 4 to both sides, as in 36
    // by 28. Asking for 32 bits gives them only if the picture has alpha; the JPEG stays at 24.
    const struct {
        const char* Name;
        const char* Fixture;
        int Width, Height;
        TPixelFormat Format;
        int Options;
        qint32 Rotation;
        QSize Size;
        TPixelFormat ResultFormat;
        QSize FullSize; // kept with option 2
        bool GraphicLeft;
    } cases[] = {
        {"fit into the box", "srgb", 32, 32, TPixelFormat::pf24bit, 0, 0, QSize(32, 24),
         TPixelFormat::pf24bit, QSize(), true},
        {"no box: full size", "srgb", 0, 32, TPixelFormat::pf24bit, 0, 0, QSize(64, 48),
         TPixelFormat::pf24bit, QSize(), true},
        {"never enlarged", "srgb", 640, 640, TPixelFormat::pf24bit, 0, 0, QSize(64, 48),
         TPixelFormat::pf24bit, QSize(), true},
        {"full size kept", "srgb", 32, 32, TPixelFormat::pf24bit, GenerateBitmapKeepFull, 0, QSize(32, 24),
         TPixelFormat::pf24bit, QSize(64, 48), true},
        {"rotated", "srgb", 32, 32, TPixelFormat::pf24bit, GenerateBitmapRotate, 9, QSize(24, 32),
         TPixelFormat::pf24bit, QSize(), true},
        {"shadow", "srgb", 32, 32, TPixelFormat::pf24bit, GenerateBitmapShadow, 0, QSize(36, 28),
         TPixelFormat::pf24bit, QSize(), true},
        {"picture freed", "srgb", 32, 32, TPixelFormat::pf24bit, GenerateBitmapFreeGraphic, 0, QSize(32, 24),
         TPixelFormat::pf24bit, QSize(), false},
        {"Lanczos", "srgb", 32, 32, TPixelFormat::pf24bit, GenerateBitmapLanczos, 0, QSize(32, 24),
         TPixelFormat::pf24bit, QSize(), true},
        {"32 bits asked, 24 there", "srgb", 32, 32, TPixelFormat::pf32bit, 0, 0, QSize(32, 24),
         TPixelFormat::pf24bit, QSize(), true},
        {"other format asked", "png", 0, 0, TPixelFormat::pfOther, 0, 0, QSize(20, 10), TPixelFormat::pf24bit,
         QSize(), true},
        {"alpha kept", "png", 10, 10, TPixelFormat::pf32bit, 0, 0, QSize(10, 5), TPixelFormat::pf32bit,
         QSize(), true},
        {"alpha kept by Lanczos", "png", 10, 10, TPixelFormat::pf32bit, GenerateBitmapLanczos, 0,
         QSize(10, 5), TPixelFormat::pf32bit, QSize(), true},
        {"shadow with alpha", "png", 0, 0, TPixelFormat::pf32bit, GenerateBitmapShadow, 0, QSize(24, 14),
         TPixelFormat::pf32bit, QSize(), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        std::shared_ptr<ILoadImageInfo> info = Load(test.Fixture, ilfGraphic | ilfEXIF);
        ASSERT_NE(info, nullptr);
        auto item = ItemOf(Files.at(test.Fixture));
        // Drawing takes the rotation from the item it is given, not from the EXIF data in the info
        // object.
        item->Rotation = test.Rotation;
        const QImage bitmap =
            info->GenerateBitmap(*item, test.Width, test.Height, test.Format, Background, test.Options);
        EXPECT_EQ(bitmap.size(), test.Size);
        EXPECT_EQ(PixelFormatOf(bitmap), test.ResultFormat);
        // A default QSize is invalid and marks the rows that keep no full bitmap; the null image
        // returned there has size 0 by 0.
        EXPECT_EQ(info->ExtractFullBitmap().size(), test.FullSize.isValid() ? test.FullSize : QSize(0, 0));
        EXPECT_EQ(info->ExtractGraphic() != nullptr, test.GraphicLeft);
    }
}

TEST_F(ImageLoadingTest, GenerateBitmapComposesAlphaOverTheBackground) {
    std::shared_ptr<ILoadImageInfo> info = Load("png", ilfGraphic | ilfICCProfile | ilfEXIF);
    ASSERT_NE(info, nullptr);
    const QImage bitmap =
        info->GenerateBitmap(*ItemOf(Files.at("png")), 0, 0, TPixelFormat::pf24bit, Background, 0);
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
    // The left half is opaque, so the background must not show through.
    EXPECT_EQ(bitmap.pixelColor(2, 5), QColor(255, 0, 0));
    // Background stores blue in its high byte, so 0x102030 is red 0x30, green 0x20 and blue 0x10.
    // This pixel lies in the transparent half and must show exactly that.
    EXPECT_EQ(bitmap.pixelColor(15, 5), QColor(0x30, 0x20, 0x10));
    const QImage translucent =
        info->GenerateBitmap(*ItemOf(Files.at("png")), 0, 0, TPixelFormat::pf32bit, 0, 0);
    // With 32 bits nothing is composed: the transparent half keeps its alpha of 0.
    EXPECT_EQ(qAlpha(translucent.pixel(15, 5)), 0);
}

// The screen of a GIF is drawn only as big as the box needs: a file of a few dozen bytes may declare
// the most pixels the budget lets through, around one pixel of frame.
TEST_F(ImageLoadingTest, GenerateBitmapDrawsABigGifScreenAtTheBoxSize) {
    const QString path = Folder->filePath(QStringLiteral("screen.gif"));
    // The screen has 144,638,208 pixels, about 434 million bytes at 24 bits, so drawing it whole
    // for a small box would be very costly.
    ASSERT_TRUE(WriteFile(path, GifTestSupport::BigScreenGif(2304, 62777)));
    auto item = ItemOf(path);
    std::shared_ptr<ILoadImageInfo> info;
    ASSERT_TRUE(LoadImageFromPath(*item, -1, QString(), ilfGraphic, info));
    const QImage bitmap = info->GenerateBitmap(*item, 128, 128, TPixelFormat::pf24bit, Background, 0);
    // The height sets the scale: 2304 * 128 / 62777 is about 4.7, rounded to 5.
    ASSERT_EQ(bitmap.size(), QSize(5, 128));
    EXPECT_EQ(bitmap.pixelColor(4, 127), QColor(255, 0, 0));
    // The reduced drawing must not change the size that the info object reports.
    EXPECT_EQ(info->GetGraphicWidth(), 2304);
    EXPECT_EQ(info->GetGraphicHeight(), 62777);
    // The whole screen is still there for who keeps the full size.
    const QImage full = info->GenerateBitmap(*item, 128, 128, TPixelFormat::pf24bit, Background,
                                             GenerateBitmapKeepFull);
    EXPECT_EQ(full.size(), QSize(5, 128));
    const QImage kept = info->ExtractFullBitmap();
    ASSERT_EQ(kept.size(), QSize(2304, 62777));
    // The first and last pixels have different colours, so a screen that was only partly drawn
    // would be noticed.
    EXPECT_EQ(kept.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(kept.pixelColor(2303, 62776), QColor(255, 0, 0));
}

TEST_F(ImageLoadingTest, GenerateBitmapDecodesTheJpegAtTheScaleOfTheBox) {
    std::shared_ptr<ILoadImageInfo> info = Load("srgb", ilfGraphic | ilfEXIF);
    ASSERT_NE(info, nullptr);
    const auto item = ItemOf(Files.at("srgb"));
    // Going from 64 to 16 is a factor of 4, so the JPEG can be decoded at a quarter of its size
    // without further scaling.
    EXPECT_EQ(info->GenerateBitmap(*item, 16, 16, TPixelFormat::pf24bit, Background, 0).size(),
              QSize(16, 12));
    // Taken out after the drawing, to see the scale and the decoded bitmap that it left in the
    // JPEG object.
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Scale(), TJPEGScale::jsQuarter);
    EXPECT_EQ(jpeg->Bitmap().size(), QSize(16, 12));

    // Loaded without its picture, so there is nothing to draw and the result is a null image, not
    // an error.
    std::shared_ptr<ILoadImageInfo> none = Load("srgb", ilfEXIF);
    EXPECT_TRUE(none->GenerateBitmap(*item, 16, 16, TPixelFormat::pf24bit, Background, 0).isNull());
}

TEST_F(ImageLoadingTest, GenerateBitmapConvertsColoursWhenAsked) {
    std::shared_ptr<ILoadImageInfo> info = Load("uncalibrated", ilfGraphic | ilfICCProfile | ilfEXIF);
    ASSERT_NE(info, nullptr);
    const auto item = ItemOf(Files.at("uncalibrated"));
    // The profile is loaded but the option is missing, so the grey must stay near 128. The limits
    // of 140 and 170 leave room for JPEG loss and rounding.
    EXPECT_LT(qGray(info->GenerateBitmap(*item, 0, 0, TPixelFormat::pf24bit, 0, 0).pixel(3, 3)), 140);
    EXPECT_GT(qGray(info->GenerateBitmap(*item, 0, 0, TPixelFormat::pf24bit, 0, GenerateBitmapColorManage)
                        .pixel(3, 3)),
              170);
    // "-" switches colour management off.
    AppSettings().WriteString(QStringLiteral("Options"), QStringLiteral("DisplayICCProfileName"),
                              QStringLiteral("-"));
    EXPECT_EQ(GetDisplayICCProfileName(), QString());
    QImage grey = Grey();
    EXPECT_FALSE(info->TryUpdateICCProfile(grey));
    // An empty setting brings back the default profile. That has to happen before the next checks,
    // since with colour management off the refusals would prove nothing about the bitmaps.
    AppSettings().WriteString(QStringLiteral("Options"), QStringLiteral("DisplayICCProfileName"), QString());
    EXPECT_EQ(GetDisplayICCProfileName(), DefaultDisplayProfileName);
    // Refused for its 32 bits; the empty bitmap below is refused as well.
    QImage wide = NewBitmap(TPixelFormat::pf32bit, 2, 2);
    EXPECT_FALSE(info->TryUpdateICCProfile(wide));
    QImage empty;
    EXPECT_FALSE(info->TryUpdateICCProfile(empty));
}

// ---- writing EXIF back ------------------------------------------------------------------------

namespace {

// The start values are ones the tests do not expect, so a field that was never filled cannot pass
// for a good result. A missing tag also reads as -1.
struct TWrittenExif {
    long Orientation = -1;
    long Width = -1;
    long Height = -1;
    bool HasThumbnail = true;
};

// Reads the tags back with exiv2 directly, so what the program wrote is not judged by the
// program's own reader.
TWrittenExif ReadWrittenExif(const QByteArray& bytes) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    TWrittenExif written;
    const auto value = [&](const char* key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? -1L : found->toLong();
    };
    written.Orientation = value("Exif.Image.Orientation");
    written.Width = value("Exif.Photo.PixelXDimension");
    written.Height = value("Exif.Photo.PixelYDimension");
    // With no thumbnail in the EXIF data the copy is empty.
    written.HasThumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
    return written;
}

} // namespace

TEST_F(ImageLoadingTest, AppendExifToStreamDescribesTheNewPicture) {
    // Makes sure that the fixture has a thumbnail to lose; otherwise its absence below would mean
    // nothing.
    ASSERT_TRUE(ReadWrittenExif(ReadFile(Files.at("thumb"))).HasThumbnail);
    std::shared_ptr<ILoadImageInfo> info = Load("thumb", ilfGraphic | ilfEXIF);
    ASSERT_NE(info, nullptr);
    TJPEGImage resized(Jpeg(800, 600, Qt::darkGreen));
    QBuffer stream;
    // The data has to be set before open, because QBuffer ignores setData while it is open.
    stream.setData(resized.Bytes());
    stream.open(QIODevice::ReadWrite);
    ASSERT_TRUE(info->AppendExifToStream(stream, resized));
    const TWrittenExif written = ReadWrittenExif(stream.data());
    // The source has orientation 6 and 64 by 48 pixels. The written tags must describe the new
    // picture instead, and the old thumbnail has to go.
    EXPECT_EQ(written.Orientation, 1);
    EXPECT_EQ(written.Width, 800);
    EXPECT_EQ(written.Height, 600);
    EXPECT_FALSE(written.HasThumbnail);

    std::shared_ptr<ILoadImageInfo> plain = Load("plain", ilfGraphic | ilfEXIF);
    QBuffer untouched;
    untouched.setData(resized.Bytes());
    untouched.open(QIODevice::ReadWrite);
    // There is no EXIF data to append, so the answer is false and the stream keeps its bytes.
    EXPECT_FALSE(plain->AppendExifToStream(untouched, resized));
    EXPECT_EQ(untouched.data(), resized.Bytes());
}

TEST_F(ImageLoadingTest, SaveGraphicWithExifWritesPictureAndExif) {
    std::shared_ptr<ILoadImageInfo> info = Load("thumb", ilfGraphic | ilfEXIF);
    ASSERT_NE(info, nullptr);
    TJPEGImage resized(Jpeg(80, 60, Qt::darkGreen));
    const QString saved = Path("saved.jpg");
    EXPECT_TRUE(info->SaveGraphicWithExif(resized, saved));
    const TWrittenExif written = ReadWrittenExif(ReadFile(saved));
    EXPECT_EQ(written.Orientation, 1);
    EXPECT_EQ(written.Width, 80);
    EXPECT_EQ(written.Height, 60);
    EXPECT_FALSE(written.HasThumbnail);
    // Decodes the saved file again, to show that the added EXIF data has not damaged the picture.
    EXPECT_EQ(TJPEGImage(ReadFile(saved)).Width(), 80);

    // A format whose EXIF cannot be written still gets its picture, but the answer says so.
    QImage pixels = NewBitmap(TPixelFormat::pf24bit, 5, 4);
    const TBitmap bitmap(pixels);
    const QString bmp = Path("saved.bmp");
    {
        TLogCapture log;
        EXPECT_FALSE(info->SaveGraphicWithExif(bitmap, bmp));
    }
    // The bitmap was written in full although the call returned false, so false does not mean that
    // no file exists.
    EXPECT_EQ(ReadFile(bmp), bitmap.SaveToBytes());

    std::shared_ptr<ILoadImageInfo> plain = Load("plain", ilfGraphic | ilfEXIF);
    // With no EXIF data to write this counts as success, and the file holds the JPEG's bytes
    // unchanged.
    EXPECT_TRUE(plain->SaveGraphicWithExif(resized, Path("plain-saved.jpg")));
    EXPECT_EQ(ReadFile(Path("plain-saved.jpg")), resized.Bytes());
    // A file that cannot be created raises an exception, and so does an empty picture below; false
    // is kept for EXIF data that could not be written.
    EXPECT_THROW(plain->SaveGraphicWithExif(resized, Path("no/such/folder/x.jpg")), Exception);
    EXPECT_THROW(plain->SaveGraphicWithExif(TJPEGImage(), Path("empty.jpg")), Exception);
}

// ---- threads ----------------------------------------------------------------------------------

namespace {

// Everything a load and a drawing produce, in a form that can be compared as a whole; the pixels
// are kept as a hash. After a failed load Rotation stays -1 and Pixels empty.
struct TOutcome {
    bool Result = false;
    int Rotation = -1;
    qint32 ItemRotation = -1;
    QByteArray Pixels;
    bool operator==(const TOutcome&) const = default;
};

// Makes its own item and info, so parallel calls share only the program's global state.
TOutcome LoadAndDraw(const QString& path) {
    TOutcome outcome;
    auto item = ItemOf(path);
    std::shared_ptr<ILoadImageInfo> info;
    outcome.Result = LoadImageFromPath(*item, -1, QString(),
                                       ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info, 32, 32);
    outcome.ItemRotation = item->Rotation;
    if (info) {
        outcome.Rotation = info->GetRotation();
        // The item now carries the rotation from loading, so the hash also depends on the turn and
        // the colour conversion.
        outcome.Pixels = PixelHash(info->GenerateBitmap(*item, 32, 32, TPixelFormat::pf24bit, Background,
                                                        GenerateBitmapRotate | GenerateBitmapColorManage));
    }
    return outcome;
}

} // namespace

TEST_F(ImageLoadingTest, ThreadsLoadInParallelAsOneThreadDoes) {
    TLogCapture quiet; // the failures on the way are logged
    SessionPasswords().AddForSession(FixturePassword);
    const std::vector<QString> paths = {Files.at("srgb"),      Files.at("uncalibrated"), Files.at("named"),
                                        Files.at("encrypted"), Files.at("png"),          Files.at("dng"),
                                        Files.at("plain"),     Files.at("notjpeg")};
    // The reference comes from a single thread, before the others start.
    std::vector<TOutcome> expected;
    for (const QString& path : paths)
        expected.push_back(LoadAndDraw(path));
    // Index 0 is the sRGB file, 3 the encrypted one and 7 the text file. Without this check a run
    // in which everything failed would match itself.
    EXPECT_TRUE(expected[0].Result && expected[3].Result && !expected[7].Result);

    // Sized before the threads start, so the outer vector never moves under them, and a thread
    // appends only to its own inner one.
    std::vector<std::vector<TOutcome>> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            // Thread t begins at file t, so the eight threads start on different files and later
            // meet the others in turn: thread 3 at step 6 loads file 9 % 8 = 1. The comparison
            // below uses the same index.
            for (size_t i = 0; i < paths.size(); ++i)
                results[t].push_back(LoadAndDraw(paths[(i + t) % paths.size()]));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < results.size(); ++t)
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(results[t][i] == expected[(i + t) % paths.size()])
                << "thread " << t << ", file " << i;
}
