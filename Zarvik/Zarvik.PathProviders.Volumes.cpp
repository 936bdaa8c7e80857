/*
 * Keeps one process-wide volume source behind a mutex and turns what it reports, or the system
 * mount table when none is set, into a list with one entry per mount point.
 */
#include "Zarvik.PathProviders.Volumes.h"

#include <algorithm>
#include <mutex>

namespace Zarvik {

namespace {

std::mutex SourceLock;
TVolumeSource Source;

QList<TMountEntry> SystemVolumes() {
    return MountedVolumes(ReadMountTable());
}

} // namespace

TVolumeSource SetVolumeSource(TVolumeSource source) {
    const std::lock_guard<std::mutex> lock(SourceLock);
    // After the swap the parameter holds the old source, which goes back to the caller for a later
    // restore.
    std::swap(Source, source);
    return source;
}

QList<TMountEntry> PathVolumes() {
    // The source runs on a copy, outside the lock, so a slow one does not hold up SetVolumeSource.
    TVolumeSource source;
    {
        const std::lock_guard<std::mutex> lock(SourceLock);
        source = Source;
    }
    const QList<TMountEntry> mounts = source ? source() : SystemVolumes();
    QList<TMountEntry> volumes;
    for (const TMountEntry& mount : mounts) {
        const auto same = std::find_if(volumes.begin(), volumes.end(), [&mount](const TMountEntry& volume) {
            return volume.MountPoint == mount.MountPoint;
        });
        // Overwriting in place keeps the first position: mounts at /a, /b and /a again give the
        // second /a, then /b.
        if (same == volumes.end())
            volumes.append(mount);
        else
            *same = mount;
    }
    return volumes;
}

QStringList PathVolumeMountPoints() {
    QStringList points;
    for (const TMountEntry& volume : PathVolumes())
        points.append(volume.MountPoint);
    return points;
}

} // namespace Zarvik
