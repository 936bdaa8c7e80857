// The batch converter's results carry the source's metadata: camera EXIF with maker notes, a packet the
// XMP toolkit refuses, a TIFF's EXIF directory and a PNG's XMP, checked with exiv2 reading back.
#include "ToolsTestSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "uBitmap.h"
#include "uJPEGImage.h"
#include "uPictureConversion.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

using namespace RealPhoto;

namespace {

// Makes a color gradient, so the picture is not one flat area. At the 64 by 48 used below the
// largest values are 63 * 4 = 252 and 47 * 5 = 235, so the remainder never wraps.
QByteArray Jpeg(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(x * 4 % 256, y * 5 % 256, 90));
    TJPEGImage jpeg;
    // EXPECT is used because an ASSERT needs a function that returns void.
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// Builds the parameters for a converter run. Everything is written to the test's own folder, where
// the source lies too, so the suffix decides whether a result gets its own name or lands on the
// source.
class ImageConvertExifTest : public TToolsTest {
protected:
    TProcessingParams Resize(int percent, const QString& suffix) {
        TProcessingParams params;
        params.Resize = true;
        // With this off, PercentResize sets the size: 50 turns 64 by 48 into 32 by 24.
        params.ResizeToSize = false;
        params.PercentResize = percent;
        params.WorkDirectory = FFolder.path();
        params.Suffix = suffix;
        return params;
    }
    // Looks the target format up by its class name. An unknown name shows up here as a failed
    // expectation with that name in the message, and not later as a missing output file.
    TProcessingParams ConvertTo(const QString& className) {
        TProcessingParams params;
        params.Convert = true;
        params.GraphicClass = TPictureFormats::Instance().ClassByName(className);
        EXPECT_TRUE(params.GraphicClass.CanCreate()) << className.toStdString();
        params.WorkDirectory = FFolder.path();
        return params;
    }
};

// What a resized or turned copy may change: its size, orientation and thumbnail.
const QStringList PictureTags = {
    QStringLiteral("Exif.Image.Orientation"), QStringLiteral("Exif.Photo.PixelXDimension"),
    QStringLiteral("Exif.Photo.PixelYDimension"), QStringLiteral("Exif.Thumbnail.")};

} // namespace

TEST_F(ImageConvertExifTest, AResizedCameraJpegKeepsItsExifAndMakerNotes) {
    const QString file = MakerNoteJpeg(Path(QStringLiteral("canon.jpg")), Jpeg(64, 48));
    const TReadBack before = ReadBack(file);
    // Makes sure the maker note is readable in the source. Otherwise the comparison of before and
    // after could pass with the note absent from both.
    ASSERT_EQ(before.Tag("Exif.Canon.OwnerName"), QStringLiteral("Ann Example"));

    Run(Resize(50, QStringLiteral("_small")), file);

    const QString output = Path(QStringLiteral("canon_small.jpg"));
    ASSERT_TRUE(QFile::exists(output));
    const TReadBack after = ReadBack(output);
    ExpectExifKept(before, after, PictureTags);
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("32"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelYDimension"), QStringLiteral("24"));
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
}

// The packet must come through unchanged, and exiv2 must complain about the copy exactly as it did
// about the source. An empty list of complaints cannot be expected here, since the packet itself
// is what gets refused.
TEST_F(ImageConvertExifTest, AResizedJpegWhosePacketIsRefusedKeepsItsExifAndPacket) {
    const QString file = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), Jpeg(64, 48));
    const TReadBack before = ReadBack(file);

    Run(Resize(50, QStringLiteral("_small")), file);

    const TReadBack after = ReadBack(Path(QStringLiteral("tool_small.jpg")));
    ExpectExifKept(before, after, PictureTags);
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("32"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

TEST_F(ImageConvertExifTest, ALosslessTurnOfAJpegWhosePacketIsRefusedFixesItsExif) {
    const QString file = RepeatedXMPJpeg(Path(QStringLiteral("turn.jpg")), Jpeg(64, 48));
    // No suffix is set below, so the turn replaces this file. Its metadata has to be read before
    // the run.
    const TReadBack before = ReadBack(file);
    TProcessingParams params;
    params.Rotate = true;
    params.Rotation = 1;
    params.WorkDirectory = FFolder.path();

    Run(params, file);

    const TReadBack after = ReadBack(file);
    ExpectExifKept(before, after, PictureTags);
    // One quarter turn swaps the sides, so 64 by 48 has to be recorded as 48 by 64.
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("48"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelYDimension"), QStringLiteral("64"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

TEST_F(ImageConvertExifTest, ATiffConvertedFromAPhotoCarriesAValidExifDirectory) {
    const QString file = MakerNoteJpeg(Path(QStringLiteral("shot.jpg")), Jpeg(64, 48));
    const TReadBack before = ReadBack(file);

    Run(ConvertTo(QStringLiteral("TTiffImage")), file);

    const QString output = Path(QStringLiteral("shot.tiff"));
    // Decoding is checked first, since intact tags would mean little in a file whose picture
    // cannot be read.
    ASSERT_TRUE(TiffDecodes(output));
    const TReadBack after = ReadBack(output);
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal"})
        EXPECT_EQ(after.Tag(key), before.Tag(key)) << key;
    // The conversion does not resize, so the width stays at 64.
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("64"));
    // The JPEG thumbnail of IFD1 would be a second page no reader can show.
    EXPECT_EQ(after.Tag("Exif.Thumbnail.JPEGInterchangeFormat"), QString());
}

TEST_F(ImageConvertExifTest, AResizedPngKeepsItsXMP) {
    const QString file = XMPPng(Path(QStringLiteral("shot.png")));

    Run(Resize(50, QStringLiteral("_small")), file);

    const QString output = Path(QStringLiteral("shot_small.png"));
    // The size proves that the picture really was resized. A plain copy of the source would keep
    // its XMP as well and pass the checks below.
    ASSERT_EQ(QImage(output).size(), QSize(6, 3));
    const TReadBack after = ReadBack(output);
    EXPECT_EQ(after.Property("Xmp.xmp.CreatorTool"), QStringLiteral("Tool A"));
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
}
