/*
 * Holds a screen saver inhibition for as long as a TDisplayInhibit object lives. The constructor
 * gets a cookie from the installed backend or, without one, from the session bus service; the
 * destructor hands it back. Cookie 0 means nothing was granted, so nothing is released.
 */
#include "uDisplayInhibit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <mutex>

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ObjectPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int BusTimeoutMs = 2000;

std::mutex BackendLock;
TDisplayInhibitBackend Backend;

uint32_t BusInhibit(const QString& reason) {
    if (!DisplayInhibitAvailable())
        return 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ObjectPath, Service, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, BusTimeoutMs);
    // An error, a timeout and an empty reply all end as cookie 0.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().toUInt();
}

void BusUnInhibit(uint32_t cookie) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ObjectPath, Service, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().call(call, QDBus::Block, BusTimeoutMs);
}

TDisplayInhibitBackend CurrentBackend() {
    // Returns a copy, so the backend is called without the lock held.
    std::lock_guard guard(BackendLock);
    return Backend;
}

} // namespace

bool DisplayInhibitAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(Service).value();
}

TDisplayInhibitBackend SetDisplayInhibitBackend(TDisplayInhibitBackend backend) {
    std::lock_guard guard(BackendLock);
    // After the swap the parameter holds the previous backend, which the caller can put back
    // later.
    std::swap(Backend, backend);
    return backend;
}

TDisplayInhibit::TDisplayInhibit(const QString& reason) {
    const TDisplayInhibitBackend backend = CurrentBackend();
    FCookie = backend.Inhibit ? backend.Inhibit(reason) : BusInhibit(reason);
}

TDisplayInhibit::~TDisplayInhibit() {
    if (FCookie == 0)
        return;
    // The backend is looked up anew, so it should not be exchanged while an object holds a cookie
    // from the earlier one.
    const TDisplayInhibitBackend backend = CurrentBackend();
    if (backend.UnInhibit)
        backend.UnInhibit(FCookie);
    else
        BusUnInhibit(FCookie);
}
