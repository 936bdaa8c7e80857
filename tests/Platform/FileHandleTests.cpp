/*
 * Exercises a file descriptor wrapper on a small file with known bytes: opening, reading at an
 * offset, size, truncation and ownership. Errors are compared as errno values, with 0 for success,
 * and reads and sizes return a value and an error together. Each test gets a new temporary folder
 * and file, so truncating in one does not disturb another.
 */
#include "uFileHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TFileHandleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // Each byte is the digit of its own offset, so a wrong read position shows in the data.
        // The local QFile closes when SetUp returns, which flushes the bytes before a test opens
        // the file.
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("0123456789"), 10);
    }

    // Must stay above FilePath, whose initializer uses it; members are initialized in the order of
    // declaration. The name has letters outside ASCII to cover the encoding of paths.
    QTemporaryDir FRoot;
    const QString FilePath = FRoot.filePath(QStringLiteral("Ünï.bin"));
};

TEST_F(TFileHandleTest, OpenTakesExistingRegularFilesOnly) {
    const QString fifo = FRoot.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // A plain read-only open() succeeds on a folder, so EISDIR for both access modes needs a check
    // of the file type. If the path with the NUL were cut at that character, it would name the
    // existing file and open it.
    const struct {
        QString Path;
        int Error;
    } cases[] = {
        {FilePath, 0},
        {FRoot.filePath(QStringLiteral("missing")), ENOENT},
        {FRoot.path(), EISDIR},
        {fifo, EINVAL}, // and does not wait for a writer
        {FilePath + QChar(u'\0') + QStringLiteral("x"), ENOENT},
        {QString(), ENOENT},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path.toStdString());
        for (const TFileAccess access : {TFileAccess::Read, TFileAccess::ReadWrite}) {
            TFileHandle handle;
            EXPECT_EQ(handle.Open(test.Path, access), test.Error);
            EXPECT_EQ(handle.IsOpen(), test.Error == 0);
            EXPECT_EQ(handle.OwnsDescriptor(), test.Error == 0);
        }
    }
}

TEST_F(TFileHandleTest, ReadAtReadsWhereAskedAndCountsEachSystemRead) {
    TFileHandle handle;
    ASSERT_EQ(handle.Open(FilePath, TFileAccess::Read), 0);
    char bytes[8] = {};
    // The counter is not tied to one handle and may already have counted other reads, so only
    // differences from this value are compared.
    const quint64 before = FileSystemReadCount();

    TFileIoResult result = handle.ReadAt(3, bytes, 4);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.Value, 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("3456"));
    // Past the end is success with fewer bytes, then none.
    result = handle.ReadAt(8, bytes, 8);
    EXPECT_EQ(result.Value, 2);
    EXPECT_EQ(QByteArray(bytes, 2), QByteArray("89"));
    EXPECT_EQ(handle.ReadAt(50, bytes, 8).Value, 0);
    // The read at offset 50 returned nothing but still went to the system, so it is the third one
    // counted.
    EXPECT_EQ(FileSystemReadCount() - before, 3u);

    // A negative offset and a closed handle are refused before any system read, so the count below
    // stays at 3.
    EXPECT_EQ(handle.ReadAt(-1, bytes, 1).Error, EINVAL);
    EXPECT_EQ(TFileHandle().ReadAt(0, bytes, 1).Error, EBADF);
    EXPECT_EQ(FileSystemReadCount() - before, 3u);
}

TEST_F(TFileHandleTest, SizeAndTruncate) {
    TFileHandle reader;
    ASSERT_EQ(reader.Open(FilePath, TFileAccess::Read), 0);
    EXPECT_EQ(reader.Size().Value, 10);
    EXPECT_NE(reader.Truncate(4), 0);

    TFileHandle writer;
    ASSERT_EQ(writer.Open(FilePath, TFileAccess::ReadWrite), 0);
    EXPECT_EQ(writer.Truncate(-1), EINVAL);
    EXPECT_EQ(writer.Truncate(4), 0);
    // The reader was opened before the cut and still reports 4, so the size has to be asked from
    // the system each time and not remembered from Open.
    EXPECT_EQ(reader.Size().Value, 4);
    EXPECT_EQ(QFileInfo(FilePath).size(), 4);
    EXPECT_EQ(TFileHandle().Size().Error, EBADF);
}

TEST_F(TFileHandleTest, OwnedDescriptorsCloseAndBorrowedOnesStay) {
    // Kept outside the block so that the number can be tested after its owner is gone. F_GETFD
    // succeeds only on an open descriptor, which makes it a probe for closing.
    int owned;
    {
        TFileHandle handle;
        ASSERT_EQ(handle.Open(FilePath, TFileAccess::Read), 0);
        owned = handle.Descriptor();
        EXPECT_GE(::fcntl(owned, F_GETFD), 0);
        // Moving hands the descriptor over, so it is closed once.
        TFileHandle moved(std::move(handle));
        EXPECT_FALSE(handle.IsOpen());
        EXPECT_EQ(moved.Descriptor(), owned);
    }
    EXPECT_EQ(::fcntl(owned, F_GETFD), -1);

    QFile file(FilePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    {
        TFileHandle borrowed = TFileHandle::Borrow(file.handle());
        EXPECT_TRUE(borrowed.IsOpen());
        EXPECT_FALSE(borrowed.OwnsDescriptor());
        char byte = 0;
        EXPECT_EQ(borrowed.ReadAt(9, &byte, 1).Value, 1);
    }
    // Proves two things: the descriptor outlived the borrowing handle, and reading offset 9 did
    // not move the shared file position, or the text would not start at "0".
    EXPECT_EQ(file.read(3), QByteArray("012"));
    EXPECT_FALSE(TFileHandle::Borrow(-5).IsOpen());
}

} // namespace
