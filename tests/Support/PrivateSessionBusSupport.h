#pragma once
// A session bus of the test's own: dbus-daemon listening at the sandbox's DBUS_SESSION_BUS_ADDRESS
// (where nothing listens otherwise), or at the address given, ended with the object. Start says why it
// could not run, "" when it listens.

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

class TPrivateSessionBus {
public:
    ~TPrivateSessionBus() {
        if (FDaemon.state() == QProcess::NotRunning)
            return;
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(5000)) {
            FDaemon.kill();
            FDaemon.waitForFinished();
        }
    }
    QString Start(const QString& address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")) {
        Address = address;
        const QString socket = Address.startsWith(QStringLiteral("unix:path=")) ? Address.mid(10) : QString();
        if (socket.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("no private session bus can be started here (dbus-daemon missing)");
        FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--address=") + Address});
        if (!FDaemon.waitForStarted(5000))
            return QStringLiteral("dbus-daemon did not start");
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket) && !deadline.hasExpired())
            QThread::msleep(10);
        if (!QFileInfo::exists(socket)) {
            FDaemon.kill();
            FDaemon.waitForFinished();
            return QStringLiteral("dbus-daemon did not listen: ") +
                   QString::fromUtf8(FDaemon.readAllStandardError());
        }
        return {};
    }
    QString Address;

private:
    QProcess FDaemon;
};
