/*
 * Decides whether a disc export may start: the label is checked first, and the free space is
 * looked up only once the label has passed. The lookup goes through a replaceable probe that
 * callers share, so it is read and exchanged under one lock.
 */
#include "uCDExportRules.h"

#include <QStorageInfo>

#include <mutex>

namespace {

std::mutex ProbeLock;
TFreeSpaceProbe Probe;

} // namespace

bool IsValidCDLabel(const QString& label) {
    if (label.isEmpty() || label == u"." || label == u"..")
        return false;
    for (const QChar c : {u':', u'\\', u'?', u'/'}) {
        if (label.contains(c))
            return false;
    }
    return true;
}

TFreeSpaceProbe SetFreeSpaceProbe(TFreeSpaceProbe probe) {
    const std::lock_guard guard(ProbeLock);
    // After the swap the parameter holds the former probe, which the caller can install again
    // later.
    std::swap(Probe, probe);
    return probe;
}

qint64 FreeSpaceOf(const QString& folder) {
    TFreeSpaceProbe probe;
    {
        // Copied out so that it runs unlocked: a probe that called SetFreeSpaceProbe would
        // otherwise wait on its own lock.
        const std::lock_guard guard(ProbeLock);
        probe = Probe;
    }
    if (probe)
        return probe(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

TCDExportRefusal CheckCDExportStart(const QString& label, const QString& folder, qint64 totalSize,
                                    qint64& need, qint64& free) {
    need = totalSize;
    free = 0;
    if (!IsValidCDLabel(label))
        return TCDExportRefusal::BadLabel;
    free = FreeSpaceOf(folder);
    // An unknown free space does not stop the export: the copy reports a full disk itself.
    if (free >= 0 && free < totalSize)
        return TCDExportRefusal::NoSpace;
    return TCDExportRefusal::None;
}
