/*
 * Checks that an inhibit object asks the screen-saver service for a cookie when it is built and
 * gives the same cookie back when it is destroyed. The test plays the service on a private session
 * bus, with its slots running in a second thread while the test thread makes the calls. The slots
 * record the reason and the released cookie, and the test compares both.
 */
#include "uDisplayInhibit.h"

#include "PrivateSessionBusSupport.h"

#include <QDBusConnection>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The screen-saver service, in a thread of its own so that the blocking calls can be answered.
class TScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public Q_SLOTS:
    // The cookie 42 differs from the initial 0 of Released, so a release that never came cannot
    // pass for a correct one.
    Q_SCRIPTABLE uint Inhibit(const QString& /*application*/, const QString& reason) {
        std::lock_guard lock(Lock);
        Reason = reason;
        return 42;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { Released = int(cookie); }

public:
    std::mutex Lock;
    QString Reason;
    std::atomic<int> Released{0};
};

// No bus is started here, so the result depends on the test environment offering no screen-saver
// service.
TEST(DisplayInhibit, WithoutAServiceNothingHappens) {
    EXPECT_FALSE(DisplayInhibitAvailable());
    TDisplayInhibit inhibit(QStringLiteral("Slide show"));
    EXPECT_FALSE(inhibit.Active());
}

TEST(DisplayInhibit, TheScreenSaverIsInhibitedWhileTheObjectLives) {
    TPrivateSessionBus bus;
    if (const QString skip = bus.Start(); !skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    const QString& address = bus.Address;
    QThread thread;
    TScreenSaver saver;
    saver.moveToThread(&thread);
    thread.start();
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("ScreenSaverTest"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    EXPECT_TRUE(DisplayInhibitAvailable());
    {
        TDisplayInhibit inhibit(QStringLiteral("Slide show"));
        EXPECT_TRUE(inhibit.Active());
        // Declared after inhibit, so the lock is released before the inhibit object is destroyed
        // and sends its own call.
        std::lock_guard lock(saver.Lock);
        EXPECT_EQ(saver.Reason, QStringLiteral("Slide show"));
    }
    // Read straight after the scope ends, with no waiting, so the destructor must not return
    // before the service has handled UnInhibit.
    EXPECT_EQ(saver.Released.load(), 42);

    service.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("ScreenSaverTest"));
    thread.quit();
    thread.wait();
}

} // namespace

#include "DisplayInhibitTests.moc"
