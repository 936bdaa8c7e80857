/*
 * Starts a helper process that moves pictures, kills it at chosen points and checks that no
 * picture was lost or damaged. SetUp writes the originals and their hashes once for each
 * combination of source kind and phase. Each moment then gets fresh source and target folders,
 * waits until the file counts reach a threshold, sends SIGKILL and compares what is on disk with
 * the hashes. Moments with part files also run the helper a second time to completion and check
 * again.
 */
#include "ImportTestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <signal.h>
#include <tuple>
#include <unistd.h>

using namespace ImportTest;

namespace {

// Picture 0 is the single large one, which makes its copy take longer than the others. The 20
// moments are split evenly, ten for each phase.
constexpr int Pictures = 150;
constexpr int LargePictures = 1;
constexpr qint64 LargeSize = 50 * 1024 * 1024;
constexpr int Moments = 20;

// Each index gives different bytes: the number at the front and the size differ even where the
// fill letter repeats, as for 1 and 27. A truncated or mixed copy therefore matches no recorded
// hash.
QByteArray Content(int index) {
    const qint64 size = index < LargePictures ? LargeSize : 16 * 1024 + index;
    QByteArray bytes(size, char('a' + index % 26));
    const QByteArray mark = QByteArray::number(index) + ':';
    bytes.replace(0, mark.size(), mark);
    bytes[size - 1] = char(index);
    return bytes;
}

QString Name(int index) {
    return QStringLiteral("P%1.jpg").arg(index, 3, 10, QChar(u'0'));
}

// A file that can't be opened or read gives an empty array, which never equals a 20-byte SHA-1, so
// it counts as damaged.
QByteArray Hash(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// Counts hidden files and those in subfolders too, so the file that Prepare puts in the target is
// included.
int FileCount(const QString& folder) {
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// A move killed at moments of its copy and of its delete phase: every picture is whole at its source
// or at the target, nothing there before is overwritten, and no partial file is left (with part files
// forced, only part files, which the next import removes).
class ImportKill : public testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    // The pictures are written once; each run gets links to them, which a move removes.
    void SetUp() override {
        ASSERT_TRUE(FPictures.isValid());
        for (int i = 0; i < Pictures; ++i) {
            FHashes[i] = QCryptographicHash::hash(Content(i), QCryptographicHash::Sha1);
            ASSERT_TRUE(WriteFile(FPictures.filePath(Name(i)), Content(i)));
        }
    }
    // Hard links spare writing the 50 MB picture again for each moment, and removing one leaves
    // the original in FPictures intact. They need both folders on the same file system. The target
    // already holds a file named like picture 5, to show whether an import spoils it.
    void Prepare(const QString& source, const QString& target) {
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/x")));
        for (int i = 0; i < Pictures; ++i)
            ASSERT_EQ(::link(QFile::encodeName(FPictures.filePath(Name(i))).constData(),
                             QFile::encodeName(source + u'/' + Name(i)).constData()),
                      0);
        ASSERT_TRUE(WriteFile(target + QStringLiteral("/x/") + Name(5), "old"));
    }
    void Start(QProcess& helper, const QString& source, const QString& target, bool parts) {
        QStringList arguments{QString::fromUtf8(std::get<0>(GetParam())), source, target};
        if (parts)
            arguments.append(QStringLiteral("parts"));
        helper.start(QStringLiteral(IMPORT_KILL_HELPER), arguments);
        ASSERT_TRUE(helper.waitForStarted(HangTimeoutMs));
    }
    void Check(const QString& source, const QString& target, bool parts, const QString& moment) {
        std::map<QByteArray, int> targetHashes;
        QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            // The earlier file is told from an imported picture 5 by its size: 3 bytes against 16
            // * 1024 + 5 = 16389.
            if (name == Name(5) && QFileInfo(path).size() == 3) {
                EXPECT_EQ(ReadAll(path), QByteArray("old")) << moment.toStdString();
                continue;
            }
            // Part files are skipped before hashing, so one never counts as the surviving copy of
            // a picture, even if its content is complete.
            if (name.endsWith(QStringLiteral(".lumoria-part"))) {
                EXPECT_TRUE(parts) << moment.toStdString() << " left " << name.toStdString();
                continue;
            }
            // Files are matched by content, not by name, so a copy stored under another name is
            // accepted.
            const QByteArray hash = Hash(path);
            bool known = false;
            for (const auto& [index, original] : FHashes)
                known = known || original == hash;
            EXPECT_TRUE(known) << moment.toStdString() << ": partial or foreign " << name.toStdString();
            ++targetHashes[hash];
        }
        for (const auto& [index, original] : FHashes) {
            const QString at = source + u'/' + Name(index);
            const bool atSource = QFileInfo::exists(at);
            if (atSource) {
                EXPECT_EQ(Hash(at), original) << moment.toStdString() << ": source " << index;
            }
            // A picture may be in both places, since a move can be killed between copying and
            // deleting. Being in neither is the failure.
            EXPECT_TRUE(atSource || targetHashes.count(original))
                << moment.toStdString() << ": picture " << index << " lost";
        }
    }
    std::map<int, QByteArray> FHashes;
    QTemporaryDir FPictures;
};

TEST_P(ImportKill, EveryPictureStaysWholeSomewhere) {
    // Half the moments in the phase of this run.
    const bool deletePhase = std::get<1>(GetParam());
    // Runs moments 0 to 9 for the copy phase and 10 to 19 for the delete phase.
    for (int moment = deletePhase ? Moments / 2 : 0; moment < (deletePhase ? Moments : Moments / 2);
         ++moment) {
        // Moments 3 and 7 of the copy phase and 11, 15 and 19 of the delete phase force part
        // files.
        const bool parts = moment % 4 == 3;
        const int step = moment % (Moments / 2);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString target = dir.filePath(QStringLiteral("target"));
        Prepare(source, target);
        QProcess helper;
        Start(helper, source, target, parts);
        // Killed once the copies (or, in the delete phase, the removed sources) reach this moment's count.
        const int copied = 1 + step * Pictures / (Moments / 2);
        ProcessEventsUntil(
            [&] {
                // A helper that finishes before the threshold ends the wait; the checks below then
                // apply to its finished result.
                if (helper.state() == QProcess::NotRunning)
                    return true;
                // The delete phase counts downwards: step 1 waits until at most 135 sources
                // remain, step 9 until at most 15.
                return deletePhase ? FileCount(source) <= Pictures - step * Pictures / (Moments / 2)
                                   : FileCount(target) >= copied;
            },
            60000);
        if (helper.state() != QProcess::NotRunning) {
            ::kill(pid_t(helper.processId()), SIGKILL);
            // The process must be gone before the folders are examined, or files could still
            // change during the check. SIGKILL can't be caught, so the helper gets no chance to
            // tidy up.
            helper.waitForFinished(HangTimeoutMs);
        }
        const QString name = QStringLiteral("%1 moment %2%3")
                                 .arg(std::get<0>(GetParam()))
                                 .arg(moment)
                                 .arg(parts ? " (parts)" : "");
        Check(source, target, parts, name);
        if (parts) {
            // The next import into the folder removes the leftovers and finishes the move.
            QProcess again;
            // Uses the same folders as the killed run. It may write part files itself, but the
            // check after it passes false, so one left behind by either run fails.
            Start(again, source, target, true);
            ASSERT_TRUE(again.waitForFinished(120000));
            Check(source, target, false, name + QStringLiteral(" after the next import"));
        }
    }
}

// Copy phase and delete phase, from a folder and from the camera.
INSTANTIATE_TEST_SUITE_P(FolderAndCamera, ImportKill,
                         testing::Combine(testing::Values("folder", "camera"), testing::Bool()),
                         [](const auto& info) {
                             // Yields names such as folderCopyPhase and cameraDeletePhase;
                             // GoogleTest needs them unique and without spaces or punctuation.
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "DeletePhase" : "CopyPhase");
                         });

} // namespace
