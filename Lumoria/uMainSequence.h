#pragma once
// The main program's run, from the traced start parameters to the end of the message loop,
// under the last-resort "Fatal error" handler. GUI thread only.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// What the main sequence calls of the parts built on it, in the order it calls them. The
// start-up routine sets each once its part exists; an empty one is skipped.
struct TMainSequenceServices {
    std::function<void()> FindRunningVersion; // the single-instance check; may end this start
    std::function<void()> StartIconsThread;
    std::function<bool()> CreateFormManager;  // the hidden main form; true when there is one
    std::function<void()> OpenCollection;     // the current collection, else the default one
    std::function<void()> ProcessCommandLine; // service commands, then the user's command line
    std::function<void()> CloseApp;           // shutdown from the form manager's first tick
    std::function<void()> RunFormManager;     // opens the first windows
    std::function<void()> ForceApplicationForeground;
    std::function<void()> AllowDragAndDrop;
    std::function<void()> WaitForLoaders; // icon and style loaders, after an orderly end
    std::function<void()> FreeTranslateManager;
};

// Runs the main sequence; returns the process exit code. Creates the application object unless
// one exists already. An exception of the standard base type ends it through the fatal-error
// handler; any other kind passes through.
int RunMainSequence(const QStringList& params, const TMainSequenceServices& services);

// Runs body under the fatal-error handler: closes the splash, logs the exception chain and shows
// the "Fatal error" box with the message and stack trace; returns FatalErrorExitCode then.
int RunGuarded(const std::function<int()>& body);
constexpr int FatalErrorExitCode = 1;

// Whether a switch is among the parameters (whole parameter, ASCII letters in any case; the
// program file, parameter 0, is not looked at).
bool IsSwitchPresent(const QStringList& params, const QString& name);

// How the fatal-error box is shown; tests replace it so that no dialog blocks. An empty one
// restores the system message box. Returns the one installed before.
using TFatalErrorBox = std::function<void(const QString& caption, const QString& text)>;
TFatalErrorBox SetFatalErrorBox(TFatalErrorBox box);
