/*
 * Ties one collection file to whatever works on it: queries and commands get the stored file name
 * and a connection mode, and repositories get a shared pointer to the context itself. Each call
 * builds a new object and keeps no reference to it, so a context and its repositories cannot hold
 * each other alive in a cycle. The version check runs once, at construction, and a failed one
 * blocks none of the later calls here, so callers have to look at VersionOk themselves.
 */
#include "uDBContext.h"

#include "uDBScheme.h"
#include "uExceptions.h"
#include "uGroupsRepository.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uSettingsRepository.h"

TDBContext::TDBContext(const QString& fileName) : FFileName(fileName), FVersionOk(CheckVersion(fileName)) {
    // A file without the word index is searched by reading every row; it gains the index here.
    if (FVersionOk)
        EnsureWordIndex(fileName);
}

TCollectionQuery TDBContext::NewQuery(TDBMode mode) {
    return CreateCollectionQuery(FFileName, false, mode);
}

std::unique_ptr<TSelectCommand> TDBContext::NewSelectCommand(const QString& tableName) {
    return std::make_unique<TSelectCommand>(tableName, FFileName, false, cmRead);
}

std::unique_ptr<TUpdateCommand> TDBContext::NewUpdateCommand(const QString& tableName,
                                                             bool separateConnection) {
    // The pool matches entries by mode as well as by file, so a mode-3 command never takes an idle
    // connection of the mode-0 writers.
    return std::make_unique<TUpdateCommand>(tableName, FFileName,
                                            separateConnection ? cmSeparateUpdate : cmShareDenyNone);
}

std::unique_ptr<TInsertCommand> TDBContext::NewInsertCommand(const QString& tableName) {
    return std::make_unique<TInsertCommand>(tableName, FFileName, cmShareDenyNone);
}

std::unique_ptr<TDeleteCommand> TDBContext::NewDeleteCommand(const QString& tableName) {
    return std::make_unique<TDeleteCommand>(tableName, FFileName, cmShareDenyNone);
}

std::shared_ptr<ISettingsRepository> TDBContext::SettingsRepository() {
    return std::make_shared<TSettingsRepository>(Self());
}

std::shared_ptr<IGroupsRepository> TDBContext::GroupsRepository() {
    return std::make_shared<TGroupsRepository>(Self());
}

std::shared_ptr<IPeopleRepository> TDBContext::PeopleRepository() {
    return std::make_shared<TPeopleRepository>(Self());
}

std::shared_ptr<IMediaRepository> TDBContext::MediaRepository() {
    return std::make_shared<TMediaRepository>(Self());
}

std::shared_ptr<IDBContext> TDBContext::Self() {
    // Null when no shared_ptr owns the object, which includes the time its constructor is still
    // running.
    std::shared_ptr<TDBContext> self = weak_from_this().lock();
    if (!self)
        throw Exception(QStringLiteral("The collection context of \"%1\" is not held by a shared pointer")
                            .arg(FFileName));
    return self;
}
