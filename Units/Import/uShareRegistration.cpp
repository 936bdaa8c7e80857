#include "uAlbumServiceProvider.h"
#include "uFormShareLink.h"

void RegisterShareForms() {
    FormInterfaces().RegisterFormInterface<IShareLinkForm, TFormShareLink>();
}
