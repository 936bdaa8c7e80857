#include "uExplorerProvidersInit.h"

void RegisterExplorerProviders() {
    // The explorer's providers register here, in the order the header gives; until they do, the home
    // item lists the physical places only.
}
