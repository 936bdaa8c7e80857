#pragma once
// SQL commands for one table, built from typed parameters: the command renders its statement, binds
// every parameter by name and runs it on a pooled connection (inserts, updates and deletes in a
// transaction). "$DB$" in raw text stands for the image table. A command is made, filled, executed
// once and freed by one thread; it holds its connection until it is freed. Failures raise.

#include "uDBDataSets.h"
#include "uSqlParameterLists.h"

class TInsertCommand;
class TUpdateCommand;
class TDeleteCommand;

// Writes that land together or not at all: from construction it holds a mode-0 connection of the
// file with an IMMEDIATE transaction open on it. Commands made here run on that connection, each
// Execute a savepoint of the transaction; Commit makes them durable and marks the file's read
// connections stale; destroyed without Commit, everything is rolled back (a failed rollback is
// logged, never raised). Its commands must be freed before it. One thread; blocks on the file;
// raises as CreateCollectionQuery and the commit do.
class TSqlTransaction {
public:
    explicit TSqlTransaction(const QString& fileName);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    std::unique_ptr<TInsertCommand> NewInsertCommand(const QString& tableName);
    std::unique_ptr<TUpdateCommand> NewUpdateCommand(const QString& tableName);
    std::unique_ptr<TDeleteCommand> NewDeleteCommand(const QString& tableName);
    void Commit();

    const QString& FileName() const { return FFileName; }
    TSQLiteQuery& DataSet() const { return *FDataSet; }

private:
    TCollectionQuery FDataSet;
    QString FFileName;
    bool FOpen = false;
};

class TSqlCommand {
public:
    // Raises as CreateCollectionQuery does.
    TSqlCommand(const QString& fileName, bool forceNew, TDBMode mode);
    // On the transaction's connection.
    explicit TSqlCommand(TSqlTransaction& transaction);
    virtual ~TSqlCommand();
    TSqlCommand(const TSqlCommand&) = delete;
    TSqlCommand& operator=(const TSqlCommand&) = delete;

    // The command owns what is added. Values: insert columns, SET items, the select list;
    // conditions: joined by "and"; bindings: values for ":name" placeholders written into raw text.
    int AddValue(std::unique_ptr<TParameter> parameter) { return FValues.Add(std::move(parameter)); }
    int AddCondition(std::unique_ptr<TParameter> parameter) { return FConditions.Add(std::move(parameter)); }
    int AddBinding(std::unique_ptr<TParameter> parameter) { return FBindings.Add(std::move(parameter)); }
    const FParameterCollection& Values() const { return FValues; }
    const FParameterCollection& Conditions() const { return FConditions; }
    const FParameterCollection& Bindings() const { return FBindings; }

    // The query; a select's rows stay in it for the caller.
    TSQLiteQuery& DataSet() const { return *FDataSet; }
    const QString& FileName() const { return FFileName; }
    // Binds Values, Conditions and Bindings in that order, each to the placeholder of its name;
    // a parameter without a placeholder is skipped.
    void ApplyParameters();
    // The record count of the query; 0 when it is not open, -1 while forward-only.
    int GetRecordCount() const { return FDataSet->RecordCount(); }
    // Runs hand-written SQL (read-only and forward-only when asked) with Bindings bound: 0 when it
    // gave no row, else 1.
    int OpenCustomSQL(const QString& sql, bool forwardOnly,
                      const std::source_location& caller = std::source_location::current());

    virtual QString GetCommandText() const = 0;
    virtual int Execute(const std::source_location& caller = std::source_location::current()) = 0;

private:
    // Declared first, freed last: the parameter lists go before the query gives its connection back.
    TCollectionQuery FOwnDataSet;
    // The own query, or the transaction's.
    TSQLiteQuery* FDataSet;
    QString FFileName;
    FParameterCollection FValues;
    FParameterCollection FConditions;
    FParameterCollection FBindings;
};

// Returns the new row's ID, read on the same connection.
class TInsertCommand : public TSqlCommand {
public:
    TInsertCommand(const QString& tableName, const QString& fileName, TDBMode mode);
    TInsertCommand(const QString& tableName, TSqlTransaction& transaction);
    const QString& TableName() const { return FTableName; }
    QString GetCommandText() const override;
    int Execute(const std::source_location& caller = std::source_location::current()) override;

private:
    QString FTableName;
};

// Returns -1.
class TUpdateCommand : public TSqlCommand {
public:
    TUpdateCommand(const QString& tableName, const QString& fileName, TDBMode mode);
    TUpdateCommand(const QString& tableName, TSqlTransaction& transaction);
    const QString& TableName() const { return FTableName; }
    QString GetCommandText() const override;
    int Execute(const std::source_location& caller = std::source_location::current()) override;

private:
    QString FTableName;
};

// Returns -1.
class TDeleteCommand : public TSqlCommand {
public:
    TDeleteCommand(const QString& tableName, const QString& fileName, TDBMode mode);
    TDeleteCommand(const QString& tableName, TSqlTransaction& transaction);
    const QString& TableName() const { return FTableName; }
    QString GetCommandText() const override;
    int Execute(const std::source_location& caller = std::source_location::current()) override;

private:
    QString FTableName;
};

// Returns the record count and leaves the rows open at the first. A table text with a blank (a join,
// a subquery) goes into FROM as it is, any other in brackets.
class TSelectCommand : public TSqlCommand {
public:
    TSelectCommand(const QString& tableName, const QString& fileName, bool forceNew, TDBMode mode);
    const QString& TableName() const { return FTableName; }
    // 0 or less: no limit; otherwise " LIMIT n" ends the statement.
    int TopRecords = 0;
    TOrderParameterCollection& Order() { return FOrder; }
    void OrderBy(const QString& fieldName) {
        FOrder.Add(std::make_unique<TOrderParameter>(fieldName, false));
    }
    void OrderByDesc(const QString& fieldName) {
        FOrder.Add(std::make_unique<TOrderParameter>(fieldName, true));
    }
    QString GetCommandText() const override;
    int Execute(const std::source_location& caller = std::source_location::current()) override;

private:
    QString FTableName;
    TOrderParameterCollection FOrder;
};
