#pragma once
// Browsing the network's workgroups and computers. Linux has no such neighbourhood to enumerate (the
// network places are the mounted network file systems, see uDriveUtils.h), so every browse answers
// "no network" at once, without blocking; safe from any thread.

#include <QString>
#include <QStringList>

// The system result the browsing routines return: there is no network to enumerate.
constexpr int NetworkBrowsingNoNetwork = 1222;

// Would add the workgroups found below `parent` ("" for the whole network) to `list`. Returns the result
// of opening the enumeration, NetworkBrowsingNoNetwork here; `list` is left as it was.
int FindAllWorkgroups(const QString& parent, QStringList& list);
// Would fill `list` with the computers of `workgroup` (or the shares of a computer). Clears `list` and
// returns the last enumeration result, NetworkBrowsingNoNetwork here.
int FindAllComputers(const QString& workgroup, QStringList& list);
