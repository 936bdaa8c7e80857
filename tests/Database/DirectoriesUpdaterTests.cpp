/*
 * Runs the folder synchronisation of a test collection against real files and checks the tasks it
 * queues, the changes it makes to records and what it keeps between runs. The typical path puts
 * files and records in place, starts a run on FContext with FStore as the task queue, serves GUI
 * thread calls until the summary arrives, then looks at the queue, the record columns, the folder
 * cache file and the collection's registry values. Several tests run twice or more, because the
 * folder totals saved by one run decide what the next one compares. Derived fixtures add records
 * for the extra passes of a full run and a table large enough to be walked in batches.
 */
#include "RepositoryTestSupport.h"
#include "SyncTestSupport.h"
#include "uDBManager.h"
#include "uDBRegistry.h"
#include "uDateTime.h"
#include "uMediaAssociations.h"
#include "uSettings.h"
#include "uSettingsRepository.h"
#include "uStoredFileNames.h"
#include "uSyncFiles.h"

#include <QFileInfo>

#include <optional>

namespace {

const QString MissedStatus = QStringLiteral("Searching for missed items");

// Shared fixture: it wraps starting a run and waiting for it, and reads back the state a run
// leaves in the registry and the cache file. Root ends with a slash, so relative names are simply
// appended to it.
class DirectoriesUpdater : public TSyncTest {
protected:
    void SetUp() override {
        // The base set-up goes first because the registry key is worked out from FFile.
        TSyncTest::SetUp();
        // The missed-items pass is not due unless a test says so.
        SetCollectionValue(QStringLiteral("CheckForDeletedItems"), Now());
    }

    // Starts a run into the test's store; the summary arrives on the GUI thread.
    void Start(std::optional<TSyncRunSummary>& summary, const QString& folder = QString()) {
        // The callback writes through a reference, so the caller's optional has to stay alive
        // until the result has come.
        TDatabaseDirectoriesUpdater::Create(FContext, folder, FStore.get(),
                                            [&summary](const TSyncRunSummary& result) { summary = result; });
    }
    // Serves GUI thread events until the summary is in. On a timeout the failure is recorded and a
    // default summary returned, so the expectations that follow never read an empty optional.
    TSyncRunSummary RunToEnd(const QString& folder = QString()) {
        std::optional<TSyncRunSummary> summary;
        Start(summary, folder);
        EXPECT_TRUE(ProcessEventsUntil([&] { return summary.has_value(); }));
        return summary.value_or(TSyncRunSummary{});
    }
    // The test's collection as the program's current one, which a recheck runs on.
    void MakeCurrent() {
        // The shared pointer is only needed to prove that the collection could be opened. An
        // ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well.
        std::shared_ptr<IDBContext> current;
        DBManagerInstance().SetDataBase(FFile, current);
        ASSERT_TRUE(current);
    }
    // Started and waiting on its first report for the GUI thread, which the test keeps busy.
    void StartHeld(std::optional<TSyncRunSummary>& summary, const QString& folder = QString()) {
        // Waits without serving the calls, so the run stays at its first report until the test
        // processes events. Whatever the test does in between therefore happens at a known point,
        // before any folder is counted.
        Start(summary, folder);
        ASSERT_TRUE(WaitUntil([] { return PendingMainThreadCalls() > 0; }));
    }

    // A picture file of that many bytes and, unless no record is wanted, a fresh record of its size.
    QString Picture(const QString& relative, qint64 size, bool recorded) {
        // Missing parent folders are made on the way, so "sub/b.jpg" works at once. The content is
        // just the letter p repeated and no decodable image, which is enough where only name and
        // size matter. Sizes have to fit an int.
        const QString path = Root + relative;
        QDir().mkpath(QFileInfo(path).path());
        Touch(path, QByteArray(static_cast<int>(size), 'p'));
        if (recorded)
            Fresh(path, size);
        return path;
    }
    // Entries in values replace the defaults of the same name: passing DateUpdated 0 gives a
    // record that is old in spite of the method's name. The current date otherwise keeps the
    // record out of the pass for outdated ones. Returns the ID of the record.
    qint32 Fresh(const QString& path, qint64 size, const QVariantMap& values = {}) {
        QVariantMap row{{QStringLiteral("FileSize"), size}, {QStringLiteral("DateUpdated"), Now()}};
        row.insert(values);
        return Record(path, row);
    }

    // The key belongs to FFile and is the one the runs use, so tests can both prepare the stamp
    // and position of the missed-items pass and read them back.
    TBDRegistry CollectionKey() {
        TBDRegistry registry(RootCurrentUser, false);
        registry.OpenKey(GetCollectionRegKey(FFile), true);
        return registry;
    }
    // For CheckForDeletedItems, 0 makes the missed-items pass due and Now() puts it off.
    void SetCollectionValue(const QString& name, TDateTime value) {
        CollectionKey().WriteDateTime(name, value);
    }
    // The default of -1 tells a value that was never written from a stored 0.
    TDateTime LastMissedCheck() {
        return CollectionKey().ReadDateTime(QStringLiteral("CheckForDeletedItems"), -1);
    }
    // -1 stands for no stored position. 0 is a real one: the walk starts at the first record, or
    // has reached the end and starts over next time.
    qint32 MissedPosition() {
        TBDRegistry key = CollectionKey();
        return key.ValueExists(QStringLiteral("DeletedCheckPosition"))
                   ? key.ReadInteger(QStringLiteral("DeletedCheckPosition"), -1)
                   : -1;
    }

    // Sorted and joined, so that a failure shows the names.
    static std::string Sorted(QStringList list) {
        // The list is a copy, so the caller's order is kept. Used where the order of the tasks is
        // not part of what is checked.
        list.sort();
        return list.join(u'\n').toStdString();
    }
    // Reads the file anew at each call, so it shows what a run has saved.
    TFolderSizeCache Cache() {
        TFolderSizeCache cache;
        LoadFolderCache(GetFolderCacheFileName(FFile), cache);
        return cache;
    }
    // The raw text lets a test prove that the file was not rewritten with other content; it is
    // empty if the file cannot be opened.
    QString CacheFileText() {
        QFile file(GetFolderCacheFileName(FFile));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// The first run has no cached total, so it compares the folder with its records, finds no
// difference and stores 10 + 20 = 30. The second adds up the sizes again, gets 30 and leaves the
// records alone.
TEST_F(DirectoriesUpdater, AnUnchangedFolderIsSkippedWithoutAQueryAlsoAfterAnotherKindOfFileAppears) {
    Picture(QStringLiteral("a.jpg"), 10, true);
    Picture(QStringLiteral("b.jpg"), 20, true);
    TSyncRunSummary run = RunToEnd();
    EXPECT_TRUE(run.Completed);
    EXPECT_EQ(run.Compared, 1);
    EXPECT_EQ(run.Queued, 0);
    EXPECT_EQ(Cache().value(Root), 30);

    run = RunToEnd();
    EXPECT_EQ(run.Folders, 1);
    EXPECT_EQ(run.Compared, 0) << "the cached total matches";

    // The bytes of a file that is no picture must stay out of the total, or the folder would be
    // compared again for nothing.
    Touch(Root + QStringLiteral("notes.txt"), "not a picture at all");
    run = RunToEnd();
    EXPECT_EQ(run.Compared, 0);
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// The task queued beforehand has the last priority, so taking a single add task shows whether the
// new picture went ahead of it.
TEST_F(DirectoriesUpdater, ANewPictureGoesToTheFrontAndTheCacheStaysOldUntilARunFindsNothing) {
    Picture(QStringLiteral("a.jpg"), 10, true);
    RunToEnd();
    FStore->AddTask(Add(Write(QStringLiteral("elsewhere/queued.jpg"))), UpdaterPriorityLast);
    const QString added = Picture(QStringLiteral("new.jpg"), 5, false);

    const TSyncRunSummary run = RunToEnd();
    EXPECT_EQ(run.Compared, 1);
    EXPECT_EQ(run.Queued, 1);
    // Storing 15 already here would make the next run skip the folder, even if the queued add was
    // never carried out. The old total of 10 forces another comparison until records and files
    // agree.
    EXPECT_EQ(Cache().value(Root), 10) << "stays as it was";
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add, 1), QStringList{added});

    Fresh(added, 5); // the updater added it meanwhile
    RunToEnd();
    EXPECT_EQ(Cache().value(Root), 15);
    EXPECT_EQ(FStore->TaskCount(), 1) << "only the task queued before";
}

// The file has 10 bytes and its record says 7, so the record has to be updated and no second one
// added. As a task was queued, no total is stored for the folder.
TEST_F(DirectoriesUpdater, AChangedSizeGivesAnUpdateTaskForTheRecord) {
    const QString path = Picture(QStringLiteral("a.jpg"), 10, false);
    const qint32 id = Fresh(path, 7);
    RunToEnd();
    const TDatabaseTaskList updates = FStore->TakeTasks(TDatabaseTaskKind::Update, 10);
    // Has to be an ASSERT, since the lines below read the first element.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->FileName(), path);
    // The cast holds because only update tasks were asked for.
    EXPECT_EQ(static_cast<TUpdateTask&>(*updates[0]).ID(), id);
    EXPECT_EQ(FStore->TaskCount(), 0) << "no add task";
    EXPECT_FALSE(Cache().contains(Root));
}

// 3 GiB is 3,221,225,472 bytes, above the 2,147,483,647 a signed 32-bit number can hold. A size
// cut to 32 bits anywhere between disc, record and cache would show up as a changed file or a
// wrong total.
TEST_F(DirectoriesUpdater, ASparsePictureOf3GiBWithARecordOfThatSizeIsNotQueued) {
    const QString path = Root + QStringLiteral("big.jpg");
    constexpr qint64 size = 3LL << 30;
    {
        // Resizing sets the length without writing the data. The inner block closes the file
        // before the run looks at it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    Fresh(path, size);
    const TSyncRunSummary run = RunToEnd();
    EXPECT_EQ(run.Compared, 1);
    EXPECT_EQ(run.Queued, 0);
    EXPECT_EQ(Cache().value(Root), size);
}

TEST_F(DirectoriesUpdater, RecordsMatchFilesByTheirExactNames) {
    // The folder checksum is over the lower-cased folder, so both folders share it.
    Picture(QStringLiteral("Trip/x.jpg"), 4, true);
    // Same file name, same size and same checksum: only the exact path tells the two apart. A
    // match that ignored case would take the record of Trip/x.jpg for this file and queue nothing.
    // The test needs a file system that tells Trip from trip.
    const QString other = Picture(QStringLiteral("trip/x.jpg"), 4, false);
    RunToEnd();
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{other});
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// Names with a leading dot, files below such a folder, other kinds of file and the extensions in
// SkipExtensions are passed over. RAW files wait for the AddRawFiles setting.
TEST_F(DirectoriesUpdater, OnlyCandidatePicturesAreQueued) {
    AppSettings().WriteString(QStringLiteral("Updater"), QStringLiteral("SkipExtensions"),
                              QStringLiteral("|.png|"));
    const QString plain = Picture(QStringLiteral("a.jpg"), 1, false);
    const QString below = Picture(QStringLiteral("sub/b.jpg"), 1, false);
    const QString raw = Picture(QStringLiteral("c.cr2"), 1, false);
    for (const QString& passedOver : {QStringLiteral(".hidden.jpg"), QStringLiteral(".folder/d.jpg"),
                                      QStringLiteral("notes.txt"), QStringLiteral("skipped.png")})
        Picture(passedOver, 1, false);
    // Makes sure the RAW file is left out because of the setting and not because its extension is
    // unknown.
    ASSERT_TRUE(IsGraphicFile(raw)) << "camera RAW files are pictures";
    RunToEnd();
    EXPECT_EQ(Sorted(Take(*FStore, TDatabaseTaskKind::Add)), Sorted({plain, below}));

    AppSettings().WriteBool(QStringLiteral("Updater"), QStringLiteral("AddRawFiles"), true);
    // Taking tasks from the store makes no records, so the first two pictures are found as new
    // once more, now together with the RAW file.
    RunToEnd();
    EXPECT_EQ(Sorted(Take(*FStore, TDatabaseTaskKind::Add)), Sorted({plain, raw, below}));
}

// Both links lead back to Root and would send a plain walk round in circles, while "sub" is
// reached both from Root and as a listed folder. Two folders counted and one add task show that
// each real folder is visited once.
TEST_F(DirectoriesUpdater, ALinkToAParentFolderAndANestedSynchronisedFolderAreWalkedOnce) {
    const QString picture = Picture(QStringLiteral("sub/x.jpg"), 1, false);
    ASSERT_TRUE(QFile::link(Root, Root + QStringLiteral("loop")));
    ASSERT_TRUE(QFile::link(Root, Root + QStringLiteral("sub/up")));
    TDatabaseDirectoryList folders;
    folders.push_back(std::make_unique<TDatabaseDirectory>(Root, 0, QStringLiteral("Pictures")));
    folders.push_back(
        std::make_unique<TDatabaseDirectory>(Root + QStringLiteral("sub"), 1, QStringLiteral("Sub")));
    SaveDatabaseSyncDirectories(folders, FFile);

    const TSyncRunSummary run = RunToEnd();
    EXPECT_TRUE(run.Completed);
    EXPECT_EQ(run.Folders, 2);
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{picture});
}

TEST_F(DirectoriesUpdater, ARenameInsideAnUnchangedFolderHasTheFolderComparedAgain) {
    const QString before = Picture(QStringLiteral("a.jpg"), 10, true);
    Picture(QStringLiteral("b.jpg"), 20, true);
    // The first run stores the total and the second proves that it is used. Without this check,
    // the comparison after the rename would prove nothing.
    ASSERT_EQ(RunToEnd().Queued, 0);
    ASSERT_EQ(RunToEnd().Compared, 0) << "cached";
    // The new name keeps the total at 10 + 20 = 30, so sizes alone would hide the change. Its
    // result is an add for the new name and a remove for the old one.
    const QString after = Root + QStringLiteral("c.jpg");
    ASSERT_TRUE(QFile::rename(before, after));

    const TSyncRunSummary run = RunToEnd();
    EXPECT_EQ(run.Compared, 1) << "the sizes add up as before, the names do not";
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{after});
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Remove), QStringList{before});
}

// Moving Root away stands for a disc that is not connected. The records must be marked missing
// (Attr 1) and no remove tasks queued, or a disc unplugged for a while would cost the collection
// its records.
TEST_F(DirectoriesUpdater, ASynchronisedFolderThatIsNotThereKeepsItsRecordsAsMissing) {
    const qint32 top = Fresh(Picture(QStringLiteral("a.jpg"), 10, false), 10);
    const qint32 below = Fresh(Picture(QStringLiteral("sub/b.jpg"), 20, false), 20);
    ASSERT_EQ(RunToEnd().Queued, 0);
    const QString away = Path(QStringLiteral("pics-away"));
    ASSERT_TRUE(QDir().rename(Root, away));

    TScopedMessageBoxes boxes;
    TSyncRunSummary run = RunToEnd();
    // The message may come after the summary, so it is waited for on its own.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !boxes.Boxes->Requests.isEmpty(); }));
    RunToEnd();
    // The condition is never met, so this just serves events for a while and gives an unwanted
    // second message the time to turn up.
    ProcessEventsUntil([] { return false; }, 200);
    ASSERT_EQ(boxes.Boxes->Requests.size(), 1) << "told once while it stays away";
    EXPECT_TRUE(boxes.Boxes->Requests[0].Content.contains(Root.chopped(1)));
    EXPECT_TRUE(run.Completed);
    EXPECT_EQ(run.Folders, 0);
    EXPECT_EQ(FStore->TaskCount(), 0) << "nothing removed";
    EXPECT_EQ(Column(top, QStringLiteral("Attr")).toInt(), 1);
    EXPECT_EQ(Column(below, QStringLiteral("Attr")).toInt(), 1);

    ASSERT_TRUE(QDir().rename(away, Root));
    // The file sizes still equal those in the records, so a size check alone would queue nothing.
    // Both files are queued for an update because their records are marked missing.
    run = RunToEnd();
    EXPECT_EQ(run.Compared, 2) << "compared again once back";
    EXPECT_EQ(Sorted(Take(*FStore, TDatabaseTaskKind::Update)),
              Sorted({Root + QStringLiteral("a.jpg"), Root + QStringLiteral("sub/b.jpg")}));
}

// Three folders are listed, the third inside the second. When the second goes, its own record gets
// Attr 4 (deleted), but the record below "kept" stays at 0, as that folder is still on the list.
TEST_F(DirectoriesUpdater, AFolderTakenOffTheListLosesItsRecordsButThoseAnotherFolderHolds) {
    const QString extra = Path(QStringLiteral("extra/"));
    ASSERT_TRUE(QDir().mkpath(extra + QStringLiteral("kept")));
    const qint32 own = Fresh(Picture(QStringLiteral("a.jpg"), 1, false), 1);
    Touch(extra + QStringLiteral("x.jpg"));
    Touch(extra + QStringLiteral("kept/y.jpg"));
    const qint32 gone = Fresh(extra + QStringLiteral("x.jpg"), 1);
    const qint32 kept = Fresh(extra + QStringLiteral("kept/y.jpg"), 1);
    // Saves the given paths as the whole list. Paths that were on the saved list and are no longer
    // covered are noted as removed for the next run to deal with.
    const auto save = [&](const QStringList& paths) {
        TDatabaseDirectoryList folders;
        for (const QString& path : paths)
            folders.push_back(std::make_unique<TDatabaseDirectory>(path, 0, QStringLiteral("F")));
        SaveDatabaseSyncDirectories(folders, FFile);
    };
    save({Root, extra, extra + QStringLiteral("kept")});
    RunToEnd();
    save({Root, extra + QStringLiteral("kept")});
    // The removed folder is noted without its trailing slash.
    EXPECT_EQ(ReadRemovedSyncDirectories(FFile), QStringList{extra.chopped(1)});

    RunToEnd();
    EXPECT_EQ(Column(gone, QStringLiteral("Attr")).toInt(), 4);
    EXPECT_EQ(Column(kept, QStringLiteral("Attr")).toInt(), 0);
    EXPECT_EQ(Column(own, QStringLiteral("Attr")).toInt(), 0);
    EXPECT_TRUE(ReadRemovedSyncDirectories(FFile).isEmpty()) << "done with";

    // Taking "kept" off and putting it back must also clear the note, or the next run would mark
    // records of a folder that is on the list again.
    save({Root});
    save({Root, extra + QStringLiteral("kept")});
    EXPECT_TRUE(ReadRemovedSyncDirectories(FFile).isEmpty()) << "put back before a run";
}

// "alink" leads to a folder the walk reaches anyway. Followed first, it would have the picture
// added as alink/x.jpg instead of under its real path. "out" leads outside the synchronised
// folders, so it is followed, and its file keeps the path through the link.
TEST_F(DirectoriesUpdater, ALinkToAFolderInsideTheSynchronisedFoldersIsNotFollowed) {
    const QString picture = Picture(QStringLiteral("deep/trip/x.jpg"), 1, false);
    const QString outside = Path(QStringLiteral("outside/"));
    ASSERT_TRUE(QDir().mkpath(outside));
    Touch(outside + QStringLiteral("y.jpg"));
    // Met before the folder it leads to, which lies a level deeper.
    ASSERT_TRUE(QFile::link(Root + QStringLiteral("deep/trip"), Root + QStringLiteral("alink")));
    ASSERT_TRUE(QFile::link(outside, Root + QStringLiteral("out")));

    RunToEnd();
    EXPECT_EQ(Sorted(Take(*FStore, TDatabaseTaskKind::Add)),
              Sorted({picture, Root + QStringLiteral("out/y.jpg")}));
}

// The file on the error list is not queued again, yet its 3 bytes count: once the other file has
// its record, the stored total is 3 + 4 = 7.
TEST_F(DirectoriesUpdater, AFullRunSkipsErrorListFilesButCountsThemInTheTotal) {
    const QString failed = Picture(QStringLiteral("failed.jpg"), 3, false);
    FStore->AddErrorFile(failed);
    const QString fresh = Picture(QStringLiteral("new.jpg"), 4, false);
    RunToEnd();
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{fresh});
    Fresh(fresh, 4);
    RunToEnd();
    EXPECT_EQ(Cache().value(Root), 7);
    EXPECT_EQ(FStore->TaskCount(), 0);
}

// Records the passes of a full run change: an outdated picture, an outdated record of a file that is
// gone, an old and a recent deletion, a record of a file gone missing.
class DirectoriesUpdaterPasses : public DirectoriesUpdater {
protected:
    // Each record is made to fall under one pass, with dates as numbers of days: 0 is long ago,
    // Now() - 0.5 is twelve hours ago.
    void SetUp() override {
        DirectoriesUpdater::SetUp();
        // A real JPEG, unlike the files Picture writes, because the pass makes a new preview from
        // it. The record has the true file size, so the file does not count as changed, and no
        // DateUpdated, which reads back as 0.
        const QString picture = WriteJpeg(QStringLiteral("pics/photo.jpg"), Noise(64, 48, 7));
        Outdated = Record(picture, {{QStringLiteral("FileSize"), QFileInfo(picture).size()}});
        // The preview size of 1 is a marker that must still be there after the run, as there is no
        // file to make a preview from.
        OutdatedGone = Record(Root + QStringLiteral("gone.jpg"), {{QStringLiteral("PreviewSize"), 1}});
        OldDeletion = Fresh(Root + QStringLiteral("old.jpg"), 1,
                            {{QStringLiteral("Attr"), 4}, {QStringLiteral("DateUpdated"), 0}});
        RecentDeletion = Fresh(Root + QStringLiteral("recent.jpg"), 1,
                               {{QStringLiteral("Attr"), 4}, {QStringLiteral("DateUpdated"), Now() - 0.5}});
        Missing = Fresh(Root + QStringLiteral("missing.jpg"), 1);
        // Undoes the base set-up, so that here the missed-items pass is due.
        SetCollectionValue(QStringLiteral("CheckForDeletedItems"), 0);
    }
    // Read as a plain number so that dates can be compared; a record without a date gives 0.
    double Updated(qint32 id) { return Column(id, QStringLiteral("DateUpdated")).toDouble(); }

    qint32 Outdated = 0, OutdatedGone = 0, OldDeletion = 0, RecentDeletion = 0, Missing = 0;
};

TEST_F(DirectoriesUpdaterPasses, AFullRunRefreshesStampsReMarksAndFindsMissedFiles) {
    const double recent = Updated(RecentDeletion);
    // One hour ago, as 1.0 / 24 of a day. Stamps set by the run must be later, and the margin
    // allows for rounding.
    const double before = Now() - 1.0 / 24;
    EXPECT_TRUE(RunToEnd().Completed);
    const auto settings = FContext->SettingsRepository()->Get();
    EXPECT_EQ(Column(Outdated, QStringLiteral("PreviewSize")).toInt(), settings->ThumbnailSize);
    EXPECT_GT(Updated(Outdated), before);
    EXPECT_GT(Updated(OutdatedGone), before) << "stamped, so it is not taken again for 14 days";
    EXPECT_EQ(Column(OutdatedGone, QStringLiteral("PreviewSize")).toInt(), 1);
    EXPECT_GT(Updated(OldDeletion), before);
    EXPECT_EQ(Column(OldDeletion, QStringLiteral("Attr")).toInt(), 4);
    // An exact match is wanted here: a deletion of half a day ago must not be stamped again.
    EXPECT_EQ(Updated(RecentDeletion), recent);
    EXPECT_EQ(Column(Missing, QStringLiteral("Attr")).toInt(), 1);
    EXPECT_GT(LastMissedCheck(), before);
}

// The cache is given a wrong total for Root and an entry for a folder that is not in the
// collection. A run that saved the cache would change that text, so equal text shows it was left
// alone.
TEST_F(DirectoriesUpdaterPasses, ASingleFolderRunLeavesPassesCacheAndErrorListAlone) {
    TFolderSizeCache cache{{Root, 1}, {QStringLiteral("/elsewhere/"), 5}};
    ASSERT_TRUE(SaveFolderCache(GetFolderCacheFileName(FFile), cache));
    const QString cacheText = CacheFileText();
    const QString failed = Picture(QStringLiteral("failed.jpg"), 3, false);
    FStore->AddErrorFile(failed);

    const TSyncRunSummary run = RunToEnd(Root);
    EXPECT_FALSE(run.Full);
    EXPECT_TRUE(run.Completed);
    // Asking for one folder explicitly tries its failed files again, whereas a full run passes
    // them over.
    EXPECT_TRUE(Take(*FStore, TDatabaseTaskKind::Add).contains(failed));
    EXPECT_EQ(CacheFileText(), cacheText);
    EXPECT_EQ(Updated(Outdated), 0);
    EXPECT_EQ(Updated(OutdatedGone), 0);
    EXPECT_EQ(Updated(OldDeletion), 0);
    EXPECT_EQ(Column(Missing, QStringLiteral("Attr")).toInt(), 0);
    EXPECT_EQ(LastMissedCheck(), 0) << "no check was made";
}

TEST_F(DirectoriesUpdater, TheMissedItemsPassSetsAttrByWhetherTheFileIsThere) {
    // Attr is the value before the pass and Expected the one after it: 0 is normal, 1 missing and
    // 4 deleted. OnDisc gives the record a path that starts with a disc label.
    struct Case {
        const char* Name;
        bool Exists;
        bool OnDisc;
        int Attr;
        int Expected;
    };
    // A file that is there goes back to 0 from any mark. A file that is gone turns from normal to
    // missing, but a deleted one stays deleted. A record on a labelled disc is left as it is,
    // though no such file is found.
    const Case cases[] = {{"there, deleted", true, false, 4, 0},  {"there, missing", true, false, 1, 0},
                          {"there, normal", true, false, 0, 0},   {"gone, normal", false, false, 0, 1},
                          {"gone, missing", false, false, 1, 1},  {"gone, deleted", false, false, 4, 4},
                          {"on a mapped disc", false, true, 0, 0}};
    std::vector<qint32> ids;
    for (const Case& c : cases) {
        // Turns the case name into a file name: "there, deleted" becomes "there__deleted.jpg".
        const QString name =
            QString::fromUtf8(c.Name).replace(u',', u'_').replace(u' ', u'_') + QStringLiteral(".jpg");
        QString path = Root + name;
        if (c.Exists)
            Touch(path);
        if (c.OnDisc)
            path = QStringLiteral("::LABEL::\\") + name;
        // The label path is stored as it stands, without the conversion ordinary paths go through.
        // The current date keeps these records out of the other passes.
        ids.push_back(
            InsertImage(FFile, c.OnDisc ? path : ToStoredFileName(path), FolderPathCRC(path, true),
                        {{QStringLiteral("Attr"), c.Attr}, {QStringLiteral("DateUpdated"), Now()}}));
    }
    SetCollectionValue(QStringLiteral("CheckForDeletedItems"), 0);
    RunToEnd();
    // IDs were collected in the order of the cases, so one index serves both.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Column(ids[i], QStringLiteral("Attr")).toInt(), cases[i].Expected) << cases[i].Name;
    EXPECT_EQ(MissedPosition(), 0) << "the walk reached the end";
}

// 1,200 records of one existing file, inserted on one connection.
class DirectoriesUpdaterManyRecords : public DirectoriesUpdater {
protected:
    void SetUp() override {
        DirectoriesUpdater::SetUp();
        Picture(QStringLiteral("a.jpg"), 2, true);
        const qint32 first = IdAt(0);
        // 1,199 copies of the first record in one statement.
        QStringList columns;
        {
            // ID is left out of the column list so that SQLite gives each copy a new one. The
            // names are put in brackets in case one is a keyword. The block closes this connection
            // before the next one writes.
            TSQLiteConnection connection(FFile);
            TSQLiteQuery info(connection);
            info.SetSQL(QStringLiteral("PRAGMA table_info(ImageTable)"));
            for (info.Open(); !info.Eof(); info.Next())
                if (info.FieldByName(QStringLiteral("name")).AsString() != QStringLiteral("ID"))
                    columns.append(u'[' + info.FieldByName(QStringLiteral("name")).AsString() + u']');
        }
        const QString list = columns.join(QStringLiteral(", "));
        // The recursive part counts from 1 to 1199, and joined with the single source row it
        // yields 1,199 copies, which makes 1,200 records with the original.
        Execute(FFile, {QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
                            "INSERT INTO ImageTable (%1) SELECT %1 FROM ImageTable, n WHERE ID = %2")
                            .arg(list)
                            .arg(first)});
        ASSERT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 1200);
        SetCollectionValue(QStringLiteral("CheckForDeletedItems"), 0);
        // Written out so that the first report reads 0 and not the -1 for a missing value.
        CollectionKey().WriteInteger(QStringLiteral("DeletedCheckPosition"), 0);
    }
    // Counts from 0 in ID order, so IdAt(499) is the 500th record. Tests need not know the actual
    // IDs.
    qint32 IdAt(int offset) {
        return ReadValue(
                   FFile,
                   QStringLiteral("SELECT ID FROM ImageTable ORDER BY ID LIMIT 1 OFFSET %1").arg(offset))
            .toInt();
    }
    // Serves the run's calls one by one, noting the position at each missed-items report; at the
    // report where stopAt is the position, every run is cancelled. The position is read while the
    // run waits for its call, before the call lets it go on.
    QList<qint32> Walk(std::optional<qint32> stopAt) {
        std::optional<TSyncRunSummary> summary;
        Start(summary);
        QList<qint32> positions;
        while (!summary) {
            // Leaves the loop on a timeout; the check after it then reports the missing summary.
            if (!WaitUntil([] { return PendingMainThreadCalls() > 0; }))
                break;
            const qint32 position = MissedPosition();
            // Cancelled before the waiting call is served, so the run finds out as soon as it goes
            // on and starts no further batch.
            if (stopAt && position == *stopAt)
                CancelUpdaterRuns();
            CheckSynchronize();
            if (FStore->GetCurrentState() != MissedStatus)
                continue;
            // Cleared so that the same status is not counted again when a later call is about
            // something else.
            FStore->SetCurrentState(QString());
            positions.append(position);
        }
        EXPECT_TRUE(summary.has_value());
        return positions;
    }
};

// 1,200 records make batches of 500, 500 and 200, and the position is the ID of the last record
// handled. The first walk is stopped after 1,000: the position stays there and no check date is
// written. The second takes up from there, does the last 200, then resets the position to 0 and
// stamps the date.
TEST_F(DirectoriesUpdaterManyRecords, TheMissedItemsPassWalksBy500AndAStopKeepsTheLastBatch) {
    EXPECT_EQ(Walk(IdAt(999)), QList<qint32>({0, IdAt(499), IdAt(999)}));
    EXPECT_EQ(MissedPosition(), IdAt(999));
    EXPECT_EQ(LastMissedCheck(), 0);

    const double before = Now() - 1.0 / 24;
    EXPECT_EQ(Walk(std::nullopt), QList<qint32>({IdAt(999), IdAt(1199)}));
    EXPECT_EQ(MissedPosition(), 0);
    EXPECT_GT(LastMissedCheck(), before);
}

TEST_F(DirectoriesUpdater, ASecondRunStopsTheFirst) {
    const QString picture = Picture(QStringLiteral("a.jpg"), 1, false);
    std::optional<TSyncRunSummary> first;
    std::optional<TSyncRunSummary> second;
    StartHeld(first);
    Start(second);
    // The first run is cancelled but still waits on its call, so both count as running.
    EXPECT_EQ(RunningUpdaterRuns(), 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return first && second; }));
    EXPECT_FALSE(first->Completed);
    // It was held at its first report and stopped before it got to a folder, so the picture is
    // queued once, by the second run.
    EXPECT_EQ(first->Folders, 0);
    EXPECT_TRUE(second->Completed);
    EXPECT_EQ(Take(*FStore, TDatabaseTaskKind::Add), QStringList{picture});
    EXPECT_EQ(RunningUpdaterRuns(), 0);
}

// A recheck gives way to a run that is going on, unlike a run started directly, which replaces it.
TEST_F(DirectoriesUpdater, RecheckUserDirectoriesDuringARunDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    std::optional<TSyncRunSummary> first;
    StartHeld(first);
    RecheckUserDirectories();
    EXPECT_EQ(RunningUpdaterRuns(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->Completed) << "no other run replaced it";
}

TEST_F(DirectoriesUpdater, ResetCollectionSyncStopsRunsAndForgetsWhatWasKept) {
    Picture(QStringLiteral("a.jpg"), 1, true);
    RunToEnd();
    FStore->AddErrorFile(Root + QStringLiteral("failed.jpg"));
    // Writes the errors file, so that its removal by the reset can be seen.
    FStore->SaveErrors();
    FStore->AddErrorFile(Root + QStringLiteral("failed.jpg"));
    FStore->AddTask(Add(Root + QStringLiteral("a.jpg")), UpdaterPriorityLast);
    ASSERT_TRUE(QFile::exists(GetFolderCacheFileName(FFile)));
    ASSERT_TRUE(QFile::exists(GetErrorsCacheFileName(FFile)));

    std::optional<TSyncRunSummary> running;
    StartHeld(running);
    // The reset comes while a run is held, so the run must end as not completed and must not write
    // the cache file again afterwards.
    ResetCollectionSync(FFile, FStore.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return running.has_value(); }));
    EXPECT_FALSE(running->Completed);
    EXPECT_FALSE(QFile::exists(GetFolderCacheFileName(FFile)));
    EXPECT_FALSE(QFile::exists(GetErrorsCacheFileName(FFile)));
    // Back at 0, which makes the missed-items pass due at the next full run.
    EXPECT_EQ(LastMissedCheck(), 0);
    EXPECT_EQ(FStore->TaskCount(), 0);
    // The list comes back whole, so the file is no longer on the error list and can be tried
    // again.
    EXPECT_EQ(WithoutErrorFiles(*FStore, {Root + QStringLiteral("failed.jpg")}).size(), 1);
}

// The collection panel's "Rescan" resets, then rechecks at once, while the cancelled run still ends its step.
TEST_F(DirectoriesUpdater, ARecheckRightAfterAResetStartsANewRun) {
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    std::optional<TSyncRunSummary> cancelled;
    StartHeld(cancelled);
    ResetCollectionSync(FFile, FStore.get());
    RecheckUserDirectories(FStore.get());
    // The cancelled run still counts until its step ends, but it must not hold up the recheck the
    // way an active run does.
    EXPECT_EQ(RunningUpdaterRuns(), 2);
    // The new run reports to no callback of the test, so the number of runs is what tells that it
    // has ended too.
    ASSERT_TRUE(ProcessEventsUntil([&] { return cancelled.has_value() && RunningUpdaterRuns() == 0; }));
    EXPECT_FALSE(cancelled->Completed);
}

// A single folder that does not exist gives a completed run with nothing queued, not an error.
TEST_F(DirectoriesUpdater, AFolderThatCannotBeListedCountsAsEmpty) {
    const TSyncRunSummary run = RunToEnd(Root + QStringLiteral("missing"));
    EXPECT_TRUE(run.Completed);
    EXPECT_EQ(run.Queued, 0);
}

} // namespace
