/*
 * Checks the cache that keeps up to four preview pictures per folder. Tests build a record with
 * Preview, store it with SaveFolderImages and read it back with Lookup; a filled Directory means a
 * hit and an empty one a miss. An entry stays valid only while its files exist with the dates
 * stored beside them, which is why the pictures are tied to files on disk. Later tests cover
 * dropping incomplete previews, the independence of the callers' copies and use from several
 * threads.
 */
#include "uExplorerFolderImages.h"
#include "uFileUtils.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

QImage Picture(int width, int height, QImage::Format format, QColor colour) {
    QImage picture(width, height, format);
    // A new QImage has undefined pixels, so it must be filled before colours are compared.
    picture.fill(colour);
    return picture;
}

// A folder of image files and a preview record for it with as many pictures as asked.
class FolderImagesTests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }

    QString Folder() const { return FTemp.path(); }

    // Made once: rewriting would give a file a new date under an entry stored before.
    QString MakeFile(const QString& name) {
        const QString path = FTemp.filePath(name);
        if (QFile::exists(path))
            return path;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        return path;
    }

    // Builds a record whose first places are filled and whose others stay empty. Pictures are half
    // as high as wide, so an edge of 200 gives 200 by 100, and their red part is 0, 40, 80 and
    // 120, which tells them apart. The count is not checked against the size of the arrays; four
    // is the most the tests ask for.
    TFolderImages Preview(int pictures, int edge) {
        TFolderImages images;
        images.Directory = Folder();
        for (int i = 0; i < pictures; ++i) {
            images.Images[i] = Picture(edge, edge / 2, QImage::Format_ARGB32, QColor(40 * i, 90, 200));
            images.FileNames[i] = MakeFile(QStringLiteral("img%1.jpg").arg(i));
            // The date has to be the file's own, or the entry would count as changed at its first
            // lookup.
            images.FileDates[i] = FileAgeOrNow(images.FileNames[i]);
        }
        return images;
    }

    // The record starts with a false folder and picture, so a miss that left the caller's data in
    // place would look like a hit and be noticed.
    TFolderImages Lookup(int width) {
        TFolderImages found;
        found.Directory = QStringLiteral("stale");
        found.Images[0] = Picture(3, 3, QImage::Format_BGR888, Qt::red);
        FCache.GetFolderImages(Folder(), width, found, width);
        return found;
    }

    QTemporaryDir FTemp;
    TExplorerFolders FCache;
};

// From a stored 200 by 100 picture, a request for 150 gives 150 by 75 and one for 200 gives it
// unchanged. A request for 250 is a miss, since pictures are not enlarged.
TEST_F(FolderImagesTests, AnEntryServesSmallerSizesShrunkButNotLargerOnes) {
    FCache.SaveFolderImages(Preview(4, 200), 200, 200);

    const TFolderImages smaller = Lookup(150);
    EXPECT_EQ(smaller.Directory, Folder() + "/");
    for (const QImage& picture : smaller.Images) {
        EXPECT_EQ(picture.size(), QSize(150, 75));
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    }
    EXPECT_EQ(Lookup(200).Images[0].size(), QSize(200, 100));

    // A miss leaves the record cleared, not as the caller had it.
    const TFolderImages larger = Lookup(250);
    EXPECT_TRUE(larger.Directory.isEmpty());
    for (const QImage& picture : larger.Images)
        EXPECT_TRUE(picture.isNull());
}

TEST_F(FolderImagesTests, PicturesKeepTheirPixelFormatAndPlacesWithoutOneStayEmpty) {
    TFolderImages images = Preview(2, 100);
    // Differs from its neighbour in format and shape. At width 50 it must become 50 by 20 and
    // still be BGR888, so the point (25, 10) checked below is its middle.
    images.Images[1] = Picture(100, 40, QImage::Format_BGR888, Qt::green);
    FCache.SaveFolderImages(images, 100, 100);

    const TFolderImages found = Lookup(50);
    ASSERT_FALSE(found.Directory.isEmpty());
    EXPECT_EQ(found.Images[0].format(), QImage::Format_ARGB32);
    EXPECT_EQ(found.Images[1].format(), QImage::Format_BGR888);
    EXPECT_EQ(found.Images[1].size(), QSize(50, 20));
    EXPECT_EQ(found.Images[1].pixelColor(25, 10), QColor(Qt::green));
    EXPECT_TRUE(found.Images[2].isNull());
    EXPECT_TRUE(found.Images[3].isNull());
}

// One bad file out of four is enough to make the whole entry a miss.
TEST_F(FolderImagesTests, AChangedOrMissingFileMakesTheNextLookupMiss) {
    struct TCase {
        const char* Name;
        bool Delete;
    };
    for (const TCase& c : {TCase{"touched", false}, TCase{"deleted", true}}) {
        SCOPED_TRACE(c.Name);
        FCache.Clear();
        // The file touched in the first round keeps its older date. Preview reads the date again,
        // so the second round's entry starts out valid.
        const TFolderImages images = Preview(4, 100);
        FCache.SaveFolderImages(images, 100, 100);
        // The entry must be a hit first, otherwise the miss at the end would prove nothing.
        ASSERT_FALSE(Lookup(100).Directory.isEmpty());

        QFile file(images.FileNames[2]);
        if (c.Delete) {
            ASSERT_TRUE(file.remove());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The time can be set only on an open file. It goes an hour back, so any different
            // date has to count as a change, not just a newer one.
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }
        EXPECT_TRUE(Lookup(100).Directory.isEmpty());
    }
}

// A save for 150 must leave the 200 entry alone, since a lookup at 200 would miss if it had been
// replaced. A save for 250 does replace it.
TEST_F(FolderImagesTests, OnlyALargerPreviewReplacesAnEntry) {
    FCache.SaveFolderImages(Preview(4, 200), 200, 200);

    FCache.SaveFolderImages(Preview(4, 150), 150, 150);
    EXPECT_EQ(Lookup(200).Images[0].size(), QSize(200, 100));

    TFolderImages larger = Preview(4, 250);
    // A blue square cannot be mistaken for a picture of the earlier entry, which was 200 by 100.
    larger.Images[0] = Picture(250, 250, QImage::Format_ARGB32, Qt::blue);
    FCache.SaveFolderImages(larger, 250, 250);
    const TFolderImages found = Lookup(250);
    EXPECT_EQ(found.Images[0].size(), QSize(250, 250));
    EXPECT_EQ(found.Images[0].pixelColor(0, 0), QColor(Qt::blue));

    // One entry per folder: dropping it once leaves nothing behind.
    larger.FileNames[3].clear();
    FCache.SaveFolderImages(larger, 300, 300);
    FCache.DropIncompletePreview(Folder());
    EXPECT_TRUE(Lookup(100).Directory.isEmpty());
}

// Place 1 is empty, so only place 0 is stored; the pictures given for places 2 and 3 are left out
// although they exist.
TEST_F(FolderImagesTests, PicturesAreStoredUpToTheFirstMissingOne) {
    TFolderImages images = Preview(4, 100);
    images.Images[1] = QImage();
    FCache.SaveFolderImages(images, 100, 100);
    const TFolderImages found = Lookup(100);
    ASSERT_FALSE(found.Directory.isEmpty());
    EXPECT_FALSE(found.Images[0].isNull());
    EXPECT_TRUE(found.Images[2].isNull());
    EXPECT_TRUE(found.Images[3].isNull());
}

TEST_F(FolderImagesTests, ANewEntryNeedsAFirstPicture) {
    FCache.SaveFolderImages(Preview(0, 100), 100, 100);
    EXPECT_TRUE(Lookup(100).Directory.isEmpty());
}

// Three pictures leave the fourth place empty, which makes the preview incomplete. A slash at the
// end of the folder name must not hide the entry from the drop.
TEST_F(FolderImagesTests, AnIncompletePreviewIsDroppedAndACompleteOneKept) {
    struct TCase {
        const char* Name;
        int Pictures;
        QString Directory; // as the caller writes it
        bool Kept;
    };
    const TCase cases[] = {
        {"three pictures", 3, QString(), false},
        {"three pictures, trailing slash", 3, QStringLiteral("/"), false},
        {"four pictures", 4, QString(), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only a larger preview replaces an entry, so one left from the round before could stand
        // in for the new one of the same size.
        FCache.Clear();
        FCache.SaveFolderImages(Preview(c.Pictures, 100), 100, 100);
        FCache.DropIncompletePreview(Folder() + c.Directory);
        EXPECT_EQ(!Lookup(100).Directory.isEmpty(), c.Kept);
    }
}

// The two paths differ in one letter's case and must have separate entries. Both records hold a
// single picture and are thus incomplete, so dropping one shows whether the other is touched. They
// name no files and are still found.
TEST_F(FolderImagesTests, FoldersDifferingOnlyInCaseStayApart) {
    const QString upper = FTemp.filePath("Photos");
    const QString lower = FTemp.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(upper));
    ASSERT_TRUE(QDir().mkpath(lower));

    TFolderImages first;
    first.Directory = upper;
    first.Images[0] = Picture(10, 10, QImage::Format_ARGB32, Qt::red);
    TFolderImages second = first;
    second.Directory = lower;
    second.Images[0] = Picture(10, 10, QImage::Format_ARGB32, Qt::green);
    FCache.SaveFolderImages(first, 10, 10);
    FCache.SaveFolderImages(second, 10, 10);

    TFolderImages found;
    FCache.GetFolderImages(upper, 10, found, 10);
    EXPECT_EQ(found.Images[0].pixelColor(0, 0), QColor(Qt::red));
    FCache.GetFolderImages(lower + "/", 10, found, 10);
    EXPECT_EQ(found.Images[0].pixelColor(0, 0), QColor(Qt::green));

    FCache.DropIncompletePreview(lower);
    FCache.GetFolderImages(upper, 10, found, 10);
    EXPECT_FALSE(found.Directory.isEmpty());
    FCache.GetFolderImages(lower, 10, found, 10);
    EXPECT_TRUE(found.Directory.isEmpty());
}

// Copies of a QImage share their pixels until one is written to. The test changes the record after
// storing it and again after reading it; neither may alter the stored picture.
TEST_F(FolderImagesTests, CallersChangingTheirPicturesLeaveTheCacheAlone) {
    TFolderImages images = Preview(4, 100);
    FCache.SaveFolderImages(images, 100, 100);
    images.Images[0].fill(Qt::black);

    TFolderImages found = Lookup(100);
    const QColor stored = found.Images[0].pixelColor(5, 5);
    EXPECT_NE(stored, QColor(Qt::black));
    found.Images[0].fill(Qt::white);
    found.Images[0].setPixelColor(1, 1, Qt::yellow);

    EXPECT_EQ(Lookup(100).Images[0].pixelColor(5, 5), stored);
}

TEST_F(FolderImagesTests, ClearForgetsEveryEntry) {
    FCache.SaveFolderImages(Preview(4, 100), 100, 100);
    FCache.Clear();
    EXPECT_TRUE(Lookup(100).Directory.isEmpty());
}

// Six threads run 150 steps each on one cache. The sum of thread and step picks the action, so at
// one step neighbouring threads do different things. Results are counted in atomics and checked
// after all threads have ended.
TEST_F(FolderImagesTests, ThreadsUseTheCacheAtOnce) {
    const TFolderImages images = Preview(4, 64);
    std::atomic<int> answered{0};
    std::atomic<int> wrongSize{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                TFolderImages found;
                switch ((t + i) % 4) {
                case 0:
                    ExplorerFolders(); // the accessor is shared as well
                    FCache.SaveFolderImages(images, 64, 64);
                    break;
                case 1:
                    FCache.GetFolderImages(Folder(), 32, found, 32);
                    if (!found.Directory.isEmpty()) {
                        ++answered;
                        if (found.Images[3].size() != QSize(32, 16))
                            ++wrongSize;
                        found.Images[3].fill(Qt::black); // the copy is the caller's to change
                    }
                    break;
                case 2:
                    // The stored preview has all four pictures, so this should find nothing to
                    // drop.
                    FCache.DropIncompletePreview(Folder());
                    break;
                default:
                    // This branch needs a sum that leaves 3, and steps 3, 43, 83 and 123 leave 3
                    // themselves, so only threads 0 and 4 ever clear. That is eight times in all,
                    // which leaves plenty of hits for the lookups.
                    if (i % 40 == 3)
                        FCache.Clear();
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Without at least one hit the check for wrong sizes would pass with nothing examined.
    EXPECT_GT(answered, 0);
    EXPECT_EQ(wrongSize, 0);
    // Stores the preview again in case a clear came last, then checks that none of the black fills
    // made on copies reached the cache.
    FCache.SaveFolderImages(images, 64, 64);
    EXPECT_NE(Lookup(64).Images[3].pixelColor(1, 1), QColor(Qt::black));
}

TEST(ExplorerFoldersTests, TheAccessorGivesOneCache) {
    EXPECT_EQ(ExplorerFolders(), ExplorerFolders());
}

} // namespace
