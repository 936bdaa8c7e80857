#include "uMainSequence.h"

#include "uCommandLineParams.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uLumoriaApplication.h"
#include "uMessageLoop.h"
#include "uPortableStore.h"
#include "uRuntime.h"
#include "uTimeTraces.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString FatalErrorCaption = QStringLiteral("Fatal error");
const QString SwitchSleep = QStringLiteral("/SLEEP");
const QString SwitchNoPrevVersion = QStringLiteral("/NoPrevVersion");
const QString SwitchInstall = QStringLiteral("/install");
const QString SwitchUninstall = QStringLiteral("/uninstall");
const QString SwitchNoFullRun = QStringLiteral("/NoFullRun");
const QString PortableIDEntry = QStringLiteral("ID");
constexpr int MaxTracedParameter = 10;
constexpr auto SleepSwitchDelay = std::chrono::milliseconds(1000);

std::mutex BoxLock;
TFatalErrorBox FatalErrorBox;

void ShowSystemErrorBox(const QString& caption, const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        box.exec();
    }
    // Without an application object there is nothing to show a box with; the log has the text.
}

void ShowFatalErrorBox(const QString& caption, const QString& text) {
    TFatalErrorBox box;
    {
        std::lock_guard guard(BoxLock);
        box = FatalErrorBox;
    }
    if (box)
        box(caption, text);
    else
        ShowSystemErrorBox(caption, text);
}

void Call(const std::function<void()>& step) {
    if (step)
        step();
}

// Clears CommandLineProcessing however the command-line services end.
class TCommandLineProcessingScope {
public:
    TCommandLineProcessingScope() { SetCommandLineProcessing(true); }
    ~TCommandLineProcessingScope() { SetCommandLineProcessing(false); }
    TCommandLineProcessingScope(const TCommandLineProcessingScope&) = delete;
    TCommandLineProcessingScope& operator=(const TCommandLineProcessingScope&) = delete;
};

int RunSteps(const QStringList& params, const TMainSequenceServices& services,
             std::unique_ptr<QApplication>& application) {
    TW& tw = TW::Current();
    tw.Start(QStringLiteral("START"));
    for (int i = 0; i <= MaxTracedParameter && i < params.size(); ++i)
        if (!params[i].isEmpty())
            tw.Start(QStringLiteral("Parameter: ") + params[i]);

    if (FolderView()) {
        // A copy without its store keeps the default identifier rather than an empty one.
        const QString id = ReadMobileFSEntryText(PortableIDEntry);
        if (!id.isEmpty())
            SetInstanceID(id);
    }

    if (IsParamPresentIn(params, SwitchSleep))
        std::this_thread::sleep_for(SleepSwitchDelay);

    tw.Start(QStringLiteral("Application.Initialize"));
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static QByteArray program = params.value(0, QStringLiteral("Lumoria")).toLocal8Bit();
        static char* argv[] = {program.data(), nullptr};
        application = std::make_unique<TLumoriaApplication>(argc, argv);
    }
    // The form manager ends the loop once the last main window has gone, after its orderly shutdown;
    // Qt's own end at the last closed window would skip that shutdown.
    QApplication::setQuitOnLastWindowClosed(false);
    // The splash needs the application object; no window may exist before it on this platform.
    Call(services.StartSplash);
    EventLog(
        QStringLiteral("Folder View = %1").arg(FolderView() ? QStringLiteral("-1") : QStringLiteral("0")));

    tw.Start(QStringLiteral("FindRunningVersion"));
    if (!IsParamPresentIn(params, SwitchNoPrevVersion))
        Call(services.FindRunningVersion);

    Call(services.StartIconsThread);
    const bool hasFormManager = services.CreateFormManager && services.CreateFormManager();

    if (!ApplicationClosing() && !IsParamPresentIn(params, SwitchInstall) &&
        !IsParamPresentIn(params, SwitchUninstall))
        Call(services.OpenCollection);

    {
        TCommandLineProcessingScope scope;
        Call(services.ProcessCommandLine);
    }

    if (ApplicationClosing()) {
        if (hasFormManager)
            Call(services.CloseApp);
    } else {
        EventLog(QStringLiteral("Run manager..."));
        if (!IsParamPresentIn(params, SwitchNoFullRun) || FolderView()) {
            Call(services.RunFormManager);
            if (IsParamPresentIn(params, SwitchSleep))
                Call(services.ForceApplicationForeground);
        }
    }

    tw.Start(QStringLiteral("AllowDragAndDrop"));
    Call(services.AllowDragAndDrop);

    tw.Start(QStringLiteral("Application.Run"));
    int exitCode = 0;
    // Only the form manager ends the message loop; without one there is nothing to wait for.
    if (hasFormManager)
        exitCode = RunMessageLoop();

    if (exitCode == 0 && CommandLineFailed())
        exitCode = CommandLineFailedExitCode;

    if (ApplicationClosing())
        Call(services.WaitForLoaders);
    Call(services.FreeTranslateManager);
    Call(services.FreeFormManager);
    return exitCode;
}

} // namespace

TFatalErrorBox SetFatalErrorBox(TFatalErrorBox box) {
    std::lock_guard guard(BoxLock);
    return std::exchange(FatalErrorBox, std::move(box));
}

int RunGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        CloseSplashWindow();
        EventLogException(e);
        ShowFatalErrorBox(FatalErrorCaption,
                          ExceptionMessage(e) + QStringLiteral("\r\n") + ExceptionStackTrace(e));
        return FatalErrorExitCode;
    }
}

int RunMainSequence(const QStringList& params, const TMainSequenceServices& services) {
    // The application object outlives the handler, so the fatal-error box can still use it.
    std::unique_ptr<QApplication> application;
    SetProcessParams(params);
    return RunGuarded([&] { return RunSteps(params, services, application); });
}
