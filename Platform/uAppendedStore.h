#pragma once
// A portable copy of the program carries its own resources as a store appended to the program
// file. Layout (integers little-endian, offsets from the start of the file):
//
//   program bytes | data of each resource | index | footer (32 bytes)
//   footer: magic "LUMSTORE" | version u32 (1) | entry count u32 | store start u64 | index offset u64
//   index entry: type length u16 | type (UTF-8) | name length u16 | name (UTF-8) | language u16 |
//                data offset u64 | data size u64
//
// "store start" is the size of the program itself, so a writer can cut the old store off.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Resource types of the store.
inline const QString StoreTypeRCData = QStringLiteral("RCDATA");

struct TStoreResource {
    QString Type;
    QString Name;
    quint16 Language = 0;
    QByteArray Data;
};

struct TStoreEntry {
    QString Type;
    QString Name;
    quint16 Language = 0;
    qint64 Offset = 0;
    qint64 Size = 0;
};

class TAppendedStore {
public:
    // Reads the index of the store appended to the file. A file without a store, or with a
    // damaged one, gives an empty store (a damaged one is logged); nothing raises.
    static TAppendedStore Open(const QString& fileName);

    bool IsEmpty() const { return FEntries.empty(); }
    const std::vector<TStoreEntry>& Entries() const { return FEntries; }
    // Bytes of the program without its store.
    qint64 ProgramSize() const { return FProgramSize; }
    // Data of the first entry of that type and name (names and types ignore case); nothing when
    // there is no such entry or the file can no longer be read.
    std::optional<QByteArray> Read(const QString& type, const QString& name) const;

private:
    QString FFileName;
    qint64 FProgramSize = 0;
    std::vector<TStoreEntry> FEntries;
};

// The bytes to append to a program of `programSize` bytes so that it carries these resources.
QByteArray BuildAppendedStore(qint64 programSize, const std::vector<TStoreResource>& resources);
