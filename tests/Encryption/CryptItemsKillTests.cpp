#include "../Database/RecordTestSupport.h"
#include "EncryptionTestSupport.h"
#include "uCryptFiles.h"

#include <QFile>
#include <QProcess>

#include <functional>

namespace {

const QString Password = QStringLiteral("kill-test");

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The moments of one run: the kind the helper printed and how often it has printed that kind.
struct TMoment {
    QByteArray Kind;
    int Count;
};

class CryptItemsKill : public TRecordFileTest {
protected:
    void SetUp() override {
        TRecordFileTest::SetUp();
        // Three pictures (encrypted through memory) and two other files (in place), each of several
        // chunks so that a kill can land inside one.
        for (int i = 0; i < 5; ++i) {
            const bool picture = i < 3;
            const QString path = Path(QStringLiteral("item%1.%2").arg(i).arg(picture ? "jpg" : "avi"));
            FPlain.append(picture ? Jpeg(Noise(800, 600, 10 + i)) : Pattern(100000 + i * 7919, 20 + i));
            ASSERT_GT(FPlain.last().size(), 32768);
            ASSERT_TRUE(WriteBytes(path, FPlain.last()));
            FThumbnails.append(Jpeg(Noise(24, 18, 40 + i)));
            FIDs.append(Record(path, {{QStringLiteral("Thum"), FThumbnails.last()}}));
            FPaths.append(path);
        }
        RemoveConnectionsForFile(FFile, true);
    }

    // Runs the helper, answering each moment until `killAt` says so (then SIGKILL); the moments seen.
    QList<QByteArray> Run(const std::function<bool(const TMoment&)>& killAt) {
        QStringList arguments{FFile};
        for (int i = 0; i < FPaths.size(); ++i)
            arguments.append(QStringLiteral("%1=%2").arg(FIDs[i]).arg(FPaths[i]));
        QProcess helper;
        helper.start(QStringLiteral(CRYPT_ITEMS_HELPER), arguments);
        EXPECT_TRUE(helper.waitForStarted());
        helper.write(Password.toUtf8() + '\n');
        QList<QByteArray> seen;
        QMap<QByteArray, int> counts;
        for (;;) {
            if (!helper.canReadLine() && !helper.waitForReadyRead(HangTimeoutMs))
                break;
            const QByteArray line = helper.readLine().trimmed();
            if (line == "done")
                break;
            seen.append(line);
            const QByteArray kind = line.split(' ').value(0);
            if (killAt && killAt({kind, ++counts[kind]})) {
                helper.kill(); // SIGKILL
                break;
            }
            helper.write("\n");
        }
        EXPECT_TRUE(helper.waitForFinished(HangTimeoutMs));
        return seen;
    }

    // Every file is its original or a whole encrypted file of it, every thumbnail a plain JPEG or a
    // version-3 stream of it; the collection is whole. The number of encrypted files and thumbnails.
    std::pair<int, int> CheckWhole(const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        int files = 0;
        int thumbnails = 0;
        for (int i = 0; i < FPaths.size(); ++i) {
            const QByteArray bytes = ReadFile(FPaths[i]);
            if (bytes != FPlain[i]) {
                ++files;
                QBuffer plain;
                plain.open(QIODevice::ReadWrite);
                EXPECT_TRUE(DecryptFileToStream(FPaths[i], Password, plain)) << i;
                EXPECT_EQ(plain.data(), FPlain[i]) << i;
            }
            const QByteArray thumbnail = Column(FIDs[i], QStringLiteral("Thum")).toByteArray();
            if (thumbnail != FThumbnails[i]) {
                ++thumbnails;
                int version = 0;
                EXPECT_EQ(DecryptBlob(thumbnail, Password, version), FThumbnails[i]) << i;
                EXPECT_EQ(version, 3) << i;
            }
        }
        RemoveConnectionsForFile(FFile, true);
        return {files, thumbnails};
    }

    QStringList FPaths;
    QList<QByteArray> FPlain;
    QList<QByteArray> FThumbnails;
    QList<qint32> FIDs;
};

TEST_F(CryptItemsKill, KilledAtAnyMomentEveryFileAndThumbnailStaysWholeAndARerunSealsEverything) {
    const struct {
        const char* Name;
        std::function<bool(const TMoment&)> KillAt;
    } kills[] = {
        {"inside the first file", [](const TMoment& m) { return m.Kind == "chunk" && m.Count == 2; }},
        {"between a file and its thumbnail", [](const TMoment& m) { return m.Kind == "thumb"; }},
        {"after an item", [](const TMoment& m) { return m.Kind == "item"; }},
        {"inside a file in place", [](const TMoment& m) { return m.Kind == "chunk" && m.Count == 3; }},
        {"at the first moment", [](const TMoment&) { return true; }},
    };
    bool plainThumbnailLeft = false;
    for (const auto& kill : kills) {
        Run(kill.KillAt);
        const auto [files, thumbnails] = CheckWhole(std::string("killed ") + kill.Name);
        plainThumbnailLeft = plainThumbnailLeft || files > thumbnails;
    }
    // The kill between file and thumbnail left a readable preview of an encrypted file.
    EXPECT_TRUE(plainThumbnailLeft);
    const QList<QByteArray> seen = Run({});
    EXPECT_TRUE(seen.contains("item 7"));
    const auto [files, thumbnails] = CheckWhole("at the end");
    EXPECT_EQ(files, 5);
    EXPECT_EQ(thumbnails, 5);
}

} // namespace
