/*
 * Turns the edited picture into the bytes of a file and puts them on disk. EncodeEditorPicture
 * works in memory: it encodes, adds the metadata, then encrypts if a password is given, and
 * reports failure as an empty array. WriteEditorPicture runs it before touching the file, so a
 * picture that cannot be encoded leaves the disk as it was. Its own result is an error text, empty
 * on success.
 */
#include "uEditorSaving.h"

#include "uCryptFiles.h"
#include "uExifWriting.h"
#include "uGIFImage.h"
#include "uGraphicClass.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLockFiles.h"
#include "uLogger.h"
#include "uPictureConversion.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Milliseconds handed to TLockFiles: 10 seconds before the write begins, 1 second once it is
// committed.
constexpr int LockBeforeWriteMs = 10000;
constexpr int LockAfterWriteMs = 1000;

// Without a dot, as ClassByExtension is asked with it.
QString ExtensionOf(TEditorSaveFormat format) {
    switch (format) {
    case TEditorSaveFormat::Jpeg:
        return QStringLiteral("jpg");
    case TEditorSaveFormat::Gif:
        return QStringLiteral("gif");
    case TEditorSaveFormat::Bmp:
        return QStringLiteral("bmp");
    case TEditorSaveFormat::Png:
        return QStringLiteral("png");
    case TEditorSaveFormat::Tiff:
        return QStringLiteral("tif");
    }
    return QStringLiteral("jpg");
}

// A PNG and a TIFF keep the picture's transparency; the other formats get its 24-bit pixels.
QImage PixelsFor(const QImage& picture, TEditorSaveFormat format) {
    const bool alpha =
        picture.hasAlphaChannel() && (format == TEditorSaveFormat::Png || format == TEditorSaveFormat::Tiff);
    return picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
}

} // namespace

// The order matters: metadata goes into the finished encoding, and encryption comes last so that
// it covers the metadata too. A metadata exception is caught by the inner try and the bytes carry
// on; an exception while encoding or encrypting ends in an empty result.
QByteArray EncodeEditorPicture(const QImage& picture, const TEditorEncodeOptions& options,
                               const QString& fileName) {
    if (picture.isNull())
        return {};
    const TGraphicClass graphicClass =
        TPictureFormats::Instance().ClassByExtension(ExtensionOf(options.Format));
    std::unique_ptr<TGraphic> graphic = graphicClass.Create();
    if (!graphic)
        return {};
    QByteArray bytes;
    try {
        if (auto* gif = dynamic_cast<TGIFImage*>(graphic.get()))
            gif->SetDithering(true); // the colour map made for the picture
        AssignToGraphic(*graphic, PixelsFor(picture, options.Format));
        const bool jpeg = options.Format == TEditorSaveFormat::Jpeg;
        if (jpeg)
            SetJPEGGraphicSaveOptions(options.JpegSection, *graphic);
        bytes = graphic->SaveToBytes();
        if (bytes.isEmpty())
            return {};
        // The photo's metadata goes along where the format can hold it, describing the upright pixels.
        try {
            if (jpeg && options.LoadInfo) {
                // Taken before the metadata goes in, so that the growth of bytes afterwards gives
                // the metadata's size.
                const qint64 pictureBytes = bytes.size();
                // Captures by reference: the second call works on the re-encoded bytes and the new
                // graphic, not on the first ones.
                const auto withExif = [&] {
                    QBuffer stream(&bytes);
                    stream.open(QIODevice::ReadWrite);
                    options.LoadInfo->AppendExifToStream(stream, *graphic);
                };
                withExif();
                // A size to reach counts the whole file: the picture is made smaller by what the
                // metadata takes.
                const qint64 target = JPEGOptimizeTarget(options.JpegSection);
                // With a target of 100000, a picture of 95000 and 107000 after the metadata, the
                // second encoding is told to leave 12000 free. The last test skips this when the
                // metadata added nothing, as there would be nothing to make room for. It is done
                // once; the new size is not checked again.
                if (target > 0 && bytes.size() > target && bytes.size() > pictureBytes) {
                    // From the picture again, not from its first encoding.
                    graphic = graphicClass.Create();
                    AssignToGraphic(*graphic, PixelsFor(picture, options.Format));
                    SetJPEGGraphicSaveOptions(options.JpegSection, *graphic, bytes.size() - pictureBytes);
                    bytes = graphic->SaveToBytes();
                    if (bytes.isEmpty())
                        return {};
                    withExif();
                }
            } else if ((options.Format == TEditorSaveFormat::Tiff ||
                        options.Format == TEditorSaveFormat::Png) &&
                       options.LoadInfo) {
                // Null or empty metadata leaves the encoded bytes untouched.
                if (TExifData* exif = options.LoadInfo->GetExifData(); exif && !exif->Empty())
                    FixEncodedPictureExif(*exif, bytes, graphic->Width(), graphic->Height(), true);
            }
        } catch (const std::exception& e) {
            // The picture itself is still worth writing.
            EventLogException(e);
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        return {};
    }
    if (options.Password.isEmpty())
        return bytes;
    QBuffer plain(&bytes);
    plain.open(QIODevice::ReadOnly);
    // A separate buffer, because bytes is still being read while the encrypted data is written.
    QByteArray encrypted;
    QBuffer sink(&encrypted);
    sink.open(QIODevice::WriteOnly);
    try {
        // A failed encryption gives no bytes at all, so the caller stops instead of writing the
        // plain picture where a password was asked for.
        if (!EnryptStreamV3(plain, sink, options.Password, {}, nullptr, fileName))
            return {};
    } catch (const std::exception& e) {
        EventLogException(e);
        return {};
    }
    return encrypted;
}

// No name or no file gives the default stamp, with Exists false, which ChangedOnDisk takes as
// nothing to lose.
TDiskStamp DiskStampOf(const QString& fileName) {
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return {};
    return {true, file.size(), file.lastModified()};
}

QString WriteEditorPicture(const QImage& picture, const QString& fileName,
                           const TEditorEncodeOptions& options) {
    const QByteArray bytes = EncodeEditorPicture(picture, options, fileName);
    if (bytes.isEmpty())
        return QStringLiteral("the picture could not be encoded");
    TLockFiles::Instance().AddLockedFile(fileName, LockBeforeWriteMs);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so on the
    // error returns below the earlier file keeps its contents.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write (a full disc, a size limit) raises no error of its own: it is counted here.
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which sets an error text of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return file.error() == QFileDevice::NoError ? QStringLiteral("short write") : error;
    }
    // The replacement happens here and can still fail, so success is reported only after it.
    if (!file.commit())
        return file.errorString();
    TLockFiles::Instance().AddLockedFile(fileName, LockAfterWriteMs);
    return {};
}
