/*
 * Moves values between Qt and SQLite in both directions. Going in, BindVariant hands a QVariant to
 * a statement, while NormalizeVariant gives the same value the form a later read would return, so
 * the two switches must agree on the types they take. Coming out, a column becomes an owned
 * QVariant, a cell kept in a byte store and viewed later, or a view straight into the statement's
 * row. The column readers need a statement that stands on a row.
 */
#include "uSQLiteValues.h"

#include <cstring>
#include <sqlite3.h>

int BindVariant(sqlite3_stmt* statement, int position, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, position);
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, position, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        // The length is in bytes, two for each UTF-16 unit, so "abc" passes 6. SQLite binds NULL
        // for a null pointer, hence the literal for a null QString. SQLITE_TRANSIENT makes SQLite
        // take its own copy, as the local text dies at the end of this block.
        return sqlite3_bind_text16(statement, position,
                                   text.isNull() ? static_cast<const void*>(u"") : text.utf16(),
                                   static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Spelled out as a zero-length BLOB, since a null data pointer would bind NULL instead.
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(statement, position, 0);
        return sqlite3_bind_blob64(statement, position, bytes.constData(),
                                   static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        return SQLITE_MISMATCH;
    }
}

QVariant NormalizeVariant(const QVariant& value) {
    // LongLong and Double have no case because they already have the column's form and pass
    // through the default. A true flag becomes the integer 1, just as BindVariant stores it.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(static_cast<qint64>(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    default:
        return value;
    }
}

QVariant ColumnVariant(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        // Read as stored (UTF-8) and decoded once here: asking SQLite for UTF-16 would make it convert
        // into a buffer of its own first.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The text is fetched before its length, so that the length counts the UTF-8 bytes just
        // returned.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        // A zero-length BLOB stays a (non-null) byte array, so it keeps its type.
        return QVariant(data ? QByteArray(data, size) : QByteArray(""));
    }
    default:
        return QVariant();
    }
}

TBufferedCell BufferColumn(sqlite3_stmt* statement, int column, QByteArray& store) {
    // The type is asked first, because SQLite leaves it undefined once a read has converted the
    // column.
    TBufferedCell cell{sqlite3_column_type(statement, column), 0, 0};
    switch (cell.Type) {
    case SQLITE_INTEGER:
        cell.Data = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(statement, column);
        // The bits are copied, not converted: a cast to qint64 would turn 1.5 into 1.
        std::memcpy(&cell.Data, &value, sizeof value);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* data = cell.Type == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(statement, column))
                               : sqlite3_column_blob(statement, column);
        cell.Size = sqlite3_column_bytes(statement, column);
        // An offset rather than a pointer, because append may move the store. With 10 bytes
        // already kept, the text "abc" gets Data 10 and Size 3, and the store grows to 13.
        cell.Data = store.size();
        if (data && cell.Size > 0)
            store.append(static_cast<const char*>(data), cell.Size);
        else
            cell.Size = 0;
        break;
    }
    default:
        cell.Type = SQLITE_NULL;
        break;
    }
    return cell;
}

// The view borrows the store's memory, so take it once the store has stopped growing: a later
// append may move the bytes and leave the view dangling.
TFieldCell BufferedFieldCell(const TBufferedCell& cell, const QByteArray& store) {
    TFieldCell view;
    switch (cell.Type) {
    case SQLITE_INTEGER:
        view.Type = TFieldType::Integer;
        view.Integer = cell.Data;
        break;
    case SQLITE_FLOAT:
        view.Type = TFieldType::Float;
        std::memcpy(&view.Real, &cell.Data, sizeof view.Real);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        view.Type = cell.Type == SQLITE_TEXT ? TFieldType::Text : TFieldType::Blob;
        view.Bytes = store.constData() + cell.Data;
        view.Size = cell.Size;
        break;
    default:
        break;
    }
    return view;
}

// Gives the same view as BufferColumn followed by BufferedFieldCell, but without copying any
// bytes.
TFieldCell ColumnFieldCell(sqlite3_stmt* statement, int column) {
    TFieldCell view;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        view.Type = TFieldType::Integer;
        view.Integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        view.Type = TFieldType::Float;
        view.Real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
        view.Type = TFieldType::Text;
        view.Bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        view.Size = sqlite3_column_bytes(statement, column);
        break;
    case SQLITE_BLOB:
        view.Type = TFieldType::Blob;
        view.Bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        view.Size = sqlite3_column_bytes(statement, column);
        break;
    default:
        break;
    }
    return view;
}

QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a"b
    // becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
