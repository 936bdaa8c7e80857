/*
 * Walks a table in rowid order and edits it one row at a time. Open reads all the rowids into
 * FKeys, and each move then fetches the current row by its key into FValues. Edit and Append work
 * on a separate row, FEdited, with FChanged marking the columns that were set; Post writes only
 * those and reads the row back. The keys are fixed at Open, so rows inserted later by other
 * statements do not show up until the next Open, while values are as fresh as the last load.
 */
#include "uSQLiteTable.h"

#include "private/uSQLiteStatementLease.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteValues.h"

#include <sqlite3.h>

// A table name cannot be a bound parameter, so it is quoted into the text. The table must have a
// rowid, which one declared WITHOUT ROWID lacks.
TSQLiteTable::TSQLiteTable(TSQLiteConnection& connection, const QString& tableName)
    : FConnection(connection), FTableName(tableName),
      FRowSQL(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1").arg(QuoteIdentifier(tableName))) {}

TSQLiteTable::~TSQLiteTable() = default;

void TSQLiteTable::Open() {
    Close();
    const QString keysSQL =
        QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(QuoteIdentifier(FTableName));
    {
        TStatementLease keys(FConnection, keysSQL);
        int rc;
        while ((rc = sqlite3_step(keys.Statement())) == SQLITE_ROW)
            FKeys.append(sqlite3_column_int64(keys.Statement(), 0));
        if (rc != SQLITE_DONE)
            RaiseSQLiteError(FConnection, rc, keysSQL);
    }
    {
        // Given back before the first row is read, which leases the same text.
        TStatementLease row(FConnection, FRowSQL);
        // Taken from the prepared statement without stepping it, so an empty table has its fields
        // too.
        SetFieldLayout(row.Layout());
    }
    SetState(TDataSetState::Browse);
    First();
}

void TSQLiteTable::Close() {
    FKeys.clear();
    FRow = 0;
    FValues.clear();
    TDataSet::Close();
}

void TSQLiteTable::First() {
    // Moving away drops values that were not posted.
    if (State() == TDataSetState::Edit || State() == TDataSetState::Insert)
        Cancel();
    FRow = 0;
    LoadRow();
}

void TSQLiteTable::Next() {
    if (Eof())
        return;
    if (State() == TDataSetState::Edit || State() == TDataSetState::Insert)
        Cancel();
    ++FRow;
    LoadRow();
}

qint64 TSQLiteTable::RowId() const {
    if (Eof())
        RaiseError(QStringLiteral("no current record"));
    return FKeys[FRow];
}

void TSQLiteTable::LoadRow() {
    FValues.clear();
    if (Eof())
        return;
    TStatementLease row(FConnection, FRowSQL);
    sqlite3_bind_int64(row.Statement(), 1, FKeys[FRow]);
    // A rowid is unique, so one step gives the row or shows that it is gone.
    const int rc = sqlite3_step(row.Statement());
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < FieldCount(); ++i)
            FValues.append(ColumnVariant(row.Statement(), i));
    } else if (rc != SQLITE_DONE) {
        RaiseSQLiteError(FConnection, rc, FRowSQL);
    } else {
        // Deleted meanwhile by another statement: the row reads as NULLs.
        FValues.resize(FieldCount());
    }
}

void TSQLiteTable::Edit() {
    if (!Active() || Eof())
        RaiseError(QStringLiteral("no current record to edit"));
    // Edits go to a copy; FValues keeps the row as loaded, and Cancel needs no new read.
    FEdited = FValues;
    FChanged = QList<bool>(FieldCount(), false);
    SetState(TDataSetState::Edit);
}

void TSQLiteTable::Append() {
    if (!Active())
        RaiseError(QStringLiteral("the table is not open"));
    // Fields start as null variants, but those left unset are not written, so the table's own
    // defaults apply to them. FRow does not move until Post.
    FEdited = QList<QVariant>(FieldCount());
    FChanged = QList<bool>(FieldCount(), false);
    SetState(TDataSetState::Insert);
}

void TSQLiteTable::Write(const QString& sql, const QList<QVariant>& values) {
    TStatementLease write(FConnection, sql);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int rc = BindVariant(write.Statement(), static_cast<int>(i + 1), values[i]);
        if (rc == SQLITE_MISMATCH)
            throw ESQLiteError(rc,
                               QStringLiteral("a value has a type that cannot be bound: %1")
                                   .arg(QString::fromUtf8(values[i].typeName())),
                               sql);
        if (rc != SQLITE_OK)
            RaiseSQLiteError(FConnection, rc, sql);
    }
    // One step runs an UPDATE or INSERT without RETURNING to its end, so any result but
    // SQLITE_DONE is a failure.
    const int rc = sqlite3_step(write.Statement());
    if (rc != SQLITE_DONE)
        RaiseSQLiteError(FConnection, rc, sql);
}

void TSQLiteTable::Post() {
    const QString table = QuoteIdentifier(FTableName);
    QStringList columns;
    QList<QVariant> values;
    for (int i = 0; i < FieldCount(); ++i) {
        if (FChanged.value(i)) {
            columns.append(QuoteIdentifier(Fields(i).FieldName()));
            values.append(FEdited[i]);
        }
    }
    if (State() == TDataSetState::Edit) {
        // With nothing changed there is no UPDATE at all: an empty SET list would be a syntax
        // error.
        if (!columns.isEmpty()) {
            QStringList sets;
            // With A and B changed on the row of key 7, this gives A = ?1, B = ?2; the key is then
            // appended as the third value and the condition reads rowid = ?3.
            for (qsizetype i = 0; i < columns.size(); ++i)
                sets.append(QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1));
            values.append(FKeys[FRow]);
            Write(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                      .arg(table, sets.join(QStringLiteral(", ")))
                      .arg(values.size()),
                  values);
        }
    } else if (State() == TDataSetState::Insert) {
        // SQL has no empty column list, so a row with no field set needs this form.
        if (columns.isEmpty()) {
            Write(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table), values);
        } else {
            QStringList places;
            for (qsizetype i = 0; i < columns.size(); ++i)
                places.append(QStringLiteral("?%1").arg(i + 1));
            Write(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), places.join(QStringLiteral(", "))),
                  values);
        }
        // The new key goes to the end of the list, whatever its rowid, and the new row becomes the
        // current one.
        FKeys.append(FConnection.LastInsertRowId());
        FRow = FKeys.size() - 1;
    } else {
        TDataSet::Post();
    }
    // Reached only if the write succeeded: after an error the state and the edited values remain,
    // and Post can be tried again. The reload then picks up what the database itself put in, such
    // as defaults and converted values.
    SetState(TDataSetState::Browse);
    LoadRow();
}

void TSQLiteTable::Cancel() {
    FEdited.clear();
    FChanged.clear();
    TDataSet::Cancel();
}

QVariant TSQLiteTable::FieldValue(int index) const {
    // During an edit the caller sees the values set so far, not the stored ones.
    if (State() == TDataSetState::Edit || State() == TDataSetState::Insert)
        return FEdited.value(index);
    if (!Active() || Eof())
        RaiseError(QStringLiteral("no current record"));
    return FValues.value(index);
}

void TSQLiteTable::SetFieldValue(int index, const QVariant& value) {
    if (State() != TDataSetState::Edit && State() != TDataSetState::Insert)
        TDataSet::SetFieldValue(index, value);
    FEdited[index] = value;
    // Setting a field marks it even when the value is the same as before, so Post writes it.
    FChanged[index] = true;
}
