#pragma once
// The runtime's view of the current collection (ICollectionManager), served by the collection
// manager, the pool, the change bus, the repositories, the folder watcher and the synchronisation
// runs. The start-up routine installs it. What later units bring (the synchronised-folder editor,
// the backup check) is not here yet: those steps do nothing, which the runtime already allows.

#include "uCollectionManager.h"

#include <memory>

// GUI thread, once at start-up.
std::shared_ptr<ICollectionManager> CreateDBCollectionManager();

// Opens the editor of a collection's synchronised folders, which the data layer cannot show itself;
// the windows install it at start-up, tests a fake. GUI thread.
class ICollectionSyncEditor {
public:
    virtual ~ICollectionSyncEditor() = default;
    // Blocking: lets the user edit the collection file's folders and stores them on Save.
    virtual void EditCollectionSyncDirectories(const QString& collectionFile) = 0;
};

// Installs the editor (nullptr: none) and returns the one before. Without one the manager only logs.
std::shared_ptr<ICollectionSyncEditor> SetCollectionSyncEditor(std::shared_ptr<ICollectionSyncEditor> editor);
std::shared_ptr<ICollectionSyncEditor> CollectionSyncEditor();
