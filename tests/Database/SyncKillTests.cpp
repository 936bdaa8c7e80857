/*
 * Runs a sync in a helper process, kills it at chosen points and checks what is left on disk. The
 * fixture fills a collection with one picture in each of its folders; a complete run then gives
 * the reference folder-size cache. Each later run is prepared through the database and the
 * settings, stopped at a counted progress line, and followed by a check of the cache and the
 * collection. The complete run must come first, as the others are compared with it.
 */
#include "SyncTestSupport.h"
#include "uDateTime.h"
#include "uSyncFiles.h"

#include <QProcess>

namespace {

constexpr int FolderCount = 1000;

class SyncKill : public TSyncTest {
protected:
    void SetUp() override {
        TSyncTest::SetUp();
        // One picture serves for all folders, so its size can be recorded for each without asking
        // the disk.
        const QByteArray picture = Jpeg(Noise(16, 16, 3));
        for (int i = 0; i < FolderCount; ++i) {
            // Padded to three digits, giving f000 to f999 for the 1000 folders.
            const QString path = Root + QStringLiteral("f%1/p.jpg").arg(i, 3, 10, QChar(u'0'));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(WriteBytes(path, picture));
            Record(path,
                   {{QStringLiteral("FileSize"), picture.size()}, {QStringLiteral("DateUpdated"), Now()}});
        }
        // Drops this process's connections to the collection before the helper opens the same
        // file.
        RemoveConnectionsForFile(FFile, true);
    }

    // Runs the helper; kills it at the report of that number among those that begin with `kind`
    // (0: lets it finish). The last line it printed: "done" when it ended by itself.
    QString Run(const QString& kind, int killAt) {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(SYNC_RUN_HELPER), {FFile, FSettings.UserFile, FSettings.MachineFile});
        EXPECT_TRUE(helper.waitForStarted());
        int reports = 0;
        QString line;
        for (;;) {
            // Buffered lines are used up first, since waiting reports just newly arrived data and
            // could time out with a line at hand. When the wait fails, the loop ends and the last
            // line read is returned.
            if (!helper.canReadLine() && !helper.waitForReadyRead(HangTimeoutMs * 6))
                break;
            line = QString::fromUtf8(helper.readLine().trimmed());
            if (line == QStringLiteral("done"))
                break;
            // The order of the tests matters: with killAt 0 nothing is counted, and other lines do
            // not raise the counter. With 3, the third matching line triggers the kill.
            if (killAt > 0 && line.startsWith(kind) && ++reports >= killAt) {
                helper.kill(); // SIGKILL
                break;
            }
        }
        EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
        return line;
    }

    // The folder-size cache as a file that reads to its end without a fault.
    TFolderSizeCache WholeCache(const std::string& when) {
        // Has to be in place before loading, because a damaged cache is noticed by what
        // LoadFolderCache logs.
        TLogCapture log;
        TFolderSizeCache cache;
        LoadFolderCache(GetFolderCacheFileName(FFile), cache);
        EXPECT_EQ(log.Count(QStringLiteral("LoadFolderCache")), 0) << when;
        return cache;
    }

    void CheckCollection(const std::string& when) {
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"))
            << when;
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), FolderCount)
            << when;
    }
};

TEST_F(SyncKill, AKilledFullRunLeavesACacheThatLoadsWholeAndASoundCollection) {
    ASSERT_EQ(Run(QString(), 0), QStringLiteral("done"));
    const TFolderSizeCache complete = WholeCache("after a complete run");
    EXPECT_EQ(complete.size(), FolderCount + 1) << "every folder, the root too";
    CheckCollection("after a complete run");

    // The kills meet the refresh writing records, the missed-items check, the walk and its end.
    const QString refreshDue = QStringLiteral("UPDATE ImageTable SET DateUpdated = 0, PreviewSize = 1");
    const QString refreshDone =
        QStringLiteral("UPDATE ImageTable SET DateUpdated = julianday('now') - 2415018.5");
    // At counts reports of the named kind: 500 is half way through the 1000 folders, and 1001 is
    // the last, as the root is walked too.
    const struct {
        const char* Name;
        QString Prepare;
        bool MissedDue;
        const char* Report;
        int At;
    } kills[] = {{"while refreshing records", refreshDue, false, "Updating collection items", 3},
                 {"while checking for missed files", refreshDone, true, "Searching for missed items", 2},
                 {"in the middle of the walk", refreshDone, false, "Scaning items", FolderCount / 2},
                 {"as the cache is saved", refreshDone, false, "Scaning items", FolderCount + 1}};
    for (const auto& kill : kills) {
        Execute(FFile, {kill.Prepare});
        TBDRegistry settings(RootCurrentUser, false);
        settings.OpenKey(GetCollectionRegKey(FFile), true);
        // A last check at 0 makes the search for missed files due; the present time puts it off.
        settings.WriteDateTime(QStringLiteral("CheckForDeletedItems"), kill.MissedDue ? 0 : Now());
        const QString last = Run(QString::fromUtf8(kill.Report), kill.At);
        // The kill at 1001 is exempt: a run that prints done before that report is reached is
        // accepted too.
        if (kill.At <= FolderCount) {
            EXPECT_NE(last, QStringLiteral("done")) << kill.Name << ": ended before it was killed";
        }
        const TFolderSizeCache cache = WholeCache(kill.Name);
        // The folders on disk have not changed, so the cache must equal the reference whether the
        // killed run had replaced it or not.
        EXPECT_TRUE(cache == complete) << kill.Name;
        CheckCollection(kill.Name);
    }
}

} // namespace
