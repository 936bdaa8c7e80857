#pragma once
// The one sink of the program's diagnostics. Safe from any thread; never throws.

#include <QString>
#include <exception>
#include <functional>

// Takes one diagnostic text. By default it goes to the "lumoria" Qt logging category at
// info level (shown on standard error unless QT_LOGGING_RULES turns it off).
void EventLog(const QString& text) noexcept;

// Logs an exception with the chain of exceptions nested in it (see ExceptionChainText).
void EventLogException(const std::exception& e) noexcept;

// The text EventLogException logs: each message of the chain, outermost first, on its own line;
// a full stop after a message whose last character lies above "."; each stack trace after a blank
// line.
QString ExceptionChainText(const std::exception& e);

using TEventLogSink = std::function<void(const QString& text)>;
// Replaces where EventLog texts go (tests capture them); an empty sink restores the default.
// Returns the sink that was installed before.
TEventLogSink SetEventLogSink(TEventLogSink sink);

// Routes the platform layers' diagnostics to EventLog; part of the start-up routine.
void InstallPlatformLogHook();
