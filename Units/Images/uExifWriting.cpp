#include "uExifWriting.h"

#include "uJPEGImage.h"

#include <QBuffer>
#include <QFileDevice>

namespace {

// A file or buffer we can read whole and refill; anything else could not be emptied.
bool CanBeRewritten(const QIODevice& stream) {
    const bool kindKnown = qobject_cast<const QBuffer*>(&stream) != nullptr ||
                           qobject_cast<const QFileDevice*>(&stream) != nullptr;
    const QIODevice::OpenMode mode = stream.openMode();
    return kindKnown && stream.isOpen() && stream.isReadable() && stream.isWritable() &&
           !stream.isSequential() && !mode.testFlag(QIODevice::Append) && !mode.testFlag(QIODevice::Text);
}

bool WriteFileContent(QFileDevice& file, const QByteArray& bytes) {
    return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}

// Empties the stream and writes the bytes into it; a file that fails on the way gets its old content
// back.
void ReplaceContent(QIODevice& stream, const QByteArray& bytes, const QByteArray& old) {
    if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->buffer() = bytes;
        buffer->seek(bytes.size());
        return;
    }
    auto& file = static_cast<QFileDevice&>(stream);
    if (WriteFileContent(file, bytes))
        return;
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

    exif.SetOrientation(1);
    exif.SetPixelDimensions(static_cast<quint32>(width), static_cast<quint32>(height));
    exif.RemoveThumbnail();

    if (!stream.seek(0))
        throw EExifError(QStringLiteral("Can't read the JPEG to fix: ") + stream.errorString());
    const QByteArray old = stream.readAll();
    TJPEGImage jpeg;
    if (!jpeg.LoadFromBytes(old))
        throw EExifError(QStringLiteral("Can't fix the EXIF of a stream that holds no JPEG"));
    QByteArray fixed = jpeg.Bytes();
    exif.SaveToBytes(fixed);
    ReplaceContent(stream, fixed, old);
}
