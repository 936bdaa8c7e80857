/*
 * Drives the form manager through its ticks, collection changes and shutdown, with fakes in place
 * of the collection manager and the update check. The fake collection manager and the watchers it
 * makes write to one call list, so the tests compare which calls came and in what order. Time is
 * simulated by calling the timer handler directly, and the jobs are expected at fixed counts of
 * those calls. Tests that set ApplicationClosing or fix folder view run in a child process, which
 * reports the first failed check through its exit code. Two tests use the collection's own manager
 * instead of the fake, one of them down to the rating stored in a JPEG file.
 */
#include "FormsTestSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uCollectionEvents.h"
#include "uCollectionManager.h"
#include "uCommandLineParams.h"
#include "uDBCollectionManager.h"
#include "uDBRegistry.h"
#include "uDBThreadManager.h"
#include "uExifData.h"
#include "uExifPatchThread.h"
#include "uFormManager.h"
#include "uLogger.h"
#include "uLumoriaApplication.h"
#include "uProgramInfo.h"
#include "uRegistryStore.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uUpdateCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const QString CollectionFile = QStringLiteral("/home/me/Photos.photodb");

// Reads back the mark that tells how the last run ended: it is "1" after Run and "0" after a
// shutdown, except after an uninstall, which leaves it alone.
QString ApplicationStarted() {
    TBDRegistry registry(RootCurrentUser, true);
    registry.OpenKey(ProgramRegKey + QStringLiteral("Starting"), false);
    return registry.ReadString(QStringLiteral("ApplicationStarted"));
}

// Writes into the list of the manager that created it, so that the order between watcher calls and
// manager calls can be checked too.
class TFakeWatcher : public IUserDirectoriesWatcher {
public:
    explicit TFakeWatcher(QStringList& calls) : FCalls(calls) {}
    void Execute() override { FCalls << QStringLiteral("Watcher.Execute"); }
    void Restart() override { FCalls << QStringLiteral("Watcher.Restart"); }
    void StopWatch() override { FCalls << QStringLiteral("Watcher.StopWatch"); }
    // The action is kept as a plain number: a change with Attr 3 for /pics/a gives
    // "Watcher.Suppress /pics/a 3".
    void SuppressEvents(const QString& path, int action) override {
        FCalls << QStringLiteral("Watcher.Suppress %1 %2").arg(path).arg(action);
    }
    void ResumeEvents(const QString& path) override { FCalls << QStringLiteral("Watcher.Resume ") + path; }

private:
    // A reference, not a copy: the list must outlive the watcher. The fixture sees to that by
    // destroying the form manager before its own hold on the collection manager ends.
    QStringList& FCalls;
};

// Calls with an effect are recorded. The plain questions (current file, busy state, room for info)
// leave no entry, so the tests do not depend on how often the manager asks them.
class TFakeCollectionManager : public ICollectionManager {
public:
    QStringList Calls;
    // Zero makes the collection empty, which is the state in which the DB check goes on to the
    // folder editing.
    int RecordCount = 0;
    bool Syncing = false;
    // The handler the form manager subscribed. It is empty until a manager has been created, and
    // calling it before that would throw std::bad_function_call.
    std::function<void(const TCollectionChange&)> Handler;

    QString CurrentCollectionFile() override { return CollectionFile; }
    int ActiveRecordCount() override {
        Calls << QStringLiteral("ActiveRecordCount");
        return RecordCount;
    }
    void EditCollectionSyncDirectories(const QString& file) override {
        Calls << QStringLiteral("Edit ") + file;
    }
    bool SyncBusy() override { return Syncing; }
    void CheckForBackUp() override { Calls << QStringLiteral("CheckForBackUp"); }
    void FreeIdleConnections(const QString& file) override { Calls << QStringLiteral("FreeIdle ") + file; }
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override {
        Calls << QStringLiteral("CreateFolderWatcher");
        return std::make_shared<TFakeWatcher>(Calls);
    }
    void RecheckUserDirectories() override { Calls << QStringLiteral("RecheckUserDirectories"); }
    void CollectionSwitched() override { Calls << QStringLiteral("CollectionSwitched"); }
    void SubscribeChanges(std::function<void(const TCollectionChange&)> handler) override {
        Handler = std::move(handler);
    }
    void QueueExifWriteBack(const TCollectionChange& change) override {
        Calls << QStringLiteral("WriteBack %1").arg(change.ID);
    }
    // The files named like this have no room for info.
    QString FileWithoutRoomForInfo(const TCollectionChange& change) override {
        // Gives back the full path, while the message names the file without its folder. An empty
        // result means that the file has room. The comparison is case-sensitive, so test names
        // need small letters.
        return change.FileName.endsWith(QStringLiteral(".gif")) ||
                       change.FileName.endsWith(QStringLiteral(".bmp"))
                   ? change.FileName
                   : QString();
    }
};

class TFakeUpdateCheck : public IUpdateCheck {
public:
    int Started = 0;
    void StartBackgroundCheck() override { ++Started; }
    void StartCheck(QObject*, TUpdateCheckCallback) override {}
    void StartForegroundCheck() override {}
};

// Installs the fakes and makes a form manager with one registered main window.
struct TFixture {
    // The first member, so it is built before the manager exists and destroyed after the other
    // members.
    TScopedSettingsFiles Settings;
    std::shared_ptr<TFakeCollectionManager> Collection = std::make_shared<TFakeCollectionManager>();
    std::shared_ptr<TFakeUpdateCheck> Update = std::make_shared<TFakeUpdateCheck>();
    TFormPtr<TFormManager> Manager;
    TFormPtr<TTestForm> MainWindow;

    // The order matters: the manager subscribes to collection changes while it is created, so the
    // fakes must be in place by then. The window comes last, because registering it without a form
    // manager has no effect.
    TFixture() {
        SetCollectionManager(Collection);
        SetUpdateCheck(Update);
        Manager = MakeForm<TFormManager>();
        MainWindow = MakeForm<TTestForm>();
        RegisterMainForm(MainWindow.get());
    }
    // The manager goes first, while the fakes it may still call are installed. After that the
    // globals are cleared, so that the next test does not inherit these fakes.
    ~TFixture() {
        Manager.reset();
        SetCollectionManager(nullptr);
        SetUpdateCheck(nullptr);
    }
    // One call is one tick, without waiting for the timer's interval; this also works when Run was
    // not called.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Manager->CheckTimerTimer();
    }
};

TEST(FormManager, KeepsTheMainWindowListWhileItExists) {
    EXPECT_EQ(FormManager(), nullptr);
    TTestForm early;
    RegisterMainForm(&early);
    EXPECT_EQ(MainFormsCount(), 0) << "no form manager yet";
    {
        // The count of 1 below also shows that the early window was not kept for later: a window
        // registered before the manager exists stays out of its list.
        TFixture f;
        EXPECT_EQ(FormManager(), f.Manager.get());
        EXPECT_EQ(f.Manager->GetFormID(), "System");
        EXPECT_EQ(f.Manager->windowTitle(), InstanceID());
        EXPECT_FALSE(f.Manager->isVisible());
        EXPECT_EQ(MainFormsCount(), 1);
        EXPECT_EQ(GetFormByIndex(0), f.MainWindow.get());
        // One past the end and a negative index both give null instead of reaching outside the
        // list.
        EXPECT_EQ(GetFormByIndex(1), nullptr);
        EXPECT_EQ(GetFormByIndex(-1), nullptr);
        UnRegisterMainForm(f.MainWindow.get());
        EXPECT_EQ(MainFormsCount(), 0);
    }
    EXPECT_EQ(FormManager(), nullptr);
}

TEST(FormManager, TicksStartTheDeferredJobsInTheirCycles) {
    TFixture f;
    f.Manager->Run();
    EXPECT_TRUE(f.Manager->CheckTimerActive());
    EXPECT_EQ(ApplicationStarted(), "1");
    // Ticks are added to those of the steps before: 4, 5, 50, 100 and 600 in total. NewCalls holds
    // just the calls of that step, while UpdateChecks is the running total, which is why it stays
    // 1 in the last step.
    const struct {
        const char* Name;
        int Ticks; // run before the check
        QStringList NewCalls;
        int UpdateChecks;
    } steps[] = {
        {"NothingBeforeCycle5", 4, {}, 0},
        {"WatcherAtCycle5", 1, {"CreateFolderWatcher", "Watcher.Execute"}, 0},
        {"DBCheckAtCycle50EditsAnEmptyCollection", 45, {"ActiveRecordCount", "Edit " + CollectionFile}, 0},
        {"UpdateCheckAtTick100", 50, {}, 1},
        {"BackUpAtCycle600", 500, {"CheckForBackUp"}, 1},
    };
    // Index of the first call not compared yet. Cutting the list there makes a job that runs again
    // in a later step show up as an unexpected call.
    qsizetype seen = 0;
    for (const auto& s : steps) {
        f.Ticks(s.Ticks);
        EXPECT_EQ(f.Collection->Calls.mid(seen), s.NewCalls) << s.Name;
        EXPECT_EQ(f.Update->Started, s.UpdateChecks) << s.Name;
        seen = f.Collection->Calls.size();
    }
    EXPECT_EQ(f.Manager->TickCount(), 600);
    // One main window is still registered, so the ticks must not begin the shutdown that an empty
    // window list leads to.
    EXPECT_FALSE(ApplicationClosing());
}

TEST(FormManager, AnEmptyCollectionIsOfferedItsFoldersOnlyOnceTheSynchronisationFoundNothing) {
    TFixture f;
    f.Manager->Run();
    f.Collection->Syncing = true;
    // Goes well past cycle 50, where the DB check is due, so the busy state alone holds it back.
    // The watcher at cycle 5 does not wait for it.
    f.Ticks(80);
    EXPECT_EQ(f.Collection->Calls, QStringList({"CreateFolderWatcher", "Watcher.Execute"}))
        << "the offer came while pictures were still being added";
    f.Collection->Calls.clear();
    f.Collection->Syncing = false;
    // One tick is enough: the check that was held back stays due and does not wait for another
    // fifty cycles.
    f.Ticks(1);
    EXPECT_EQ(f.Collection->Calls, QStringList({"ActiveRecordCount", "Edit " + CollectionFile}));
    f.Collection->Calls.clear();
    f.Ticks(100);
    EXPECT_FALSE(f.Collection->Calls.contains("ActiveRecordCount")) << "asked twice";
}

TEST(FormManager, ACollectionSwitchStartsTheCycleAgain) {
    TFixture f;
    f.Manager->Run();
    // Far enough for both the watcher (cycle 5) and the DB check (cycle 50) to have run once
    // before the switch.
    f.Ticks(60);
    f.Collection->Calls.clear();
    TCollectionChange change;
    // Element 25 on its own makes the manager treat the change as a switch to another collection.
    change.Elements.set(25);
    f.Collection->Handler(change); // through the subscription made at creation
    EXPECT_EQ(f.Collection->Calls, QStringList({"CollectionSwitched", "Watcher.StopWatch"}));
    // Two counters are at work. The cycle count returns to 0, which brings the watcher back after
    // five more ticks, while the tick count runs on from 60 to 110.
    EXPECT_EQ(f.Manager->CycleCount(), 0);
    f.Collection->Calls.clear();
    f.Ticks(50);
    // The DBCheck value of this file is false since the first check: no second record count.
    EXPECT_EQ(f.Collection->Calls, QStringList({"CreateFolderWatcher", "Watcher.Execute"}));
    EXPECT_EQ(f.Manager->TickCount(), 110) << "the tick counter goes on";
}

TEST(FormManager, WatcherFollowsTheChangesOfTheSynchronisedFolders) {
    TFixture f;
    // The fifth tick creates the watcher that has to receive the calls below; the list is then
    // cleared of its creation.
    f.Ticks(5);
    f.Collection->Calls.clear();
    TCollectionChange change;
    change.FileName = QStringLiteral("/pics/a");
    change.Attr = 3;
    // The elements are flags, so the order of setting them is lost. The expected order is the
    // manager's own: suppress and resume for the path, then the recheck of the folders, then the
    // restart.
    change.Elements.set(41).set(42).set(40);
    f.Manager->CollectionChanged(change);
    EXPECT_EQ(f.Collection->Calls, QStringList({"Watcher.Suppress /pics/a 3", "Watcher.Resume /pics/a",
                                                "RecheckUserDirectories", "Watcher.Restart"}));
}

TEST(FormManager, ExifWriteBackFilter) {
    // A change is queued when four things hold together: the ID is above zero, the setting is on,
    // at least one listed element is set, and element 29 is not set. The rows that expect no
    // write-back break one of these at a time.
    const struct {
        const char* Name;
        int ID;
        std::vector<int> Elements;
        bool SaveInfoToExif;
        bool Queued;
    } cases[] = {
        {"Rating", 7, {3}, true, true},
        {"Links", 7, {24}, true, true},
        {"Date", 7, {12, 15}, true, true},
        {"Time", 7, {14, 16}, true, true},
        {"EveryListedElement", 7, {2, 4, 5, 6, 7, 13, 17, 19, 22}, true, true},
        {"NoWriteBackWins", 7, {3, 29}, true, false},
        {"SettingOff", 7, {3}, false, false},
        {"NoItem", 0, {3}, true, false},
        {"NegativeItem", -1, {3}, true, false},
        {"UnlistedElementsOnly", 7, {1, 8, 25, 40}, true, false},
        {"NoElements", 7, {}, true, false},
    };
    for (const auto& c : cases) {
        // A new fixture for each case starts with an empty call list; otherwise the "WriteBack 7"
        // of an earlier row would satisfy or break a later one.
        TFixture f;
        AppSettings().Exif().SetSaveInfoToExif(c.SaveInfoToExif);
        TCollectionChange change;
        change.ID = c.ID;
        for (int e : c.Elements)
            change.Elements.set(e);
        f.Manager->CollectionChanged(change);
        // The list is searched for the whole entry with this ID, so for ID 0 the test looks for
        // "WriteBack 0" and expects not to find it.
        EXPECT_EQ(f.Collection->Calls.contains(QStringLiteral("WriteBack %1").arg(c.ID)), c.Queued) << c.Name;
        // Switched on again so that the row with the setting off does not affect what runs after
        // it.
        AppSettings().Exif().SetSaveInfoToExif(true);
    }
}

// Info given to a file without room for it is said to stay in the collection: once per kind of file, only
// for what the user gives (not a file added or turned), and only while the info would go into files.
TEST(FormManager, InfoThatCannotReachItsFileIsToldOncePerKind) {
    const struct {
        const char* Name;
        std::vector<std::pair<QString, std::vector<int>>> Changes; // file name and elements, in turn
        bool SaveInfoToExif;
        QStringList Told; // the file named in each box
    } cases[] = {
        {"RatingOfAGif", {{"/p/a.gif", {3}}}, true, {"a.gif"}},
        {"TheSameKindAgain", {{"/p/a.gif", {3}}, {"/p/b.gif", {5}}, {"/p/a.gif", {17}}}, true, {"a.gif"}},
        {"EachKindOnce",
         {{"/p/a.gif", {6}}, {"/p/c.bmp", {12, 15}}, {"/p/d.bmp", {24}}},
         true,
         {"a.gif", "c.bmp"}},
        {"APng", {{"/p/a.png", {3}}}, true, {}},
        {"AddedOrTurned", {{"/p/a.gif", {22}}, {"/p/a.gif", {2}}, {"/p/a.gif", {7}}}, true, {}},
        {"NoWriteBack", {{"/p/a.gif", {3, 29}}}, true, {}},
        {"SettingOff", {{"/p/a.gif", {3}}}, false, {}},
    };
    for (const auto& c : cases) {
        auto boxes = std::make_shared<TRecordingMessageBoxService>(TD_BUTTON_OK);
        // Declared before the fixture and so destroyed after it: the recording service is still
        // installed while the manager is taken down.
        TMessageBoxServiceScope scope(boxes);
        // A new fixture also forgets which kinds were told. Without that the second row, which
        // starts with a.gif like the first, would get no box.
        TFixture f;
        AppSettings().Exif().SetSaveInfoToExif(c.SaveInfoToExif);
        // With a.gif, c.bmp and d.bmp in turn, the first two each bring a box and d.bmp brings
        // none, because its kind was told with c.bmp.
        for (const auto& [fileName, elements] : c.Changes) {
            TCollectionChange change;
            change.ID = 7;
            change.FileName = fileName;
            for (int e : elements)
                change.Elements.set(e);
            f.Manager->CollectionChanged(change);
        }
        // The box waits for the change's handlers to end.
        EXPECT_TRUE(boxes->Requests().empty()) << c.Name;
        // Runs the boxes that were put off until the event loop; before this call the recorder
        // must be empty.
        QCoreApplication::processEvents();
        const auto requests = boxes->Requests();
        // Stops the test on a mismatch, because the loop below uses the index of a request to read
        // Told as well.
        ASSERT_EQ(requests.size(), size_t(c.Told.size())) << c.Name;
        for (size_t i = 0; i < requests.size(); ++i) {
            // The text names the kind by its extension in capitals: a.gif gives GIF.
            const QString kind = QFileInfo(c.Told[qsizetype(i)]).suffix().toUpper();
            EXPECT_EQ(requests[i].Content,
                      QStringLiteral("The program cannot write information into %1 files. What you set "
                                     "for %2 is kept in the collection only, not in the file.")
                          .arg(kind, c.Told[qsizetype(i)]))
                << c.Name;
            EXPECT_EQ(requests[i].Title, "Information") << c.Name;
            EXPECT_EQ(requests[i].Icon, TD_ICON_INFORMATION) << c.Name;
        }
        AppSettings().Exif().SetSaveInfoToExif(true);
    }
}

// The collection's own manager names the pictures whose format has no room for info, and only those.
TEST(FormManager, TheCollectionNamesThePicturesWithoutRoomForInfo) {
    const std::shared_ptr<ICollectionManager> manager = CreateDBCollectionManager();
    const struct {
        const char* FileName;
        bool Named;
    } cases[] = {
        {"/p/a.gif", true},  {"/p/a.BMP", true},  {"/p/a.jpg", false},
        {"/p/a.png", false}, {"/p/a.tif", false}, {"/p/a.cr2", false},
        {"/p/a.mp4", false}, {"/p/a.txt", false}, {"Devices\\Camera\\a.gif", false},
    };
    for (const auto& c : cases) {
        TCollectionChange change;
        change.ID = 7;
        change.FileName = QString::fromLatin1(c.FileName);
        EXPECT_EQ(manager->FileWithoutRoomForInfo(change), c.Named ? change.FileName : QString())
            << c.FileName;
    }
}

// Through the collection's own manager a change reaches the write-back queue, which writes the file.
TEST(FormManager, ExifWriteBackReachesTheFile) {
    TFixture f;
    // Replaces the fake after the form manager was made with it. The test therefore also needs the
    // form manager to use the manager installed at the time of the change, not one kept from its
    // creation.
    SetCollectionManager(CreateDBCollectionManager());
    TExifPatchManager& queue = ExifPatchManager();
    queue.SetTimings({5, 20, 1000});
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(file, "JPEG"));
    }
    // Sends one change and returns two facts: whether a worker was started for it, and the rating
    // then found in the file. A refused change can so be told from one that was queued but wrote
    // nothing.
    const auto rating = [&](int rating, std::initializer_list<int> elements, bool saveInfo) {
        AppSettings().Exif().SetSaveInfoToExif(saveInfo);
        auto values = std::make_shared<TEventValues>();
        values->FileName = file;
        values->Rating = rating;
        TCollectionChange change;
        change.ID = 7;
        for (int e : elements)
            change.Elements.set(e);
        change.Values = values;
        // Taken before the change, since the workers of earlier calls are counted as well.
        const int started = queue.StartedWorkerCount();
        f.Manager->CollectionChanged(change);
        const bool queued = queue.StartedWorkerCount() > started;
        // The worker frees itself on this thread.
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return queue.WorkerCount() == 0 && DBThreadManager().ThreadCount() == 0; }));
        AppSettings().Exif().SetSaveInfoToExif(true);
        TExifData exif;
        // Read after the wait above, when no worker is left that could still be writing the file.
        exif.LoadFromFile(file);
        return std::make_pair(queued, exif.UserRating());
    };
    // The four calls build on each other. The first stores 4, the next two ask for 2 and must
    // leave the 4, and the last one shows that 0 is written like other ratings and not skipped as
    // missing.
    EXPECT_EQ(rating(4, {3}, true), std::make_pair(true, 4));
    EXPECT_EQ(rating(2, {3, 29}, true), std::make_pair(false, 4));
    EXPECT_EQ(rating(2, {3}, false), std::make_pair(false, 4));
    EXPECT_EQ(rating(0, {3}, true), std::make_pair(true, 0));
}

TEST(FormManager, NothingHappensWhileTheCommandLineIsProcessed) {
    TFixture f;
    SetCommandLineProcessing(true);
    f.Ticks(10);
    // Reset before the checks, because the flag is global and would stop the ticks of later tests.
    SetCommandLineProcessing(false);
    // Such ticks are not even counted. Ten of them would otherwise have passed cycle 5 and created
    // the watcher.
    EXPECT_EQ(f.Manager->TickCount(), 0);
    EXPECT_TRUE(f.Collection->Calls.isEmpty());
}

TEST(FormManager, AnExceptionInAnEventHandlerShowsOneBoxAndTheProgramGoesOn) {
    auto boxes = std::make_shared<TRecordingMessageBoxService>(TD_BUTTON_OK);
    TMessageBoxServiceScope scope(boxes);
    TFixture f;
    class TThrowing : public QObject {
    protected:
        bool event(QEvent*) override { throw std::runtime_error("broken handler"); }
    } receiver;
    QEvent event(QEvent::User);
    // The exception must end inside this call, which reports the event as not handled. Unlike the
    // info box, this one is recorded without the event loop running again.
    EXPECT_FALSE(TLumoriaApplication::NotifyGuarded(qApp, &receiver, &event));
    const auto requests = boxes->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].Content.startsWith("An unhandled error occurred: broken handler\r\n"))
        << requests[0].Content.toStdString();
    EXPECT_TRUE(requests[0].Content.endsWith("!"));
    EXPECT_EQ(requests[0].Title, "Error");
    EXPECT_EQ(requests[0].Icon, TD_ICON_ERROR);
    EXPECT_EQ(requests[0].Owner, f.Manager.get());
    EXPECT_FALSE(ApplicationClosing());
}

// The shutdown sets ApplicationClosing for good: these run in a child process, which ends with
// _Exit so that the leak check does not count what the window system keeps until the end.
using FormManagerDeathTest = testing::Test;

// Runs in the child and never returns. Codes 10 to 14 tell which check failed, in the order below;
// setUp can end the child itself with 20 or 21.
void ExpectShutdownAfter(const std::function<void(TFixture&)>& setUp, const QString& expectedStarted) {
    QStringList log;
    // The sink refers to a local list. That holds because the process ends through _Exit before
    // the list would be destroyed.
    SetEventLogSink([&](const QString& text) { log << text; });
    TFixture f;
    setUp(f);
    if (!ApplicationClosing())
        std::_Exit(10);
    // The shutdown takes the manager out of FormManager() but does not free it: the fixture still
    // owns the object, so its title can be read.
    if (FormManager() != nullptr || !f.Manager->windowTitle().startsWith("{D4640FE7"))
        std::_Exit(11);
    // One run of ExitApplication logs a line at its start and one at its end. More than two
    // matches would mean that it ran twice, fewer that it did not finish.
    if (log.filter(":TFormManager::ExitApplication()").size() != 2)
        std::_Exit(12);
    if (!f.Collection->Calls.contains("FreeIdle " + CollectionFile))
        std::_Exit(13);
    if (ApplicationStarted() != expectedStarted)
        std::_Exit(14);
    std::_Exit(0);
}

TEST(FormManagerDeathTest, ShutdownShapes) {
    const struct {
        const char* Name;
        std::function<void(TFixture&)> SetUp;
    } cases[] = {
        {"EmptyMainWindowList",
         [](TFixture& f) {
             f.Manager->Run();
             UnRegisterMainForm(f.MainWindow.get());
             f.Manager->CheckTimerTimer();
         }},
        {"ClosingAtStart",
         [](TFixture& f) {
             // Run is not called, so the shutdown has to work without a normal start, and the
             // start mark must still read "0" afterwards.
             SetApplicationClosing();
             f.Manager->CloseApp();
             f.Manager->CheckTimerTimer();
         }},
        {"ClosingWhileCommandLineProcessingWaitsForIt",
         [](TFixture& f) {
             f.Manager->Run();
             SetApplicationClosing();
             SetCommandLineProcessing(true);
             f.Manager->CheckTimerTimer();
             // The first tick must leave the manager in place although closing is already set.
             // Code 20 tells this failure from those of the common checks.
             if (FormManager() == nullptr)
                 std::_Exit(20);
             // With the command line done, the next tick carries out the shutdown that was
             // waiting.
             SetCommandLineProcessing(false);
             f.Manager->CheckTimerTimer();
         }},
        {"FormCloseClosesTheMainWindows",
         [](TFixture& f) {
             f.Manager->Run();
             f.MainWindow->show();
             f.Manager->close();
             if (f.MainWindow->isVisible())
                 std::_Exit(21);
         }},
    };
    // EXPECT_EXIT starts a new child for each case, so ApplicationClosing set by one case is not
    // seen by the next.
    for (const auto& c : cases)
        EXPECT_EXIT(ExpectShutdownAfter(c.SetUp, "0"), testing::ExitedWithCode(0), "") << c.Name;
}

TEST(FormManagerDeathTest, AnUninstallLeavesApplicationStartedAsItWas) {
    const auto setUp = [](TFixture& f) {
        // With this parameter the shutdown does not write "0", so the "1" that Run wrote is what
        // the check must find.
        SetProcessParams({QStringLiteral("/usr/bin/lumoria"), QStringLiteral("/UNINSTALL")});
        f.Manager->Run();
        UnRegisterMainForm(f.MainWindow.get());
        f.Manager->CheckTimerTimer();
    };
    EXPECT_EXIT(ExpectShutdownAfter(setUp, "1"), testing::ExitedWithCode(0), "");
}

// Folder view is fixed for the process from the marker file beside the program file: the child
// makes the marker, reads the runtime values and removes the marker again at once.
void FolderViewRunsNoCollectionJobs() {
    const QString marker = GetProgramFilePath() + FolderViewFileSuffix;
    // The temporary QFile closes at the end of the statement and leaves the marker on disk.
    if (!QFile(marker).open(QIODevice::WriteOnly))
        std::_Exit(1);
    InitializeRuntimeValues();
    // Removed before the check, so that a failing exit does not leave the marker behind for other
    // processes.
    QFile::remove(marker);
    if (!FolderView())
        std::_Exit(2);
    TFixture f;
    f.Manager->Run();
    // Passes the cycles 5, 50, 100 and 600 at which the jobs run outside folder view.
    f.Ticks(600);
    // The tick count is part of the check: 600 shows that the ticks were processed and that the
    // jobs themselves were left out.
    if (!f.Collection->Calls.isEmpty() || f.Update->Started != 0 || f.Manager->TickCount() != 600)
        std::_Exit(3);
    std::_Exit(0);
}

TEST(FormManagerDeathTest, FolderViewRunsNoWatcherDBCheckUpdateOrBackUp) {
    EXPECT_EXIT(FolderViewRunsNoCollectionJobs(), testing::ExitedWithCode(0), "");
}

void ExitTwice() {
    QStringList log;
    SetEventLogSink([&](const QString& text) { log << text; });
    TFixture f;
    // Creates the watcher, so that the exit has one to stop.
    f.Ticks(5);
    f.Collection->Calls.clear();
    f.Manager->ExitApplication();
    // Must do nothing: a second stop or a second freeing of connections would make the list longer
    // than expected.
    f.Manager->ExitApplication();
    const QStringList expected{"Watcher.StopWatch", "FreeIdle " + CollectionFile};
    if (f.Collection->Calls != expected)
        std::_Exit(1);
    // Looks for whole log entries, which keeps the starting line and the /OK line apart.
    const qsizetype begin = log.indexOf(":TFormManager::ExitApplication()...");
    const qsizetype end = log.indexOf(":TFormManager::ExitApplication()/OK...");
    if (log.count(":TFormManager::ExitApplication()...") != 1 ||
        log.count(":TFormManager::ExitApplication()/OK...") != 1 || begin < 0 || end < begin)
        std::_Exit(2);
    std::_Exit(0);
}

TEST(FormManagerDeathTest, ExitApplicationTwiceRunsOnceInOrder) {
    EXPECT_EXIT(ExitTwice(), testing::ExitedWithCode(0), "");
}

} // namespace
