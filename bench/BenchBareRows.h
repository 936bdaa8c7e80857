#pragma once
// The bare reading of a select's rows that the folder-list benches compare against: every column of
// every row read into the Qt type an item keeps it in, as filling items from rows must.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// Steps the bound statement to its end; a count of what was read, so nothing is optimised away.
inline qint64 ReadEveryColumn(sqlite3_stmt* select) {
    qint64 values = 0;
    const int columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(select, i)) {
            case SQLITE_INTEGER:
                values += sqlite3_column_int64(select, i) != 0;
                break;
            case SQLITE_FLOAT:
                values += sqlite3_column_double(select, i) != 0.0;
                break;
            case SQLITE_TEXT:
                values += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i)),
                                            sqlite3_column_bytes(select, i))
                              .size();
                break;
            case SQLITE_BLOB:
                values += QByteArray(static_cast<const char*>(sqlite3_column_blob(select, i)),
                                     sqlite3_column_bytes(select, i))
                              .size();
                break;
            default:
                break;
            }
        }
    }
    return values;
}
