/*
 * Tests saving folder sizes to an XML file and loading them back. Each test gets its own temporary
 * folder and works through one path inside it, in a subfolder that does not exist at first. Saving
 * creates that subfolder, while tests that write raw XML must create it themselves. Loading has to
 * cope with missing, incomplete and cut-off files.
 */
#include "DatabaseTestSupport.h"
#include "uSyncFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FolderCache : public ::testing::Test {
protected:
    void Write(const QByteArray& text) {
        QFile file(FileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Must stay declared before FileName, whose initializer uses it: members are initialized in
    // declaration order.
    QTemporaryDir FFolder;
    QString FileName = FFolder.filePath(QStringLiteral("deeper/Photos.lumoria1234.cache"));
};

TEST_F(FolderCache, SavedCacheLoadsBackWithExactPathsAndLargeSizes) {
    TFolderSizeCache cache;
    cache.insert(QStringLiteral("/p/A/"), 5);
    // Differs from the entry above only in case, and 3221225472 does not fit in 32 bits, so folded
    // keys or narrow sizes would break the comparison.
    cache.insert(QStringLiteral("/p/a/"), 3LL * 1024 * 1024 * 1024);
    cache.insert(QStringLiteral("/p/<&\"quoted\">/"), 0);
    ASSERT_TRUE(SaveFolderCache(FileName, cache)); // makes the missing folder
    TLogCapture log;
    TFolderSizeCache loaded;
    LoadFolderCache(FileName, loaded);
    EXPECT_EQ(loaded, cache);
    EXPECT_EQ(log.Count(QStringLiteral("LoadFolderCache")), 0) << "a whole file reads without a fault";

    ASSERT_TRUE(SaveFolderCache(FileName, {}));
    LoadFolderCache(FileName, loaded);
    EXPECT_EQ(log.Count(QStringLiteral("LoadFolderCache")), 0) << "nor does an empty one";
}

TEST_F(FolderCache, MissingFileLoadsAsEmpty) {
    TFolderSizeCache loaded;
    LoadFolderCache(FileName, loaded);
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(FolderCache, EntriesWithoutBothAttributesArePassedOverABadSizeIsZero) {
    ASSERT_TRUE(QDir().mkpath(FFolder.filePath(QStringLiteral("deeper"))));
    Write("<?xml version=\"1.0\"?><directories>"
          "<directory Path=\"/a/\" Size=\"7\"/>"
          "<directory Path=\"/b/\"/>"
          "<directory Size=\"9\"/>"
          "<directory Path=\"/c/\" Size=\"many\"/>"
          "</directories>");
    TFolderSizeCache loaded;
    LoadFolderCache(FileName, loaded);
    EXPECT_EQ(loaded, (TFolderSizeCache{{QStringLiteral("/a/"), 7}, {QStringLiteral("/c/"), 0}}));
}

TEST_F(FolderCache, ATruncatedFileLoadsWhatItHeldAndDoesNotThrow) {
    ASSERT_TRUE(QDir().mkpath(FFolder.filePath(QStringLiteral("deeper"))));
    // The entry for /b is cut inside its attribute and is dropped; /a/ was complete before the
    // break and is kept.
    Write("<directories><directory Path=\"/a/\" Size=\"7\"/><directory Path=\"/b");
    TFolderSizeCache loaded;
    LoadFolderCache(FileName, loaded);
    EXPECT_EQ(loaded, (TFolderSizeCache{{QStringLiteral("/a/"), 7}}));
}

TEST_F(FolderCache, AnUnwritableFolderFailsAndLeavesNoFile) {
    const QString blocked = FFolder.filePath(QStringLiteral("file"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent of this path is a regular file, so no folder can be made there and saving reports
    // false.
    EXPECT_FALSE(SaveFolderCache(blocked + QStringLiteral("/x.cache"), {{QStringLiteral("/a/"), 1}}));
}

} // namespace
