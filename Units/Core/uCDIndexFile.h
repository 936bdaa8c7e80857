#pragma once
// The disc index file "DBCDMap.map" at the root of an exported disc folder: it names the disc, so
// the folder that holds it can be mapped to the disc's label. 292 bytes, little-endian: a 28-byte
// header (length-prefixed magic, format byte, format number) and a 264-byte record (length-prefixed
// label of at most 255 bytes, the local time of writing as a day count). Blocks on the file system;
// safe from any thread.

#include "uDateTime.h"

#include <QByteArray>
#include <QString>

inline const QString CDIndexFileName = QStringLiteral("DBCDMap.map");
constexpr qsizetype CDIndexHeaderSize = 28;
constexpr qsizetype CDIndexRecordSize = 264;
constexpr qsizetype CDIndexFileSize = CDIndexHeaderSize + CDIndexRecordSize;

struct TCDIndexInfo {
    QString CDLabel;       // at most 255 bytes of UTF-8 on the disc
    TDateTime Date{};      // when the file was written, local time
    qint32 FormatNumber{}; // copied, never checked
    bool Loaded = false;
};

// The file's 292 bytes for the label at the time: the label as UTF-8, cut at 255 bytes on a
// character boundary.
QByteArray BuildCDIndexData(const QString& label, TDateTime date);
// Writes `folder`/`label`/"DBCDMap.map" (the label folder made when missing), replacing the old
// file only once the new one is complete. False when anything fails.
bool WriteCDMapFile(const QString& folder, const QString& label);
// Not loaded when the file is missing, shorter than 292 bytes or lacks the exact magic; nothing
// else is checked. A label that is no UTF-8 reads as Windows-1252.
TCDIndexInfo ReadCDMapFile(const QString& fileName);
// Depth first from `folder`: the first "DBCDMap.map" that loads, "" when none. Links to folders are
// not followed, so a link loop ends.
void FindCDMapFile(const QString& folder, QString& fileName);
QString FindCDMapFile(const QString& folder);
