#pragma once
// A read-only file stream with a buffer of its own, for decoders that read a file in many small pieces.
// It is a QIODevice too, for Qt's readers: closed until someone opens it for reading (QImageReader does
// so itself), then unbuffered and sharing the stream's position. One thread uses a stream at a time.

#include "uExceptions.h"
#include "uFileHandle.h"

#include <QIODevice>
#include <vector>

class EStreamError : public Exception {
public:
    EStreamError(const QString& message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; } // the system's error number, or CachedStreamEndOfFile
private:
    int FErrorCode;
};

class ENotImplemented : public Exception {
public:
    using Exception::Exception;
};

enum class TSeekOrigin { Beginning, Current, End };

constexpr int CachedStreamDefaultBufferSize = 16384;
// Last error of a read that found no more bytes; the stream's own code, not an errno.
constexpr int CachedStreamEndOfFile = 38;

// These interfaces are views of a stream, not owners: the stream's owner frees it.
class ILastReadError {
public:
    // Raises EStreamError with `format` ("%s" stands for the file name) when the last read failed.
    virtual void RaiseLastReadError(const QString& format) const = 0;

protected:
    ~ILastReadError() = default;
};

class IDirectReadCounter {
public:
    // While the counter is above 0 every Read goes straight to the file, past the buffer.
    virtual void IncreaseDirectRead() = 0;
    virtual void DecreaseDirectRead() = 0;

protected:
    ~IDirectReadCounter() = default;
};

// Holds the file, the buffer and the position; reading and opening are its descendants' work.
class TBaseCachedFileStream : public QIODevice, public ILastReadError {
public:
    ~TBaseCachedFileStream() override;

    // The stream's size; the file's by default. Raises EStreamError when the system cannot tell.
    virtual qint64 Size() const;
    // The file's size from the system. Raises EStreamError.
    qint64 FileSize() const;
    // Returns the new position; it may lie before 0 or past the end. Another origin raises ENotImplemented.
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    // Ends the file at `size`; the position stays. Needs a handle opened for writing; raises EStreamError.
    void SetSize(qint64 size);
    // Both raise ENotImplemented here.
    virtual qint64 Read(void* buffer, qint64 count);
    virtual qint64 Write(const void* buffer, qint64 count);

    const QString& FileName() const { return FFileName; }
    int LastError() const { return FLastError; }
    void RaiseLastReadError(const QString& format) const override;

    // QIODevice: reads go through Read, positions through Seek; errors come back as -1 and errorString().
    // Opening for writing fails; opening keeps the stream's position.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    qint64 pos() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    // Keeps `handle` (an invalid one: the descendant opens the file and calls SetHandle); a buffer size of
    // 0 or less means CachedStreamDefaultBufferSize.
    TBaseCachedFileStream(const QString& fileName, TFileHandle handle, int bufferSize);
    virtual TFileHandle OpenFile(const QString& fileName) = 0;
    void SetHandle(TFileHandle handle) { FHandle = std::move(handle); }
    // Raises EStreamError with `format` ("%s" stands for the file name) and `error` appended.
    [[noreturn]] void RaiseStreamError(const QString& format, int error) const;
    // While the device is open, QIODevice keeps a position of its own, and peek() puts it back without
    // asking us: before using the position, Read takes over QIODevice's; after moving it, it tells
    // QIODevice the new one. A closed device costs nothing here.
    void AdoptDevicePosition() {
        if (DevicePositionCounts())
            FPosition = QIODevice::pos();
    }
    void PositionChanged() {
        if (DevicePositionCounts())
            QIODevice::seek(FPosition);
    }

    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

    TFileHandle FHandle;
    std::vector<char> FBuffer;
    qint64 FPosition = 0;
    qint64 FBufferStart = 0;
    qint64 FBufferEnd = 0;
    int FLastError = 0;

private:
    // In step with QIODevice's: not while QIODevice itself reads, nor before 0, where it cannot go.
    bool DevicePositionCounts() const { return FDeviceOpen && !FDeviceReading && FPosition >= 0; }

    QString FFileName;
    bool FDeviceOpen = false;
    bool FDeviceReading = false;
};

// Reads a view window of the file (all of it at first) as if it were the whole stream: positions count
// from the view's start and reading stops at its end.
class TReadOnlyCachedFileStream : public TBaseCachedFileStream, public IDirectReadCounter {
public:
    // Opens the file for reading; raises EStreamError when it cannot.
    explicit TReadOnlyCachedFileStream(const QString& fileName, int bufferSize = 0);
    // Reads through `handle` (owned when the handle owns its descriptor); an invalid one opens the file.
    TReadOnlyCachedFileStream(const QString& fileName, TFileHandle handle, int bufferSize);

    qint64 Size() const override { return FViewLength; }
    // Raises ENotImplemented for a window outside the file; moves the position and the buffer to 0.
    void SetViewWindow(qint64 start, qint64 length);
    qint64 ViewStart() const { return FViewStart; }
    qint64 ViewLength() const { return FViewLength; }

    // Blocks on the file when the buffer does not hold the bytes. Returns fewer bytes than `count` at the
    // view's end (LastError becomes CachedStreamEndOfFile) or when the file fails (LastError is its errno).
    // Raises EStreamError when the position lies before the view.
    qint64 Read(void* buffer, qint64 count) override;

    void IncreaseDirectRead() override { ++FDirectReadCount; }
    void DecreaseDirectRead() override { --FDirectReadCount; }

protected:
    TFileHandle OpenFile(const QString& fileName) override;

private:
    qint64 ReadDirect(char* buffer, qint64 count);
    qint64 ReadBuffered(char* buffer, qint64 count);

    qint64 FViewStart = 0;
    qint64 FViewLength = 0;
    qint32 FDirectReadCount = 0;
};
