/*
 * Changes to a photo's metadata are made in a TExifData and then written back, either to a file on
 * disk or into the bytes of a picture just encoded. The position routines load a file's metadata,
 * change it and hand it to SaveExifToFile, which picks the plain or the encrypted way and then
 * puts the last-write time back. LoggedFileCall wraps both and turns exceptions into their bool
 * result. The JPEG fixes prepare the whole new content in memory and touch the stream only in the
 * last step, keeping the old bytes for a failed file write.
 */
#include "uExifWriting.h"

#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBClasses.h"
#include "uDevicePaths.h"
#include "uExifUtils.h"
#include "uFileAssociations.h"
#include "uFormatEx.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uPathUtils.h"
#include "uPlatformFiles.h"
#include "uSessionPasswords.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QFileDevice>

#include <cmath>

namespace {

const QString ExifScope = QStringLiteral("Exif");
const QString CantDecryptFileText = QStringLiteral("Can't decrypt file {0}!");
const QString CantWriteInfoText = QStringLiteral("Can't write info to file {0}!");

// The file name goes in after translation, so a translated text has to keep its {0}.
EExifError ExifFileError(const QString& text, const QString& fileName) {
    return EExifError(FormatEx(TranslateText(text, ExifScope), {fileName}));
}

// Through memory, encrypted again with the same password.
void SaveExifToEncryptedFile(TExifData& exif, const QString& fileName) {
    const QString password = SessionPasswords().FindForFile(fileName);
    // Declared outside the block because it outlives the buffer: the QBuffer that writes into it
    // is gone before SaveToBytes changes the array.
    QByteArray picture;
    {
        QBuffer plain(&picture);
        plain.open(QIODevice::ReadWrite);
        if (!DecryptFileToStream(fileName, password, plain))
            throw ExifFileError(CantDecryptFileText, fileName);
    }
    exif.SaveToBytes(picture);
    if (picture.isEmpty())
        return;
    QBuffer newPlain(&picture);
    newPlain.open(QIODevice::ReadOnly);
    // Every result but success is a failure: the file kept its old content.
    if (ResaveEncryptedFile(fileName, password, newPlain) != CryptResultOk)
        throw ExifFileError(CantWriteInfoText, fileName);
}

// The error is logged; passed on when asked to, else the result is false.
template <class TCall> bool LoggedFileCall(bool raiseOnError, TCall&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        // A file that refuses the write names itself in the message: one line, no stack.
        EventLogOnce(ExceptionMessagesText(e));
        // A bare throw passes on the original exception object, so callers still see its own type,
        // such as EExifError.
        if (raiseOnError)
            throw;
        return false;
    }
}

TExifRational Whole(double value) {
    return {static_cast<qint64>(value), 1};
}

// A file or buffer we can read whole and refill; anything else could not be emptied.
bool CanBeRewritten(const QIODevice& stream) {
    const bool kindKnown = qobject_cast<const QBuffer*>(&stream) != nullptr ||
                           qobject_cast<const QFileDevice*>(&stream) != nullptr;
    // Append would send each write to the end instead of the start, and Text would convert line
    // ends inside binary JPEG data.
    const QIODevice::OpenMode mode = stream.openMode();
    return kindKnown && stream.isOpen() && stream.isReadable() && stream.isWritable() &&
           !stream.isSequential() && !mode.testFlag(QIODevice::Append) && !mode.testFlag(QIODevice::Text);
}

// The order matters: resize(0) does not move the file position, so seek(0) must follow or the
// bytes could land behind a gap. The flush brings out errors that buffering would otherwise hide.
bool WriteFileContent(QFileDevice& file, const QByteArray& bytes) {
    return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}

// Empties the stream and writes the bytes into it; a file that fails on the way gets its old content
// back.
void ReplaceContent(QIODevice& stream, const QByteArray& bytes, const QByteArray& old) {
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        // Assigning the array directly does not move the buffer's position, hence the seek to the
        // end after it.
        buffer->buffer() = bytes;
        buffer->seek(bytes.size());
        return;
    }
    // The cast relies on CanBeRewritten, which lets through only a QBuffer or a QFileDevice.
    auto& file = static_cast<QFileDevice&>(stream);
    if (WriteFileContent(file, bytes))
        return;
    // Taken before the old content is written back, since that write can change the error text.
    const QString reason = file.errorString();
    WriteFileContent(file, old);
    throw EExifError(QStringLiteral("Can't write the fixed JPEG: ") + reason);
}

} // namespace

void FixJPEGExif(TExifData& exif, QIODevice& stream, int width, int height) {
    if (width < 0 || height < 0)
        throw EExifError(
            QStringLiteral("Can't fix the EXIF of a JPEG of %1 x %2 pixels").arg(width).arg(height));
    if (!CanBeRewritten(stream))
        throw EExifError(QStringLiteral("Can't fix the EXIF of a JPEG in a stream that cannot be rewritten"));

    // The copied orientation belongs to the photo's former pixels; a 6 left here would make
    // viewers turn the upright picture once more.
    exif.SetOrientation(1);
    exif.SetPixelDimensions(static_cast<quint32>(width), static_cast<quint32>(height));
    exif.RemoveThumbnail();

    if (!stream.seek(0))
        throw EExifError(QStringLiteral("Can't read the JPEG to fix: ") + stream.errorString());
    // Serves twice: as the source of the JPEG and as the content ReplaceContent puts back if
    // writing to a file fails.
    const QByteArray old = stream.readAll();
    TJPEGImage jpeg;
    if (!jpeg.LoadFromBytes(old))
        throw EExifError(QStringLiteral("Can't fix the EXIF of a stream that holds no JPEG"));
    QByteArray fixed = jpeg.Bytes();
    exif.SaveToBytes(fixed);
    ReplaceContent(stream, fixed, old);
}

void FixEncodedPictureExif(TExifData& exif, QByteArray& picture, int width, int height, bool upright) {
    if (width < 0 || height < 0)
        throw EExifError(
            QStringLiteral("Can't fix the EXIF of a picture of %1 x %2 pixels").arg(width).arg(height));
    if (upright)
        exif.SetOrientation(1);
    if (exif.HasExifTags()) {
        exif.SetPixelDimensions(static_cast<quint32>(width), static_cast<quint32>(height));
        exif.RemoveThumbnail();
    }
    exif.SaveToBytes(picture);
}

bool CanSaveEXIF(const QString& fileName) {
    const QString extension = GetExt(fileName);
    if (extension.isEmpty())
        return false;
    // The table's row names the class whether or not its picture unit has registered it yet.
    const TFileAssociation* row =
        TFileAssociations::Instance().GetAssociationByExt(u'.' + extension.toLower());
    if (row == nullptr)
        return false;
    // The classes are compared by name, so renaming one of them means changing the text here too.
    const QString className = row->GraphicClass.Name();
    // PNG keeps the EXIF in a text chunk and the XMP in its own; GIF and BMP have room for neither.
    return className == QLatin1String("TJPEGImage") || className == QLatin1String("TAnimatedJPEG") ||
           className == QLatin1String("TTiffImage") || className == QLatin1String("TPSDGraphic") ||
           className == QLatin1String("TPNGImage");
}

// No value instead of 0 on failure, because 0 is itself a valid time, the start of 1970.
std::optional<qint64> GetFileModifiedDate(const QString& fileName) {
    qint64 modified = 0;
    if (!PlatformGetFileModifiedNs(fileName, modified))
        return std::nullopt;
    return modified;
}

void SaveExifToFile(TExifData& exif, const QString& fileName) {
    if (IsDevicePath(fileName))
        return;
    // Must be read before the save, which changes it. When it can't be read, the metadata is still
    // written and the file keeps its new time.
    const std::optional<qint64> modified = GetFileModifiedDate(fileName);
    if (IsEncryptedFile(fileName))
        SaveExifToEncryptedFile(exif, fileName);
    else
        exif.SaveToFile(fileName);
    // Only logged, since the metadata is already in the file by now and the save itself has
    // succeeded.
    if (modified && !PlatformSetFileModifiedNs(fileName, *modified))
        EventLog(QStringLiteral("The last-write time of %1 could not be put back").arg(fileName));
}

bool SaveFileGPSLocation(const QString& fileName, const TGeoLocation& location, bool raiseOnError) {
    return LoggedFileCall(raiseOnError, [&] {
        TExifData exif;
        // Raising matters here: a failed read that merely gave false would leave exif empty, and
        // the save would then go on with metadata holding nothing but the position.
        LoadExifFromFile(exif, fileName, true);
        TGPSCoordinate latitude;
        DegreesToExifFractions(location.Latitude, latitude.Degrees, latitude.Minutes, latitude.Seconds);
        // DegreesToExifFractions drops the sign, so the reference letter alone carries it; 0
        // counts as north, and below as east.
        latitude.Reference = location.Latitude >= 0 ? u'N' : u'S';
        TGPSCoordinate longitude;
        DegreesToExifFractions(location.Longitude, longitude.Degrees, longitude.Minutes, longitude.Seconds);
        longitude.Reference = location.Longitude >= 0 ? u'E' : u'W';
        exif.SetGPSLatitude(latitude);
        exif.SetGPSLongitude(longitude);
        SaveExifToFile(exif, fileName);
    });
}

bool DeleteFileGPSLocation(const QString& fileName, bool raiseOnError) {
    return LoggedFileCall(raiseOnError, [&] {
        TExifData exif;
        LoadExifFromFile(exif, fileName, true);
        // Leaving the lambda early counts as success: the result is true and the file is not
        // rewritten.
        if (exif.Empty())
            return;
        exif.RemoveGPSPosition();
        SaveExifToFile(exif, fileName);
    });
}

// Each step takes the fraction the last one left, times 60. For -33.8688: 33 degrees, 0.8688 * 60
// = 52.128 gives 52 minutes, and 0.128 * 60 = 7.68 seconds is stored as 7680/1000.
void DegreesToExifFractions(double value, TExifRational& degrees, TExifRational& minutes,
                            TExifRational& seconds) {
    const double a = std::abs(value);
    const double m = (a - std::trunc(a)) * 60.0;
    degrees = Whole(std::trunc(a));
    minutes = Whole(std::trunc(m));
    // nearbyint rounds in the default mode: to nearest, ties to even.
    seconds = {static_cast<qint64>(std::nearbyint((m - std::trunc(m)) * 60.0 * 1000.0)), 1000};
}

void FixJPEGStreamExif(QIODevice& stream, int width, int height) {
    // Needed only for the failure path; after success the stream stays at its end, where
    // ReplaceContent leaves it.
    const qint64 position = stream.pos();
    try {
        if (!stream.seek(0))
            throw EExifError(QStringLiteral("Can't read the JPEG to fix: ") + stream.errorString());
        const QByteArray bytes = stream.readAll();
        TExifData exif;
        exif.LoadFromBytes(bytes);
        FixJPEGExif(exif, stream, width, height);
    } catch (const std::exception& e) {
        EventLogException(e);
        stream.seek(position);
    }
}
