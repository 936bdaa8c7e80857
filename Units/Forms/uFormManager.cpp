/*
 * Runs the program from start to end out of one window that is hidden once start-up is over. Run
 * handles the command line and starts a timer, and each tick moves two counters that decide when
 * the folder watcher, the collection check, the update check and the backup get their turn.
 * Changes of the collection arrive through a subscription made in FormCreate; they steer the
 * watcher and queue writes into the picture files. A tick that finds no main form left, or the
 * closing flag set, leads to ExitApplication, which stops the background work in a fixed order and
 * ends the message loop.
 */
#include "uFormManager.h"

#include "uCommandLine.h"
#include "uCommandLineParams.h"
#include "uDBThreadManager.h"
#include "uDirectoryWatcher.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uMessageLoop.h"
#include "uProgramStatistics.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSingleInstanceHandOver.h"
#include "uThreadPool.h"
#include "uTimeTraces.h"
#include "uTranslate.h"
#include "uUpdateCheck.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const QString FormID = QStringLiteral("System");
const QString& ExitCaption = ClosingInstanceCaption;
const QString StartingSection = QStringLiteral("Starting");
const QString ApplicationStartedName = QStringLiteral("ApplicationStarted");
const QString DBCheckSection = QStringLiteral("DBCheck");
const QString SwitchUninstall = QStringLiteral("/uninstall");
const QString ErrorCaption = QStringLiteral("Error");
const QString UnhandledErrorText = QStringLiteral("An unhandled error occurred: {0}!");
const QString InformationCaption = QStringLiteral("Information");
const QString InfoStaysInCollectionText = QStringLiteral(
    "The program cannot write information into {0} files. What you set for {1} is kept in the collection "
    "only, not in the file.");
const QString WarningCaption = QStringLiteral("Warning");
const QString InfoNotWrittenText =
    QStringLiteral("The program could not write the information into {0}. What you set for it is kept in the "
                   "collection only, not in the file.");
const QString InfoNotWrittenManyText = QStringLiteral(
    "The program could not write the information into {0} and {1} more files. What you set for them is "
    "kept in the collection only, not in the files.");

// The count runs to 864000 and then falls back to 0, so in a long session the steps at 5, 50 and
// 600 come round again.
constexpr int CycleLimit = 864000;
constexpr int WatcherCycle = 5;
constexpr int DBCheckCycle = 50;
constexpr int BackUpCycle = 600;
// Compared with FTickCount, which neither wraps nor restarts when the collection is switched,
// unlike the three cycle steps above.
constexpr int UpdateCheckTick = 100;
constexpr int UpTimeEvery = 100;
constexpr int UpTimeAdded = 10;
constexpr int ThreadsWaitMs = 60000;
// The writes of one action (a save of several pictures announces them one by one) are told together
// once no change has come for so many ticks.
constexpr int RefusalQuietTicks = 5;

// Element numbers of the changed-field set.
constexpr int ElementCollectionSwitched = 25;
// Overrides the write-back elements: a change that carries it is not queued for the file, whatever
// else it holds.
constexpr int ElementNoWriteBack = 29;
constexpr int ElementSyncFoldersChanged = 40;
constexpr int ElementSuppressWatch = 41;
constexpr int ElementResumeWatch = 42;
// The date and time (12, 14, 15, 16) go into the file too: "Refresh info" reads them back from there.
constexpr int WriteBackElements[] = {2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 19, 22, 24};

// What the user gives a picture, as against what the program records by itself (a file added, its
// attributes, a turn that rewrites the pixels).
constexpr int UserInfoElements[] = {3, 4, 5, 6, 12, 13, 14, 15, 16, 17, 19, 24};

// Not an owner. Set in FormCreate and cleared near the end of ExitApplication, so null also tells
// timers and callers that the manager is no longer at work.
TFormManager* TheFormManager = nullptr;

// Its own thread, so that it also ends a GUI thread that hangs after the message loop. It touches
// nothing that static destruction frees: only the C stream and the process end.
void StartTerminateGuard() {
    // Detached, so nobody waits for it: when the process ends in time, the sleeping thread simply
    // goes with it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(TFormManager::TerminateGuardDelay));
        std::fputs("TFormManager::TerminateTimerTimer()!\n", stderr);
        std::fflush(stderr);
        // Ends the process without running static destructors or exit handlers, which could hang
        // as well.
        std::_Exit(EXIT_FAILURE);
    }).detach();
}

// Narrower than the write-back set: elements 2, 7 and 22 are written into the file but do not
// count here, so a change of 22 alone never raises the notice.
bool GivesUserInfo(const TCollectionChange& change) {
    for (int element : UserInfoElements)
        if (change.Elements.test(element))
            return true;
    return false;
}

// Needs a stored record and at least one write-back element. With ID 12, {5} gives true, {5, 29}
// false because 29 vetoes, and {25} false because it is not in the list.
bool NeedsExifWriteBack(const TCollectionChange& change) {
    if (change.ID <= 0 || change.Elements.test(ElementNoWriteBack))
        return false;
    for (int element : WriteBackElements)
        if (change.Elements.test(element))
            return true;
    return false;
}

} // namespace

TFormManager::TFormManager() {
    setWindowTitle(QStringLiteral("FormManager"));
}

TFormManager::~TFormManager() {
    // ExitApplication may have cleared the pointer already, or another manager may hold it by now.
    if (TheFormManager == this)
        TheFormManager = nullptr;
}

QString TFormManager::GetFormID() const {
    return FormID;
}

void TFormManager::FormCreate() {
    TheFormManager = this;
    setWindowTitle(InstanceID());
    if (auto manager = CollectionManager()) {
        // The subscription is not withdrawn in the destructor, so the callback holds a weak
        // pointer and does nothing once the window is gone.
        QPointer<TFormManager> self(this);
        manager->SubscribeChanges([self](const TCollectionChange& change) {
            if (self)
                self->CollectionChanged(change);
        });
    }
    // Only created here; Run or CloseApp starts it, so both need FormCreate to have run first.
    FCheckTimer = new QTimer(this);
    FCheckTimer->setInterval(CheckInterval);
    connect(FCheckTimer, &QTimer::timeout, this, [this] {
        // The timer is not stopped on exit. Ticks that still come after ExitApplication has
        // cleared the pointer end here.
        if (FormManager())
            CheckTimerTimer();
    });
    TW::Current().Start(QStringLiteral("FM -> SetTimer"));
    // When closing was already asked for during start-up, the window is closed from a timer, after
    // FormCreate has returned and the message loop runs.
    if (ApplicationClosing()) {
        FCloseAtStartTimer = new QTimer(this);
        FCloseAtStartTimer->setInterval(CloseAtStartInterval);
        connect(FCloseAtStartTimer, &QTimer::timeout, this, [this] {
            if (FormManager())
                close();
        });
        FCloseAtStartTimer->start();
    }
}

// The "1" stored here is turned into "0" by MarkApplicationStopped, so a run that breaks off in
// between leaves the "1" behind. The counters start from zero after the command line is done. If
// its processing throws, the window is hidden, the timer stays off and the exception goes on to
// the caller.
void TFormManager::Run() {
    EventLog(QStringLiteral(":TFormManager::Run()..."));
    try {
        AppSettings().WriteRootString(StartingSection, ApplicationStartedName, QStringLiteral("1"));
        ProcessCommandLine(ProcessParams());
        FTickCount = 0;
        FCycleCount = 0;
        StartCheckTimer();
    } catch (...) {
        hide();
        throw;
    }
    hide();
}

// Closes nothing itself: it restarts the timer, and a later tick exits once the closing flag is
// set or no main form is left.
void TFormManager::CloseApp() {
    setWindowTitle(ExitCaption);
    FTickCount = 0;
    FCycleCount = 0;
    StartCheckTimer();
}

void TFormManager::StartCheckTimer() {
    FCheckTimer->start();
}

bool TFormManager::CheckTimerActive() const {
    return FCheckTimer && FCheckTimer->isActive();
}

void TFormManager::CloseAllForms() {
    // Walks a copy, because a closing form may unregister itself and change FMainForms during the
    // loop.
    for (const QPointer<QWidget>& form : QList(FMainForms))
        if (form)
            form->close();
}

void TFormManager::closeEvent(QCloseEvent* event) {
    const QList<QPointer<QWidget>> forms = FMainForms;
    // The form registered last closes first. The weak pointers skip forms that were deleted when
    // an earlier one closed.
    for (qsizetype i = forms.size() - 1; i >= 0; --i)
        if (forms[i])
            forms[i]->close();
    ExitApplication();
    TDBForm::closeEvent(event);
}

void TFormManager::CheckTimerTimer() {
    // Ticks during command-line processing are not counted, and they cannot end the program for
    // want of a main form.
    if (CommandLineProcessing())
        return;
    if (ApplicationClosing()) {
        ExitApplication();
        return;
    }
    ++FTickCount;
    if (++FCycleCount > CycleLimit)
        FCycleCount = 0;
    const auto manager = CollectionManager();

    if (FCycleCount == WatcherCycle && !FolderView() && manager) {
        FFolderWatcher = manager->CreateFolderWatcher();
        if (FFolderWatcher)
            FFolderWatcher->Execute();
    }
    // The start-up priority boost has no counterpart here, so tick 10 has nothing to end.
    if (FCycleCount == DBCheckCycle && !FolderView() && manager)
        FDBCheckDue = true;
    // A collection whose synchronisation is still adding pictures is not empty yet: the offer to choose
    // its folders waits until it has found nothing.
    if (FDBCheckDue && manager && !manager->SyncBusy()) {
        // The step at 50 only sets this flag, since the count equals 50 for a single tick while
        // the synchronisation may stay busy much longer.
        FDBCheckDue = false;
        const QString file = manager->CurrentCollectionFile();
        const QString name = QFileInfo(file).fileName();
        if (!file.isEmpty() && AppSettings().ReadRootBool(DBCheckSection, name, true)) {
            // Stored before the records are counted, so the check is made once per collection file
            // name, whether or not the offer follows.
            AppSettings().WriteRootBool(DBCheckSection, name, false);
            if (manager->ActiveRecordCount() == 0 && !FolderView())
                manager->EditCollectionSyncDirectories(file);
        }
    }
    if (FTickCount == UpdateCheckTick && !FolderView())
        if (auto check = UpdateCheck()) {
            TW::Current().Start(QStringLiteral("TInternetUpdate - Create"));
            check->StartBackgroundCheck();
        }
    if (FCycleCount == BackUpCycle && !FolderView() && manager)
        manager->CheckForBackUp();
    if (FTickCount % UpTimeEvery == 0)
        AddUpTime(UpTimeAdded);
    // With the last write queued at tick 240 the notice can come from tick 245; another write at
    // 243 moves that to 248. FTellingRefusal holds back a second box while one is pending or open.
    if (manager && !FTellingRefusal && FTickCount - FLastWriteBackTick >= RefusalQuietTicks)
        TellRefusedInfoWrites();

    // Deleted forms leave null pointers behind, which must go before the test for an empty list. A
    // main form has to be registered before the first counted tick, or the program ends there.
    FMainForms.removeAll(nullptr);
    if (FMainForms.isEmpty())
        ExitApplication();
}

void TFormManager::ExitApplication() {
    // Closing the forms below, closeEvent and a timer tick can all lead back here; the shutdown
    // steps must run once.
    if (FExiting)
        return;
    CloseSingleInstanceSemaphore();
    SetApplicationClosing();
    FExiting = true;
    CloseSplashWindow();
    if (!IsParamPresent(SwitchUninstall))
        FlushUpTime();
    setWindowTitle(ExitCaption);
    EventLog(QStringLiteral(":TFormManager::ExitApplication()..."));
    DropFolderWatcher();
    // Closed windows are freed only once the message loop runs again; their watches must not hold
    // the wait for the threads below.
    StopAllDirectoryWatches();

    const QList<QPointer<QWidget>> forms = FMainForms;
    for (qsizetype i = forms.size() - 1; i >= 0; --i)
        if (forms[i] && !forms[i]->isVisible())
            forms[i]->close();

    // The order matters: the work is ended first, and the collection's idle connections are
    // released only after the waits.
    CloseAndWaitForAllPools();
    DBThreadManager().WaitForAllThreads(ThreadsWaitMs);
    if (auto manager = CollectionManager()) {
        const QString file = manager->CurrentCollectionFile();
        if (!file.isEmpty())
            manager->FreeIdleConnections(file);
    }

    // From here FormManager() gives null and registering a form has no effect. The guard starts
    // after the waits above, so its delay does not cut them short.
    TheFormManager = nullptr;
    StartTerminateGuard();
    ExitMessageLoop(0);

    MarkApplicationStopped();
    EventLog(QStringLiteral(":TFormManager::ExitApplication()/OK..."));
}

void TFormManager::DropFolderWatcher() {
    if (!FFolderWatcher)
        return;
    // Stopped before it is released. Both a switch of the collection and the exit come through
    // here, and without a watcher nothing happens.
    FFolderWatcher->StopWatch();
    FFolderWatcher.reset();
}

void TFormManager::MarkApplicationStopped() {
    // An uninstall has just removed the settings; writing would bring the key back.
    if (!IsParamPresent(SwitchUninstall))
        AppSettings().WriteRootString(StartingSection, ApplicationStartedName, QStringLiteral("0"));
}

void TFormManager::AeMainException(const std::exception& e) {
    CloseSplashWindow();
    // Logged before the box is shown, so the record does not depend on the user answering it.
    EventLogException(e);
    QString text = TranslateText(UnhandledErrorText, FormID);
    text.replace(QStringLiteral("{0}"),
                 ExceptionMessage(e) + QStringLiteral("\r\n") + ExceptionStackTrace(e));
    ShowMessageBoxDB(this, text, TranslateText(ErrorCaption, FormID), TD_ICON_ERROR, TD_BUTTON_OK);
}

void TFormManager::CollectionChanged(const TCollectionChange& change) {
    const auto manager = CollectionManager();
    if (FFolderWatcher) {
        if (change.Elements.test(ElementSuppressWatch))
            FFolderWatcher->SuppressEvents(change.FileName, change.Attr);
        if (change.Elements.test(ElementResumeWatch))
            FFolderWatcher->ResumeEvents(change.FileName);
    }
    if (change.Elements.test(ElementSyncFoldersChanged)) {
        if (manager)
            manager->RecheckUserDirectories();
        if (FFolderWatcher)
            FFolderWatcher->Restart();
    }
    if (change.Elements.test(ElementCollectionSwitched)) {
        AppSettings().ClearCache();
        if (manager)
            manager->CollectionSwitched();
        // The steps at 5, 50 and 600 start over for the new collection, and a check still pending
        // for the old one is dropped.
        FCycleCount = 0;
        FDBCheckDue = false;
        // The next cycle's step makes a watcher on the new collection.
        DropFolderWatcher();
    }
    if (manager && NeedsExifWriteBack(change) && AppSettings().Exif().SaveInfoToExif()) {
        manager->QueueExifWriteBack(change);
        // Restarts the quiet period that CheckTimerTimer waits for before it tells of refused
        // writes.
        FLastWriteBackTick = FTickCount;
        if (GivesUserInfo(change))
            if (const QString fileName = manager->FileWithoutRoomForInfo(change); !fileName.isEmpty())
                TellInfoStaysInCollection(fileName);
    }
}

void TFormManager::TellInfoStaysInCollection(const QString& fileName) {
    const QString kind = QFileInfo(fileName).suffix().toUpper();
    if (FToldKinds.contains(kind))
        return;
    // Marked before the box is shown, so a burst of changes queues one box per kind: "a.bmp" and
    // "B.BMP" both give "BMP", and the second returns above.
    FToldKinds.insert(kind);
    // The change may come from inside a window's save: the box waits until that has finished.
    QTimer::singleShot(0, this, [this, kind, fileName] {
        QString text = TranslateText(InfoStaysInCollectionText, FormID);
        text.replace(QStringLiteral("{0}"), kind)
            .replace(QStringLiteral("{1}"), QFileInfo(fileName).fileName());
        MessageBoxDB(nullptr, text, TranslateText(InformationCaption, FormID), TD_ICON_INFORMATION,
                     TD_BUTTON_OK);
    });
}

void TFormManager::TellRefusedInfoWrites() {
    const auto manager = CollectionManager();
    // Takes the whole list at once. With three files refused, the text names the first and gives 2
    // as the number of others; with one file the text has no {1} to fill.
    const QStringList refused = manager ? manager->TakeRefusedInfoWrites() : QStringList();
    if (refused.isEmpty())
        return;
    FTellingRefusal = true;
    QString text = TranslateText(refused.size() == 1 ? InfoNotWrittenText : InfoNotWrittenManyText, FormID);
    text.replace(QStringLiteral("{0}"), QDir::toNativeSeparators(refused.first()))
        .replace(QStringLiteral("{1}"), QString::number(refused.size() - 1));
    // The window can be destroyed while the box is open, so the flag is reset through a weak
    // pointer.
    QPointer<TFormManager> self(this);
    QTimer::singleShot(0, this, [self, text] {
        MessageBoxDB(nullptr, text, TranslateText(WarningCaption, FormID), TD_ICON_WARNING, TD_BUTTON_OK);
        if (self)
            self->FTellingRefusal = false;
    });
}

TFormManager* FormManager() {
    return TheFormManager;
}

// Keeps a weak pointer and takes no ownership. Without a manager, before FormCreate or late in the
// exit, the form is not recorded.
void RegisterMainForm(QWidget* form) {
    if (TheFormManager && form)
        TheFormManager->FMainForms.append(QPointer<QWidget>(form));
}

void UnRegisterMainForm(QWidget* form) {
    if (TheFormManager)
        TheFormManager->FMainForms.removeAll(QPointer<QWidget>(form));
}

// A form deleted without unregistering is still counted until the next counted tick removes its
// null entry.
int MainFormsCount() {
    return TheFormManager ? int(TheFormManager->MainForms().size()) : 0;
}

// An index out of range gives null, and so does the entry of a deleted form.
QWidget* GetFormByIndex(int index) {
    return TheFormManager ? TheFormManager->MainForms().value(index) : nullptr;
}
