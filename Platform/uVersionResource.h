#pragma once
// Reads a program file's version block: the ELF section ".lumoria_version" that our programs carry
// ("LUMVER1\0", then "key\0value\0" pairs, then "\0"; values in UTF-8). Safe from any thread.

#include <QHash>
#include <QString>

struct TVersionResource {
    // The system's error text when the file could not be opened or read; empty otherwise.
    QString Error;
    // The block's fields; empty when the file is no 64-bit little-endian ELF file, carries no block,
    // or the block is damaged.
    QHash<QString, QString> Fields;
};

// Reads the file, blocking. Never throws; a damaged or foreign file is "no block", never a crash.
TVersionResource ReadVersionResource(const QString& fileName);
