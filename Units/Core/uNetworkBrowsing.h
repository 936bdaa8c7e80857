#pragma once
// Browsing the network: its workgroups are the DNS-SD domains where computers announce shared folders
// ("local" for the link), found through the Avahi daemon; a workgroup's computers are those announcing
// them, named "\\" + their host; a computer's shares come from libsmbclient. The mounted network file
// systems are listed apart (uDriveUtils.h). Every call blocks until the daemon or the computer answered
// (a few seconds at most); safe from any thread.

#include "uSmbShares.h"

#include <QString>
#include <QStringList>

// The system result when there is no network to enumerate: no system bus or no Avahi daemon runs.
constexpr int NetworkBrowsingNoNetwork = 1222;
// The system result when the daemon refused or failed the browse.
constexpr int NetworkBrowsingFailed = 1208;

// Adds the workgroups found below `parent` ("" for the whole network; a workgroup has none below it)
// that `list` lacks. Returns 0, NetworkBrowsingNoNetwork or NetworkBrowsingFailed; `list` is left as it
// was on a failure.
int FindAllWorkgroups(const QString& parent, QStringList& list);
// Fills `list` with the computers of `workgroup` ("\\host"), or with the shares of a computer given as
// "\\host" ("\\host\share"). Clears `list` first; returns 0, a browsing result as above, or the errno of
// the failed share read.
int FindAllComputers(const QString& workgroup, QStringList& list);
// The shares part of FindAllComputers with the reader given: the computer's file shares, without the
// hidden ones ("C$"), in the order read.
int ListComputerShares(const QString& computerPath, QStringList& list, const TSmbComputerReader& reader);
