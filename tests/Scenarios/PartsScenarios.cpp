// A second start and cameras as a user meets them: the running window comes to the front, a camera's
// pictures are copied, looked at, added to and uploaded to.
#include "ScenarioSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

using namespace Scenario;

namespace {

class PartsScenario : public TScenario {};

const QString ActivationToken = QStringLiteral("lumoria-scenario_TIME4242");

// A second start of the program, as the desktop's launcher makes it: with its activation token.
int StartAgain(const QStringList& arguments) {
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), ActivationToken);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Lumoria"), arguments);
    // The running copy answers the hand-over from its own events, which the wait keeps going.
    if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 120000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

TEST_F(PartsScenario, ASecondStartBringsTheRunningWindowToTheFrontWithItsToken) {
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_EQ(StartAgain({photo}), 0) << "the second start did not end quietly";
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "the second start's picture did not open in the running copy";
        EXPECT_TRUE(WaitFor([&] { return viewer && viewer->isActiveWindow(); }))
            << "the viewer is not in front";
        // Where no X11 connection takes the token, it goes to the toolkit's Wayland activation.
        EXPECT_EQ(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), ActivationToken)
            << "the running copy's window was not activated with the second start's token";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
