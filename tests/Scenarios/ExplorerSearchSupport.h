#pragma once
// What the search, info and item-menu scenarios need beyond the shared support: photos that carry a
// position, and the navigation bar's search box as the user works it.
#include "ScenarioSupport.h"

namespace Scenario {

// Writes the camera's GPS position (degrees, north and east positive) into the photo's EXIF.
void AddGpsPosition(const QString& photo, double latitude, double longitude);

// Chooses the search box's mode by the caption of its menu ("Search in directory" …).
void ChooseSearchMode(TExplorer& explorer, const QString& caption);
// Types the text into the search box and presses Enter.
void SearchFor(TExplorer& explorer, const QString& text);

} // namespace Scenario
