/*
 * Exercises how a second start hands its command line to the copy already running, from the bytes
 * of one payload up to two real processes. HandleCopyData sorts a received text: a password
 * request is answered in shared memory, an encryption error goes to the main windows, and other
 * text is split and given to the hand-over processor. THandOverReceiver serves such texts under
 * its window's title, SendMessageEx sends them there, and FindRunningVersion tells a first start
 * from a later one by a semaphore in the runtime folder. Hooks, message boxes and that folder's
 * variable belong to the whole process, so helper scopes set them for one test at a time.
 */
#include "FormsTestSupport.h"
#include "uCommandLineParams.h"
#include "uDBThreadManager.h"
#include "uFormInterfaces.h"
#include "uFormManager.h"
#include "uLogger.h"
#include "uRuntime.h"
#include "uSingleInstance.h"
#include "uSingleInstanceHandOver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Short: every send in these tests either answers at once or is meant to time out.
constexpr int ShortTimeoutMs = 200;
const QString ExitCaption = QStringLiteral("{D4640FE7-EFF4-4D1F-A9D7-5FD1E2C92B3C}");
const QString NotRespondingText =
    QStringLiteral("This program is running, but isn't responding! Run new instance?");
// Passed to the child process as its test filter. It must follow the suite and test name of the
// second start below, or the child finds no test to run.
const char* const SecondStartTest = "HandOverSecondStart.DISABLED_RunsAsTheSecondStart";

// Gives the test a private runtime folder of its own.
class TScopedRuntimeFolder {
public:
    // qgetenv gives an empty array both for an unset and for an empty variable, so a separate flag
    // remembers which it was. Both are read before the body overwrites the variable.
    TScopedRuntimeFolder() : FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
        qputenv(Name, QFile::encodeName(FDir.path()));
    }
    // Runs before the members are destroyed, so the variable has stopped naming the temporary
    // folder by the time that folder is removed.
    ~TScopedRuntimeFolder() {
        if (FHad)
            qputenv(Name, FOld);
        else
            qunsetenv(Name);
    }
    QString Root() const { return FDir.path(); }
    // Only builds the path and does not create the folder. A test that needs it before the program
    // has made it must call mkdir itself.
    QString Folder() const { return FDir.path() + QStringLiteral("/lumoria"); }

private:
    static constexpr const char* Name = "XDG_RUNTIME_DIR";
    QTemporaryDir FDir;
    bool FHad;
    QByteArray FOld;
};

// Records what the hand-over asks of the command line and the password store.
struct TScopedHooks {
    QList<QStringList> CommandLines;
    QStringList PasswordLookups;
    QString Password = QStringLiteral("secret");

    // Both hooks capture this object, so it must stay in place while they are installed. The
    // processor returns true, which counts as a line that could be opened.
    TScopedHooks() {
        SetHandOverProcessor([this](const QStringList& params) {
            CommandLines << params;
            return true;
        });
        SetPasswordForFileLookup([this](const QString& fileName) {
            PasswordLookups << fileName;
            return Password;
        });
    }
    // Sets empty hooks instead of putting earlier ones back, so two of these scopes must not be
    // nested.
    ~TScopedHooks() {
        SetHandOverProcessor({});
        SetPasswordForFileLookup({});
    }
};

// A shared-memory object as a requesting program prepares it, filled with 'Z'.
class TTestMapping {
public:
    explicit TTestMapping(qsizetype size) {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, the counter the mappings
        // within one of them. O_EXCL makes a clash fail instead of sharing an object.
        FName = QStringLiteral("map1-%1-%2").arg(::getpid()).arg(counter++);
        const int handle = ::shm_open(Path().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(handle, 0);
        // A new shared-memory object has size 0. This gives it the size that the password answer
        // later has to fit into.
        EXPECT_EQ(::ftruncate(handle, size), 0);
        const QByteArray filler(size, 'Z');
        EXPECT_EQ(::pwrite(handle, filler.constData(), size_t(size), 0), ssize_t(size));
        ::close(handle);
    }
    ~TTestMapping() { ::shm_unlink(Path().constData()); }
    const QString& Name() const { return FName; }
    // Opens the object anew by name and reads its current size and content, so it shows what the
    // code under test wrote through its own mapping.
    QByteArray Bytes() const {
        const int handle = ::shm_open(Path().constData(), O_RDONLY, 0);
        struct stat info {};
        ::fstat(handle, &info);
        QByteArray bytes(info.st_size, '\0');
        EXPECT_EQ(::pread(handle, bytes.data(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
        ::close(handle);
        return bytes;
    }

private:
    // The leading slash is needed by shm_open but is not part of the name sent in a request, so
    // the two forms are kept apart.
    QByteArray Path() const { return "/" + FName.toUtf8(); }
    QString FName;
};

// The expected form of a password answer: two bytes for each UTF-16 unit, low byte first, then a
// zero character. "abc" gives 8 bytes, beginning 61 00 in hex.
QByteArray Utf16WithZero(const QString& text) {
    QByteArray bytes;
    for (QChar c : text + QChar(0)) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Listens but never accepts: a running copy that does not answer.
class TSilentServer {
public:
    TSilentServer(const QString& folder, const QString& name) {
        // Zeroed first, so the copied path is followed by its terminating zero. Folder and name
        // together must therefore stay shorter than sun_path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(folder + "/" + name);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        FSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The system completes connections into this backlog without an accept. A sender therefore
        // connects and can send, and only the answer never comes.
        EXPECT_EQ(::listen(FSocket, 4), 0);
    }
    ~TSilentServer() { ::close(FSocket); }

private:
    int FSocket;
};

// Keeps each report as a pair of file name and text, so the test can compare both at once.
class TErrorWindow : public TDBForm, public IEncryptErrorHandlerForm {
public:
    QString GetFormID() const override { return QStringLiteral("ErrorWindow"); }
    void HandleEncryptError(const QString& fileName, const QString& errorText) override {
        Reports << QStringList{fileName, errorText};
    }
    QList<QStringList> Reports;
};

// ---- Payloads ----

TEST(HandOverPayloads, APasswordAnswerIsWrittenOnlyWhenItFitsWithItsZeroCharacter) {
    // The size needed is two bytes for each character plus two for the zero: "abc" needs 8, so 9
    // leaves one byte over and 7 is refused. An empty password still needs 2, and the six Cyrillic
    // letters need 14.
    const struct {
        QString Password;
        qsizetype ViewSize;
        bool Written;
    } cases[] = {
        {"abc", 8, true}, {"abc", 9, true}, {"abc", 7, false},
        {"", 2, true},    {"", 1, false},   {"Пароль", 14, true},
    };
    for (const auto& c : cases) {
        // Exactly the view's size, so a write past its end shows under the address sanitizer.
        std::vector<char> view(size_t(c.ViewSize), 'Z');
        EXPECT_EQ(WritePasswordAnswer(view.data(), c.ViewSize, c.Password), c.Written)
            << c.Password.toStdString() << " in " << c.ViewSize;
        // The filler shows what was touched. Bytes after the answer must still be 'Z', and a
        // refused answer must leave the whole view as it was, with no part of the password in it.
        const QByteArray expected = c.Written ? Utf16WithZero(c.Password).leftJustified(c.ViewSize, 'Z')
                                              : QByteArray(c.ViewSize, 'Z');
        EXPECT_EQ(QByteArray(view.data(), qsizetype(view.size())), expected) << c.Password.toStdString();
    }
}

TEST(HandOverPayloads, APasswordRequestWritesThePasswordOfItsFileIntoTheMapping) {
    for (const QString prefix : {"::PASS:", "::pass:", "::Pass:"}) {
        TScopedHooks hooks;
        TTestMapping mapping(64);
        // The file name has colons of its own, so only the first colon after the mapping name may
        // split the request.
        const QString fileName = QStringLiteral("C:\\Photos\\a.jpg:stream:2");
        HandleCopyData(HandOverCopyDataID, prefix + mapping.Name() + ":" + fileName);
        EXPECT_EQ(hooks.PasswordLookups, QStringList{fileName}) << prefix.toStdString();
        // "secret" with its zero takes 14 bytes, and the other 50 must still hold the filler.
        EXPECT_EQ(mapping.Bytes(), Utf16WithZero("secret").leftJustified(64, 'Z')) << prefix.toStdString();
        EXPECT_TRUE(hooks.CommandLines.isEmpty());
    }
}

TEST(HandOverPayloads, ARequestWithoutAUsableMappingIsDroppedAndNotRunAsACommandLine) {
    TScopedHooks hooks;
    // Six bytes hold two characters and the zero, far less than the password set next.
    TTestMapping small(6);
    hooks.Password = QStringLiteral("longer than six bytes");
    const struct {
        const char* Name;
        QString Text;
        bool LooksUp;
    } cases[] = {
        {"empty mapping name", "::PASS::C:\\Photos\\a.jpg", false},
        {"no colon after the name", "::PASS:map1", false},
        {"nothing after the prefix", "::PASS:", false},
        {"missing mapping", "::PASS:lumoria-missing-map:C:\\a.jpg", false},
        {"name with a slash", "::PASS:../etc:C:\\a.jpg", false},
        {"password too long for the mapping", "::PASS:" + small.Name() + ":a.jpg", true},
    };
    for (const auto& c : cases) {
        hooks.PasswordLookups.clear();
        // True means the text was recognised as a password request, not that it was answered. That
        // keeps a malformed request from being run as a command line.
        EXPECT_TRUE(ProcessPasswordRequest(c.Text)) << c.Name;
        HandleCopyData(HandOverCopyDataID, c.Text);
        // Each text goes through twice, once directly and once by HandleCopyData, hence 2 lookups.
        // The other cases are dropped before the password is looked up.
        EXPECT_EQ(hooks.PasswordLookups.size(), c.LooksUp ? 2 : 0) << c.Name;
    }
    EXPECT_TRUE(hooks.CommandLines.isEmpty());
    EXPECT_EQ(small.Bytes(), QByteArray(6, 'Z')) << "nothing written to the small mapping";
    // The prefix has to match in full; one letter short, the text is left to the other handlers.
    EXPECT_FALSE(ProcessPasswordRequest("::PAS:map1:a.jpg"));
}

TEST(HandOverPayloads, AnEncryptErrorReachesTheMainWindowsThatHandleIt) {
    TScopedHooks hooks;
    TFormInterfaces registry;
    registry.RegisterFormInterface<IEncryptErrorHandlerForm, TErrorWindow>();
    TFormPtr<TFormManager> manager = MakeForm<TFormManager>();
    std::shared_ptr<IEncryptErrorHandlerForm> handler = registry.CreateNewForm<IEncryptErrorHandlerForm>();
    // The registry hands out the interface only. The concrete window is needed to register it as a
    // main form and to read its reports.
    auto* errorWindow = dynamic_cast<TErrorWindow*>(handler.get());
    ASSERT_NE(errorWindow, nullptr);
    TFormPtr<TTestForm> plainWindow = MakeForm<TTestForm>();
    // A main window without the error interface is registered first, to show that it is passed
    // over and does not stop the report from reaching the next one.
    RegisterMainForm(plainWindow.get());
    RegisterMainForm(errorWindow);

    for (const QString prefix : {"::ENCRYPT_ERROR:", "::encrypt_error:"})
        HandleCopyData(HandOverCopyDataID, prefix + "Wrong key: C:\\a.mp4");
    // The file name stays empty. Everything after the prefix, colons included, is the error text.
    EXPECT_EQ(errorWindow->Reports,
              (QList<QStringList>{{"", "Wrong key: C:\\a.mp4"}, {"", "Wrong key: C:\\a.mp4"}}));
    EXPECT_TRUE(hooks.CommandLines.isEmpty());
    EXPECT_TRUE(ProcessEncryptError("::ENCRYPT_ERROR:")) << "handled even when empty";
    EXPECT_FALSE(ProcessEncryptError("::ENCRYPT_ERR:x"));

    // The interface pointer goes before its window, and the windows before the manager. The last
    // call then runs with no manager at all.
    handler.reset();
    DestroyForm(errorWindow);
    plainWindow.reset();
    manager.reset();
    EXPECT_TRUE(ProcessEncryptError("::ENCRYPT_ERROR:no window")) << "dropped without a form manager";
}

TEST(HandOverPayloads, AnythingElseIsTheSplitCommandLineUnlessItsDataIsAnotherOne) {
    TScopedHooks hooks;
    HandleCopyData(HandOverCopyDataID + 1, "/usr/bin/lumoria /EXPLORER /home");
    EXPECT_TRUE(hooks.CommandLines.isEmpty()) << "another dwData is left to the default handling";
    // The quoted path stays one parameter in spite of its space, and the empty pair of quotes
    // gives none. "::PASS" lacks the closing colon of the request prefix, so it is an ordinary
    // parameter.
    HandleCopyData(HandOverCopyDataID, "/usr/bin/lumoria \"/home/me/My Photos/a.jpg\" \"\" ::PASS");
    ASSERT_EQ(hooks.CommandLines.size(), 1);
    EXPECT_EQ(hooks.CommandLines[0], (QStringList{"/usr/bin/lumoria", "/home/me/My Photos/a.jpg", "::PASS"}));

    // Neither a missing processor nor a failing one takes the receiver down.
    SetHandOverProcessor({});
    HandleCopyData(HandOverCopyDataID, "/usr/bin/lumoria");
    QStringList log;
    // The sink refers to the local log, so the earlier one has to be put back before the test
    // ends.
    const TEventLogSink previous = SetEventLogSink([&](const QString& text) { log << text; });
    // The exception must not leave HandleCopyData; its text is expected in the event log instead.
    SetHandOverProcessor([](const QStringList&) -> bool { throw std::runtime_error("no window"); });
    HandleCopyData(HandOverCopyDataID, "/usr/bin/lumoria");
    SetEventLogSink(previous);
    EXPECT_TRUE(log.join("\n").contains("no window"));
}

// The second start fails as it would alone when the running copy cannot open what its line names.
TEST(HandOverPayloads, ALineTheProcessorCannotOpenIsAnsweredAsFailed) {
    // Index 0 is the program path, so index 1 is the first real argument. value() gives an empty
    // string when it is missing, so such a line counts as opened.
    SetHandOverProcessor([](const QStringList& params) { return params.value(1) != "/home/gone.jpg"; });
    EXPECT_EQ(HandleCopyData(HandOverCopyDataID, "/usr/bin/lumoria /home/gone.jpg"), THandOverAnswer::Failed);
    EXPECT_EQ(HandleCopyData(HandOverCopyDataID, "/usr/bin/lumoria /home/here.jpg"), THandOverAnswer::Done);
    EXPECT_EQ(HandleCopyData(HandOverCopyDataID, "::ENCRYPT_ERROR:x"), THandOverAnswer::Done);
    SetHandOverProcessor({});
}

// Under HandOverCopyDataID this text would be run as a command line. Here the ID alone must keep
// it from the processor.
TEST(HandOverPayloads, ACloseRequestIsNoCommandLine) {
    TScopedHooks hooks;
    // Without a form manager there is nothing to close; the text is never a command line.
    HandleCopyData(HandOverCloseID, "/usr/bin/lumoria /EXPLORER /home");
    EXPECT_TRUE(hooks.CommandLines.isEmpty());
    EXPECT_NE(HandOverCloseID, HandOverCopyDataID);
}

// ---- Receiver and sending ----

TEST(HandOverReceiver, ServesTheWindowsCaptionAndFollowsItToTheExitCaption) {
    TScopedRuntimeFolder runtime;
    TScopedHooks hooks;
    auto window = MakeForm<TTestForm>();
    // Set before the receiver is made, which takes the name it serves from the window's title.
    window->setWindowTitle(DefaultInstanceID);
    // Not deleted here: the receiver goes with its window, which the last check of the test relies
    // on.
    auto* receiver = new THandOverReceiver(window.get());
    EXPECT_EQ(receiver->ServedName(), DefaultInstanceID);

    const TRunningWindow running{runtime.Folder(), DefaultInstanceID};
    // Ten times the short limit, 2000 ms, because this send has to be answered and not to time
    // out.
    EXPECT_TRUE(
        SendMessageEx(running, {HandOverCopyDataID, "/usr/bin/lumoria \"a b.jpg\""}, ShortTimeoutMs * 10));
    ASSERT_EQ(hooks.CommandLines.size(), 1);
    EXPECT_EQ(hooks.CommandLines[0], (QStringList{"/usr/bin/lumoria", "a b.jpg"}));

    // The title change alone moves the receiver: it stops listening under the old name and starts
    // under the new one.
    window->setWindowTitle(ExitCaption);
    EXPECT_EQ(receiver->ServedName(), ExitCaption);
    EXPECT_FALSE(LocalServerListening(runtime.Folder(), DefaultInstanceID)) << "a new start finds it no more";
    EXPECT_TRUE(LocalServerListening(runtime.Folder(), ExitCaption)) << "the uninstaller still does";

    window.reset();
    EXPECT_FALSE(QFile::exists(runtime.Folder() + "/" + ExitCaption)) << "gone with its window";
}

TEST(HandOverSend, AReceiverThatNeverAnswersIsNotDeliveredAndTheSendingThreadStillEnds) {
    QTemporaryDir dir;
    TSilentServer silent(dir.path(), "silent");
    // The count is the baseline for seeing that the sending thread ends, although the server never
    // replies.
    const int threadsBefore = DBThreadManager().ThreadCount();
    // The second pass shows that a timed-out send leaves nothing behind that would hinder the next
    // one.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(SendMessageEx({dir.path(), "silent"}, {HandOverCopyDataID, "line"}, ShortTimeoutMs))
            << i;
        EXPECT_TRUE(ProcessEventsUntil([&] { return DBThreadManager().ThreadCount() == threadsBefore; }))
            << "the thread's own waits end at the time limit too";
    }
    // Here there is no socket under the name at all, so the send fails for want of a receiver, not
    // of an answer.
    EXPECT_FALSE(SendMessageEx({dir.path(), "none"}, {HandOverCopyDataID, "line"}, ShortTimeoutMs));
}

// ---- FindRunningVersion ----

TEST(FindRunningVersion, TheFirstCopyHoldsTheSemaphoreUntilItIsClosed) {
    TScopedRuntimeFolder runtime;
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_NO);
    TMessageBoxServiceScope scope(boxes);
    // Takes the semaphore for this process, so a second object asking for the same name finds that
    // it exists.
    FindRunningVersion(ShortTimeoutMs);
    TSingleInstanceSemaphore other;
    EXPECT_EQ(other.Create(runtime.Folder(), SingleInstanceSemaphoreName),
              TSingleInstanceSemaphore::TResult::AlreadyExisted);
    CloseSingleInstanceSemaphore();
    // Possible only because the call above released it. From here on the second object holds the
    // semaphore and plays the other running copy.
    EXPECT_EQ(other.Create(runtime.Folder(), SingleInstanceSemaphoreName),
              TSingleInstanceSemaphore::TResult::Created);

    // Held by a copy with another identifier: no window under ours, so this one starts as well.
    FindRunningVersion(ShortTimeoutMs);
    EXPECT_TRUE(boxes->Requests().empty());
    EXPECT_FALSE(ApplicationClosing());
}

// A running copy that never answers: the user decides. ApplicationClosing is for good, so each
// answer runs in a child process.
void AskWhenTheRunningCopyDoesNotAnswer(int answer) {
    TScopedRuntimeFolder runtime;
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(answer);
    // Installed without a scope to undo it, since this process ends through _Exit and no later
    // test runs in it.
    SetMessageBoxService(boxes);
    SetProcessParams({"/usr/bin/lumoria", "a.jpg"});
    TSingleInstanceSemaphore first;
    ::mkdir(QFile::encodeName(runtime.Folder()).constData(), 0700);
    // Taken by an object of this same process, which is enough for FindRunningVersion to see it as
    // held. Exit code 10 marks a failed setup, so it cannot pass for either answer.
    if (first.Create(runtime.Folder(), SingleInstanceSemaphoreName) !=
        TSingleInstanceSemaphore::TResult::Created)
        std::_Exit(10);
    // Listens under the very name FindRunningVersion looks for, so the copy is found and the send
    // to it times out.
    TSilentServer silent(runtime.Folder(), InstanceID());
    FindRunningVersion(ShortTimeoutMs);
    const auto requests = boxes->Requests();
    // Codes 11 and 12 tell a wrong number of boxes from a wrong box. The expected results are only
    // 0 and 1, so each of these fails the parent's check.
    if (requests.size() != 1)
        std::_Exit(11);
    const TMessageBoxRequest& r = requests[0];
    if (r.Content != NotRespondingText || r.Title != "Error" || r.Icon != TD_ICON_ERROR ||
        r.Buttons != (TD_BUTTON_YES | TD_BUTTON_NO))
        std::_Exit(12);
    // 1 means the program is closing, 0 that it goes on as a new instance.
    std::_Exit(ApplicationClosing() ? 1 : 0);
}

TEST(FindRunningVersionDeathTest, ARunningCopyThatDoesNotAnswerLeadsToTheQuestion) {
    // In this style the child runs the test binary afresh instead of going on from a fork of a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskWhenTheRunningCopyDoesNotAnswer(ID_YES), testing::ExitedWithCode(0), "")
        << "Yes starts anyway";
    EXPECT_EXIT(AskWhenTheRunningCopyDoesNotAnswer(ID_NO), testing::ExitedWithCode(1), "") << "No ends";
}

// ---- Two processes ----

// Not a test of its own: the second start, run by the test below as a process of its own.
TEST(HandOverSecondStart, DISABLED_RunsAsTheSecondStart) {
    // The log goes to the error output because the parent reads that and adds it to its failure
    // message.
    SetEventLogSink([](const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_NO);
    SetMessageBoxService(boxes);
    // The parent expects nothing but its own arguments after the program path, so the gtest flags
    // must already be gone from this list.
    SetProcessParams(QCoreApplication::arguments());
    FindRunningVersion();
    // _Exit does not flush streams, so the log is written out before it.
    std::fflush(stderr);
    // Success needs both: the second start is closing, and it got there without asking the user
    // anything.
    std::_Exit(ApplicationClosing() && boxes->Requests().empty() ? 0 : 1);
}

TEST(HandOverTwoProcesses, TheSecondStartsLineArrivesIntactAndTheSecondEnds) {
    TScopedRuntimeFolder runtime;
    TScopedHooks hooks;
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_NO);
    TMessageBoxServiceScope scope(boxes);
    // Makes this process the first copy by taking the semaphore. The child then finds it held and
    // looks for the window.
    FindRunningVersion();
    ASSERT_FALSE(ApplicationClosing()) << "the first copy runs on";
    auto window = MakeForm<TTestForm>();
    // The child looks for a receiver by this name, so the title is set before the receiver is
    // made.
    window->setWindowTitle(InstanceID());
    new THandOverReceiver(window.get());

    // Chosen to break a careless join and split of the line: spaces, letters of two other scripts,
    // a switch with a slash and embedded quotes.
    const QStringList arguments{"my photo.jpg", "Фото с пробелами 写真.jpg", "/EXPLORER", "say \"hi\"",
                                "last"};
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both processes must share the runtime folder, or the child would find neither the semaphore
    // nor the socket and would start as a first copy.
    environment.insert("XDG_RUNTIME_DIR", runtime.Root());
    // Lets the child run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(
        QCoreApplication::applicationFilePath(),
        QStringList{"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=") + SecondStartTest} +
            arguments);
    // Events have to be processed while waiting: the receiver lives in this process, and the child
    // waits for its answer before it ends.
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return second.state() == QProcess::NotRunning; }, HangTimeoutMs * 3));
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << "it ends, asking nothing: " << errors.toStdString();

    ASSERT_EQ(hooks.CommandLines.size(), 1);
    const QStringList received = hooks.CommandLines[0];
    // The line begins with the program path, so the arguments are compared from index 1.
    EXPECT_EQ(received.value(0), QCoreApplication::applicationFilePath());
    EXPECT_EQ(received.mid(1),
              (QStringList{"my photo.jpg", "Фото с пробелами 写真.jpg", "/EXPLORER", "say \"hi\"", "last"}));
    EXPECT_TRUE(boxes->Requests().empty());
    // The semaphore belongs to the process, not to the test, and would otherwise still be held
    // when a later test runs.
    CloseSingleInstanceSemaphore();
}

} // namespace
