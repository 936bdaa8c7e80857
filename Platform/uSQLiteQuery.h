#pragma once
// A statement with ":name" parameters on one connection. Opened buffered, it reads every row at once
// (the record count is known and the rows can be walked again); after SetForwardOnly(true) it steps
// one row each time the caller moves and keeps the file's read snapshot until it ends or closes.
// One thread at a time, like its connection.

#include "uDataSet.h"
#include "uSQLiteError.h"
#include "uSQLiteValues.h"

#include <cstddef>
#include <optional>

class TStatementLease;
struct sqlite3_stmt;

class TSQLiteQuery : public TDataSet {
public:
    explicit TSQLiteQuery(TSQLiteConnection& connection);
    ~TSQLiteQuery() override;

    // Closes the query and prepares the text on the connection. Never raises: a failure is kept in
    // PrepareError and raised by the next Open or ExecSQL. Parameter values are cleared.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return FSQL; }
    const std::optional<ESQLiteError>& PrepareError() const { return FPrepareError; }

    // Parameters by name ("ID" for ":ID", the name once however often it appears), 0-based in the
    // order of their first appearance. A value is bound when the query runs; an unset one is NULL.
    int ParamCount() const { return static_cast<int>(FParams.size()); }
    QString ParamName(int index) const { return FParamNames ? FParamNames->value(index) : QString(); }
    // Letter case ignored; -1 when missing.
    int FindParam(const QString& name) const;
    // Raises for an index out of range; a value type that cannot be bound raises when the query runs.
    void SetParam(int index, const QVariant& value);
    // False, and nothing set, when the statement has no such parameter.
    bool SetParamByName(const QString& name, const QVariant& value);

    void SetForwardOnly(bool forwardOnly) { FForwardOnly = forwardOnly; }
    bool ForwardOnly() const { return FForwardOnly; }
    // A read-only query refuses to run a statement that writes.
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    void Open() override;
    // Runs the statement to its end; returns the rows it changed.
    int ExecSQL();
    void Close() override;

    bool Eof() const override { return FEof; }
    // A forward-only query can only be at its first row already.
    void First() override;
    void Next() override;
    // A buffered query only: the row of that position (from 0) becomes the current one; at or past
    // the last row the query is at its end.
    void MoveTo(int row);
    int RecordCount() const override;
    TSQLiteConnection& Connection() const override { return FConnection; }
    QString CommandText() const override { return FSQL; }

protected:
    QVariant FieldValue(int index) const override;
    TFieldCell FieldCell(int index, QByteArray& holder) const override;

private:
    TStatementLease& Lease();
    const TStatementLease& Lease() const;
    sqlite3_stmt* Statement() const;
    void CheckCanRun();
    void Bind();
    bool Step();
    [[noreturn]] void RaiseStepError(int resultCode);

    TSQLiteConnection& FConnection;
    // The lease of the prepared statement (private/uSQLiteStatementLease.h), made in place: the
    // type is the platform library's own, and a query should cost no allocation for it.
    alignas(void*) std::byte FLease[2 * sizeof(void*)];
    QString FSQL;
    std::optional<ESQLiteError> FPrepareError;
    std::shared_ptr<const QStringList> FParamNames;
    QList<QVariant> FParams;
    bool FForwardOnly = false;
    bool FReadOnly = false;
    bool FEof = true;
    bool FStepping = false; // a forward-only statement between its first step and its end
    // Buffered rows one after the other, FieldCount() cells each, their texts and BLOBs in one store.
    std::vector<TBufferedCell> FCells;
    QByteArray FStore;
    int FRowCount = 0;
    int FRow = 0;
};
