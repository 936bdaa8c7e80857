/*
 * Drives RunMainSequence with replaceable services and checks which steps run, in which order and
 * with which exit code. Each test takes callbacks from a TRecorder, swaps single ones to throw or
 * to start closing, and then inspects Calls. The command-line flag, the closing state, the log
 * sink and the fatal error box are shared by the whole process, so tests put back what they
 * replace or run in a child process.
 */
#include "uExceptions.h"
#include "uLogger.h"
#include "uMainSequence.h"
#include "uRuntime.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Services that record the order in which the main sequence calls them.
struct TRecorder {
    QStringList Calls;
    bool WithFormManager = false;

    // The callbacks capture this recorder by pointer, so it has to stay alive and in place while
    // the services are in use.
    TMainSequenceServices Services() {
        TMainSequenceServices s;
        const auto record = [this](const char* name) {
            return [this, name] { Calls << QString::fromLatin1(name); };
        };
        s.FindRunningVersion = record("FindRunningVersion");
        s.StartIconsThread = record("StartIconsThread");
        s.CreateFormManager = [this] {
            Calls << QStringLiteral("CreateFormManager");
            return WithFormManager;
        };
        s.OpenCollection = record("OpenCollection");
        s.ProcessCommandLine = [this] {
            // Checks the flag from inside the step: if it is not set, another name is recorded and
            // the comparison of Calls fails.
            Calls << (CommandLineProcessing() ? QStringLiteral("ProcessCommandLine")
                                              : QStringLiteral("not flagged"));
        };
        s.CloseApp = [this] {
            Calls << QStringLiteral("CloseApp");
            // Calling exit before an event loop runs has no effect, so it is queued for the loop
            // to execute. The 7 then becomes the loop's exit code.
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        };
        s.RunFormManager = record("RunFormManager");
        s.ForceApplicationForeground = record("ForceApplicationForeground");
        s.AllowDragAndDrop = record("AllowDragAndDrop");
        s.WaitForLoaders = record("WaitForLoaders");
        s.FreeTranslateManager = record("FreeTranslateManager");
        return s;
    }
};

QStringList Params(std::initializer_list<const char*> switches) {
    // The program path comes first, as in argv, so the switches begin at index 1.
    QStringList params{QStringLiteral("/opt/lumoria/Lumoria")};
    for (const char* s : switches)
        params << QString::fromLatin1(s);
    return params;
}

TEST(MainSequence, RunsItsStepsInOrder) {
    TRecorder recorder;
    EXPECT_EQ(RunMainSequence(Params({}), recorder.Services()), 0);
    // CloseApp, WaitForLoaders and ForceApplicationForeground are missing on purpose: this start
    // must not call them.
    EXPECT_EQ(recorder.Calls, QStringList({"FindRunningVersion", "StartIconsThread", "CreateFormManager",
                                           "OpenCollection", "ProcessCommandLine", "RunFormManager",
                                           "AllowDragAndDrop", "FreeTranslateManager"}));
    EXPECT_FALSE(CommandLineProcessing());
}

TEST(MainSequence, SwitchesSkipTheirSteps) {
    // Each row names the step its switches must suppress. The mixed spelling, such as "/INSTALL"
    // beside "/uninstall", also covers upper and lower case, and the final cleanup has to run in
    // each row.
    const struct {
        QStringList Params;
        const char* Skipped;
    } cases[] = {
        {Params({"/noprevversion"}), "FindRunningVersion"},
        {Params({"/INSTALL"}), "OpenCollection"},
        {Params({"/uninstall", "/NoLogo"}), "OpenCollection"},
        {Params({"/NoFullRun"}), "RunFormManager"},
    };
    for (const auto& c : cases) {
        TRecorder recorder;
        RunMainSequence(c.Params, recorder.Services());
        EXPECT_FALSE(recorder.Calls.contains(QString::fromLatin1(c.Skipped)))
            << c.Params.join(' ').toStdString();
        EXPECT_TRUE(recorder.Calls.contains(QStringLiteral("FreeTranslateManager")));
    }
}

TEST(MainSequence, AnExceptionEndsInTheFatalErrorBoxAfterClearingTheCommandLineFlag) {
    QStringList log;
    const TEventLogSink previousSink = SetEventLogSink([&](const QString& text) { log << text; });
    QString caption, text;
    // Starts as true, so the check below also fails if the box is never shown.
    bool flagWhenShown = true;
    const TFatalErrorBox previousBox = SetFatalErrorBox([&](const QString& c, const QString& t) {
        caption = c;
        text = t;
        flagWhenShown = CommandLineProcessing();
    });

    TRecorder recorder;
    TMainSequenceServices services = recorder.Services();
    // Thrown from the command-line step because the flag is set at that point, which makes its
    // clearing observable.
    services.ProcessCommandLine = [] { throw Exception(QStringLiteral("Bad switch")); };
    EXPECT_EQ(RunMainSequence(Params({}), services), FatalErrorExitCode);

    EXPECT_EQ(caption, QStringLiteral("Fatal error"));
    // The box shows the message, a line break and the trace; the log entry checked below adds a
    // full stop and an empty line.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Bad switch\r\n#"))) << text.toStdString();
    EXPECT_FALSE(flagWhenShown);
    EXPECT_FALSE(recorder.Calls.contains(QStringLiteral("RunFormManager")));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Bad switch.\r\n\r\n#"))) << "the chain is logged";

    SetFatalErrorBox(previousBox);
    SetEventLogSink(previousSink);
}

TEST(MainSequence, OtherKindsOfExceptionPassThrough) {
    TRecorder recorder;
    TMainSequenceServices services = recorder.Services();
    // An int is not an Exception, so it must reach the caller and not end in the fatal error box.
    services.OpenCollection = [] { throw 42; };
    EXPECT_THROW(RunMainSequence(Params({}), services), int);
    EXPECT_FALSE(CommandLineProcessing());
}

// Returns 0 when a start that decides to close ran the shutdown path.
int RunClosingAtStart() {
    TRecorder recorder;
    recorder.WithFormManager = true;
    TMainSequenceServices services = recorder.Services();
    // Closing is requested in the very first step. The icons thread, form manager and command line
    // still get their turn, while OpenCollection and RunFormManager are skipped and CloseApp and
    // WaitForLoaders come in.
    services.FindRunningVersion = [&] {
        recorder.Calls << QStringLiteral("FindRunningVersion");
        SetApplicationClosing();
    };
    const int code = RunMainSequence(Params({}), services);
    const QStringList expected{
        "FindRunningVersion", "StartIconsThread", "CreateFormManager", "ProcessCommandLine",
        "CloseApp",           "AllowDragAndDrop", "WaitForLoaders",    "FreeTranslateManager"};
    // The 7 comes only from the recorder's CloseApp, so receiving it shows that the event loop ran
    // and was ended by that call.
    return code == 7 && recorder.Calls == expected ? 0 : 1;
}

// The child leaves through std::_Exit, which skips static destructors and exit handlers, so the
// parent judges nothing but the 0 or 1.
TEST(MainSequence, ClosingAtStartShutsDownThroughTheFormManager) {
    // Closing cannot be undone, so this run gets a process of its own.
    EXPECT_EXIT(std::_Exit(RunClosingAtStart()), testing::ExitedWithCode(0), "");
}

} // namespace
