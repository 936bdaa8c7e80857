#pragma once
// The desktop's own Secret Service for a test: gnome-keyring on a bus of the test's own
// (dbus-run-session), in a second run of the test program limited to the current test, so that nothing
// of the user's session is touched. The test body asks IsSecretServiceChild() first: in the child it
// does its work; in the parent it calls RunInTestSecretService and reports the child's outcome.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

inline const char* const SecretServiceChild = "LUMORIA_SECRET_SERVICE_CHILD";

inline bool IsSecretServiceChild() {
    return qEnvironmentVariableIsSet(SecretServiceChild);
}

struct TSecretServiceRun {
    QString SkipReason; // not empty: the test could not run there
    int ExitCode = -1;
    QString Output;
};

// Runs the current test again on a session bus of its own with an unlocked keyring, in a home of its own.
inline TSecretServiceRun RunInTestSecretService() {
    TSecretServiceRun run;
    const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbusRunSession.isEmpty() || keyring.isEmpty()) {
        run.SkipReason = QStringLiteral("dbus-run-session or gnome-keyring-daemon is not installed");
        return run;
    }
    QTemporaryDir session;
    if (!session.isValid() || ::chmod(QFile::encodeName(session.path()).constData(), 0700) != 0) {
        run.SkipReason = QStringLiteral("no folder for the test session");
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SecretServiceChild), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), session.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), session.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    child.start(dbusRunSession,
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo | \"$1\" --unlock --components=secrets >/dev/null; exec \"$0\" \"$2\""),
                 QCoreApplication::applicationFilePath(), keyring, filter});
    // Only a guard against a hung bus.
    if (!child.waitForStarted() || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        run.Output = QString::fromUtf8(child.readAll());
        return run;
    }
    run.Output = QString::fromUtf8(child.readAll());
    run.ExitCode = child.exitCode();
    if (run.Output.contains(QStringLiteral("[  SKIPPED ]"))) {
        const auto reason = QRegularExpression(QStringLiteral("Skipped\\n(.*)\\n")).match(run.Output);
        run.SkipReason = reason.hasMatch() ? reason.captured(1) : run.Output;
    }
    return run;
}

// The parent's side in full: skips with the child's reason, else expects the child's one test to pass.
#define EXPECT_SECRET_SERVICE_RUN_PASSED()                                                                   \
    do {                                                                                                     \
        const TSecretServiceRun secretRun = RunInTestSecretService();                                        \
        if (!secretRun.SkipReason.isEmpty())                                                                 \
            GTEST_SKIP() << secretRun.SkipReason.toStdString();                                              \
        EXPECT_EQ(secretRun.ExitCode, 0) << secretRun.Output.toStdString();                                  \
        EXPECT_TRUE(secretRun.Output.contains(QStringLiteral("[  PASSED  ] 1 test")))                        \
            << secretRun.Output.toStdString();                                                               \
    } while (false)

// In the child: why the test's Secret Service cannot keep a secret (none answered, or its keyring keeps
// nothing); "" when it can. `TStore` is an ISecretStore.
template <class TStore> QString TestKeyringProblem(TStore& store) {
    if (!store.IsAvailable())
        return QStringLiteral("no Secret Service answered on the test's session bus");
    try {
        // A keyring that could not be unlocked would ask through a window this session lacks.
        store.Store(QStringLiteral("Probe"), QStringLiteral("probe"));
        store.Remove(QStringLiteral("Probe"));
    } catch (const std::exception&) {
        return QStringLiteral("the test's keyring keeps no secret");
    }
    return QString();
}
