/*
 * Checks that moving files takes their collection records along, and that copying or cancelling
 * leaves the records as they were. A test writes files and records, runs the copy thread through
 * the fixture's Run, then compares the disk, the table columns and the recorded events. The event
 * recorder is made after the records are written and before Run, so it holds what the operation
 * itself sent. In these tests each source path gets one suppress event and one resume event for
 * the folder watcher.
 */
#include "RecordTestSupport.h"
#include "WaitSupport.h"
#include "uCopyFilesThread.h"
#include "uDBFiles.h"
#include "uStoredFileNames.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

// Cancels the operation before it begins.
class TCancellingUI : public TSilentFileOperationUI {
public:
    bool Cancelled() override { return true; }
};

// Fixture whose FWindow serves as the owner handed to the thread; WatchEvents expects the watcher
// events to name that same object as their sender.
class CopyFilesThread : public TRecordFileTest {
protected:
    // Derives all three values from the rating, so a record that received another one's data shows
    // up: rating 2 gives "note 2" and "${2}[#Group#]".
    qint32 Record(const QString& path, qint32 rating) {
        return TRecordFileTest::Record(path, {{QStringLiteral("Rating"), rating},
                                              {QStringLiteral("Comment"), QStringLiteral("note %1").arg(rating)},
                                              {QStringLiteral("Groups"), QStringLiteral("${%1}[#Group#]").arg(rating)}});
    }
    // Runs the thread to its end; its result.
    TFileOperationResult Run(const QStringList& files, const QString& destination, bool move,
                             std::shared_ptr<IFileOperationUI> ui = nullptr, bool renameOnCollision = true) {
        // The callback refers to these locals, so the wait for done has to come before the return.
        // Starting from Failed means that a callback that never comes cannot pass for Done.
        std::atomic<bool> done{false};
        TFileOperationResult result = TFileOperationResult::Failed;
        StartFreeOnTerminate(CreateSuspendedThread<TWindowsCopyFilesThread>(
            FContext, std::move(ui), files, destination, move, renameOnCollision, &FWindow,
            [&](TWindowsCopyFilesThread* thread) {
                // The result has to be stored before done is set, since done is what ends the wait
                // and lets Run read the result.
                result = thread->Result();
                done = true;
            }));
        // Events are processed while waiting instead of blocking, so that work queued for this
        // thread can still run.
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
        return result;
    }
    // The watcher elements of the events, as "41 path" and "42 path", in order.
    QStringList WatchEvents(const TEventRecorder& recorder) const {
        QStringList events;
        for (const auto& event : recorder.Events) {
            EXPECT_EQ(event.Sender, &FWindow);
            // Suppress is looked at before resume, so an event carrying both fields would give its
            // "41" line first.
            for (const TChangedField field : {cfWatchSuppress, cfWatchResume})
                if (event.Fields.Contains(field)) {
                    EXPECT_EQ(event.Values.Attr, 2);
                    events.append(QStringLiteral("%1 %2").arg(int(field)).arg(event.Values.FileName));
                }
        }
        return events;
    }

    QObject FWindow;
};

TEST_F(CopyFilesThread, MovingAFolderKeepsEveryRecordUnderTheNewPath) {
    const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("sub/c.jpg")};
    QList<qint32> ids;
    // The files get the ratings 1, 2 and 3 in list order, and the checks after the move expect i +
    // 1 again.
    for (int i = 0; i < names.size(); ++i)
        ids.append(Record(Write(QStringLiteral("src/Trip/") + names[i]), i + 1));
    const QString folder = Path(QStringLiteral("src/Trip"));
    QDir().mkpath(Path(QStringLiteral("dest")));
    TEventRecorder recorder;
    const TScopedFakeProgress fake;
    EXPECT_EQ(Run({folder}, Path(QStringLiteral("dest")), true), TFileOperationResult::Done);
    EXPECT_EQ(fake.Progress->Maximum, 3);
    EXPECT_TRUE(fake.Progress->Shown);
    // Progress counts the files inside the folder and not the one path passed in: three files give
    // a maximum of 3 and the positions 1, 2, 3.
    EXPECT_EQ(fake.Progress->Positions, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(fake.Progress->Released);

    for (int i = 0; i < names.size(); ++i) {
        const QString moved = Path(QStringLiteral("dest/Trip/") + names[i]);
        EXPECT_TRUE(QFile::exists(moved));
        EXPECT_EQ(Column(ids[i], QStringLiteral("FFileName")).toString(), moved);
        // The folder checksum must follow the new path, also in the subfolder: the third record's
        // value is worked out from dest/Trip/sub/c.jpg.
        EXPECT_EQ(Column(ids[i], QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(moved, true));
        EXPECT_EQ(Column(ids[i], QStringLiteral("Rating")).toInt(), i + 1);
        EXPECT_EQ(Column(ids[i], QStringLiteral("Comment")).toString(), QStringLiteral("note %1").arg(i + 1));
        EXPECT_EQ(Column(ids[i], QStringLiteral("Groups")).toString(), QStringLiteral("${%1}[#Group#]").arg(i + 1));
    }
    // Moving a folder gives one pair for the folder itself, under its old path, and none for the
    // files in it.
    EXPECT_EQ(WatchEvents(recorder), (QStringList{QStringLiteral("41 ") + folder, QStringLiteral("42 ") + folder}));
    // One suppress, three renames and one resume make at least five events. The check also guards
    // front() and back() against an empty list.
    ASSERT_GE(recorder.Events.size(), 5u);
    EXPECT_TRUE(recorder.Events.front().Fields.Contains(cfWatchSuppress));
    EXPECT_TRUE(recorder.Events.back().Fields.Contains(cfWatchResume)) << "resumed once the records are rewritten";
    int renames = 0;
    for (const auto& event : recorder.Events)
        renames += event.Fields.Contains(cfName) ? 1 : 0;
    EXPECT_EQ(renames, 3);
}

TEST_F(CopyFilesThread, MovingOnePictureGivesItsRecordTheNewPlace) {
    const QString source = Write(QStringLiteral("src/one.jpg"));
    // This file gets no record, so the move also has to cope with a picture the collection does
    // not know.
    const QString other = Write(QStringLiteral("src/two.jpg"));
    const qint32 id = Record(source, 4);
    QDir().mkpath(Path(QStringLiteral("dest")));
    TEventRecorder recorder;
    // Here the destination ends in a slash, unlike in the other tests; the stored path must still
    // have just one before the file name.
    EXPECT_EQ(Run({source, other}, Path(QStringLiteral("dest/")), true), TFileOperationResult::Done);

    const QString moved = Path(QStringLiteral("dest/one.jpg"));
    EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(), moved);
    EXPECT_EQ(Column(id, QStringLiteral("Name")).toString(), QStringLiteral("one.jpg"));
    EXPECT_EQ(Column(id, QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(moved, true));
    // Both sources are suppressed before either is resumed, so the pairs do not follow each other
    // file by file.
    EXPECT_EQ(WatchEvents(recorder), (QStringList{QStringLiteral("41 ") + source, QStringLiteral("41 ") + other,
                                                  QStringLiteral("42 ") + source, QStringLiteral("42 ") + other}));
    bool announced = false;
    for (const auto& event : recorder.Events)
        announced = announced || (event.ID == id && event.Fields.Contains(cfName));
    EXPECT_TRUE(announced);
}

TEST_F(CopyFilesThread, CancelOrCopyTouchesNoRecord) {
    const QString source = Write(QStringLiteral("src/one.jpg"));
    const qint32 id = Record(source, 4);
    QDir().mkpath(Path(QStringLiteral("dest")));
    {
        // Each run has a recorder of its own, so the events of the cancelled move cannot be
        // counted for the copy.
        TEventRecorder recorder;
        // Even when nothing is moved, the suppression must be taken back, or the watcher would go
        // on ignoring the path.
        EXPECT_EQ(Run({source}, Path(QStringLiteral("dest")), true, std::make_shared<TCancellingUI>()),
                  TFileOperationResult::Cancelled);
        EXPECT_TRUE(QFile::exists(source));
        EXPECT_EQ(WatchEvents(recorder),
                  (QStringList{QStringLiteral("41 ") + source, QStringLiteral("42 ") + source}));
    }
    {
        TEventRecorder recorder;
        EXPECT_EQ(Run({source}, Path(QStringLiteral("dest")), false), TFileOperationResult::Done);
        EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dest/one.jpg"))));
        EXPECT_EQ(WatchEvents(recorder),
                  (QStringList{QStringLiteral("41 ") + source, QStringLiteral("42 ") + source}))
            << "a copy leaves no removal record, so the suppression goes at once";
    }
    EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(), source);
    // A copy adds no record for the new file: the source's record is still the only row.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 1);
}

TEST_F(CopyFilesThread, APictureRenamedOnCollisionLeavesTheOtherFileItsPlace) {
    const QString source = Write(QStringLiteral("src/one.jpg"));
    const QString taken = Write(QStringLiteral("dest/one.jpg"));
    const qint32 id = Record(source, 4);
    const qint32 takenId = Record(taken, 1);
    EXPECT_EQ(Run({source}, Path(QStringLiteral("dest")), true), TFileOperationResult::Done);
    // The name dest/one.jpg is taken and Run asks for renaming by default, so the moved file
    // becomes "one (2).jpg".
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dest/one (2).jpg"))));
    EXPECT_EQ(Column(takenId, QStringLiteral("FFileName")).toString(), taken);
    EXPECT_NE(Column(id, QStringLiteral("FFileName")).toString(), taken)
        << "the record must not claim the file that was there already";
}

} // namespace
