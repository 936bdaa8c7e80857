#pragma once
// The current collection: its context, the file opened at start ("DBDefaultName" of the program key),
// the collections the user registered (the program key's "dbs", one sub-key per title), making new
// collection files and the example collection of a first start. GUI thread only: a worker copies
// DBContext once and never calls the manager, except HandleError. Questions go through the message-box
// service; switching collections announces cfCollection, changing the list cfCollectionList.

#include "uDBClasses.h"
#include "uDBContext.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

using TDatabaseInfoList = std::vector<std::unique_ptr<TDatabaseInfo>>;

class TDBManager {
public:
    // The current collection; empty until one is loaded.
    std::shared_ptr<IDBContext> DBContext() const { return FDBContext; }

    // Start-up: opens the portable collection, else "DBDefaultName". When that file is missing the
    // user is told and chooses its latest good backup copy in its place, else gets the example
    // collection. False when the collection failed its version check.
    bool LoadDefaultCollection();
    // Makes the file current and announces cfCollection; a version-2 file is upgraded first when the
    // user agrees, a damaged one set aside for its backup copy or a new collection as the user
    // chooses (false, the current collection kept, when nothing usable took its place). Raises
    // Exception for a missing file and for one that is not of the current version; nothing changes
    // then.
    bool SelectDB(QObject* sender, const QString& fileName);
    // An existing file becomes "DBDefaultName" and the current collection, also returned in context;
    // a missing one changes nothing.
    void SetDataBase(const QString& fileName, std::shared_ptr<IDBContext>& context);

    // A new empty collection file, its folders made; an existing file is replaced only when the user
    // agrees. Shows a failure itself and gives false.
    static bool CreateDBbyName(const QString& fileName);
    // A new collection holding the example groups of the built-in pictures.
    static bool CreateExampleCollection(const QString& fileName);
    // First start: picks or makes the user's collection in the documents folder, registers, names and
    // selects it and gives it the default synchronised folder.
    void CreateExampleDB(std::shared_ptr<IDBContext>& context);

    // Replaces the list's contents by the registered collections sorted by Order; a sub-key without
    // "Icon" or "FileName" is skipped.
    static void ReadUserCollections(TDatabaseInfoList& list);
    // Writes one registered collection, Order = index unless index < 0. Index -1 renames: the old
    // title's key goes and cfCollectionList is announced. An existing file gets the title and the
    // description as its collection name and description.
    static void WriteCollectionEntry(const TDatabaseInfo& info, int index);
    // The title, else "<title> (2)", "<title> (3)" … the first one not among `taken` (letter case aside):
    // the list is kept by title, so two collections never share one.
    static QString FreeCollectionTitle(const QString& title, const QStringList& taken);
    // Rewrites the whole registered list in list order, then announces cfCollectionList once.
    static void WriteCollectionList(const TDatabaseInfoList& list);

    // Asks whether an older collection may be upgraded; true for Yes.
    static bool AskToUpgradeCollection(const QString& fileName);
    // The file's stored schema version is above 0.
    static bool IsCollectionFile(const QString& fileName);
    // Any thread (waits for the GUI thread): shows the error and its report page, then logs it.
    static void HandleError(const std::exception& e);

private:
    // The file the example collection is in or goes to: "My collection" when it holds a collection.
    static QString ExampleCollectionFile();
    // Every change of the current collection goes through here, so workers see it too.
    void SetContext(std::shared_ptr<IDBContext> context);

    std::shared_ptr<IDBContext> FDBContext;
};

// Deletes the collection file with its -wal and -shm files, blocking its pooled connections
// meanwhile. Raises Exception when it is in use or cannot be deleted.
void DeleteCollectionFile(const QString& fileName);

// Any thread: the current collection as the manager last set it (empty before one is loaded). Workers
// that list places of the collection take it once per listing.
std::shared_ptr<IDBContext> CurrentCollectionContext();

// The process's manager, made on first use.
TDBManager& DBManagerInstance();

// Start-up step after the form manager exists: loads the default collection and, when it is not
// usable, makes or picks the example one. The caller skips it while closing and for "/install" and
// "/uninstall".
void OpenDefaultCollection();

// The portable copy's collection: the file named like the program plus ".lumoria" when it exists,
// else "FolderDB.lumoria" beside the program.
QString PortableDefaultCollection(const QString& programFile);
