#include "uAlbumServiceProvider.h"

void RegisterShareForms() {}
