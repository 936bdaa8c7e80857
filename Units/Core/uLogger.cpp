/*
 * Sends diagnostic texts to an installed sink or, without one, to the Qt logging category. The
 * exception functions first flatten a chain of nested exceptions into text and then pass it to
 * EventLog. The functions that speak once share one set of remembered keys. The sink and that set
 * have separate locks, and neither is held while a text is being written.
 */
#include "uLogger.h"

#include "uExceptions.h"
#include "uPlatformLog.h"

#include <QLoggingCategory>
#include <QSet>

#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(LumoriaLog, "lumoria", QtInfoMsg)
Q_LOGGING_CATEGORY(LibraryLogCategory, "lumoria.library", QtInfoMsg)

namespace {

const QString LineBreak = QStringLiteral("\r\n");

std::mutex SinkLock;
std::shared_ptr<const TEventLogSink> Sink;

// Returns a shared hold, so the sink runs outside the lock: it may itself log or replace the sink,
// and it stays alive through a call during which another thread replaces it.
std::shared_ptr<const TEventLogSink> CurrentSink() {
    std::lock_guard guard(SinkLock);
    return Sink;
}

void AppendException(QString& text, const std::exception& e) {
    if (!text.isEmpty())
        text += LineBreak;
    text += ExceptionMessage(e);
    // Letters and digits lie above "." and get the stop; "!" and ")" lie below it and get none.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    const QString trace = ExceptionStackTrace(e);
    if (!trace.isEmpty()) {
        if (!text.isEmpty())
            text += LineBreak + LineBreak;
        text += trace + LineBreak;
    }
    try {
        // Does nothing when no exception is nested, which ends the recursion.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        AppendException(text, inner);
    } catch (...) {
        // Something that is not an exception object carries no text.
    }
}

void PlatformLogToEventLog(const QString& text) {
    EventLog(text);
}

// What was told once already; forgotten as a whole when it grows past its bound.
constexpr qsizetype MaxRemembered = 20000;

bool FirstTime(const QString& key) {
    static std::mutex lock;
    static QSet<QString> told;
    std::lock_guard guard(lock);
    if (told.contains(key))
        return false;
    // After a clearing, a text told before can be logged once more.
    if (told.size() >= MaxRemembered)
        told.clear();
    told.insert(key);
    return true;
}

void AppendMessages(QStringList& messages, const std::exception& e) {
    const QString message = ExceptionMessage(e).trimmed();
    // Compared with the last kept message only: "a", "a", "b" gives "a: b", while "a", "b", "a"
    // keeps all three.
    if (!message.isEmpty() && (messages.isEmpty() || messages.back() != message))
        messages << message;
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        AppendMessages(messages, inner);
    } catch (...) {
    }
}

} // namespace

void EventLog(const QString& text) noexcept {
    try {
        if (auto sink = CurrentSink()) {
            (*sink)(text);
            return;
        }
        qCInfo(LumoriaLog).noquote() << text;
    } catch (...) {
        // A diagnostic must never become an error of its own.
    }
}

QString ExceptionChainText(const std::exception& e) {
    QString text;
    AppendException(text, e);
    return text;
}

void EventLogException(const std::exception& e) noexcept {
    try {
        EventLog(ExceptionChainText(e));
    } catch (...) {
    }
}

QString ExceptionMessagesText(const std::exception& e) {
    QStringList messages;
    AppendMessages(messages, e);
    // One line: a message of several lines would read as several entries.
    return messages.join(QStringLiteral(": ")).replace(u'\r', u' ').replace(u'\n', u' ');
}

void EventLogOnce(const QString& text) noexcept {
    try {
        if (FirstTime(text))
            EventLog(text);
    } catch (...) {
    }
}

void EventLogFileFailure(const QString& fileName, const QString& reason) noexcept {
    try {
        QString line = reason.trimmed();
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        // Many messages name the file already; the prefix is added just to those that do not.
        if (!line.contains(fileName))
            line = QStringLiteral("\"%1\": %2").arg(fileName, line);
        // The reason is part of the remembered key, so the same file failing for another reason is
        // logged again.
        EventLogOnce(line);
    } catch (...) {
    }
}

void EventLogFileFailure(const QString& fileName, const std::exception& e) noexcept {
    try {
        EventLogFileFailure(fileName, ExceptionMessagesText(e));
    } catch (...) {
    }
}

void LibraryLog(const QString& kind, const QString& text) noexcept {
    try {
        // The level is checked first, so a kind is not used up while debug output is off. The
        // prefix keeps kinds apart from the texts EventLogOnce remembers in the same set.
        if (LibraryLogCategory().isDebugEnabled() && FirstTime(QStringLiteral("library:") + kind))
            qCDebug(LibraryLogCategory).noquote() << text;
    } catch (...) {
    }
}

TEventLogSink SetEventLogSink(TEventLogSink sink) {
    // Built before the lock is taken, which keeps the allocation out of the guarded part.
    auto next = sink ? std::make_shared<const TEventLogSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(SinkLock);
    auto previous = std::exchange(Sink, std::move(next));
    return previous ? *previous : TEventLogSink();
}

void InstallPlatformLogHook() {
    SetPlatformLogHook(&PlatformLogToEventLog);
}
