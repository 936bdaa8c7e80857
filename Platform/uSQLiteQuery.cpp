/*
 * Runs one prepared statement as a dataset, either reading its whole result into memory or
 * stepping it as the caller moves. SetSQL leases the statement and sizes the parameter list;
 * setting a parameter only stores its value, and Open or ExecSQL then checks, binds and steps.
 * FRow and FEof hold the position in both modes, while FCells and FStore are filled in buffered
 * mode only. Close keeps the lease and the parameter values, so the same query can be run again.
 */
#include "uSQLiteQuery.h"

#include "private/uSQLiteStatementLease.h"
#include "uSQLiteConnection.h"
#include "uSQLiteValues.h"

#include <sqlite3.h>

#include <new>

TSQLiteQuery::TSQLiteQuery(TSQLiteConnection& connection) : FConnection(connection) {
    // The header reserves the bytes without knowing the lease type; this stops the build if the
    // lease outgrows two pointers.
    static_assert(sizeof(TStatementLease) <= sizeof(FLease) && alignof(TStatementLease) <= alignof(void*));
    new (FLease) TStatementLease();
}

TSQLiteQuery::~TSQLiteQuery() {
    Close();
    // Made by placement new, so nothing else would destroy it; it goes after Close, which still
    // uses the statement.
    Lease().~TStatementLease();
}

TStatementLease& TSQLiteQuery::Lease() {
    return *std::launder(reinterpret_cast<TStatementLease*>(FLease));
}

const TStatementLease& TSQLiteQuery::Lease() const {
    return *std::launder(reinterpret_cast<const TStatementLease*>(FLease));
}

sqlite3_stmt* TSQLiteQuery::Statement() const {
    return Lease().Statement();
}

void TSQLiteQuery::SetSQL(const QString& sql) {
    Close();
    // Given back first: the same text again then gets the same cached statement.
    Lease().Release();
    FSQL = sql;
    // Cleared before the lease is taken: if that throws, the query is left without parameters, and
    // none of the former text's remain.
    FPrepareError.reset();
    FParamNames.reset();
    FParams.clear();
    try {
        Lease() = TStatementLease(FConnection, sql);
    } catch (const ESQLiteError& e) {
        FPrepareError = e;
        SetFieldLayout(nullptr);
        return;
    }
    FParamNames = Lease().ParamNames();
    FParams.resize(FParamNames->size());
    SetFieldLayout(Lease().Layout());
}

int TSQLiteQuery::FindParam(const QString& name) const {
    if (!FParamNames)
        return -1;
    // Callers nearly always spell the name as the statement does: that test is cheap.
    const qsizetype exact = FParamNames->indexOf(name);
    if (exact >= 0)
        return static_cast<int>(exact);
    // The first name in order of appearance wins: with ":id" and ":ID" in the text, "ID" is found
    // exactly above, but "Id" gives index 0.
    for (qsizetype i = 0; i < FParamNames->size(); ++i) {
        if (FParamNames->at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void TSQLiteQuery::SetParam(int index, const QVariant& value) {
    if (index < 0 || index >= ParamCount())
        RaiseError(QStringLiteral("parameter index %1 out of range").arg(index));
    FParams[index] = value;
}

bool TSQLiteQuery::SetParamByName(const QString& name, const QVariant& value) {
    const int index = FindParam(name);
    if (index < 0)
        return false;
    FParams[index] = value;
    return true;
}

void TSQLiteQuery::CheckCanRun() {
    // Comes first because a failed preparation also leaves no statement, and its own error says
    // more than the general one below.
    if (FPrepareError)
        throw *FPrepareError;
    if (!Statement())
        RaiseError(QStringLiteral("the query has no statement"));
    if (FReadOnly && !sqlite3_stmt_readonly(Statement()))
        throw ESQLiteError(SQLITE_READONLY, QStringLiteral("the query is read-only"), FSQL);
}

void TSQLiteQuery::Bind() {
    // SQLite refuses to bind to a statement that has been stepped and not reset. Its parameters
    // count from 1, so FParams[0] goes to number 1.
    sqlite3_reset(Statement());
    for (int i = 0; i < FParams.size(); ++i) {
        const int rc = BindVariant(Statement(), i + 1, FParams[i]);
        if (rc == SQLITE_MISMATCH)
            throw ESQLiteError(rc,
                               QStringLiteral("parameter %1 has a type that cannot be bound: %2")
                                   .arg(ParamName(i), QString::fromUtf8(FParams[i].typeName())),
                               FSQL);
        if (rc != SQLITE_OK)
            RaiseSQLiteError(FConnection, rc, FSQL);
    }
}

void TSQLiteQuery::RaiseStepError(int resultCode) {
    // The message belongs to the connection until the reset; take it first.
    try {
        RaiseSQLiteError(FConnection, resultCode, FSQL);
    } catch (...) {
        // The query is put at its end, so a Next after the error returns at once instead of
        // stepping the failed statement again.
        sqlite3_reset(Statement());
        FStepping = false;
        FEof = true;
        throw;
    }
}

bool TSQLiteQuery::Step() {
    const int rc = sqlite3_step(Statement());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        RaiseStepError(rc);
    return false;
}

void TSQLiteQuery::Open() {
    Close();
    CheckCanRun();
    Bind();
    FCells.clear();
    FStore.clear();
    FRowCount = 0;
    FRow = 0;
    bool row = Step();
    // A change of the schema makes SQLite prepare the statement again at its first step, and
    // "SELECT *" may then have other columns.
    SetFieldLayout(Lease().Layout());
    if (FForwardOnly) {
        FStepping = row;
        FEof = !FStepping;
        if (!FStepping)
            sqlite3_reset(Statement());
    } else {
        // Read after the layout is set: FieldCell finds its cells by the same count.
        const int columns = FieldCount();
        for (; row; row = Step()) {
            for (int i = 0; i < columns; ++i)
                FCells.push_back(BufferColumn(Statement(), i, FStore));
            ++FRowCount;
        }
        // Reset at once: a statement left at its end would hold the read snapshot open.
        sqlite3_reset(Statement());
        FEof = FRowCount == 0;
    }
    SetState(TDataSetState::Browse);
}

int TSQLiteQuery::ExecSQL() {
    Close();
    CheckCanRun();
    Bind();
    // Rows the statement returns, as with a RETURNING clause, are stepped over and dropped.
    while (Step()) {
    }
    sqlite3_reset(Statement());
    return sqlite3_changes(SQLiteHandle(FConnection));
}

void TSQLiteQuery::Close() {
    // Only a forward-only query can still be in the middle of its rows here; the other paths reset
    // the statement themselves.
    if (FStepping && Statement())
        sqlite3_reset(Statement());
    FStepping = false;
    FEof = true;
    FCells.clear();
    FStore.clear();
    FRowCount = 0;
    FRow = 0;
    TDataSet::Close();
}

void TSQLiteQuery::First() {
    if (!Active())
        RaiseError(QStringLiteral("the query is not open"));
    if (FForwardOnly) {
        // In this mode FRow counts the moves made, so above 0 the first row is gone.
        if (FRow > 0)
            RaiseError(QStringLiteral("a forward-only query cannot go back"));
        return;
    }
    FRow = 0;
    FEof = FRowCount == 0;
}

void TSQLiteQuery::Next() {
    if (FEof)
        return;
    if (FForwardOnly) {
        ++FRow;
        FStepping = Step();
        FEof = !FStepping;
        if (!FStepping)
            sqlite3_reset(Statement());
        return;
    }
    if (++FRow >= FRowCount)
        FEof = true;
}

void TSQLiteQuery::MoveTo(int row) {
    if (!Active())
        RaiseError(QStringLiteral("the query is not open"));
    if (FForwardOnly)
        RaiseError(QStringLiteral("a forward-only query cannot go to a row"));
    if (row < 0)
        RaiseError(QStringLiteral("no row before the first"));
    // With 3 rows, MoveTo(7) sets FRow to 3 and FEof to true, the same state that Next leaves
    // after the last row.
    FRow = std::min(row, FRowCount);
    FEof = FRow >= FRowCount;
}

int TSQLiteQuery::RecordCount() const {
    if (!Active())
        return 0;
    // The number of rows is unknown until the last one has been stepped, hence -1.
    return FForwardOnly ? -1 : FRowCount;
}

QVariant TSQLiteQuery::FieldValue(int index) const {
    QByteArray holder;
    return CellVariant(FieldCell(index, holder));
}

TFieldCell TSQLiteQuery::FieldCell(int index, QByteArray&) const {
    if (FEof || !Active())
        RaiseError(QStringLiteral("no current record"));
    if (FForwardOnly)
        return ColumnFieldCell(Statement(), index);
    // With 5 columns, field 3 of row 2 is cell 2 * 5 + 3 = 13. The cast comes before the product,
    // so a large result does not overflow int.
    return BufferedFieldCell(FCells[static_cast<std::size_t>(FRow) * FieldCount() + index], FStore);
}
