/*
 * Lists DNS-SD service instances by talking to the Avahi daemon over a D-Bus connection made for
 * one browse. BrowseAvahiServices owns that connection; BrowseOnBus subscribes to the signals,
 * creates the browser, waits in a local event loop, frees the browser and then resolves hosts if
 * asked. TBrowseListener stores what arrives along with its object path, and the results are
 * filtered once the daemon's reply has named the browser. timeoutMs limits each blocking call and
 * the wait separately, so a browse with many hosts to resolve can take a multiple of it.
 */
#include "uAvahiBrowser.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

const QString AvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
constexpr int AnyInterface = -1;
constexpr int AnyProtocol = -1;

// Collects the browser's signals. It listens on every path before the browser exists, because older
// daemons send the first items before their reply names the browser's path.
class TBrowseListener : public QObject {
    Q_OBJECT
public:
    struct TItem {
        QString Path;
        QString Name;
        QString Domain;
    };
    std::vector<TItem> Items;
    std::vector<QString> DonePaths;
    std::vector<std::pair<QString, QString>> Failures; // path, message
    // Empty until the daemon's reply names the browser; signals that come earlier are stored but
    // do not end the loop.
    QString BrowserPath;
    QEventLoop Loop;

    // Searches the stored paths, since the end may have been told before BrowserPath was known. A
    // failure ends the browse as well.
    bool Done() const {
        for (const QString& path : DonePaths)
            if (path == BrowserPath)
                return true;
        for (const auto& failure : Failures)
            if (failure.first == BrowserPath)
                return true;
        return false;
    }

public slots:
    void ItemNew(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        // Avahi sends interface, protocol, name, type and domain in this order, so name is
        // argument 2 and domain argument 4. A shorter message is skipped.
        if (args.size() >= 5)
            Items.push_back({message.path(), args[2].toString(), args[4].toString()});
    }
    void AllForNow(const QDBusMessage& message) {
        DonePaths.push_back(message.path());
        if (!BrowserPath.isEmpty() && Done())
            Loop.quit();
    }
    void Failure(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        // Stored even without a text, so that Done() still sees the failure.
        Failures.emplace_back(message.path(), args.isEmpty() ? QString() : args[0].toString());
        if (!BrowserPath.isEmpty() && Done())
            Loop.quit();
    }
};

// Qt shares connections by name, so a repeated name would hand one browse the connection of
// another. The atomic counter keeps names distinct across threads: lumoria-avahi-1,
// lumoria-avahi-2.
QString UniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("lumoria-avahi-") + QString::number(++counter);
}

// The host that offers the instance; "" when the daemon could not resolve it.
QString ResolveHost(QDBusConnection& bus, const QString& name, const QString& type, const QString& domain,
                    int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(AvahiService, QStringLiteral("/"), ServerInterface,
                                                       QStringLiteral("ResolveService"));
    // The D-Bus signature follows the C++ types: the flags must be unsigned, hence 0u, while
    // interface and protocol are signed.
    call << AnyInterface << AnyProtocol << name << type << domain << AnyProtocol << 0u;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The host is argument 5, so six are needed. An error or timeout gives "", and the instance is
    // still listed without a host.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 6)
        return QString();
    return reply.arguments()[5].toString();
}

void FreeBrowser(QDBusConnection& bus, const QString& path, int timeoutMs) {
    bus.call(QDBusMessage::createMethodCall(AvahiService, path, BrowserInterface, QStringLiteral("Free")),
             QDBus::Block, timeoutMs);
}

TAvahiBrowseResult BrowseOnBus(QDBusConnection& bus, const QString& type, const QString& domain,
                               TAvahiHosts hosts, int timeoutMs) {
    // The status starts as NoDaemon, which the early return below reports as it is.
    TAvahiBrowseResult result;
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(AvahiService))
        return result;
    TBrowseListener listener;
    // The empty path subscribes to every object path. The leading "1" is what Qt's SLOT macro puts
    // before a slot's signature, giving "1ItemNew(QDBusMessage)"; the slots must therefore keep
    // the names of the signals.
    for (const char* member : {"ItemNew", "AllForNow", "Failure"})
        bus.connect(AvahiService, QString(), BrowserInterface, QString::fromLatin1(member), &listener,
                    (QByteArray("1") + member + "(QDBusMessage)").constData());
    QDBusMessage call = QDBusMessage::createMethodCall(AvahiService, QStringLiteral("/"), ServerInterface,
                                                       QStringLiteral("ServiceBrowserNew"));
    call << AnyInterface << AnyProtocol << type << domain << 0u;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // The daemon may have gone since the check above; that counts as no daemon, not as a
        // failed browse.
        result.Status = reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
                            ? TAvahiBrowseStatus::NoDaemon
                            : TAvahiBrowseStatus::Failed;
        result.Error = reply.errorMessage();
        return result;
    }
    listener.BrowserPath = reply.arguments()[0].value<QDBusObjectPath>().path();
    // A quit() before exec() has no effect, so a browse that is already done must skip the loop or
    // it would wait out the timer.
    if (!listener.Done()) {
        // Running out of time is not a failure: what was found until then is returned as Browsed.
        // With the loop as context, the timer dies with the listener.
        QTimer::singleShot(timeoutMs, &listener.Loop, &QEventLoop::quit);
        listener.Loop.exec();
    }
    // What it found is in hand: the browser can go before the hosts are asked for.
    FreeBrowser(bus, listener.BrowserPath, timeoutMs);
    // A failure of this browser discards its items; those of other paths are ignored.
    for (const auto& [path, message] : listener.Failures)
        if (path == listener.BrowserPath) {
            result.Status = TAvahiBrowseStatus::Failed;
            result.Error = message;
            return result;
        }
    result.Status = TAvahiBrowseStatus::Browsed;
    // An instance is told once per network interface and protocol.
    for (const TBrowseListener::TItem& item : listener.Items) {
        // Two network interfaces with IPv4 and IPv6 each can give four items for one instance.
        // Testing before the push also keeps the host from being resolved four times.
        const bool seen =
            std::any_of(result.Services.begin(), result.Services.end(), [&](const TAvahiService& service) {
                return service.Name == item.Name && service.Domain == item.Domain;
            });
        if (item.Path != listener.BrowserPath || seen)
            continue;
        result.Services.push_back({item.Name, item.Domain,
                                   hosts == TAvahiHosts::Resolve
                                       ? ResolveHost(bus, item.Name, type, item.Domain, timeoutMs)
                                       : QString()});
    }
    return result;
}

} // namespace

TAvahiBrowseResult BrowseAvahiServices(const QString& type, const QString& domain, TAvahiHosts hosts,
                                       int timeoutMs) {
    TAvahiBrowseResult result;
    const QString connectionName = UniqueConnectionName();
    {
        // The inner block destroys this handle before disconnectFromBus, as Qt closes the
        // connection only when no handle still refers to it.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
        result = BrowseOnBus(bus, type, domain, hosts, timeoutMs);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
}

#include "uAvahiBrowser.moc"
