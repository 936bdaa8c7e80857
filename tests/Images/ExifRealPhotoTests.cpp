// Metadata writers on pictures as cameras and photo tools make them, checked with exiv2 reading back:
// the old EXIF plus the change, and no complaint the file did not already cause.
#include "../Database/RepositoryTestSupport.h"
#include "ExifTestSupport.h"
#include "RealPhotoSupport.h"
#include "uExifPatch.h"
#include "uExifWriting.h"

#include "LogTestSupport.h"
#include "uCryptFiles.h"
#include "uDBClasses.h"
#include "uSessionPasswords.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace RealPhoto;

namespace {

// A file that can't be opened gives the same empty array as a file with no content. The tests
// therefore assert on the load or save that uses the bytes, not on this result.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only Rating is filled in, so callers pass it together with {cfRating}, which names that one
// field for ExifPatch.
TEventValues Rating(int stars) {
    TEventValues values;
    values.Rating = stars;
    return values;
}

// GoogleTest constructs the fixture anew for each test, so each has its own temporary folder. That
// is why several tests can use the same name, such as tool.jpg, without meeting each other's
// files.
class ExifRealPhotoTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return FFolder.path() + u'/' + name; }

    TScopedSettingsFiles FSettings;
    QTemporaryDir FFolder;
};

// Searched for as a part of longer text, both in the complaints of a read-back and in log lines,
// so the words around it may differ.
const QString ToolkitError = QStringLiteral("XMP Toolkit error 203");

} // namespace

TEST_F(ExifRealPhotoTest, ARefusedPacketIsToldOnceAndItsPropertiesAreReadWithoutTheRepeatedOnes) {
    const QString path = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), SmallJpeg());
    // Guards the fixture: if the packet were accepted, the checks below would say nothing about
    // refused packets.
    ASSERT_TRUE(ReadBack(path).Complaints.join(u' ').contains(ToolkitError)) << "the fixture parses";

    // Capturing starts after ReadBack, so the counts below are about the loads made through
    // TExifData.
    TLogCapture log;
    for (int i = 0; i < 20; ++i) {
        // A new object in each round means that the memory of what was already logged has to
        // outlive a single TExifData. The error itself must still be available from every object,
        // even when the log stays silent.
        TExifData exif;
        ASSERT_TRUE(exif.LoadFromFile(path));
        EXPECT_TRUE(exif.XMPReadError().contains(ToolkitError)) << exif.XMPReadError().toStdString();
        // The first of the repeated property, and the other description's.
        EXPECT_EQ(exif.XMPPacket().PropertyText(TXMPNamespace::XMPBasic, QStringLiteral("CreatorTool")),
                  QStringLiteral("Tool A"));
        EXPECT_EQ(exif.TagText("Exif.Image.Model"), QStringLiteral("E-M1"));
    }
    // Read as the viewer reads it too: from memory, named by the file.
    TExifData inMemory;
    // Passing the same path ties the in-memory load to the file loaded above, so 21 loads in all
    // must still leave a single log line.
    ASSERT_TRUE(inMemory.LoadFromBytes(FileBytes(path), path));
    EXPECT_EQ(log.Count(ToolkitError), 1) << log.Lines().join(u'\n').toStdString();
    EXPECT_EQ(log.Count(path), 1) << log.Lines().join(u'\n').toStdString();
    // This is the library's own wording for the same trouble; it must not reach the log beside the
    // one line that is expected.
    EXPECT_EQ(log.Count(QStringLiteral("Failed to decode XMP")), 0);

    // Another file with the same trouble is told of too.
    const QString other = RepeatedXMPJpeg(Path(QStringLiteral("other.jpg")), SmallJpeg(Qt::red));
    // The capture still holds the first file's line, so the total goes from 1 to 2 while the new
    // path appears once. Logging once per process instead of once per file would fail here.
    TExifData exif;
    exif.LoadFromFile(other);
    EXPECT_EQ(log.Count(ToolkitError), 2) << log.Lines().join(u'\n').toStdString();
    EXPECT_EQ(log.Count(other), 1);
}

TEST_F(ExifRealPhotoTest, AMapLocationGoesIntoAPhotoWhosePacketIsRefusedAndThePacketStaysAsItWas) {
    const QString path = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(path);

    TLogCapture log;
    ASSERT_NO_THROW(SaveFileGPSLocation(path, TGeoLocation(-33.8675, 151.2070), true));

    const TReadBack after = ReadBack(path);
    ExpectExifKept(before, after);
    // EXIF stores coordinates without a sign, and the hemisphere goes into the Ref tags: latitude
    // -33.8675 becomes S, longitude 151.2070 becomes E.
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("S"));
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E"));
    // Degrees, minutes and seconds as fractions: 33.8675 gives 33 degrees, 0.8675 * 60 = 52.05
    // gives 52 minutes, and 0.05 * 60 = 3 seconds is written in thousandths as 3000/1000.
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLatitude"), QStringLiteral("33/1 52/1 3000/1000"));
    EXPECT_EQ(after.Packet, before.Packet);
    // Compared with the earlier complaints instead of with an empty list, because the untouched
    // packet is still refused on reading.
    EXPECT_EQ(after.Complaints, before.Complaints);
    EXPECT_EQ(log.Count(QStringLiteral("Can't write")), 0) << log.Lines().join(u'\n').toStdString();
}

TEST_F(ExifRealPhotoTest, ARatingGoesIntoAPhotoWhosePacketIsRefusedWithThePacketRebuiltFromWhatItHolds) {
    const QString path = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(path);

    ASSERT_TRUE(ExifPatch(path, TExifPatchInfo(nullptr, 1, {cfRating}, Rating(4))));

    const TReadBack after = ReadBack(path);
    ExpectExifKept(before, after);
    EXPECT_EQ(after.Tag("Exif.Image.Rating"), QStringLiteral("4"));
    // The packet parses now and holds what the old one did, its repeated property once.
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
    // The rating has to be in both EXIF and XMP, so unlike a map location it can't leave the
    // refused packet as it is.
    EXPECT_EQ(after.Property("Xmp.xmp.Rating"), QStringLiteral("4"));
    // Of the repeated property the first value is kept, the same one that loading the refused
    // packet reports.
    EXPECT_EQ(after.Property("Xmp.xmp.CreatorTool"), QStringLiteral("Tool A"));
    EXPECT_EQ(after.Property("Xmp.dc.format"), QStringLiteral("image/jpeg"));
}

TEST_F(ExifRealPhotoTest, AnEditOfTheEXIFOnlyKeepsARefusedPacketByteForByte) {
    const QString path = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(path);
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromFile(path));
    exif.SetOrientation(8);
    // SaveToBytes takes the file's present content and changes it in place, so the array must be
    // filled beforehand and written back afterwards.
    QByteArray bytes = FileBytes(path);
    ASSERT_NO_THROW(exif.SaveToBytes(bytes));
    ASSERT_TRUE(WriteBytes(path, bytes));
    const TReadBack after = ReadBack(path);
    // The listed tag is exempt from the comparison because this edit changes it on purpose.
    ExpectExifKept(before, after, {QStringLiteral("Exif.Image.Orientation")});
    EXPECT_EQ(after.Tag("Exif.Image.Orientation"), QStringLiteral("8"));
    EXPECT_EQ(after.Packet, RepeatedPropertyPacket());
}

TEST_F(ExifRealPhotoTest, MakerNotesSurviveTheMapLocationAndTheRating) {
    const QString path = MakerNoteJpeg(Path(QStringLiteral("canon.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(path);
    // Shows that the maker note can be read before any write, so that there is something to lose.
    ASSERT_EQ(before.Tag("Exif.Canon.OwnerName"), QStringLiteral("Ann Example"));

    // Two writes in a row: the second must also keep what the first added, which is why the GPS
    // tag is checked only after both.
    ASSERT_TRUE(SaveFileGPSLocation(path, TGeoLocation(48.5, 9.25), true));
    ASSERT_TRUE(ExifPatch(path, TExifPatchInfo(nullptr, 1, {cfRating}, Rating(2))));

    const TReadBack after = ReadBack(path);
    ExpectExifKept(before, after);
    EXPECT_EQ(after.Tag("Exif.Image.Rating"), QStringLiteral("2"));
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
}

TEST_F(ExifRealPhotoTest, ATiffKeepsItsEXIFThroughTheMapLocationAndTheRating) {
    const QString path = ExifTiff(Path(QStringLiteral("scan.tif")));
    const TReadBack before = ReadBack(path);
    ASSERT_EQ(before.Tag("Exif.Image.Model"), QStringLiteral("E-M1"));

    ASSERT_TRUE(SaveFileGPSLocation(path, TGeoLocation(1.5, -2.25), true));
    ASSERT_TRUE(ExifPatch(path, TExifPatchInfo(nullptr, 1, {cfRating}, Rating(5))));

    const TReadBack after = ReadBack(path);
    ExpectExifKept(before, after);
    EXPECT_EQ(after.Tag("Exif.Image.Rating"), QStringLiteral("5"));
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("W"));
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
    // In a TIFF the tags that describe the image share directories with the metadata, so a
    // metadata write could keep every EXIF value and still spoil the picture.
    EXPECT_TRUE(TiffDecodes(path)) << "the TIFF no longer decodes";
}

TEST_F(ExifRealPhotoTest, APngKeepsItsXMPWhenARatingIsWritten) {
    const QString path = XMPPng(Path(QStringLiteral("shot.png")));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromFile(path));
    exif.SetUserRating(3);
    ASSERT_NO_THROW(exif.SaveToFile(path));
    const TReadBack after = ReadBack(path);
    EXPECT_EQ(after.Property("Xmp.xmp.Rating"), QStringLiteral("3"));
    EXPECT_EQ(after.Property("Xmp.xmp.CreatorTool"), QStringLiteral("Tool A"));
    // exiv2 prints a language alternative with its language in front, so the prefix belongs to the
    // expected text although the title is only Harbour.
    EXPECT_EQ(after.Property("Xmp.dc.title"), QStringLiteral("lang=\"x-default\" Harbour"));
    EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(ExifRealPhotoTest, AFailedWriteNamesItsReason) {
    const QString path = Path(QStringLiteral("broken.jpg"));
    // A JPEG start and then nothing a reader could use.
    ASSERT_TRUE(WriteBytes(path, QByteArray("\xFF\xD8\xFF\xE1\x7F\xFF", 6) + QByteArray(40, 'x')));
    try {
        SaveFileGPSLocation(path, TGeoLocation(1, 2), true);
        FAIL() << "a damaged file took a position";
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        // The text is trimmed first, so a message that ends in a colon with no reason after it has
        // no ": " left and fails here.
        ASSERT_GE(colon, 0) << text.toStdString();
        EXPECT_FALSE(text.mid(colon + 2).trimmed().isEmpty()) << text.toStdString();
    }
}

TEST_F(ExifRealPhotoTest, AnEncryptedPhotoWhosePacketIsRefusedTakesAMapLocation) {
    const QString password = QStringLiteral("Kennwort 7");
    const QString plain = RepeatedXMPJpeg(Path(QStringLiteral("plain.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(plain);
    const QString secret = EncryptFile(plain, Path(QStringLiteral("secret.jpg")), password);
    // SaveFileGPSLocation has no password parameter, so the password must be in the session before
    // the call.
    SessionPasswords().AddForSession(password);

    ASSERT_NO_THROW(SaveFileGPSLocation(secret, TGeoLocation(10.5, 20.25), true));
    // Decryption below gets the password as an argument and doesn't need the session any more.
    SessionPasswords().ClearSession();

    QBuffer decrypted;
    decrypted.open(QIODevice::ReadWrite);
    ASSERT_TRUE(DecryptFileToMemory(secret, password, decrypted));
    const QString opened = Path(QStringLiteral("opened.jpg"));
    ASSERT_TRUE(WriteBytes(opened, decrypted.data()));
    const TReadBack after = ReadBack(opened);
    // The reference is the plain photo read before encryption, so the comparison covers the whole
    // way through encrypting, writing and decrypting.
    ExpectExifKept(before, after);
    EXPECT_EQ(after.Tag("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

TEST_F(ExifRealPhotoTest, AJpegSavedFromAPhotoWhosePacketIsRefusedKeepsItsExifAndPacket) {
    // As the editor saves: the source's metadata fixed into the newly encoded picture.
    const QString source = RepeatedXMPJpeg(Path(QStringLiteral("tool.jpg")), SmallJpeg());
    const TReadBack before = ReadBack(source);
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromFile(source));
    QByteArray saved = SmallJpeg(Qt::yellow);
    // The buffer works directly on the array, so what FixJPEGExif writes to the stream ends up in
    // saved.
    QBuffer stream(&saved);
    stream.open(QIODevice::ReadWrite);
    ASSERT_NO_THROW(FixJPEGExif(exif, stream, 16, 8));
    const QString result = Path(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(WriteBytes(result, saved));
    const TReadBack after = ReadBack(result);
    // These tags describe the newly encoded picture, not the source, so they may differ.
    ExpectExifKept(before, after,
                   {QStringLiteral("Exif.Image.Orientation"), QStringLiteral("Exif.Photo.PixelXDimension"),
                    QStringLiteral("Exif.Photo.PixelYDimension")});
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("16"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

TEST_F(ExifRealPhotoTest, TheLibrarysRemarksOnAFileAreLoggedOncePerFile) {
    // A colour profile whose size field says otherwise: the library remarks on it at every read.
    const QString path = WriteFixture(FFolder.path(), QStringLiteral("profile.jpg"), [](TMetadata& m) {
        m.Exif["Exif.Image.Model"] = "E-M1";
        // An ICC profile starts with its size in four bytes; here they read 0x2A2A2A2A, which is
        // 707406378, while the profile has 128 bytes.
        m.Profile = QByteArray(128, '\x2A');
    });
    TLogCapture log;
    for (int i = 0; i < 10; ++i) {
        TExifData exif;
        ASSERT_TRUE(exif.LoadFromFile(path));
        EXPECT_EQ(exif.TagText("Exif.Image.Model"), QStringLiteral("E-M1"));
        // The mismatched profile is withheld on every load, while the log mentions it only once
        // and the other tags stay readable.
        EXPECT_TRUE(exif.ICCProfile().isEmpty());
    }
    EXPECT_EQ(log.Count(QStringLiteral("colour profile is left out")), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Count(path), 1) << log.Text().toStdString();
}
