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

// The messages of the chain on one line, outermost first, joined by ": ", without stack traces; a
// message that only repeats the one around it is left out.
QString ExceptionMessagesText(const std::exception& e);

// Logs a text the first time it is given; later copies say nothing new. Memory is bounded.
void EventLogOnce(const QString& text) noexcept;

// An expected failure about a file (damaged, missing, refused): one line naming the file and the
// reason, without a stack trace, told once. A stack trace there would show only where we noticed.
void EventLogFileFailure(const QString& fileName, const std::exception& e) noexcept;
void EventLogFileFailure(const QString& fileName, const QString& reason) noexcept;

// What a library says on its own (warnings about files it reads anyway): at debug level of the
// "lumoria.library" category, once per kind. A failure that matters reaches the log from the caller.
void LibraryLog(const QString& kind, const QString& text) noexcept;

using TEventLogSink = std::function<void(const QString& text)>;
// Replaces where EventLog texts go (tests capture them); an empty sink restores the default.
// Returns the sink that was installed before.
TEventLogSink SetEventLogSink(TEventLogSink sink);

// Routes the platform layers' diagnostics to EventLog; part of the start-up routine.
void InstallPlatformLogHook();
