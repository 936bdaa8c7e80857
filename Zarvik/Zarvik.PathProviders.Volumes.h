#pragma once
// The mounted volumes that the places show as drives, from one replaceable source (the system's mount
// table by default; tests give folders of their own). Safe from any thread; the system's source reads
// the mount table and blocks briefly.

#include "uMounts.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace Zarvik {

using TVolumeSource = std::function<QList<TMountEntry>()>;

// Returns the source it replaces; an empty one restores the system's.
TVolumeSource SetVolumeSource(TVolumeSource source);

// One entry per mount point, in the order the points were first mounted, each as its last mount shows
// it (a later mount hides the earlier ones).
QList<TMountEntry> PathVolumes();
QStringList PathVolumeMountPoints();

} // namespace Zarvik
