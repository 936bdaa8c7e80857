#pragma once
// A collection context stands for one open collection file: the single entry through which the rest
// of the program reaches a collection. Making one runs the version check (which may upgrade the file
// behind a modal status window, so a context for a file that still needs it belongs on the GUI
// thread, or is handed there). It hands out queries and commands in the right connection mode and
// makes the repositories. A context holds only its file name and flag and is shared by threads; what
// it hands out belongs to the caller and to the calling thread. Held by std::shared_ptr.

#include "uDBDataSets.h"
#include "uSqlCommands.h"

#include <memory>

class ISettingsRepository;
class IGroupsRepository;
class IPeopleRepository;
class IMediaRepository;

class IDBContext {
public:
    virtual ~IDBContext() = default;

    // Whether the version check passed when the context was made; never changes.
    virtual bool VersionOk() const = 0;
    // The collection file path as given at creation.
    virtual QString FileName() const = 0;

    // A query on a pooled connection of that mode.
    virtual TCollectionQuery NewQuery(TDBMode mode) = 0;
    // Reads on a mode-1 connection.
    virtual std::unique_ptr<TSelectCommand> NewSelectCommand(const QString& tableName) = 0;
    // Mode 0, or mode 3 with a separate connection (small background writes such as counters).
    virtual std::unique_ptr<TUpdateCommand> NewUpdateCommand(const QString& tableName,
                                                             bool separateConnection) = 0;
    virtual std::unique_ptr<TInsertCommand> NewInsertCommand(const QString& tableName) = 0;
    virtual std::unique_ptr<TDeleteCommand> NewDeleteCommand(const QString& tableName) = 0;

    // A new repository on every call, holding the context alive.
    virtual std::shared_ptr<ISettingsRepository> SettingsRepository() = 0;
    virtual std::shared_ptr<IGroupsRepository> GroupsRepository() = 0;
    virtual std::shared_ptr<IPeopleRepository> PeopleRepository() = 0;
    virtual std::shared_ptr<IMediaRepository> MediaRepository() = 0;
};

class TDBContext : public IDBContext, public std::enable_shared_from_this<TDBContext> {
public:
    // Runs CheckVersion (uDBScheme.h), then gives a file that passes it the word index it lacks; a
    // failed check still makes the context.
    explicit TDBContext(const QString& fileName);

    bool VersionOk() const override { return FVersionOk; }
    QString FileName() const override { return FFileName; }

    TCollectionQuery NewQuery(TDBMode mode) override;
    std::unique_ptr<TSelectCommand> NewSelectCommand(const QString& tableName) override;
    std::unique_ptr<TUpdateCommand> NewUpdateCommand(const QString& tableName,
                                                     bool separateConnection) override;
    std::unique_ptr<TInsertCommand> NewInsertCommand(const QString& tableName) override;
    std::unique_ptr<TDeleteCommand> NewDeleteCommand(const QString& tableName) override;

    // Raise Exception when the context is not held by a std::shared_ptr.
    std::shared_ptr<ISettingsRepository> SettingsRepository() override;
    std::shared_ptr<IGroupsRepository> GroupsRepository() override;
    std::shared_ptr<IPeopleRepository> PeopleRepository() override;
    std::shared_ptr<IMediaRepository> MediaRepository() override;

private:
    std::shared_ptr<IDBContext> Self();

    QString FFileName;
    bool FVersionOk;
};

// The base of the repositories of one entity class: it holds its context alive.
template <class T> class TBaseRepository {
public:
    using TEntity = T;
    explicit TBaseRepository(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}
    virtual ~TBaseRepository() = default;
    const std::shared_ptr<IDBContext>& Context() const { return FContext; }

private:
    std::shared_ptr<IDBContext> FContext;
};
