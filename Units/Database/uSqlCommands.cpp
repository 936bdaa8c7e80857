/*
 * Turns typed parameter lists into INSERT, UPDATE, DELETE and SELECT statements and runs them on
 * an SQLite query. Each Execute sets the text first, then binds by name, since a placeholder is
 * looked up in the statement that is set, and runs it last. A command owns its query or borrows
 * that of a TSqlTransaction; commands of one transaction thus share a single query, where each new
 * statement takes the place of the previous one and its rows.
 */
#include "uSqlCommands.h"

#include "uLogger.h"
#include "uSQLiteConnection.h"

namespace {

const QString LastIdText = QStringLiteral("SELECT last_insert_rowid() AS LastID");
const QString LastIdField = QStringLiteral("LastID");

// A parameter is passed over when the text has no placeholder of its name or when it reports no
// bound value, so lists may hold items that only add text.
void ApplyList(TSQLiteQuery& query, const FParameterCollection& list) {
    QVariant value;
    for (int i = 0; i < list.Count(); ++i) {
        const TParameter* parameter = list.Items(i);
        const int index = query.FindParam(parameter->Name());
        if (index >= 0 && parameter->GetBoundValue(value))
            query.SetParam(index, value);
    }
}

} // namespace

TSqlTransaction::TSqlTransaction(const QString& fileName)
    : FDataSet(CreateCollectionQuery(fileName, false, cmShareDenyNone)), FFileName(fileName) {
    FDataSet->Connection().BeginTransaction();
    // Set only once the transaction has begun. If BeginTransaction raises, the destructor does not
    // run and there is nothing to roll back.
    FOpen = true;
}

TSqlTransaction::~TSqlTransaction() {
    if (!FOpen)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback goes no
    // further than the log.
    try {
        FDataSet->Close();
        FDataSet->Connection().Rollback();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

std::unique_ptr<TInsertCommand> TSqlTransaction::NewInsertCommand(const QString& tableName) {
    return std::make_unique<TInsertCommand>(tableName, *this);
}

std::unique_ptr<TUpdateCommand> TSqlTransaction::NewUpdateCommand(const QString& tableName) {
    return std::make_unique<TUpdateCommand>(tableName, *this);
}

std::unique_ptr<TDeleteCommand> TSqlTransaction::NewDeleteCommand(const QString& tableName) {
    return std::make_unique<TDeleteCommand>(tableName, *this);
}

void TSqlTransaction::Commit() {
    // The last statement may still have rows open, as after an insert, which ends with a select;
    // they are closed before the transaction ends.
    FDataSet->Close();
    TSQLiteConnection& connection = FDataSet->Connection();
    connection.Commit();
    // Cleared only after the commit succeeded: if it raises, the destructor still rolls back.
    // Cleared before the stale marking, so an error there cannot cause a rollback of committed
    // work.
    FOpen = false;
    MarkReadConnectionsStale(connection);
}

TSqlCommand::TSqlCommand(const QString& fileName, bool forceNew, TDBMode mode)
    : FOwnDataSet(CreateCollectionQuery(fileName, forceNew, mode)), FDataSet(FOwnDataSet.get()),
      FFileName(fileName) {}

// FOwnDataSet stays empty here, so freeing the command leaves the transaction's query alone.
TSqlCommand::TSqlCommand(TSqlTransaction& transaction)
    : FDataSet(&transaction.DataSet()), FFileName(transaction.FileName()) {}

TSqlCommand::~TSqlCommand() = default;

// A name found in two lists shares one placeholder, and the list applied last decides its value.
// An update that sets Rating and also tests the old Rating therefore needs another name for one of
// them.
void TSqlCommand::ApplyParameters() {
    ApplyList(*FDataSet, FValues);
    ApplyList(*FDataSet, FConditions);
    ApplyList(*FDataSet, FBindings);
}

// The result only tells whether there is a row: three rows give 1 as well. Values and Conditions
// are bound too if the text names them.
int TSqlCommand::OpenCustomSQL(const QString& sql, bool forwardOnly, const std::source_location& caller) {
    SetSQL(*FDataSet, sql);
    if (forwardOnly) {
        SetReadOnlyLock(*FDataSet);
        SetForwardOnly(*FDataSet);
    }
    ApplyParameters();
    OpenDataSet(*FDataSet, caller);
    return FDataSet->Eof() ? 0 : 1;
}

TInsertCommand::TInsertCommand(const QString& tableName, const QString& fileName, TDBMode mode)
    : TSqlCommand(fileName, false, mode), FTableName(tableName) {}

TInsertCommand::TInsertCommand(const QString& tableName, TSqlTransaction& transaction)
    : TSqlCommand(transaction), FTableName(tableName) {}

// Columns and placeholders come from the same list in the same order, so they pair up: Name and
// Rating give "([Name], [Rating]) values (:Name, :Rating)", blanks aside.
QString TInsertCommand::GetCommandText() const {
    return QStringLiteral("INSERT INTO [") + FTableName + QStringLiteral("] (") + Values().FieldList() +
           QStringLiteral(") values (") + Values().PlaceholderList() + u')';
}

int TInsertCommand::Execute(const std::source_location& caller) {
    SetSQL(DataSet(), GetCommandText());
    ApplyParameters();
    ExecuteInTransaction(DataSet(), caller);
    // The same connection, so the same last row id: no other statement ran on it in between.
    SetSQL(DataSet(), LastIdText);
    OpenDataSet(DataSet(), caller);
    return DataSet().FieldByName(LastIdField).AsInteger();
}

TUpdateCommand::TUpdateCommand(const QString& tableName, const QString& fileName, TDBMode mode)
    : TSqlCommand(fileName, false, mode), FTableName(tableName) {}

TUpdateCommand::TUpdateCommand(const QString& tableName, TSqlTransaction& transaction)
    : TSqlCommand(transaction), FTableName(tableName) {}

// One arg call with three texts replaces all markers in a single pass, so a "%2" inside a name or
// condition stays as it is; chained calls would replace it.
QString TUpdateCommand::GetCommandText() const {
    return QStringLiteral("UPDATE [%1] SET %2 WHERE %3")
        .arg(FTableName, Values().SetList(), Conditions().ConditionList());
}

// The -1 is no row count: a caller cannot tell from it whether a row matched.
int TUpdateCommand::Execute(const std::source_location& caller) {
    SetSQL(DataSet(), GetCommandText());
    ApplyParameters();
    ExecuteInTransaction(DataSet(), caller);
    return -1;
}

TDeleteCommand::TDeleteCommand(const QString& tableName, const QString& fileName, TDBMode mode)
    : TSqlCommand(fileName, false, mode), FTableName(tableName) {}

TDeleteCommand::TDeleteCommand(const QString& tableName, TSqlTransaction& transaction)
    : TSqlCommand(transaction), FTableName(tableName) {}

// Without conditions the parentheses stay empty and SQLite refuses the statement, so deleting all
// rows has to be asked for with a condition such as "1 = 1".
QString TDeleteCommand::GetCommandText() const {
    return QStringLiteral("DELETE FROM [%1] WHERE (%2)").arg(FTableName, Conditions().ConditionList());
}

int TDeleteCommand::Execute(const std::source_location& caller) {
    SetSQL(DataSet(), GetCommandText());
    ApplyParameters();
    ExecuteInTransaction(DataSet(), caller);
    return -1;
}

TSelectCommand::TSelectCommand(const QString& tableName, const QString& fileName, bool forceNew, TDBMode mode)
    : TSqlCommand(fileName, forceNew, mode), FTableName(tableName) {}

// For the value ID, the table DBSettings and TopRecords 5 the text is "SELECT [ID] FROM
// [DBSettings] LIMIT 5", blanks aside. An empty table name leaves FROM out, for selects of bare
// expressions.
QString TSelectCommand::GetCommandText() const {
    QString text = QStringLiteral("SELECT");
    text += u' ' + Values().FieldList();
    if (!FTableName.isEmpty()) {
        if (FTableName.contains(u' '))
            text += QStringLiteral(" FROM ") + FTableName;
        else
            text += QStringLiteral(" FROM [%1] ").arg(FTableName);
    }
    if (Conditions().Count() > 0)
        text += QStringLiteral(" WHERE ") + Conditions().ConditionList();
    text += FOrder.Render();
    // TOP n of the original dialect: SQLite says LIMIT n, at the end.
    if (TopRecords > 0)
        text += QStringLiteral(" LIMIT %1").arg(TopRecords);
    return text;
}

int TSelectCommand::Execute(const std::source_location& caller) {
    SetSQL(DataSet(), GetCommandText());
    ApplyParameters();
    OpenDataSet(DataSet(), caller);
    return GetRecordCount();
}
