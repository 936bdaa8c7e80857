#pragma once
// Drives are the mount points of mounted volumes (pseudo file systems left out): their labels, the
// remote share behind a network mount, and the type names of files. Safe from any thread; the calls
// without a list of mounts read the system's table and block briefly.

#include "uMounts.h"

#include <QString>
#include <QStringList>

// Mount points of the mounted volumes ("/", "/media/anna/CARD", …).
QStringList GetDriveMountPoints();
// The text names a mount point: written without a trailing "/" ("/" itself counts) / also with one.
// A drive was "X:" or "X:\" in the original; both mean the root of a volume. The list forms are pure.
bool IsShortDrive(const QString& text, const QStringList& mountPoints);
bool IsDrive(const QString& text, const QStringList& mountPoints);
bool IsShortDrive(const QString& text);
bool IsDrive(const QString& text);

// The volume's label; the mount point itself when it has none or cannot be read.
QString GetVolumeLabel(const QString& mountPoint);
// The source of the network file system mounted there (cifs, nfs, sshfs…), trimmed: "//server/photos",
// "server:/export"; "" when the mount is local or not found. The last mount on a point is the one seen.
QString GetNetworkDriveRemoteName(const QString& mountPoint);
QString GetNetworkDriveRemoteName(const QList<TMountEntry>& mounts, const QString& mountPoint); // pure
// A network mount shows its remote name, any other its label.
QString GetDriveDisplayLabel(const QString& mountPoint);

// The description of the file's type, from its name alone ("JPEG image"); `defaultText` when the name
// says nothing known.
QString GetExtensionDescription(const QString& fileName, const QString& defaultText);
// The type name of the file, from its name and, when it can be read, its content; "" when none is known.
QString GetShellFileTypeName(const QString& path);
