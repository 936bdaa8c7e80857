/*
 * Runs import jobs through the real worker thread, with a fake progress window, recorded explorers
 * and scripted message boxes around it. A test puts pictures into a source folder, makes a job,
 * adds one operation for the folder or one per file, and calls Run, which returns when no thread
 * is left. It then compares the folders, the storage queue and the recorded calls. Answers and the
 * cancel point must be set before Run. The camera tests swap the source for a fake device that can
 * fail or lose its picture.
 */
#include "../Explorer/PlacesTestSupport.h"
#include "ImportTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uExplorerManager.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uMoveFilesProgress.h"
#include "uNeighbourServices.h"
#include "uSettings.h"
#include "uThreadImportPictures.h"
#include "uUpdaterStorage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <map>
#include <sys/stat.h>

using namespace ImportTest;
using Zarvik::TDirectoryItem;
using Zarvik::TFileItem;

namespace {

[[maybe_unused]] void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The progress window as the test reads it; Cancel counts as pressed once CancelAt files were done.
class TFakeProgressWindow : public IMoveFilesProgress {
public:
    // Keeps the order of the rows in the list and the latest caption, value and weight by name, so
    // tests can check the layout and the contents separately.
    void AddRow(const QString& name, const QString& caption, const QString& value, bool bold) override {
        Rows.append(name);
        Captions[name] = caption;
        Values[name] = value;
        Bold[name] = bold;
    }
    void SetRowValue(const QString& name, const QString& value) override { Values[name] = value; }
    void SetRowVisible(const QString& name, bool visible) override { Visible[name] = visible; }
    void SetTitle(const QString& title) override { Titles.append(title); }
    void SetMarquee(bool marquee) override { Marquee = marquee; }
    void SetTotal(qint64 total) override { Total = total; }
    void SetPosition(qint64 position) override { Positions.append(position); }
    void Rebuild() override {}
    void Refresh() override {}
    void Show() override { Shown = true; }
    // Counts the questions, not the files. With CancelAt 0 the first question is already answered
    // with yes (1 > 0); with 2 the first two get no and the third yes. A negative value ends the
    // test before anything is counted.
    bool Cancelled() const override { return CancelAt >= 0 && ++FAsked > CancelAt; }
    void Release() override { Released = true; }

    QStringList Rows;
    std::map<QString, QString> Captions;
    std::map<QString, QString> Values;
    std::map<QString, bool> Bold;
    std::map<QString, bool> Visible;
    QStringList Titles;
    QList<qint64> Positions;
    bool Marquee = false;
    // Starts at -1, so a total that was never set differs from a job of zero bytes.
    qint64 Total = -1;
    bool Shown = false;
    bool Released = false;
    // After how many questions Cancel counts as pressed; -1 never.
    int CancelAt = -1;

private:
    // Mutable because Cancelled is const in the interface and still has to count.
    mutable int FAsked = 0;
};

// Records SetPath and Show in the order they come, so a test can check that the folder is set
// before the window is shown.
class TOpenedExplorer : public IExplorerForm {
public:
    explicit TOpenedExplorer(QStringList* calls) : FCalls(calls) {}
    void SetPath(const QString& path) override { FCalls->append(QStringLiteral("SetPath ") + path); }
    void LoadLastPath() override {}
    void NavigateToFile(const QString&) override {}
    void Show() override { FCalls->append(QStringLiteral("Show")); }
    void RestoreFromMinimized() override {}

private:
    QStringList* FCalls;
};

class TOpenedExplorers : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override {
        return std::make_shared<TOpenedExplorer>(&Calls);
    }
    // Shared by all the explorers handed out, which point into it. The fixture keeps the manager
    // in a shared pointer, so the list can still be read after the job has ended.
    QStringList Calls;
};

// Sets up folders, storage, progress factory and explorer manager for each test and withdraws them
// afterwards. The job moves or copies real files inside the test's own folder.
class ImportWorker : public TPlacesTest {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        SetFileAssociations(TFileAssociations::SharedInstance());
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
    }
    static void TearDownTestSuite() { SetFileAssociations(nullptr); }

    void SetUp() override {
        TPlacesTest::SetUp();
        Source = Path(QStringLiteral("src"));
        Destination = Path(QStringLiteral("dst"));
        ASSERT_TRUE(QDir().mkpath(Source));
        ASSERT_TRUE(QDir().mkpath(Destination));
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
        SetImportUpdaterStorage(FStore.get());
        // The window is made when the worker asks for it and is kept in Window for the checks.
        // CancelAt is read at that moment, so a test has to set it before Run.
        SetMoveFilesProgressFactory([this] {
            Window = std::make_shared<TFakeProgressWindow>();
            Window->CancelAt = CancelAt;
            return Window;
        });
        SetExplorerManager(Explorers);
    }
    void TearDown() override {
        SetExplorerManager(nullptr);
        SetMoveFilesProgressFactory({});
        // The program holds a bare pointer to the storage, so it is taken back before the storage
        // is freed.
        SetImportUpdaterStorage(nullptr);
        FStore.reset();
        TPlacesTest::TearDown();
    }

    // A file of the source folder with the date 3 March 2011.
    QString Picture(const QString& relative, const QByteArray& bytes) {
        const QString path = Source + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        EXPECT_TRUE(WriteFile(path, bytes));
        EXPECT_TRUE(SetFileTime(path, QDateTime(QDate(2011, 3, 3), QTime(10, 0))));
        return path;
    }
    // The default pattern makes a folder for the year with one for the month in it, such as
    // 2011/03. The single task added at the end is empty; AddFolder and AddFile fill it through
    // index 0, so a job without them does nothing.
    std::unique_ptr<TImportPicturesOptions> Job(bool move,
                                                const QString& pattern = QStringLiteral("YYYY\\MM")) {
        auto options = std::make_unique<TImportPicturesOptions>();
        const TDirectoryItem source(Source, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        const TDirectoryItem destination(Destination, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        options->SetSource(&source);
        options->SetDestination(&destination);
        options->DeleteFiles = move;
        options->AddToCollection = true;
        options->Pattern = pattern;
        options->Context = FContext;
        options->AddTask(std::make_unique<TImportPicturesTask>());
        return options;
    }
    // The whole source folder as one operation.
    void AddFolder(TImportPicturesOptions& options) {
        const TDirectoryItem folder(Source, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        const TDirectoryItem destination(Destination, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        options.GetTaskByIndex(0)->AddOperation(std::make_unique<TFileOperationTask>(folder, destination));
    }
    // One file to the place the window would compute.
    void AddFile(TImportPicturesOptions& options, const QString& source, const QString& target) {
        TFileItem file(source, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        // The target is joined to the destination as it stands, without any cleaning, so a test
        // can also pass "..".
        const TFileItem destination(Destination + u'/' + target, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        options.GetTaskByIndex(0)->AddOperation(std::make_unique<TFileOperationTask>(file, destination));
    }
    // Runs the job to its end, the GUI thread serving the worker meanwhile.
    void Run(std::unique_ptr<TImportPicturesOptions> options) {
        TThreadImportPictures::Start(std::move(options));
        // Events are processed during the wait because the worker needs the GUI thread for its
        // questions and its progress; a plain join would block both.
        ASSERT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
        // One more pass after the last thread has ended, so that what was still queued for the GUI
        // thread is done before the test looks at the results.
        ProcessMessagesAndSync();
    }
    QStringList Files(const QString& folder) const {
        QStringList files;
        // Hidden and system entries are included, so a leftover temporary file would show up in
        // the comparison. On Unix the system filter also lists pipes.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    QString Source;
    QString Destination;
    int CancelAt = -1;
    std::shared_ptr<TFakeProgressWindow> Window;
    std::shared_ptr<TOpenedExplorers> Explorers = std::make_shared<TOpenedExplorers>();
    std::unique_ptr<TUpdaterStorage> FStore;
};

TEST_F(ImportWorker, FolderJobIsFiledByDate) {
    // The EXIF date lies in July 2012 while Picture sets the file time to March 2011, so the
    // folder of a.jpg shows which of the two the worker prefers.
    const QByteArray dated = JpegWithExifTexts({{306, "2012:07:15 14:05:33"}});
    Picture(QStringLiteral("a.jpg"), dated);
    Picture(QStringLiteral("b.jpg"), JpegBytes());
    Picture(QStringLiteral("deeper/c.txt"), "notes");
    auto options = Job(false);
    AddFolder(*options);
    Run(std::move(options));

    // a.jpg goes by its EXIF date, the other two by their file time. The source folder "deeper" is
    // not repeated in the target: c.txt lands directly in 2011/03.
    EXPECT_EQ(Files(Destination), (QStringList{"2011/03/b.jpg", "2011/03/c.txt", "2012/07/a.jpg"}));
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/2012/07/a.jpg")), dated);
    EXPECT_EQ(QFileInfo(Destination + QStringLiteral("/2011/03/b.jpg")).lastModified(),
              QDateTime(QDate(2011, 3, 3), QTime(10, 0)));
    EXPECT_EQ(Files(Source).size(), 3) << "copy mode keeps the sources";
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->Rows,
              (QStringList{"Mode", "Name", "From", "To", "Items remaining", "Time remaining", "Speed"}));
    EXPECT_EQ(Window->Captions["Mode"], QStringLiteral("Import mode"));
    EXPECT_EQ(Window->Values["Mode"], QStringLiteral("Copy"));
    EXPECT_EQ(Window->Values["From"], Source);
    EXPECT_TRUE(Window->Bold["To"]);
    EXPECT_TRUE(Window->Titles.last().startsWith(QStringLiteral("Importing 3 items (")));
    // The total counts bytes: the picture with EXIF, the plain one, and 5 for the text "notes".
    EXPECT_EQ(Window->Total, qint64(dated.size()) + JpegBytes().size() + 5);
    EXPECT_EQ(Window->Positions.last(), Window->Total);
    EXPECT_TRUE(Window->Released);
    for (const QString& file : Files(Destination))
        EXPECT_TRUE(FStore->HasFileInQueue(Destination + u'/' + file)) << file.toStdString();
    // The copies lie in 2011/03 and 2012/07, which have only the destination itself in common, so
    // that is the folder opened.
    EXPECT_EQ(Explorers->Calls,
              (QStringList{QStringLiteral("SetPath ") + Destination, QStringLiteral("Show")}));
}

TEST_F(ImportWorker, OnlyImagesLeavesOtherFilesOut) {
    Picture(QStringLiteral("a.jpg"), JpegBytes());
    Picture(QStringLiteral("clip.avi"), "video");
    Picture(QStringLiteral("notes.txt"), "notes");
    // A pattern without date parts gives one fixed folder, so the result does not depend on any
    // date.
    auto options = Job(true, QStringLiteral("x"));
    options->OnlyImages = true;
    AddFolder(*options);
    Run(std::move(options));
    EXPECT_EQ(Files(Destination), (QStringList{"x/a.jpg"}));
    // Files that were filtered out stay in the source even though the job is a move.
    EXPECT_EQ(Files(Source), (QStringList{"clip.avi", "notes.txt"}));
    EXPECT_TRUE(Window->Titles.last().startsWith(QStringLiteral("Importing 1 items (")));
}

TEST_F(ImportWorker, UnreadableSourceIsTriedThenAskedAndIgnoredKeepsIt) {
    const QString good = Picture(QStringLiteral("a.jpg"), JpegBytes());
    const QString pipe = Source + QStringLiteral("/b.jpg");
    // A named pipe exists under a picture's name but is no regular file, so the worker cannot copy
    // it. This gives a failure that does not depend on the rights of the user running the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto options = Job(true);
    AddFile(*options, pipe, QStringLiteral("b.jpg"));
    AddFile(*options, good, QStringLiteral("a.jpg"));
    FBoxes->Answers = {ID_IGNORE};
    QElapsedTimer timer;
    timer.start();
    Run(std::move(options));
    // Five attempts 100 ms apart come before the question.
    EXPECT_GE(timer.elapsed(), 400);
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    const TMessageBoxRequest& asked = FBoxes->Requests[0];
    EXPECT_TRUE(
        asked.Content.startsWith(QStringLiteral("Error processing item ") + pipe + QStringLiteral(": ")))
        << asked.Content.toStdString();
    EXPECT_EQ(asked.Title, QStringLiteral("Error"));
    EXPECT_EQ(asked.Icon, TD_ICON_ERROR);
    EXPECT_EQ(asked.Buttons, TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE);
    // The pipe came first in the job, so the second file arriving shows that Ignore carries on
    // with the rest.
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(good)) << "moved";
    EXPECT_TRUE(QFileInfo(pipe).exists()) << "the ignored source stays";
    EXPECT_TRUE(FStore->HasFileInQueue(Destination + QStringLiteral("/a.jpg")));
}

TEST_F(ImportWorker, RetryTriesOnceMoreThenAsksAgain) {
    const QString pipe = Source + QStringLiteral("/b.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto options = Job(false);
    AddFile(*options, pipe, QStringLiteral("b.jpg"));
    // Retry leads to another failure and so to a second question, which Ignore ends; two requests
    // in all.
    FBoxes->Answers = {ID_RETRY, ID_IGNORE};
    Run(std::move(options));
    EXPECT_EQ(FBoxes->Requests.size(), 2);
    EXPECT_TRUE(Files(Destination).isEmpty());
    EXPECT_TRUE(Explorers->Calls.isEmpty()) << "nothing copied, nothing to open";
}

TEST_F(ImportWorker, AbortDeletesQueuesAndOpensNothing) {
    const QString good = Picture(QStringLiteral("a.jpg"), JpegBytes());
    const QString pipe = Source + QStringLiteral("/b.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString later = Picture(QStringLiteral("c.jpg"), JpegBytes());
    auto options = Job(true);
    AddFile(*options, good, QStringLiteral("a.jpg"));
    AddFile(*options, pipe, QStringLiteral("b.jpg"));
    AddFile(*options, later, QStringLiteral("c.jpg"));
    FBoxes->Answers = {ID_ABORT};
    Run(std::move(options));
    // The copy made before the failure stays, and the file after the pipe is never copied.
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg"}));
    // This is a move and a.jpg was copied, yet its source is still there: sources are deleted only
    // after the copying, which Abort does not let the job reach.
    EXPECT_TRUE(QFileInfo::exists(good));
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_EQ(FStore->TaskCount(), 0);
    EXPECT_TRUE(Explorers->Calls.isEmpty());
    EXPECT_TRUE(Window->Released);
}

TEST_F(ImportWorker, CancelFinishesTheFileDeletesNothingStillQueuesAndOpens) {
    // Three megabytes of one letter, large enough that a copy broken off by Cancel would show in
    // the size checked below.
    const QString a = Picture(QStringLiteral("a.jpg"), QByteArray(3 * 1024 * 1024, 'a'));
    const QString b = Picture(QStringLiteral("b.jpg"), JpegBytes());
    // The very first question is answered with yes, so Cancel counts as pressed during or right
    // after the first file.
    CancelAt = 0;
    auto options = Job(true);
    AddFile(*options, a, QStringLiteral("a.jpg"));
    AddFile(*options, b, QStringLiteral("b.jpg"));
    Run(std::move(options));
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg"}));
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/a.jpg")).size(), 3 * 1024 * 1024);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    // Here Cancel differs from Abort: what was copied is still queued for the collection and the
    // folder is still opened, but no source is deleted.
    EXPECT_TRUE(FStore->HasFileInQueue(Destination + QStringLiteral("/a.jpg")));
    // value(0) gives an empty text for an empty list, so a missing call fails the comparison and
    // does not stop the program.
    EXPECT_EQ(Explorers->Calls.value(0), QStringLiteral("SetPath ") + Destination);
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Content, QStringLiteral("The import was stopped: 1 of the 2 pictures were "
                                                          "copied, and none was deleted from where it was."));
}

// Cancel once every copy is made: the sources deleted until then are gone, the others stay, and the
// user is told how many went.
TEST_F(ImportWorker, CancelWhileDeletingSaysHowManySourcesWent) {
    const QString a = Picture(QStringLiteral("a.jpg"), JpegBytes());
    const QString b = Picture(QStringLiteral("b.jpg"), JpegBytes());
    // The first two questions, one for each copy, get no (1 and 2 are not greater than 2). The
    // third comes after the first delete and gets yes, so b.jpg keeps its source.
    CancelAt = 2; // not after either copy, but after the first delete
    auto options = Job(true);
    AddFile(*options, a, QStringLiteral("a.jpg"));
    AddFile(*options, b, QStringLiteral("b.jpg"));
    Run(std::move(options));
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Content,
              QStringLiteral("The import was stopped: every picture was copied, "
                             "and 1 of the 2 were deleted from where they were."));
}

TEST_F(ImportWorker, TakenNameGetsAFreeFormAndTheOldFileStays) {
    const QString a = Picture(QStringLiteral("a.jpg"), "new");
    ASSERT_TRUE(WriteFile(Destination + QStringLiteral("/a.jpg"), "old"));
    auto options = Job(true);
    AddFile(*options, a, QStringLiteral("a.jpg"));
    Run(std::move(options));
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/a.jpg")), QByteArray("old"));
    // The numbering starts at 2, as the file already there counts as the first of that name.
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/a (2).jpg")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(FStore->HasFileInQueue(Destination + QStringLiteral("/a (2).jpg")));
    // The old file was not brought in by this job, so only the new name may be queued.
    EXPECT_FALSE(FStore->HasFileInQueue(Destination + QStringLiteral("/a.jpg")));
}

// A file already at its place with the same bytes, under its name or a numbered form of it, was
// imported before: it is not copied again, and a move takes its source.
TEST_F(ImportWorker, FilesImportedBeforeAreNotCopiedAgain) {
    // Three cases in one job: a.jpg is already there under its own name, b.jpg under the numbered
    // form "b (2).jpg", and c.jpg meets a different file of its name and really has to be copied.
    const QString a = Picture(QStringLiteral("a.jpg"), "same");
    const QString b = Picture(QStringLiteral("b.jpg"), "second");
    const QString c = Picture(QStringLiteral("c.jpg"), "new");
    ASSERT_TRUE(WriteFile(Destination + QStringLiteral("/a.jpg"), "same"));
    ASSERT_TRUE(WriteFile(Destination + QStringLiteral("/b.jpg"), "first"));
    ASSERT_TRUE(WriteFile(Destination + QStringLiteral("/b (2).jpg"), "second"));
    ASSERT_TRUE(WriteFile(Destination + QStringLiteral("/c.jpg"), "old"));
    auto options = Job(true);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        AddFile(*options, Source + u'/' + QString::fromLatin1(name), QString::fromLatin1(name));
    Run(std::move(options));
    // Four files were there before and five are there now; "c (2).jpg" is the only new one.
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg", "b (2).jpg", "b.jpg", "c (2).jpg", "c.jpg"}));
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/c (2).jpg")), QByteArray("new"));
    // All three sources are gone, including the two that were not copied, since their contents are
    // already in the destination.
    for (const QString& source : {a, b, c})
        EXPECT_FALSE(QFileInfo::exists(source)) << source.toStdString();
}

TEST_F(ImportWorker, FilesOfOneNameGetTheirFormsInTheOrderOfTheWorkPastAnIgnoredOne) {
    const QString pipe = Source + QStringLiteral("/2/x.jpg");
    ASSERT_TRUE(QDir().mkpath(Source + QStringLiteral("/2")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto options = Job(true);
    QStringList sources;
    for (int i = 0; i < 6; ++i) {
        // Large ones and small ones, so that copies and flushes end out of turn.
        const QByteArray bytes =
            i % 2 == 0 ? QByteArray(2 * 1024 * 1024 + i, char('a' + i)) : QByteArray(1, char('a' + i));
        // File 2 is the pipe. The others differ in their letter, 'a' plus the index, and the large
        // ones also in size: file 4 is filled with 'e' and has 2 MiB + 4 bytes.
        sources.append(i == 2 ? pipe : Picture(QStringLiteral("%1/x.jpg").arg(i), bytes));
        AddFile(*options, sources.last(), QStringLiteral("x.jpg"));
    }
    FBoxes->Answers = {ID_IGNORE};
    Run(std::move(options));
    EXPECT_EQ(FBoxes->Requests.size(), 1);
    const struct {
        const char* Name;
        int Source;
    } expected[] = {{"x.jpg", 0}, {"x (2).jpg", 1}, {"x (3).jpg", 3}, {"x (4).jpg", 4}, {"x (5).jpg", 5}};
    // The plain name sorts last because a space comes before a dot in the character order.
    EXPECT_EQ(Files(Destination), (QStringList{"x (2).jpg", "x (3).jpg", "x (4).jpg", "x (5).jpg", "x.jpg"}));
    for (const auto& e : expected) {
        const QByteArray bytes = ReadAll(Destination + u'/' + QString::fromUtf8(e.Name));
        // An empty result must end the test here, as the first byte is read below.
        ASSERT_FALSE(bytes.isEmpty()) << e.Name;
        EXPECT_EQ(bytes.size(), e.Source % 2 == 0 ? 2 * 1024 * 1024 + e.Source : 1) << e.Name;
        EXPECT_EQ(bytes[0], char('a' + e.Source)) << e.Name;
        EXPECT_FALSE(QFileInfo::exists(sources[e.Source])) << e.Name << " moved";
    }
    EXPECT_TRUE(QFileInfo(pipe).exists()) << "the ignored source stays";
}

TEST_F(ImportWorker, TargetsOutsideTheRootAndBadNamesAreRefused) {
    const QString a = Picture(QStringLiteral("a.jpg"), "x");
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("elsewhere"))));
    // Creates a link named "out" inside the destination that leads to a folder beside it. The
    // target "out/a.jpg" looks as if it were below the root but would be written elsewhere.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Destination + QStringLiteral("/out")));
    auto options = Job(true);
    AddFile(*options, a, QStringLiteral("out/a.jpg"));
    // The second target would leave the root by its name alone. Both operations use the same
    // source, which has to survive the two refusals although the job is a move.
    AddFile(*options, a, QStringLiteral(".."));
    FBoxes->Answers = {ID_IGNORE, ID_IGNORE};
    Run(std::move(options));
    EXPECT_EQ(FBoxes->Requests.size(), 2);
    EXPECT_TRUE(Files(Path(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(ImportWorker, RunsUnseenWithoutAProgressWindow) {
    // Replaces the factory from SetUp, so Window stays null in this test and must not be read.
    SetMoveFilesProgressFactory({});
    const QString a = Picture(QStringLiteral("a.jpg"), "x");
    auto options = Job(false);
    AddFile(*options, a, QStringLiteral("a.jpg"));
    Run(std::move(options));
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg"}));
}

TEST_F(ImportWorker, OpeningTheDestinationFollowsTheSetting) {
    // Without this entry the folder is opened, as the other tests expect, so the setting has to be
    // written before the job runs.
    AppSettings().WriteBool(QStringLiteral("ImportPictures"), QStringLiteral("OpenDestination"), false);
    const QString a = Picture(QStringLiteral("a.jpg"), "x");
    auto options = Job(false);
    AddFile(*options, a, QStringLiteral("a.jpg"));
    Run(std::move(options));
    EXPECT_EQ(Files(Destination), (QStringList{"a.jpg"}));
    EXPECT_TRUE(Explorers->Calls.isEmpty());
}

// A camera "Cam" with one picture "\\card\\a.jpg" whose copy writes Bytes and answers Copies.
class TFakeCameraItem : public IPDItem {
public:
    // Reports no error even when the copy fails, so the worker has to go by the result of
    // SaveToStreamEx.
    qint32 GetErrorCode() override { return 0; }
    TPortableItemType GetItemType() override { return TPortableItemType::Image; }
    QString GetName() override { return QStringLiteral("a.jpg"); }
    // The key has forward slashes, unlike the path with backslashes by which the camera is asked.
    // Delete receives the key, which is how the tests tell the two apart.
    QString GetItemKey() override { return QStringLiteral("/card/a.jpg"); }
    qint64 GetFullSize() override { return Bytes.size(); }
    qint64 GetFreeSize() override { return 0; }
    // The fraction of a TDateTime is the time of day, so 0.5 means noon.
    TDateTime GetItemDate() override { return Day(2012, 7, 5) + 0.5; }
    QString GetDeviceID() override { return QStringLiteral("cam-1"); }
    QString GetDeviceName() override { return QStringLiteral("Cam"); }
    bool GetIsVisible() override { return true; }
    int GetWidth() override { return 0; }
    int GetHeight() override { return 0; }
    bool ExtractPreview(QImage&) override { return false; }
    bool SaveToStream(QIODevice& stream) override { return SaveToStreamEx(stream, {}); }
    bool SaveToStreamEx(QIODevice& stream, const TItemProgressCallBack& progress) override {
        // A failing copy still writes the first two bytes, "ca", and so leaves something partial
        // for the worker to remove.
        stream.write(Bytes.left(Copies ? Bytes.size() : 2));
        bool cancel = false;
        if (progress)
            progress(*this, Bytes.size(), stream.size(), cancel);
        // The copy fails if Copies is off or if the callback asked to cancel. The bytes are
        // written before the callback is asked, so a cancelled copy has them all in the stream.
        return Copies && !cancel;
    }
    // The clone takes Bytes and Copies as they are at this moment; changing the camera's item
    // later does not reach it.
    std::shared_ptr<IPDItem> Clone() override { return std::make_shared<TFakeCameraItem>(*this); }

    QByteArray Bytes = "camera bytes";
    bool Copies = true;
};

class TFakeCamera : public IPDevice {
public:
    QString GetName() override { return QStringLiteral("Cam"); }
    QString GetDeviceID() override { return QStringLiteral("cam-1"); }
    std::shared_ptr<IPDItem> GetItemByPath(const QString& path) override {
        if (path != QStringLiteral("\\card\\a.jpg") || Gone)
            return nullptr;
        // Enters the key and its path into the process-wide name cache. These entries outlive the
        // camera, which is why the fixture clears them in TearDown.
        PortableItemNameCache().AddName(GetDeviceID(), Item->GetItemKey(), QString(), path);
        return Item;
    }
    // Only records the key and reports success. The item stays available, so the tests read the
    // deletion from the list.
    bool Delete(const QString& key) override {
        Deleted.append(key);
        return true;
    }
    std::shared_ptr<TFakeCameraItem> Item = std::make_shared<TFakeCameraItem>();
    QStringList Deleted;
    bool Gone = false;
};

class TFakeCameras : public IPManager {
public:
    explicit TFakeCameras(std::shared_ptr<TFakeCamera> camera) : FCamera(std::move(camera)) {}
    // Delivers the one camera in a single packet. The cancel flag is required by the callback but
    // has no effect, as nothing follows.
    void FillDevicesWithCallBack(const TFillDevicesCallBack& callBack, void* context) override {
        TPDeviceList packet{FCamera};
        bool cancel = false;
        callBack(packet, cancel, context);
    }

private:
    std::shared_ptr<TFakeCamera> FCamera;
};

class ImportWorkerFromCamera : public ImportWorker {
protected:
    void SetUp() override {
        ImportWorker::SetUp();
        // Each manager the factory makes gets the same camera, so what a test sets on Camera is
        // seen by the worker whichever manager it asks.
        SetDeviceManagerFactory([this] { return std::make_shared<TFakeCameras>(Camera); });
    }
    void TearDown() override {
        SetDeviceManagerFactory({});
        PortableItemNameCache().ClearDeviceCache(QStringLiteral("cam-1"));
        ImportWorker::TearDown();
    }
    std::unique_ptr<TImportPicturesOptions> CameraJob() {
        auto options = Job(true);
        const auto source =
            Zarvik::PathProviderManager().CreatePathItem(QStringLiteral("Devices\\Cam\\card\\a.jpg"));
        EXPECT_NE(source, nullptr);
        // The operation below dereferences the source, so without one the job is returned with an
        // empty task. EXPECT has already marked the test as failed.
        if (!source)
            return options;
        const TFileItem destination(Destination + QStringLiteral("/a.jpg"), Zarvik::PATH_LOAD_NO_IMAGE, 0);
        options->GetTaskByIndex(0)->AddOperation(std::make_unique<TFileOperationTask>(*source, destination));
        const auto device = Zarvik::PathProviderManager().CreatePathItem(QStringLiteral("Devices\\Cam"));
        EXPECT_NE(device, nullptr);
        // Replaces the source folder set by Job with the device, whose name then appears in the
        // "From" row.
        options->SetSource(device.get());
        return options;
    }
    std::shared_ptr<TFakeCamera> Camera = std::make_shared<TFakeCamera>();
};

TEST_F(ImportWorkerFromCamera, ACopyTakesTheItemsDateAndItsSourceGoes) {
    Run(CameraJob());
    EXPECT_EQ(ReadAll(Destination + QStringLiteral("/a.jpg")), QByteArray("camera bytes"));
    // The copy has the noon time of the camera item and not the time at which it was written.
    EXPECT_EQ(QFileInfo(Destination + QStringLiteral("/a.jpg")).lastModified(),
              QDateTime(QDate(2012, 7, 5), QTime(12, 0)));
    EXPECT_EQ(Camera->Deleted, (QStringList{"/card/a.jpg"}));
    EXPECT_EQ(Window->Values["From"], QStringLiteral("Cam"));
}

TEST_F(ImportWorkerFromCamera, ACopyFailingWithCodeZeroKeepsItsSource) {
    Camera->Item->Copies = false;
    FBoxes->Answers = {ID_IGNORE};
    Run(CameraJob());
    EXPECT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_TRUE(Files(Destination).isEmpty()) << "nothing partial stays";
    // The job is a move, but a copy that failed must not cost the user the picture on the camera.
    EXPECT_TRUE(Camera->Deleted.isEmpty());
}

TEST_F(ImportWorkerFromCamera, AMissingItemIsReported) {
    Camera->Gone = true;
    auto options = Job(true);
    // The item is constructed directly and not through CameraJob, which asks the providers to
    // create it. So the worker is the one that finds the picture gone.
    const TPortableImageItem source(QStringLiteral("Devices\\Cam\\card\\a.jpg"), Zarvik::PATH_LOAD_NO_IMAGE,
                                    0);
    const TFileItem destination(Destination + QStringLiteral("/a.jpg"), Zarvik::PATH_LOAD_NO_IMAGE, 0);
    options->GetTaskByIndex(0)->AddOperation(std::make_unique<TFileOperationTask>(source, destination));
    FBoxes->Answers = {ID_IGNORE};
    Run(std::move(options));
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    // Only the end of the text is checked: the reason with the full device path, which follows the
    // colon after the item's name.
    EXPECT_TRUE(FBoxes->Requests[0].Content.endsWith(
        QStringLiteral(": Source file Devices\\Cam\\card\\a.jpg not found!")))
        << FBoxes->Requests[0].Content.toStdString();
    EXPECT_TRUE(Files(Destination).isEmpty());
}

} // namespace
