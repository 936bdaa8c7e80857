#pragma once
// The export window's checks before an export starts, in its order: the disc label, then the free
// space of the export folder. Pure but for the free-space probe (QStorageInfo, replaceable by tests).

#include <QString>

#include <functional>

// Not empty and none of ":", "\", "?", "/", nor "." or "..": the label names the disc folder.
bool IsValidCDLabel(const QString& label);

// The free bytes of the file system holding the folder; -1 when unknown.
using TFreeSpaceProbe = std::function<qint64(const QString& folder)>;
// Installs the probe (empty: QStorageInfo) and returns the one before.
TFreeSpaceProbe SetFreeSpaceProbe(TFreeSpaceProbe probe);
qint64 FreeSpaceOf(const QString& folder);

enum class TCDExportRefusal { None, BadLabel, NoSpace };
// The first reason the export cannot start; for NoSpace, `need` and `free` are the two sizes the
// message names. The free space is asked only for a good label.
TCDExportRefusal CheckCDExportStart(const QString& label, const QString& folder, qint64 totalSize,
                                    qint64& need, qint64& free);
