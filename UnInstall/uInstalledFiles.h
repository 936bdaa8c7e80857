#pragma once
// Deleting an installation's program files: the manifest's files in order (the running uninstaller's own
// file last: a running program's file can go here), the data folder whole, then the folders the
// install made when left empty, deepest first. Never follows a link. Blocks; any thread.

#include "uInstallManifest.h"

#include <functional>

// The objects DeleteInstalledFiles counts: every listed file and the data folder.
int InstalledObjectCount(const TInstallation& installation);

// Reports the number of objects done after each. Failures are silent (a file in use, a folder not
// empty); nothing happens without a checked installation.
void DeleteInstalledFiles(const TInstallation& installation, const std::function<void(int done)>& progress);

// Whether this user may delete every listed file and made folder (the folders holding them are ours
// to write). Replaceable by tests; an empty probe restores the check. Returns the one before.
using TDeletePermissionProbe = std::function<bool(const TInstallation& installation)>;
TDeletePermissionProbe SetDeletePermissionProbe(TDeletePermissionProbe probe);
bool MayDeleteInstalledFiles(const TInstallation& installation);
