#pragma once
// Start-up of the properties windows: installs the property-window seam that the item menu, the
// explorer and the viewer open them through, the builder of the EXIF lines the info panes show and
// the group card.
// GUI thread, once, after the explorer's registration.

void RegisterPropertiesFormInterfaces();
