/*
 * Drives a seekable file stream that reads through one buffer, can be narrowed to a window of the
 * file and can be told to read past the buffer. The test files hold a pattern computed from the
 * byte offset, so a wrong position shows up as wrong bytes. TSystemReads tells reads served from
 * the buffer from those that reach the file. The later tests open the same object as a QIODevice,
 * where Qt's calls and the stream's own share one position, and end by decoding an image through a
 * window.
 */
#include "TextTestSupport.h"
#include "uCachedFileStream.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Byte i of every test file; 251 is prime, so no buffer size lines up with the pattern.
char PatternByte(qint64 i) {
    return char(i % 251);
}

// Here from is an offset in the file, not in a view: position 130 in a view that starts at 1000 is
// Pattern(1130, ...).
QByteArray Pattern(qint64 from, qint64 count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        bytes[i] = PatternByte(from + i);
    return bytes;
}

// Counts the reads that reached the system while it lives.
class TSystemReads {
public:
    quint64 Count() const { return FileSystemReadCount() - FStart; }

private:
    // Taken at construction, so reads made before the object exists are left out; the tests place
    // it after their preparatory reads.
    quint64 FStart = FileSystemReadCount();
};

class TCachedFileStream : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(FRoot.isValid()); }

    QString MakeFile(qint64 size, const QString& name = QStringLiteral("data.bin")) {
        const QString path = FRoot.filePath(name);
        // The local QFile closes on return, which flushes the data before a stream opens the path.
        // A second call with the same name replaces the file.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(Pattern(0, size)), size);
        return path;
    }

    static QByteArray ReadBytes(TReadOnlyCachedFileStream& stream, qint64 count) {
        QByteArray bytes(count, Qt::Uninitialized);
        // Cut to the count that Read returned, so comparing with Pattern checks the length as well
        // as the bytes.
        bytes.resize(stream.Read(bytes.data(), count));
        return bytes;
    }

    QTemporaryDir FRoot;
};

// A stream made straight on the base class, which reads nothing itself.
class TBareStream : public TBaseCachedFileStream {
public:
    explicit TBareStream(const QString& fileName) : TBaseCachedFileStream(fileName, TFileHandle(), 0) {
        // The base starts with an empty handle and the file is opened here, because a virtual call
        // made in the base constructor would not reach this class's OpenFile.
        SetHandle(TBareStream::OpenFile(fileName));
    }

protected:
    TFileHandle OpenFile(const QString& fileName) override {
        TFileHandle handle;
        handle.Open(fileName, TFileAccess::Read);
        return handle;
    }
};

// Returns the message of a TException, or a marker when nothing was raised, so one comparison
// checks both type and text. An exception of another type passes through and fails the test.
template <typename TException, typename TCall> QString MessageOf(TCall&& call) {
    try {
        call();
    } catch (const TException& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

TEST_F(TCachedFileStream, ReadingPastTheEndReturnsFewerBytesAndSetsEndOfFile) {
    TReadOnlyCachedFileStream stream(MakeFile(100));
    stream.Seek(90, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 20), Pattern(90, 10));
    EXPECT_EQ(stream.LastError(), CachedStreamEndOfFile);
    // A seek by 0 from the current position only reports it. It moved by the 10 bytes delivered,
    // not by the 20 asked for.
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::Current), 100);

    EXPECT_EQ(ReadBytes(stream, 5), QByteArray());
    EXPECT_EQ(stream.LastError(), CachedStreamEndOfFile);

    // A read that the file answers clears the error again.
    stream.Seek(0, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 5), Pattern(0, 5));
    EXPECT_EQ(stream.LastError(), 0);
}

TEST_F(TCachedFileStream, SmallReadsShareOneSystemRead) {
    TReadOnlyCachedFileStream stream(MakeFile(40000), 16384);
    const TSystemReads reads;
    // This first read fills the 16384-byte buffer, and the next one is served from it.
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(0, 10));
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(10, 10));
    EXPECT_EQ(reads.Count(), 1u);

    // A read that runs past the buffer refills it once and continues seamlessly.
    stream.Seek(16380, TSeekOrigin::Beginning);
    // Four bytes, 16380 to 16383, are still in the buffer; the other six need the refill.
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(16380, 10));
    EXPECT_EQ(reads.Count(), 2u);
}

TEST_F(TCachedFileStream, SeekingBackInsideTheBufferReadsNothingFromTheFile) {
    TReadOnlyCachedFileStream stream(MakeFile(40000), 1000);
    stream.Seek(5000, TSeekOrigin::Beginning);
    // Loads the buffer from offset 5000 and leaves the position at 5100, so the step back by 50
    // lands on 5050.
    EXPECT_EQ(ReadBytes(stream, 100), Pattern(5000, 100));

    // Counts from here on, leaving out the read that filled the buffer.
    const TSystemReads reads;
    EXPECT_EQ(stream.Seek(-50, TSeekOrigin::Current), 5050);
    EXPECT_EQ(ReadBytes(stream, 20), Pattern(5050, 20));
    stream.Seek(5000, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 1), Pattern(5000, 1));
    EXPECT_EQ(reads.Count(), 0u);

    // One byte before the buffer is outside it.
    stream.Seek(4999, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 1), Pattern(4999, 1));
    EXPECT_EQ(reads.Count(), 1u);
}

TEST_F(TCachedFileStream, RaisedDirectReadCounterSendsEveryReadToTheFile) {
    TReadOnlyCachedFileStream stream(MakeFile(1000));
    IDirectReadCounter& counter = stream;
    // The calls nest: two up and one down leave the counter at 1, so reads still go straight to
    // the file.
    counter.IncreaseDirectRead();
    counter.IncreaseDirectRead();
    counter.DecreaseDirectRead();

    const TSystemReads reads;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadBytes(stream, 10), Pattern(i * 10, 10));
    EXPECT_EQ(reads.Count(), 3u);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::Current), 30);

    stream.Seek(995, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(995, 5));
    // A direct read that comes back short is no error. Only the next one, which gets nothing,
    // reports the end, whereas a buffered read reports it as soon as it falls short.
    EXPECT_EQ(stream.LastError(), 0);
    EXPECT_EQ(ReadBytes(stream, 10), QByteArray());
    EXPECT_EQ(stream.LastError(), CachedStreamEndOfFile);

    // Brings the counter back to 0, which turns buffering on again: two small reads, one system
    // read.
    counter.DecreaseDirectRead();
    stream.Seek(0, TSeekOrigin::Beginning);
    const TSystemReads buffered;
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(0, 10));
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(10, 10));
    EXPECT_EQ(buffered.Count(), 1u);
}

TEST_F(TCachedFileStream, BufferSizeZeroOrLessMeansTheDefault) {
    const QString path = MakeFile(40000);
    const struct {
        int Requested;
        qint64 Effective;
    } cases[] = {{0, 16384}, {-5, 16384}, {16384, 16384}, {100, 100}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Requested);
        TReadOnlyCachedFileStream stream(path, test.Requested);
        // Fills the buffer from offset 0, which makes its size measurable: the last byte inside
        // costs no system read, the next byte costs one. With size 100 these are the bytes at 99
        // and 100.
        ReadBytes(stream, 1);
        const TSystemReads reads;
        stream.Seek(test.Effective - 1, TSeekOrigin::Beginning);
        EXPECT_EQ(ReadBytes(stream, 1), Pattern(test.Effective - 1, 1));
        EXPECT_EQ(reads.Count(), 0u);
        EXPECT_EQ(ReadBytes(stream, 1), Pattern(test.Effective, 1));
        EXPECT_EQ(reads.Count(), 1u);
    }
}

TEST_F(TCachedFileStream, ViewWindowRejectsWindowsOutsideTheFile) {
    TReadOnlyCachedFileStream stream(MakeFile(100));
    const struct {
        qint64 Start;
        qint64 Length;
        // An empty text marks a window that must be accepted.
        QString Error;
    } cases[] = {
        {-1, 10, QStringLiteral("ViewStart < 0")},
        {10, 91, QStringLiteral("ViewStart + ViewLength > FileSize")},
        {101, 0, QStringLiteral("ViewStart + ViewLength > FileSize")},
        {0, std::numeric_limits<qint64>::max(), QStringLiteral("ViewStart + ViewLength > FileSize")},
        {std::numeric_limits<qint64>::max(), 1, QStringLiteral("ViewStart + ViewLength > FileSize")},
        {10, -1, QStringLiteral("ViewLength < 0")},
        {0, 100, QString()},
        {100, 0, QString()},
        {10, 90, QString()},
    };
    // One stream serves all rows. The window 10, 90 is accepted right after the empty one at 100,
    // so the limits are those of the file and not of the current view. An empty window may start
    // at the end, 100, but not at 101. The rows with the largest qint64 must be refused too,
    // although start plus length can overflow there.
    for (const auto& test : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(test.Start).arg(test.Length).toStdString());
        if (test.Error.isEmpty()) {
            EXPECT_NO_THROW(stream.SetViewWindow(test.Start, test.Length));
            EXPECT_EQ(stream.ViewStart(), test.Start);
            EXPECT_EQ(stream.Size(), test.Length);
        } else {
            EXPECT_EQ(MessageOf<ENotImplemented>([&] { stream.SetViewWindow(test.Start, test.Length); }),
                      test.Error);
        }
    }
}

TEST_F(TCachedFileStream, ReadsInsideAViewSeeOnlyTheView) {
    TReadOnlyCachedFileStream stream(MakeFile(5000), 64);
    EXPECT_EQ(stream.Size(), 5000);
    stream.Seek(300, TSeekOrigin::Beginning);
    // Leaves a position and buffered bytes from outside the coming window; neither may show
    // through it.
    ReadBytes(stream, 10);

    stream.SetViewWindow(1000, 150);
    // Setting a window puts the position back to 0, counted from the start of the window.
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::Current), 0);
    EXPECT_EQ(stream.Size(), 150);
    EXPECT_EQ(stream.FileSize(), 5000);
    EXPECT_EQ(ReadBytes(stream, 10), Pattern(1000, 10));
    // 150 - 20 = 130 in the window, which is offset 1130 in the file.
    EXPECT_EQ(stream.Seek(-20, TSeekOrigin::End), 130);
    const TSystemReads reads;
    // The file has more bytes, but the read stops at the window's end after 20. The 64-byte buffer
    // loaded at 1000 does not reach this far, hence one system read.
    EXPECT_EQ(ReadBytes(stream, 100), Pattern(1130, 20));
    EXPECT_EQ(stream.LastError(), CachedStreamEndOfFile);
    EXPECT_EQ(reads.Count(), 1u);

    // Direct reads keep to the window as well: from 140, ten bytes are left, then none.
    stream.IncreaseDirectRead();
    stream.Seek(140, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadBytes(stream, 100), Pattern(1140, 10));
    EXPECT_EQ(ReadBytes(stream, 100), QByteArray());
    EXPECT_EQ(stream.LastError(), CachedStreamEndOfFile);
}

TEST_F(TCachedFileStream, SeekCountsFromEachOriginWithoutLimits) {
    TReadOnlyCachedFileStream stream(MakeFile(100));
    const struct {
        qint64 Offset;
        TSeekOrigin Origin;
        qint64 Position;
    } steps[] = {
        {10, TSeekOrigin::Beginning, 10}, {5, TSeekOrigin::Current, 15},     {-15, TSeekOrigin::Current, 0},
        {-10, TSeekOrigin::End, 90},      {20, TSeekOrigin::End, 120},       {-3, TSeekOrigin::Beginning, -3},
        {0, TSeekOrigin::Current, -3},    {1000, TSeekOrigin::Current, 997},
    };
    // The steps build on each other, so their order matters: after -3, moving by 1000 gives 997.
    // Positions before the start or past the end are accepted here.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Position);
        EXPECT_EQ(stream.Seek(step.Offset, step.Origin), step.Position);
        EXPECT_EQ(stream.pos(), step.Position);
    }
    EXPECT_EQ(MessageOf<ENotImplemented>([&] { stream.Seek(0, static_cast<TSeekOrigin>(7)); }),
              QStringLiteral("Not supported"));
    // The refused origin has not moved the position.
    EXPECT_EQ(stream.pos(), 997);

    stream.Seek(std::numeric_limits<qint64>::max(), TSeekOrigin::Beginning);
    // The sum would overflow qint64, so it raises and the position stays where it was.
    EXPECT_THROW(stream.Seek(1, TSeekOrigin::Current), EStreamError);
    EXPECT_EQ(stream.pos(), std::numeric_limits<qint64>::max());
}

TEST_F(TCachedFileStream, ErrorTextsCarryTheFileNameAndTheErrorNumber) {
    // The number after the last dot is the system's errno: 2 for a missing file, 21 for a
    // directory, 9 for a bad descriptor and 22 for an invalid position.
    const QString missing = FRoot.filePath(QStringLiteral("missing.gif"));
    EXPECT_EQ(MessageOf<EStreamError>([&] { TReadOnlyCachedFileStream stream(missing); }),
              QStringLiteral("Cannot open %1.2").arg(missing));
    EXPECT_EQ(MessageOf<EStreamError>([&] { TReadOnlyCachedFileStream stream(FRoot.path()); }),
              QStringLiteral("Cannot open %1.21").arg(FRoot.path()));
    // A descriptor that names nothing.
    EXPECT_EQ(
        MessageOf<EStreamError>([&] { TReadOnlyCachedFileStream(missing, TFileHandle::Borrow(999999), 0); }),
        QStringLiteral("GetFileSizeEx failed for %1.9").arg(missing));

    TReadOnlyCachedFileStream stream(MakeFile(10));
    // The seek itself succeeds; the negative position fails only when a read needs it, both
    // buffered and direct.
    stream.Seek(-1, TSeekOrigin::Beginning);
    EXPECT_EQ(MessageOf<EStreamError>([&] { ReadBytes(stream, 1); }),
              QStringLiteral("SetFilePointerEx failed for %1.22").arg(stream.FileName()));
    stream.IncreaseDirectRead();
    EXPECT_EQ(MessageOf<EStreamError>([&] { ReadBytes(stream, 1); }),
              QStringLiteral("SetFilePointerEx failed for %1.22").arg(stream.FileName()));

    // Written out instead of using MessageOf because the error code is wanted here, not the text.
    try {
        TReadOnlyCachedFileStream stream(missing);
        ADD_FAILURE() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
    }
}

TEST_F(TCachedFileStream, LastReadErrorIsRaisedOnlyAfterAFailedRead) {
    TReadOnlyCachedFileStream stream(MakeFile(10), 4);
    const ILastReadError& errors = stream;
    // Before any read there is no error to raise.
    EXPECT_NO_THROW(errors.RaiseLastReadError(QStringLiteral("Read failed for %s.")));
    // Five bytes through a 4-byte buffer need a refill, which is not a failure.
    ReadBytes(stream, 5);
    EXPECT_NO_THROW(errors.RaiseLastReadError(QStringLiteral("Read failed for %s.")));
    // Only five bytes are left, so the read runs into the end of the file, which counts as a
    // failed read here.
    ReadBytes(stream, 10);
    // The text is trimmed before the number is put to it.
    EXPECT_EQ(
        MessageOf<EStreamError>([&] { errors.RaiseLastReadError(QStringLiteral("  Read failed for %s. ")); }),
        QStringLiteral("Read failed for %1.38").arg(stream.FileName()));
}

TEST_F(TCachedFileStream, SetSizeEndsTheFileThroughAWritableHandle) {
    const QString path = MakeFile(100);
    {
        // The inner block destroys the stream before the size is checked by path.
        TFileHandle handle;
        ASSERT_EQ(handle.Open(path, TFileAccess::ReadWrite), 0);
        TReadOnlyCachedFileStream stream(path, std::move(handle), 0);
        stream.Seek(50, TSeekOrigin::Beginning);
        // The buffer now holds bytes on both sides of the coming cut at 55.
        EXPECT_EQ(ReadBytes(stream, 10), Pattern(50, 10));
        stream.SetSize(55);
        EXPECT_EQ(stream.FileSize(), 55);
        // The position stays at 60 although it now lies past the end.
        EXPECT_EQ(stream.Seek(0, TSeekOrigin::Current), 60);
        // The buffer does not keep the bytes that are gone.
        stream.Seek(50, TSeekOrigin::Beginning);
        EXPECT_EQ(ReadBytes(stream, 10), Pattern(50, 5));
    }
    EXPECT_EQ(QFileInfo(path).size(), 55);

    TReadOnlyCachedFileStream readOnly(path);
    const QString message = MessageOf<EStreamError>([&] { readOnly.SetSize(10); });
    // Only the start of the text is compared, so the test does not depend on which error number
    // the system gives.
    EXPECT_TRUE(message.startsWith(QStringLiteral("SetEndOfFile for %1.").arg(path)))
        << message.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 55);
}

TEST_F(TCachedFileStream, BorrowedHandleStaysOpenAfterTheStream) {
    const QString path = MakeFile(100);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    {
        TReadOnlyCachedFileStream stream(path, TFileHandle::Borrow(file.handle()), 0);
        EXPECT_EQ(ReadBytes(stream, 3), Pattern(0, 3));
    }
    // QFile still reads from its own start: the descriptor is open and the stream's reading has
    // not disturbed it.
    EXPECT_EQ(file.read(4), Pattern(0, 4));
}

TEST_F(TCachedFileStream, BaseStreamNeitherReadsNorWrites) {
    TBareStream bare(MakeFile(100));
    char byte = 0;
    EXPECT_EQ(MessageOf<ENotImplemented>([&] { bare.Read(&byte, 1); }),
              QStringLiteral("Read is't supported"));
    EXPECT_EQ(MessageOf<ENotImplemented>([&] { bare.Write(&byte, 1); }),
              QStringLiteral("Write is't supported"));
    // Size and Seek work without any reading, so the base class can offer them itself.
    EXPECT_EQ(bare.Size(), 100);
    EXPECT_EQ(bare.Seek(-1, TSeekOrigin::End), 99);
    // Through QIODevice the refusal is an error result, not an exception.
    ASSERT_TRUE(bare.open(QIODevice::ReadOnly));
    EXPECT_EQ(bare.read(&byte, 1), -1);
    EXPECT_EQ(bare.errorString(), QStringLiteral("Read is't supported"));

    // The reading class replaces Read but keeps the base's refusal to write.
    TReadOnlyCachedFileStream stream(bare.FileName());
    EXPECT_EQ(MessageOf<ENotImplemented>([&] { stream.Write(&byte, 1); }),
              QStringLiteral("Write is't supported"));
}

TEST_F(TCachedFileStream, QtReadersSeeTheViewAsAWholeDevice) {
    TReadOnlyCachedFileStream stream(MakeFile(1000), 16);
    // The stream's own Read works without open(); only Qt's calls need it.
    EXPECT_FALSE(stream.isOpen());
    // A mode that includes writing is refused, and the refusal leaves the device closed.
    EXPECT_FALSE(stream.open(QIODevice::ReadWrite));
    EXPECT_FALSE(stream.open(QIODevice::WriteOnly));
    EXPECT_FALSE(stream.isOpen());
    stream.SetViewWindow(100, 200);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stream.isSequential());
    EXPECT_TRUE(stream.isReadable());
    EXPECT_FALSE(stream.isWritable());
    EXPECT_EQ(stream.size(), 200);
    EXPECT_EQ(stream.read(10), Pattern(100, 10));
    EXPECT_EQ(stream.pos(), 10);
    EXPECT_EQ(stream.peek(5), Pattern(110, 5));
    EXPECT_EQ(stream.pos(), 10);
    // peek() puts Qt's position back behind our back; our own reading follows it.
    EXPECT_EQ(ReadBytes(stream, 2), Pattern(110, 2));
    EXPECT_EQ(stream.skip(8), 8);
    // Ten bytes read, two more and eight skipped put the position at 20, which leaves 180 of the
    // view's 200.
    EXPECT_EQ(stream.bytesAvailable(), 180);

    // Our own calls and Qt's share one position.
    EXPECT_EQ(ReadBytes(stream, 5), Pattern(120, 5));
    EXPECT_EQ(stream.read(5), Pattern(125, 5));
    stream.Seek(-10, TSeekOrigin::End);
    EXPECT_EQ(stream.pos(), 190);
    EXPECT_EQ(stream.readAll(), Pattern(290, 10));
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(stream.read(1), QByteArray());

    EXPECT_TRUE(stream.seek(20));
    EXPECT_EQ(stream.read(3), Pattern(120, 3));
    // Unlike the stream's own Seek, Qt's seek refuses a negative position and leaves it at 23.
    EXPECT_FALSE(stream.seek(-1));
    EXPECT_EQ(stream.pos(), 23);
    EXPECT_EQ(stream.write("x", 1), -1);

    // The stream's own Seek can still put the device before its start. Qt's read then returns
    // nothing, yet this does not count as the end.
    stream.Seek(-5, TSeekOrigin::Beginning);
    EXPECT_EQ(stream.read(1), QByteArray());
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ(stream.bytesAvailable(), 0);

    // Closing the device leaves the stream's own reading alone, and opening again keeps the position.
    stream.Seek(40, TSeekOrigin::Beginning);
    stream.close();
    EXPECT_EQ(ReadBytes(stream, 5), Pattern(140, 5));
    // Qt's read gives nothing on a closed device, although the stream's own read has just worked.
    EXPECT_EQ(stream.read(1), QByteArray());
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // 40 plus the five bytes read while closed. QIODevice's own open would start again at 0.
    EXPECT_EQ(stream.pos(), 45);
    EXPECT_EQ(stream.read(5), Pattern(145, 5));
}

TEST_F(TCachedFileStream, QtImageReaderDecodesThroughTheStream) {
    // Width and height differ, and the colours depend on x and y, so swapped or shifted pixels
    // would show.
    QImage image(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 11, (x + y) * 3));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    // The picture sits inside a larger file, as in a container format.
    const QString path = FRoot.filePath(QStringLiteral("container.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Pattern(0, 333) + png + Pattern(0, 77));
    // QFile buffers its writes and this object lives until the test ends, so without closing the
    // stream could open an incomplete file.
    file.close();

    TReadOnlyCachedFileStream stream(path, 10240);
    // 333 is the length of the pattern put before the picture. Through the window the decoder
    // finds the PNG at position 0 and sees none of the 77 bytes after it.
    stream.SetViewWindow(333, png.size());
    QImageReader reader(&stream, "PNG");
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    // The reader may choose another pixel format, so both sides are brought to RGB32 first. PNG is
    // lossless, so the pixels must then match exactly.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), image);
}

} // namespace
