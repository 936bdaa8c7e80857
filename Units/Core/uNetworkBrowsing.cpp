/*
 * Lists workgroups, computers and shares as texts for browsing. Workgroups and computers both come
 * from one kind of Avahi browse, read once for its domains and once for its hosts; shares come
 * from a reader passed in. FindAllComputers serves two levels and picks by the form of its
 * argument, so the path it returns for a computer can be handed back to it to get the shares.
 */
#include "uNetworkBrowsing.h"

#include "uAvahiBrowser.h"
#include "uPathUtils.h"

#include <cerrno>

namespace {

const QString ServerPrefix = QStringLiteral("\\\\");
const QChar BackSlash = u'\\';

int BrowsingResult(const TAvahiBrowseResult& browse) {
    switch (browse.Status) {
    case TAvahiBrowseStatus::Browsed:
        return 0;
    case TAvahiBrowseStatus::NoDaemon:
        return NetworkBrowsingNoNetwork;
    case TAvahiBrowseStatus::Failed:
        break;
    }
    // Reached by Failed, and by a status outside the enumeration.
    return NetworkBrowsingFailed;
}

QString ComputerPath(const TAvahiService& service) {
    // A service without a host name is still listed, under its announced name.
    return ServerPrefix + (service.Host.isEmpty() ? service.Name : service.Host);
}

QString HostOf(const QString& computerPath) {
    // Relies on the caller having checked IsNetworkServer, as the first two characters are dropped
    // unseen: "\\nas\" gives "nas".
    QString host = computerPath.mid(ServerPrefix.size());
    if (host.endsWith(BackSlash))
        host.chop(1);
    return host;
}

} // namespace

int FindAllWorkgroups(const QString& parent, QStringList& list) {
    if (!parent.isEmpty())
        return 0;
    // The domains alone are wanted: no host is asked for.
    const TAvahiBrowseResult browse =
        BrowseAvahiServices(QString::fromLatin1(AvahiSmbServiceType), QString(), TAvahiHosts::Leave);
    const int result = BrowsingResult(browse);
    if (result != 0)
        return result;
    // One domain appears once per announcing service, hence the duplicate test. It also covers
    // what the caller already had in the list, which is not cleared here.
    for (const TAvahiService& service : browse.Services)
        if (!service.Domain.isEmpty() && !list.contains(service.Domain, Qt::CaseInsensitive))
            list.append(service.Domain);
    return 0;
}

int FindAllComputers(const QString& workgroup, QStringList& list) {
    list.clear();
    if (IsNetworkServer(workgroup))
        return ListComputerShares(workgroup, list, ReadSmbComputer);
    // DNS names compare without case; the daemon is asked in the form it announces.
    const TAvahiBrowseResult browse =
        BrowseAvahiServices(QString::fromLatin1(AvahiSmbServiceType), workgroup.toLower());
    const int result = BrowsingResult(browse);
    if (result != 0)
        return result;
    for (const TAvahiService& service : browse.Services) {
        // Names come from other computers: one that would read as a share or a folder is left out.
        const QString path = ComputerPath(service);
        // A host "a\b" would make "\\a\b", which reads as a share, so IsNetworkServer turns it
        // down; the "/" needs its own test because IsNetworkServer looks for "\" alone.
        if (IsNetworkServer(path) && !path.contains(u'/') && !list.contains(path, Qt::CaseInsensitive))
            list.append(path);
    }
    return 0;
}

int ListComputerShares(const QString& computerPath, QStringList& list, const TSmbComputerReader& reader) {
    list.clear();
    if (!IsNetworkServer(computerPath))
        return EINVAL;
    const QString host = HostOf(computerPath);
    std::vector<TSmbEntry> entries;
    // The list is already empty here, so a failed read leaves no shares of an earlier computer
    // behind.
    const int result = reader(host, entries);
    if (result != 0)
        return result;
    // A name holding a separator would make a path deeper than a share, so it is skipped along
    // with printers and other kinds, empty names and hidden "C$" ones.
    for (const TSmbEntry& entry : entries)
        if (entry.Kind == TSmbEntryKind::FileShare && !entry.Name.isEmpty() && !entry.Name.endsWith(u'$') &&
            !entry.Name.contains(BackSlash) && !entry.Name.contains(u'/'))
            list.append(ServerPrefix + host + BackSlash + entry.Name);
    return 0;
}
