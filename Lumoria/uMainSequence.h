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
    std::function<void()> StartSplash;        // as soon as the application object exists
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
    std::function<void()> FreeFormManager; // while the application object still exists
};

// Runs the main sequence; returns the process exit code. The first call stores params as the
// process's arguments for the command-line lookups. Creates the application object (one that
// hands exceptions escaping an event handler to the form manager) unless one exists already. An exception of
// the standard base type ends it through the fatal-error handler; any other kind passes through.
int RunMainSequence(const QStringList& params, const TMainSequenceServices& services);

// Runs body under the fatal-error handler: closes the splash, logs the exception chain and shows
// the "Fatal error" box with the message and stack trace; returns FatalErrorExitCode then.
int RunGuarded(const std::function<int()>& body);
constexpr int FatalErrorExitCode = 1;

// How the fatal-error box is shown; tests replace it so that no dialog blocks. An empty one
// restores the system message box. Returns the one installed before.
using TFatalErrorBox = std::function<void(const QString& caption, const QString& text)>;
TFatalErrorBox SetFatalErrorBox(TFatalErrorBox box);
