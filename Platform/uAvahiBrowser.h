#pragma once
// Computers announcing a DNS-SD service, found through the Avahi daemon's D-Bus interface on the
// system bus (DBUS_SYSTEM_BUS_ADDRESS when set). Each browse opens a connection of its own and closes
// it, so any thread may browse; the call blocks until the daemon has told what it knows (or the wait
// ends) and needs no event loop of the caller's.

#include <QString>

#include <vector>

// One announced service instance, resolved to the host that offers it.
struct TAvahiService {
    QString Name;   // the instance name, as announced
    QString Domain; // the DNS-SD domain, "local" for the link
    QString Host;   // the resolved host name ("nas.local"); "" when not asked for or not resolved
};

enum class TAvahiBrowseStatus {
    Browsed,  // the daemon answered; Services may be empty
    NoDaemon, // no system bus, or no Avahi daemon on it
    Failed    // the daemon refused or failed the browse (Error says why)
};

struct TAvahiBrowseResult {
    TAvahiBrowseStatus Status = TAvahiBrowseStatus::NoDaemon;
    QString Error;
    std::vector<TAvahiService> Services; // each instance once, in the order found
};

// The service type computers share their folders with.
inline constexpr const char* AvahiSmbServiceType = "_smb._tcp";

// Whether each instance's host is asked for (one more request to the daemon per instance).
enum class TAvahiHosts { Resolve, Leave };

// Browses `type` in `domain` ("" for every browsing domain), with each instance's host when asked. Ends
// at the daemon's "all for now", its failure, or after `timeoutMs`.
TAvahiBrowseResult BrowseAvahiServices(const QString& type, const QString& domain,
                                       TAvahiHosts hosts = TAvahiHosts::Resolve, int timeoutMs = 5000);
