/*
 * Moves the records of 2000 pictures from one folder path to another in a separate helper process,
 * kills that process at several points and checks the collection file after each kill. SetUp fills
 * the collection, Run starts the helper and follows the positions it prints, and CheckWhole reads
 * back what is on disk. The rounds share one collection file, so each starts from what the kill
 * before it left behind.
 */
#include "RepositoryTestSupport.h"
#include "WaitSupport.h"
#include "uDBFiles.h"
#include "uStoredFileNames.h"

#include <QDir>
#include <QProcess>

namespace {

constexpr int RecordCount = 2000;

class MoveFolderKill : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        FOld = Path(QStringLiteral("old"));
        FNew = Path(QStringLiteral("new"));
        ASSERT_TRUE(QDir().mkpath(FOld));
        ASSERT_TRUE(QDir().mkpath(FNew));
        // Record i is old/i.jpg with rating i % 5 + 1.
        Execute(FFile,
                {QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO ImageTable (Name, FFileName, FolderCRC, Rating, Thum, StrTh, Histogram, Comment, "
                     "KeyWords, Groups, Links, Colors, IsDate, DateToAdd, FileSize, StrThCrc, Attr, Access, Width, "
                     "Height, Include, aTime, IsTime, Rotated, PreviewSize, ViewCount, DateUpdated) "
                     "SELECT i || '.jpg', '%2/' || i || '.jpg', %3, i % 5 + 1, x'', x'', x'', ' ', ' ', ' ', ' ', "
                     "' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 FROM n")
                     .arg(RecordCount)
                     .arg(ToStoredFileName(FOld))
                     .arg(FolderPathCRC(FOld, false))});
        // The helper opens the same file from another process, so this one gives up its own
        // connections first.
        RemoveConnectionsForFile(FFile, true);
    }

    // Runs the helper; kills it once it printed a position of at least `killAt` (0: lets it finish).
    void Run(int killAt) {
        QProcess helper;
        helper.start(QStringLiteral(MOVE_FOLDER_RECORDS_HELPER), {FFile, FOld, FNew});
        ASSERT_TRUE(helper.waitForStarted());
        for (;;) {
            // Lines already buffered are taken before waiting, since waitForReadyRead reports only
            // new data. It also returns false once the helper has exited, which ends the loop.
            if (!helper.canReadLine() && !helper.waitForReadyRead(HangTimeoutMs))
                break;
            const QByteArray line = helper.readLine().trimmed();
            if (line == "done")
                break;
            // toInt gives 0 for a line that is no number, and 0 never reaches a positive killAt.
            if (killAt > 0 && line.toInt() >= killAt) {
                helper.kill(); // SIGKILL
                break;
            }
        }
        EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
    }

    // Whole, every record kept with its rating, each at its old or its new path. The number moved.
    int CheckWhole(const std::string& when) {
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok")) << when;
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("SELECT Name, FFileName, FolderCRC, Rating FROM ImageTable"));
        query.Open();
        int rows = 0;
        int moved = 0;
        const qint32 newCrc = FolderPathCRC(FNew, false);
        for (; !query.Eof(); query.Next(), ++rows) {
            const QString name = query.Fields(0).AsString();
            const QString stored = query.Fields(1).AsString();
            // 7.jpg gives 7, whose rating must be 7 % 5 + 1 = 3, so a rating that ended up on
            // another record shows.
            const int number = name.section(u'.', 0, 0).toInt();
            EXPECT_EQ(query.Fields(3).AsInteger(), number % 5 + 1) << when;
            if (stored == FNew + u'/' + name) {
                EXPECT_EQ(query.Fields(2).AsInteger(), newCrc) << when;
                ++moved;
            } else {
                EXPECT_EQ(stored, FOld + u'/' + name) << when;
            }
        }
        EXPECT_EQ(rows, RecordCount) << when;
        return moved;
    }

    QString FOld;
    QString FNew;
};

TEST_F(MoveFolderKill, KilledMidwayEveryRecordStaysWholeAtItsOldOrNewPath) {
    int moved = 0;
    for (const int killAt : {1, 9, 300, 1200}) {
        Run(killAt);
        const int now = CheckWhole("after a kill at " + std::to_string(killAt));
        // Moved records stay moved: a later run may add to them but not take them back.
        EXPECT_GE(now, moved);
        moved = now;
    }
    // Without this the test would also pass if every kill came before the first change reached the
    // disk.
    EXPECT_GT(moved, 0);
    Run(0);
    EXPECT_EQ(CheckWhole("at the end"), RecordCount);
}

} // namespace
