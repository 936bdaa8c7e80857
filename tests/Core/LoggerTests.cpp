/*
 * Checks how exceptions are turned into log text and how that text reaches the event log. The text
 * functions are called directly on thrown or stored exceptions, while the tests of the log put in
 * a sink of their own and read back what arrives. The sink is shared by everything that logs, so a
 * test that replaces it has to put the previous one back before it ends.
 */
#include "uExceptions.h"
#include "uLogger.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Captures what reaches EventLog while it lives.
class TLogCapture {
public:
    TLogCapture() {
        // The sink holds this object's address, so a capture has to stay where it was made; a copy
        // would not receive the lines.
        FPrevious = SetEventLogSink([this](const QString& text) { Lines << text; });
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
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
    // The last character decides by its code: "l" and "2" lie above "." and get a full stop, while
    // "!", ")" and the blank lie below it and get none.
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
            // std::throw_with_nested picks up the exception being handled, so it has to be called
            // inside the catch block.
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
    // what() carries UTF-8 and has to be decoded as such, or the Cyrillic letters would be
    // garbled.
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
    // An ASSERT, because first() below needs a list that is not empty.
    ASSERT_EQ(log.Lines.size(), 1);
    const QString text = log.Lines.first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Outer.\r\n\r\n")));
    // The inner message starts on a new line behind the outer trace and is followed by an empty
    // line of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nInner.\r\n\r\n")));
}

TEST(EventLog, AThrowingSinkDoesNotEscape) {
    const TEventLogSink previous =
        SetEventLogSink([](const QString&) { throw std::runtime_error("sink broke"); });
    EXPECT_NO_THROW(EventLog(QStringLiteral("text")));
    // Reached even if the check above fails, since EXPECT_NO_THROW goes on; otherwise later tests
    // would log into a sink that throws.
    SetEventLogSink(previous);
}

} // namespace

namespace {

// An exception of ours around another, as the loader passes a decoder's failure on.
template <class TOuter, class TInner> std::exception_ptr Nested(TOuter outer, TInner inner) {
    try {
        try {
            throw inner;
        } catch (...) {
            std::throw_with_nested(outer);
        }
    } catch (...) {
        // Keeps the exception and the one nested in it alive after the catch block, so that a
        // table row can hold them.
        return std::current_exception();
    }
    // Not reached, since the inner try always leaves by an exception.
    return {};
}

QString MessagesOf(const std::exception_ptr& error) {
    try {
        // A stored exception can only be looked into by throwing it again, and the pointer must
        // not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionMessagesText(e);
    }
    return {};
}

} // namespace

TEST(ExceptionMessagesText, TheChainOnOneLineWithoutStacksOrRepeats) {
    struct TCase {
        const char* Name;
        std::exception_ptr Error;
        QString Expected;
    };
    // The outer message comes first and ": " joins the next. CR and LF each become a blank, so
    // "first\r\nsecond" ends up with two blanks in the middle.
    const TCase cases[] = {
        {"ours alone", std::make_exception_ptr(Exception(QStringLiteral("Can't open"))),
         QStringLiteral("Can't open")},
        {"ours around another",
         Nested(Exception(QStringLiteral("Can't load image")), std::runtime_error("bad marker")),
         QStringLiteral("Can't load image: bad marker")},
        {"a repeat of the outer message",
         Nested(Exception(QStringLiteral("Not a JPEG")), std::runtime_error("Not a JPEG")),
         QStringLiteral("Not a JPEG")},
        {"several lines", std::make_exception_ptr(std::runtime_error("first\r\nsecond")),
         QStringLiteral("first  second")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MessagesOf(c.Error), c.Expected) << c.Name;
}

TEST(EventLogFileFailure, OneLineNamingTheFileOnceEachTime) {
    TLogCapture log;
    const QString file = QStringLiteral("/photos/logger-test/Notes.jpg");
    const Exception plain(QStringLiteral("Can't load tiff image!"));
    // Already names the file, so the line expected for it is the message alone, without the path
    // in front.
    const Exception named(QStringLiteral("Can't open file \"%1\": No such file").arg(file));
    EventLogFileFailure(file, plain);
    EventLogFileFailure(file, plain);
    EventLogFileFailure(file, named);
    EventLogFileFailure(file, named);
    // Another file with the same reason is news.
    EventLogFileFailure(QStringLiteral("/photos/logger-test/Other.jpg"), plain);
    // Five calls leave three lines, because a second call with the same file and reason adds
    // nothing.
    EXPECT_EQ(log.Lines,
              (QStringList{QStringLiteral("\"%1\": Can't load tiff image!").arg(file), named.Message(),
                           QStringLiteral("\"/photos/logger-test/Other.jpg\": Can't load tiff image!")}));
}
