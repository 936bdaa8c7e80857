#pragma once
// Collection files as files: the folder checksum stored with every image record, whether a portable
// copy's collection is read-only, and writing the empty collection. Safe from any thread; the file
// routines block on the file system.

#include <QString>

#include <functional>

// The portable copy's read-only collection beside the program.
inline const QString ReadOnlyPortableCollectionName = QStringLiteral("FolderDB.lumoria");

// The checksum of the folder of `path` (its own folder when `pathIsFile`): without trailing "/",
// lower-cased, and in a portable copy relative to the program's folder (a plain prefix cut, then one
// leading "/"); CRC-32 of that text. Stored and bound as a signed 32-bit value (the FolderCRC column).
qint32 FolderPathCRC(const QString& path, bool pathIsFile);

// Only in a portable copy: "FolderDB.lumoria" beside the program is read-only for us, or else the
// collection named like the program is and exists. Such a collection opens read-only and immutable.
bool IsReadOnlyPortableCollection();
// Not writable for us: the owner's write bit is off (the read-only attribute), or the system says we
// cannot write it (a read-only medium, another owner).
bool IsReadOnlyForUs(const QString& path);

// Tells the program file of a portable copy, "" when the program does not run portable.
using TPortableProgramProbe = std::function<QString()>;
// Replaces that probe (tests pretend to be a portable copy); an empty one restores the running
// program's answer. Returns the probe installed before.
TPortableProgramProbe SetPortableProgramProbe(TPortableProgramProbe probe);

// Writes the empty collection carried in the resources ("SampleDB") to the file, created or replaced
// whole; leftover -wal and -shm files of an old file there go. Raises Exception when the file has a
// connection in use or cannot be written.
void WriteSampleCollection(const QString& fileName);
