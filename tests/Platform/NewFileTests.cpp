/*
 * Exercises creating files whose names appear only when the content is complete, and the free-name
 * search behind them. A TPlatformNewFile is opened for a folder and a wanted name, filled through
 * its raw descriptor, and then either committed, which picks a free name and reports the path, or
 * discarded. The NewFiles tests run once with part files forced and once without, and compare the
 * folder's whole listing to catch stray entries. The force setting lives outside the test objects,
 * so each test that turns it on turns it off again.
 */
#include "uNewFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>
#include <unistd.h>

namespace {

[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The search tries the plain name first, then numbers from 2 upwards, and stops at the first one
// not taken. With "a.png" and "a (3).png" taken, the answer is therefore "a (2).png". The number
// goes before the last extension only, so "a.tar.gz" becomes "a.tar (2).gz", and the leading dot
// of ".hidden" does not start an extension.
TEST(FreeFileName, TakesTheFirstFreeForm) {
    const struct {
        const char* Name;
        const char* File;
        std::set<QString> Taken;
        const char* Expected;
    } cases[] = {
        {"free", "IMG_1.JPG", {}, "IMG_1.JPG"},
        {"taken once", "IMG_1.JPG", {"IMG_1.JPG"}, "IMG_1 (2).JPG"},
        {"taken twice", "IMG_1.JPG", {"IMG_1.JPG", "IMG_1 (2).JPG"}, "IMG_1 (3).JPG"},
        {"a gap is used", "a.png", {"a.png", "a (3).png"}, "a (2).png"},
        {"no extension", "notes", {"notes"}, "notes (2)"},
        {"dot name", ".hidden", {".hidden"}, ".hidden (2)"},
        {"two dots", "a.tar.gz", {"a.tar.gz"}, "a.tar (2).gz"},
    };
    for (const auto& c : cases) {
        // The search knows the folder only through this predicate, so no real files are needed
        // here.
        const auto taken = [&c](const QString& name) { return c.Taken.count(name) > 0; };
        EXPECT_EQ(FreeFileName(QString::fromUtf8(c.File), taken), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a missing file
// cannot pass for an empty one in a comparison.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates a file that exists. Buffered bytes reach the disk when the local QFile is
// destroyed, so they are there for the caller once this returns.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of the folder, hidden ones too.
QStringList Entries(const QString& folder) {
    // Part files start with a dot and would be missed without Hidden. Sorting by name gives a
    // fixed order that tests can compare with a literal list; a space sorts before a dot, so "b
    // (2).jpg" comes before "b.jpg".
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Writes straight to the descriptor, as the users of an open new file do. A short write counts as
// failure.
bool WriteTo(TPlatformNewFile& file, const QByteArray& bytes) {
    return ::write(file.Descriptor(), bytes.constData(), size_t(bytes.size())) == bytes.size();
}

// Each case runs with unnamed files and with the part files of vfat.
class NewFiles : public testing::TestWithParam<bool> {
protected:
    // The folder is checked first because a fatal failure in SetUp keeps the test body from
    // running; TearDown still runs then.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        PlatformForcePartFiles(GetParam());
    }
    // Puts the setting back so that tests outside this fixture do not inherit it.
    void TearDown() override { PlatformForcePartFiles(false); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // gtest builds a new fixture for each test, so each one starts with an empty folder, which is
    // removed with the fixture.
    QTemporaryDir FDir;
};

// The wanted name is already taken when the file is opened, and that is no error: the free name is
// chosen at Commit, which goes to "IMG_1 (2).JPG" and leaves the old file's bytes alone.
TEST_P(NewFiles, AppearsOnlyWhenCommittedNeverReplacing) {
    ASSERT_TRUE(Write(Path(QStringLiteral("IMG_1.JPG")), "old"));
    TPlatformNewFile file;
    ASSERT_TRUE(file.Open(FDir.path(), QStringLiteral("IMG_1.JPG")).Ok());
    EXPECT_EQ(file.IsPartFile(), GetParam());
    ASSERT_TRUE(WriteTo(file, "new bytes"));
    EXPECT_EQ(file.Size(), 9);
    // Before the name is given nothing a reader looks for is there.
    const QStringList during = Entries(FDir.path());
    // The old file is always listed. A part file adds a second entry, while an unnamed file has no
    // entry at all, hence 2 or 1.
    EXPECT_EQ(during.size(), GetParam() ? 2 : 1) << during.join(u',').toStdString();
    QString path;
    ASSERT_TRUE(file.Commit(path).Ok());
    EXPECT_EQ(path, Path(QStringLiteral("IMG_1 (2).JPG")));
    EXPECT_EQ(ReadAll(path), QByteArray("new bytes"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("IMG_1.JPG"))), QByteArray("old"));
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"IMG_1 (2).JPG", "IMG_1.JPG"}));
}

// Covers both ways of giving up a file: the first is destroyed at the end of its block without a
// commit, the second is discarded while the object lives on.
TEST_P(NewFiles, DroppedFilesLeaveNothing) {
    {
        TPlatformNewFile file;
        ASSERT_TRUE(file.Open(FDir.path(), QStringLiteral("a.jpg")).Ok());
        ASSERT_TRUE(WriteTo(file, "x"));
    }
    TPlatformNewFile discarded;
    ASSERT_TRUE(discarded.Open(FDir.path(), QStringLiteral("b.jpg")).Ok());
    discarded.Discard();
    EXPECT_TRUE(Entries(FDir.path()).isEmpty());
}

// A name must be one path component, so that a new file cannot land outside the folder it was
// opened for. Empty, "." and ".." are refused as well, and a refusal must not leave a part file
// behind.
TEST_P(NewFiles, RefusesNamesThatAreNoSinglePart) {
    for (const char* name : {"", ".", "..", "a/b", "../x"}) {
        TPlatformNewFile file;
        EXPECT_FALSE(file.Open(FDir.path(), QString::fromUtf8(name)).Ok()) << name;
    }
    TPlatformNewFile missing;
    EXPECT_EQ(missing.Open(Path(QStringLiteral("missing")), QStringLiteral("a")).Status,
              TPlatformFileStatus::NotFound);
    EXPECT_TRUE(Entries(FDir.path()).isEmpty());
}

TEST_P(NewFiles, CopiesKeepBytesAndTime) {
    const QString source = Path(QStringLiteral("src.bin"));
    // 3 MiB plus 17 bytes makes 3145745, large enough that progress must be reported more than
    // once and not a round size, so a lost tail would show. The one differing byte near the start
    // shows up misplaced data.
    QByteArray bytes(3 * 1024 * 1024 + 17, 'q');
    bytes[5] = 'z';
    ASSERT_TRUE(Write(source, bytes));
    // The 250 milliseconds check that the copy keeps the fraction of a second too.
    const QDateTime time(QDate(2011, 3, 3), QTime(10, 30, 5, 250));
    {
        // The time is set after the write has been closed, as a later write would stamp the file
        // anew.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("to")));
    const QString folder = Path(QStringLiteral("to"));
    qint64 last = 0;
    int calls = 0;
    QString copy;
    ASSERT_TRUE(PlatformCopyToNewFile(
                    source, folder, QStringLiteral("src.bin"),
                    [&](qint64 done) {
                        // Progress is the running total, so each call must report more than the
                        // one before, and the last must equal the file's size.
                        EXPECT_GT(done, last);
                        last = done;
                        ++calls;
                        return true;
                    },
                    copy)
                    .Ok());
    EXPECT_EQ(copy, folder + QStringLiteral("/src.bin"));
    EXPECT_EQ(ReadAll(copy), bytes);
    EXPECT_EQ(QFileInfo(copy).lastModified(), time);
    EXPECT_EQ(last, bytes.size());
    EXPECT_GT(calls, 1);
    QString second;
    // An empty callback is allowed. Copying again under the same name takes the next free one and
    // must not touch the first copy.
    ASSERT_TRUE(PlatformCopyToNewFile(source, folder, QStringLiteral("src.bin"), {}, second).Ok());
    EXPECT_EQ(second, folder + QStringLiteral("/src (2).bin"));
    EXPECT_EQ(ReadAll(copy), bytes);
}

// Four ways to fail: the callback returns false, the source is missing, the source is a link, the
// source is a folder. The link points to a good file, so it is refused for being a link. Each
// failure must leave the target folder empty and the path result unset.
TEST_P(NewFiles, FailedCopiesLeaveNothing) {
    const QString source = Path(QStringLiteral("src.bin"));
    ASSERT_TRUE(Write(source, QByteArray(3 * 1024 * 1024, 'q')));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("to")));
    ASSERT_TRUE(QFile::link(source, Path(QStringLiteral("link.bin"))));
    const QString folder = Path(QStringLiteral("to"));
    QString copy;
    EXPECT_EQ(PlatformCopyToNewFile(
                  source, folder, QStringLiteral("a"), [](qint64) { return false; }, copy)
                  .Status,
              TPlatformFileStatus::Cancelled);
    EXPECT_EQ(
        PlatformCopyToNewFile(Path(QStringLiteral("missing")), folder, QStringLiteral("b"), {}, copy).Status,
        TPlatformFileStatus::NotFound);
    EXPECT_FALSE(
        PlatformCopyToNewFile(Path(QStringLiteral("link.bin")), folder, QStringLiteral("c"), {}, copy).Ok());
    EXPECT_FALSE(PlatformCopyToNewFile(folder, folder, QStringLiteral("d"), {}, copy).Ok());
    EXPECT_TRUE(Entries(folder).isEmpty());
    EXPECT_TRUE(copy.isEmpty());
}

// Takes the stages of a commit one by one: Flush, then Name, then SettleName. Both files want
// "a.jpg", and the one named first gets it whatever the order of opening, so second has "a.jpg"
// and first "a (2).jpg".
TEST_P(NewFiles, StepsNameInTheOrderGivenAndAnUnsettledNameGoesWithItsFile) {
    TPlatformNewFile first;
    TPlatformNewFile second;
    ASSERT_TRUE(first.Open(FDir.path(), QStringLiteral("a.jpg")).Ok());
    ASSERT_TRUE(second.Open(FDir.path(), QStringLiteral("a.jpg")).Ok());
    ASSERT_TRUE(WriteTo(first, "1"));
    ASSERT_TRUE(WriteTo(second, "2"));
    ASSERT_TRUE(first.Flush().Ok());
    ASSERT_TRUE(second.Flush().Ok());
    QString firstPath;
    QString secondPath;
    ASSERT_TRUE(second.Name(secondPath).Ok());
    ASSERT_TRUE(first.Name(firstPath).Ok());
    EXPECT_EQ(secondPath, Path(QStringLiteral("a.jpg")));
    EXPECT_EQ(firstPath, Path(QStringLiteral("a (2).jpg")));
    // A file takes a name once; asking again fails.
    EXPECT_FALSE(first.Name(firstPath).Ok());
    // The file already has the name "a (2).jpg" but it is not settled, so discarding must remove
    // that entry too, as the listing below shows.
    first.Discard();
    // Settling makes the name final and closes the file, so nothing done to the object later can
    // take the file away.
    ASSERT_TRUE(second.SettleName().Ok());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(Entries(FDir.path()), (QStringList{"a.jpg"}));
    EXPECT_EQ(ReadAll(secondPath), QByteArray("2"));
}

// A spare is an open file without a name, made ahead for a folder. OpenTaking must work whether
// the spare fits, belongs to another folder or could not be opened at all, and the result must
// land in the folder asked for.
TEST_P(NewFiles, SparesAreTakenOnlyInTheirFolder) {
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("to")));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("other")));
    const QString folder = Path(QStringLiteral("to"));
    const QString other = Path(QStringLiteral("other"));
    const struct {
        const char* Case;
        QString SpareFolder;
        const char* Name;
    } cases[] = {{"same folder", folder, "b.jpg"}, {"other folder", other, "c.jpg"}};
    for (const auto& c : cases) {
        TPlatformNewFile spare;
        // Part files stand for names, so there are no spares where only they work.
        EXPECT_EQ(spare.OpenSpare(c.SpareFolder).Ok(), !GetParam()) << c.Case;
        EXPECT_TRUE(Entries(c.SpareFolder).isEmpty()) << c.Case;
        TPlatformNewFile file;
        ASSERT_TRUE(file.OpenTaking(spare, folder, QString::fromUtf8(c.Name)).Ok()) << c.Case;
        // The spare is closed in every case, whether it was used or not.
        EXPECT_FALSE(spare.IsOpen()) << c.Case;
        ASSERT_TRUE(WriteTo(file, c.Case));
        QString path;
        ASSERT_TRUE(file.Commit(path).Ok()) << c.Case;
        EXPECT_EQ(path, folder + u'/' + QString::fromUtf8(c.Name)) << c.Case;
        EXPECT_EQ(ReadAll(path), QByteArray(c.Case));
    }
    EXPECT_EQ(Entries(folder), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_TRUE(Entries(other).isEmpty());
}

// Bool gives false and true: unnamed files first, then part files.
INSTANTIATE_TEST_SUITE_P(UnnamedAndPartFiles, NewFiles, testing::Bool());

TEST(NewFilePartFiles, LeftoversGoWhileLivePartsStay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These tests have no fixture to switch the mode, so they set it and put it back themselves.
    PlatformForcePartFiles(true);
    // Written with a plain QFile, so no live object stands behind this part, just as after a
    // process that was killed.
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral(".a.jpg.lumoria-part")), "killed"));
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral(".keep")), "mine"));
    TPlatformNewFile live;
    ASSERT_TRUE(live.Open(dir.path(), QStringLiteral("b.jpg")).Ok());
    PlatformRemoveLeftoverParts(dir.path());
    // The part of a.jpg is gone, the part of the open file stays, and a hidden file without the
    // part suffix is left alone.
    EXPECT_EQ(Entries(dir.path()), (QStringList{".b.jpg.lumoria-part", ".keep"}));
    // A second copy of the same name while the first runs gets a part of its own.
    TPlatformNewFile second;
    ASSERT_TRUE(second.Open(dir.path(), QStringLiteral("b.jpg")).Ok());
    QString first;
    QString other;
    // Commit order decides the names: live gets "b.jpg" and second finds it taken and gets "b
    // (2).jpg".
    ASSERT_TRUE(live.Commit(first).Ok());
    ASSERT_TRUE(second.Commit(other).Ok());
    EXPECT_EQ(Entries(dir.path()), (QStringList{".keep", "b (2).jpg", "b.jpg"}));
    PlatformForcePartFiles(false);
}

TEST(NewFilePartFiles, OpeningTakesTheLeftoverOfItsName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlatformForcePartFiles(true);
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral(".a.jpg.lumoria-part")), "killed"));
    TPlatformNewFile file;
    ASSERT_TRUE(file.Open(dir.path(), QStringLiteral("a.jpg")).Ok());
    // The leftover held the six bytes of "killed"; a size of 0 shows that none of them reach the
    // new file.
    EXPECT_EQ(file.Size(), 0);
    file.Discard();
    // An empty folder shows that the leftover did not stay beside the new part.
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
    PlatformForcePartFiles(false);
}

} // namespace
