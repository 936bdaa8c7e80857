#pragma once
// The runtime's view of the current collection (ICollectionManager), served by the collection
// manager, the pool, the change bus, the repositories, the folder watcher and the synchronisation
// runs. The start-up routine installs it. What later units bring (the synchronised-folder editor,
// the backup check) is not here yet: those steps do nothing, which the runtime already allows.

#include "uCollectionManager.h"

#include <memory>

// GUI thread, once at start-up.
std::shared_ptr<ICollectionManager> CreateDBCollectionManager();
