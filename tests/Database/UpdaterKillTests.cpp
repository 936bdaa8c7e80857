/*
 * Fills a collection from a folder in a second process, kills that process partway, checks that
 * what it had written is sound, then runs it again to the end. The fixture makes the pictures, Run
 * starts the helper and counts its output lines, and CheckWhole reads the collection file from
 * this process. Both runs use the same file and folder, so the final count also shows that files
 * added before the kill are not added twice.
 */
#include "UpdaterTestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

namespace {

constexpr int PictureCount = 200;

class UpdaterKill : public TUpdaterTest {
protected:
    void SetUp() override {
        TUpdaterTest::SetUp();
        FFolder = Path(QStringLiteral("Pictures"));
        ASSERT_TRUE(QDir().mkpath(FFolder));
        // Each picture has its own noise seed, 1000 to 1199, so that no two files hold the same
        // picture.
        for (int i = 0; i < PictureCount; ++i)
            ASSERT_TRUE(WriteBytes(FFolder + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QChar(u'0')),
                                   Jpeg(Noise(320, 240, 1000 + i))));
        RemoveConnectionsForFile(FFile, true);
    }

    // Runs the helper; kills it after that many status reports (0: lets it finish).
    void Run(int killAfter) {
        QProcess helper;
        helper.start(QStringLiteral(UPDATER_ADD_HELPER), {FFile, FFolder});
        ASSERT_TRUE(helper.waitForStarted());
        int reports = 0;
        for (;;) {
            // Lines already buffered raise no new ready-read signal, so they are looked for before
            // waiting. A wait that runs out, or a helper that ends without "done", also leaves the
            // loop.
            if (!helper.canReadLine() && !helper.waitForReadyRead(HangTimeoutMs * 6))
                break;
            const QByteArray line = helper.readLine().trimmed();
            if (line == "done")
                break;
            if (killAfter > 0 && ++reports >= killAfter) {
                helper.kill(); // SIGKILL
                break;
            }
        }
        EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
    }

    qint64 Count() {
        return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toLongLong();
    }

    // Whole: every record with a decodable thumbnail and a hash, no file recorded twice.
    void CheckWhole(const std::string& when) {
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"))
            << when;
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("SELECT ID, Thum, StrTh FROM ImageTable"));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const qint64 id = query.Fields(0).AsInt64();
            QImage thumbnail;
            EXPECT_TRUE(thumbnail.loadFromData(query.Fields(1).AsBytes(), "JPEG"))
                << when << " record " << id;
            EXPECT_FALSE(query.Fields(2).AsBytes().isEmpty()) << when << " record " << id;
        }
        EXPECT_EQ(
            ReadValue(FFile, QStringLiteral("SELECT COUNT(DISTINCT FFileName) FROM ImageTable")).toLongLong(),
            Count())
            << when;
    }

    QString FFolder;
};

TEST_F(UpdaterKill, AKilledAddingProcessLeavesAWholeCollectionAndARerunCompletesIt) {
    Run(10);
    const qint64 afterKill = Count();
    EXPECT_GT(afterKill, 0);
    EXPECT_LT(afterKill, PictureCount) << "killed midway";
    CheckWhole("after the kill");

    Run(0);
    EXPECT_EQ(Count(), PictureCount);
    CheckWhole("after the rerun");
}

} // namespace
