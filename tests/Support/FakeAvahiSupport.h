#pragma once
// An Avahi daemon of the test's own: it answers the browsing and resolving calls of the daemon's D-Bus
// interface with the computers it is given, on a private bus that stands for the system bus. The
// system bus address is read once per process, so every test of a process uses the one private address
// below, with or without a daemon listening there.

#include "PrivateSessionBusSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <vector>

// The system bus of the test's process: a socket beside the private session bus's, where nothing
// listens until a test starts a bus there. Call before anything reaches the system bus.
inline QString UsePrivateSystemBus() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") + QStringLiteral("-system");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    return address;
}

class TFakeAvahi : public QDBusVirtualObject {
public:
    struct TComputer {
        QString Name;
        QString Domain;
        QString Host;
    };
    std::vector<TComputer> Computers;
    // The types and domains browsed, and the instances whose host was asked for, in order.
    QStringList Browsed;
    QStringList Resolved;

    explicit TFakeAvahi(std::vector<TComputer> computers) : Computers(std::move(computers)) {
        qDBusRegisterMetaType<QList<QByteArray>>();
    }
    ~TFakeAvahi() override {
        if (FConnected) {
            QDBusConnection bus(FConnectionName);
            bus.unregisterService(QStringLiteral("org.freedesktop.Avahi"));
            bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        }
        QDBusConnection::disconnectFromBus(FConnectionName);
    }
    // Takes the daemon's name on the bus at `address`; "" when it serves, else why not.
    QString Serve(const QString& address) {
        QDBusConnection bus = QDBusConnection::connectToBus(address, FConnectionName);
        if (!bus.isConnected())
            return QStringLiteral("the fake daemon could not reach the bus: ") + bus.lastError().message();
        FConnected = true;
        if (!bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath))
            return QStringLiteral("the fake daemon's object could not be registered");
        if (!bus.registerService(QStringLiteral("org.freedesktop.Avahi")))
            return QStringLiteral("the fake daemon's name could not be taken");
        return {};
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList args = message.arguments();
        const QString member = message.member();
        if (member == QStringLiteral("ServiceBrowserNew") && args.size() == 5) {
            const QString type = args[2].toString();
            const QString domain = args[3].toString();
            Browsed << type + u'@' + domain;
            const QString path = QStringLiteral("/Client1/ServiceBrowser") + QString::number(++FBrowsers);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            for (const TComputer& computer : Computers) {
                if (type != QStringLiteral("_smb._tcp") || (!domain.isEmpty() && domain != computer.Domain))
                    continue;
                // Told once per protocol, as the daemon does on a link with IPv4 and IPv6.
                for (const int protocol : {0, 1})
                    connection.send(Signal(path, QStringLiteral("ItemNew"))
                                    << 2 << protocol << computer.Name << type << computer.Domain << 0u);
            }
            connection.send(Signal(path, QStringLiteral("AllForNow")));
            return true;
        }
        if (member == QStringLiteral("ResolveService") && args.size() == 7) {
            Resolved << args[2].toString();
            for (const TComputer& computer : Computers)
                if (computer.Name == args[2].toString() && computer.Domain == args[4].toString()) {
                    connection.send(
                        message.createReply({2, 0, computer.Name, args[3], computer.Domain, computer.Host, 0,
                                             QStringLiteral("192.0.2.1"), QVariant::fromValue(quint16(445)),
                                             QVariant::fromValue(QList<QByteArray>()), 0u}));
                    return true;
                }
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"),
                                                     QStringLiteral("Timeout reached")));
            return true;
        }
        if (member == QStringLiteral("Free")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    static QDBusMessage Signal(const QString& path, const QString& name) {
        return QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.Avahi.ServiceBrowser"), name);
    }
    QString FConnectionName = QStringLiteral("fake-avahi");
    bool FConnected = false;
    int FBrowsers = 0;
};
