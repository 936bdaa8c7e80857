#include "uLogger.h"

#include "uExceptions.h"
#include "uPlatformLog.h"

#include <QLoggingCategory>

#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(LumoriaLog, "lumoria", QtInfoMsg)

namespace {

const QString LineBreak = QStringLiteral("\r\n");

std::mutex SinkLock;
std::shared_ptr<const TEventLogSink> Sink;

std::shared_ptr<const TEventLogSink> CurrentSink() {
    std::lock_guard guard(SinkLock);
    return Sink;
}

void AppendException(QString& text, const std::exception& e) {
    if (!text.isEmpty())
        text += LineBreak;
    text += ExceptionMessage(e);
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    const QString trace = ExceptionStackTrace(e);
    if (!trace.isEmpty()) {
        if (!text.isEmpty())
            text += LineBreak + LineBreak;
        text += trace + LineBreak;
    }
    try {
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

TEventLogSink SetEventLogSink(TEventLogSink sink) {
    auto next = sink ? std::make_shared<const TEventLogSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(SinkLock);
    auto previous = std::exchange(Sink, std::move(next));
    return previous ? *previous : TEventLogSink();
}

void InstallPlatformLogHook() {
    SetPlatformLogHook(&PlatformLogToEventLog);
}
