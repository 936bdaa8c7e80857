/*
 * Serves reads from a file handle, through one block buffer or straight from the file, and offers
 * the same bytes to Qt as a QIODevice. FPosition and the buffer bounds count from the start of the
 * view window; FViewStart is added only when the file is read. A Qt read arrives in readData, goes
 * on to Read and from there to ReadDirect or ReadBuffered. While the device is open there are two
 * positions, so code here adopts QIODevice's before using its own and reports back after moving.
 * File errors during a read stay in FLastError, while failed opening, sizing and seeking raise.
 */
#include "uCachedFileStream.h"

#include <cerrno>
#include <cstring>

namespace {

// The texts are kept as the program has always written them; "%s" stands for the file name.
const QString CannotOpenText = QStringLiteral("Cannot open %s.");
const QString FileSizeFailedText = QStringLiteral("GetFileSizeEx failed for %s.");
const QString FilePointerFailedText = QStringLiteral("SetFilePointerEx failed for %s.");
const QString EndOfFileFailedText = QStringLiteral("SetEndOfFile for %s.");
const QString ViewStartNegativeText = QStringLiteral("ViewStart < 0");
const QString ViewLengthNegativeText = QStringLiteral("ViewLength < 0");
const QString ViewBeyondFileText = QStringLiteral("ViewStart + ViewLength > FileSize");
const QString NotSupportedText = QStringLiteral("Not supported");
const QString ReadNotSupportedText = QStringLiteral("Read is't supported");
const QString WriteNotSupportedText = QStringLiteral("Write is't supported");

} // namespace

// An empty buffer would make ReadBuffered report the end at once, hence the default for sizes of 0
// or less.
TBaseCachedFileStream::TBaseCachedFileStream(const QString& fileName, TFileHandle handle, int bufferSize)
    : FHandle(std::move(handle)),
      FBuffer(std::size_t(bufferSize > 0 ? bufferSize : CachedStreamDefaultBufferSize)), FFileName(fileName) {
}

TBaseCachedFileStream::~TBaseCachedFileStream() = default;

qint64 TBaseCachedFileStream::Size() const {
    return FileSize();
}

qint64 TBaseCachedFileStream::FileSize() const {
    const TFileIoResult result = FHandle.Size();
    if (!result.Ok())
        RaiseStreamError(FileSizeFailedText, result.Error);
    return result.Value;
}

qint64 TBaseCachedFileStream::Seek(qint64 offset, TSeekOrigin origin) {
    qint64 from;
    switch (origin) {
    case TSeekOrigin::Beginning:
        from = 0;
        break;
    case TSeekOrigin::Current:
        // After a peek FPosition still stands behind the peeked bytes, so the offset must count
        // from QIODevice's position.
        AdoptDevicePosition();
        from = FPosition;
        break;
    case TSeekOrigin::End:
        // Virtual, so in a view of 100 bytes an offset of -10 gives 90, wherever the file itself
        // ends.
        from = Size();
        break;
    default:
        throw ENotImplemented(NotSupportedText);
    }
    qint64 position;
    // Raises before FPosition takes the sum, so an overflow never becomes a position.
    if (__builtin_add_overflow(from, offset, &position))
        RaiseStreamError(FilePointerFailedText, EOVERFLOW);
    FPosition = position;
    // The buffer is kept: ReadBuffered tests whether it covers the new position, so short jumps
    // inside it need no file access.
    PositionChanged();
    return FPosition;
}

void TBaseCachedFileStream::SetSize(qint64 size) {
    if (const int error = FHandle.Truncate(size))
        RaiseStreamError(EndOfFileFailedText, error);
    // The buffer may hold bytes the file no longer has.
    FBufferStart = 0;
    FBufferEnd = 0;
}

qint64 TBaseCachedFileStream::Read(void*, qint64) {
    throw ENotImplemented(ReadNotSupportedText);
}

qint64 TBaseCachedFileStream::Write(const void*, qint64) {
    throw ENotImplemented(WriteNotSupportedText);
}

void TBaseCachedFileStream::RaiseLastReadError(const QString& format) const {
    // Reaching the end raises too, since CachedStreamEndOfFile is not 0.
    if (FLastError != 0)
        RaiseStreamError(format, FLastError);
}

void TBaseCachedFileStream::RaiseStreamError(const QString& format, int error) const {
    QString text = format;
    // Only the first mark is replaced, so a "%s" within the file name stays. "Cannot open %s."
    // with a.jpg and error 2 becomes "Cannot open a.jpg.2".
    if (const qsizetype at = text.indexOf(QLatin1String("%s")); at >= 0)
        text.replace(at, 2, FFileName);
    throw EStreamError(text.trimmed() + QString::number(error), error);
}

bool TBaseCachedFileStream::open(OpenMode mode) {
    if (mode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate | QIODevice::NewOnly)) {
        setErrorString(WriteNotSupportedText);
        return false;
    }
    if (!(mode & QIODevice::ReadOnly))
        return false;
    // Unbuffered: our own buffer is the one that counts, QIODevice must not keep a second.
    if (!QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered | (mode & QIODevice::Text)))
        return false;
    // Must come before PositionChanged, which does nothing while the flag is off. QIODevice::open
    // starts at 0, so a stream already at 100 has to pass that on.
    FDeviceOpen = true;
    PositionChanged();
    return true;
}

void TBaseCachedFileStream::close() {
    QIODevice::close();
    FDeviceOpen = false;
}

qint64 TBaseCachedFileStream::pos() const {
    return DevicePositionCounts() ? QIODevice::pos() : FPosition;
}

qint64 TBaseCachedFileStream::size() const {
    // Qt's size cannot fail; the read-only stream's never does.
    try {
        return Size();
    } catch (const Exception&) {
        return 0;
    }
}

bool TBaseCachedFileStream::seek(qint64 pos) {
    if (pos < 0)
        return false;
    // Seek also moves QIODevice's own position, through PositionChanged.
    Seek(pos, TSeekOrigin::Beginning);
    return true;
}

bool TBaseCachedFileStream::atEnd() const {
    return !FDeviceOpen || pos() >= size();
}

qint64 TBaseCachedFileStream::bytesAvailable() const {
    const qint64 position = pos();
    // Seek allows positions before 0 and past the end; both give 0 here, not a negative count.
    return position < 0 ? 0 : qMax(size() - position, qint64(0));
}

qint64 TBaseCachedFileStream::readData(char* data, qint64 maxSize) {
    // QIODevice has put its position where this read starts, and moves it by what we return afterwards.
    AdoptDevicePosition();
    // Keeps Read from touching QIODevice's position. Otherwise 10 bytes read at 0 would move it to
    // 10 by the seek and to 20 by the returned count.
    FDeviceReading = true;
    qint64 done;
    try {
        done = Read(data, maxSize);
        // Reaching the end stays 0, but a file error becomes -1. Bytes that arrived before an
        // error are returned as a normal short read.
        if (done == 0 && FLastError != 0 && FLastError != CachedStreamEndOfFile) {
            setErrorString(qt_error_string(FLastError));
            done = -1;
        }
    } catch (const std::exception& e) {
        // An exception must not unwind through Qt's frames.
        setErrorString(ExceptionMessage(e));
        done = -1;
    }
    FDeviceReading = false;
    return done;
}

qint64 TBaseCachedFileStream::writeData(const char*, qint64) {
    setErrorString(WriteNotSupportedText);
    return -1;
}

TReadOnlyCachedFileStream::TReadOnlyCachedFileStream(const QString& fileName, int bufferSize)
    : TReadOnlyCachedFileStream(fileName, TFileHandle(), bufferSize) {}

TReadOnlyCachedFileStream::TReadOnlyCachedFileStream(const QString& fileName, TFileHandle handle,
                                                     int bufferSize)
    : TBaseCachedFileStream(fileName, std::move(handle), bufferSize) {
    // A constructor cannot reach a descendant's override, so this class's own opening is named.
    if (!FHandle.IsOpen())
        SetHandle(TReadOnlyCachedFileStream::OpenFile(fileName));
    // Needs the open handle, as FileSize asks it.
    SetViewWindow(0, FileSize());
}

TFileHandle TReadOnlyCachedFileStream::OpenFile(const QString& fileName) {
    TFileHandle handle;
    if (const int error = handle.Open(fileName, TFileAccess::Read))
        RaiseStreamError(CannotOpenText, error);
    return handle;
}

void TReadOnlyCachedFileStream::SetViewWindow(qint64 start, qint64 length) {
    if (start < 0)
        throw ENotImplemented(ViewStartNegativeText);
    if (length < 0)
        throw ENotImplemented(ViewLengthNegativeText);
    // Subtracting avoids the overflow that start + length could have. In a file of 100 bytes,
    // start 90 allows length 10 but not 11, and start 120 fails even with length 0.
    if (length > FileSize() - start)
        throw ENotImplemented(ViewBeyondFileText);
    FViewStart = start;
    FViewLength = length;
    // Old positions and buffer bounds were relative to the old window and would now name other
    // bytes.
    FPosition = 0;
    FBufferStart = 0;
    FBufferEnd = 0;
    PositionChanged();
}

qint64 TReadOnlyCachedFileStream::Read(void* buffer, qint64 count) {
    if (count <= 0 || buffer == nullptr)
        return 0;
    AdoptDevicePosition();
    char* target = static_cast<char*>(buffer);
    // Chosen anew for each call. Both ways advance the same FPosition, so switching between them
    // continues at the same byte.
    const qint64 done = FDirectReadCount > 0 ? ReadDirect(target, count) : ReadBuffered(target, count);
    PositionChanged();
    return done;
}

qint64 TReadOnlyCachedFileStream::ReadDirect(char* buffer, qint64 count) {
    if (FPosition < 0)
        RaiseStreamError(FilePointerFailedText, EINVAL);
    // Nothing past the view is read, so a view looks like a whole file.
    const qint64 wanted = qMin(count, FViewLength - FPosition);
    if (wanted <= 0) {
        FLastError = CachedStreamEndOfFile;
        return 0;
    }
    // With a view starting at 1000, position 20 reads from file offset 1020.
    const TFileIoResult result = FHandle.ReadAt(FViewStart + FPosition, buffer, wanted);
    FLastError = result.Error;
    const qint64 done = result.Ok() ? result.Value : 0;
    FPosition += done;
    return done;
}

// Copies from the buffer and refills it as often as needed. With 16384 bytes of buffer, a read of
// 20000 from 0 in a large file takes 16384, refills, and takes 3616 more; the rest waits for the
// next read.
qint64 TReadOnlyCachedFileStream::ReadBuffered(char* buffer, qint64 count) {
    qint64 copied = 0;
    while (count > 0) {
        if (FPosition < FBufferStart || FPosition >= FBufferEnd) {
            if (FPosition < 0)
                RaiseStreamError(FilePointerFailedText, EINVAL);
            // The buffer is empty until the read succeeds, so a failure never leaves stale bytes in it.
            FBufferStart = FPosition;
            FBufferEnd = FPosition;
            // Asks for a full buffer however small the count, but never beyond the view. Past its
            // end this is negative and the file is not read.
            const qint64 wanted = qMin(qint64(FBuffer.size()), FViewLength - FPosition);
            qint64 got = 0;
            if (wanted > 0) {
                const TFileIoResult result = FHandle.ReadAt(FViewStart + FPosition, FBuffer.data(), wanted);
                FLastError = result.Error;
                // Leaves the loop without raising, so bytes copied earlier still reach the caller.
                // The buffer is empty now, so the next buffered read tries again and sets
                // FLastError anew.
                if (!result.Ok())
                    break;
                got = result.Value;
            }
            // Reached at the view's end, and also when the file turns out shorter than the view.
            if (got == 0) {
                FLastError = CachedStreamEndOfFile;
                break;
            }
            FBufferEnd = FBufferStart + got;
        }
        // At least 1 here, so each round makes progress; a short read from the file merely costs
        // another round.
        const qint64 piece = qMin(count, FBufferEnd - FPosition);
        std::memcpy(buffer, FBuffer.data() + (FPosition - FBufferStart), std::size_t(piece));
        FPosition += piece;
        buffer += piece;
        count -= piece;
        copied += piece;
    }
    return copied;
}
