#pragma once
// The collection jobs that the start-up commands ask for, without linking the collection layer:
// packing and backing up a collection file in the commands window. Installed at start-up by the
// layer that owns the window; until then the commands that need it are skipped.

#include <QString>

#include <memory>

class ICollectionMaintenance {
public:
    virtual ~ICollectionMaintenance() = default;
    // GUI thread, blocking: each shows the commands window modally until its job has ended.
    virtual void PackCollection(const QString& collectionFile) = 0;
    virtual void BackUpCollection(const QString& collectionFile) = 0;
};

// Start-up, once; any thread may read it afterwards.
void SetCollectionMaintenance(std::shared_ptr<ICollectionMaintenance> maintenance);
// nullptr until installed.
std::shared_ptr<ICollectionMaintenance> CollectionMaintenance();
