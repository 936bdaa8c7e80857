/*
 * Builds small JPEG pictures in memory and checks that metadata taken from one of them can be
 * written onto another. The camera picture is loaded into a TExifData, which is then applied to
 * the re-encoded picture by FixJPEGExif, through a buffer or a file, or by the save methods. The
 * outcome is read back with exiv2 or a fresh TExifData, so pixels and colour profile can be told
 * apart from the metadata that was carried over. Refused input must raise EExifError and leave the
 * target's bytes as they were.
 */
#include "uExifWriting.h"

#include "uBitmap.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Fixtures are written and results read with exiv2 itself; 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

QByteArray Jpeg(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// Only the size field is checked when a profile is read: the first four bytes, big-endian.
QByteArray Profile() {
    QByteArray profile(128, '\x2A');
    // The four bytes read as 0x00000080, which is 128, the length of the array. The explicit
    // length 4 is needed because the literal begins with zero bytes and would otherwise be taken
    // as empty.
    profile.replace(0, 4, QByteArray("\0\0\0\x80", 4));
    return profile;
}

// exiv2 reads the bytes in place: they must outlive the image.
Exiv2::Image::AutoPtr Open(const QByteArray& bytes) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), static_cast<long>(bytes.size()));
    image->readMetadata();
    return image;
}

// writeMetadata puts the result into the image's own memory stream, so it is reopened and read
// from the start. The returned array is a deep copy and stays valid after the image and the buffer
// are gone.
QByteArray Written(Exiv2::Image& image) {
    image.writeMetadata();
    Exiv2::BasicIo& io = image.io();
    io.open();
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), static_cast<qsizetype>(buffer.size_));
}

// A camera picture: turned by its orientation, the camera's size, a thumbnail, a maker and XMP.
QByteArray CameraJpeg() {
    const QByteArray plain = Jpeg(16, 8, QColor(200, 30, 60));
    Exiv2::Image::AutoPtr image = Open(plain);
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.Make"] = "Testcam";
    // Both sizes go in as 16-bit values, so a later size above 65535 can be stored only if the
    // tag's type changes too.
    exif["Exif.Photo.PixelXDimension"] = uint16_t(16);
    exif["Exif.Photo.PixelYDimension"] = uint16_t(8);
    const QByteArray thumbnail = Jpeg(4, 2, QColor(1, 2, 3));
    // The thumbnail adds its own tags to exif, so it has to be set before setExifData copies the
    // container into the image.
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            static_cast<long>(thumbnail.size()));
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.xmp.lumoria_groups"] = "$camera group$";
    image->setXmpData(xmp);
    return Written(*image);
}

// What the program re-encodes: other pixels, no EXIF, a colour profile of its own.
QByteArray ReencodedJpeg() {
    const QByteArray plain = Jpeg(20, 10, QColor(10, 200, 90));
    Exiv2::Image::AutoPtr image = Open(plain);
    const QByteArray profile = Profile();
    Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(profile.constData()),
                          static_cast<long>(profile.size()));
    // The second argument turns off exiv2's own check of the profile.
    image->setIccProfile(buffer, false);
    return Written(*image);
}

QImage Pixels(const QByteArray& bytes) {
    TJPEGImage jpeg(bytes);
    EXPECT_EQ(jpeg.Decode(), TJPEGDecodeResult::Whole);
    return jpeg.Bitmap();
}

// The result carries the fixed camera metadata on the re-encoded pixels.
void ExpectFixed(const QByteArray& result, int width, int height) {
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(Pixels(result), Pixels(ReencodedJpeg()));
    Exiv2::Image::AutoPtr image = Open(result);
    const Exiv2::ExifData& exif = image->exifData();
    // A missing tag gives the text "absent", so the comparison fails with a readable message
    // instead of reading past the end.
    const auto value = [&](const char* key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found != exif.end() ? found->toString() : std::string("absent");
    };
    EXPECT_EQ(value("Exif.Image.Orientation"), "1");
    EXPECT_EQ(value("Exif.Photo.PixelXDimension"), std::to_string(width));
    EXPECT_EQ(value("Exif.Photo.PixelYDimension"), std::to_string(height));
    EXPECT_EQ(value("Exif.Image.Make"), "Testcam");
    // An empty thumbnail alone would not show leftover tags describing it, so the loop also looks
    // for the group they belong to.
    EXPECT_EQ(Exiv2::ExifThumbC(exif).copy().size_, 0);
    for (const Exiv2::Exifdatum& tag : exif)
        EXPECT_NE(tag.groupName(), "Thumbnail") << tag.key();
    // The XMP property comes from the camera picture, while the colour profile below belongs to
    // the picture that was written to. Both have to be present in one result.
    const auto group = image->xmpData().findKey(Exiv2::XmpKey("Xmp.xmp.lumoria_groups"));
    ASSERT_NE(group, image->xmpData().end());
    EXPECT_EQ(group->toString(), "$camera group$");
    ASSERT_NE(image->iccProfile(), nullptr);
    EXPECT_EQ(image->iccProfile()->size_, Profile().size());
}

class ExifWritingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The first load sets the library up (the XMP toolkit with its lock) before the fixtures use it.
        TExifData().LoadFromBytes(Jpeg(2, 2, Qt::white));
    }

    void LoadCameraExif() {
        const QString path = FDir.filePath(QStringLiteral("camera.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CameraJpeg());
        // Closing flushes the written bytes before the same path is opened for loading.
        file.close();
        ASSERT_TRUE(FExif.LoadFromFile(path));
        // Starting from 6 gives the later checks for 1 and 3 their meaning: the value must have
        // been changed.
        ASSERT_EQ(FExif.Orientation(), 6);
    }

    QTemporaryDir FDir;
    TExifData FExif;
};

} // namespace

TEST_F(ExifWritingTest, FixJPEGExifIntoAStream) {
    LoadCameraExif();
    QByteArray bytes = ReencodedJpeg();
    QBuffer stream(&bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadWrite));
    stream.seek(7); // read from the start whatever the position
    FixJPEGExif(FExif, stream, 800, 600);
    EXPECT_EQ(stream.pos(), stream.size());
    // QBuffer writes straight into the array it was given, so bytes already holds the result while
    // the stream is open.
    ExpectFixed(bytes, 800, 600);
    // The orientation is reset in the loaded object itself as well as in the stream; it was 6
    // before the call.
    EXPECT_EQ(FExif.Orientation(), 1);
}

TEST_F(ExifWritingTest, FixJPEGExifIntoAFile) {
    LoadCameraExif();
    const QString path = FDir.filePath(QStringLiteral("converted.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(ReencodedJpeg());
    // The position is at the end of the data just written, and no seek is made before the call.
    // 70000 is above 65535, so it would come back as 4464 if it were kept in the 16-bit type the
    // camera picture used.
    FixJPEGExif(FExif, file, 70000, 3);
    EXPECT_EQ(file.pos(), file.size());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ExpectFixed(file.readAll(), 70000, 3);
}

TEST_F(ExifWritingTest, FixJPEGExifLeavesAStreamItCannotFixAlone) {
    LoadCameraExif();
    struct TCase {
        const char* Name;
        QByteArray Content;
        QIODevice::OpenMode Mode;
        int Width;
    };
    const TCase cases[] = {
        {"no JPEG", QByteArray("GIF89a and more"), QIODevice::ReadWrite, 10},
        {"empty", QByteArray(), QIODevice::ReadWrite, 10},
        {"read only", ReencodedJpeg(), QIODevice::ReadOnly, 10},
        {"closed", ReencodedJpeg(), QIODevice::NotOpen, 10},
        {"negative width", ReencodedJpeg(), QIODevice::ReadWrite, -1},
    };
    for (const TCase& c : cases) {
        // The buffer works on a copy for each case, which leaves Content as the reference for the
        // comparison after the exception.
        QByteArray bytes = c.Content;
        QBuffer stream(&bytes);
        if (c.Mode != QIODevice::NotOpen) {
            ASSERT_TRUE(stream.open(c.Mode));
        }
        EXPECT_THROW(FixJPEGExif(FExif, stream, c.Width, 5), EExifError) << c.Name;
        EXPECT_EQ(bytes, c.Content) << c.Name;
    }
}

TEST_F(ExifWritingTest, SaveToFileReplacesTheMetadataAndKeepsThePermissions) {
    LoadCameraExif();
    const QString path = FDir.filePath(QStringLiteral("plain.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ReencodedJpeg());
    file.close();
    // Leaving out access for others makes these permissions differ from what a newly created file
    // commonly gets, so a replaced file that lost them would be noticed.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Read back rather than reused from the call, because Qt also reports flags for the current
    // user that were not in the set passed in.
    const QFile::Permissions permissions = QFile(path).permissions();

    FExif.SetOrientation(3);
    FExif.SaveToFile(path);

    EXPECT_EQ(QFile(path).permissions(), permissions);
    TExifData written;
    ASSERT_TRUE(written.LoadFromFile(path));
    EXPECT_EQ(written.Orientation(), 3);
    EXPECT_EQ(written.XMPPacket().PropertyText(TXMPNamespace::XMPBasic, QStringLiteral("lumoria_groups")),
              QStringLiteral("$camera group$"));
    // The camera picture has no profile, so this one can only be what the target file already
    // held.
    EXPECT_EQ(written.ICCProfile(), Profile());
    // QDir sorts by name by default. A visible work file left beside the pictures would make the
    // list longer.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), (QStringList{"camera.jpg", "plain.jpg"}));
}

TEST_F(ExifWritingTest, SaveRefusesWhatItCannotWriteAndChangesNothing) {
    LoadCameraExif();
    const QString text = FDir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words");
    file.close();
    // A file that is no picture, a missing file, an empty path and a folder must each be refused.
    for (const QString& path : {text, FDir.filePath(QStringLiteral("missing.jpg")), QString(), FDir.path()})
        EXPECT_THROW(FExif.SaveToFile(path), EExifError) << path.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("just words"));

    QByteArray bytes = ReencodedJpeg();
    // Five bytes keep the JPEG start marker but end inside the header of the first segment.
    bytes.truncate(5);
    const QByteArray before = bytes;
    EXPECT_THROW(FExif.SaveToBytes(bytes), EExifError);
    // Hexadecimal text keeps the message readable if the bytes differ.
    EXPECT_EQ(bytes.toHex().toStdString(), before.toHex().toStdString());
    // 70000 does not fit a 16-bit orientation, and the setter must throw rather than wrap it to
    // 4464.
    EXPECT_THROW(FExif.SetOrientation(70000), EExifError);
}
