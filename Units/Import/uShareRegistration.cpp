/*
 * Binds the share interfaces to their forms, so that other code can ask by interface.
 */
#include "uAlbumServiceProvider.h"
#include "uFormShareLink.h"
#include "uFormSharePhotos.h"

void RegisterShareForms() {
    FormInterfaces().RegisterFormInterface<IShareForm, TFormSharePhotos>();
    FormInterfaces().RegisterFormInterface<IShareLinkForm, TFormShareLink>();
}
