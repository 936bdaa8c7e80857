#pragma once
// A whole table as a dataset, in rowid order, that can change its rows. Opening reads only the row
// ids; each row is read when the caller moves to it, so a large table costs little memory. Edit or
// Append, set fields, and Post writes the row with one UPDATE (of the changed columns) or one INSERT
// (of the set ones) and reads it back, defaults filled in. One thread at a time, like its connection.

#include "uDataSet.h"

class TSQLiteTable : public TDataSet {
public:
    // Nothing is read before Open.
    TSQLiteTable(TSQLiteConnection& connection, const QString& tableName);
    ~TSQLiteTable() override;

    const QString& TableName() const { return FTableName; }

    // Raises when the table is missing or has no rowid.
    void Open() override;
    void Close() override;
    bool Eof() const override { return FRow >= FKeys.size(); }
    void First() override;
    void Next() override;
    int RecordCount() const override { return Active() ? static_cast<int>(FKeys.size()) : 0; }
    // The rowid of the current row.
    qint64 RowId() const;

    void Edit() override;
    // A new row, every field NULL until set; it becomes the last row once posted.
    void Append() override;
    // A failed write raises and leaves the Edit or Insert state, so the caller may Cancel.
    void Post() override;
    void Cancel() override;

    TSQLiteConnection& Connection() const override { return FConnection; }
    QString CommandText() const override { return FTableName; }

protected:
    QVariant FieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant& value) override;

private:
    void LoadRow();
    void Write(const QString& sql, const QList<QVariant>& values);

    TSQLiteConnection& FConnection;
    QString FTableName;
    QString FRowSQL;
    QList<qint64> FKeys;
    qsizetype FRow = 0;
    QList<QVariant> FValues;
    QList<QVariant> FEdited;
    QList<bool> FChanged;
};
