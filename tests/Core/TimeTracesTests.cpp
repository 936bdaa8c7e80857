/*
 * Checks the stopwatch that turns named steps into log lines: the shared object stays silent with
 * tracing off, while one built with tracing on writes a line when a step ends. The lines are
 * caught by a replaced event log sink that refers to a local list, so the former sink is put back
 * before the test returns.
 */
#include "uLogger.h"
#include "uTimeTraces.h"

#include <gtest/gtest.h>

namespace {

TEST(TW, SharedStopwatchIsOneObjectWithOwnerKeyZeroAndTracingOff) {
    TW& first = TW::Current();
    TW& second = TW::Current();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.OwnerKey(), 0u);
    EXPECT_FALSE(first.Tracing());
    EXPECT_GT(first.Created(), 0.0);
}

TEST(TW, WithTracingOffNothingIsRecordedOrLogged) {
    QStringList lines;
    const TEventLogSink previous = SetEventLogSink([&](const QString& text) { lines << text; });
    TW& tw = TW::Current();
    tw.Start(QStringLiteral("Application.Initialize"));
    EXPECT_FALSE(tw.IsRunning());
    EXPECT_TRUE(tw.StepName().isEmpty());
    tw.Mark(QStringLiteral("FindRunningVersion"));
    tw.Stop();
    EXPECT_TRUE(lines.isEmpty());
    SetEventLogSink(previous);
}

TEST(TW, WithTracingOnStepsEndEachOtherAndFormTheirLines) {
    QStringList lines;
    const TEventLogSink previous = SetEventLogSink([&](const QString& text) { lines << text; });
    TW tw(true);
    tw.Start(QStringLiteral("START"));
    EXPECT_TRUE(tw.IsRunning());
    EXPECT_EQ(tw.StepName(), QStringLiteral("START"));
    EXPECT_NE(tw.ThreadId(), 0u);
    // Starting a step also ends the running one and logs it, so two starts and one stop make two
    // lines.
    tw.Start(QStringLiteral("RUN TViewer"));
    tw.Stop();
    EXPECT_FALSE(tw.IsRunning());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("START = "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("RUN TViewer = ")));
    SetEventLogSink(previous);
}

TEST(TW, TraceLineLayout) {
    EXPECT_EQ(FormatTraceLine(QStringLiteral("LANGUAGE THREAD"), 15, 1234567890123LL),
              QStringLiteral("LANGUAGE THREAD = 15 ms. (1234567890123 ms.)"));
}

} // namespace
