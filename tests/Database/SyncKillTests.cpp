#include "SyncTestSupport.h"
#include "uSyncFiles.h"

#include <QProcess>

namespace {

constexpr int FolderCount = 1000;

class SyncKill : public TSyncTest {
protected:
    void SetUp() override {
        TSyncTest::SetUp();
        const QByteArray picture = Jpeg(Noise(16, 16, 3));
        for (int i = 0; i < FolderCount; ++i) {
            const QString path = Root + QStringLiteral("f%1/p.jpg").arg(i, 3, 10, QChar(u'0'));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(WriteBytes(path, picture));
            Record(path, {{QStringLiteral("FileSize"), picture.size()}});
        }
        RemoveConnectionsForFile(FFile, true);
    }

    // Runs the helper; kills it at the report of that number among those that begin with `kind`
    // (0: lets it finish). False when it ended before.
    bool Run(const QString& kind, int killAt) {
        QProcess helper;
        helper.start(QStringLiteral(SYNC_RUN_HELPER), {FFile});
        EXPECT_TRUE(helper.waitForStarted());
        int reports = 0;
        bool killed = false;
        for (;;) {
            if (!helper.canReadLine() && !helper.waitForReadyRead(HangTimeoutMs * 6))
                break;
            const QString line = QString::fromUtf8(helper.readLine().trimmed());
            if (line == QStringLiteral("done"))
                break;
            if (killAt > 0 && line.startsWith(kind) && ++reports >= killAt) {
                helper.kill(); // SIGKILL
                killed = true;
                break;
            }
        }
        EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
        return killed;
    }

    // The folder-size cache as a file that reads to its end without a fault.
    TFolderSizeCache WholeCache(const std::string& when) {
        TLogCapture log;
        TFolderSizeCache cache;
        LoadFolderCache(GetFolderCacheFileName(FFile), cache);
        EXPECT_EQ(log.Count(QStringLiteral("LoadFolderCache")), 0) << when;
        return cache;
    }

    void CheckCollection(const std::string& when) {
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"))
            << when;
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), FolderCount) << when;
    }
};

TEST_F(SyncKill, AKilledFullRunLeavesACacheThatLoadsWholeAndASoundCollection) {
    ASSERT_FALSE(Run(QString(), 0));
    const TFolderSizeCache complete = WholeCache("after a complete run");
    EXPECT_EQ(complete.size(), FolderCount + 1) << "every folder, the root too";
    CheckCollection("after a complete run");

    // Every record due again, so the kills meet the refresh writing and the missed-items check.
    const struct {
        const char* Name;
        const char* Report;
        int At;
    } kills[] = {{"while refreshing records", "Updating collection items", 3},
                 {"while checking for missed files", "Searching for missed items", 2},
                 {"in the middle of the walk", "Scaning items", FolderCount / 2},
                 {"as the cache is saved", "Scaning items", FolderCount + 1}};
    for (const auto& kill : kills) {
        Execute(FFile, {QStringLiteral("UPDATE ImageTable SET DateUpdated = 0, PreviewSize = 1")});
        TBDRegistry settings(RootCurrentUser, false);
        settings.OpenKey(GetCollectionRegKey(FFile), true);
        settings.WriteDateTime(QStringLiteral("CheckForDeletedItems"), 0);
        Run(QString::fromUtf8(kill.Report), kill.At);
        const TFolderSizeCache cache = WholeCache(kill.Name);
        EXPECT_TRUE(cache == complete) << kill.Name;
        CheckCollection(kill.Name);
    }
}

} // namespace
