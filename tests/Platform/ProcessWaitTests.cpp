#include "uProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Long enough that a wait that misses the end shows as a failure instead of passing by luck.
constexpr int LongWaitMs = 10000;

const struct {
    const char* Name;
    TProcessWait (*Wait)(qint64 pid, int timeoutMs);
} WaitRoutines[] = {{"pidfd", WaitForProcessExit}, {"polling", WaitForProcessExitByPolling}};

TEST(ProcessWait, NoSuchProcessIsNotOpened) {
    for (const auto& routine : WaitRoutines)
        for (const qint64 pid : {qint64(0), qint64(-1), qint64(INT_MAX), qint64(1) << 40}) {
            SCOPED_TRACE(QStringLiteral("%1, pid %2").arg(routine.Name).arg(pid).toStdString());
            EXPECT_EQ(routine.Wait(pid, LongWaitMs), TProcessWait::NotOpened);
        }
}

TEST(ProcessWait, OurOwnProcessTimesOut) {
    EXPECT_EQ(GetCurrentProcessId(), QCoreApplication::applicationPid());
    for (const auto& routine : WaitRoutines) {
        SCOPED_TRACE(routine.Name);
        EXPECT_EQ(routine.Wait(GetCurrentProcessId(), 30), TProcessWait::TimedOut);
    }
}

TEST(ProcessWait, ProcessEndingDuringTheWaitHasEnded) {
    for (const auto& routine : WaitRoutines) {
        SCOPED_TRACE(routine.Name);
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
        ASSERT_TRUE(child.waitForStarted());
        EXPECT_EQ(routine.Wait(child.processId(), LongWaitMs), TProcessWait::Ended);
        child.waitForFinished();
    }
}

// The shell's background child ends at once, and the exec'd sleep never reaps it.
TEST(ProcessWait, ZombieHasEnded) {
    QProcess parent;
    parent.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("true & echo $!; exec sleep 30")});
    ASSERT_TRUE(parent.waitForReadyRead());
    bool ok = false;
    const qint64 zombie = parent.readLine().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    for (const auto& routine : WaitRoutines) {
        SCOPED_TRACE(routine.Name);
        EXPECT_EQ(routine.Wait(zombie, LongWaitMs), TProcessWait::Ended);
    }
    parent.kill();
    parent.waitForFinished();
}

} // namespace
