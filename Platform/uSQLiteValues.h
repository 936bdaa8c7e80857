#pragma once
// The one place that decides how a Qt value becomes a bound SQLite value and a column becomes a Qt
// value, for the datasets of this layer.

#include "uDataSet.h"

#include <QByteArray>
#include <QVariant>

struct sqlite3_stmt;

// Binds `value` to the 1-based `position`: an invalid QVariant is NULL; a flag 0 or 1; integers 64-bit;
// floating point REAL; a QString text (a null QString is '' and never NULL); a QByteArray a BLOB (an
// empty one a zero-length BLOB, never NULL). Returns SQLite's result code, SQLITE_MISMATCH for any
// other type.
int BindVariant(sqlite3_stmt* statement, int position, const QVariant& value);

// The value as a column would read it back: flags and integers as qint64, floating point as double;
// texts, BLOBs and NULL as they are. Other types stay, and fail when bound.
QVariant NormalizeVariant(const QVariant& value);

// The column of the current row: NULL as an invalid QVariant, INTEGER as qint64, REAL as double, TEXT
// as QString, BLOB as QByteArray.
QVariant ColumnVariant(sqlite3_stmt* statement, int column);

// One value of a row kept by a buffered query: numbers in place, texts (UTF-8) and BLOBs as a slice
// of one byte store, so reading a whole result costs no allocation per value.
struct TBufferedCell {
    int Type;    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    int Size;    // bytes of a text or BLOB
    qint64 Data; // the integer, the double's bits, or the slice's offset in the store
};
// Keeps the column of the current row, its bytes appended to `store`.
TBufferedCell BufferColumn(sqlite3_stmt* statement, int column, QByteArray& store);
// The kept value, its bytes in the store.
TFieldCell BufferedFieldCell(const TBufferedCell& cell, const QByteArray& store);
// The column of the current row, its bytes SQLite's until the statement moves.
TFieldCell ColumnFieldCell(sqlite3_stmt* statement, int column);

// A name as an SQL identifier in double quotes (inner ones doubled): the identifiers this layer writes.
QString QuoteIdentifier(const QString& name);
