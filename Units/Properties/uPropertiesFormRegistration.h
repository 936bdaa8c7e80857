#pragma once
// Start-up of the properties windows: installs the property-window seam that the item menu, the
// explorer and the viewer open them through, and the builder of the EXIF lines the info panes show.
// GUI thread, once, after the explorer's registration.

void RegisterPropertiesFormInterfaces();
