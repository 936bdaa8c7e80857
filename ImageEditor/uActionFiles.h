#pragma once
// The ".dbact" files of recorded editor actions: a 14-byte signature (any first byte, then
// "DBACTIONS--V1"), a signed 32-bit little-endian count, then per action a signed 32-bit length and
// that many bytes. Actions are written as UTF-8; a record that is not valid UTF-8 is read as
// Windows-1252 (older files). Pure; any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file's bytes for these actions.
QByteArray EncodeActionsFile(const QStringList& actions);
// False, with the list emptied, for a wrong signature or records that run past the end or have a
// negative length; true for a sound file (count 0 included).
bool DecodeActionsFile(const QByteArray& bytes, QStringList& actions);

// False for an empty list (nothing is written) or when the file cannot be written; an existing file is
// replaced only by a complete one.
bool SaveActionsToFile(const QString& fileName, const QStringList& actions);
// False when the file cannot be read (the list then stays as it was) or is not sound (the list is
// emptied).
bool LoadActionsFromFile(const QString& fileName, QStringList& actions);
