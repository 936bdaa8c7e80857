#pragma once
// The folders a collection watches and keeps in step with, kept in the user's settings under the
// collection's own key (so the list follows the collection file): "Directories\<n>" with "Name",
// "Path" and "SortOrder". Nothing is cached: every call reads or writes the settings. Safe from any
// thread; saving announces the change, which blocks a worker until the GUI thread has delivered it.

#include "uDBClasses.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One synchronised folder.
class TDatabaseDirectory : public TDataObject {
public:
    TDatabaseDirectory(const QString& path, qint32 sortOrder, const QString& name);

    std::unique_ptr<TDataObject> Clone() const override;
    // Copies the three fields; null changes nothing, another class raises Exception.
    void Assign(const TDataObject* source) override;

    QString Path; // as the user chose it
    QString Name; // shown to the user
    qint32 SortOrder;
};

using TDatabaseDirectoryList = std::vector<std::unique_ptr<TDatabaseDirectory>>;

// Replaces the list's items with the stored folders, ascending by SortOrder. A stored folder without
// a name is named after its key; one without a path is left out.
void ReadDatabaseSyncDirectories(TDatabaseDirectoryList& list, const QString& collectionFile);
// Replaces the stored folders with the list, keyed "0", "1", … in list order, then announces
// cfCollectionFolders. Stored folders that the list no longer holds, in itself or below one of its
// folders, are noted as removed.
void SaveDatabaseSyncDirectories(const TDatabaseDirectoryList& list, const QString& collectionFile);
// The folders taken off the list whose records a full run has not taken out of the collection yet.
QStringList ReadRemovedSyncDirectories(const QString& collectionFile);
// Those folders are done with.
void ForgetRemovedSyncDirectories(const QString& collectionFile, const QStringList& handled);
// A collection without a stored folder gets the user's pictures folder ("My Pictures"), announced
// as a save is; one with folders is left alone.
void CheckDefaultSyncDirectories(const QString& collectionFile);
// Whether the file (the folder, when `pathIsFolder`) lies in one of the collection's folders or is
// one: paths compare exactly and a folder contains only what continues it after a "/".
bool PathInCollectionFolders(const QString& collectionFile, const QString& path, bool pathIsFolder);
