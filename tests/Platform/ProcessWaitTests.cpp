#include "uProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <climits>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool ZombieState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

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

// A child of ours that has ended stays a zombie until we reap it. (A shell's background child made
// the zombie before: the shell could reap it before exec'ing, and on a loaded machine it sometimes did.)
TEST(ProcessWait, ZombieHasEnded) {
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        ::_exit(0);
    // Ended but not reaped: its /proc entry stays until the waitpid below.
    for (int i = 0; i < 1000 && !ZombieState(zombie); ++i)
        ::usleep(1000);
    ASSERT_TRUE(ZombieState(zombie));
    for (const auto& routine : WaitRoutines) {
        SCOPED_TRACE(routine.Name);
        EXPECT_EQ(routine.Wait(zombie, LongWaitMs), TProcessWait::Ended);
    }
    ASSERT_EQ(::waitpid(zombie, nullptr, 0), zombie);
}

} // namespace
