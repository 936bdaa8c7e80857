#pragma once
// The runtime's view of the current collection (ICollectionManager), served by the collection
// manager, the pool, the change bus and the repositories. The start-up routine installs it. What
// later units bring (the folder watcher, the synchronised-folder editor, the backup check, the EXIF
// write-back queue) is not here yet: those steps do nothing, which the runtime already allows.

#include "uCollectionManager.h"

#include <memory>

// GUI thread, once at start-up.
std::shared_ptr<ICollectionManager> CreateDBCollectionManager();
