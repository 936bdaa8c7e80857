#include "uExceptions.h"
#include "uLogger.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Captures what reaches EventLog while it lives.
class TLogCapture {
public:
    TLogCapture() {
        FPrevious = SetEventLogSink([this](const QString& text) { Lines << text; });
    }
    ~TLogCapture() { SetEventLogSink(FPrevious); }
    QStringList Lines;

private:
    TEventLogSink FPrevious;
};

TEST(ExceptionChainText, FullStopFollowsOnlyMessagesEndingAboveFullStop) {
    struct TCase {
        const char* Message;
        const char* Expected;
    };
    const TCase cases[] = {
        {"Disk is full", "Disk is full."},
        {"Out of range 42", "Out of range 42."},
        {"Stop!", "Stop!"},
        {"Done.", "Done."},
        {"(see log)", "(see log)"},
        {"trailing blank ", "trailing blank "},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExceptionChainText(std::runtime_error(c.Message)), QString::fromUtf8(c.Expected))
            << c.Message;
}

TEST(ExceptionChainText, NestedExceptionsFollowOuterFirst) {
    try {
        try {
            throw std::runtime_error("inner failure");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer failure"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionChainText(e), QStringLiteral("outer failure.\r\ninner failure."));
    }
}

TEST(ExceptionChainText, OurExceptionsAddTheirStackTraceAfterABlankLine) {
    try {
        throw Exception(QStringLiteral("Can't open"));
    } catch (const std::exception& e) {
        const QString text = ExceptionChainText(e);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Can't open.\r\n\r\n#0 "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("LoggerTests"))) << "the trace names where it was raised";
    }
}

TEST(ExceptionChainText, UnicodeMessagesSurviveTheRoundTripThroughWhat) {
    const Exception e(QStringLiteral("Файл «ёлка» не найден"));
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Файл «ёлка» не найден"));
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Файл «ёлка» не найден"));
}

TEST(EventLog, ExceptionChainReachesTheSinkAsOneText) {
    TLogCapture log;
    try {
        try {
            throw Exception(QStringLiteral("Inner"));
        } catch (...) {
            std::throw_with_nested(Exception(QStringLiteral("Outer")));
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    ASSERT_EQ(log.Lines.size(), 1);
    const QString text = log.Lines.first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Outer.\r\n\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nInner.\r\n\r\n")));
}

TEST(EventLog, AThrowingSinkDoesNotEscape) {
    const TEventLogSink previous =
        SetEventLogSink([](const QString&) { throw std::runtime_error("sink broke"); });
    EXPECT_NO_THROW(EventLog(QStringLiteral("text")));
    SetEventLogSink(previous);
}

} // namespace
