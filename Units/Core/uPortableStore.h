#pragma once
// The file store of a portable copy of the program: the resource "MOBILE_FS" of the store
// appended to the program file. Its entries follow one another up to the end of the data:
//
//   offset 0, 256 bytes: the entry name, byte 0 its length in bytes (at most 255), then UTF-8
//   offset 256, 8 bytes: the data size, signed 64-bit little-endian
//   offset 264: the data
//
// Entries written: "ID" (the copy's instance identifier), "Language.xml", "License.txt".

#include <QByteArray>
#include <QString>

inline const QString MobileFSResourceName = QStringLiteral("MOBILE_FS");
constexpr int MobileFSEntryHeaderSize = 264;

// Text of the entry of the running program's store whose name equals `entryName` ignoring case,
// decoded from UTF-8 without its byte-order mark; empty when there is no store or no such entry.
QString ReadMobileFSEntryText(const QString& entryName);
// The same for the store of another program file.
QString ReadMobileFSEntryTextFromFile(const QString& programFile, const QString& entryName);
// The same over the bytes of a "MOBILE_FS" resource. A damaged entry ends the search.
QString MobileFSEntryText(const QByteArray& store, const QString& entryName);
