#pragma once
// Writing a finished result file in one step: the bytes go to a temporary beside the target, created
// exclusively under a fresh name, reach the disk, take the target's permission bits (the umask's
// default for a new target) and are renamed over it. Readers see the old file or the new one, never
// a part; a failure leaves the target as it was and removes the temporary. Blocks; any thread.

#include <QByteArray>
#include <QString>

// "" on success, else a text naming the target and the system's reason.
QString WriteResultFile(const QString& target, const QByteArray& bytes);

// Whether the two names lead to the same existing file: the same path, or the same device and inode.
bool IsSameFile(const QString& first, const QString& second);
